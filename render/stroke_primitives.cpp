#include "render/stroke_primitives.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

void MakeDashedPen(uint32_t argb, GdiplusPen* pen, int kind, float width) {
  if (!pen) return;
  *pen = GdiplusPen{argb, width, kDashSolid, kDashCapFlat, {0, 0}, kJoinMiter, 10.0f, 0};
  if (kind == 0) {
    pen->DashStyle = kDashDot;
    pen->DashCap = kDashCapRound;
  } else if (kind == 1) {
    pen->DashStyle = kDashCustom;
    pen->DashPattern[0] = 6;
    pen->DashPattern[1] = 4;
  }
}

GdiplusBrush MakeSolidBrush(uint32_t argb) { return GdiplusBrush{kBrushSolid, argb, 0, 0, 0}; }

QColor ArgbToQColor(uint32_t argb) {
  return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QPen QPenOf(const GdiplusPen& pen) {
  QPen q(ArgbToQColor(pen.Argb), pen.Width > 0 ? pen.Width : 0);
  q.setCapStyle(Qt::FlatCap);
  switch (pen.LineJoin) {
    case kJoinBevel:
      q.setJoinStyle(Qt::BevelJoin);
      break;
    case kJoinRound:
      q.setJoinStyle(Qt::RoundJoin);
      break;
    default:  // a miter cut off at the limit
      q.setJoinStyle(Qt::MiterJoin);
      q.setMiterLimit(pen.MiterLimit);
      break;
  }
  if (pen.DashStyle == kDashDot) {
    // Dots one pen width long and apart; round caps make them round.
    q.setDashPattern({0.01, 2.0});
    q.setCapStyle(pen.DashCap == kDashCapRound ? Qt::RoundCap : Qt::FlatCap);
  } else if (pen.DashStyle == kDashCustom) {
    q.setDashPattern({pen.DashPattern[0], pen.DashPattern[1]});
  }
  return q;
}

QBrush QBrushOf(const GdiplusBrush& brush) {
  switch (brush.Kind) {
    case kBrushSolid:
      return QBrush(ArgbToQColor(brush.Argb));
    case kBrushHatch:
      return QBrush(ArgbToQColor(brush.Argb), Qt::DiagCrossPattern);
    default:
      return QBrush(Qt::NoBrush);
  }
}

void RecordPortStatus(DrawPort* port, uint32_t status) {
  if (status != 0 && port && port->Graphics && port->Graphics->GraphicsObject)
    port->Graphics->GraphicsObject->LastStatus = status;
}

QPainter* PortGraphicsPainter(DrawPort* port) {
  if (!port || !port->Graphics || !port->Graphics->GraphicsObject) return nullptr;
  GraphicsStatus status = kGraphicsOk;
  QPainter* painter = GraphicsPainter(port->Graphics->GraphicsObject->Handle, &status);
  RecordPortStatus(port, status);
  return painter;
}

bool ClipSegmentToPort(QPointF* p0, QPointF* p1, const PortRect& clip) {
  double x0 = p0->x(), y0 = p0->y();
  double dx = p1->x() - x0, dy = p1->y() - y0;
  if (dx == 0 && dy == 0) return x0 >= clip.left && x0 <= clip.right && y0 >= clip.top && y0 <= clip.bottom;
  double tLow = 0, tHigh = 1;
  const double edges[4][2] = {
      {dx, clip.left - x0}, {-dx, x0 - clip.right}, {dy, clip.top - y0}, {-dy, y0 - clip.bottom}};
  for (const auto& edge : edges) {
    double q = edge[0], r = edge[1];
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
  if (tHigh < 1) *p1 = QPointF(x0 + tHigh * dx, y0 + tHigh * dy);
  if (tLow > 0) *p0 = QPointF(x0 + tLow * dx, y0 + tLow * dy);
  return true;
}

void DrawClippedLine(DrawPort* port, QPointF p0, QPointF p1, const GdiplusPen& pen) {
  if (!port || !ClipSegmentToPort(&p0, &p1, port->LineClipRect)) return;
  QPointF points[2] = {p0, p1};
  DrawLinesF(port, pen, points, 2);
}

void DrawDoubleLine(DrawPort* port, QPointF p0, QPointF p1, double offset, const GdiplusPen& pen) {
  if (!port || !ClipSegmentToPort(&p0, &p1, port->LineClipRect)) return;
  QPointF d = p1 - p0;
  double length = std::hypot(d.x(), d.y());
  if (length == 0) return;
  QPointF normal(-d.y() / length * offset, d.x() / length * offset);
  QPointF first[2] = {p0 + normal, p1 + normal};
  QPointF second[2] = {p0 - normal, p1 - normal};
  DrawLinesF(port, pen, first, 2);
  DrawLinesF(port, pen, second, 2);
}

uint32_t DrawLinesF(DrawPort* port, const GdiplusPen& pen, const QPointF* points, int count) {
  if (!points || count < 2) {
    RecordPortStatus(port, kGraphicsInvalidParameter);
    return kGraphicsInvalidParameter;
  }
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return kGraphicsObjectBusy;
  painter->setPen(QPenOf(pen));
  painter->setBrush(Qt::NoBrush);
  painter->drawPolyline(points, count);
  return kGraphicsOk;
}

void FillQuadPoints(DrawPort* port, const QPointF points[4], const GdiplusBrush& brush) {
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(Qt::NoPen);
  painter->setBrush(QBrushOf(brush));
  painter->drawPolygon(points, 4, Qt::OddEvenFill);
}
