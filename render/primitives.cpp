#include "render/primitives.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/text_style.h"
#include "model/gobj.h"
#include "platform/dot_stamps.h"
#include "render/print_layout.h"
#include "render/translucent_fill.h"

namespace {

// Points of the last polygon or polyline; only ever grows.
std::vector<QPointF> gPointBuffer;

QPointF PointOf(PointD p) { return ToFloatPoint(p); }
QPointF PointOf(Point16 p) { return QPointF(p.x, p.y); }

// The caller's points as floats in the shared buffer; null when there are none or memory is short.
template <typename Point>
const QPointF* FillPointBuffer(const Point* points, int count) {
  if (!points || count <= 0) return nullptr;
  if (gPointBuffer.size() < size_t(count)) {
    try {
      gPointBuffer.resize(size_t(count));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  for (int i = 0; i < count; ++i) gPointBuffer[size_t(i)] = PointOf(points[i]);
  return gPointBuffer.data();
}

// Whole coordinates name pixel centres. A raster surface drawn at one device pixel per unit has its pixel
// centres half a pixel from whole coordinates, so there a stroke moves half a pixel right and down: a line of
// width 1 at a whole coordinate then covers one row of pixels of its colour, not two rows of half tone. A
// stroke of even whole width already covers whole pixels and stays. Printers, vector files and scaled
// drawing keep the exact geometry. The translation of the surface the painter draws on, in device pixels,
// is returned in origin when the move applies.
bool OnRasterPixels(const QPainter* painter, QPointF* origin) {
  const QPaintEngine* engine = painter->paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  const QTransform device = painter->deviceTransform();
  if (device.type() > QTransform::TxTranslate) return false;
  if (origin) *origin = QPointF(device.dx(), device.dy());
  return true;
}

double StrokeWidth(const QPen& pen) { return pen.widthF() > 0 ? pen.widthF() : 1.0; }

bool EvenWholeWidth(double width) {
  const double whole = std::round(width);
  return std::abs(width - whole) < 1e-6 && std::fmod(whole, 2.0) == 0;
}

QPointF PixelCentreShift(const QPainter* painter, const QPen& pen) {
  if (pen.style() == Qt::NoPen || EvenWholeWidth(StrokeWidth(pen)) || !OnRasterPixels(painter, nullptr)) return {};
  return {0.5, 0.5};
}

// A coordinate, given in the painter's units, moved onto the centre of the device pixel it rounds to.
double OnPixelCentre(double v, double origin) { return std::floor(v + origin + 0.5) + 0.5 - origin; }

// A horizontal or vertical line of odd whole width lands on whole pixels: its cross coordinate moves onto the
// centre of the pixel row or column it rounds to. Any other line moves by the stroke's pixel-centre shift.
QLineF LineOnPixels(const QPainter* painter, const QPen& pen, QPointF from, QPointF to) {
  const QPointF shift = PixelCentreShift(painter, pen);
  if (shift.isNull()) return QLineF(from, to);
  const double width = StrokeWidth(pen);
  QPointF origin;
  const bool oddWhole = std::abs(width - std::round(width)) < 1e-6 && OnRasterPixels(painter, &origin);
  if (oddWhole && from.y() == to.y() && from.x() != to.x()) {
    const double y = OnPixelCentre(from.y(), origin.y());
    return QLineF(from.x(), y, to.x(), y);
  }
  if (oddWhole && from.x() == to.x() && from.y() != to.y()) {
    const double x = OnPixelCentre(from.x(), origin.x());
    return QLineF(x, from.y(), x, to.y());
  }
  return QLineF(from + shift, to + shift);
}

void StrokePath(DrawPort* port, const QPainterPath& path, const QPen& pen) {
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  const QPointF shift = PixelCentreShift(painter, pen);
  painter->drawPath(shift.isNull() ? path : path.translated(shift));
}

void FillPath(DrawPort* port, const QPainterPath& path, const QBrush& brush) {
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(Qt::NoPen);
  painter->setBrush(brush);
  painter->drawPath(path);
}

// An arc in degrees that turn clockwise on the screen (the painter's turn counter-clockwise); a new
// figure starts at the arc's start unless one is open, which the arc then continues with a line.
void AddArc(QPainterPath* path, const QRectF& box, double startDegrees, double sweepDegrees, bool newFigure) {
  if (newFigure) path->arcMoveTo(box, -startDegrees);
  path->arcTo(box, -startDegrees, -sweepDegrees);
}

QPainterPath ArcPath(const QRectF& box, double startDegrees, double sweepDegrees) {
  QPainterPath path;
  AddArc(&path, box, startDegrees, sweepDegrees, true);
  return path;
}

QPainterPath PiePath(const QRectF& box, double startDegrees, double sweepDegrees) {
  QPainterPath path;
  path.moveTo(box.center());
  AddArc(&path, box, startDegrees, sweepDegrees, false);
  path.closeSubpath();
  return path;
}

QPainterPath ChordPath(const QRectF& box, double startDegrees, double sweepDegrees) {
  QPainterPath path = ArcPath(box, startDegrees, sweepDegrees);
  path.closeSubpath();
  return path;
}

// An arc-based shape from angle a to angle b in radians.
QPainterPath ArcShape(QPainterPath (*make)(const QRectF&, double, double), const QRectF& box, double a, double b) {
  return make(box, RadiansToDegrees(a), SweepDegrees(a, b));
}

QRectF BoxAround(PointD centre, double radius) {
  return RectFromCorners(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
}

QPen SolidPen(Argb argb, double width) {
  return QPen(ArgbToQColor(argb), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// --- angle-marker strokes ---

struct MarkColours {
  Argb Line, Arrow, Fill;
  float Width;
};

MarkColours MarkStrokeColours(const DrawPort* port, const MarkStrokeStyle& stroke) {
  double fade = (20 - std::clamp(stroke.FadeAmount, 0, 20)) / 20.0;
  double fillOpacity = stroke.FillOpacity * fade;
  if (stroke.LineWidth < 1) fade *= stroke.LineWidth;
  MarkColours colours;
  if (stroke.Colour) {
    colours.Line = ColourToArgb(*stroke.Colour, fade);
    colours.Arrow = ColourToArgb(*stroke.Colour, 1.0);
    colours.Fill = ColourToArgb(*stroke.Colour, fillOpacity);
  } else {
    colours.Fill = ColourToArgb(port->ContrastTextColour, fillOpacity * 0.1);
    colours.Line = ColourToArgb(port->SelectionColour, fade);
    colours.Arrow = ColourToArgb(port->SelectionColour, 1.0);
  }
  colours.Width = stroke.LineWidth;
  if (colours.Width > 0 && (stroke.HotFlags & kHotFlagHot)) {
    colours.Width += 1;
    colours.Line = ColourToArgb(port->ContrastHighlightColour, fade);
  }
  return colours;
}

double ArrowScale() { return PrintLayoutActive() ? PrintScale() : 1.0; }

// The arrowhead of a mark: a filled wedge of radius 10 × scale centred at the tip and opening toward
// toward, wider for wider lines.
void FillArrowWedge(DrawPort* port, PointD tip, PointD toward, float width, double scale, Argb colour) {
  double heading = std::atan2(toward.y - tip.y, toward.x - tip.x) * 180.0 / kPi;
  double span = (width / scale) * 6.0 + 30.0;
  FillPath(port, PiePath(BoxAround(tip, 10.0 * scale), heading - span / 2, span), QBrush(ArgbToQColor(colour)));
}

// --- the Information balloon ---

// The balloon's outline, clockwise from the top-left, with the pointer on the side the placement puts it.
QPainterPath BalloonOutline(double l, double t, double r, double b, int placement, bool pointer) {
  QPainterPath path;
  auto corner = [&path](double cx, double cy, double x, double y) {
    path.cubicTo(QPointF(cx, cy), QPointF(cx, cy), QPointF(x, y));
  };
  path.moveTo(l + 3, t);
  if (pointer && placement == 2) {
    path.lineTo(l + 14, t);
    path.lineTo(l, t - 10);
    path.lineTo(l + 28, t);
  } else if (pointer && placement == 3) {
    path.lineTo(r - 28, t);
    path.lineTo(r, t - 10);
    path.lineTo(r - 14, t);
  }
  path.lineTo(r - 3, t);
  corner(r - 0.5, t + 0.5, r, t + 3);
  path.lineTo(r, b - 3);
  corner(r - 0.5, b - 0.5, r - 3, b);
  if (pointer && placement == 1) {
    path.lineTo(r - 14, b);
    path.lineTo(r, b + 10);
    path.lineTo(r - 28, b);
  } else if (pointer && placement == 0) {
    path.lineTo(l + 28, b);
    path.lineTo(l, b + 10);
    path.lineTo(l + 14, b);
  }
  path.lineTo(l + 3, b);
  corner(l + 0.5, b - 0.5, l, b - 3);
  path.lineTo(l, t + 3);
  corner(l + 0.5, t + 0.5, l + 3, t);
  path.closeSubpath();
  return path;
}

QPainterPath ScaledAbout(const QPainterPath& path, QPointF centre, double sx, double sy) {
  QTransform transform;
  transform.translate(centre.x(), centre.y());
  transform.scale(sx, sy);
  transform.translate(-centre.x(), -centre.y());
  return transform.map(path);
}

// A soft shadow: the centre colour inside the shape shrunk by the focus scales, fading to the surround
// colour at its edge. The fade is laid down as a few rings of solid colour between the two.
void FillShadow(QPainter* painter, const QPainterPath& shadow, int centreAlpha, int surroundAlpha) {
  constexpr int kBands = 3;
  QRectF bounds = shadow.boundingRect();
  double w = bounds.width(), h = bounds.height();
  double fx = w > 0 ? (w - std::min(w, 6.0)) / w : 0.0;
  double fy = h > 0 ? (h - std::min(h, 4.0)) / h : 0.0;
  QPointF centre = bounds.center();
  painter->setPen(Qt::NoPen);
  QPainterPath outer = shadow;
  for (int i = 1; i <= kBands; ++i) {
    double f = double(i) / kBands;
    QPainterPath inner = ScaledAbout(shadow, centre, 1 + (fx - 1) * f, 1 + (fy - 1) * f);
    int alpha = int(surroundAlpha + (centreAlpha - surroundAlpha) * (i - 0.5) / kBands);
    painter->setBrush(QColor(0, 0, 0, alpha));
    painter->drawPath(outer.subtracted(inner));
    outer = inner;
  }
  painter->setBrush(QColor(0, 0, 0, centreAlpha));
  painter->drawPath(outer);
}

}  // namespace

QPainter* PortGraphicsPainter(DrawPort* port) {
  if (!port || !port->Graphics || !port->Graphics->GraphicsObject) return nullptr;
  GdiplusGraphics* graphics = port->Graphics->GraphicsObject;
  GraphicsStatus status = kGraphicsOk;
  QPainter* painter = GraphicsPainter(graphics->Handle, &status);
  if (status != kGraphicsOk) graphics->LastStatus = status;
  return painter;
}

// --- conversions ---

QRectF RectFromCorners(double left, double top, double right, double bottom) {
  return QRectF(float(left), float(top), float(right - left), float(bottom - top));
}

QRectF RectFromCorners(PointD corner0, PointD corner1) {
  return RectFromCorners(corner0.x, corner0.y, corner1.x, corner1.y);
}

float RadiansToDegrees(double radians) { return float(radians * 180.0 / kPi); }

float SweepDegrees(double a, double b) {
  double sweep = (b - a) * 180.0 / kPi;
  if (sweep < 0) sweep += 360.0;
  return float(sweep);
}

QPointF ToFloatPoint(PointD p) { return QPointF(float(p.x), float(p.y)); }

// --- lines ---

bool ClipSegmentToPort(PointD p0, PointD p1, const PortRect& clip, QPointF* out0, QPointF* out1) {
  double dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (dx == 0 && dy == 0) {
    if (p0.x < clip.left || p0.x > clip.right || p0.y < clip.top || p0.y > clip.bottom) return false;
    *out0 = *out1 = ToFloatPoint(p0);
    return true;
  }
  double tLow = 0, tHigh = 1;
  const double edges[4][2] = {
      {dx, clip.left - p0.x}, {-dx, p0.x - clip.right}, {dy, clip.top - p0.y}, {-dy, p0.y - clip.bottom}};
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
  PointD from = p0, to = p1;
  if (tHigh < 1) to = {p0.x + tHigh * dx, p0.y + tHigh * dy};
  if (tLow > 0) from = {p0.x + tLow * dx, p0.y + tLow * dy};
  *out0 = ToFloatPoint(from);
  *out1 = ToFloatPoint(to);
  return true;
}

void DrawClippedLine(DrawPort* port, PointD p0, PointD p1, const QPen& pen) {
  if (!port) return;
  QPointF from, to;
  if (!ClipSegmentToPort(p0, p1, port->LineClipRect, &from, &to)) return;
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(pen);
  painter->drawLine(LineOnPixels(painter, pen, from, to));
}

void DrawDoubleLine(DrawPort* port, PointD p0, PointD p1, double offset, const QPen& pen) {
  if (!port) return;
  QPointF from, to;
  if (!ClipSegmentToPort(p0, p1, port->LineClipRect, &from, &to)) return;
  QPointF d = to - from;
  double length = std::hypot(d.x(), d.y());
  if (length == 0) return;
  QPointF normal(-d.y() / length * offset, d.x() / length * offset);
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(pen);
  const QLineF lines[2] = {LineOnPixels(painter, pen, from + normal, to + normal),
                           LineOnPixels(painter, pen, from - normal, to - normal)};
  painter->drawLines(lines, 2);
}

void DrawArrowedLine(PointD end, PointD start, DrawPort* port, int arrowAtStart, int arrowAtEnd, double size,
                     const QPen& pen) {
  static const double kCos30 = std::cos(kPi / 6);
  static const double kSin30 = std::sin(kPi / 6);
  double dx = end.x - start.x, dy = end.y - start.y;
  double length = std::hypot(dx, dy);
  double ux = length > 0 ? dx / length : 0, uy = length > 0 ? dy / length : 0;
  QPointF along(size * kCos30 * ux, size * kCos30 * uy);
  QPointF across(size * kSin30 * -uy, size * kSin30 * ux);
  QPointF s = ToFloatPoint(start), e = ToFloatPoint(end);
  QPainterPath path;
  path.moveTo(e);
  path.lineTo(s);
  if (arrowAtStart) {
    path.moveTo(s + across + along);
    path.lineTo(s);
    path.lineTo(s - across + along);
  }
  if (arrowAtEnd) {
    path.moveTo(e + across - along);
    path.lineTo(e);
    path.lineTo(e - across - along);
  }
  StrokePath(port, path, pen);
}

// --- arcs, pies and chords ---

void DrawPieInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                  const QPen& pen) {
  StrokePath(port, ArcShape(PiePath, RectFromCorners(left, top, right, bottom), a, b), pen);
}

void FillPieInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                  const QBrush& brush) {
  FillPath(port, ArcShape(PiePath, RectFromCorners(left, top, right, bottom), a, b), brush);
}

void DrawChordInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                    const QPen& pen) {
  StrokePath(port, ArcShape(ChordPath, RectFromCorners(left, top, right, bottom), a, b), pen);
}

void FillChordInBox(DrawPort* port, double left, double top, double right, double bottom, double a, double b,
                    const QBrush& brush) {
  FillPath(port, ArcShape(ChordPath, RectFromCorners(left, top, right, bottom), a, b), brush);
}

void DrawArcAround(DrawPort* port, PointD centre, double radius, double a, double b, const QPen& pen) {
  StrokePath(port, ArcShape(ArcPath, BoxAround(centre, radius), a, b), pen);
}

void DrawPieAround(DrawPort* port, PointD centre, double radius, double a, double b, const QPen& pen) {
  StrokePath(port, ArcShape(PiePath, BoxAround(centre, radius), a, b), pen);
}

void FillPieAround(DrawPort* port, PointD centre, double radius, double a, double b, const QBrush& brush) {
  FillPath(port, ArcShape(PiePath, BoxAround(centre, radius), a, b), brush);
}

// --- shapes ---

void AddRoundRectPath(const QRectF& rect, QPainterPath* path, double d) {
  double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  AddArc(path, QRectF(l, t, d, d), 180, 90, true);
  AddArc(path, QRectF(r - d, t, d, d), 270, 90, false);
  AddArc(path, QRectF(r - d, b - d, d, d), 0, 90, false);
  AddArc(path, QRectF(l, b - d, d, d), 90, 90, false);
  path->closeSubpath();
}

void FillRoundRect(DrawPort* port, double left, double top, double right, double bottom, double d, const QBrush* brush,
                   const QPen* pen) {
  QRectF rect = RectFromCorners(left, top, right, bottom);
  QPainterPath path;
  if (d == 0 || rect.width() <= 2 * d || rect.height() <= 2 * d) {
    path.addRect(rect);
  } else {
    AddRoundRectPath(rect, &path, d);
  }
  if (brush) FillPath(port, path, *brush);
  if (pen) StrokePath(port, path, *pen);
}

void DrawRoundRect(DrawPort* port, double left, double top, double right, double bottom, double d, const QPen* pen,
                   const QBrush* brush) {
  FillRoundRect(port, left, top, right, bottom, d, brush, pen);
}

void DrawEllipseInBox(DrawPort* port, double left, double top, double right, double bottom, const QPen& pen) {
  const QRectF box = RectFromCorners(left, top, right, bottom);
  // On a raster surface the painter strokes the ellipse through the same four curves as its path's, without
  // a path made for each: a page of points outlines thousands of dots.
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  const QPaintEngine* engine = painter->paintEngine();
  if (engine && engine->type() == QPaintEngine::Raster && std::isfinite(box.left()) && std::isfinite(box.top()) &&
      std::isfinite(box.right()) && std::isfinite(box.bottom())) {
    static const QBrush noBrush(Qt::NoBrush);
    painter->setPen(pen);
    painter->setBrush(noBrush);
    painter->drawEllipse(box.translated(PixelCentreShift(painter, pen)));
    return;
  }
  QPainterPath path;
  path.addEllipse(box);
  StrokePath(port, path, pen);
}

void FillEllipseInBox(DrawPort* port, double left, double top, double right, double bottom, const QBrush& brush) {
  const QRectF box = RectFromCorners(left, top, right, bottom);
  // On a raster surface a smoothed ellipse is filled through the same four curves as its path's, without
  // building the path: a page of points fills thousands of dots, most of them from a kept picture of the
  // dot.
  if (box.width() > 0 && box.height() > 0 && std::isfinite(box.right()) && std::isfinite(box.bottom()) &&
      std::isfinite(box.left()) && std::isfinite(box.top())) {
    QPainter* painter = PortGraphicsPainter(port);
    if (!painter) return;
    const QPaintEngine* engine = painter->paintEngine();
    if (engine && engine->type() == QPaintEngine::Raster && painter->testRenderHint(QPainter::Antialiasing)) {
      // The painter takes no pen it holds already; the comparison makes no pen of its own to compare with.
      static const QPen noPen(Qt::NoPen);
      if (painter->pen() != noPen) painter->setPen(Qt::NoPen);
      painter->setBrush(brush);
      // A round shape is centred on the pixel its centre names, as its outline is (a point's dot sits inside
      // its ring), so on whole pixels it moves half a pixel right and down.
      const QRectF onPixels = OnRasterPixels(painter, nullptr) ? box.translated(0.5, 0.5) : box;
      // The painter's clip is the one the graphics object set it up with: it is not asked for it again.
      if (!FillSmallEllipseFromStamp(painter, onPixels, GraphicsPainterClip(port->Graphics->GraphicsObject->Handle)))
        painter->drawEllipse(onPixels);
      return;
    }
  }
  QPainterPath path;
  path.addEllipse(box);
  FillPath(port, path, brush);
}

void DrawRectInBox(DrawPort* port, double left, double top, double right, double bottom, const QPen& pen) {
  QPainterPath path;
  path.addRect(RectFromCorners(left, top, right, bottom));
  StrokePath(port, path, pen);
}

void FillRectInBox(DrawPort* port, double left, double top, double right, double bottom, const QBrush& brush) {
  QPainterPath path;
  path.addRect(RectFromCorners(left, top, right, bottom));
  FillPath(port, path, brush);
}

void DrawPolygonPoints(DrawPort* port, const QPointF* points, int count, const QPen& pen) {
  if (!points || count <= 0) return;
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  const QPointF shift = PixelCentreShift(painter, pen);
  if (shift.isNull()) {
    painter->drawPolygon(points, count, Qt::OddEvenFill);
    return;
  }
  QPolygonF moved(count);
  for (int i = 0; i < count; ++i) moved[i] = points[i] + shift;
  painter->drawPolygon(moved, Qt::OddEvenFill);
}

void DrawPolygonPoints(DrawPort* port, const PointD* points, int count, const QPen& pen) {
  DrawPolygonPoints(port, FillPointBuffer(points, count), count, pen);
}

void DrawPolygonPoints(DrawPort* port, const Point16* points, int count, const QPen& pen) {
  DrawPolygonPoints(port, FillPointBuffer(points, count), count, pen);
}

void FillPolygonPoints(DrawPort* port, const QPointF* points, int count, const QBrush& brush) {
  if (!points || count <= 0) return;
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(Qt::NoPen);
  double left = points[0].x(), top = points[0].y(), right = left, bottom = top;
  for (int i = 1; i < count; ++i) {
    left = std::min(left, points[i].x());
    right = std::max(right, points[i].x());
    top = std::min(top, points[i].y());
    bottom = std::max(bottom, points[i].y());
  }
  if (FillTranslucent(painter, brush, QRectF(left, top, right - left, bottom - top),
                      [&](QPainter* p) { p->drawPolygon(points, count, Qt::OddEvenFill); }))
    return;
  painter->setBrush(brush);
  painter->drawPolygon(points, count, Qt::OddEvenFill);
}

void FillPolygonPoints(DrawPort* port, const PointD* points, int count, const QBrush& brush) {
  FillPolygonPoints(port, FillPointBuffer(points, count), count, brush);
}

void FillPolygonPoints(DrawPort* port, const Point16* points, int count, const QBrush& brush) {
  FillPolygonPoints(port, FillPointBuffer(points, count), count, brush);
}

void FillQuadPoints(DrawPort* port, const PointD points[4], const QBrush& brush) {
  FillPolygonPoints(port, points, 4, brush);
}

void DrawPolylinePoints(DrawPort* port, const QPointF* points, int count, const QPen& pen) {
  if (!points || count <= 0) return;
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  painter->setPen(pen);
  const QPointF shift = PixelCentreShift(painter, pen);
  if (shift.isNull()) {
    painter->drawPolyline(points, count);
    return;
  }
  QPolygonF moved(count);
  for (int i = 0; i < count; ++i) moved[i] = points[i] + shift;
  painter->drawPolyline(moved);
}

void DrawPolylinePoints(DrawPort* port, const PointD* points, int count, const QPen& pen) {
  DrawPolylinePoints(port, FillPointBuffer(points, count), count, pen);
}

void DrawPolylinePoints(DrawPort* port, const Point16* points, int count, const QPen& pen) {
  DrawPolylinePoints(port, FillPointBuffer(points, count), count, pen);
}

bool PointInRect(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top() && point.y() <= rect.bottom();
}

// --- pens and brushes ---

void MakeDashedPen(Argb argb, QPen* pen, int kind, float width) { *pen = KeptDashedPen(argb, kind, width); }

const QPen& KeptDashedPen(Argb argb, int kind, float width) {
  // The pen last made is kept: the objects of a page mostly share one look, and a copy of a kept pen costs
  // no allocation, and a painter that holds the pen already takes it without comparing its settings.
  static struct {
    Argb argb = 0;
    int kind = 0;
    uint32_t widthBits = 0;
    QPen pen;
    bool made = false;
  } last;
  const uint32_t widthBits = std::bit_cast<uint32_t>(width);
  if (last.made && last.argb == argb && last.kind == kind && last.widthBits == widthBits) return last.pen;
  QPen made = SolidPen(argb, width);
  if (kind == 0) {
    // Round dots one pen width across, one pen width apart: the round caps make the dots, so the dashes
    // themselves are next to nothing.
    made.setCapStyle(Qt::RoundCap);
    made.setDashPattern({1.0 / 64, 2.0 - 1.0 / 64});
  } else if (kind == 1) {
    made.setDashPattern({6, 4});
  }
  last = {argb, kind, widthBits, made, true};
  return last.pen;
}

QBrush SolidBrush(Argb argb) { return KeptSolidBrush(argb); }

const QBrush& KeptSolidBrush(Argb argb) {
  // The brush last made is kept, as the pen is: the points of a page mostly share one colour.
  static struct {
    Argb argb = 0;
    QBrush brush;
    bool made = false;
  } last;
  if (!last.made || last.argb != argb) last = {argb, QBrush(ArgbToQColor(argb)), true};
  return last.brush;
}

void SetRenderingOriginForPort(DrawPort* port, int x, int y) {
  // The graphics object keeps the origin and applies it to every painter it hands out.
  if (!port || !port->Graphics || !port->Graphics->GraphicsObject) return;
  GdiplusGraphics* graphics = port->Graphics->GraphicsObject;
  GraphicsStatus status =
      GraphicsSetRenderingOrigin(graphics->Handle, x - port->WindowOriginX, y - port->WindowOriginY);
  if (status != kGraphicsOk) graphics->LastStatus = status;
}

// --- angle-marker strokes ---

void DrawMarkStrokes(DrawPort* port, PointD centre, double radius, double angleFrom, double angleTo,
                     const MarkStrokeStyle& stroke) {
  if (!port) return;
  MarkColours colours = MarkStrokeColours(port, stroke);
  if (ArgbAlpha(colours.Fill) != 0)
    FillPieAround(port, centre, radius, angleFrom, angleTo, QBrush(ArgbToQColor(colours.Fill)));
  if (ArgbAlpha(colours.Line) == 0) return;

  double scale = ArrowScale();
  double arrowAngle = scale * 10 / radius;
  double sweep = angleTo - angleFrom;
  if (sweep < 0) sweep += kTwoPi;
  int direction = stroke.ArrowDirection;
  if (!(arrowAngle <= sweep)) direction = 0;  // no room (or no radius) for an arrowhead

  if (colours.Width > 0) {
    double from = direction < 0 ? angleFrom + arrowAngle / 2 : angleFrom;
    double to = direction > 0 ? angleTo - arrowAngle / 2 : angleTo;
    QPen pen = SolidPen(colours.Line, colours.Width);
    if (stroke.Colour) {
      DrawArcAround(port, centre, radius, from, to, pen);
    } else {
      DrawPieAround(port, centre, radius, from, to, pen);
    }
  }
  if (direction == 0) return;
  double tipAngle = direction < 0 ? angleFrom : angleTo;
  double baseAngle = tipAngle + (direction < 0 ? arrowAngle : -arrowAngle);
  PointD tip = {centre.x + radius * std::cos(tipAngle), centre.y + radius * std::sin(tipAngle)};
  PointD base = {centre.x + radius * std::cos(baseAngle), centre.y + radius * std::sin(baseAngle)};
  FillArrowWedge(port, tip, base, colours.Width, scale, colours.Arrow);
}

void DrawMarkerStrokeGdiplus(const MarkStrokeStyle& stroke, const PointD points[4], DrawPort* port) {
  if (!port || !points) return;
  MarkColours colours = MarkStrokeColours(port, stroke);
  if (ArgbAlpha(colours.Fill) != 0) FillQuadPoints(port, points, QBrush(ArgbToQColor(colours.Fill)));
  if (colours.Width <= 0 || ArgbAlpha(colours.Line) == 0) return;
  PointD corner = points[2];
  auto towardCorner = [corner](PointD end) {
    return PointD{corner.x + 0.75 * (end.x - corner.x), corner.y + 0.75 * (end.y - corner.y)};
  };
  PointD legs[3] = {points[1], corner, points[3]};
  if (stroke.ArrowDirection < 0) legs[0] = towardCorner(points[1]);
  if (stroke.ArrowDirection > 0) legs[2] = towardCorner(points[3]);
  DrawPolylinePoints(port, legs, 3, SolidPen(colours.Line, colours.Width));
  if (stroke.ArrowDirection == 0) return;
  PointD tip = stroke.ArrowDirection < 0 ? points[1] : points[3];
  FillArrowWedge(port, tip, corner, colours.Width, ArrowScale(), colours.Arrow);
}

// --- the Information balloon ---

int LayoutInfoBalloon(PortRect* body, QPoint* textOrigin, int placement, int width, int height, int withPointer,
                      PortRect* textRect) {
  if (placement < 0 || placement > 3) return 0;
  int c = width + 6;
  if (withPointer && c < 32) c = 31;
  int h = withPointer ? height + 20 : height + 10;
  bool right = placement == 0 || placement == 2;
  bool above = placement == 0 || placement == 1;
  PortRect box;
  box.left = right ? 5 : -c - 11;
  box.top = above ? -h - 3 : 3;
  box.right = box.left + c + 7;
  box.bottom = box.top + h + 1;
  QPoint origin(box.left + 3, box.top + 3 + (!above && withPointer ? 10 : 0));
  if (body) *body = box;
  if (textOrigin) *textOrigin = origin;
  if (textRect) *textRect = {box.left, origin.y() - 3, box.left + width + 6, origin.y() + height + 3};
  return 1;
}

void FillBalloonPath(const PortRect& rect, int placement, DrawPort* port, float textOpacity, int withPointer,
                     int pointerShown, BalloonTextDrawer drawText, void* textContext) {
  if (!port) return;
  int k = std::clamp(int(textOpacity * 256), 0, 255);
  double l = rect.left, t = rect.top, r = rect.right - 6, b = rect.bottom - 4;  // room for the shadow
  if (withPointer && (placement == 2 || placement == 3)) t += 10;
  if (withPointer && (placement == 0 || placement == 1)) b -= 10;
  QPainterPath path = BalloonOutline(l, t, r, b, placement, withPointer && pointerShown);

  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  if (QPainter* painter = PortGraphicsPainter(port)) {
    QPainterPath shadow = path.translated(6, 4);
    painter->save();
    QPainterPath outside;
    outside.addRect(shadow.boundingRect().united(path.boundingRect()).adjusted(-1, -1, 1, 1));
    painter->setClipPath(outside.subtracted(path), Qt::IntersectClip);
    int centreAlpha = k / 4;
    FillShadow(painter, shadow, centreAlpha, (centreAlpha & 0xF0) / 16);
    painter->restore();

    painter->setPen(QPen(QColor(0, 0, 0, k), 1));
    painter->setBrush(ArgbToQColor(ColourToArgbAlpha(0xEDEDF9, uint8_t(k))));
    painter->drawPath(path);
  }
  SetPortMode(previous, port);
  if (drawText) drawText(port, textContext);
}

void InitBalloonTextStyle(TextStyle* style) {
  std::fill(std::begin(style->word), std::end(style->word), int16_t(1));
  style->word[kStyleSize] = 12;
  style->word[kStyleLevel] = 0;
}

void FillInkDot(double radius, const QBrush& brush, PointD centre, DrawPort* port) {
  FillEllipseInBox(port, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, brush);
}
