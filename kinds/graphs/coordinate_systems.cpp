/*
 * Derives a coordinate system's geometry from its two parent axes and answers drawing, hit tests,
 * snapping and record conversion from it. ComputeCoordinateSystem copies origin and units from the
 * axes, then UpdateGridSteps turns the units into grid steps of a readable pixel size. The hit
 * test and scaled drawing depend on those steps, while SnapToGrid works in whole units and ignores
 * them. CoordinateSystemClassOps and the method row hand these functions to the object model,
 * which reaches the file-local ones through those tables.
 */
#include "kinds/graphs/coordinate_systems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_drawing.h"
#include "kinds/graphs/grid_forms.h"
#include "kinds/kind_support.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"

namespace {

constexpr Rect16 kWholeSketch = {-20000, -20000, 20000, 20000};
// Inverted on purpose: the low edges lie above the high ones, so it covers no point.
constexpr Rect16 kEmptyRect = {32767, 32767, -32768, -32768};
// The tolerance of the grid hit test, in pixels.
constexpr double kGridHitSlack = 2.0;
constexpr double kSnapAngleStep = 0.26179938779915;  // 15 degrees
constexpr uint32_t kLineStyleOldDotted = 1;
constexpr uint32_t kLineStyleDotted = 2;
constexpr uint32_t kStyleCapsLine = 0x2, kStyleCapsDotted = 0x10;
// A current body is four 16-bit words (form, dotted, two zero words); an old one is the form word
// alone.
constexpr uint32_t kStoredBodySize = 8, kOldBodySize = 2;
constexpr int kChildSearchDepth = 64;
// The command categories refreshed when the current system's defined state flips: graph, edit, display.
constexpr int kDefinedStateCategories[] = {11, 1, 12};

// The sines and cosines of the polar hit test's spokes: 0, 15, 30 and 45 degrees.
constexpr double kSpokes[4][2] = {
    {0, 1}, {0.2588190451025, 0.965925826289}, {0.5, 0.8660254037844}, {0.7071067811865, 0.7071067811865}};

struct AxisPair {
  GObj* first;
  GObj* second;
};

AxisPair AxesOf(const GObj* system) { return {ParentObjectAt(system, 0), ParentObjectAt(system, 1)}; }

bool IsAxis(const GObj* object) { return object && object->classIndex == ObjClass::kAxis; }

// The units are matched to x and y by asking whether the first axis is horizontal, so the order of
// the parents does not decide which becomes unitX. A missing, non-axis or undefined parent clears
// the defined flag and leaves the geometry at its last values.
void ComputeCoordinateSystem(GObj* system, const GObjHandle*) {
  CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  const AxisPair axes = AxesOf(system);
  if (!IsAxis(axes.first) || !IsAxis(axes.second) || !axes.first->defined || !axes.second->defined) {
    system->defined = 0;
  } else {
    const AxisGeometry &first = AxisGeometryOf(axes.first), &second = AxisGeometryOf(axes.second);
    c.originX = first.originX;
    c.originY = first.originY;
    c.unitX = first.horizontal ? first.unitLength : second.unitLength;
    c.unitY = first.horizontal ? second.unitLength : first.unitLength;
    UpdateGridSteps(system);
  }
  // Comparing with the state kept from the last compute limits the command refresh to real flips;
  // a recompute that leaves the state alone ends here.
  const uint32_t defined = system->defined ? 1 : 0;
  if (defined == c.wasDefined) return;
  c.wasDefined = defined;
  // The grid commands of the front sketch follow its current system's defined state.
  if (CurrentIsActive() && CurrentCoordinateSystem() == system)
    for (int category : kDefinedStateCategories) InteractionServices().MarkCommandsDirty(category);
}

constexpr MethodOps kCoordinateSystemMethods[] = {
    {Method::kCoordinateSystem, ComputeCoordinateSystem, nullptr},
};

// The step on its ladder between low and high.
double LadderStep(double step, double low, double high, std::span<const TickStepEntry> table) {
  int32_t ticks = 0, perLabel = 0;
  NormaliseTickStep(&step, low, high, table, &ticks, &perLabel);
  return step;
}

// Walks both steps along one ladder in lockstep, first down while the cell area is too large, then
// up until the area and both minimum steps are met. The second walk has the last word, so the
// result may exceed the target area by up to one rung. The table must not be empty, as its size is
// the modulus for the wrap-around.
void PolarSteps(double* x, double* y, std::span<const TickStepEntry> table) {
  const int n = static_cast<int>(table.size());
  int ix = 0, iy = 0;
  if (!std::isfinite(*x) || !std::isfinite(*y)) return;
  for (int rung = 0; *x * *y > DrawingMetrics.PolarCellArea && rung < kLadderRungLimit; ++rung) {
    *x /= table[ix].down;
    *y /= table[iy].down;
    ix = (ix + n - 1) % n;
    iy = (iy + n - 1) % n;
  }
  // A step of zero or less cannot be multiplied up to the minimum, so it is left as it is.
  if (!(*x > 0) || !(*y > 0)) return;
  for (int rung = 0; (*x * *y < DrawingMetrics.PolarCellArea || *x < DrawingMetrics.PolarStepMin ||
                      *y < DrawingMetrics.PolarStepMin) &&
                     rung < kLadderRungLimit;
       ++rung) {
    *x *= table[ix].up;
    *y *= table[iy].up;
    ix = (ix + 1) % n;
    iy = (iy + 1) % n;
  }
}

// The remainder of a after taking whole steps off it while it is positive (a - k × step for the least k
// that makes it 0 or less).
double AfterWholeSteps(double a, double step) {
  // For a positive a the result lies above -step and at most at 0: a = 13 with step 5 takes off
  // three steps and gives -2.
  if (a <= 0) return a;
  return a - std::ceil(a / step) * step;
}

bool HitRectangularGrid(double a, double b, const CoordinateSystemGeometry& c) {
  if (!(c.gridStepX > 0) || !(c.gridStepY > 0)) return false;
  // Taking the slack off first turns "within 2 pixels either side of a multiple" into one
  // comparison. With step 20, a = 41 gives 39 - 40 = -1, a hit; a = 45 gives 43 - 60 = -17, a
  // miss. Both directions must pass, so a point on a grid line but far from a crossing misses.
  const double tolerance = 2 * kGridHitSlack;
  return AfterWholeSteps(a - kGridHitSlack, c.gridStepX) >= -tolerance &&
         AfterWholeSteps(b - kGridHitSlack, c.gridStepY) >= -tolerance;
}

bool HitPolarGrid(double a, double b, const CoordinateSystemGeometry& c) {
  if (!(c.gridStepX > 0) || !(c.gridStepY > 0)) return false;
  // Stretching a by the step ratio makes the rings circles spaced gridStepY apart. The slack along
  // a is stretched with it, so it still stands for 2 screen pixels.
  const double r = c.gridStepY / c.gridStepX;
  double e = kGridHitSlack;
  if (r != 1) {
    a *= r;
    e = kGridHitSlack * r;
  }
  const double f = std::max(e, kGridHitSlack);
  const double d2 = a * a + b * b, d = std::sqrt(d2);
  // Finds the ring whose band of half width f could hold d. With f = 2 and a ring step of 40, d =
  // 79 gives h = 82, then 78, which is inside 79, so the ring is 80; d = 60 also gives 78 and
  // misses.
  double h = f;
  if (h < d) h += std::ceil((d - h) / c.gridStepY) * c.gridStepY;
  h -= 2 * f;
  if (h * h > d2) return false;
  const double radius = h + f;
  // The distances are already absolute, so ordering them folds the plane into one 45-degree wedge
  // and four spokes stand for all 24 directions. The tolerances swap along with the values,
  // because only a was stretched.
  const bool aSmaller = a <= b;
  const double small = std::min(a, b), large = std::max(a, b);
  const double smallTolerance = aSmaller ? e : kGridHitSlack, largeTolerance = aSmaller ? kGridHitSlack : e;
  for (const auto& spoke : kSpokes)
    if (std::fabs(small - radius * spoke[0]) <= smallTolerance &&
        std::fabs(large - radius * spoke[1]) <= largeTolerance)
      return true;
  return false;
}

void DrawCoordinateSystemScaled(DrawPort* port, GObj* system, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(system->classIndex).Draw;
  if (!draw) return;
  CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  // The system itself is scaled for the draw and put back afterwards. The bounds are saved
  // separately because UpdateGridSteps overwrites them and they are not part of the class data.
  const CoordinateSystemGeometry saved = c;
  const Rect16 bounds = system->bounds;
  const double scale = PrintScale();
  const PointD origin = PrintScaledPoint({c.originX, c.originY});
  c.originX = origin.x;
  c.originY = origin.y;
  c.unitX = saved.unitX * scale;
  c.unitY = saved.unitY * scale;
  UpdateGridSteps(system);
  draw(port, system);
  c = saved;
  system->bounds = bounds;
}

uint32_t CoordinateSystemStyleSlot(const GObj*) { return 8; }

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void StoreU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// The memory form of the class data: the grid form and dotted words as the object holds them.
struct GridWords {
  uint32_t form;
  uint32_t dotted;
};

// Converts the two grid words in one of three directions: memory to record, record to memory, or
// record to record. Reading refuses a form above 2 but repairs a dotted word above 1 to 0 and
// reports kResultRecordLong, so callers must expect a usable result with a code other than
// kResultOk.
ResultCode GridField(void* target, const void* source, int toMemory, int toStored, FlattenContext*) {
  if (toStored) {
    GridWords w;
    std::memcpy(&w, source, sizeof w);
    auto* out = static_cast<uint8_t*>(target);
    StoreU16(out, w.form);
    StoreU16(out + 2, w.dotted);
    StoreU16(out + 4, 0);
    StoreU16(out + 6, 0);
    return kResultOk;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  GridWords w{LoadU16(in), LoadU16(in + 2)};
  if (w.form > kGridRectangular) return kFlattenValueOutOfRange;
  ResultCode result = kResultOk;
  if (w.dotted > 1) {
    w.dotted = 0;
    result = kResultRecordLong;
  }
  if (toMemory) {
    std::memcpy(target, &w, sizeof w);
  } else {
    auto* out = static_cast<uint8_t*>(target);
    std::memmove(out, in, kStoredBodySize);
    StoreU16(out + 2, w.dotted);
  }
  return result;
}

bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

constexpr uint32_t kGridWordsOffset =
    static_cast<uint32_t>(sizeof(GObj) + offsetof(CoordinateSystemGeometry, gridForm));
// GridField copies both words as one block, which needs the two fields to be adjacent and in this
// order.
static_assert(offsetof(CoordinateSystemGeometry, dottedGrid) == offsetof(CoordinateSystemGeometry, gridForm) + 4);

void CollectSystems(const GObj* object, int depth, std::vector<const GObj*>* found) {
  if (depth > kChildSearchDepth) return;
  uint32_t count = 0;
  const uint32_t* children = ListElements(object->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* child = GObjOfHandle(children[i]);
    if (!child) continue;
    if (child->classIndex == ObjClass::kCoordinateSystem) {
      // A system is a child of both its axes, so a search from a shared parent such as the origin
      // meets it twice; without this check FindCoordinateSystem would count two.
      if (std::find(found->begin(), found->end(), child) == found->end()) found->push_back(child);
    } else if (child->classIndex == ObjClass::kAxis) {
      CollectSystems(child, depth + 1, found);
    }
  }
}

}  // namespace

// The steps restart from the units because ComputeGridSteps scales them in place; running the rule
// again on its own result would apply the axis unit factor twice.
void UpdateGridSteps(GObj* system) {
  CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  c.gridStepX = c.unitX;
  c.gridStepY = c.unitY;
  system->bounds = kWholeSketch;
  ComputeGridSteps(system);
}

void ComputeGridSteps(GObj* system) {
  CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  const AxisPair axes = AxesOf(system);
  if (!IsAxis(axes.first) || !IsAxis(axes.second)) return;
  // A polar grid takes its factor and ladder from the first axis for both steps, whereas the other
  // forms treat each direction with its own axis.
  if (c.gridForm == kGridPolar) {
    const double factor = AxisUnitFactor(axes.first);
    c.gridStepX *= factor;
    c.gridStepY *= factor;
    PolarSteps(&c.gridStepX, &c.gridStepY, AxisStepTable(axes.first));
    return;
  }
  const double low = DrawingMetrics.GridStepMin, high = 2.5 * DrawingMetrics.GridStepMin;
  c.gridStepX = LadderStep(c.gridStepX * AxisUnitFactor(axes.first), low, high, AxisStepTable(axes.first));
  c.gridStepY = LadderStep(c.gridStepY * AxisUnitFactor(axes.second), low, high, AxisStepTable(axes.second));
}

int HitTestCoordinateSystem(int16_t x, int16_t y, const GObj* system) {
  const CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  const double a = std::fabs(x - c.originX), b = std::fabs(y - c.originY);
  if (!std::isfinite(a) || !std::isfinite(b)) return 0;
  return (c.gridForm == kGridPolar ? HitPolarGrid(a, b, c) : HitRectangularGrid(a, b, c)) ? 1 : 0;
}

void SnapToGrid(const GObj* system, PointD* p) {
  const CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  // A zero unit yields an infinity or NaN here and the point stays put. Otherwise halves round
  // upwards: with origin 100 and unit 40, x = 175 is 1.875 units and moves to 180.
  const double a = (p->x - c.originX) / c.unitX, b = (p->y - c.originY) / c.unitY;
  if (!std::isfinite(a) || !std::isfinite(b) || (a == 0 && b == 0)) return;
  if (c.gridForm != kGridPolar) {
    p->x = std::floor(a + 0.5) * c.unitX + c.originX;
    p->y = std::floor(b + 0.5) * c.unitY + c.originY;
    return;
  }
  // Screen y grows downwards, hence the negated b and the subtraction below. For a = 1.9, b = -1.1
  // the length 2.2 rounds to 2 and the angle of about 30.1 degrees to 30, giving 1.73 units right
  // and 1 up.
  const double n = std::floor(std::sqrt(a * a + b * b) + 0.5);
  const double theta = n == 0 ? 0 : std::floor(std::atan2(-b, a) / kSnapAngleStep + 0.5) * kSnapAngleStep;
  p->x = std::cos(theta) * c.unitX * n + c.originX;
  p->y = c.originY - std::sin(theta) * n * c.unitY;
}

GObj* FindCoordinateSystem(const GObj* object) {
  if (!object) return nullptr;
  if (object->classIndex == ObjClass::kCoordinateSystem) return const_cast<GObj*>(object);
  std::vector<const GObj*> found;
  CollectSystems(object, 0, &found);
  return found.size() == 1 ? const_cast<GObj*>(found.front()) : nullptr;
}

// Without a pair the system gets a square grid of lines, and an unknown form also falls back to
// square.
int InitCoordinateSystemData(GObj* system, void* pair) {
  CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  CoordinateSystemInitPair p{kGridSquare, 0};
  if (pair) std::memcpy(&p, pair, sizeof p);
  c.gridForm = p.form <= kGridRectangular ? p.form : kGridSquare;
  c.dottedGrid = p.dotted ? 1 : 0;
  // Older documents kept a dotted grid as line style 1.
  if (system->lineStyle == static_cast<int32_t>(kLineStyleOldDotted) && c.dottedGrid == 0) {
    c.dottedGrid = 1;
    system->lineStyle = kLineStyleDotted;
  }
  // Starting as not defined makes the first successful compute count as a flip.
  c.wasMarked = 0;
  c.wasDefined = 0;
  system->visibleBounds = kEmptyRect;
  return 1;
}

ResultCode FlattenCoordinateSystemData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool oldFormat = context->settings.formatVersion < 5;
  if (context->mode == kFlattenSize) {
    // This size must agree with the two bytes the transfer below writes for old formats.
    if (IsRecord(target) && oldFormat) {
      target.size = kOldBodySize;
      return kResultOk;
    }
    return FlattenDataField(context, kGridWordsOffset, kStoredBodySize, sizeof(GridWords), GridField);
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (IsRecord(source) && !IsRecord(target)) {
    if (!source.cursor || !target.object) return kFlattenMessageRefused;
    // Reading tells the old body by its length, not by the format version. A body between the two
    // sizes or shorter than the old one is refused; a longer one is read and reported as long,
    // unless the field conversion already had a result of its own.
    const uint32_t left = FlattenBytesLeft(source);
    if (left == kOldBodySize) {
      const uint16_t form = LoadU16(source.cursor);
      if (form > kGridRectangular) return kFlattenRecordDamaged;
      CoordinateSystemGeometry& c = CoordinateSystemOf(target.object);
      c.gridForm = form;
      c.dottedGrid = 0;
      AdvanceRecordSide(context, &source, kOldBodySize);
      return kResultOk;
    }
    if (left < kStoredBodySize) return kFlattenValueOutOfRange;
    const ResultCode result =
        FlattenDataField(context, kGridWordsOffset, kStoredBodySize, sizeof(GridWords), GridField);
    if (result == kResultOk && left > kStoredBodySize) return kResultRecordLong;
    return result;
  }
  if (!IsRecord(source) && IsRecord(target) && oldFormat) {
    if (!source.object || !target.cursor) return kFlattenMessageRefused;
    if (FlattenBytesLeft(target) < kOldBodySize) return kFlattenRecordDamaged;
    StoreU16(target.cursor, CoordinateSystemOf(source.object).gridForm);
    AdvanceRecordSide(context, &target, kOldBodySize);
    return kResultOk;
  }
  return FlattenDataField(context, kGridWordsOffset, kStoredBodySize, sizeof(GridWords), GridField);
}

uint32_t CoordinateSystemStyleCaps(const GObj* system) {
  return CoordinateSystemOf(system).dottedGrid == 1 ? kStyleCapsDotted | kStyleCapsLine : kStyleCapsLine;
}

GObjClass CoordinateSystemClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kCoordinateSystemObjectSize;
  ops.Draw = DrawCoordSystemObject;
  ops.DrawSelected = DrawCoordSystemObjectSelected;
  ops.DrawScaled = DrawCoordinateSystemScaled;
  ops.HitTest = HitTestCoordinateSystem;
  ops.InitData = InitCoordinateSystemData;
  ops.FlattenData = FlattenCoordinateSystemData;
  ops.StyleCaps = CoordinateSystemStyleCaps;
  ops.DefaultStyleSlot = CoordinateSystemStyleSlot;
  return ops;
}

std::span<const MethodOps> CoordinateSystemMethodOps() { return kCoordinateSystemMethods; }
