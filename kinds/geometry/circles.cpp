/*
 * Computes circles and disc interiors from their parents, draws and hit-tests them, serves them as
 * closed paths for points, and records and replays snapshot copies. The centre and radius in
 * doubles are the master data; the screen centre, screen radius and bounds are derived from them,
 * so a change to the doubles must be followed by UpdateCircleScreen. Positions on the path are
 * angles in radians, counter-clockwise on screen from the +x direction, and are stored on a point
 * as a cosine and sine pair. The functions at the end collect the static functions into the class,
 * method, path and snapshot tables through which they are called.
 */
#include "kinds/geometry/circles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/object_handles.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/next_random.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/geometric_renderers.h"
#include "render/object_opacity.h"
#include "render/print_layout.h"

namespace {

constexpr double kRandomScale = 32767.0;
// A point this near the centre (squared) has no direction: it goes to angle 0.
constexpr double kCentreSlackSquared = 0.0004;

PointD PointOf(const GObj* point) { return PointGeometryOf(point).position; }

int16_t Clamped(int v) { return static_cast<int16_t>(std::clamp(v, -30000, 30000)); }

// All four edges count as inside.
bool Inside(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Screen y grows downwards, so the sine is subtracted to make angles run counter-clockwise. With
// centre (100, 100) and radius 50, theta = pi/2 gives (100, 50), straight above the centre.
PointD OnCircle(const CircleGeometry& c, double theta) {
  return {c.centre.x + c.radius * std::cos(theta), c.centre.y - c.radius * std::sin(theta)};
}

// --- constructions ---

void SetCircle(GObj* object, PointD centre, double radius) {
  CircleGeometry& c = CircleGeometryOf(object);
  c.centre = centre;
  c.radius = radius;
  UpdateCircleScreen(object);
}

// A template so that the same body serves parents given as handles and parents already resolved;
// kCircleMethods registers both instances.
template <class Parents>
void ComputeByCentreAndPoint(GObj* object, Parents parents) {
  PointD b = PointOf(ParentOf(parents, 0)), c = PointOf(ParentOf(parents, 1));
  // Coinciding points give no circle. The object becomes undefined and its previous geometry stays
  // in place, so readers must check defined first.
  if (PointsEqual(b, c)) {
    object->defined = 0;
    return;
  }
  SetCircle(object, b, std::hypot(c.x - b.x, c.y - b.y));
}

void ComputeByCentreAndRadius(GObj* object, const GObjHandle* parents) {
  double radius = 0;
  bool measured = false;
  // Only a measured radius has to be positive; a length that is not measured is accepted as it
  // comes. Writing the test as !(radius > 0) also turns away NaN, which radius <= 0 would let
  // through.
  if (!LengthOfParent(ParentOf(parents, 1), &radius, &measured) || (measured && !(radius > 0))) {
    object->defined = 0;
    return;
  }
  SetCircle(object, PointOf(ParentOf(parents, 0)), radius);
}

// The interior keeps its own copy of the parent circle's centre and radius, so the class and path
// operations read it exactly like a circle.
void ComputeInterior(GObj* object, const GObjHandle* parents) {
  const CircleGeometry& c = CircleGeometryOf(ParentOf(parents, 0));
  SetCircle(object, c.centre, c.radius);
}

constexpr MethodOps kCircleMethods[] = {
    {Method::kCircleByCentreAndPoint, ComputeByCentreAndPoint<HandleParents>, nullptr,
     ComputeByCentreAndPoint<ResolvedParents>},
    {Method::kCircleByCentreAndRadius, ComputeByCentreAndRadius, nullptr},
    {Method::kCircleInterior, ComputeInterior, nullptr},
};

// --- class operations ---

int HitCircle(int16_t x, int16_t y, const GObj* object) {
  const CircleGeometry& c = CircleGeometryOf(object);
  return NearScreenCircle({x, y}, c.screenCentre, c.screenRadius,
                          CurveHitTolerance(RoundedStrokeWidth(object->lineWeight)))
             ? 1
             : 0;
}

// The stroke plays no part here: there is no tolerance, and a point exactly on the rim misses.
// With screen radius 0 nothing hits.
int HitCircleInterior(int16_t x, int16_t y, const GObj* object) {
  const CircleGeometry& c = CircleGeometryOf(object);
  double dx = x - c.screenCentre.x, dy = y - c.screenCentre.y, r = c.screenRadius;
  return dx * dx + dy * dy < r * r ? 1 : 0;
}

double SquaredDistance(double x, double y, Point16 centre) {
  double dx = x - centre.x, dy = y - centre.y;
  return dx * dx + dy * dy;
}

// Clamping the centre into the rectangle gives the rectangle's point nearest the centre, and that
// point must lie strictly inside the circle. For centre (0, 0) and radius 10, a rectangle from -5
// to 5 both ways meets the disc but not the outline, since its corners are at squared distance 50,
// below 100.
bool RectMeetsDisc(const Rect16& rect, const CircleGeometry& c, bool outlineOnly) {
  const double r2 = double(c.screenRadius) * c.screenRadius;
  double nx = std::clamp<double>(c.screenCentre.x, rect.left, rect.right);
  double ny = std::clamp<double>(c.screenCentre.y, rect.top, rect.bottom);
  if (!(SquaredDistance(nx, ny, c.screenCentre) < r2)) return false;
  if (!outlineOnly) return true;
  // A rectangle wholly inside the circle does not meet its outline.
  const double xs[2] = {double(rect.left), double(rect.right)}, ys[2] = {double(rect.top), double(rect.bottom)};
  // The farthest point of a rectangle from the centre is one of its corners, so one corner beyond
  // the radius proves that the rectangle reaches across the outline.
  for (double x : xs)
    for (double y : ys)
      if (SquaredDistance(x, y, c.screenCentre) > r2) return true;
  return false;
}

int CircleMeetsRect(const Rect16* rect, const GObj* object) {
  return RectMeetsDisc(*rect, CircleGeometryOf(object), true) ? 1 : 0;
}

int InteriorMeetsRect(const Rect16* rect, const GObj* object) {
  return RectMeetsDisc(*rect, CircleGeometryOf(object), false) ? 1 : 0;
}

ResultCode FlattenCircle(FlattenContext* context) { return FlattenClassDoubles(context, 0, 3, UpdateCircleScreen); }

// The source is read into local arrays before the target is written, so both may be the same
// object. The centre is passed to the map with flag 1 and the radius, a single double, with flag
// 0. The absolute value keeps the radius from going negative when the map flips its sign.
void MapCircle(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  const CircleGeometry& from = CircleGeometryOf(source);
  double centre[2] = {from.centre.x, from.centre.y};
  double radius[1] = {from.radius};
  pointMap(context, centre, 1);
  pointMap(context, radius, 0);
  CircleGeometry& to = CircleGeometryOf(target);
  to.centre = {centre[0], centre[1]};
  to.radius = std::fabs(radius[0]);
  UpdateCircleScreen(target);
}

// Puts the scaled geometry into the object itself for the length of the draw call and then
// restores it, so an early return between the two would leave the circle scaled. Draw comes from
// the class table, which lets interiors share this function.
void DrawCircleScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (!draw) return;
  CircleGeometry& c = CircleGeometryOf(object);
  const CircleGeometry saved = c;
  const Rect16 bounds = object->bounds;
  c.centre = PrintScaledPoint(saved.centre);
  c.radius = saved.radius * PrintScale();
  UpdateCircleScreen(object);
  draw(port, object);
  c = saved;
  object->bounds = bounds;
  UpdateCircleScreen(object);
}

// --- path operations (kind circle) ---

void PointOnCircle(const GObj* path, double theta, PointD* point, int* defined) {
  *point = OnCircle(CircleGeometryOf(path), theta);
  *defined = 1;
}

// Rebuilds the position from the stored cosine and sine without any trigonometry, so the point
// keeps its direction when the circle moves or changes size. The word order must match StoreAngle:
// cosine first, then sine.
void PlaceOnCircle(const GObj* path, GObj* point) {
  uint32_t words[4];
  if (!ReadDataWords(point, 4, words)) {
    point->defined = 0;
    return;
  }
  const CircleGeometry& c = CircleGeometryOf(path);
  double cosine = WordsToDouble(words), sine = WordsToDouble(words + 2);
  PointGeometryOf(point).position = {c.centre.x + c.radius * cosine, c.centre.y - c.radius * sine};
}

void StoreAngle(double theta, uint32_t* stored) {
  if (!stored) return;
  DoubleToWords(std::cos(theta), stored);
  DoubleToWords(std::sin(theta), stored + 2);
}

void CircleRandomPoint(const GObj* path, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                       PointD* point) {
  const CircleGeometry& c = CircleGeometryOf(path);
  // The rectangle is only consulted when the tries are above zero, which also guards the
  // dereference of rect below. Up to 25 angles are tested against it; if all miss, a 26th is taken
  // untested, so the loop ends even when the arc in view is tiny.
  int tries = path->defined && view && rect && RectsOverlap(*rect, path->bounds) ? 25 : 0;
  double theta;
  for (;;) {
    theta = NextRandom() * kTwoPi / kRandomScale;
    if (tries == 0) break;
    --tries;
    if (Inside(*rect, RoundedPoint(OnCircle(c, theta)))) break;
  }
  StoreAngle(theta, stored);
  if (parameter) *parameter = theta;
  *point = OnCircle(c, theta);
}

// Projects p onto the circle along the ray from the centre and yields an angle from 0 up to but
// not including a full turn. The three outputs are optional, and each may be null.
void NearestOnCircle(const GObj* path, PointD p, PointD* foot, double* parameter, uint32_t* stored) {
  const CircleGeometry& c = CircleGeometryOf(path);
  double dx = p.x - c.centre.x, dy = p.y - c.centre.y;
  double theta = 0;
  if (dx * dx + dy * dy >= kCentreSlackSquared) {
    // atan2 returns -pi to pi, so negative angles move up by a turn: a point straight below the
    // centre gives -pi/2 and becomes 3pi/2.
    theta = std::atan2(-dy, dx);
    if (theta < 0) theta += kTwoPi;
    // A tiny negative angle plus a full turn can round to exactly a full turn, which is the same
    // place as 0.
    if (theta >= kTwoPi) theta = 0;
  }
  if (foot) *foot = OnCircle(c, theta);
  if (parameter) *parameter = theta;
  if (stored) {
    // A point level with the centre and to its right yields negative zero, whose sine is also
    // negative zero. Writing 1 and 0 directly gives angle 0 a single stored form.
    if (theta == 0) {
      DoubleToWords(1, stored);
      DoubleToWords(0, stored + 2);
    } else {
      StoreAngle(theta, stored);
    }
  }
}

void CircleDomain(const GObj*, const Rect16*, double d[2]) {
  d[0] = 0;
  d[1] = kTwoPi;
}

// Spreads count samples evenly over the whole circle and ignores the range argument. The end is
// not repeated: count 4 gives 0, pi/2, pi and 3pi/2, so the caller closes the outline.
void CircleSamples(const GObj* path, int count, const double*, PathSampleOp sample, void* data) {
  if (count <= 0) return;
  const CircleGeometry& c = CircleGeometryOf(path);
  // Sine and cosine are evaluated once, and each step then rotates the radius vector by the same
  // angle. The parameter is computed as i * step, so rounding in the vector does not build up in
  // it.
  const double step = kTwoPi / count, cs = std::cos(step), sn = std::sin(step);
  double vx = c.radius, vy = 0;  // the radius vector, y downwards
  for (int i = 0; i < count; ++i) {
    sample(data, i * step, {c.centre.x + vx, c.centre.y + vy}, 1);
    // Counter-clockwise on screen: y decreases.
    double nx = vx * cs + vy * sn, ny = -vx * sn + vy * cs;
    vx = nx;
    vy = ny;
  }
}

// Radius times angle. The result is signed: a range whose end is below its start gives a negative
// length.
void CircleLength(const GObj* path, const double range[2], double* length) {
  *length = (range[1] - range[0]) * CircleGeometryOf(path).radius;
}

void CircleStoredForm(const GObj*, double theta, uint32_t* stored) { StoreAngle(theta, stored); }

// Measures the shorter way round and sets direction to 1 when that way runs with increasing angle.
// From 0.5 to 6 the difference 5.5 exceeds pi, so the direction flips to 0 and about 0.78 radians
// remain. Both parameters must lie within one turn, or the complement could go negative.
void CircleParameterDistance(const GObj* path, double first, double second, double range[2], double* length,
                             int* direction) {
  *direction = first < second ? 1 : 0;
  double difference = std::fabs(second - first);
  if (difference > kPi) {
    *direction = !*direction;
    difference = kTwoPi - difference;
  }
  *length = difference * CircleGeometryOf(path).radius;
  range[0] = 0;
  range[1] = kTwoPi;
}

// The angle goes through a local because the caller's parameter may be null; dividing by a full
// turn maps it to 0 up to but not including 1.
void CircleNormalisedNearest(const GObj* path, PointD point, PointD* foot, double* parameter) {
  double theta = 0;
  NearestOnCircle(path, point, foot, &theta, nullptr);
  if (parameter) *parameter = theta / kTwoPi;
}

int CirclePointAndTangent(const GObj* path, double theta, PointD* point, PointD* tangent) {
  const CircleGeometry& c = CircleGeometryOf(path);
  *point = OnCircle(c, theta);
  // The derivative of OnCircle by theta, so its length is the radius rather than 1 and it points
  // towards increasing angle.
  if (tangent) *tangent = {-c.radius * std::sin(theta), -c.radius * std::cos(theta)};
  return 1;
}

void IntersectCircleWithSegment(const GObj* path, const LineRecord& segment, AppendCrossingOp append, void* list,
                                int pieceIndex) {
  const CircleGeometry& c = CircleGeometryOf(path);
  const CircleShape shape{c.centre, c.radius, ObjClass::kCircle, 0, 0, 0};
  // A line can cut a circle twice, and each sign selects one of the two solutions. The two
  // parameters enter the crossing in swapped order.
  for (int sign : {1, -1}) {
    PointD p;
    double params[2];
    if (IntersectLineCircle(segment, shape, kSegmentKind, sign, &p, params))
      append(list, PathCrossing{params[1], params[0], p}, pieceIndex);
  }
}

constexpr PathDescriptor kCircleDescriptor = {nullptr, nullptr, CirclePointAndTangent, IntersectCircleWithSegment,
                                              nullptr, nullptr};
const PathDescriptor* CircleDescriptor(const GObj*) { return &kCircleDescriptor; }

// --- snapshots (kind circles) ---

struct CircleKindContext {
  uint32_t owner;  // the copied object's handle
  uint32_t interior;
};

void CircleSnapshotSize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = sizeof(CircleKindContext);
  *recordSize = sizeof(CircleRecord);
}

// An undefined circle is written too, with its flag at 0, so it still takes up a full record; hit
// testing and drawing skip it. The return value is where the next record begins.
uint8_t* FillCircleRecord(const GObj* object, uint8_t* cursor, double, const void*) {
  const CircleGeometry& c = CircleGeometryOf(object);
  CircleRecord r{c.centre.x, c.centre.y, c.radius, object->bounds, object->defined ? 1 : 0, 0};
  std::memcpy(cursor, &r, sizeof r);
  return cursor + sizeof r;
}

SnapshotFillerOp CircleSnapshotMaker(const GObj* object, int, void* kindContext) {
  if (kindContext) {
    CircleKindContext k{object->handle, object->classIndex == ObjClass::kCircleInterior ? 1u : 0u};
    std::memcpy(kindContext, &k, sizeof k);
  }
  return FillCircleRecord;
}

// The record's place within a copy depends on the container's layout, so the container is needed
// here. Copying the bytes out avoids any demand on the alignment of the buffer.
CircleRecord ReadCircleCopy(const GObj* container, const uint8_t* record) {
  CopyLayout layout = CopyLayoutOf(container, sizeof(CircleRecord));
  CircleRecord r;
  std::memcpy(&r, record + layout.recordOffset, sizeof r);
  return r;
}

// The kind context decides when there is one; otherwise the class of the container's first parent
// does. A missing parent counts as a plain circle.
bool IsInteriorCopy(const GObj* container, const void* kindContext) {
  if (kindContext) {
    CircleKindContext k;
    std::memcpy(&k, kindContext, sizeof k);
    return k.interior != 0;
  }
  const GObj* owner = ParentObjectAt(container, 0);
  return owner && owner->classIndex == ObjClass::kCircleInterior;
}

struct CircleHitWalk {
  const GObj* container;
  Point16 point;
  int tolerance;
  bool interior;
  bool hit;
};

// Returns 0 on a hit and 1 to go on. The hit flag is overwritten rather than accumulated, so the
// enumeration has to stop at the 0.
int HitCircleCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<CircleHitWalk*>(context);
  CircleRecord r = ReadCircleCopy(walk->container, record);
  if (!r.defined) return 1;
  const int g = walk->tolerance;
  const Point16 p = walk->point;
  if (p.x < r.bounds.left - g || p.x > r.bounds.right + g || p.y < r.bounds.top - g || p.y > r.bounds.bottom + g)
    return 1;
  // The circle is taken from the recorded screen bounds, not from the recorded doubles. Bounds
  // from 10 to 30 across give half = 10; with tolerance 3 the outline is hit from distance 7 to
  // just under 13, and an interior anywhere under 13.
  const double cx = (r.bounds.left + r.bounds.right) / 2.0, cy = (r.bounds.top + r.bounds.bottom) / 2.0;
  const double half = (r.bounds.right - r.bounds.left) / 2.0;
  const double d2 = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
  // Without the floor at 0, a circle smaller than the tolerance would get a hole: half 2 and
  // tolerance 5 give -3, whose square 9 would reject points near the centre.
  const double inner = std::max(0.0, half - g);
  walk->hit = d2 < (half + g) * (half + g) && (walk->interior || inner * inner <= d2);
  return walk->hit ? 0 : 1;
}

int HitCircleSnapshots(Point16 point, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                       const void* data) {
  if (!enumerate) return 0;
  bool interior = IsInteriorCopy(container, kindContext);
  int width = interior ? 1 : RoundedStrokeWidth(container->lineWeight);
  CircleHitWalk walk{container, point, CurveHitTolerance(width), interior, false};
  enumerate(data, HitCircleCopy, &walk);
  return walk.hit ? 1 : 0;
}

// Loads one recorded circle into the object that is used for drawing. An undefined record returns
// 0 and leaves that object untouched. The fill data must be the container, as DrawCircleCopies
// passes it, because ReadCircleCopy needs its layout.
int LendCircleCopy(GObj* templateObject, const uint8_t* record, const void* fillData) {
  CircleRecord r = ReadCircleCopy(static_cast<const GObj*>(fillData), record);
  if (!r.defined) return 0;
  CircleGeometry& c = CircleGeometryOf(templateObject);
  c.centre = {r.centreX, r.centreY};
  c.radius = r.radius;
  templateObject->defined = 1;
  UpdateCircleScreen(templateObject);
  return 1;
}

// Draws every copy through the copied circle, whose geometry comes back afterwards.
void DrawCircleCopies(DrawPort* port, const GObj* container, int mode, SnapshotEnumerateOp enumerate,
                      const void* data) {
  GObj* owner = ParentObjectAt(container, 0);
  // The owner's class part is about to be read and overwritten as circle geometry, so other
  // classes must be turned away first.
  if (!owner || (owner->classIndex != ObjClass::kCircle && owner->classIndex != ObjClass::kCircleInterior)) return;
  // LendCircleCopy overwrites the owner's geometry and bounds for the copies, so both are saved
  // before the drawing starts.
  const CircleGeometry saved = CircleGeometryOf(owner);
  const Rect16 bounds = owner->bounds;
  if (mode == kSnapshotDrawSelected) StartThinning(port, container);
  DrawWithStyleOf(container, owner, mode, port, enumerate, data, LendCircleCopy, container);
  if (mode == kSnapshotDrawSelected) StopThinning(port);
  CircleGeometryOf(owner) = saved;
  owner->bounds = bounds;
  UpdateCircleScreen(owner);
}

void DrawCircleSnapshots(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                         const void* data) {
  DrawCircleCopies(port, container, kSnapshotDraw, enumerate, data);
}
void DrawCircleSnapshotsSelected(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                                 const void* data) {
  DrawCircleCopies(port, container, kSnapshotDrawSelected, enumerate, data);
}
void DrawCircleSnapshotsScaled(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                               const void* data) {
  DrawCircleCopies(port, container, kSnapshotDrawScaled, enumerate, data);
}

}  // namespace

// Relies only on the centre and radius. The edges are computed as int and clamped to 30000 either
// way before narrowing: x = 20000 with r = 15000 gives a right edge of 35000, stored as 30000
// instead of wrapping round.
void UpdateCircleScreen(GObj* object) {
  CircleGeometry& c = CircleGeometryOf(object);
  c.screenCentre = RoundedPoint(c.centre);
  c.screenRadius = ToSketchCoord(c.radius);
  const int x = c.screenCentre.x, y = c.screenCentre.y, r = c.screenRadius;
  object->bounds = {Clamped(x - r), Clamped(y - r), Clamped(x + r), Clamped(y + r)};
}

// Tests whether a point lies in the ring of the given tolerance around the circle, both rims
// included. The integer estimate only discards clear misses; the squared distances, taken in
// double so that they cannot overflow int, decide the rest.
bool NearScreenCircle(Point16 point, Point16 centre, int radius, int tolerance) {
  const int dx = std::abs(point.x - centre.x), dy = std::abs(point.y - centre.y);
  // The octagonal estimate is never below the distance: it rejects early.
  const int estimate = dx + dy - std::min(dx, dy) / 2;
  const int inner = std::max(0, radius - tolerance), outer = radius + tolerance;
  if (estimate < inner || estimate > 9 * outer) return false;
  const double d2 = double(dx) * dx + double(dy) * dy;
  return double(inner) * inner <= d2 && d2 <= double(outer) * outer;
}

GObjClass CircleClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kCircleObjectSize;
  ops.Draw = DrawCircleObject;
  ops.DrawSelected = DrawCircleObjectSelected;
  ops.DrawScaled = DrawCircleScaled;
  ops.HitTest = HitCircle;
  ops.IntersectsRect = CircleMeetsRect;
  ops.FlattenGeometry = FlattenCircle;
  ops.MapGeometry = MapCircle;
  ops.LabelAnchor = PathLabelAnchor;
  ops.PathDomain = PathDomainOfObject;
  ops.PathPoint = PathPointOfObject;
  ops.PathDomainInRect = PathDomainInRectOfObject;
  ops.PathNearest = PathNearestOfObject;
  ops.PathRandomPoint = PathRandomPointOfObject;
  return ops;
}

// Starts from the circle's operations and replaces only hit testing, the rectangle test and the
// two draw calls. The geometry and path operations stay shared, which works because both classes
// hold the same class part.
GObjClass CircleInteriorClassOps() {
  GObjClass ops = CircleClassOps();
  ops.HitTest = HitCircleInterior;
  ops.IntersectsRect = InteriorMeetsRect;
  ops.Draw = DrawCircleInterior;
  ops.DrawSelected = DrawCircleInteriorSelected;
  return ops;
}

std::span<const MethodOps> CircleMethodOps() { return kCircleMethods; }

PathInterfaceRecord CirclePathInterface() {
  PathInterfaceRecord r{};
  // Two doubles, cosine and sine, at two words each; this must agree with what StoreAngle writes
  // and PlaceOnCircle reads.
  r.ParamWords = 4;
  r.PointAtParameter = PointOnCircle;
  r.PlaceFromStoredParameter = PlaceOnCircle;
  r.RandomPoint = CircleRandomPoint;
  r.NearestParameter = NearestOnCircle;
  r.ParameterDomain = CircleDomain;
  r.ClampParameterToDomain = ClampToDomainByRandomPoint;
  r.SampleAlongPath = CircleSamples;
  r.FlattenParameter = FlattenParameterTwoDoubles;
  r.PathEnds = PathEndsClosed;
  r.ArcLengthBetween = CircleLength;
  r.StoredFormOfParameter = CircleStoredForm;
  r.ParameterDistance = CircleParameterDistance;
  r.NormalisedNearestParameter = CircleNormalisedNearest;
  r.PointAtNormalisedParameter = CircleRule;
  r.GetPathDescriptor = CircleDescriptor;
  return r;
}

SnapshotKind CircleSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = CircleSnapshotSize;
  ops.GetSnapshotMaker = CircleSnapshotMaker;
  ops.DrawSnapshot = DrawCircleSnapshots;
  ops.DrawSnapshotSelected = DrawCircleSnapshotsSelected;
  ops.DrawSnapshotScaled = DrawCircleSnapshotsScaled;
  ops.HitSnapshot = HitCircleSnapshots;
  return ops;
}
