/*
 * Gives point objects their behaviour: where each construction puts them, how they follow a move,
 * and how they are hit, mapped, flattened, snapshotted and printed. Data runs both ways. The
 * Compute functions read the parents and any stored parameter and write the position, while the
 * Rebind functions read a position just set and write back the stored parameter, moving the point
 * onto its path or axis. A construction that fails clears the defined flag and leaves the old
 * position standing. Bounds are derived from the position and refreshed only while the point is
 * defined; Place does both steps, but rebinding leaves the bounds to its caller.
 */
#include "kinds/geometry/points.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/list_heap.h"
#include "kinds/geometry/arcs.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/polygons.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "render/geometric_renderers.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

// A floor above zero keeps a re-bound unit point from landing on its origin or passing to the
// other side of it, so the distance stored with it stays positive.
constexpr double kSmallestUnitDistance = 0.1;

// The non-const overload returns a reference into the object, so assigning through it moves the
// point but leaves its bounds stale; the const overload below returns a copy.
PointD& PositionOf(GObj* point) { return PointGeometryOf(point).position; }
PointD PositionOf(const GObj* point) { return PointGeometryOf(point).position; }

// The box of a point at p: p rounded to sketch coordinates, each coordinate as ToSketchCoord rounds it. Both
// are rounded at once where both lie within the range it rounds; the box is made in one register and stored
// at once. A locus rounds its traced point at every sample.
inline Rect16 PointBox(PointD p) {
#if defined(__SSE2__)
  // _mm_set_pd takes the high lane first, so x ends up in lane 0 and y in lane 1.
  const __m128d v = _mm_set_pd(p.y, p.x);
  // The comparisons are strict and false for NaN, so a limit value, anything beyond it or a NaN in
  // either coordinate sends both to ToSketchCoord below.
  const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(v, _mm_set1_pd(-30000.0)), _mm_cmplt_pd(v, _mm_set1_pd(30000.0)));
  if (_mm_movemask_pd(inside) == 3) {
    // Rounding is floor(v + 0.5), built from a truncation and a correction because SSE2 has no
    // floor. For -2.7 the sum is -2.2, truncation gives -2, which is greater than -2.2, so the
    // mask adds -1 and the result is -3. For 2.5 the sum is 3.0 and needs no correction.
    const __m128d r = _mm_add_pd(v, _mm_set1_pd(0.5));
    const __m128i truncated = _mm_cvttpd_epi32(r);
    // Minus one where the truncation went up (a negative fraction): the low half of each lane's mask.
    const __m128i up =
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(truncated), r)), _MM_SHUFFLE(2, 0, 2, 0));
    // Repeats the pair as x, y, x, y to match the correction, which was shuffled into the same
    // lanes.
    const __m128i floor = _mm_add_epi32(_mm_shuffle_epi32(truncated, _MM_SHUFFLE(1, 0, 1, 0)), up);
    Rect16 box;
    // The pack narrows to 16 bits, where values within 30000 always fit, and its low eight bytes
    // are stored as left, top, right, bottom. This relies on Rect16 being four 16-bit fields in
    // that order.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&box), _mm_packs_epi32(floor, floor));
    return box;
  }
#endif
  const int16_t x = ToSketchCoord(p.x), y = ToSketchCoord(p.y);
  return {x, y, x, y};
}

// The bounds of a defined point: its position rounded to sketch coordinates.
inline void BoundAtPosition(GObj* point) {
  // The free construction is shared by every class: free objects of other classes (pictures among them)
  // keep the bounds their own geometry gives them.
  if (!point->defined || point->classIndex != ObjClass::kPoint) return;
  // The box has no width or height: the drawn radius is not part of it, so HitPoint and
  // PointMeetsRect add the style's size themselves.
  point->bounds = PointBox(PositionOf(point));
}

// The position is written in any case, but the box follows only if the object is already marked
// defined; nothing here sets that flag.
void Place(GObj* point, PointD p) {
  PositionOf(point) = p;
  BoundAtPosition(point);
}

// --- constructions ---

void ComputeFreePoint(GObj* object, const GObjHandle*) { RefreshPointBounds(object); }

// Uses only the two stored ends, whatever kind of straight object they belong to.
void PlaceAtMidpoint(GObj* object, const LineRecord& line) {
  Place(object, {(line.start.x + line.end.x) / 2, (line.start.y + line.end.y) / 2});
}

// The midpoint of an arc's chord, apart from the straight objects' path, which needs no record of its own.
[[gnu::noinline]] void PlaceAtChordMidpoint(GObj* object, const GObj* parent) {
  LineRecord chord;
  // With no straight form to take a chord from, the point becomes undefined but keeps its last
  // position.
  if (!GetStraightLine(parent, &chord, nullptr, nullptr)) {
    object->defined = 0;
    return;
  }
  PlaceAtMidpoint(object, chord);
}

// Written once for two ways of naming the parents: the method table instantiates it with handles
// and with already resolved parents, and ParentOf hides the difference. The other constructions
// templated on Parents work the same way.
template <class Parents>
void ComputeMidpoint(GObj* object, Parents parents) {
  const GObj* parent = ParentOf(parents, 0);
  // A straight object's ends are read in place; an arc's chord is made.
  const LineRecord* line = StraightLineRecord(parent);
  // A null record means the parent holds no line to read in place, so the slower route has
  // GetStraightLine build one.
  if (!line) {
    PlaceAtChordMidpoint(object, parent);
    return;
  }
  PlaceAtMidpoint(object, *line);
}

template <class Parents>
void ComputeStraightIntersection(GObj* object, Parents parents) {
  LineRecord a, b;
  int kindA = 0, kindB = 0;
  PointD p;
  double params[2];
  // IntersectLines is given the kinds in the opposite order to the lines, the second line's kind
  // first. Every call here keeps to that, and swapping them would apply each line's kind to the
  // other.
  if (!GetStraightLine(ParentOf(parents, 0), &a, &kindA, nullptr) ||
      !GetStraightLine(ParentOf(parents, 1), &b, &kindB, nullptr) || !IntersectLines(a, b, kindB, kindA, &p, params)) {
    object->defined = 0;
    return;
  }
  Place(object, p);
}

// A straight object and a circle or arc (sign 1 the first crossing, -1 the other): a straight-like arc
// meets it as a line; otherwise the crossing of the sign, or the other one when it is missing.
bool StraightCurveCrossing(const GObj* straight, const GObj* curve, int sign, bool otherSignToo, PointD* point) {
  LineRecord line, other;
  int kind = 0, otherKind = 0;
  if (!GetStraightLine(straight, &line, &kind, nullptr)) return false;
  double params[2];
  // A true circle is not asked for a straight form. When the curve does count as a line there is a
  // single crossing at most, so sign has no effect and the first and second methods give the same
  // point.
  if (curve->classIndex != ObjClass::kCircle && GetStraightLine(curve, &other, &otherKind, nullptr))
    return IntersectLines(line, other, otherKind, kind, point, params);
  CircleShape circle;
  if (!CircleShapeOf(curve, &circle)) return false;
  if (IntersectLineCircle(line, circle, kind, sign, point, params)) return true;
  // Reached when the wanted crossing is missing. MatchesIntersection passes false for otherSignToo
  // because it must tell the two crossings apart.
  return otherSignToo && IntersectLineCircle(line, circle, kind, -sign, point, params);
}

template <class Parents>
void ComputeStraightCurveIntersection(GObj* object, Parents parents, int sign) {
  PointD p;
  // With the fallback allowed, the first and second intersection points coincide when only one
  // sign yields a crossing, and the point becomes undefined only when neither does.
  if (!StraightCurveCrossing(ParentOf(parents, 0), ParentOf(parents, 1), sign, true, &p)) {
    object->defined = 0;
    return;
  }
  Place(object, p);
}
template <class Parents>
void ComputeFirstStraightCurveIntersection(GObj* object, Parents parents) {
  ComputeStraightCurveIntersection(object, parents, 1);
}
template <class Parents>
void ComputeSecondStraightCurveIntersection(GObj* object, Parents parents) {
  ComputeStraightCurveIntersection(object, parents, -1);
}

// Two circles or arcs, each straight-like arc counting as a line (d 1 the crossing on the left of the
// direction between the centres, -1 the other).
bool CurveCurveCrossing(const GObj* first, const GObj* second, int d, PointD* point) {
  // Both operands are classified first, since two lines, a line with a circle, and two circles
  // each need a different intersection routine and read the sign differently.
  LineRecord lines[2];
  int kinds[2] = {0, 0};
  const GObj* parents[2] = {first, second};
  bool straight[2];
  for (int i = 0; i < 2; ++i)
    straight[i] =
        parents[i]->classIndex != ObjClass::kCircle && GetStraightLine(parents[i], &lines[i], &kinds[i], nullptr) != 0;
  double params[2];
  if (straight[0] && straight[1]) return IntersectLines(lines[0], lines[1], kinds[1], kinds[0], point, params);
  if (straight[0] || straight[1]) {
    const int line = straight[0] ? 0 : 1;
    CircleShape circle;
    if (!CircleShapeOf(parents[1 - line], &circle)) return false;
    // Keeps the meaning of the sign tied to the order of the parents. With d = 1 and the line
    // first, d becomes -1 and the first try uses sign 1; with the line second, d stays 1 and the
    // first try uses sign -1. The second try takes the opposite sign.
    if (line == 0) d = -d;
    return IntersectLineCircle(lines[line], circle, kinds[line], -d, point, params) ||
           IntersectLineCircle(lines[line], circle, kinds[line], d, point, params);
  }
  CircleShape a, b;
  if (!CircleShapeOf(first, &a) || !CircleShapeOf(second, &b)) return false;
  // The fallback to the other side is built in, with no switch like the one in
  // StraightCurveCrossing, so a true result may be the crossing opposite to d.
  return IntersectCircles(a, b, d, point) || IntersectCircles(a, b, -d, point);
}

template <class Parents>
void ComputeCurveIntersection(GObj* object, Parents parents, int d) {
  PointD p;
  if (!CurveCurveCrossing(ParentOf(parents, 0), ParentOf(parents, 1), d, &p)) {
    object->defined = 0;
    return;
  }
  Place(object, p);
}
template <class Parents>
void ComputeFirstCurveIntersection(GObj* object, Parents parents) {
  ComputeCurveIntersection(object, parents, 1);
}
template <class Parents>
void ComputeSecondCurveIntersection(GObj* object, Parents parents) {
  ComputeCurveIntersection(object, parents, -1);
}

// Takes parents by handle only, so its table entry has no form for resolved parents.
void ComputePerimeterIntersection(GObj* object, const GObjHandle* parents) {
  PointD p;
  if (!FirstPerimeterCrossing(ParentOf(parents, 0), ParentOf(parents, 1), &p)) {
    object->defined = 0;
    return;
  }
  Place(object, p);
}

void ComputePointOnPath(GObj* object, const GObjHandle* parents) {
  GObj* path = ParentOf(parents, 0);
  // A parent with no path interface, or one that cannot place a point from a stored parameter,
  // leaves the point undefined.
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->PlaceFromStoredParameter) {
    object->defined = 0;
    return;
  }
  r->PlaceFromStoredParameter(path, object);
  // The path may have cleared the flag while placing the point, so it is tested again before the
  // bounds are touched.
  if (object->defined) RefreshPointBounds(object);
}

// Unit points at their stored distance from the origin: to the right, or upwards.
void ComputeUnitPoint(GObj* object, const GObjHandle* parents, bool horizontal) {
  double d = 0;
  if (!ReadDataDouble(object, &d)) {
    object->defined = 0;
    return;
  }
  PointD o = PositionOf(ParentOf(parents, 0));
  // Sketch y grows downwards, hence the minus for the upward case. With the origin at (100, 200)
  // and a stored distance of 50 the point lands at (150, 200) or (100, 150).
  Place(object, horizontal ? PointD{o.x + d, o.y} : PointD{o.x, o.y - d});
}

void ComputeUnitPointHorizontal(GObj* object, const GObjHandle* parents) { ComputeUnitPoint(object, parents, true); }
void ComputeUnitPointVertical(GObj* object, const GObjHandle* parents) { ComputeUnitPoint(object, parents, false); }

// Each row gives the method, its compute function by handles, the flattener for its stored
// parameter, and the optional compute function for resolved parents. The flattener is null for
// methods that store no parameter, as their position follows from the parents alone or, for a free
// point, is itself the data.
constexpr MethodOps kPointMethods[] = {
    {Method::kFree, ComputeFreePoint, nullptr},
    {Method::kMidpoint, ComputeMidpoint<HandleParents>, nullptr, ComputeMidpoint<ResolvedParents>},
    {Method::kStraightIntersection, ComputeStraightIntersection<HandleParents>, nullptr,
     ComputeStraightIntersection<ResolvedParents>},
    {Method::kPointOnPath, ComputePointOnPath, FlattenPointOnPathParameter},
    {Method::kFirstStraightCurveIntersection, ComputeFirstStraightCurveIntersection<HandleParents>, nullptr,
     ComputeFirstStraightCurveIntersection<ResolvedParents>},
    {Method::kSecondStraightCurveIntersection, ComputeSecondStraightCurveIntersection<HandleParents>, nullptr,
     ComputeSecondStraightCurveIntersection<ResolvedParents>},
    {Method::kFirstCurveIntersection, ComputeFirstCurveIntersection<HandleParents>, nullptr,
     ComputeFirstCurveIntersection<ResolvedParents>},
    {Method::kSecondCurveIntersection, ComputeSecondCurveIntersection<HandleParents>, nullptr,
     ComputeSecondCurveIntersection<ResolvedParents>},
    {Method::kPerimeterIntersection, ComputePerimeterIntersection, nullptr},
    {Method::kUnitPointHorizontal, ComputeUnitPointHorizontal, FlattenParameterOneDouble},
    {Method::kUnitPointVertical, ComputeUnitPointVertical, FlattenParameterOneDouble},
};

// --- re-binding ---

// Keeps a unit point on its axis at a distance of at least 0.1 from the origin.
void RebindUnitPointAt(GObj* point, PointD o, bool horizontal) {
  PointD p = PositionOf(point);
  // Only the coordinate along the axis counts; any offset across it is dropped when the position
  // is rewritten below.
  double d = horizontal ? p.x - o.x : o.y - p.y;
  // The negated test also catches NaN. With a horizontal axis, an origin at x = 100 and the point
  // dragged to x = 80, d is -20, is raised to 0.1, and the point settles at x = 100.1.
  if (!(d >= kSmallestUnitDistance)) d = kSmallestUnitDistance;
  PositionOf(point) = horizontal ? PointD{o.x + d, o.y} : PointD{o.x, o.y - d};
  // Position and distance are written together so that the next ComputeUnitPoint reproduces the
  // same place.
  StoreDataDouble(point, d);
}

void RebindUnitPoint(GObj* point, const GObj* origin, bool horizontal) {
  RebindUnitPointAt(point, PositionOf(origin), horizontal);
}

void RebindOnPath(GObj* point, const GObj* path) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  // A path that cannot find a nearest parameter leaves the position and stored data as they are,
  // and the point stays defined.
  if (!r || !r->NearestParameter) return;
  uint32_t stored[kMaxParamWords] = {};
  // Starts as the present position, so the point stays put if the path reports no foot.
  PointD foot = PositionOf(point);
  r->NearestParameter(path, PositionOf(point), &foot, nullptr, stored);
  PositionOf(point) = foot;
  // Only the number of words this path's interface declares is stored; the zeroed buffer has room
  // for the largest form.
  StoreDataWords(point, stored, r->ParamWords);
}

// --- class operations ---

int HitPoint(int16_t x, int16_t y, const GObj* object) {
  const PointStyleRecord& style = PointStyleOf(object->pointStyle);
  // Reach is half the outline, the radius, the user's magnetism setting and one more unit. With an
  // outline of 1, a radius of 3 and a magnetism of 4 it is 8.5, so a click 8 units away hits and
  // one 9 away misses. The test compares squares to avoid a root.
  double reach = style.OutlineWidth * 0.5 + style.Radius + LivePreferences().selectionMagnetism + 1;
  PointD p = PositionOf(object);
  double dx = x - p.x, dy = y - p.y;
  return dx * dx + dy * dy <= reach * reach ? 1 : 0;
}

int16_t Coordinate(double v) { return ToSketchCoord(v); }

int PointMeetsRect(const Rect16* rect, const GObj* object) {
  double r = PointStyleOf(object->pointStyle).Radius;
  PointD p = PositionOf(object);
  // Rounded outwards so that a partly covered unit still counts: x = 10.4 with radius 3 spans 7 to
  // 14. Unlike HitPoint, this leaves out the outline and the magnetism.
  Rect16 square = {Coordinate(std::floor(p.x - r)), Coordinate(std::floor(p.y - r)), Coordinate(std::ceil(p.x + r)),
                   Coordinate(std::ceil(p.y + r))};
  return RectsOverlap(square, *rect) ? 1 : 0;
}

// Two doubles are flattened, the coordinates of the position; the bounds are derived from them, so
// the refresh function is handed along.
ResultCode FlattenPoint(FlattenContext* context) { return FlattenClassDoubles(context, 0, 2, RefreshPointBounds); }

void MapPoint(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  // The source is read in full before the target is written, so the two may be the same object.
  PointD p = PositionOf(source);
  double values[2] = {p.x, p.y};
  pointMap(context, values, 1);
  PositionOf(target) = {values[0], values[1]};
  const ConstraintRecord* method = FindConstraint(target->constraintIndex);
  // A mapped position need not lie on the target's own path or axis. Methods with this flag are
  // re-bound, which moves the point back onto it and renews the stored parameter; that can also
  // clear the defined flag, so it is checked afterwards.
  if (method && (method->Flags & kConstraintPointKeepsPosition)) RebindPoint(target);
  if (target->defined) RefreshPointBounds(target);
}

void CopyPointState(const GObj* source, GObj* target) {
  target->defined = source->defined;
  // An undefined source passes on only its flag, so the target keeps its last good position. The
  // bounds are not copied here.
  if (source->defined) PositionOf(target) = PositionOf(source);
}

void DrawPointScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (!draw) return;
  // The ordinary Draw reads the position from the object, so the printed place is lent to it for
  // the call and then restored. An early return between the two assignments would leave the point
  // moved in the sketch.
  const PointD saved = PositionOf(object);
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  // The origin is added before scaling: with an origin of 10, x = 20 and a scale of 2, the result
  // is 60.
  PositionOf(object) = {(origin.x + saved.x) * scale, (origin.y + saved.y) * scale};
  draw(port, object);
  PositionOf(object) = saved;
}

uint32_t PointStyleSlot(const GObj*) { return 0; }

int PointPosition(const GObj* object, PointD* out) {
  *out = PositionOf(object);
  // Reports success even for an undefined point, whose position is the last one it had; a caller
  // that cares must check the defined flag.
  return 1;
}

// --- snapshots (kind 0) ---

void PointSnapshotSize(const GObj*, int request, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = 0;
  *recordSize = request == kSnapshotImageForm ? kPointImageRecordSize : kPointLocusRecordSize;
}

// Copying bytes makes the store valid at any alignment, since records are written at a plain byte
// cursor.
void Store32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }
void StoreDouble(uint8_t* at, double v) { std::memcpy(at, &v, sizeof v); }

// Layout: x at 0, y at 8, the defined state at 16 and a zero word at 20. The returned cursor is
// where the next record starts. The sample value is not kept in this form.
uint8_t* FillPointImageRecord(const GObj* object, uint8_t* cursor, double, const void*) {
  PointD p = PositionOf(object);
  StoreDouble(cursor, p.x);
  StoreDouble(cursor + 8, p.y);
  Store32(cursor + 16, object->defined ? 1 : 0);
  Store32(cursor + 20, 0);
  return cursor + kPointImageRecordSize;
}

uint8_t* FillPointLocusRecord(const GObj* object, uint8_t* cursor, double value, const void*) {
  PointD p = PositionOf(object);
  // A NaN coordinate fails both comparisons too, so such a sample is written with state 0, which
  // the hit walk treats as a gap.
  bool inside = std::fabs(p.x) < 30000 && std::fabs(p.y) < 30000;
  StoreDouble(cursor, p.x);
  StoreDouble(cursor + 8, p.y);
  // This form adds the sample's value at 16, which moves the state to 24; readers must know which
  // of the two forms they hold.
  StoreDouble(cursor + 16, value);
  Store32(cursor + 24, object->defined && inside ? 1 : 0);
  Store32(cursor + 28, 0);
  return cursor + kPointLocusRecordSize;
}

// Tests the request exactly as PointSnapshotSize does. The two must stay in step, or a filler
// would write records of a size other than the one reserved.
SnapshotFillerOp PointSnapshotMaker(const GObj*, int request, void*) {
  return request == kSnapshotImageForm ? FillPointImageRecord : FillPointLocusRecord;
}

Point16 Rounded(double x, double y) { return {ToSketchCoord(x), ToSketchCoord(y)}; }

// Dots are hit and met at their rounded positions; the samples of a joined curve as a polyline.
struct PointHitWalk {
  const GObj* container;
  // Filled in by WalkPointHits, as are both tolerances; the callers pass placeholders.
  bool joined;
  Point16 point;
  // Null selects the test against a point with a tolerance; otherwise the test is against this
  // rectangle and the point is ignored.
  const Rect16* rect;
  int tolerance;      // dots, and the move-to samples of a curve
  int lineTolerance;  // the line-to samples of a curve
  // The previous sample has meaning only while this is true; a gap clears it.
  bool havePrevious;
  Point16 previous;
  bool hit;
};

// A square neighbourhood with its edges included, not a circle.
bool Near(Point16 a, Point16 b, int tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

bool InRect(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Returns 1 to go on to the next sample and 0 to stop at the first hit.
int HitPointCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<PointHitWalk*>(context);
  PointCopy copy = ReadPointCopy(walk->container, record);
  Point16 at = Rounded(copy.x, copy.y);
  if (!walk->joined) {
    if (copy.state == 0) return 1;
    walk->hit = walk->rect ? InRect(*walk->rect, at) : Near(at, walk->point, walk->tolerance);
    return walk->hit ? 0 : 1;
  }
  // State 0 is a gap, 1 starts a stroke and 2 continues it. For the states 1, 2, 0, 2, 2 the first
  // segment is tested, the gap breaks the stroke, the fourth sample only becomes the new start,
  // and the last segment is tested from it.
  switch (copy.state) {
    case 0:
      // Without this the next line-to sample would be tested as a segment drawn across the gap.
      walk->havePrevious = false;
      return 1;
    case 1:
      walk->hit = walk->rect ? InRect(*walk->rect, at) : Near(at, walk->point, walk->tolerance);
      break;
    case 2:
      if (walk->havePrevious)
        walk->hit = walk->rect ? SegmentMeetsRect(*walk->rect, walk->previous, at)
                               : NearScreenSegment(walk->point, walk->previous, at, walk->lineTolerance);
      break;
    default:
      return 1;
  }
  // Both stroke states end here, so even a line-to sample with nothing before it becomes the start
  // of the next segment.
  walk->previous = at;
  walk->havePrevious = true;
  return walk->hit ? 0 : 1;
}

int WalkPointHits(PointHitWalk* walk, SnapshotEnumerateOp enumerate, const void* data) {
  PlotSnapshotLook look;
  walk->joined = IsJoinedPlot(walk->container, &look) != 0;
  const LineWeightRecord& weight = LineWeightOf(walk->container->lineWeight);
  walk->tolerance = walk->joined ? static_cast<int>(std::ceil(weight.EndDotHalfSize)) + 1
                                 : static_cast<int>(std::ceil(PointStyleOf(walk->container->pointStyle).DotRadius)) + 1;
  // Integer arithmetic, half the pen width rounded up on top of the dot tolerance. With a pen
  // width of 3 and an end dot half size of 0.5, the tolerance is 2 and the line tolerance is 2 + 2
  // = 4.
  walk->lineTolerance = (static_cast<int>(std::ceil(weight.PenWidth)) + 1) / 2 + walk->tolerance;
  enumerate(data, HitPointCopy, walk);
  return walk->hit ? 1 : 0;
}

int HitPointSnapshots(Point16 point, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                      const void* data) {
  if (!enumerate) return 0;
  PointHitWalk walk{container, false, point, nullptr, 0, 0, false, {}, false};
  return WalkPointHits(&walk, enumerate, data);
}

int PointSnapshotsMeetRect(const Rect16* rect, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                           const void* data) {
  if (!enumerate || !rect) return 0;
  PointHitWalk walk{container, false, {}, rect, 0, 0, false, {}, false};
  return WalkPointHits(&walk, enumerate, data);
}

void DrawPointSnapshotsScaled(DrawPort* port, const GObj* container, const void* kindContext,
                              SnapshotEnumerateOp enumerate, const void* data) {
  const bool imageForm = SnapshotRequestOf(container) == kSnapshotImageForm;
  const CopyLayout layout = CopyLayoutOf(container, imageForm ? kPointImageRecordSize : kPointLocusRecordSize);
  uint8_t* block = nullptr;
  uint32_t count = 0;
  // The samples are gathered into a separate block, so scaling them below does not disturb the
  // stored ones.
  if (!CopySampleBuffer(container, enumerate, data, layout.stride, &block, &count)) return;
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  for (uint32_t i = 0; i < count; ++i) {
    // Widened before multiplying so that a large sample count cannot overflow 32 bits. The record
    // may sit at an offset within its stride.
    uint8_t* at = block + size_t(i) * layout.stride + layout.recordOffset;
    double x, y;
    std::memcpy(&x, at, sizeof x);
    std::memcpy(&y, at + 8, sizeof y);
    // Only the two coordinates are rewritten; the state and value behind them pass through
    // unchanged.
    StoreDouble(at, (origin.x + x) * scale);
    StoreDouble(at + 8, (origin.y + y) * scale);
  }
  SnapshotBlockWalk walk{block, count, layout.stride};
  // The ordinary drawing routine is reused on the scaled copies, which must stay allocated until
  // it returns.
  DrawPointSnapshots(port, container, kindContext, EnumerateSnapshotBlock, &walk);
  std::free(block);
}

bool IsStraightLike(const GObj* object) { return GetStraightLine(object, nullptr, nullptr, nullptr) != 0; }

}  // namespace

// Finds where an intersection point would lie without needing a point object, using the same
// helpers as the constructions and so the same fallback to the other crossing. Methods not tested
// here, the perimeter intersection among them, give false, and the output counts only when the
// result is true.
bool IntersectionPointOf(ConstraintIndex method, const GObj* first, const GObj* second, PointD* point) {
  if (!first || !second) return false;
  if (method == Method::kStraightIntersection) {
    LineRecord a, b;
    int kindA = 0, kindB = 0;
    double params[2];
    return GetStraightLine(first, &a, &kindA, nullptr) && GetStraightLine(second, &b, &kindB, nullptr) &&
           IntersectLines(a, b, kindB, kindA, point, params);
  }
  if (method == Method::kFirstStraightCurveIntersection) return StraightCurveCrossing(first, second, 1, true, point);
  if (method == Method::kSecondStraightCurveIntersection) return StraightCurveCrossing(first, second, -1, true, point);
  if (method == Method::kFirstCurveIntersection) return CurveCurveCrossing(first, second, 1, point);
  if (method == Method::kSecondCurveIntersection) return CurveCurveCrossing(first, second, -1, point);
  return false;
}

void RefreshPointBounds(GObj* point) { BoundAtPosition(point); }

void RebindPoint(GObj* point) {
  GObj* first = ParentObjectAt(point, 0);
  // A missing or undefined first parent makes the point undefined whatever its method. MapPoint
  // and SetPointPosition therefore check that the method is one that re-binds before calling. The
  // bounds are left to the caller.
  if (!first || !first->defined) {
    point->defined = 0;
    return;
  }
  if (point->constraintIndex == Method::kPointOnPath) {
    RebindOnPath(point, first);
  } else if (point->constraintIndex == Method::kUnitPointHorizontal) {
    RebindUnitPoint(point, first, true);
  } else if (point->constraintIndex == Method::kUnitPointVertical) {
    RebindUnitPoint(point, first, false);
  } else if (point->constraintIndex == Method::kUnitPointRectangular) {
    // The other unit point of a rectangular system: its origin is the first unit point's origin, and it is
    // horizontal exactly when that unit point is vertical.
    GObj* origin = ParentObjectAt(first, 0);
    // This origin is a grandparent, so the check on the first parent above does not cover it.
    if (!origin || !origin->defined) {
      point->defined = 0;
      return;
    }
    RebindUnitPoint(point, origin, first->constraintIndex == Method::kUnitPointVertical);
  } else if (point->constraintIndex == Method::kUnitPointRectangularOnAxes && first->classIndex == ObjClass::kAxis) {
    // The free unit point across an axis: its origin is the axis's, and it is horizontal exactly when the
    // axis is vertical.
    const AxisGeometry& axis = AxisGeometryOf(first);
    RebindUnitPointAt(point, {axis.originX, axis.originY}, axis.horizontal == 0);
  }
}

void SetPointPosition(GObj* point, double x, double y, int defined, const double* parameter, int relabel) {
  PositionOf(point) = {x, y};
  point->defined = defined;
  // A point on a path has two routes. A given parameter is stored as it is and the position is
  // kept exactly as passed; without one, or if the path cannot convert it, the nearest place on
  // the path is found and the point moves there.
  if (point->constraintIndex == Method::kPointOnPath) {
    GObj* path = ParentObjectAt(point, 0);
    const PathInterfaceRecord* r = PathInterfaceOfObject(path);
    if (!path || !path->defined) {
      point->defined = 0;
    } else if (r && parameter && r->StoredFormOfParameter) {
      uint32_t stored[kMaxParamWords] = {};
      r->StoredFormOfParameter(path, *parameter, stored);
      StoreDataWords(point, stored, r->ParamWords);
    } else if (r && point->defined) {
      RebindOnPath(point, path);
    }
  } else {
    const ConstraintRecord* method = FindConstraint(point->constraintIndex);
    if (method && (method->Flags & kConstraintPointKeepsPosition)) RebindPoint(point);
  }
  // Comes after re-binding, which may have moved the point or made it undefined; the label follows
  // last so that it is placed by the final position.
  if (point->defined) RefreshPointBounds(point);
  if (relabel && TextServices().IsLabelShown(point)) TextServices().UpdateLabelPlacement(point);
}

// Mind the argument order: the second parent comes before the candidate and the first parent after
// it. Where the parents can meet only once, the answer is 1 without comparing positions, so the
// caller must already know that the candidate is an intersection of the two.
int MatchesIntersection(ConstraintIndex method, GObj* second, GObj* candidate, GObj* first) {
  if (!first || !second || !candidate || !first->defined || !second->defined || !candidate->defined) return 0;
  if (method == Method::kStraightIntersection) return 1;
  const bool secondStraight = IsStraightLike(second);
  PointD p;
  bool found = false;
  if (method == Method::kFirstStraightCurveIntersection || method == Method::kSecondStraightCurveIntersection) {
    if (secondStraight) return 1;
    // Only the crossing of the method's own sign.
    found = StraightCurveCrossing(first, second, method == Method::kFirstStraightCurveIntersection ? 1 : -1, false, &p);
  } else if (method == Method::kFirstCurveIntersection || method == Method::kSecondCurveIntersection) {
    if (secondStraight && IsStraightLike(first)) return 1;
    found = CurveCurveCrossing(first, second, method == Method::kFirstCurveIntersection ? 1 : -1, &p);
  } else {
    return 0;
  }
  const PointD c = PositionOf(candidate);
  // The distance is squared, so the limit of 1e-8 means closer than 0.0001 units.
  return found && (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) < 1e-8 ? 1 : 0;
}

// Several straight objects to the same neighbour count once. A shown segment and a line both
// joining A to B give B; adding a ray from A to C gives null, as does having no neighbour at all.
GObj* FindSoleNeighbourPoint(const GObj* point) {
  GObj* found = nullptr;
  uint32_t count = 0;
  const uint32_t* children = ListElements(point->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(children[i]);
    if (!child || !IsShownObject(child)) continue;
    ConstraintIndex c = child->constraintIndex;
    if (c != Method::kSegment && c != Method::kLine && c != Method::kRay) continue;
    GObj* a = ParentObjectAt(child, 0);
    GObj* b = ParentObjectAt(child, 1);
    GObj* other = a == point ? b : a;
    // Skips an object whose two defining points are both this one.
    if (!other || other == point) continue;
    if (found && found != other) return nullptr;
    found = other;
  }
  return found;
}

GObjClass PointClassOps() {
  // Value initialisation leaves every operation not set below null or zero.
  GObjClass ops{};
  ops.ObjectSize = kPointObjectSize;
  ops.Draw = DrawPointObject;
  ops.DrawSelected = DrawPointObjectSelected;
  ops.DrawScaled = DrawPointScaled;
  ops.HitTest = HitPoint;
  ops.IntersectsRect = PointMeetsRect;
  ops.FlattenGeometry = FlattenPoint;
  ops.CopyState = CopyPointState;
  ops.MapGeometry = MapPoint;
  ops.DefaultStyleSlot = PointStyleSlot;
  ops.Position = PointPosition;
  ops.WhyUndefined = WhyPointOnPathUndefined;
  return ops;
}

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const MethodOps> PointMethodOps() { return kPointMethods; }

SnapshotKind PointSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = PointSnapshotSize;
  ops.GetSnapshotMaker = PointSnapshotMaker;
  ops.DrawSnapshotScaled = DrawPointSnapshotsScaled;
  ops.HitSnapshot = HitPointSnapshots;
  ops.SnapshotMeetsRect = PointSnapshotsMeetRect;
  return ops;
}

bool FirstPerimeterCrossing(const GObj* straight, const GObj* polygon, PointD* point) {
  LineRecord line;
  // The order of the chain matters: the class is checked before the object is read as a polygon,
  // and a polygon without vertices gives false before the crossing is sought.
  return GetStraightLine(straight, &line, nullptr, nullptr) && polygon && polygon->classIndex == ObjClass::kPolygon &&
         PolygonGeometryOf(polygon).vertices &&
         IntersectLineWithPolygon(line, PolygonGeometryOf(polygon).vertices, PolygonGeometryOf(polygon).count,
                                  polygon->bounds, point);
}
