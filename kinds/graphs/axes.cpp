/*
 * Computes an axis's origin, unit length and line from its parents, lays out its ticks and label
 * margins, gives positions on it in axis units, and moves its class data to and from records. The
 * constructions end in SetAxis, which updates the line record and the bounds but leaves the ticks
 * alone. Ticks are computed on demand: RefreshAxisTicks compares tickStamp with the object's
 * changeStamp, and code that needs a fresh layout sets tickStamp to a value that cannot match. A
 * change of style, or class data read from a record, goes through RelayoutAxis, which measures
 * margins before the bounds that include them.
 */
#include "kinds/graphs/axes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/string_groups.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axis_drawing.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/kind_support.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"

// An entry's down equals the up of the entry before it, cyclically, so a step down undoes a step
// up. The three ups multiply to 10, giving steps of 1, 2, 5 and 10 times the start. An entry
// changed alone breaks both rules. Every vertical entry gives 10 minor positions per label; the
// horizontal ones give 20, 25 and 20.
const TickStepEntry kVerticalStepTable[3] = {{2.0, 2.0, 5, 2}, {2.5, 2.0, 5, 2}, {2.0, 2.5, 2, 5}};
const TickStepEntry kHorizontalStepTable[3] = {{2.0, 2.0, 5, 4}, {2.5, 2.0, 5, 5}, {2.0, 2.5, 2, 10}};
// The ups multiply to 12, so from one pi the walk down passes pi/2, pi/3, pi/4, pi/6 and pi/12.
// Every entry gives 12 minor positions per label.
const TickStepEntry kPiStepTable[5] = {
    {2.0, 2.0, 6, 2}, {1.5, 2.0, 6, 2}, {4.0 / 3.0, 1.5, 6, 2}, {1.5, 4.0 / 3.0, 6, 2}, {2.0, 1.5, 6, 2}};

namespace {

constexpr double kPiFactor = 3.1415926535898;
// The line record's defining points lie this far before and after the origin.
constexpr double kDefiningReach = 100;

// The digits for a label's number, and the range of label spacings outside which
// ComputeAxisTickStep may thin out the labels of a horizontal trigonometric axis.
struct LabelFormatRow {
  int32_t digits;
  double plainMin, plainMax;
};
// Rows by label font size (up to 48 points, above), columns plain and trigonometric.
constexpr LabelFormatRow kLabelFormats[2][2] = {{{6, 9.9e-07, 9999999.0}, {3, 0.000999, 9999.0}},
                                                {{3, 0.00099, 9999.0}, {3, 0.000999, 9999.0}}};
constexpr int kLargeLabelSize = 48;

// The label texts of new axes: items of string group 3.
constexpr int kAxisNameGroup = 3;
constexpr int kHorizontalAxisName = 53;  // "x"
constexpr int kVerticalAxisName = 54;    // "y"

// The object's label text style.
TextStyle LabelStyleOf(const GObj* axis) {
  TextStyle style{};
  for (int i = 0; i < kTextStyleWordCount; ++i) style.word[i] = static_cast<int16_t>(axis->textStyle[i]);
  return style;
}

// Limits before the cast, since converting a double outside the int16_t range is undefined; the
// fraction is cut off towards zero.
int16_t Clamped(double v) { return static_cast<int16_t>(std::clamp(v, -30000.0, 30000.0)); }

// Differs from the current change stamp even at 0, where the subtraction wraps round, so the next
// RefreshAxisTicks recomputes.
uint32_t StaleStamp(const GObj* axis) { return axis->changeStamp - 1; }

void ForgetLabelExtents(AxisGeometry& a) {
  for (LabelExtent& e : a.labelExtentCache) e.valid = 0;
}

// The defining points about the origin, and the line record update; undefined unless the unit length is
// positive and finite.
void SetAxis(GObj* axis, PointD origin, double unitLength) {
  // The values are stored even when they turn out unusable, and then the line record and bounds
  // keep their former contents. This function clears defined but does not set it.
  AxisGeometry& a = AxisGeometryOf(axis);
  a.originX = origin.x;
  a.originY = origin.y;
  a.unitLength = unitLength;
  // Written as a negated comparison so that NaN is refused together with zero and negative
  // lengths.
  if (!(unitLength > 0) || !std::isfinite(unitLength) || !std::isfinite(origin.x) || !std::isfinite(origin.y)) {
    axis->defined = 0;
    return;
  }
  LineRecord& line = a.straight.line;
  if (a.horizontal) {
    line.start = {origin.x - kDefiningReach, origin.y};
    line.end = {origin.x + kDefiningReach, origin.y};
  } else {
    line.start = {origin.x, origin.y - kDefiningReach};
    line.end = {origin.x, origin.y + kDefiningReach};
  }
  UpdateAxisLineRecord(axis);
}

PointD PointOf(const GObj* point) { return PointGeometryOf(point).position; }

void ComputeFromUnitPoint(GObj* axis, const GObjHandle* parents) {
  const PointD origin = PointOf(ParentOf(parents, 0)), unit = PointOf(ParentOf(parents, 1));
  // Screen y grows downwards, so the vertical difference is reversed: origin y 200 and unit y 150
  // give 50 pixels. A unit point to the left of the origin, or below it on a vertical axis, gives
  // a negative length, which SetAxis turns into an undefined axis.
  const double length = AxisGeometryOf(axis).horizontal ? unit.x - origin.x : origin.y - unit.y;
  SetAxis(axis, origin, length);
}

void ComputeFromUnitDistance(GObj* axis, const GObjHandle* parents) {
  double length = 0;
  bool measured = false;
  if (!LengthOfParent(ParentOf(parents, 1), &length, &measured)) {
    axis->defined = 0;
    return;
  }
  SetAxis(axis, PointOf(ParentOf(parents, 0)), length);
}

void ComputeFromUnitCircle(GObj* axis, const GObjHandle* parents) {
  // The circle is the only parent read: its centre is the origin and its radius one unit, so a
  // radius of zero leaves the axis undefined.
  const CircleGeometry& c = CircleGeometryOf(ParentOf(parents, 0));
  SetAxis(axis, c.centre, c.radius);
}

constexpr MethodOps kAxisMethods[] = {
    {Method::kAxisByUnitPoint, ComputeFromUnitPoint, nullptr},
    {Method::kAxisByUnitDistance, ComputeFromUnitDistance, nullptr},
    {Method::kAxisOfUnitCircle, ComputeFromUnitCircle, nullptr},
};

// --- class operations ---

void DrawAxisScaled(DrawPort* port, GObj* axis, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(axis->classIndex).Draw;
  if (!draw) return;
  AxisGeometry& a = AxisGeometryOf(axis);
  // The scaled values are written into the object itself, because the drawing code reads them
  // there; this copy and the two bounds put the screen state back afterwards.
  const AxisGeometry saved = a;
  const Rect16 bounds = axis->bounds, visible = axis->visibleBounds;
  const double scale = PrintScale();
  const PointD origin = PrintScaledPoint({a.originX, a.originY});
  a.straight.line.start = PrintScaledPoint(saved.straight.line.start);
  a.straight.line.end = PrintScaledPoint(saved.straight.line.end);
  a.originX = origin.x;
  a.originY = origin.y;
  a.unitLength = saved.unitLength * scale;
  UpdateAxisLineRecord(axis);
  // The ticks are spaced for the printed size, with the printed sizes of their numbers; the scaled layout
  // stands for this drawing only.
  a.tickStamp = StaleStamp(axis);
  // Does nothing unless the stamp was made stale just before, since scaling does not alter the
  // object's change stamp.
  RefreshAxisTicks(axis);
  MarkTickLabelTemplatesDirty(axis);
  draw(port, axis);
  MarkTickLabelTemplatesDirty(axis);
  a = saved;
  axis->bounds = bounds;
  axis->visibleBounds = visible;
  // After the copy back the stamp could match again; making it stale has the next use lay the
  // ticks out afresh for the screen.
  a.tickStamp = StaleStamp(axis);
}

int AxisLabelFollows(const GObj*) { return 1; }
uint32_t AxisStyleSlot(const GObj*) { return 12; }

// --- path operations (kind axis) ---

void AxisNormalisedNearest(const GObj* path, PointD point, PointD* foot, double* parameter) {
  // With the origin at x 100 and a unit of 50 pixels, a point at x 200 has parameter 2. On a
  // vertical axis the sign is turned so that values grow upwards. Either output may be null. The
  // division relies on a nonzero unit length, which a defined axis has.
  const AxisGeometry& a = AxisGeometryOf(path);
  if (a.horizontal) {
    if (foot) *foot = {point.x, a.originY};
    if (parameter) *parameter = (point.x - a.originX) / a.unitLength;
  } else {
    if (foot) *foot = {a.originX, point.y};
    if (parameter) *parameter = (a.originY - point.y) / a.unitLength;
  }
}

void AxisPointAtNormalised(const GObj* path, const double* parameter, int* status, PointD* point) {
  const AxisGeometry& a = AxisGeometryOf(path);
  *status = 0;
  // Status is 0 on this path too, so only the infinite coordinates show that no parameter was
  // given.
  if (!parameter) {
    *point = {-HUGE_VAL, HUGE_VAL};
    return;
  }
  *point = a.horizontal ? PointD{a.originX + *parameter * a.unitLength, a.originY}
                        : PointD{a.originX, a.originY - *parameter * a.unitLength};
}

// --- class data ---

uint32_t StoredAxisDataSize(const FlattenContext* context) { return context->settings.formatVersion > 4 ? 4 : 2; }

// Records hold the low byte first; going byte by byte keeps that order on any machine and needs no
// alignment.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

}  // namespace

void NormaliseTickStep(double* step, double low, double high, std::span<const TickStepEntry> table,
                       int32_t* ticksPerMajor, int32_t* minorPerLabel) {
  // With the vertical table and a window of 4 to 10, a step of 1 goes to 2 and then 5, ending at
  // entry 2 with 2 positions per tick and 10 per label. A step of 50 goes to 25 and then 10,
  // ending at entry 1 with 5 and 10.
  const int n = static_cast<int>(table.size());
  int index = 0;
  double s = *step;
  // Zero and infinity would never move under multiplication or division, so they skip the walks.
  if (s > 0 && std::isfinite(s)) {
    for (int rung = 0; s < low && rung < kLadderRungLimit; ++rung) {
      s *= table[index].up;
      index = (index + 1) % n;
    }
    for (int rung = 0; s > high && rung < kLadderRungLimit; ++rung) {
      // Divides by the current entry's down before moving back; adding n keeps the index from
      // going negative at entry 0.
      s /= table[index].down;
      index = (index + n - 1) % n;
    }
  }
  *step = s;
  *ticksPerMajor = table[index].ticksPerMajor;
  *minorPerLabel = table[index].ticksPerMajor * table[index].majorsPerLabel;
}

std::span<const TickStepEntry> AxisStepTable(const GObj* axis) {
  const AxisGeometry& a = AxisGeometryOf(axis);
  if (a.trigonometric) return kPiStepTable;
  return a.horizontal ? std::span<const TickStepEntry>(kHorizontalStepTable) : kVerticalStepTable;
}

double AxisUnitFactor(const GObj* axis) { return AxisGeometryOf(axis).trigonometric ? kPiFactor : 1.0; }

void ComputeAxisTickStep(GObj* axis) {
  AxisGeometry& a = AxisGeometryOf(axis);
  a.unitFactor = AxisUnitFactor(axis);
  // The walk starts from one unit, or from pi units on a trigonometric axis: 50 pixels per unit
  // starts at about 157 pixels.
  a.minorStep = a.unitFactor * a.unitLength;
  // The window's ratio of 2.5 equals the largest rung in the tables, so a single rung cannot jump
  // across it. The trigonometric widening scales both ends and keeps the ratio.
  double low = DrawingMetrics.TickStepMin, high = 2.5 * DrawingMetrics.TickStepMin;
  if (a.trigonometric) {
    low *= 1.25;
    high *= 1.25;
  }
  NormaliseTickStep(&a.minorStep, low, high, AxisStepTable(axis), &a.minorPerMajor, &a.minorPerLabel);
  a.labelSpacing = a.minorPerLabel * a.minorStep;
  if (a.horizontal && a.trigonometric) {
    // The label spacing as a number, in multiples of pi.
    const double s = a.labelSpacing / (a.unitLength * a.unitFactor);
    if (a.labelSpacing < 1.5 * a.labelWidth * a.minorStep && (s < a.plainMin || s > a.plainMax)) {
      // Both are doubled to keep labelSpacing equal to minorPerLabel times minorStep; the ticks
      // stay and every second label goes.
      a.minorPerLabel *= 2;
      a.labelSpacing *= 2;
    }
  }
}

void RefreshAxisTicks(GObj* axis) {
  AxisGeometry& a = AxisGeometryOf(axis);
  if (a.tickStamp == axis->changeStamp) return;
  ComputeAxisTickStep(axis);
  // Cached extents belong to label indices of the old layout, where the same index could stand for
  // another number.
  ForgetLabelExtents(a);
  a.tickStamp = axis->changeStamp;
}

void MeasureAxisLabelMargins(GObj* axis) {
  AxisGeometry& a = AxisGeometryOf(axis);
  const LabelFormatRow& row =
      kLabelFormats[a.tickLabelStyle.word[kStyleSize] > kLargeLabelSize ? 1 : 0][a.trigonometric ? 1 : 0];
  // The format is stored before the measuring call, which is given only the axis. If measuring
  // fails, the former width and height stay in use.
  a.labelDigits = row.digits;
  a.plainMin = row.plainMin;
  a.plainMax = row.plainMax;
  int32_t width = 0, height = 0;
  if (MeasureAxisLabelExtent(axis, &width, &height)) {
    a.labelWidth = width;
    a.labelHeight = height;
  }
  // Labels add room on one side only: below a horizontal axis, left of a vertical one. With a half
  // tick of 3, a gap of 2 and a label 20 wide and 12 high, bottom becomes 17 or left becomes -25.
  const int16_t h = Clamped(DrawingMetrics.TickHalfLength);
  a.margin = {static_cast<int16_t>(-h), static_cast<int16_t>(-h), h, h};
  if (a.horizontal)
    a.margin.bottom = Clamped(a.margin.bottom + a.labelHeight + DrawingMetrics.LabelGap);
  else
    a.margin.left = Clamped(a.margin.left - (a.labelWidth + DrawingMetrics.LabelGap));
}

void UpdateAxisLineRecord(GObj* axis) {
  // The margin is added to the bounds this call leaves, so the loop below must not be run again on
  // its own: the bounds would grow each time.
  UpdateLineRecord(axis);
  if (!axis->defined) return;
  const Rect16 m = AxisGeometryOf(axis).margin;
  for (Rect16* r : {&axis->bounds, &axis->visibleBounds}) {
    r->left = Clamped(r->left + m.left);
    r->top = Clamped(r->top + m.top);
    r->right = Clamped(r->right + m.right);
    r->bottom = Clamped(r->bottom + m.bottom);
  }
}

void RelayoutAxis(GObj* axis) {
  // Comes first because the line record update reads the margin it stores.
  MeasureAxisLabelMargins(axis);
  if (axis->defined) UpdateAxisLineRecord(axis);
  MarkTickLabelTemplatesDirty(axis);
  AxisGeometryOf(axis).tickStamp = StaleStamp(axis);
}

bool StoreAxisTrigonometric(GObj* axis, bool trigonometric) {
  AxisGeometry& a = AxisGeometryOf(axis);
  if ((a.trigonometric != 0) == trigonometric) return false;
  // Only the flag changes here. Label format, margins and ticks depend on it, so they are out of
  // date until the axis is laid out again.
  a.trigonometric = trigonometric ? 1 : 0;
  return true;
}

void ApplyAxisLabelStyle(GObj* axis, const TextStyle& labelStyle) {
  AxisGeometry& a = AxisGeometryOf(axis);
  a.tickLabelStyle = labelStyle;
  // The count starts from the style passed in, so applying the same label style twice gives the
  // same last word, not one higher.
  int16_t& last = a.tickLabelStyle.word[kTextStyleWordCount - 1];
  last = static_cast<int16_t>(last + 1);
  RelayoutAxis(axis);
}

namespace {

// An axis the user has not named is called x when horizontal and y when vertical.
void NameAxisUnlessNamed(GObj* axis) {
  const bool horizontal = AxisGeometryOf(axis).horizontal != 0;
  const std::u16string name = GroupString(kAxisNameGroup, horizontal ? kHorizontalAxisName : kVerticalAxisName);
  TextServices().SetLabelUnlessGiven(axis, name.c_str());
}

}  // namespace

int InitAxisData(GObj* axis, void* pair) {
  AxisGeometry& a = AxisGeometryOf(axis);
  // Without a pair the axis starts horizontal and not trigonometric, until FlattenAxisData reads
  // the real flags.
  AxisInitPair p{1, 0};
  if (pair) std::memcpy(&p, pair, sizeof p);
  a.horizontal = p.horizontal ? 1 : 0;
  a.trigonometric = p.trigonometric ? 1 : 0;
  a.labelCacheBase = kLabelCacheBaseStart;
  ForgetLabelExtents(a);
  // The class part is not cleared before its data is made: the templates start out unparsed.
  for (TickLabelTemplate& t : a.templates) t = {};
  // Needs the flags, the cache and the emptied templates above, since it measures labels and marks
  // the templates dirty.
  ApplyAxisLabelStyle(axis, LabelStyleOf(axis));
  // An axis being read learns its direction from its stored data, and is named there.
  if (pair) NameAxisUnlessNamed(axis);
  return 1;
}

void AxisLabelStyleChanged(GObj* axis) {
  ApplyAxisLabelStyle(axis, LabelStyleOf(axis));
  TextServices().UpdateLabelPlacement(axis);
}

void FreeAxisData(GObj* axis) { FreeTickLabelTemplates(axis); }

ResultCode FlattenAxisData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  if (context->mode == kFlattenSize) {
    target.size = IsRecord(target) ? StoredAxisDataSize(context) : static_cast<uint32_t>(sizeof(AxisInitPair));
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  // Exactly one side must be a record; a transfer between two objects or two records is refused.
  if (IsRecord(source) == IsRecord(target)) return kFlattenMessageRefused;
  if (!IsRecord(source)) {
    if (!source.object || !target.cursor) return kFlattenMessageRefused;
    const AxisGeometry& a = AxisGeometryOf(source.object);
    const uint32_t room = FlattenBytesLeft(target);
    if (room < 2) return kFlattenRecordDamaged;
    StoreU16(target.cursor, a.horizontal ? 1 : 0);
    // The trigonometric flag needs both a format above 4 and four bytes of room. A horizontal
    // trigonometric axis is then stored as 1, 0, 1, 0; otherwise only the first two bytes are
    // written, and the result reports a loss if the flag was set.
    const bool withFlag = room >= 4 && StoredAxisDataSize(context) >= 4;
    if (withFlag) StoreU16(target.cursor + 2, a.trigonometric ? 1 : 0);
    AdvanceRecordSide(context, &target, withFlag ? 4 : 2);
    return !withFlag && a.trigonometric ? kFlattenInformationLost : kResultOk;
  }
  if (!target.object || !source.cursor) return kFlattenMessageRefused;
  const uint32_t left = FlattenBytesLeft(source);
  if (left < 2) return kFlattenRecordDamaged;
  AxisGeometry& a = AxisGeometryOf(target.object);
  a.horizontal = LoadU16(source.cursor) != 0 ? 1 : 0;
  // Reading goes by the bytes left, not the format version, so a two-byte record gives a plain
  // axis.
  a.trigonometric = left >= 4 && LoadU16(source.cursor + 2) != 0 ? 1 : 0;
  AdvanceRecordSide(context, &source, left >= 4 ? 4 : 2);
  // Runs once both flags are in place, as the label format, margin side and name depend on them.
  RelayoutAxis(target.object);
  NameAxisUnlessNamed(target.object);
  return kResultOk;
}

int GetAxisUnitPoint(const GObj* axis, GObj** point) {
  if (axis->constraintIndex != Method::kAxisByUnitPoint) return 0;
  GObj* unit = ParentObjectAt(axis, 1);
  if (!unit) return 0;
  // The second parent may be any point, so its own construction decides. On a 0 result the output
  // is left untouched, and a null output just asks the question.
  const ConstraintIndex m = unit->constraintIndex;
  if (m != Method::kUnitPointHorizontal && m != Method::kUnitPointVertical && m != Method::kUnitPointSquare &&
      m != Method::kUnitPointRectangular && m != Method::kUnitPointRectangularOnAxes)
    return 0;
  if (point) *point = unit;
  return 1;
}

GObj* CircleCentreOf(const GObj* object) {
  // An arc on a circle has the circle's centre; its chain of circles is short but bounded all the same.
  for (int depth = 0; object && depth < 64; ++depth) {
    // A circle or arc built on a centre has it as first parent; an arc on a circle passes the
    // question to its own first parent. Any other construction ends with null.
    const ConstraintIndex m = object->constraintIndex;
    if (m == Method::kCircleByCentreAndPoint || m == Method::kCircleByCentreAndRadius || m == Method::kArcByCentre)
      return ParentObjectAt(object, 0);
    if (m != Method::kArcOnCircle) return nullptr;
    object = ParentObjectAt(object, 0);
  }
  return nullptr;
}

int SameCircleCentre(const GObj* a, const GObj* b) {
  const GObj* centre = CircleCentreOf(a);
  // Compares the point objects, not positions: two different points at the same place do not
  // count, nor do two objects without a centre.
  return centre && centre == CircleCentreOf(b) ? 1 : 0;
}

GObjClass AxisClassOps() {
  const GObjClass straight = StraightClassOps();
  // Operations not assigned below stay null. Those taken from the straight class work because an
  // axis's class part begins with the straight one.
  GObjClass ops{};
  ops.ObjectSize = kAxisObjectSize;
  ops.Draw = DrawAxisObject;
  ops.DrawSelected = DrawAxisObjectSelected;
  ops.DrawScaled = DrawAxisScaled;
  ops.HitTest = straight.HitTest;
  ops.IntersectsRect = straight.IntersectsRect;
  ops.InitData = InitAxisData;
  ops.FreeData = FreeAxisData;
  ops.MapGeometry = straight.MapGeometry;
  ops.FlattenData = FlattenAxisData;
  ops.LabelFollowsObject = AxisLabelFollows;
  ops.DefaultStyleSlot = AxisStyleSlot;
  ops.LabelAnchor = straight.LabelAnchor;
  ops.PathDomain = straight.PathDomain;
  ops.PathPoint = straight.PathPoint;
  ops.PathDomainInRect = straight.PathDomainInRect;
  ops.PathNearest = straight.PathNearest;
  ops.PathRandomPoint = straight.PathRandomPoint;
  return ops;
}

std::span<const MethodOps> AxisMethodOps() { return kAxisMethods; }

PathInterfaceRecord AxisPathInterface() {
  // Starts from the line's record and replaces just the two normalised operations, which must stay
  // inverses of each other.
  PathInterfaceRecord r = StraightPathInterface(PathKind::kAxis);
  r.NormalisedNearestParameter = AxisNormalisedNearest;
  r.PointAtNormalisedParameter = AxisPointAtNormalised;
  return r;
}
