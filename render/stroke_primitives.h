#pragma once
// Anti-aliased pens and brushes as plain records, and the few line and fill operations the stroking code
// draws with. Colours here are ARGB (0xAARRGGBB). Every drawing call switches nothing: the caller has the
// port in mode 2; a failed call leaves its status in the port's graphics object and drawing goes on.
#include <QColor>
#include <QPointF>
#include <cstdint>

#include "render/draw_port.h"

class QBrush;
class QPainter;
class QPen;

// Line joins and dash styles with the numbers of the graphics API.
enum PenLineJoin : int32_t { kJoinMiter = 0, kJoinBevel = 1, kJoinRound = 2, kJoinMiterClipped = 3 };
enum PenDashStyle : int32_t { kDashSolid = 0, kDashDot = 2, kDashCustom = 5 };
enum PenDashCap : int32_t { kDashCapFlat = 0, kDashCapRound = 2 };

struct GdiplusPen {
  uint32_t Argb;
  float Width;
  int32_t DashStyle;
  int32_t DashCap;
  float DashPattern[2];  // dash and gap in pen widths, for kDashCustom
  int32_t LineJoin;
  float MiterLimit;  // in pen widths
  uint32_t LastStatus;
};

enum BrushKind : int32_t { kBrushNone = 0, kBrushSolid = 1, kBrushHatch = 2 };
constexpr int32_t kHatchDiagonalCross = 5;

struct GdiplusBrush {
  int32_t Kind;
  uint32_t Argb;      // the colour of a solid brush, the foreground of a hatch
  uint32_t BackArgb;  // the background of a hatch
  int32_t HatchStyle;
  uint32_t LastStatus;
};

// Line style 0 dotted (round dots), 1 dashed (dash 6, gap 4), anything else solid.
void MakeDashedPen(uint32_t argb, GdiplusPen* pen, int kind, float width);
GdiplusBrush MakeSolidBrush(uint32_t argb);

QColor ArgbToQColor(uint32_t argb);
QPen QPenOf(const GdiplusPen& pen);
QBrush QBrushOf(const GdiplusBrush& brush);

// The port's anti-aliased painter, or null (the status kept in the graphics object).
QPainter* PortGraphicsPainter(DrawPort* port);
// Records a non-zero status in the port's graphics object.
void RecordPortStatus(DrawPort* port, uint32_t status);

// Cuts a segment to a rectangle (edges inclusive). False when nothing of it is inside.
bool ClipSegmentToPort(QPointF* p0, QPointF* p1, const PortRect& clip);
void DrawClippedLine(DrawPort* port, QPointF p0, QPointF p1, const GdiplusPen& pen);
// Two lines parallel to the clipped segment at the offset on either side.
void DrawDoubleLine(DrawPort* port, QPointF p0, QPointF p1, double offset, const GdiplusPen& pen);
// The points joined in order; fewer than two points is an invalid parameter.
uint32_t DrawLinesF(DrawPort* port, const GdiplusPen& pen, const QPointF* points, int count);
void FillQuadPoints(DrawPort* port, const QPointF points[4], const GdiplusBrush& brush);
