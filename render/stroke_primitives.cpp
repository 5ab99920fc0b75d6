/*
 * Segments and point lists become QPainter calls on the port's graphics object. A segment is first
 * cut to LineClipRect in double precision and then goes through DrawPolylinePoints, as do both
 * lines of a double line. The painter is fetched anew for each drawing call, and a failure status
 * stays on the graphics object instead of being returned.
 */
#include "render/stroke_primitives.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

void RecordStatus(DrawPort* port, GraphicsStatus status) {
  // A success is not stored, so it cannot wipe out an earlier failure.
  if (status != kGraphicsOk && port && port->Graphics && port->Graphics->GraphicsObject)
    port->Graphics->GraphicsObject->LastStatus = status;
}

QPointF ToF(PointD p) { return QPointF(p.x, p.y); }

}  // namespace

QColor ArgbToQColor(Argb argb) {
  return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QPainter* PortGraphicsPainter(DrawPort* port) {
  if (!port || !port->Graphics || !port->Graphics->GraphicsObject) return nullptr;
  GraphicsStatus status = kGraphicsOk;
  QPainter* painter = GraphicsPainter(port->Graphics->GraphicsObject->Handle, &status);
  RecordStatus(port, status);
  return painter;
}

void MakeDashedPen(Argb argb, QPen* pen, int kind, float width) {
  *pen = QPen(ArgbToQColor(argb), width);
  // Flat caps keep dash lengths true: Qt's default square cap adds half a pen width at each end,
  // which would turn 6 on, 4 off into 7 on, 3 off.
  pen->setCapStyle(Qt::FlatCap);
  pen->setJoinStyle(Qt::MiterJoin);
  if (kind == 0) {
    // Round caps make the dots; the dashes themselves are next to nothing.
    pen->setCapStyle(Qt::RoundCap);
    pen->setDashPattern({1.0 / 64, 2.0 - 1.0 / 64});
  } else if (kind == 1) {
    pen->setDashPattern({6, 4});
  }
}

bool ClipSegmentToPort(PointD p0, PointD p1, const PortRect& clip, QPointF* out0, QPointF* out1) {
  double dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (dx == 0 && dy == 0) {
    *out0 = *out1 = ToF(p0);
    return p0.x >= clip.left && p0.x <= clip.right && p0.y >= clip.top && p0.y <= clip.bottom;
  }
  // The part inside runs from tLow to tHigh along p0 to p1. For (0,0) to (10,0) and x limits 2 and
  // 8, the left edge raises tLow to 0.2 and the right edge lowers tHigh to 0.8, giving x 2 to 8.
  // An end that is not cut is copied as it came, without rounding.
  double tLow = 0, tHigh = 1;
  const double edges[4][2] = {
      {dx, clip.left - p0.x}, {-dx, p0.x - clip.right}, {dy, clip.top - p0.y}, {-dy, p0.y - clip.bottom}};
  for (const auto& edge : edges) {
    double q = edge[0], r = edge[1];
    // The segment is parallel to this edge, so it lies wholly outside (r > 0) or the edge cuts
    // nothing; dividing by q is impossible here.
    if (q == 0) {
      if (r > 0) return false;
      continue;
    }
    double t = r / q;
    if (q > 0) {
      if (t > tHigh) return false;
      tLow = std::max(tLow, t);
    } else {
      if (t < tLow) return false;
      tHigh = std::min(tHigh, t);
    }
  }
  *out1 = tHigh < 1 ? QPointF(p0.x + tHigh * dx, p0.y + tHigh * dy) : ToF(p1);
  *out0 = tLow > 0 ? QPointF(p0.x + tLow * dx, p0.y + tLow * dy) : ToF(p0);
  return true;
}

void DrawClippedLine(DrawPort* port, PointD p0, PointD p1, const QPen& pen) {
  QPointF line[2];
  if (!port || !ClipSegmentToPort(p0, p1, port->LineClipRect, &line[0], &line[1])) return;
  DrawPolylinePoints(port, line, 2, pen);
}

void DrawDoubleLine(DrawPort* port, PointD p0, PointD p1, double offset, const QPen& pen) {
  QPointF a, b;
  if (!port || !ClipSegmentToPort(p0, p1, port->LineClipRect, &a, &b)) return;
  QPointF d = b - a;
  double length = std::hypot(d.x(), d.y());
  // A single point has no direction to take a normal from.
  if (length == 0) return;
  // From (0,0) to (10,0) with offset 3 the normal is (0,3), so the lines run at y 3 and y -3.
  QPointF normal(-d.y() / length * offset, d.x() / length * offset);
  const QPointF first[2] = {a + normal, b + normal}, second[2] = {a - normal, b - normal};
  DrawPolylinePoints(port, first, 2, pen);
  DrawPolylinePoints(port, second, 2, pen);
}

void DrawPolylinePoints(DrawPort* port, const QPointF* points, int count, const QPen& pen) {
  if (!points || count < 2) {
    RecordStatus(port, kGraphicsInvalidParameter);
    return;
  }
  if (QPainter* painter = PortGraphicsPainter(port)) {
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(points, count);
  }
}

void FillQuadPoints(DrawPort* port, const PointD points[4], const QBrush& brush) {
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  const QPointF quad[4] = {ToF(points[0]), ToF(points[1]), ToF(points[2]), ToF(points[3])};
  // An outline would make the quad larger than its four points.
  painter->setPen(Qt::NoPen);
  painter->setBrush(brush);
  painter->drawPolygon(quad, 4, Qt::OddEvenFill);
}
