#pragma once
// Anti-aliased drawing primitives shared by the object renderers and the marker and axis drawing code. They
// draw on the graphics object of the port they are given (the port in mode 2) and keep a failed call's
// status in its LastStatus; no primitive stops the drawing. Angles are in radians and turn as the screen
// turns them: clockwise, 0 along +x. Coordinates reach the graphics object as floats.
// User-interface thread only.
#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <cstdint>

#include "model/geometry_math.h"
#include "model/rect16.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"

class QPainter;
struct TextStyle;

// The graphics object's painter made ready for anti-aliased drawing in device pixels; null when the port
// has none or has lent its device context out (the refusal is kept in LastStatus).
QPainter* PortGraphicsPainter(DrawPort* port);

// --- conversions ---
// Two corners to x, y, width, height in floats.
QRectF RectFromCorners(double left, double top, double right, double bottom);
QRectF RectFromCorners(PointD corner0, PointD corner1);
float RadiansToDegrees(double radians);
// (b − a) in degrees, brought to [0, 360) by adding 360 when negative.
float SweepDegrees(double a, double b);
QPointF ToFloatPoint(PointD p);

// --- lines ---
// Clips a segment to a rectangle with inclusive edges. False when nothing of it is visible; otherwise the
// clipped ends as floats.
bool ClipSegmentToPort(PointD p0, PointD p1, const PortRect& clip, QPointF* out0, QPointF* out1);
// Clipped to the port's LineClipRect first.
void DrawClippedLine(DrawPort* port, PointD p0, PointD p1, const QPen& pen);
// Two lines parallel to the clipped segment at distance offset on either side.
void DrawDoubleLine(DrawPort* port, PointD p0, PointD p1, double offset, const QPen& pen);
// The line from end to start with open arrowheads whose arms are size long and meet the line at 30°.
void DrawArrowedLine(PointD end, PointD start, DrawPort* port, int arrowAtStart, int arrowAtEnd, double size,
                     const QPen& pen);

// --- arcs, pies and chords (box as two corners, angles a to b) ---
void DrawPieInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                  const QPen& pen);
void FillPieInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                  const QBrush& brush);
// The arc closed by its chord.
void DrawChordInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                    const QPen& pen);
void FillChordInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                    const QBrush& brush);
void DrawArcAround(DrawPort* port, PointD centre, double radius, double a, double b, const QPen& pen);
void DrawPieAround(DrawPort* port, PointD centre, double radius, double a, double b, const QPen& pen);
void FillPieAround(DrawPort* port, PointD centre, double radius, double a, double b, const QBrush& brush);

// --- shapes ---
// Four corner arcs of width and height d, clockwise from the top-left corner, closed.
void AddRoundRectPath(const QRectF& rect, QPainterPath* path, double d);
// A plain rectangle when d is 0 or the width or height is at most 2 × d. Filled first when a brush is
// given, then outlined when a pen is given.
void DrawRoundRect(DrawPort* port, double left, double top, double right, double bottom, double d, const QPen* pen,
                   const QBrush* brush);
void FillRoundRect(DrawPort* port, double left, double top, double right, double bottom, double d, const QBrush* brush,
                   const QPen* pen);
void DrawEllipseInBox(DrawPort* port, double left, double top, double right, double bottom, const QPen& pen);
void FillEllipseInBox(DrawPort* port, double left, double top, double right, double bottom, const QBrush& brush);
// Fills the circle of the radius about the centre with the brush (the bodies of points and interiors).
void FillInkDot(double radius, const QBrush& brush, PointD centre, DrawPort* port);
void DrawRectInBox(DrawPort* port, double left, double top, double right, double bottom, const QPen& pen);
void FillRectInBox(DrawPort* port, double left, double top, double right, double bottom, const QBrush& brush);

// Polygons and polylines go through one shared point buffer that only grows; float points go straight
// through. Fills use the alternate (even-odd) rule.
void DrawPolygonPoints(DrawPort* port, const PointD* points, int count, const QPen& pen);
void DrawPolygonPoints(DrawPort* port, const Point16* points, int count, const QPen& pen);
void DrawPolygonPoints(DrawPort* port, const QPointF* points, int count, const QPen& pen);
void FillPolygonPoints(DrawPort* port, const PointD* points, int count, const QBrush& brush);
void FillPolygonPoints(DrawPort* port, const Point16* points, int count, const QBrush& brush);
void FillPolygonPoints(DrawPort* port, const QPointF* points, int count, const QBrush& brush);
void FillQuadPoints(DrawPort* port, const PointD points[4], const QBrush& brush);
void DrawPolylinePoints(DrawPort* port, const PointD* points, int count, const QPen& pen);
void DrawPolylinePoints(DrawPort* port, const Point16* points, int count, const QPen& pen);
void DrawPolylinePoints(DrawPort* port, const QPointF* points, int count, const QPen& pen);

// Inclusive on all four edges.
bool PointInRect(const QRectF& rect, QPointF point);

// --- pens and brushes ---
// Kind 0 dotted with round dots, kind 1 dashes of 6 and gaps of 4 pen widths, any other kind solid.
void MakeDashedPen(Argb argb, QPen* pen, int kind, float width);
// The pen MakeDashedPen makes, itself: the one kept for the next call, good until a pen of another look is
// made.
const QPen& KeptDashedPen(Argb argb, int kind, float width);
// A solid brush of the colour.
QBrush SolidBrush(Argb argb);
// The brush SolidBrush makes, itself: the one kept for the next call, good until a brush of another colour
// is made.
const QBrush& KeptSolidBrush(Argb argb);
// Aligns hatch brushes: the brush origin becomes (x − WindowOriginX, y − WindowOriginY).
void SetRenderingOriginForPort(DrawPort* port, int x, int y);

// --- angle-marker strokes ---
struct MarkStrokeStyle {
  int32_t ArrowDirection;  // −1 arrowhead at the start, 0 none, +1 at the end
  float LineWidth;         // pixels
  float FillOpacity;       // 0..1
  const Colorref* Colour;  // the marker's colour; null draws the selection look
  uint32_t HotFlags;       // the object's hot flags (HotFlag bits)
  int32_t FadeAmount;      // 0..20, the object's fade amount taken from its hot flags
};
// An arc mark from angleFrom to angleTo, filled as a pie, with an optional arrowhead wedge at one end.
void DrawMarkStrokes(DrawPort* port, PointD centre, double radius, double angleFrom, double angleTo,
                     const MarkStrokeStyle& stroke);
// A right-angle mark: P2 the inner corner, P1 and P3 the ends of its legs.
void DrawMarkerStrokeGdiplus(const MarkStrokeStyle& stroke, const PointD points[4], DrawPort* port);

// --- the Information balloon ---
// Placements: 0 above right of the anchor, 1 above left, 2 below right, 3 below left. Everything is relative
// to the anchor. 0 for any other placement (nothing is written).
int LayoutInfoBalloon(PortRect* body, QPoint* textOrigin, int placement, int width, int height, int withPointer,
                      PortRect* textRect);
// Draws the balloon's text once the balloon is drawn.
using BalloonTextDrawer = void (*)(DrawPort* port, void* context);
// The balloon body laid out by LayoutInfoBalloon (room for a pointer when withPointer; the pointer itself
// only when pointerShown too), its soft shadow, fill and outline at the text's opacity, then its text.
void FillBalloonPath(const PortRect& rect, int placement, DrawPort* port, float textOpacity, int withPointer,
                     int pointerShown, BalloonTextDrawer drawText, void* textContext);
// The balloon text's style: font 1, size 12, every other word 1, level 0.
void InitBalloonTextStyle(TextStyle* style);
