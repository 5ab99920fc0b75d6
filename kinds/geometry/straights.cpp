/*
 * Keeps segments, rays, lines and axes on one line record, whose start is parameter 0 and whose
 * end is parameter 1. Constructions work out two ends from the parents and store them through
 * SetEnds; RefreshLineRecord then derives the steps and the slope, and from these the rounded
 * screen ends and the boxes. Hit tests read that derived data, while the path operations read only
 * the record, so code that writes the ends itself has to refresh afterwards. Snapshot copies carry
 * their own small record, written by FillStraightRecord and read back by the hit walk and the
 * scaled drawing. The functions at the end gather the operations into the tables to be installed.
 */
#include "kinds/geometry/straights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/engine_memory.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/next_random.h"
#include "model/object_geometry.h"
#include "model/recompute_pass.h"
#include "model/sketch.h"
#include "render/geometric_renderers.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

// Lines, rays and axes are drawn to where they leave this square.
constexpr Rect16 kExtentSquare = {-20000, -20000, 20000, 20000};
// Divides a NextRandom() draw into a fraction of the wanted range; being a double, it makes that
// division a floating-point one.
constexpr double kRandomScale = 32767.0;

LineRecord& LineOf(GObj* object) { return StraightGeometryOf(object).line; }
const LineRecord& LineOf(const GObj* object) { return StraightGeometryOf(object).line; }

// The argument must be an existing point object, since its class part is read as point geometry
// without a check.
PointD PointOf(const GObj* point) { return PointGeometryOf(point).position; }

Point16 Rounded(PointD p) { return {ToSketchCoord(p.x), ToSketchCoord(p.y)}; }

// The corners may come in either order: (5, 9) and (2, 12) give the box from (2, 9) to (5, 12).
Rect16 BoxOf(Point16 a, Point16 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// All four edges count as inside, unlike in VisibleParameterRange, which leaves out the left and
// top edges for upright and level lines.
bool Inside(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Parameters outside 0 to 1 extrapolate: from (0, 0) with step (10, 4), t = 2 gives (20, 8).
// Limits for segments and rays are the caller's business.
PointD At(const LineRecord& line, double t) { return {line.start.x + t * line.dx, line.start.y + t * line.dy}; }

// Both checks on the genus come before GenusIsA, so a compound genus or one outside the table
// simply answers no.
bool IsRayOrBelow(const GObj* object) {
  return !IsCompoundGenus(object->genus) && IsGenusInTable(object->genus) && GenusIsA(object->genus, Genus::kRay);
}

// The stroke width of an object's line weight, rounded up.
int StrokeWidthOf(int32_t lineWeight) { return static_cast<int>(std::ceil(LineWeightOf(lineWeight).PenWidth)); }

// --- constructions ---

void UpdateLineDisplayData(GObj* object);

// The line record's steps and slope from its ends (ends that coincide leave the object undefined), then its
// display data unless it is deferred. Inline: a locus's chain sets the ends of its straight objects at every
// sample.
[[gnu::always_inline]] inline void RefreshLineRecord(GObj* object) {
  LineRecord& line = LineOf(object);
  line.dx = line.end.x - line.start.x;
  line.dy = line.end.y - line.start.y;
  // The flag is only cleared here, never raised. The return also leaves the slope, the screen ends
  // and the boxes at their former values, so they mean nothing while the object is undefined.
  if (line.dx == 0 && line.dy == 0) {
    object->defined = 0;
    return;
  }
  // An upright object gets an infinite slope with the sign of dy, not a NaN, because both steps
  // cannot be zero at this point.
  line.slope = line.dy / line.dx;
  // The rounded ends and the boxes serve drawing and hit-testing only.
  if (DisplayDataDeferred()) return;
  // While display data is deferred this call is skipped, and the screen ends and boxes still
  // describe the previous ends.
  UpdateLineDisplayData(object);
}

// The constructions finish here, so coinciding ends make the object undefined in the same way for
// each of them.
void SetEnds(GObj* object, PointD start, PointD end) {
  LineRecord& line = LineOf(object);
  line.start = start;
  line.end = end;
  RefreshLineRecord(object);
}

// Parent 0 becomes parameter 0 and parent 1 parameter 1, so swapping the parents turns a ray
// round. The template lets the same code run on handles and on resolved parents.
template <class Parents>
void ComputeThroughTwoPoints(GObj* object, Parents parents) {
  SetEnds(object, PointOf(ParentOf(parents, 0)), PointOf(ParentOf(parents, 1)));
}

// False when the parent is absent or yields no straight line; the caller must then not read the
// line.
template <class Parents>
bool ParentLine(Parents parents, int slot, LineRecord* line) {
  const GObj* parent = ParentOf(parents, slot);
  return parent && GetStraightLine(parent, line, nullptr, nullptr);
}

// Centred on the point parent, as long as the straight parent's defining pair.
template <class Parents>
void ComputePerpendicular(GObj* object, Parents parents) {
  LineRecord c;
  // Without a line to stand on, the object becomes undefined and its old record stays as it was.
  if (!ParentLine(parents, 1, &c)) {
    object->defined = 0;
    return;
  }
  PointD b = PointOf(ParentOf(parents, 0));
  // The parent's step turned by a quarter, half of it to each side of the point. A parent step of
  // (10, 0) and the point (0, 0) give the ends (0, -5) and (0, 5): the same length, with the point
  // at parameter 0.5.
  SetEnds(object, {b.x + c.dy / 2, b.y - c.dx / 2}, {b.x - c.dy / 2, b.y + c.dx / 2});
}

// Takes over the parent's step unchanged and centres it on the point parent, so length and
// direction match the parent's defining pair.
template <class Parents>
void ComputeParallel(GObj* object, Parents parents) {
  LineRecord c;
  if (!ParentLine(parents, 1, &c)) {
    object->defined = 0;
    return;
  }
  PointD b = PointOf(ParentOf(parents, 0));
  // With the point (1, 1) and a parent step of (10, 4) the ends are (-4, -1) and (6, 3).
  SetEnds(object, {b.x - c.dx / 2, b.y - c.dy / 2}, {b.x + c.dx / 2, b.y + c.dy / 2});
}

// The ray from the vertex (second parent) through the midpoint of the points at distance sqrt(9000) along
// both sides.
template <class Parents>
void ComputeBisector(GObj* object, Parents parents) {
  PointD a = PointOf(ParentOf(parents, 0)), b = PointOf(ParentOf(parents, 1)), c = PointOf(ParentOf(parents, 2));
  double ab = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
  double cb = (c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y);
  // The zero tests stand beside PointsEqual because squares of tiny differences can underflow to
  // 0, and both values are divisors below.
  if (PointsEqual(a, b) || PointsEqual(c, b) || ab == 0 || cb == 0) {
    object->defined = 0;
    return;
  }
  // Bringing both sides to equal length is what puts the midpoint on the bisector. For a (100, 0),
  // b (0, 0) and c (0, 50), the factors are about 0.949 and 1.897, u is (94.87, 0), v is (0,
  // 94.87), and the ray runs through (47.43, 47.43).
  double su = std::sqrt(9000 / ab), sv = std::sqrt(9000 / cb);
  PointD u{b.x + su * (a.x - b.x), b.y + su * (a.y - b.y)};
  PointD v{b.x + sv * (c.x - b.x), b.y + sv * (c.y - b.y)};
  PointD end{(u.x + v.x) / 2, (u.y + v.y) / 2};
  // A straight angle has no bisecting ray.
  if (std::fabs(end.x - b.x) <= 0.01 && std::fabs(end.y - b.y) <= 0.01) {
    // Opposite sides place u and v symmetrically about the vertex, so their midpoint falls back
    // onto it and gives no direction.
    object->defined = 0;
    return;
  }
  SetEnds(object, b, end);
}

// Each row names one template twice, for handle parents and for resolved parents, so both routes
// compute the same ends. The first three methods differ only in genus, not in geometry.
constexpr MethodOps kStraightMethods[] = {
    {Method::kSegment, ComputeThroughTwoPoints<HandleParents>, nullptr, ComputeThroughTwoPoints<ResolvedParents>},
    {Method::kLine, ComputeThroughTwoPoints<HandleParents>, nullptr, ComputeThroughTwoPoints<ResolvedParents>},
    {Method::kRay, ComputeThroughTwoPoints<HandleParents>, nullptr, ComputeThroughTwoPoints<ResolvedParents>},
    {Method::kPerpendicularLine, ComputePerpendicular<HandleParents>, nullptr, ComputePerpendicular<ResolvedParents>},
    {Method::kParallelLine, ComputeParallel<HandleParents>, nullptr, ComputeParallel<ResolvedParents>},
    {Method::kAngleBisector, ComputeBisector<HandleParents>, nullptr, ComputeBisector<ResolvedParents>},
};

// --- class operations ---

int HitStraight(int16_t x, int16_t y, const GObj* object) {
  const float pen = LineWeightOf(object->lineWeight).PenWidth;
  const int pick = LivePreferences().selectionMagnetism;
  const int g = static_cast<int>(pen) / 2 + pick;
  const Rect16& b = object->bounds;
  // A cheap rejection by the box, widened by the pick distance, before the distance to the line is
  // tested. It relies on bounds that match the current ends.
  if (x < b.left - g || x > b.right + g || y < b.top - g || y > b.bottom + g) return 0;
  return IsPointNearLine(StrokeWidthOf(object->lineWeight), LineOf(object), {x, y}, pick) ? 1 : 0;
}

// Tests the drawn extent: for a ray or line this reaches as far as the extent square, not just
// between the defining points.
int StraightMeetsRect(const Rect16* rect, const GObj* object) {
  const StraightGeometry& g = StraightGeometryOf(object);
  return SegmentMeetsRect(*rect, g.screenStart, g.screenEnd) ? 1 : 0;
}

// The record is the start and the end: the first four doubles of the line record.
ResultCode FlattenStraight(FlattenContext* context) { return FlattenClassDoubles(context, 0, 4, UpdateLineRecord); }

void MapStraight(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  const LineRecord& from = LineOf(source);
  // The ends are copied out before the target is written, so source and target may be the same
  // object. The 2 passed to pointMap counts points, not doubles.
  double values[4] = {from.start.x, from.start.y, from.end.x, from.end.y};
  pointMap(context, values, 2);
  LineRecord& to = LineOf(target);
  to.start = {values[0], values[1]};
  to.end = {values[2], values[3]};
  // Steps, slope and display data are derived anew from the mapped ends; a map that brings both
  // ends together leaves the target undefined.
  UpdateLineRecord(target);
}

// The origin is added before scaling: (5, 5) with origin (10, 20) and scale 2 becomes (30, 50).
PointD Scaled(PointD p, Point16 origin, double scale) { return {(origin.x + p.x) * scale, (origin.y + p.y) * scale}; }

void DrawStraightScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (!draw) return;
  // The ordinary Draw works on the object itself, so the scaled ends are written into it for the
  // duration of the call. Everything the refresh can change is saved first and put back
  // afterwards.
  const StraightGeometry saved = StraightGeometryOf(object);
  const Rect16 bounds = object->bounds, visible = object->visibleBounds;
  const int32_t defined = object->defined;
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  LineRecord& line = LineOf(object);
  line.start = Scaled(saved.line.start, origin, scale);
  line.end = Scaled(saved.line.end, origin, scale);
  UpdateLineRecord(object);
  draw(port, object);
  StraightGeometryOf(object) = saved;
  object->bounds = bounds;
  object->visibleBounds = visible;
  // The refresh on the scaled ends may have cleared this flag, if scaling made the ends coincide,
  // so it has to be restored along with the geometry.
  object->defined = defined;
  UpdateLineRecord(object);
}

uint32_t StraightStyleSlot(const GObj*) { return 1; }

// --- path operations ---

void PointOnStraight(const GObj* path, double t, PointD* point, int* defined) {
  *point = At(LineOf(path), t);
  *defined = 1;
}

// The stored form and the parameter are optional, but the point is always written, so callers must
// pass somewhere to put it.
void Answer(const LineRecord& line, double t, uint32_t* stored, double* parameter, PointD* point) {
  if (stored) DoubleToWords(t, stored);
  if (parameter) *parameter = t;
  *point = At(line, t);
}

void SegmentRandomPoint(const GObj* path, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                        PointD* point) {
  const LineRecord& line = LineOf(path);
  double t;
  if (view && path->defined) {
    // Up to 15 counted draws look for a point inside the rectangle, but only if the path's box
    // overlaps it; otherwise a single draw has to do.
    int tries = rect && RectsOverlap(*rect, path->bounds) ? 15 : 1;
    for (;;) {
      // Keeps a tenth of the segment free at each end: a random fraction of 0.25 gives 0.25 * 0.8
      // + 0.1 = 0.3.
      t = NextRandom() * 0.8 / kRandomScale + 0.1;
      // Away from the middle, where the segment's label and midpoint sit; such draws do not count.
      if (t > 0.4 && t < 0.6) continue;
      --tries;
      // The last counted draw is accepted even outside the rectangle, which is what ends the
      // search when no draw lands in it.
      if (tries == 0 || (rect && Inside(*rect, Rounded(At(line, t))))) break;
    }
  } else {
    // Without a view, or on an undefined path, the fraction is used as it comes, with neither
    // margins nor a gap in the middle.
    t = NextRandom() / kRandomScale;
  }
  Answer(line, t, stored, parameter, point);
}

void RayLineRandomPoint(const GObj* path, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                        PointD* point) {
  const LineRecord& line = LineOf(path);
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  // The unit range stands in when the path has no domain operation. Rays, lines and axes share
  // this function and differ here only through their own domain.
  double d[2] = {0, 1};
  if (r && r->ParameterDomain) r->ParameterDomain(path, rect, d);
  double low = d[0], high = d[1];
  // A short object still being dragged out keeps its random points near its defining points.
  if (view && rect && path->defined && path->provisional == 1 && std::fabs(line.dx) < 28 && std::fabs(line.dy) < 28) {
    // A visible range of -50 to 80 shrinks to -1 to 2, and a ray's 0 to 80 to 0 to 2. A range
    // lying wholly to one side of the defining points is left alone.
    if (low < -1 && high > 1) low = -1;
    if (high > 2 && low <= 0) high = 2;
  }
  double t = low;
  // A draw within 0.1 of either defining point is repeated, so 0.95 is refused and 1.2 taken, but
  // the fourth draw stands whatever it is.
  for (int draw = 1; draw <= 4; ++draw) {
    t = low + (high - low) * NextRandom() / kRandomScale;
    // An undefined path gets one draw.
    if (draw == 4 || !view || !path->defined || (std::fabs(t) >= 0.1 && std::fabs(t - 1) >= 0.1)) break;
  }
  Answer(line, t, stored, parameter, point);
}

// The two flags tell at which defining points the path stops: both for a segment, the low one for
// a ray, none for a line. Each output may be null.
void NearestOnStraight(const GObj* path, PointD p, bool clampLow, bool clampHigh, PointD* foot, double* parameter,
                       uint32_t* stored) {
  const LineRecord& line = LineOf(path);
  PointD f;
  double t = ProjectPointOnDirection(p, &f, line.start, clampLow, clampHigh, {line.dx, line.dy});
  if (foot) *foot = f;
  if (parameter) *parameter = t;
  if (stored) DoubleToWords(t, stored);
}

void SegmentNearest(const GObj* path, PointD p, PointD* foot, double* parameter, uint32_t* stored) {
  NearestOnStraight(path, p, true, true, foot, parameter, stored);
}

// Clamping follows the object's genus, so an object that is not a ray or below it is treated like
// a line even through this operation.
void RayNearest(const GObj* path, PointD p, PointD* foot, double* parameter, uint32_t* stored) {
  NearestOnStraight(path, p, IsRayOrBelow(path), false, foot, parameter, stored);
}

void LineNearest(const GObj* path, PointD p, PointD* foot, double* parameter, uint32_t* stored) {
  NearestOnStraight(path, p, false, false, foot, parameter, stored);
}

void UnitDomain(const GObj*, const Rect16*, double d[2]) {
  d[0] = 0;
  d[1] = 1;
}

void RayDomain(const GObj* path, const Rect16* rect, double d[2]) {
  double low, high;
  if (rect && path->defined && VisibleParameterRange(LineOf(path), *rect, &low, &high)) {
    low = std::max(low, 0.0);
    // A visible range of -3 to 5 becomes 0 to 5. One of -3 to -1 lies wholly behind the start,
    // becomes empty after the cut, and falls through to the fixed range.
    if (low <= high) {
      d[0] = low;
      d[1] = high;
      return;
    }
  }
  d[0] = 0;
  d[1] = 2;
}

// Like RayDomain but with no cut at 0; without a rectangle, or when the line misses it, the range
// is -1 to 2, one step beyond the pair on both sides.
void LineDomain(const GObj* path, const Rect16* rect, double d[2]) {
  double low, high;
  if (rect && VisibleParameterRange(LineOf(path), *rect, &low, &high)) {
    d[0] = low;
    d[1] = high;
    return;
  }
  d[0] = -1;
  d[1] = 2;
}

// Only rays and bisectors are clamped: below 0 a random visible parameter is taken instead.
void RayClamp(const GObj* path, double* parameter, double* domain) {
  // Lines and axes are given this operation too and leave here with their values unchanged.
  if (!IsRayOrBelow(path)) return;
  const Sketch* sketch = CurrentSketch();
  const Rect16* window = sketch ? &sketch->windowRect : nullptr;
  if (parameter && *parameter < 0) {
    PointD scratch{};
    // The point itself is not wanted, but the random draw writes one unconditionally, hence the
    // scratch variable.
    RayLineRandomPoint(path, 1, window, nullptr, parameter, &scratch);
  }
  if (domain && domain[0] < 0) RayDomain(path, window, domain);
}

void StraightSamples(const GObj* path, int count, const double* range, PathSampleOp sample, void* data) {
  if (count <= 0) return;
  double d[2];
  if (range) {
    d[0] = range[0];
    d[1] = range[1];
  } else {
    const PathInterfaceRecord* r = PathInterfaceOfObject(path);
    if (!r || !r->ParameterDomain) return;
    // With no rectangle the domain is the fixed one: 0 to 1 for a segment, 0 to 2 for a ray, -1 to
    // 2 for a line.
    r->ParameterDomain(path, nullptr, d);
  }
  const LineRecord& line = LineOf(path);
  // Both ends of the range are sampled, so 5 samples over 0 to 1 lie 0.25 apart. A count of 1
  // would divide by zero and needs no step.
  const double step = count > 1 ? (d[1] - d[0]) / (count - 1) : 0;
  double t = d[0];
  PointD p = At(line, t);
  for (int i = 0; i + 1 < count; ++i) {
    sample(data, t, p, 1);
    t += step;
    p.x += step * line.dx;
    p.y += step * line.dy;
  }
  // The last sample is computed straight from the range's end, so rounding errors summed up in the
  // loop cannot shift it. With a count of 1 it is the only sample.
  sample(data, d[1], At(line, d[1]), 1);
}

// Parameters count in lengths of the defining pair, and the range may run either way: with step
// (3, 4), the range 0.5 to 2.5 measures 2 * 5 = 10.
void StraightLength(const GObj* path, const double range[2], double* length) {
  const LineRecord& line = LineOf(path);
  *length = std::fabs(range[1] - range[0]) * std::hypot(line.dx, line.dy);
}

// --- the descriptor ---

int StraightPointAndTangent(const GObj* path, double t, PointD* point, PointD* tangent, GenusIndex kind) {
  // Outside the kind's range the answer is 0, and neither the point nor the tangent is written.
  if ((kind == Genus::kSegment && (t < 0 || t > 1)) || (kind == Genus::kRay && t < 0)) return 0;
  const LineRecord& line = LineOf(path);
  *point = At(line, t);
  // The tangent is the full step from start to end, not a unit vector, and is the same at every
  // parameter.
  if (tangent) *tangent = {line.dx, line.dy};
  return 1;
}

int SegmentPointAndTangent(const GObj* path, double t, PointD* point, PointD* tangent) {
  return StraightPointAndTangent(path, t, point, tangent, Genus::kSegment);
}
int RayPointAndTangent(const GObj* path, double t, PointD* point, PointD* tangent) {
  return StraightPointAndTangent(path, t, point, tangent, Genus::kRay);
}
int LinePointAndTangent(const GObj* path, double t, PointD* point, PointD* tangent) {
  return StraightPointAndTangent(path, t, point, tangent, Genus::kLine);
}

void IntersectStraightWithSegment(const GObj* path, const LineRecord& segment, AppendCrossingOp append, void* list,
                                  int pieceIndex) {
  int kind = static_cast<int>(ToU32(StraightKindOf(path)));
  PointD point;
  double params[2];
  // A straight path meets the segment in one crossing at most; the list and the piece index are
  // just handed on to append.
  if (IntersectLines(LineOf(path), segment, kSegmentKind, kind, &point, params))
    append(list, PathCrossing{params[0], params[1], point}, pieceIndex);
}

// The three descriptors differ only in the parameters their point operation accepts. They are
// constants shared by all objects, so the pointers handed out below stay valid and are not to be
// freed.
constexpr PathDescriptor kSegmentDescriptor = {nullptr, nullptr, SegmentPointAndTangent, IntersectStraightWithSegment,
                                               nullptr, nullptr};
constexpr PathDescriptor kRayDescriptor = {nullptr, nullptr, RayPointAndTangent, IntersectStraightWithSegment,
                                           nullptr, nullptr};
constexpr PathDescriptor kLineDescriptor = {nullptr, nullptr, LinePointAndTangent, IntersectStraightWithSegment,
                                            nullptr, nullptr};

const PathDescriptor* SegmentDescriptor(const GObj*) { return &kSegmentDescriptor; }
const PathDescriptor* RayDescriptor(const GObj*) { return &kRayDescriptor; }
const PathDescriptor* LineDescriptor(const GObj*) { return &kLineDescriptor; }

// --- snapshots (kind 1) ---

void StraightSnapshotSize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = 4;
  *recordSize = sizeof(StraightRecord);
}

// An undefined object still fills a whole record, zeroed, and the cursor moves by the same amount,
// which keeps the records at the size announced by StraightSnapshotSize.
uint8_t* FillStraightRecord(const GObj* object, uint8_t* cursor, double, const void*) {
  StraightRecord r{};
  r.defined = object->defined ? 1 : 0;
  if (r.defined) {
    const StraightGeometry& g = StraightGeometryOf(object);
    GenusIndex kind = StraightKindOf(object);
    PointD screenStart{double(g.screenStart.x), double(g.screenStart.y)};
    PointD screenEnd{double(g.screenEnd.x), double(g.screenEnd.y)};
    bool bounded = kind == Genus::kSegment || kind == Genus::kRay;
    // Exact ends are kept where the path really stops: both for a segment, the start for a ray.
    // The other ends take the rounded points on the extent square.
    PointD a = bounded ? g.line.start : screenStart;
    PointD b = kind == Genus::kSegment ? g.line.end : screenEnd;
    r.ax = a.x;
    r.ay = a.y;
    r.bx = b.x;
    r.by = b.y;
    r.screenStart = g.screenStart;
    r.screenEnd = g.screenEnd;
  }
  std::memcpy(cursor, &r, sizeof r);
  return cursor + sizeof r;
}

SnapshotFillerOp StraightSnapshotMaker(const GObj* object, int, void* kindContext) {
  // The genus fills the 4 context bytes that StraightSnapshotSize asks for.
  if (kindContext) {
    uint32_t genus = ToU32(object->genus);
    std::memcpy(kindContext, &genus, sizeof genus);
  }
  return FillStraightRecord;
}

// Carries either kind of test through an enumeration: a non-null rect selects the rectangle test,
// otherwise point and tolerance are used.
struct StraightHitWalk {
  const GObj* container;
  Point16 point;
  int tolerance;
  const Rect16* rect;
  bool hit;
};

// Answers 1 to go on and 0 at a hit. The hit field is overwritten by each defined copy, so the
// result depends on the enumeration stopping at 0.
int HitStraightCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<StraightHitWalk*>(context);
  StraightRecord r = ReadStraightCopy(walk->container, record, nullptr);
  if (!r.defined) return 1;
  walk->hit = walk->rect ? SegmentMeetsRect(*walk->rect, r.screenStart, r.screenEnd)
                         : NearScreenSegment(walk->point, r.screenStart, r.screenEnd, walk->tolerance);
  return walk->hit ? 0 : 1;
}

int HitStraightSnapshots(Point16 point, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                         const void* data) {
  if (!enumerate) return 0;
  // Half the stroke, rounded up, plus the pick distance: a width of 3 and a magnetism of 4 give 2
  // + 4 = 6. The container's weight applies to all its copies.
  int tolerance = (StrokeWidthOf(container->lineWeight) + 1) / 2 + LivePreferences().selectionMagnetism;
  StraightHitWalk walk{container, point, tolerance, nullptr, false};
  enumerate(data, HitStraightCopy, &walk);
  return walk.hit ? 1 : 0;
}

int StraightSnapshotsMeetRect(const Rect16* rect, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                              const void* data) {
  if (!enumerate || !rect) return 0;
  StraightHitWalk walk{container, {}, 0, rect, false};
  enumerate(data, HitStraightCopy, &walk);
  return walk.hit ? 1 : 0;
}

Point16 ScaledPoint16(Point16 p, Point16 origin, double scale) {
  return Rounded({(origin.x + p.x) * scale, (origin.y + p.y) * scale});
}

// Scales a private buffer of the copies and replays it through the ordinary snapshot drawing, so
// the container's own samples are not altered.
void DrawStraightSnapshotsScaled(DrawPort* port, const GObj* container, const void* kindContext,
                                 SnapshotEnumerateOp enumerate, const void* data) {
  const CopyLayout layout = CopyLayoutOf(container, sizeof(StraightRecord));
  uint8_t* block = nullptr;
  uint32_t count = 0;
  if (!CopySampleBuffer(container, enumerate, data, layout.stride, &block, &count)) return;
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  for (uint32_t i = 0; i < count; ++i) {
    // The record sits at an offset within its stride. Widening the index first keeps the product
    // from wrapping at 32 bits, and the copy in and out avoids any demand on alignment.
    uint8_t* at = block + size_t(i) * layout.stride + layout.recordOffset;
    StraightRecord r;
    std::memcpy(&r, at, sizeof r);
    PointD a = Scaled({r.ax, r.ay}, origin, scale), b = Scaled({r.bx, r.by}, origin, scale);
    r.ax = a.x;
    r.ay = a.y;
    r.bx = b.x;
    r.by = b.y;
    r.screenStart = ScaledPoint16(r.screenStart, origin, scale);
    r.screenEnd = ScaledPoint16(r.screenEnd, origin, scale);
    std::memcpy(at, &r, sizeof r);
  }
  SnapshotBlockWalk walk{block, count, layout.stride};
  DrawStraightSnapshots(port, container, kindContext, EnumerateSnapshotBlock, &walk);
  // The buffer belongs to this function once filled, and the walk points into it, so it can only
  // be released after the drawing.
  std::free(block);
}

// Compound genera and those outside the table count as lines; the test also protects the table
// index below.
inline GenusIndex KindOf(const GObj* object) {
  if (!IsGenusInTable(object->genus) || IsCompoundGenus(object->genus)) return Genus::kLine;
  return GenusTable[ToU32(object->genus)].Alternative;
}

// A ray or line reaches to where it leaves the extent square; kept apart from the segment's update, which
// needs none of its work.
[[gnu::noinline]] void UpdateUnboundedExtent(GObj* object, GenusIndex kind, Point16 start, Point16 end) {
  StraightGeometry& g = StraightGeometryOf(object);
  const LineRecord& line = g.line;
  if (kind == Genus::kRay) {
    // A ray keeps its rounded start and is extended only beyond its end.
    g.screenStart = start;
    RayExitPointOnRect(line.slope, kExtentSquare, line, line.end, &g.screenEnd);
  } else {
    // The first exit lies beyond the end, so a line's screenStart is on the side of its end and
    // its screenEnd on the side of its start. The slope serves both directions; only the starting
    // point and the point aimed at change places.
    RayExitPointOnRect(line.slope, kExtentSquare, line, line.end, &g.screenStart);
    LineRecord back = line;
    back.start = line.end;
    RayExitPointOnRect(line.slope, kExtentSquare, back, line.start, &g.screenEnd);
  }
  // The two boxes differ here: visibleBounds covers just the defining pair, bounds the whole drawn
  // extent.
  object->visibleBounds = BoxOf(start, end);
  object->bounds = BoxOf(g.screenStart, g.screenEnd);
}

// The rounded ends and boxes of a straight object from its line record.
[[gnu::noinline]] void UpdateLineDisplayData(GObj* object) {
  // The slope must already be current, which is why RefreshLineRecord calls this last.
  StraightGeometry& g = StraightGeometryOf(object);
  const LineRecord& line = g.line;
  const Point16 start{ToSketchCoord(line.start.x), ToSketchCoord(line.start.y)};
  const Point16 end{ToSketchCoord(line.end.x), ToSketchCoord(line.end.y)};
  const GenusIndex kind = KindOf(object);
  if (kind == Genus::kSegment) {
    // The drawn extent is the segment itself: one box for both bounds.
    g.screenStart = start;
    g.screenEnd = end;
    object->bounds = object->visibleBounds = BoxOf(start, end);
    return;
  }
  UpdateUnboundedExtent(object, kind, start, end);
}

}  // namespace

GenusIndex StraightKindOf(const GObj* object) { return KindOf(object); }

// For code that has written start and end itself, as MapStraight and DrawStraightScaled do.
void UpdateLineRecord(GObj* object) { RefreshLineRecord(object); }

// Intersects the parameter ranges in which the line lies between the vertical edges and between
// the horizontal ones. Start (0, 0), step (10, 5) and a rectangle from (20, 0) to (60, 20) give 2
// to 6 and 0 to 4, hence 2 to 4. On false, low and high are not written.
bool VisibleParameterRange(const LineRecord& line, const Rect16& rect, double* low, double* high) {
  const PointD s = line.start;
  // With a negative step the far edge has the smaller parameter, so each pair is sorted.
  auto ordered = [](double a, double b, double* lo, double* hi) {
    *lo = std::min(a, b);
    *hi = std::max(a, b);
  };
  if (line.dx == 0) {
    // Upright lines are settled without dividing by dx. The left edge is excluded and the right
    // one included, so of two rectangles sharing an edge only one claims a line along it.
    if (line.dy == 0 || !(rect.left < s.x && s.x <= rect.right)) return false;
    ordered((rect.top - s.y) / line.dy, (rect.bottom - s.y) / line.dy, low, high);
    return true;
  }
  if (line.dy == 0) {
    if (!(rect.top < s.y && s.y <= rect.bottom)) return false;
    ordered((rect.left - s.x) / line.dx, (rect.right - s.x) / line.dx, low, high);
    return true;
  }
  double xLow, xHigh, yLow, yHigh;
  ordered((rect.left - s.x) / line.dx, (rect.right - s.x) / line.dx, &xLow, &xHigh);
  ordered((rect.top - s.y) / line.dy, (rect.bottom - s.y) / line.dy, &yLow, &yHigh);
  // The comparison is strict, so a slanted line that merely touches a corner does not count as
  // visible.
  if (!(xLow < yHigh && yLow < xHigh)) return false;
  *low = std::max(xLow, yLow);
  *high = std::min(xHigh, yHigh);
  return true;
}

// The Draw entered here is also the one DrawStraightScaled fetches from the class table, so it
// must cope with an object whose ends are scaled for the moment.
GObjClass StraightClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kStraightObjectSize;
  ops.Draw = DrawStraightObject;
  ops.DrawSelected = DrawStraightObjectSelected;
  ops.DrawScaled = DrawStraightScaled;
  ops.HitTest = HitStraight;
  ops.IntersectsRect = StraightMeetsRect;
  ops.FlattenGeometry = FlattenStraight;
  ops.MapGeometry = MapStraight;
  ops.DefaultStyleSlot = StraightStyleSlot;
  ops.LabelAnchor = PathLabelAnchor;
  ops.PathDomain = PathDomainOfObject;
  ops.PathPoint = PathPointOfObject;
  ops.PathDomainInRect = PathDomainInRectOfObject;
  ops.PathNearest = PathNearestOfObject;
  ops.PathRandomPoint = PathRandomPointOfObject;
  return ops;
}

std::span<const MethodOps> StraightMethodOps() { return kStraightMethods; }

PathInterfaceRecord StraightPathInterface(uint32_t pathKind) {
  PathInterfaceRecord r{};
  // A stored parameter is one double, which takes two words, as Answer writes it.
  r.ParamWords = 2;
  r.PointAtParameter = PointOnStraight;
  r.PlaceFromStoredParameter = PlaceFromStoredDouble;
  r.FlattenParameter = FlattenParameterOneDouble;
  r.ArcLengthBetween = StraightLength;
  r.StoredFormOfParameter = StoredFormIsParameter;
  r.ParameterDistance = SharedParameterDistance;
  r.SampleAlongPath = StraightSamples;
  switch (pathKind) {
    case PathKind::kSegment:
      r.RandomPoint = SegmentRandomPoint;
      r.NearestParameter = SegmentNearest;
      r.ParameterDomain = UnitDomain;
      r.ClampParameterToDomain = ClampToDomainByRandomPoint;
      r.PathEnds = PathEndsTwo;
      r.NormalisedNearestParameter = NearestAsNormalised;
      r.PointAtNormalisedParameter = SegmentRule;
      r.GetPathDescriptor = SegmentDescriptor;
      break;
    case PathKind::kRay:
      r.RandomPoint = RayLineRandomPoint;
      r.NearestParameter = RayNearest;
      r.ParameterDomain = RayDomain;
      r.ClampParameterToDomain = RayClamp;
      r.PathEnds = PathEndsOne;
      r.NormalisedNearestParameter = NearestAsNormalised;
      r.PointAtNormalisedParameter = RayRule;
      r.GetPathDescriptor = RayDescriptor;
      break;
    case PathKind::kLine:
    case PathKind::kAxis:
      r.RandomPoint = RayLineRandomPoint;
      r.NearestParameter = LineNearest;
      r.ParameterDomain = LineDomain;
      r.ClampParameterToDomain = RayClamp;
      r.PathEnds = PathEndsNone;
      r.GetPathDescriptor = LineDescriptor;
      // Axes answer the normalised parameters themselves.
      if (pathKind == PathKind::kLine) {
        r.NormalisedNearestParameter = NearestAsNormalised;
        r.PointAtNormalisedParameter = LineRule;
      }
      break;
    // An unknown path kind gets an empty record, dropping the shared operations already filled in
    // above.
    default:
      return PathInterfaceRecord{};
  }
  return r;
}

// These operations all depend on the layout of StraightRecord, so a change to its fields has to be
// carried through filling, scaling and hit testing together.
SnapshotKind StraightSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = StraightSnapshotSize;
  ops.GetSnapshotMaker = StraightSnapshotMaker;
  ops.DrawSnapshotScaled = DrawStraightSnapshotsScaled;
  ops.HitSnapshot = HitStraightSnapshots;
  ops.SnapshotMeetsRect = StraightSnapshotsMeetRect;
  return ops;
}
