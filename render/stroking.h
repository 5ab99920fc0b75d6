#pragma once
// Stroking long runs: a polyline with clipped miters, the point-run stroker that draws curves of many
// samples in bounded batches, the segment stroker that draws the copies of a straight object (through the
// raster device context when that is exact), and the end markers of curves.
#include <QPointF>
#include <cstdint>

#include "render/colour_utils.h"
#include "render/object_opacity.h"
#include "render/primitives.h"

struct DrawPort;
struct GObj;
struct SnapshotKind;

// Miters are cut off 7 pixels (7 device pixels per screen pixel when printing) from the joint.
void StrokePolyline(DrawPort* port, const QPointF* points, int count, float width, float opacity, int32_t style,
                    Colorref colour);

// --- the point-run stroker ---
// A sample's state: 0 undefined, 1 starts a run, 2 joined to the sample before, 3 joined but on a
// straight run (skipped unless every sample has its own colour).
struct CurveSample {
  double x, y;
  uint32_t state;
  Colorref colour;  // read when the builder is coloured
};

constexpr int kCurveRunCapacity = 400;

struct CurveRunBuilder {
  DrawPort* Port;
  QPointF Points[kCurveRunCapacity];
  int32_t Count;
  Colorref Colour;
  int32_t Coloured;  // every sample carries its own colour: segments are stroked one by one
  float Opacity;
  int32_t LineWeight;
  int32_t PointStyle;
  int32_t Style;
  int32_t SelectedLook;
  int32_t Hot;
};
// Where the last sample lay relative to the visible area (bits 1 left, 2 right, 4 above, 8 below); one
// value shared by all curves.
extern int32_t CurveRunOutcode;

void AppendCurvePoint(CurveRunBuilder* builder, const CurveSample& sample, Colorref colour);
void FlushCurveRun(CurveRunBuilder* builder);
void CurveRunPoint(CurveRunBuilder* builder, const CurveSample& sample);

// --- the segment stroker ---
struct StraightCopy {
  int32_t Defined;
  Colorref Colour;  // read when the stroke is coloured
  double StartX, StartY, EndX, EndY;
};

struct SnapshotStroke {
  const SnapshotKind* Kind;
  int32_t SelectedLook;
  double Offset;  // of the double lines of the selected look
  int32_t Coloured;
  float Opacity;
  ObjectDrawState DrawState;
  int32_t GdiScopeActive;
  PortModeScope GdiScope;
  int32_t Thinned;
  int32_t HasPen, HasBrush;
  QPen Pen;
  QBrush Brush;
  GdiHandle GdiPen;  // selected for the raster path; afterwards the pen it replaced
  GdiHandle ReplacedPen;
};

// pen and brush may be null; the stroke keeps copies.
void BeginSnapshotStroke(DrawPort* port, const SnapshotKind* kind, const QPen* pen, const QBrush* brush,
                         int selectedLook, int thinned, SnapshotStroke* stroke, const GObj* object);
void EndSnapshotStroke(SnapshotStroke* stroke);
// True for an opaque, solid, whole odd-width pen on a stroke without per-copy colours; then its colour and
// width.
bool CanStrokeWithGdi(const SnapshotStroke* stroke, Colorref* colour, int32_t* width);
// Over all copies from 0: 2 while every copy is horizontal, 1 while every copy is vertical, 3 (final)
// otherwise.
int32_t SnapshotOrientation(int32_t state, const StraightCopy& copy);
// Selects a solid raster pen of the stroke's colour and width; false (GDI+ draws) when it cannot be made.
bool SelectGdiPen(const QPen* pen, SnapshotStroke* stroke);
void StrokeSnapshotSegment(SnapshotStroke* stroke, const StraightCopy& copy);

// --- end markers of curves ---
// End state 2 an arrowhead, 0 a square, 1 nothing; an undefined sample gets no marker.
void DrawEndMarker(const CurveSample& point, const ObjectDrawState& drawState, DrawPort* port, int32_t state,
                   double direction, Colorref colour, float opacity);
void DrawEndSquare(const CurveSample& point, const ObjectDrawState& drawState, DrawPort* port, Colorref colour,
                   float opacity);
void DrawEndArrowhead(const CurveSample& point, const ObjectDrawState& drawState, DrawPort* port, double direction,
                      Colorref colour, float opacity);
void FillSquareAt(float opacity, double half, Colorref colour, QPointF centre, DrawPort* port);
void FillDotAt(float opacity, double radius, Colorref colour, QPointF centre, DrawPort* port);
void FillQuadAt(float opacity, const PointD points[4], Colorref colour, DrawPort* port);
