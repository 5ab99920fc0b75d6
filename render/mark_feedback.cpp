/*
 * Plays a short animated mark over one to three sketch objects and returns when the last frame has
 * been erased. MakeMarkRecord holds the state in one record on its stack, registers it as an
 * overlay and steps through the frames. For each step MarkRecordBounds refreshes the coordinates,
 * and the paint reaches DrawMarkRecords through MarkOverlay. An empty Bounds means there is
 * nothing to draw. The kind selects the number of objects, the number of steps and the shape, so a
 * new kind needs a case in ObjectCountOf, ComputeBounds and DrawMarkRecords.
 */
#include "render/mark_feedback.h"

#include <QPainter>
#include <QPen>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <thread>

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "platform/device_context.h"
#include "platform/time_stamp.h"
#include "render/draw_port.h"
#include "render/view_paint.h"

namespace {

// The radius of a three-point angle mark lies between 25 and 225 pixels.
constexpr double kMinRadiusSquared = 625.0;
constexpr double kMaxRadiusSquared = 50625.0;
// Pixels from one ring to the next; ComputeBounds uses it too, so that the invalidated area covers
// the largest ring.
constexpr int kRingSpacing = 4;
constexpr int kTrailPenWidth = 4;
// Each angle direction shows two dashes of this length with a gap of the same length between them.
constexpr int kDashLength = 8;

// These kinds run 6 steps with the turn after 3; the others run 10 with the turn after 5.
bool ShortFeedback(int32_t kind) { return kind == 12 || kind == 14 || kind == 22 || kind == 23; }

// How many objects a kind marks; 0 for a kind without feedback.
int ObjectCountOf(int32_t kind) {
  switch (kind) {
    case 0:
    case 1:
    case 12:
    case 13:
    case 14:
    case 22:
    case 23:
    case 24:
      return 1;
    case 4:
    case 17:
      return 2;
    case 8:
    case 21:
      return 3;
    default:
      return 0;
  }
}

// Saturates instead of wrapping, so growing a box near the edge of the 16-bit range cannot turn it
// inside out.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -0x8000, 0x7FFF)); }

Rect16 Grown(const Rect16& r, int32_t d) {
  return {Clamp16(r.left - d), Clamp16(r.top - d), Clamp16(r.right + d), Clamp16(r.bottom + d)};
}

Point16 ToPoint16(PointD p) { return {ToSketchCoord(p.x), ToSketchCoord(p.y)}; }

Rect16 PointBox(Point16 p) { return {p.x, p.y, p.x, p.y}; }
// Here a Rect16 is a pair of end points, not an area: left and top are the start, right and bottom
// the end, and left may exceed right. Do not normalise it.
Rect16 SegmentOf(Point16 from, Point16 to) { return {from.x, from.y, to.x, to.y}; }

// False for a null object, a class without a Position operation, a failed call or a coordinate
// that is not finite.
bool PositionOf(const GObj* object, PointD* out) {
  PositionOp position = object ? GObjClassOf(object->classIndex).Position : nullptr;
  return position && position(object, out) != 0 && std::isfinite(out->x) && std::isfinite(out->y);
}

bool Position16(const GObj* object, Point16* out) {
  PointD p;
  if (!PositionOf(object, &p)) return false;
  *out = ToPoint16(p);
  return true;
}

bool ArcsOf(const GObj* object, MarkedAngleArcs* out) {
  MarkedAngleOp arcs = object ? GObjClassOf(object->classIndex).MarkedAngle : nullptr;
  return arcs && arcs(object, out) != 0;
}

// The points at a third and at two thirds of a path's domain.
bool PathThirds(const GObj* path, PointD* a, PointD* b) {
  const GObjClass& cls = GObjClassOf(path->classIndex);
  double from = 0, to = 0;
  // A domain from 0 to 6 is sampled at 2 and 4. Classes lacking either path operation give false,
  // which leaves the record without bounds.
  return cls.PathDomain && cls.PathPoint && cls.PathDomain(path, &from, &to) &&
         cls.PathPoint(path, from + (to - from) / 3, a) && cls.PathPoint(path, from + 2 * (to - from) / 3, b);
}

// The direction from the vertex to p against (1, 0); false when there is none.
bool DirectionFrom(PointD vertex, PointD p, double* angle) {
  double dx = p.x - vertex.x, dy = p.y - vertex.y;
  if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  *angle = std::atan2(dy, dx);
  return true;
}

// Objects[1] is the vertex. If a position is missing, AngleValid stays 0 and ComputeBounds then
// refuses the record, so nothing is drawn.
void SetThreePointAngle(MarkFeedback* record) {
  PointD first, vertex, last;
  if (!PositionOf(record->Objects[0], &first) || !PositionOf(record->Objects[1], &vertex) ||
      !PositionOf(record->Objects[2], &last))
    return;
  auto squared = [&](PointD p) { return (p.x - vertex.x) * (p.x - vertex.x) + (p.y - vertex.y) * (p.y - vertex.y); };
  double r2 = squared(first);
  // The first point's distance is used if it is within the limits, otherwise the last point's,
  // clamped to them. With the first point 10 pixels away and the last 300, 90000 is clamped to
  // 50625 and the radius is 225.
  if (r2 < kMinRadiusSquared || r2 > kMaxRadiusSquared)
    r2 = std::clamp(squared(last), kMinRadiusSquared, kMaxRadiusSquared);
  record->Radius = static_cast<int32_t>(std::sqrt(r2));
  // A point that coincides with the vertex has no direction, which makes the whole angle invalid.
  record->AngleValid =
      DirectionFrom(vertex, first, &record->AngleFrom) && DirectionFrom(vertex, last, &record->AngleTo) ? 1 : 0;
}

void SetMarkedAngle(MarkFeedback* record) {
  MarkedAngleArcs arcs;
  if (!ArcsOf(record->Objects[0], &arcs)) return;
  // The outermost arc sets the radius: a first radius of 20, a step of 4 and 3 arcs give 20 + 2 *
  // 4 = 28.
  double radius = arcs.FirstRadius;
  if (arcs.ArcCount >= 2) radius += (arcs.ArcCount - 1) * arcs.RadiusStep;
  if (!std::isfinite(radius) || !std::isfinite(arcs.Sweep)) return;
  record->AngleValid = 1;
  record->Radius = static_cast<int32_t>(std::lround(std::clamp(radius, -30000.0, 30000.0)));
  record->AngleFrom = arcs.Sweep < 0 ? arcs.SecondStartAngle : arcs.StartAngle;
  // AngleTo may pass a full turn's limits; that does no harm, as the drawing takes only cosines
  // and sines of angles between the two.
  record->AngleTo = record->AngleFrom + arcs.Sweep;
}

// The geometry of the record's kind, false when it is unavailable.
bool ComputeBounds(MarkFeedback* record) {
  GObj* const* objects = record->Objects;
  // The ring number peaks at HalfSteps, so 5 half steps need 4 * 5 = 20 pixels around the object.
  const int grow = kRingSpacing * record->HalfSteps;
  switch (record->Kind) {
    case 0:
    case 12:
    case 14:
    case 22:
    case 23:
      record->PointA = objects[0]->bounds;
      record->Bounds = Grown(record->PointA, grow);
      return true;
    case 1: {
      PointD a, b;
      if (!record->Sketch->hostView || !PathThirds(objects[0], &a, &b)) return false;
      record->PointA = PointBox(ToPoint16(a));
      record->PointB = PointBox(ToPoint16(b));
      Rect16 both = record->PointA;
      RectUnion(both, record->PointB);
      record->Bounds = Grown(both, grow);
      return true;
    }
    case 4: {
      Point16 p1, p2;
      if (!Position16(objects[0], &p1) || !Position16(objects[1], &p2)) return false;
      // Each trail piece is one part of the line, 19 parts for 10 steps. With p2 at x = 0 and p1
      // at 190 a part is 10, so PointA runs from 0 to -10 and PointB from 200 to 190. DrawTrail
      // moves from one to the other in elevenths: the first piece runs from 18 to 8 and the tenth
      // from 182 to 172, so all lie between the two points.
      const int32_t parts = 2 * record->Steps - 1;
      const int32_t sx = (p1.x - p2.x) / parts, sy = (p1.y - p2.y) / parts;
      record->PointA = SegmentOf(p2, {Clamp16(p2.x - sx), Clamp16(p2.y - sy)});
      record->PointB = SegmentOf({Clamp16(p1.x + sx), Clamp16(p1.y + sy)}, p1);
      break;
    }
    case 17: {
      Point16 p1, p2;
      if (!Position16(objects[0], &p1) || !Position16(objects[1], &p2)) return false;
      // Boxes without extent make both ends of each piece meet, so the trail is a row of dots.
      record->PointA = PointBox(p1);
      record->PointB = PointBox(p2);
      break;
    }
    case 21: {
      Point16 p1, p2, p3;
      if (!Position16(objects[0], &p1) || !Position16(objects[1], &p2) || !Position16(objects[2], &p3)) return false;
      // Both segments end at p3, so only the start moves, from p2 towards p1, and the trail is a
      // fan of lines meeting at p3.
      record->PointA = SegmentOf(p2, p3);
      record->PointB = SegmentOf(p1, p3);
      break;
    }
    case 8:
    case 13: {
      // Radius and angles were fixed before the first frame; only the centre and the bounds are
      // refreshed here.
      if (!record->AngleValid) return false;
      Point16 centre;
      GObj* vertex = nullptr;
      if (record->Kind == 8) {
        vertex = objects[1];
        if (!Position16(vertex, &centre)) return false;
      } else {
        MarkedAngleArcs arcs;
        if (!ArcsOf(objects[0], &arcs)) return false;
        vertex = arcs.Vertex;
        // A marked angle may have no vertex object, in which case the whole window is invalidated;
        // one that exists but is hidden stops the mark.
        if (vertex && !IsShownObject(vertex)) return false;
        centre = ToPoint16(arcs.Centre);
      }
      record->PointA = PointBox(centre);
      record->Bounds = vertex ? Grown(vertex->bounds, record->Radius - 4) : record->Sketch->windowRect;
      return true;
    }
    case 24: {
      // The box is rebuilt from its integer centre so that it is symmetric: left 10 and right 15
      // give centre 12 and half width 2, hence 10 to 14.
      const Rect16& b = objects[0]->bounds;
      const int32_t cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
      const int32_t hx = (b.right - b.left) / 2, hy = (b.bottom - b.top) / 2;
      record->PointA = {Clamp16(cx - hx), Clamp16(cy - hy), Clamp16(cx + hx), Clamp16(cy + hy)};
      record->Bounds = record->PointA;
      return true;
    }
    default:
      return false;
  }
  // Kinds 4, 17 and 21: the objects' bounds grown by the trail's pen.
  Rect16 all = kEmptyRect16;
  for (int i = 0; i < ObjectCountOf(record->Kind); ++i) RectUnion(all, objects[i]->bounds);
  record->Bounds = Grown(all, kTrailPenWidth);
  return true;
}

// One piece of a trail: a segment, or a dot where both ends meet.
void DrawTrailPiece(DeviceContext* dc, QPoint from, QPoint to) {
  if (from != to) {
    MoveToEx(dc, from.x(), from.y());
    LineTo(dc, to.x(), to.y());
    return;
  }
  // A line without length needs a round cap to show as a dot. This drawing goes straight to the
  // painter, so the touched square is reported separately: half is 4 / 2 + 1 = 3, a square of 6
  // pixels.
  QPainter* painter = PrepareDcPainter(dc, true, false);
  if (!painter) return;
  QPen pen = painter->pen();
  pen.setCapStyle(Qt::RoundCap);
  painter->setPen(pen);
  painter->drawPoint(from);
  const int half = kTrailPenWidth / 2 + 1;
  ReportDcDrawn(dc, QRect(from.x() - half, from.y() - half, 2 * half, 2 * half));
}

QPoint Lerp(int16_t x0, int16_t y0, int16_t x1, int16_t y1, double t) {
  return {static_cast<int>(std::lround(x0 + t * (x1 - x0))), static_cast<int>(std::lround(y0 + t * (y1 - y0)))};
}

void DrawTrail(const MarkFeedback& record, DeviceContext* dc, int kFrom, int kTo) {
  const Rect16& a = record.PointA;
  const Rect16& b = record.PointB;
  for (int k = kFrom; k <= kTo; ++k) {
    // Dividing by Steps + 1 keeps k from 1 to Steps strictly between PointA and PointB, so neither
    // end position is itself drawn.
    double t = double(k) / (record.Steps + 1);
    DrawTrailPiece(dc, Lerp(a.left, a.top, b.left, b.top, t), Lerp(a.right, a.bottom, b.right, b.bottom, t));
  }
}

void DrawAngleDashes(const MarkFeedback& record, DeviceContext* dc, int kFrom, int kTo) {
  const double cx = record.PointA.left, cy = record.PointA.top;
  auto at = [&](double c, double s, int r) {
    return QPoint(static_cast<int>(std::lround(cx + r * c)), static_cast<int>(std::lround(cy + r * s)));
  };
  for (int k = kFrom; k <= kTo; ++k) {
    double a = record.AngleFrom + (double(k) / (record.Steps + 1)) * (record.AngleTo - record.AngleFrom);
    double c = std::cos(a), s = std::sin(a);
    // A radius of 60 gives one dash from 60 to 52 and another from 44 to 36.
    for (int outer : {record.Radius, record.Radius - 2 * kDashLength}) {
      QPoint from = at(c, s, outer), to = at(c, s, outer - kDashLength);
      MoveToEx(dc, from.x(), from.y());
      LineTo(dc, to.x(), to.y());
    }
  }
}

void DrawRatioBoxes(const MarkFeedback& record, DeviceContext* dc, int n) {
  const Rect16& box = record.PointA;
  const int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // Taking 2 off the half size leaves room for half of the 4-pixel pen. A box 100 wide with 5 half
  // steps has a step of 48 / 5 = 9, so the largest rectangle reaches 45 from the centre.
  const int32_t stepX = ((box.right - box.left) / 2 - 2) / record.HalfSteps;
  const int32_t stepY = ((box.bottom - box.top) / 2 - 2) / record.HalfSteps;
  // Draws rectangle n with the next smaller one inside it; for n = 1 there is just the one.
  for (int m = n > 1 ? n - 1 : n; m <= n; ++m) {
    Rectangle(dc, cx - m * stepX, cy - m * stepY, cx + m * stepX, cy + m * stepY);
  }
}

int MarkOverlay(OverlayHandler* handler, const Rect16*, DrawPort* port) {
  DrawMarkRecords(reinterpret_cast<MarkFeedback*>(handler), port);  // the handler is the record's first member
  return 0;
}

}  // namespace

// Looks the objects up again from their handles on each call, because they may have gone between
// frames; the stored pointers are not relied on. If one of the needed objects is missing or
// hidden, Bounds becomes empty, which makes DrawMarkRecords draw nothing for that frame.
Rect16 MarkRecordBounds(MarkFeedback* record) {
  if (!record) return kEmptyRect16;
  for (int i = 0; i < 3; ++i)
    record->Objects[i] = record->ObjectHandles[i] ? GObjOfHandle(record->ObjectHandles[i]) : nullptr;
  bool shown = record->Sketch != nullptr && ObjectCountOf(record->Kind) > 0;
  for (int i = 0; shown && i < ObjectCountOf(record->Kind); ++i) {
    shown = record->Objects[i] && IsShownObject(record->Objects[i]);
  }
  if (!shown || !ComputeBounds(record)) record->Bounds = kEmptyRect16;
  return record->Bounds;
}

void DrawMarkRings(const Rect16& point, DrawPort* port, int count, int asEllipses) {
  if (!port) return;
  // The mode is switched before Hdc is read, and the previous mode is put back on the way out,
  // even without a device context.
  DrawPortMode previous = SetPortMode(kPortModeDc, port);
  if (DeviceContext* dc = port->Hdc) {
    int saved = SaveDC(dc);
    // Inverts the pixels beneath, so the colour of the pen does not matter.
    SetROP2(dc, kR2Not);
    SelectObject(dc, GetStockObject(kBlackPen));
    SelectObject(dc, GetStockObject(kNullBrush));
    for (int k = 1; k <= count; ++k) {
      Rect16 ring = Grown(point, kRingSpacing * k);
      if (!asEllipses) {
        Rectangle(dc, ring.left, ring.top, ring.right, ring.bottom);
        continue;
      }
      if (QPainter* painter = PrepareDcPainter(dc, true, false)) {
        // An outline one pixel wide reaches one pixel beyond a QRect's size, so 1 is taken off to
        // cover the same extent as Rectangle, which leaves out the right and bottom edges.
        painter->drawEllipse(QRect(ring.left, ring.top, ring.right - ring.left - 1, ring.bottom - ring.top - 1));
        ReportDcDrawn(dc, QRect(ring.left, ring.top, ring.right - ring.left, ring.bottom - ring.top));
      }
    }
    RestoreDC(dc, saved);
  }
  SetPortMode(previous, port);
}

void DrawMarkRecords(MarkFeedback* record, DrawPort* port) {
  // The HalfSteps test also protects the divisions in DrawRatioBoxes.
  if (!record || !port || RectIsEmpty(record->Bounds) || record->HalfSteps <= 0) return;
  const int step = record->Step;
  const bool growing = step <= record->HalfSteps;
  // With 10 steps, n runs 1 to 5 and then 5 to 1, so the turn shows its largest size twice.
  const int n = growing ? step : record->Steps - step + 1;
  switch (record->Kind) {
    case 0:
    case 1:
    case 12:
    case 14:
    case 22:
    case 23:
      // DrawMarkRings switches the port mode itself, so these kinds return before the switch
      // below.
      DrawMarkRings(record->PointA, port, n, record->Kind == 0);
      if (record->Kind == 1) DrawMarkRings(record->PointB, port, n, 0);
      return;
    default:
      break;
  }
  DrawPortMode previous = SetPortMode(kPortModeDc, port);
  DeviceContext* dc = port->Hdc;
  // Trails and ratio boxes use a 4-pixel pen, angle dashes the thin stock pen.
  const bool thick = record->Kind != 8 && record->Kind != 13;
  GdiHandle pen = dc ? (thick ? CreatePen(kPenSolid, kTrailPenWidth, 0) : GetStockObject(kBlackPen)) : 0;
  if (dc && pen) {
    int saved = SaveDC(dc);
    SetROP2(dc, kR2Not);
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(kNullBrush));
    // With 10 steps the range grows as 1 to 1, 1 to 3, up to 1 to 9, then is 1 to 10 at step 6,
    // and then drains from its start: 3 to 10, 5 to 10, down to 9 to 10. The mark thus seems to
    // travel from PointA to PointB.
    const int kFrom = growing ? 1 : 2 * (step - record->HalfSteps) - 1;
    const int kTo = growing ? 2 * step - 1 : record->Steps;
    switch (record->Kind) {
      case 4:
      case 17:
      case 21:
        DrawTrail(*record, dc, kFrom, kTo);
        break;
      case 8:
      case 13:
        DrawAngleDashes(*record, dc, kFrom, kTo);
        break;
      case 24:
        DrawRatioBoxes(*record, dc, n);
        break;
      default:
        break;
    }
    RestoreDC(dc, saved);
  }
  // Only the pen created here is deleted, not the stock one, and only after RestoreDC has taken it
  // out of the device context.
  if (thick) DeleteObject(pen);
  SetPortMode(previous, port);
}

// Blocks its caller for all the frames. The overlay list refers to the local record meanwhile, so
// the handler must be removed before this returns; an early exit from the loop would have to do
// the same.
void MakeMarkRecord(GObj* const* objects, int32_t kind) {
  Sketch* sketch = CurrentSketch();
  const int count = ObjectCountOf(kind);
  if (!sketch || !objects || count == 0) return;
  MarkFeedback record{};
  record.Sketch = sketch;
  record.Kind = kind;
  record.Steps = ShortFeedback(kind) ? 6 : 10;
  record.HalfSteps = ShortFeedback(kind) ? 3 : 5;
  for (int i = 0; i < count; ++i) {
    record.Objects[i] = objects[i];
    // A null object leaves a zero handle; the frames still run their time, but with empty bounds.
    record.ObjectHandles[i] = objects[i] ? objects[i]->handle : 0;
  }
  if (kind == 8) SetThreePointAngle(&record);
  if (kind == 13) SetMarkedAngle(&record);

  record.Handler.callback = MarkOverlay;
  record.Handler.sketch = sketch;
  PushOverlayHandler(&record.Handler);
  for (int16_t step = 1; step <= record.Steps; ++step) {
    record.Step = step;
    TimeStamp deadline = 0;
    // The deadline is taken before the frame's work, so time spent on idle tasks and painting
    // counts towards the frame instead of lengthening it.
    GetTimeStamp(&deadline);
    AddMilliseconds(&deadline, kMarkFrameMs);
    // Runs before the idle tasks and the paint. Drawing uses the coordinates stored here and does
    // not read Objects, so an object that goes away in between does not affect the frame.
    MarkRecordBounds(&record);
    RunIdleTasksAdaptive();
    // The paint draws this frame; the second invalidation makes the next paint erase it.
    InvalidateRectArea(&record.Bounds);
    FlushSketchViews(1);
    InvalidateRectArea(&record.Bounds);
    while (!TimeStampReached(deadline)) std::this_thread::yield();
  }
  // The handler goes first, so that the last paint erases the last frame instead of drawing it again.
  RemoveOverlayHandler(&record.Handler);
  FlushSketchViews(1);
}
