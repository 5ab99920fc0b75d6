#include "kinds/geometry/arcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/next_random.h"
#include "model/object_list.h"
#include "render/geometric_renderers.h"
#include "render/object_opacity.h"
#include "render/print_layout.h"

namespace {

constexpr double kRandomScale = 32767.0;
constexpr double kSameSlack = 1e-7;
constexpr double kCollinearSlack = 0.0004;
constexpr double kShareSlack = 1e-10;
constexpr double kVerticalBisector = 1e5;
constexpr double kCoordinateLimit = 30000;
// The stored record: five doubles and the orientation as 16 bits.
constexpr uint32_t kArcFileRecordBytes = 42;

PointD PointOf(const GObj* point) { return PointGeometryOf(point).position; }

ArcHead& HeadOf(GObj* object) { return ArcGeometryOf(object).head; }

int16_t Clamped(int v) { return static_cast<int16_t>(std::clamp(v, -30000, 30000)); }

bool Inside(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

bool NearlySame(PointD a, PointD b) { return std::fabs(a.x - b.x) <= kSameSlack && std::fabs(a.y - b.y) <= kSameSlack; }

double AngleAbout(PointD p, PointD centre) { return std::atan2(p.y - centre.y, p.x - centre.x); }

// An angle turned by whole turns into [start, start + 2 pi).
double AngleFrom(double angle, double start) {
  if (!std::isfinite(angle) || !std::isfinite(start)) return start;
  double turns = std::floor((angle - start) / kTwoPi);
  angle -= turns * kTwoPi;
  return angle < start ? angle + kTwoPi : angle;
}

PointD OnArcCircle(const ArcHead& h, double angle) {
  return {h.centre.x + h.radius * std::cos(angle), h.centre.y + h.radius * std::sin(angle)};
}

bool IsSector(const GObj* object) {
  return object->classIndex == ObjClass::kArcInterior && IsGenusInTable(object->genus) &&
         !IsCompoundGenus(object->genus) && GenusIsA(object->genus, Genus::kArcSector);
}

// The side of p from the directed chord a -> b: the sign of the cross product.
double ChordCross(PointD a, PointD b, PointD p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Whether p lies on the arc's side of its chord: the side of the arc's middle point. Arcs run clockwise on
// screen from start to end, so that is the negative side of the chord from start to end.
bool OnArcSide(const ArcGeometry& g, PointD start, PointD end, PointD p) {
  const ArcHead& h = g.head;
  double span = h.endAngle - h.startAngle;
  if (span < 0) span += kTwoPi;
  PointD middle = OnArcCircle(h, h.startAngle + span / 2);
  double arcSide = ChordCross(start, end, middle);
  if (arcSide == 0) arcSide = -1;
  return ChordCross(start, end, p) * arcSide > 0;
}

PointD ToD(Point16 p) { return {double(p.x), double(p.y)}; }

// The pseudo-angle test: the direction of p about the screen centre lies within the arc's sweep.
bool WithinCodes(const ArcGeometry& g, Point16 p) {
  double x = PseudoAngle(ToD(p), ToD(g.screenCentre));
  if (x < g.startCode) x += 8;
  return g.endCode >= x;
}

bool Beyond(double v) { return !(std::fabs(v) < kCoordinateLimit); }

// --- constructions ---

// The arc about centre c from p counter-clockwise on screen to q pushed onto the circle through p.
void SetArcOnCentre(GObj* object, PointD c, PointD p, PointD q) {
  const double radius = std::hypot(p.x - c.x, p.y - c.y);
  const double a = std::hypot(q.x - c.x, q.y - c.y);
  if (a == 0 || radius == 0) {
    object->defined = 0;
    return;
  }
  PointD pushed{c.x + radius / a * (q.x - c.x), c.y + radius / a * (q.y - c.y)};
  if (NearlySame(pushed, p) || NearlySame(pushed, c) || NearlySame(p, c)) {
    object->defined = 0;
    return;
  }
  ArcGeometry& g = ArcGeometryOf(object);
  g.head.centre = c;
  g.head.radius = radius;
  g.head.startAngle = AngleAbout(pushed, c);
  g.head.endAngle = AngleAbout(p, c);
  g.head.orientation = -1;
  g.startPoint = pushed;
  g.endPoint = p;
  UpdateArcScreen(object, false);
}

void ComputeArcOnCircle(GObj* object, const GObjHandle* parents) {
  CircleShape circle;
  if (!CircleShapeOf(ParentOf(parents, 0), &circle)) {
    object->defined = 0;
    return;
  }
  SetArcOnCentre(object, circle.centre, PointOf(ParentOf(parents, 1)), PointOf(ParentOf(parents, 2)));
}

void ComputeArcByCentre(GObj* object, const GObjHandle* parents) {
  SetArcOnCentre(object, PointOf(ParentOf(parents, 0)), PointOf(ParentOf(parents, 1)), PointOf(ParentOf(parents, 2)));
}

void ComputeArcThroughPoints(GObj* object, const GObjHandle* parents) {
  const PointD b = PointOf(ParentOf(parents, 0)), m = PointOf(ParentOf(parents, 1)), d = PointOf(ParentOf(parents, 2));
  const double bdx = b.x - d.x, bdy = b.y - d.y, mdx = m.x - d.x, mdy = m.y - d.y;
  const double cross = bdx * mdy - bdy * mdx;
  const double length2 = bdx * bdx + bdy * bdy;
  const double dot = bdx * mdx + bdy * mdy;
  int orientation = std::fabs(cross) <= kCollinearSlack ? 0 : (cross > 0 ? 1 : -1);
  if (length2 < kCollinearSlack ||
      (orientation == 0 && (std::fabs(dot) <= kCollinearSlack || std::fabs(dot - length2) <= kCollinearSlack))) {
    object->defined = 0;
    return;
  }
  ArcGeometry& g = ArcGeometryOf(object);
  ArcHead& h = g.head;
  if (orientation != 0) {
    double k1 = m.y - b.y != 0 ? (b.x - m.x) / (m.y - b.y) : kVerticalBisector;
    double k2 = d.y - m.y != 0 ? (m.x - d.x) / (d.y - m.y) : kVerticalBisector;
    PointD m1{(b.x + m.x) / 2, (b.y + m.y) / 2}, m2{(m.x + d.x) / 2, (m.y + d.y) / 2};
    PointD centre;
    if (k1 != kVerticalBisector) {
      centre.x = k2 == kVerticalBisector ? m2.x : (m2.y - m1.y + k1 * m1.x - k2 * m2.x) / (k1 - k2);
      centre.y = m1.y + k1 * (centre.x - m1.x);
    } else {
      centre = {m1.x, m2.y + k2 * (m1.x - m2.x)};
    }
    double radius = std::hypot(b.x - centre.x, b.y - centre.y);
    if (!(radius <= kCoordinateLimit) || Beyond(centre.x) || Beyond(centre.y)) {
      orientation = 0;
    } else {
      h.centre = centre;
      h.radius = radius;
      h.startAngle = AngleAbout(b, centre);
      h.endAngle = AngleAbout(d, centre);
      if (orientation < 0) std::swap(h.startAngle, h.endAngle);
    }
  }
  if (orientation == 0) {
    // The segment from b to d, defined only with m strictly between them.
    bool byX = std::fabs(b.x - m.x) >= 0.5;
    double lo = byX ? std::min(b.x, d.x) : std::min(b.y, d.y), hi = byX ? std::max(b.x, d.x) : std::max(b.y, d.y);
    double v = byX ? m.x : m.y;
    if (!(lo < v && v < hi)) {
      object->defined = 0;
      return;
    }
    h.centre = b;
    h.radius = d.x;
    h.startAngle = d.y;
    h.endAngle = 0;
  }
  h.orientation = orientation;
  g.startPoint = orientation == -1 ? d : b;
  g.endPoint = orientation == -1 ? b : d;
  UpdateArcScreen(object, false);
}

void ComputeArcInterior(GObj* object, const GObjHandle* parents) {
  const GObj* arc = ParentOf(parents, 0);
  if (!arc || arc->classIndex != ObjClass::kArc || ArcGeometryOf(arc).head.orientation == 0) {
    object->defined = 0;
    return;
  }
  const ArcGeometry& from = ArcGeometryOf(arc);
  ArcGeometry& to = ArcGeometryOf(object);
  to.head = from.head;
  to.startPoint = from.startPoint;
  to.endPoint = from.endPoint;
  UpdateArcScreen(object, false);
}

constexpr MethodOps kArcMethods[] = {
    {Method::kArcOnCircle, ComputeArcOnCircle, nullptr},
    {Method::kArcByCentre, ComputeArcByCentre, nullptr},
    {Method::kArcThroughPoints, ComputeArcThroughPoints, nullptr},
    {Method::kArcSector, ComputeArcInterior, nullptr},
    {Method::kArcSegment, ComputeArcInterior, nullptr},
};

// --- the parameterisation ---

const ArcGeometry& Metrics(const GObj* path) {
  UpdateArcMetrics(path);
  return ArcGeometryOf(path);
}

PointD DegenerateEnd(const ArcHead& h) { return {h.radius, h.startAngle}; }

// The point and tangent at parameter t of the arc or of the closed outline of a sector or segment.
void ArcPointAt(const GObj* path, double t, PointD* point, PointD* tangent) {
  const ArcGeometry& g = Metrics(path);
  const ArcHead& h = g.head;
  if (h.orientation == 0) {
    PointD a = h.centre, b = DegenerateEnd(h);
    *point = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    if (tangent) *tangent = {b.x - a.x, b.y - a.y};
    return;
  }
  const double c = h.orientation == 1 ? t : 1 - t;
  const double d = g.startShare, e = g.endShare;
  if (d - kShareSlack <= c && c <= e + kShareSlack) {
    if (c <= d) {
      *point = g.startPoint;
    } else if (c >= e) {
      *point = g.endPoint;
    } else {
      *point = OnArcCircle(h, h.startAngle + g.span * (c - d) / (e - d));
    }
    if (tangent) {
      double k = e - d != 0 ? g.span * h.orientation / (e - d) : 0;
      *tangent = {k * -(point->y - h.centre.y), k * (point->x - h.centre.x)};
    }
    return;
  }
  const PointD base =
      IsSector(path) ? h.centre : PointD{(g.startPoint.x + g.endPoint.x) / 2, (g.startPoint.y + g.endPoint.y) / 2};
  const bool beforeArc = c < d;
  const PointD toward = beforeArc ? g.startPoint : g.endPoint;
  const double share = d != 0 ? (beforeArc ? c / d : (1 - c) / d) : 0;
  *point = {base.x + share * (toward.x - base.x), base.y + share * (toward.y - base.y)};
  if (tangent) {
    double k = d != 0 ? (beforeArc ? 1 : -1) * h.orientation / d : 0;
    *tangent = {k * (toward.x - base.x), k * (toward.y - base.y)};
  }
}

bool IsClosedOutline(const GObj* path) { return path->classIndex == ObjClass::kArcInterior; }

// --- class operations ---

int HitArc(int16_t x, int16_t y, const GObj* object) {
  const ArcGeometry& g = ArcGeometryOf(object);
  const int width = RoundedStrokeWidth(object->lineWeight);
  if (g.head.orientation == 0) {
    LineRecord line;
    MakeLine(g.head.centre, DegenerateEnd(g.head), &line);
    return IsPointNearLine(width, line, {x, y}, LivePreferences().selectionMagnetism) ? 1 : 0;
  }
  return NearScreenCircle({x, y}, g.screenCentre, g.screenRadius, CurveHitTolerance(width)) && WithinCodes(g, {x, y})
             ? 1
             : 0;
}

int HitArcInterior(int16_t x, int16_t y, const GObj* object) {
  const ArcGeometry& g = ArcGeometryOf(object);
  const double dx = x - g.screenCentre.x, dy = y - g.screenCentre.y, r = g.screenRadius;
  if (dx * dx + dy * dy > r * r) return 0;
  if (IsSector(object)) return dx == 0 && dy == 0 ? 1 : (WithinCodes(g, {x, y}) ? 1 : 0);
  return OnArcSide(g, ToD(g.screenStart), ToD(g.screenEnd), {double(x), double(y)}) ? 1 : 0;
}

// The crossings of the circle with the line x = v (vertical) or y = v, relative to the centre.
int CircleLineCrossings(double r, double v, double crossings[2]) {
  if (std::fabs(v) > r) return 0;
  double h = std::sqrt(r * r - v * v);
  crossings[0] = -h;
  crossings[1] = h;
  return 2;
}

// The rectangle test of the arc's screen fields: a plain arc, a sector or an arc segment.
int ArcShapeMeetsRect(const Rect16& rr, const ArcGeometry& g, bool plain, bool sector) {
  const int cx = g.screenCentre.x, cy = g.screenCentre.y;
  const double r = g.screenRadius;
  const double left = rr.left - cx, right = rr.right - cx, top = rr.top - cy, bottom = rr.bottom - cy;
  // 2. The rectangle must meet the disc.
  double nx = std::clamp(0.0, left, right), ny = std::clamp(0.0, top, bottom);
  if (!(nx * nx + ny * ny < r * r)) return 0;
  // 3. An end in the rectangle.
  if (Inside(rr, g.screenStart) || Inside(rr, g.screenEnd)) return 1;
  // 4. A plain arc's circle holding the whole rectangle.
  if (plain) {
    bool all = true;
    for (double x : {left, right})
      for (double y : {top, bottom}) all = all && x * x + y * y < r * r;
    if (all) return 0;
  }
  // 5. The circle crossing an edge within the sweep.
  struct Edge {
    bool horizontal;
    double at, from, to;
  };
  const Edge edges[4] = {
      {true, top, left, right}, {true, bottom, left, right}, {false, left, top, bottom}, {false, right, top, bottom}};
  for (const Edge& e : edges) {
    double c[2];
    if (!CircleLineCrossings(r, e.at, c)) continue;
    for (double v : c) {
      if (v < e.from || v > e.to) continue;
      Point16 p = e.horizontal ? Point16{static_cast<int16_t>(std::lround(cx + v)), static_cast<int16_t>(cy + e.at)}
                               : Point16{static_cast<int16_t>(cx + e.at), static_cast<int16_t>(std::lround(cy + v))};
      if (WithinCodes(g, p)) return 1;
    }
  }
  // 6.
  if (plain) return 0;
  // 7. An edge crossing the radii or the chord.
  const Point16 corners[4] = {{rr.left, rr.top}, {rr.right, rr.top}, {rr.right, rr.bottom}, {rr.left, rr.bottom}};
  const Point16 edgeEnds[4][2] = {
      {corners[0], corners[1]}, {corners[3], corners[2]}, {corners[0], corners[3]}, {corners[1], corners[2]}};
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(edges[i].at) > r) continue;
    const Point16 a = edgeEnds[i][0], b = edgeEnds[i][1];
    if (sector ? SegmentsCross(a, b, g.screenStart, g.screenCentre) || SegmentsCross(a, b, g.screenCentre, g.screenEnd)
               : SegmentsCross(a, b, g.screenStart, g.screenEnd))
      return 1;
  }
  // 8. The top-left corner inside.
  const Point16 corner = corners[0];
  if (sector) return left * left + top * top < r * r && WithinCodes(g, corner) ? 1 : 0;
  return OnArcSide(g, g.startPoint, g.endPoint, ToD(corner)) ? 1 : 0;
}

int ArcMeetsRect(const Rect16* rect, const GObj* object) {
  const ArcGeometry& g = ArcGeometryOf(object);
  const bool plain = object->classIndex == ObjClass::kArc;
  if (g.head.orientation == 0) return plain && SegmentMeetsRect(*rect, g.screenStart, g.screenEnd) ? 1 : 0;
  return ArcShapeMeetsRect(*rect, g, plain, IsSector(object));
}

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The record: centre, radius and both angles (the head's five doubles), then the orientation as 16 bits.
ResultCode FlattenArc(FlattenContext* context) {
  if (context->mode == kFlattenSize) {
    context->target.size += kArcFileRecordBytes;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer && context->mode != kFlattenExchange) return kFlattenMessageRefused;
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  ResultCode code = kResultOk;
  if (source.kind == kFlattenSideFileRecord) {
    uint32_t body = FlattenBytesLeft(source);
    if (body < kArcFileRecordBytes) return kFlattenRecordDamaged;
    if (body > kArcFileRecordBytes) code = kResultRecordLong;
  }
  for (FlattenSide* side : {&source, &target}) {
    if (side->kind == kFlattenSideObject ? !side->object
                                         : (!side->cursor || FlattenBytesLeft(*side) < kArcFileRecordBytes))
      return side->kind == kFlattenSideObject ? kFlattenMessageRefused : kFlattenRecordDamaged;
  }
  // Both sides as (five doubles, orientation), then each gets the other's.
  struct Fields {
    double values[5];
    int32_t orientation;
  };
  auto read = [](const FlattenSide& side) {
    Fields f{};
    if (side.kind == kFlattenSideObject) {
      const ArcHead& h = ArcGeometryOf(side.object).head;
      f = {{h.centre.x, h.centre.y, h.radius, h.startAngle, h.endAngle}, h.orientation};
    } else {
      for (int i = 0; i < 5; ++i) f.values[i] = LoadRecordDouble(side.cursor + 8 * i, side.kind);
      f.orientation = static_cast<int16_t>(LoadU16(side.cursor + 40));
    }
    return f;
  };
  auto write = [](FlattenSide& side, const Fields& f) {
    if (side.kind == kFlattenSideObject) {
      ArcHead& h = HeadOf(side.object);
      h.centre = {f.values[0], f.values[1]};
      h.radius = f.values[2];
      h.startAngle = f.values[3];
      h.endAngle = f.values[4];
      h.orientation = std::clamp(f.orientation, -1, 1);
    } else {
      for (int i = 0; i < 5; ++i) StoreRecordDouble(side.cursor + 8 * i, side.kind, f.values[i]);
      StoreU16(side.cursor + 40, static_cast<uint16_t>(static_cast<int16_t>(f.orientation)));
    }
  };
  const Fields moved = read(source), kept = read(target);
  write(target, moved);
  if (context->mode == kFlattenExchange) write(source, kept);
  AdvanceRecordSide(context, &source, kArcFileRecordBytes);
  AdvanceRecordSide(context, &target, kArcFileRecordBytes);
  if (target.kind == kFlattenSideObject) UpdateArcScreen(target.object, true);
  if (context->mode == kFlattenExchange && source.kind == kFlattenSideObject) UpdateArcScreen(source.object, true);
  return code;
}

void MapArc(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  const ArcHead from = ArcGeometryOf(source).head;
  ArcHead& to = HeadOf(target);
  if (from.orientation == 0) {
    double ends[4] = {from.centre.x, from.centre.y, from.radius, from.startAngle};
    pointMap(context, ends, 2);
    to = from;
    to.centre = {ends[0], ends[1]};
    to.radius = ends[2];
    to.startAngle = ends[3];
  } else {
    // The mapping tells no orientation: a frame of two unit steps shows whether it reverses it.
    double frame[6] = {from.centre.x, from.centre.y, from.centre.x + 1,
                       from.centre.y, from.centre.x, from.centre.y + 1};
    pointMap(context, frame, 3);
    const double turn = (frame[2] - frame[0]) * (frame[5] - frame[1]) - (frame[3] - frame[1]) * (frame[4] - frame[0]);
    double radius[1] = {from.radius}, start[1] = {from.startAngle}, end[1] = {from.endAngle};
    pointMap(context, radius, 0);
    pointMap(context, start, -1);
    pointMap(context, end, -1);
    to.centre = {frame[0], frame[1]};
    to.radius = std::fabs(radius[0]);
    to.startAngle = start[0];
    to.endAngle = end[0];
    to.orientation = from.orientation;
    if (turn < 0) {
      std::swap(to.startAngle, to.endAngle);
      to.orientation = -to.orientation;
    }
  }
  UpdateArcScreen(target, true);
}

void DrawArcScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (!draw) return;
  ArcGeometry& g = ArcGeometryOf(object);
  const ArcGeometry saved = g;
  const Rect16 bounds = object->bounds;
  const int32_t defined = object->defined;
  if (g.head.orientation == 0) {
    g.head.centre = PrintScaledPoint(saved.head.centre);
    PointD end = PrintScaledPoint(DegenerateEnd(saved.head));
    g.head.radius = end.x;
    g.head.startAngle = end.y;
    g.startPoint = g.head.centre;
    g.endPoint = end;
  } else {
    g.head.centre = PrintScaledPoint(saved.head.centre);
    g.head.radius = saved.head.radius * PrintScale();
  }
  UpdateArcScreen(object, true);
  draw(port, object);
  g = saved;
  object->bounds = bounds;
  object->defined = defined;
}

// The lengths are computed at their first use.
int InitArc(GObj* object, void*) {
  if (object) ArcGeometryOf(object).metricsStamp = static_cast<int32_t>(object->changeStamp) - 1;
  return 1;
}

// --- path operations (kind arc) ---

void PointOnArc(const GObj* path, double t, PointD* point, int* defined) {
  if (!(t >= 0 && t <= 1)) {
    *defined = 0;
    return;
  }
  ArcPointAt(path, t, point, nullptr);
  *defined = 1;
}

void PlaceOnArc(const GObj* path, GObj* point) {
  double t = 0;
  if (!ReadDataDouble(point, &t)) {
    point->defined = 0;
    return;
  }
  PointD p = PointGeometryOf(point).position;
  int defined = 0;
  PointOnArc(path, t, &p, &defined);
  PointGeometryOf(point).position = p;
  point->defined = defined;
}

void ArcRandomPoint(const GObj* path, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                    PointD* point) {
  int tries = path->defined && view && rect && RectsOverlap(*rect, path->bounds) ? 25 : 0;
  double t;
  Point16 rounded;
  for (;;) {
    t = NextRandom() / kRandomScale;
    PointD p{};
    ArcPointAt(path, t, &p, nullptr);
    rounded = RoundedPoint(p);
    if (tries == 0) break;
    --tries;
    if (Inside(*rect, rounded)) break;
  }
  if (stored) DoubleToWords(t, stored);
  if (parameter) *parameter = t;
  *point = ToD(rounded);
}

double Project(PointD p, PointD from, PointD to, PointD* foot) {
  return ProjectPointOnDirection(p, foot, from, true, true, {to.x - from.x, to.y - from.y});
}

double SquaredGap(PointD a, PointD b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

void NearestOnArc(const GObj* path, PointD p, PointD* foot, double* parameter, uint32_t* stored) {
  const ArcGeometry& g = Metrics(path);
  const ArcHead& h = g.head;
  PointD best;
  double t;
  if (h.orientation == 0) {
    t = Project(p, h.centre, DegenerateEnd(h), &best);
  } else {
    const double d = g.startShare, e = g.endShare;
    if (p.x == h.centre.x && p.y == h.centre.y) {
      best = g.startPoint;
      t = d;
    } else {
      double angle = AngleFrom(AngleAbout(p, h.centre), h.startAngle), end = AngleFrom(h.endAngle, h.startAngle);
      if (angle <= end) {
        best = OnArcCircle(h, angle);
        t = end != h.startAngle ? d + (angle - h.startAngle) / (end - h.startAngle) * (e - d) : d;
      } else if (h.startAngle + kTwoPi - angle > angle - end) {
        best = g.endPoint;
        t = e;
      } else {
        best = g.startPoint;
        t = d;
      }
    }
    if (IsClosedOutline(path)) {
      const PointD base =
          IsSector(path) ? h.centre : PointD{(g.startPoint.x + g.endPoint.x) / 2, (g.startPoint.y + g.endPoint.y) / 2};
      PointD f;
      double m = Project(p, base, g.startPoint, &f);
      if (SquaredGap(p, f) < SquaredGap(p, best)) {
        best = f;
        t = m * d;
      }
      m = Project(p, base, g.endPoint, &f);
      if (SquaredGap(p, f) < SquaredGap(p, best)) {
        best = f;
        t = 1 - m * d;
      }
    }
    if (h.orientation == -1) t = 1 - t;
  }
  if (foot) *foot = best;
  if (parameter) *parameter = t;
  if (stored) DoubleToWords(t, stored);
}

void ArcDomain(const GObj*, const Rect16*, double d[2]) {
  d[0] = 0;
  d[1] = 1;
}

void ArcSamples(const GObj* path, int count, const double*, PathSampleOp sample, void* data) {
  if (count <= 0) return;
  const bool closed = IsClosedOutline(path);
  for (int k = 0; k < count; ++k) {
    double t = closed ? double(k) / count : (count > 1 ? (k == count - 1 ? 1.0 : double(k) / (count - 1)) : 0.0);
    PointD p;
    ArcPointAt(path, t, &p, nullptr);
    sample(data, t, p, 1);
  }
}

int ArcEnds(const GObj* path) { return IsClosedOutline(path) ? PathEndCount::kClosed : PathEndCount::kTwoEnds; }

void ArcLength(const GObj* path, const double range[2], double* length) {
  *length = (range[1] - range[0]) * Metrics(path).perimeter;
}

void ArcParameterDistance(const GObj* path, double first, double second, double range[2], double* length,
                          int* direction) {
  const double perimeter = Metrics(path).perimeter;
  double difference = second - first;
  if (IsClosedOutline(path)) {
    if (difference > 0.5) difference -= 1;
    if (difference <= -0.5) difference += 1;
    *direction = difference >= 0 ? 1 : 0;
  } else {
    *direction = first < second ? 1 : 0;
  }
  *length = std::fabs(difference) * perimeter;
  range[0] = 0;
  range[1] = 1;
}

int ArcPointAndTangent(const GObj* path, double t, PointD* point, PointD* tangent) {
  if (IsClosedOutline(path)) {
    t = FractionalPart(t);
  } else if (!(t >= 0 && t <= 1)) {
    return 0;
  }
  ArcPointAt(path, t, point, tangent);
  return 1;
}

// The arc parameter of an angle on the arc's circle; angles outside the sweep give the nearer end's share.
double ArcParameterOfAngle(const ArcGeometry& g, double angle) {
  const ArcHead& h = g.head;
  const double d = g.startShare, e = g.endShare;
  double end = AngleFrom(h.endAngle, h.startAngle);
  angle = AngleFrom(angle, h.startAngle);
  double c;
  if (angle <= end)
    c = end != h.startAngle ? d + (angle - h.startAngle) / (end - h.startAngle) * (e - d) : d;
  else
    c = h.startAngle + kTwoPi - angle > angle - end ? e : d;
  return h.orientation == -1 ? 1 - c : c;
}

void IntersectArcWithSegment(const GObj* path, const LineRecord& segment, AppendCrossingOp append, void* list,
                             int pieceIndex) {
  const ArcGeometry& g = Metrics(path);
  const ArcHead& h = g.head;
  PointD p;
  double params[2];
  if (h.orientation == 0) {
    LineRecord own;
    MakeLine(h.centre, DegenerateEnd(h), &own);
    if (IntersectLines(own, segment, kSegmentKind, kSegmentKind, &p, params))
      append(list, PathCrossing{params[0], params[1], p}, pieceIndex);
    return;
  }
  const CircleShape circle{h.centre, h.radius, ObjClass::kCircle, 0, 0, 0};
  for (int sign : {1, -1}) {
    if (!IntersectLineCircle(segment, circle, kSegmentKind, sign, &p, params)) continue;
    // The circle's angle runs counter-clockwise on screen; the arc's clockwise.
    double angle = -params[1];
    if (angle < 0) angle += kTwoPi;
    append(list, PathCrossing{ArcParameterOfAngle(g, angle), params[0], p}, pieceIndex);
  }
  if (!IsClosedOutline(path)) return;
  const PointD base =
      IsSector(path) ? h.centre : PointD{(g.startPoint.x + g.endPoint.x) / 2, (g.startPoint.y + g.endPoint.y) / 2};
  LineRecord piece;
  MakeLine(base, g.startPoint, &piece);
  if (IntersectLines(piece, segment, kSegmentKind, kSegmentKind, &p, params)) {
    double t = params[0] * g.startShare;
    append(list, PathCrossing{h.orientation == -1 ? 1 - t : t, params[1], p}, pieceIndex);
  }
  MakeLine(g.endPoint, base, &piece);
  if (IntersectLines(piece, segment, kSegmentKind, kSegmentKind, &p, params)) {
    double t = g.endShare + params[0] * g.startShare;
    append(list, PathCrossing{h.orientation == -1 ? 1 - t : t, params[1], p}, pieceIndex);
  }
}

constexpr PathDescriptor kArcDescriptor = {nullptr, nullptr, ArcPointAndTangent, IntersectArcWithSegment,
                                           nullptr, nullptr};
const PathDescriptor* ArcDescriptor(const GObj*) { return &kArcDescriptor; }

// --- snapshots (kind arcs) ---

struct ArcKindContext {
  uint32_t owner;  // the copied object's handle
  uint32_t genus;
};

struct ArcRecord {
  Rect16 bounds;
  int32_t drawable;
  int8_t orientation;
  uint8_t pad[3];
  Point16 screenCentre;  // degenerate: from here the two end points
  int16_t screenRadius;
  int16_t pad2;
  double startCode, endCode;
  PointD startPoint, endPoint;
  PointD centre;
  double radius, startAngle, endAngle;
};
static_assert(sizeof(ArcRecord) == kArcRecordSize);
static_assert(offsetof(ArcRecord, screenCentre) == 16 && offsetof(ArcRecord, startCode) == 24 &&
              offsetof(ArcRecord, centre) == 72);

void StoreDegenerateEnds(ArcRecord* r, PointD a, PointD b) {
  auto* at = reinterpret_cast<uint8_t*>(r) + 16;
  std::memcpy(at, &a, sizeof a);
  std::memcpy(at + 16, &b, sizeof b);
}
void LoadDegenerateEnds(const ArcRecord& r, PointD* a, PointD* b) {
  const auto* at = reinterpret_cast<const uint8_t*>(&r) + 16;
  std::memcpy(a, at, sizeof *a);
  std::memcpy(b, at + 16, sizeof *b);
}

void ArcSnapshotSize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = sizeof(ArcKindContext);
  *recordSize = kArcRecordSize;
}

uint8_t* FillArcRecord(const GObj* object, uint8_t* cursor, double, const void*) {
  const ArcGeometry& g = ArcGeometryOf(object);
  ArcRecord r{};
  r.bounds = object->bounds;
  r.orientation = static_cast<int8_t>(g.head.orientation);
  if (g.head.orientation == 0) {
    r.drawable = object->defined && (g.screenStart.x != g.screenEnd.x || g.screenStart.y != g.screenEnd.y);
    StoreDegenerateEnds(&r, g.head.centre, DegenerateEnd(g.head));
  } else {
    bool ends = g.screenStart.x != g.screenEnd.x || g.screenStart.y != g.screenEnd.y;
    r.drawable = object->defined && (g.endCode - g.startCode > 0.1 || ends);
    r.screenCentre = g.screenCentre;
    r.screenRadius = g.screenRadius;
    r.startCode = g.startCode;
    r.endCode = g.endCode;
    r.startPoint = g.startPoint;
    r.endPoint = g.endPoint;
    r.centre = g.head.centre;
    r.radius = g.head.radius;
    r.startAngle = g.head.startAngle;
    r.endAngle = g.head.endAngle;
  }
  std::memcpy(cursor, &r, sizeof r);
  return cursor + sizeof r;
}

SnapshotFillerOp ArcSnapshotMaker(const GObj* object, int, void* kindContext) {
  if (kindContext) {
    ArcKindContext k{object->handle, ToU32(object->genus)};
    std::memcpy(kindContext, &k, sizeof k);
  }
  return FillArcRecord;
}

ArcRecord ReadArcCopy(const GObj* container, const uint8_t* record) {
  CopyLayout layout = CopyLayoutOf(container, kArcRecordSize);
  ArcRecord r;
  std::memcpy(&r, record + layout.recordOffset, sizeof r);
  return r;
}

struct ArcHitWalk {
  const GObj* container;
  const GObj* owner;
  Point16 point;
  int tolerance;
  bool hit;
};

int HitArcCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<ArcHitWalk*>(context);
  const ArcRecord r = ReadArcCopy(walk->container, record);
  const int g = walk->tolerance;
  const Point16 p = walk->point;
  if (!r.drawable) return 1;
  if (p.x < r.bounds.left - g || p.x > r.bounds.right + g || p.y < r.bounds.top - g || p.y > r.bounds.bottom + g)
    return 1;
  if (r.orientation == 0) {
    PointD a, b;
    LoadDegenerateEnds(r, &a, &b);
    walk->hit = NearScreenSegment(p, RoundedPoint(a), RoundedPoint(b), g);
    return walk->hit ? 0 : 1;
  }
  const double dx = p.x - r.screenCentre.x, dy = p.y - r.screenCentre.y, d2 = dx * dx + dy * dy;
  const double outer = r.screenRadius + g, inner = std::max(0.0, double(r.screenRadius - g));
  if (d2 > outer * outer) return 1;
  const bool plain = walk->owner->classIndex == ObjClass::kArc;
  if (plain && d2 < inner * inner) return 1;
  if (!plain && !IsSector(walk->owner)) {
    // The arc's side of the chord: the side of the arc's middle.
    ArcGeometry shape{};
    shape.head = {r.centre, r.radius, r.startAngle, r.endAngle, r.orientation};
    walk->hit = OnArcSide(shape, r.startPoint, r.endPoint, ToD(p));
  } else {
    double x = PseudoAngle(ToD(p), ToD(r.screenCentre));
    if (x < r.startCode) x += 8;
    walk->hit = r.endCode >= x;
  }
  return walk->hit ? 0 : 1;
}

int HitArcSnapshots(Point16 point, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                    const void* data) {
  const GObj* owner = ParentObjectAt(container, 0);
  if (!enumerate || !owner) return 0;
  const int width = owner->classIndex == ObjClass::kArc ? RoundedStrokeWidth(container->lineWeight) : 1;
  ArcHitWalk walk{container, owner, point, CurveHitTolerance(width), false};
  enumerate(data, HitArcCopy, &walk);
  return walk.hit ? 1 : 0;
}

int LendArcCopy(GObj* templateObject, const uint8_t* record, const void* fillData) {
  const ArcRecord r = ReadArcCopy(static_cast<const GObj*>(fillData), record);
  if (!r.drawable) return 0;
  ArcHead& h = HeadOf(templateObject);
  if (r.orientation == 0) {
    PointD a, b;
    LoadDegenerateEnds(r, &a, &b);
    h = {a, b.x, b.y, 0, 0};
  } else {
    h = {r.centre, r.radius, r.startAngle, r.endAngle, r.orientation};
  }
  templateObject->defined = 1;
  UpdateArcScreen(templateObject, true);
  return 1;
}

void DrawArcCopies(DrawPort* port, const GObj* container, int mode, SnapshotEnumerateOp enumerate, const void* data) {
  GObj* owner = ParentObjectAt(container, 0);
  if (!owner || (owner->classIndex != ObjClass::kArc && owner->classIndex != ObjClass::kArcInterior)) return;
  const ArcGeometry saved = ArcGeometryOf(owner);
  const Rect16 bounds = owner->bounds;
  const int32_t defined = owner->defined;
  // Plain arcs thin their selection marks; sectors and segments mark every copy.
  const bool thinned = mode == kSnapshotDrawSelected && owner->classIndex == ObjClass::kArc;
  if (thinned) StartThinning(port, container);
  DrawWithStyleOf(container, owner, mode, port, enumerate, data, LendArcCopy, container);
  if (thinned) StopThinning(port);
  ArcGeometryOf(owner) = saved;
  owner->bounds = bounds;
  owner->defined = defined;
}

void DrawArcSnapshots(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                      const void* data) {
  DrawArcCopies(port, container, kSnapshotDraw, enumerate, data);
}
void DrawArcSnapshotsSelected(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                              const void* data) {
  DrawArcCopies(port, container, kSnapshotDrawSelected, enumerate, data);
}
void DrawArcSnapshotsScaled(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                            const void* data) {
  DrawArcCopies(port, container, kSnapshotDrawScaled, enumerate, data);
}

}  // namespace

void UpdateArcScreen(GObj* object, bool recomputePoints) {
  ArcGeometry& g = ArcGeometryOf(object);
  ArcHead& h = g.head;
  // The lengths follow the geometry at their next use.
  g.metricsStamp = static_cast<int32_t>(object->changeStamp) - 1;
  if (!object->defined) return;
  if (h.orientation == 0) {
    const PointD a = h.centre, b = DegenerateEnd(h);
    if (Beyond(a.x) || Beyond(a.y) || Beyond(b.x) || Beyond(b.y)) {
      object->defined = 0;
      return;
    }
    g.startPoint = a;
    g.endPoint = b;
    g.screenStart = RoundedPoint(a);
    g.screenEnd = RoundedPoint(b);
    object->bounds = {std::min(g.screenStart.x, g.screenEnd.x), std::min(g.screenStart.y, g.screenEnd.y),
                      std::max(g.screenStart.x, g.screenEnd.x), std::max(g.screenStart.y, g.screenEnd.y)};
    return;
  }
  if (Beyond(h.centre.x) || Beyond(h.centre.y) || !(h.radius < kCoordinateLimit)) {
    object->defined = 0;
    return;
  }
  g.screenCentre = RoundedPoint(h.centre);
  g.screenRadius = ToSketchCoord(h.radius);
  if (recomputePoints) {
    g.startPoint = OnArcCircle(h, h.startAngle);
    g.endPoint = OnArcCircle(h, h.endAngle);
  }
  if (PointsEqual(g.startPoint, h.centre) || PointsEqual(g.endPoint, h.centre) || Beyond(g.startPoint.x) ||
      Beyond(g.startPoint.y) || Beyond(g.endPoint.x) || Beyond(g.endPoint.y)) {
    object->defined = 0;
    return;
  }
  g.screenStart = RoundedPoint(g.startPoint);
  g.screenEnd = RoundedPoint(g.endPoint);
  g.startCode = PseudoAngle(g.startPoint, h.centre);
  g.endCode = PseudoAngle(g.endPoint, h.centre);
  if (g.endCode < g.startCode) g.endCode += 8;
  const double s = g.startCode, e = g.endCode;
  const int cx = g.screenCentre.x, cy = g.screenCentre.y, r = g.screenRadius;
  const Point16 a = g.screenStart, b = g.screenEnd;
  Rect16 box;
  box.left = (s < 4 && e > 4) || e > 12 ? Clamped(cx - r) : std::min(a.x, b.x);
  box.right = e > 8 ? Clamped(cx + r + 1) : std::max(a.x, b.x);
  box.bottom = (s < 2 && e > 2) || e > 10 ? Clamped(cy + r + 1) : std::max(a.y, b.y);
  box.top = (s < 6 && e > 6) || e > 14 ? Clamped(cy - r) : std::min(a.y, b.y);
  if (IsSector(object)) RectUnion(box, {g.screenCentre.x, g.screenCentre.y, g.screenCentre.x, g.screenCentre.y});
  object->bounds = box;
  g.span = h.endAngle - h.startAngle;
  if (g.span < 0) g.span += kTwoPi;
  g.arcLength = g.span * h.radius;
}

void UpdateArcMetrics(const GObj* object) {
  // The lengths are a cache of the geometry, kept in the object.
  ArcGeometry& g = const_cast<ArcGeometry&>(ArcGeometryOf(object));
  if (g.metricsStamp == static_cast<int32_t>(object->changeStamp)) return;
  g.metricsStamp = static_cast<int32_t>(object->changeStamp);
  const ArcHead& h = g.head;
  if (h.orientation == 0) {
    g.span = 0;
    g.arcLength = std::hypot(h.radius - h.centre.x, h.startAngle - h.centre.y);
  } else {
    g.span = h.endAngle - h.startAngle;
    if (g.span < 0) g.span += kTwoPi;
    g.arcLength = g.span * h.radius;
  }
  g.straightHalf = 0;
  if (object->classIndex == ObjClass::kArcInterior)
    g.straightHalf =
        IsSector(object) ? h.radius : std::hypot(g.endPoint.x - g.startPoint.x, g.endPoint.y - g.startPoint.y) / 2;
  g.perimeter = g.arcLength + 2 * g.straightHalf;
  g.startShare = g.perimeter != 0 ? g.straightHalf / g.perimeter : 0;
  g.endShare = 1 - g.startShare;
}

bool CircleShapeOf(const GObj* object, CircleShape* shape) {
  if (!object) return false;
  if (object->classIndex == ObjClass::kCircle || object->classIndex == ObjClass::kCircleInterior) {
    const CircleGeometry& c = CircleGeometryOf(object);
    *shape = {c.centre, c.radius, static_cast<int>(object->classIndex), 0, 0, 0};
    return true;
  }
  if (object->classIndex == ObjClass::kArc || object->classIndex == ObjClass::kArcInterior) {
    const ArcGeometry& g = ArcGeometryOf(object);
    *shape = {g.head.centre,      g.head.radius, static_cast<int>(object->classIndex),
              g.head.orientation, g.startCode,   g.endCode};
    return true;
  }
  return false;
}

bool SectorMeetsRect(const Rect16& rect, Point16 centre, int16_t radius, Point16 start, Point16 end, double startCode,
                     double endCode) {
  ArcGeometry g{};
  g.screenCentre = centre;
  g.screenRadius = radius;
  g.screenStart = start;
  g.screenEnd = end;
  g.startCode = startCode;
  g.endCode = endCode;
  return ArcShapeMeetsRect(rect, g, false, true) != 0;
}

GObjClass ArcClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kArcObjectSize;
  ops.Draw = DrawArcObject;
  ops.DrawSelected = DrawArcObjectSelected;
  ops.DrawScaled = DrawArcScaled;
  ops.HitTest = HitArc;
  ops.InitData = InitArc;
  ops.IntersectsRect = ArcMeetsRect;
  ops.FlattenGeometry = FlattenArc;
  ops.MapGeometry = MapArc;
  ops.LabelAnchor = PathLabelAnchor;
  ops.PathDomain = PathDomainOfObject;
  ops.PathPoint = PathPointOfObject;
  ops.PathDomainInRect = PathDomainInRectOfObject;
  ops.PathNearest = PathNearestOfObject;
  ops.PathRandomPoint = PathRandomPointOfObject;
  return ops;
}

GObjClass ArcInteriorClassOps() {
  GObjClass ops = ArcClassOps();
  ops.HitTest = HitArcInterior;
  ops.Draw = DrawArcSectorObject;
  ops.DrawSelected = DrawArcSectorObjectSelected;
  return ops;
}

std::span<const MethodOps> ArcMethodOps() { return kArcMethods; }

PathInterfaceRecord ArcPathInterface() {
  PathInterfaceRecord r{};
  r.ParamWords = 2;
  r.PointAtParameter = PointOnArc;
  r.PlaceFromStoredParameter = PlaceOnArc;
  r.RandomPoint = ArcRandomPoint;
  r.NearestParameter = NearestOnArc;
  r.ParameterDomain = ArcDomain;
  r.ClampParameterToDomain = ClampToDomainByRandomPoint;
  r.SampleAlongPath = ArcSamples;
  r.FlattenParameter = FlattenParameterOneDouble;
  r.PathEnds = ArcEnds;
  r.ArcLengthBetween = ArcLength;
  r.StoredFormOfParameter = StoredFormIsParameter;
  r.ParameterDistance = ArcParameterDistance;
  r.NormalisedNearestParameter = NearestAsNormalised;
  r.PointAtNormalisedParameter = ArcRule;
  r.GetPathDescriptor = ArcDescriptor;
  return r;
}

SnapshotKind ArcSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = ArcSnapshotSize;
  ops.GetSnapshotMaker = ArcSnapshotMaker;
  ops.DrawSnapshot = DrawArcSnapshots;
  ops.DrawSnapshotSelected = DrawArcSnapshotsSelected;
  ops.DrawSnapshotScaled = DrawArcSnapshotsScaled;
  ops.HitSnapshot = HitArcSnapshots;
  return ops;
}
