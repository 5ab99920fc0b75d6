/*
 * Sums up the current selection in one shared record, gCensus, and answers the questions the rule
 * programs ask about it. TakeSelectionCensus walks the selection once, adds the genus counts up to
 * their parents, derives the flags and stamps the record with the sketch and its change counter.
 * The predicates then read that record or walk the selection of the recorded sketch again, so a
 * census has to come first. Collinearity and path intersections are worked out on first demand and
 * kept until the next census. The record's signature also decides when the status line is prompted
 * again.
 */
#include "interact/menus/selection_census.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/menus/census_services.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genus_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

// Zero before the first census, so the recorded sketch is null and walks over its selection find
// nothing.
SelectionCensus gCensus = {};
// The Shift state the census copies into flag 0.
int gShiftHeld = 0;
// What the status line was last told about: the tool's status callback and the selection signature.
struct StatusRecord {
  // False until ScheduleStatusRefresh has run; until then a census does not prompt the status
  // line.
  bool recorded;
  const void* callback;
  uint32_t signature;
};
StatusRecord gStatus = {};

// The collinearity and arc-placement tolerance of the predicates.
constexpr double kPlacementTolerance = 0.0004;
// First-parent chains are followed at most this far.
constexpr int kParentChainLimit = 1 << 20;

// Two kinds that change what a predicate asks: 20 makes RootConstruction look for a point on a
// path, 133 makes IterationDepthChangeable ask about going deeper.
constexpr int kLocusKind = 20;
constexpr int kMoreIterationsKind = 133;

// The selection, newest first.
GObj* FirstSelected(const Sketch* sketch) {
  // The head and the links may hold the marker kGObjUnlinked, which is no object. Both helpers
  // turn it into null, so loops need one end test only.
  GObj* head = sketch ? sketch->selectionHead : nullptr;
  return head == kGObjUnlinked ? nullptr : head;
}
GObj* NextSelected(const GObj* object) {
  GObj* next = object->nextSelected;
  return next == kGObjUnlinked ? nullptr : next;
}

// After the roll-up in TakeSelectionCensus a count includes the descendants of the genus, which
// the derived flags rely on.
uint32_t Count(GenusIndex g) { return ToU32(g) < kCensusGenusCount ? gCensus.counts[ToU32(g)] : 0; }

bool IsMeasurementGenus(GenusIndex g, GenusIndex top) { return !IsCompoundGenus(g) && GenusIsA(g, top); }

bool IsFreePointOrParameter(const GObj* object) {
  if (object->constraintIndex != Method::kFree && object->constraintIndex != Method::kPointOnPath) return false;
  if (object->classIndex == ObjClass::kPoint) return true;
  return object->classIndex == ObjClass::kCalculation && CensusKindServices().CalculationKind(object) == 4;
}

// Geometric objects other than transformed pictures, parameters, and pictures that carry their flag.
bool IsAnimatable(const GObj* object) {
  const GenusIndex g = object->genus;
  if (!IsCompoundGenus(g) && GenusIsA(g, Genus::kTransformedPicture)) return false;
  return IsGeometricObject(object) != 0;
}

bool HasListElements(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count > 0;
}

bool PositionOf(const GObj* object, PointD* out) {
  // A class without a Position operation has no position, and callers treat that as a failed test.
  PositionOp position = GObjClassOf(object->classIndex).Position;
  return position && position(object, out);
}

// The bounding kind of a straight object: line, ray or segment by its genus.
int StraightKind(const GObj* object) {
  // A compound genus falls through to the line kind, the one without end points.
  GenusIndex g = object->genus;
  if (!IsCompoundGenus(g)) {
    if (GenusIsA(g, Genus::kSegment)) return kSegmentKind;
    if (GenusIsA(g, Genus::kRay)) return kRayKind;
  }
  return kLineKind;
}

bool IsStraight(const GObj* object) { return object->classIndex == ObjClass::kStraight; }
// An axis is a line to the intersection commands: it meets other straight objects, circles and arcs.
bool IsStraightOrAxis(const GObj* object) { return IsStraight(object) || object->classIndex == ObjClass::kAxis; }

bool CanBeLabelled(const Sketch* sketch, const GObj* object) {
  // An index within 0..pendingCount - 1 makes the object labellable whatever its class.
  if (object->pendingGroup != -1 && object->pendingGroup >= 0 && object->pendingGroup < sketch->pendingCount)
    return true;
  if (CommandHostServices().HasLabelPage(object->classIndex)) return true;
  return object->classIndex == ObjClass::kPlot && CensusKindServices().PlotMode(object) == 1;
}

void CaptureTextFormat(const GObj* object) {
  // The first object's format is copied whole; each later object zeroes the words in which it
  // differs, so what remains is what all of them share.
  if (!gCensus.flags[CensusFlag::kTextFormatCaptured]) {
    std::memcpy(gCensus.textFormat, object->textStyle, sizeof gCensus.textFormat);
    gCensus.flags[CensusFlag::kTextFormatCaptured] = 1;
    return;
  }
  bool colourDiffers = false;
  for (int w = 0; w < kTextFormatWords; ++w) {
    if (gCensus.textFormat[w] == object->textStyle[w]) continue;
    gCensus.textFormat[w] = 0;
    // Words 7 to 9 form one colour and stand or fall together. Colours 10, 20, 30 and 10, 20, 99
    // give 0, 0, 0, since 10, 20, 0 would be a colour neither object has.
    if (w >= 7) colourDiffers = true;
  }
  if (colourDiffers) gCensus.textFormat[7] = gCensus.textFormat[8] = gCensus.textFormat[9] = 0;
}

// What a census carries over a pass over the selection.
struct CensusPass {
  // The "all" answers start true and are only ever cleared, so they stay true for an empty
  // selection.
  bool allTraced = true;
  bool allLabelsShown = true;
  bool allMeasurementsFinite = true;
  bool freePointOrParameter = false;
};

void ExamineSelected(const Sketch* sketch, GObj* object, CensusPass& pass) {
  // Adds one object to the census. It relies on the flags having been reset and the motion states
  // updated by TakeSelectionCensus, and counts the object under its own genus only; the ancestors
  // are added after the pass.
  const GObjClass& row = GObjClassOf(object->classIndex);
  const GenusIndex g = object->genus;
  uint32_t* flags = gCensus.flags;
  // This entry of the flags is a number, not a 0 or 1. An object whose genus lies outside the
  // count table is still counted here.
  flags[CensusFlag::kSelectedCount] += 1;
  if (ToU32(g) < kCensusGenusCount) gCensus.counts[ToU32(g)] += 1;

  // A measurement counts as finite only with a value that is a number and not infinite.
  if (IsMeasurementGenus(g, Genus::kMeasurement)) {
    double value = 0;
    if (!object->defined || !row.ObjectValue || !row.ObjectValue(object, &value) || !std::isfinite(value))
      pass.allMeasurementsFinite = false;
  }
  if (IsFreePointOrParameter(object)) pass.freePointOrParameter = true;
  if (object->constraintIndex == Method::kParametricColour) flags[CensusFlag::kSomeParametricColour] = 1;
  // kNone means that no object has been seen yet, so the first genus is taken as it is.
  gCensus.commonGenus = gCensus.commonGenus == Genus::kNone ? g : CommonGenus(gCensus.commonGenus, g);

  // A class without StyleCaps counts as untraceable and leaves the colour and style entries alone.
  const uint32_t caps = row.StyleCaps ? row.StyleCaps(object) : 0;
  // Only stroked objects can clear allTraced; an object without a stroke does not stand in the
  // way.
  if (caps & kStyleStroked) {
    flags[CensusFlag::kSomeTraceable] = 1;
    if (object->traced)
      flags[CensusFlag::kSomeTraced] = 1;
    else
      pass.allTraced = false;
  } else {
    flags[CensusFlag::kSomeUntraceable] = 1;
  }
  if (caps & kStyleColour) {
    // Only the low 24 bits are compared; the top byte does not make two colours differ.
    const uint32_t rgb = object->colour & 0xFFFFFF;
    if (!gCensus.someColour) {
      gCensus.someColour = 1;
      gCensus.coloursAgree = 1;
      gCensus.colourRgb = rgb;
    } else if (rgb != gCensus.colourRgb) {
      // Never set back to 1 within a pass, because only the first coloured object sets it.
      gCensus.coloursAgree = 0;
    }
  }
  // The range tests keep an odd style value from writing outside the presence tables.
  if ((caps & kStyleLineStyle) && object->lineStyle >= 0 && object->lineStyle < 3)
    gCensus.lineStylePresent[object->lineStyle] = 1;
  if ((caps & kStyleLineWeight) && object->lineWeight >= 0 && object->lineWeight < 4)
    gCensus.lineWidthPresent[object->lineWeight] = 1;
  if ((caps & kStylePointStyle) && object->pointStyle >= 0 && object->pointStyle < 4)
    gCensus.pointStylePresent[object->pointStyle] = 1;

  // State 2 is moving enough for "some" but not for "all", which needs 3 or more in every object.
  if (object->motionState >= 2) flags[CensusFlag::kSomeMoving] = 1;
  if (object->motionState < 3) flags[CensusFlag::kAllMoving] = 0;

  // Once one object has failed, the others need not be asked.
  if (flags[CensusFlag::kAllLabellable] && !CanBeLabelled(sketch, object)) flags[CensusFlag::kAllLabellable] = 0;

  // Decides whether the object contributes a text format. A shown label does; a hidden one does
  // only on an axis, and also clears allLabelsShown. Objects without a following label contribute
  // by their text kind.
  bool capture = false;
  if (row.LabelFollowsObject && row.LabelFollowsObject(object)) {
    flags[CensusFlag::kSomeLabel] = 1;
    if (TextServices().IsLabelShown(object)) {
      capture = true;
    } else {
      pass.allLabelsShown = false;
      capture = row.TextKind == TextKind::kAxis;
    }
  } else {
    capture = row.TextKind >= TextKind::kCaption && row.TextKind <= TextKind::kAxis;
  }
  if (capture)
    CaptureTextFormat(object);
  else
    flags[CensusFlag::kAllTakeTextFormat] = 0;

  if (HasListElements(object->parents)) flags[CensusFlag::kSomeParents] = 1;
  if (HasListElements(object->children)) flags[CensusFlag::kSomeChildren] = 1;
  if (object->classIndex == ObjClass::kPlot) flags[CensusFlag::kSomePlot] = 1;
  if (IsAnimatable(object)) {
    gCensus.animatableCount += 1;
    gCensus.animatableGenus = gCensus.animatableGenus == Genus::kNone ? g : CommonGenus(gCensus.animatableGenus, g);
  }
}

bool TwoPointsApart(const Sketch* sketch) {
  GObj* a = FirstSelected(sketch);
  GObj* b = a ? NextSelected(a) : nullptr;
  PointD pa{}, pb{};
  if (!b || !PositionOf(a, &pa) || !PositionOf(b, &pb)) return false;
  // An exact comparison: any difference in a coordinate counts as apart.
  return pa.x != pb.x || pa.y != pb.y;
}

uint32_t SignatureOf(const SelectionCensus& census) {
  const auto sketchBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(census.sketch) >> 4);
  // Genus 5 with 3 objects gives 0x00050003 before the sketch's address bits are mixed in. Only
  // the low 16 bits of the count take part, so that it cannot run into the genus.
  return ((ToU32(census.commonGenus) << 16) | (census.flags[CensusFlag::kSelectedCount] & 0xFFFF)) ^ sketchBits;
}

// The first three selected points (class 1), newest first; false when there are fewer.
bool FirstThreePoints(PointD points[3]) {
  int found = 0;
  for (GObj* o = FirstSelected(gCensus.sketch); o && found < 3; o = NextSelected(o)) {
    if (o->classIndex != ObjClass::kPoint) continue;
    // A point without a position fails the whole search; it is not skipped in favour of an older
    // one.
    if (!PositionOf(o, &points[found])) return false;
    ++found;
  }
  return found == 3;
}

// Predicates 1 and 3: the three points on one line, measured from the middle one; cached until the next
// census.
void ComputeCollinearity() {
  if (gCensus.flags[CensusFlag::kCollinearityComputed]) return;
  // Set before the work, so a failure is remembered as well and both answers stay 0 until the next
  // census.
  gCensus.flags[CensusFlag::kCollinearityComputed] = 1;
  gCensus.collinear = 0;
  gCensus.straightAngle = 0;
  PointD p[3];
  if (!FirstThreePoints(p)) return;
  int side = 1;
  double t = 0;
  if (!ProjectPointOnLine(p[2], nullptr, &side, &t, p[0], p[1], nullptr, nullptr)) return;
  gCensus.collinear = side == 0 ? 1 : 0;
  // Needs collinear as well as a negative t, so predicate 3 never holds where predicate 1 does
  // not.
  gCensus.straightAngle = gCensus.collinear && t < 0 ? 1 : 0;
}

bool CircleOf(const GObj* object, CircleShape* shape) { return CensusKindServices().CircleShapeOf(object, shape) != 0; }

// Predicate 2: the selected points can be placed on one circle as an arc.
int ArcPlacement() {
  const Sketch* sketch = gCensus.sketch;
  const GObj* circle = nullptr;
  // With several circles selected the newest one is used.
  for (GObj* o = FirstSelected(sketch); o && !circle; o = NextSelected(o))
    if (o->classIndex == ObjClass::kCircle) circle = o;
  if (circle) {
    CircleShape shape{};
    if (!CircleOf(circle, &shape)) return 0;
    const double r = shape.radius;
    for (GObj* o = FirstSelected(sketch); o; o = NextSelected(o)) {
      if (o->classIndex != ObjClass::kPoint) continue;
      PointD p{};
      if (!PositionOf(o, &p)) return 0;
      const double dx = p.x - shape.centre.x, dy = p.y - shape.centre.y;
      // Since d² - r² = (d - r)(d + r), about 2r(d - r) near the circle, this asks for |d - r|
      // below roughly 0.0004 without a square root. For r = 5 the bound is 0.004: distance 5.0003
      // gives 0.003 and passes, 5.0005 gives 0.005 and fails. The negated form also rejects a
      // value that is not a number.
      if (!(std::fabs(dx * dx + dy * dy - r * r) < 2 * kPlacementTolerance * r)) return 0;
    }
    return 1;
  }
  // Without a circle: the earliest point is the centre and the next earliest gives the radius.
  const GObj* earliest = nullptr;
  const GObj* second = nullptr;
  for (GObj* o = FirstSelected(sketch); o; o = NextSelected(o)) {
    if (o->classIndex != ObjClass::kPoint) continue;
    // The walk runs from newest to oldest, so the last two assignments win: points picked as P1,
    // P2, P3 end with earliest P1 and second P2.
    second = earliest;
    earliest = o;
  }
  // Fewer than two points cannot contradict a circle. How many points are needed is not checked
  // here.
  if (!second) return 1;
  PointD centre{}, onCircle{};
  if (!PositionOf(earliest, &centre) || !PositionOf(second, &onCircle)) return 0;
  const double r2 =
      (onCircle.x - centre.x) * (onCircle.x - centre.x) + (onCircle.y - centre.y) * (onCircle.y - centre.y);
  for (GObj* o = FirstSelected(sketch); o; o = NextSelected(o)) {
    if (o->classIndex != ObjClass::kPoint || o == earliest || o == second) continue;
    PointD p{};
    if (!PositionOf(o, &p)) return 0;
    const double d = (p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y) - r2;
    // Both sides squared, the same tolerance as above with only r² at hand. If the centre and the
    // second point coincide, r² is 0 and any further point fails the strict comparison.
    if (!(d * d < 4 * r2 * kPlacementTolerance * kPlacementTolerance)) return 0;
  }
  return 1;
}

// The two selected objects, newest first; false unless exactly two are selected.
bool SelectedPair(GObj** first, GObj** second) {
  GObj* a = FirstSelected(gCensus.sketch);
  GObj* b = a ? NextSelected(a) : nullptr;
  // On false the two outputs are left as they were, so callers must test the result first.
  if (!b || NextSelected(b)) return false;
  *first = a;
  *second = b;
  return true;
}

int StraightsIntersect(const GObj* a, const GObj* b) {
  PointD point{};
  double params[2] = {};
  return IntersectLines(*LineRecordOf(a), *LineRecordOf(b), StraightKind(b), StraightKind(a), &point, params) ? 1 : 0;
}

// Predicate 22: two straight objects sharing a usable end point, and at most one other object lying there.
int SharedVertex() {
  const GObj* straights[2] = {};
  const GObj* other = nullptr;
  int straightCount = 0;
  for (GObj* o = FirstSelected(gCensus.sketch); o; o = NextSelected(o)) {
    if (IsStraight(o)) {
      // A third straight object or a second object of another class ends the test, so at most
      // three objects can pass.
      if (straightCount == 2) return 0;
      straights[straightCount++] = o;
    } else {
      if (other) return 0;
      other = o;
    }
  }
  if (straightCount != 2) return 0;
  PointD farA{}, farB{}, shared{};
  if (!MatchSharedEndpoint(*LineRecordOf(straights[0]), StraightKind(straights[0]), *LineRecordOf(straights[1]),
                           StraightKind(straights[1]), &farB, &shared, &farA))
    return 0;
  if (!other) return 1;
  PointD at{};
  // Compared exactly, without a tolerance: the object has to lie at the very coordinates of the
  // shared end.
  return PositionOf(other, &at) && at.x == shared.x && at.y == shared.y ? 1 : 0;
}

bool IsParameterGenus(GenusIndex g) {
  return !IsCompoundGenus(g) && (GenusIsA(g, Genus::kParameter) || GenusIsA(g, Genus::kDistanceParameter) ||
                                 GenusIsA(g, Genus::kAngleParameter));
}

// Predicate 23: newest first, pairs of a point and a point, or of a measurement and a parameter.
int ConsecutivePairs() {
  for (GObj* o = FirstSelected(gCensus.sketch); o;) {
    GObj* partner = NextSelected(o);
    // An odd number of objects leaves one without a partner and fails; an empty selection passes.
    if (!partner) return 0;
    const bool points = o->classIndex == ObjClass::kPoint && partner->classIndex == ObjClass::kPoint;
    // The order inside a pair matters: the measurement is the newer object, the parameter the one
    // selected before it.
    const bool measured = IsMeasurementGenus(o->genus, Genus::kMeasurementText) && IsParameterGenus(partner->genus);
    if (!points && !measured) return 0;
    o = NextSelected(partner);
  }
  return 1;
}

// Predicate 13: every selected object an iterated image of a point under a rule with one map.
int IteratedPointImages() {
  for (GObj* o = FirstSelected(gCensus.sketch); o; o = NextSelected(o)) {
    if (o->classIndex != ObjClass::kIteratedImage) return 0;
    // Parent 0 is taken as the object that was iterated and parent 1 as the rule; both must exist
    // and have the expected class.
    const GObj* pre = ParentObjectAt(o, 0);
    const GObj* rule = ParentObjectAt(o, 1);
    if (!pre || pre->classIndex != ObjClass::kPoint || !rule || rule->classIndex != ObjClass::kIterationRule) return 0;
    if (CensusKindServices().IterationMapCount(rule) != 1) return 0;
  }
  return 1;
}

// Predicate 14: some selected iteration can change its depth in the asking kind's direction.
int IterationDepthChangeable(int kind) {
  // 1 asks whether the depth can grow, -1 whether it can shrink; one object that can is enough.
  const int direction = kind == kMoreIterationsKind ? 1 : -1;
  for (GObj* o = FirstSelected(gCensus.sketch); o; o = NextSelected(o))
    if (CensusKindServices().CanChangeIterationDepth(o, direction)) return 1;
  return 0;
}

// Predicate 15: a measurement first, then free points and parameters only.
int MeasurementThenFreeObjects() {
  // The list begins with the newest object, so the measurement has to be selected last. A
  // measurement on its own passes.
  GObj* first = FirstSelected(gCensus.sketch);
  if (!first || !IsMeasurementGenus(first->genus, Genus::kMeasurement)) return 0;
  for (GObj* o = NextSelected(first); o; o = NextSelected(o))
    if (!IsFreePointOrParameter(o)) return 0;
  return 1;
}

// Predicates 17 and 18: the first selected object's construction, seen through parametric colours.
int RootConstruction(int kind) {
  const GObj* o = FirstSelected(gCensus.sketch);
  if (!o) return 0;
  for (int steps = 0; o->constraintIndex == Method::kParametricColour; ++steps) {
    const GObj* parent = ParentObjectAt(o, 0);
    // The step limit ends the walk with 0 if the parents should form a loop.
    if (!parent || steps >= kParentChainLimit) return 0;
    o = parent;
  }
  // Kind 20 accepts a point on a path, any other kind a free object.
  return o->constraintIndex == (kind == kLocusKind ? Method::kPointOnPath : Method::kFree) ? 1 : 0;
}

// Predicate 19: the straight object of the two meets the polygon.
int LineMeetsPolygon() {
  GObj *a = nullptr, *b = nullptr;
  if (!SelectedPair(&a, &b)) return 0;
  // Puts the straight object into a. If neither is straight, the next test gives 0.
  if (!IsStraight(a)) std::swap(a, b);
  if (!IsStraight(a) || !a->defined || !b->defined) return 0;
  return CensusKindServices().LineMeetsPolygon(a, b) ? 1 : 0;
}

int CachedPathIntersections() {
  // -2 means not asked since the last census, -1 no answer, 0 and above the count. Results below
  // -1 are raised to -1, so that the service's answer is never mistaken for -2 and asked for
  // again.
  if (gCensus.intersectionCount == -2) {
    GObj *a = nullptr, *b = nullptr;
    gCensus.intersectionCount = SelectedPair(&a, &b) ? CensusKindServices().PathIntersectionCount(a, b) : -1;
    if (gCensus.intersectionCount < -1) gCensus.intersectionCount = -1;
  }
  return gCensus.intersectionCount;
}

int CaptionEditBits() { return static_cast<int>(CensusTextServices().CaptionEditState(gCensus.sketch)); }

}  // namespace

const SelectionCensus& CurrentSelectionCensus() { return gCensus; }

void SetCensusMarkerEnds(int32_t endStyle, int32_t direction) {
  // A census sets these back to 4 and 3, so this has to be called after it.
  gCensus.markerEndStyle = endStyle;
  gCensus.markerDirection = direction;
}

void SetCensusShiftFlag(int held) {
  // Kept outside the census too, so that the next census can copy it in; the flag is also written
  // at once for rules that run before then.
  gShiftHeld = held ? 1 : 0;
  gCensus.flags[CensusFlag::kShift] = static_cast<uint32_t>(gShiftHeld);
}

void TakeSelectionCensus() {
  uint32_t* flags = gCensus.flags;
  flags[CensusFlag::kMotionBarShown] = CommandHostServices().MotionBarVisible() ? 1 : 0;
  CommandHostServices().UpdateScriptViewStep();

  Sketch* sketch = CurrentSketch();
  if (!sketch) {
    // Without a sketch only the motion bar flag and this one are brought up to date. Counts,
    // styles and the other flags keep their earlier values, so readers have to look at kNoSketch
    // first, as InterpretRuleProgram does.
    flags[CensusFlag::kNoSketch] = 1;
    CommandHostServices().UpdateColorMenuChecks(0, 0, 0);
    return;
  }

  // The tables are cleared here but the flags are not cleared as a whole. A flag added later needs
  // its own assignment below, or it carries over from the previous selection.
  std::memset(gCensus.counts, 0, sizeof gCensus.counts);
  std::memset(gCensus.lineStylePresent, 0, sizeof gCensus.lineStylePresent);
  std::memset(gCensus.lineWidthPresent, 0, sizeof gCensus.lineWidthPresent);
  std::memset(gCensus.pointStylePresent, 0, sizeof gCensus.pointStylePresent);
  std::memset(gCensus.textFormat, 0, sizeof gCensus.textFormat);
  gCensus.commonGenus = Genus::kNone;
  gCensus.animatableGenus = Genus::kNone;
  gCensus.animatableCount = 0;
  gCensus.someColour = 0;
  gCensus.coloursAgree = 0;
  gCensus.colourRgb = 0;

  GObj* head = FirstSelected(sketch);
  const bool notEmpty = head != nullptr;
  flags[CensusFlag::kSelectedCount] = 0;
  flags[CensusFlag::kOneCalculation] =
      notEmpty && !NextSelected(head) && head->classIndex == ObjClass::kCalculation ? 1 : 0;
  // The pass can only clear this flag and the next, so they start at 1 when there is something to
  // examine and at 0 when there is not.
  flags[CensusFlag::kAllTakeTextFormat] = notEmpty ? 1 : 0;
  flags[CensusFlag::kAllLabellable] = notEmpty ? 1 : 0;
  flags[CensusFlag::kTextFormatCaptured] = 0;
  flags[CensusFlag::kSomeParametricColour] = 0;
  flags[CensusFlag::kSomeMoving] = 0;
  flags[CensusFlag::kSomeAnimatable] = 0;
  // Starts at 1 without a look at the selection, so it stays 1 when nothing is selected.
  flags[CensusFlag::kAllMoving] = 1;
  // The "some ..." flags describe this selection only.
  for (int f :
       {CensusFlag::kSomeColour, CensusFlag::kSomeTraced, CensusFlag::kSomeLabel, CensusFlag::kSomeParents,
        CensusFlag::kSomeChildren, CensusFlag::kSomeTraceable, CensusFlag::kSomeUntraceable, CensusFlag::kSomePlot})
    flags[f] = 0;

  // Comes before the pass because ExamineSelected reads each object's motion state.
  MotionServices().UpdateMotionStates(sketch);

  CensusPass pass;
  for (GObj* o = head; o; o = NextSelected(o)) ExamineSelected(sketch, o, pass);

  // Adds each count to its parent, highest index first. This needs every parent to have a lower
  // index than its children, so that a count is complete before it is passed on: were 5 the parent
  // of 9 and 2 the parent of 5, two objects of genus 9 would reach 5 and then 2. Stopping at 1
  // also keeps the unsigned index from wrapping.
  for (uint32_t g = kCensusGenusCount - 1; g >= 1; --g) {
    const uint32_t parent = ToU32(GenusTable[g].Parent);
    if (parent < kCensusGenusCount) gCensus.counts[parent] += gCensus.counts[g];
  }

  const uint32_t objects = Count(Genus::kObject);
  const uint32_t placed = Count(Genus::kPointLike) + Count(Genus::kGeometricPath) + Count(Genus::kPicture);
  flags[CensusFlag::kAllTraced] = pass.allTraced ? 1 : 0;
  flags[CensusFlag::kSomeColour] = gCensus.someColour ? 1 : 0;
  flags[CensusFlag::kAllLabelsShown] = pass.allLabelsShown ? 1 : 0;
  flags[CensusFlag::kMeasurementsFinite] = pass.allMeasurementsFinite ? 1 : 0;
  // Holds when nothing lies outside the listed groups and at least one object is placed. Two
  // points and one text give 3 = 2 + 1 and hold; a text alone fails because placed is 0.
  flags[CensusFlag::kTransformable] = placed >= 1 && objects == placed + Count(Genus::kText) + Count(Genus::kMarker);
  flags[CensusFlag::kPointsPathsPictures] =
      objects >= 1 && objects == Count(Genus::kPointLike) + Count(Genus::kPath) + Count(Genus::kPicture);
  flags[CensusFlag::kSomePointOrPath] = Count(Genus::kPointLike) + Count(Genus::kGeometricPath) >= 1;
  flags[CensusFlag::kSomeAnimatable] = gCensus.animatableCount > 0;
  flags[CensusFlag::kFreePointOrParameter] = pass.freePointOrParameter && gCensus.commonGenus != Genus::kNone;
  int32_t form = -1;
  // 0 only when a marked coordinate system is found and its form is 0; with none marked the flag
  // is 1.
  flags[CensusFlag::kNotPolar] = CensusKindServices().MarkedCoordinateSystem(sketch, &form) && form == 0 ? 0 : 1;
  // The counts come first, so positions are compared only when the selection is exactly two
  // points.
  flags[CensusFlag::kTwoPointsApart] = objects == 2 && Count(Genus::kPoint) == 2 && TwoPointsApart(sketch);
  const uint32_t activity = MotionServices().ActivityWord();
  flags[CensusFlag::kMotionsRunning] = (activity & kActivityMotionsRunning) ? 1 : 0;
  flags[CensusFlag::kMotionsPaused] = (activity & kActivityPaused) ? 1 : 0;
  flags[CensusFlag::kAnyMotionRunning] = MotionServices().RunningMotionCount() != 0;
  flags[CensusFlag::kShift] = static_cast<uint32_t>(gShiftHeld);
  flags[CensusFlag::kNoSketch] = 0;
  // Lets ComputeCollinearity work again for the new selection.
  flags[CensusFlag::kCollinearityComputed] = 0;

  // While a caption is being edited the colour menu's check marks are left as they are.
  if (!(CensusTextServices().CaptionEditState(sketch) & kCaptionBeingEdited))
    CommandHostServices().UpdateColorMenuChecks(gCensus.someColour, gCensus.coloursAgree, gCensus.colourRgb);

  gCensus.sketch = sketch;
  // CensusGenus compares this with the sketch's counter to notice that the census is out of date.
  gCensus.stamp = sketch->changeCounter;
  // Must follow the pass and the assignment of sketch, since the signature is made from the genus,
  // the count and the sketch.
  gCensus.signature = SignatureOf(gCensus);
  gCensus.intersectionCount = -2;
  gCensus.markerEndStyle = 4;
  gCensus.markerDirection = 3;
  // A selection that changed while the pointer stood still (an Undo, a command) is told to the status line
  // too, so that its selection phrase never names objects no longer selected.
  if (gStatus.recorded && gStatus.signature != gCensus.signature) {
    gStatus.signature = gCensus.signature;
    CommandHostServices().QueueStatusPrompt();
  }
}

bool CensusGenus(GenusIndex* genus, int* plural) {
  const Sketch* sketch = CurrentSketch();
  const uint32_t count = gCensus.flags[CensusFlag::kSelectedCount];
  // A census of another sketch, or one taken before the sketch last changed, gives no answer;
  // neither does an empty selection.
  if (!sketch || gCensus.sketch != sketch || gCensus.stamp != sketch->changeCounter || count == 0) return false;
  if (genus) *genus = gCensus.commonGenus;
  if (plural) *plural = count > 1 ? 1 : 0;
  return true;
}

// Unlike CensusGenus, this and CensusSelection hand out the record without asking whether it is
// still current.
void CensusAnimatable(GenusIndex* genus, uint32_t* count) {
  if (genus) *genus = gCensus.animatableGenus;
  if (count) *count = gCensus.animatableCount;
}

void CensusSelection(GenusIndex* genus, uint32_t* count) {
  if (genus) *genus = gCensus.commonGenus;
  if (count) *count = gCensus.flags[CensusFlag::kSelectedCount];
}

namespace {

constexpr int kStatusHintGroup = 16;
constexpr int kSelectedObjectPhrase = 41;
constexpr int kSelectedGenusPhrase = 42;
constexpr int kGenusNameGroup = 0;
constexpr size_t kPhraseLimit = 255;

}  // namespace

std::u16string GenusTitle(GenusIndex genus, int plural) {
  const uint32_t g = ToU32(genus);
  if (g == 0) return {};
  // Each genus has two neighbouring strings, singular then plural: genus 3 uses 4 and 5. Genus 0
  // would give a negative index and is turned away above.
  std::u16string forms = GroupString(kGenusNameGroup, static_cast<int>(2 * (g - 1)) + (plural ? 1 : 0));
  // Keeps the part before the first bar; without a bar, find gives npos and the whole string
  // stays.
  return forms.substr(0, forms.find(u'|'));
}

namespace {

void Fill(std::u16string& text, char16_t marker, const std::u16string& value) {
  const std::u16string key = {u'^', marker};
  // The search goes on behind the inserted value, so a value that itself contains the marker is
  // not replaced again and the loop ends.
  for (size_t at = text.find(key); at != std::u16string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
}

}  // namespace

std::u16string SelectionPhrase() {
  GenusIndex genus = Genus::kNone;
  int plural = 0;
  if (!CensusGenus(&genus, &plural)) return {};
  // Non-null only when exactly one object is selected; several objects are described by genus and
  // number.
  const GObj* single = plural ? nullptr : FirstSelected(gCensus.sketch);
  std::u16string text;
  if (single && CensusTextServices().CaptionState(single) > 1) {
    char16_t name[kPhraseLimit + 1] = {};
    CensusTextServices().ObjectName(single, name, static_cast<int>(kPhraseLimit + 1));
    name[kPhraseLimit] = 0;
    text = GroupString(kStatusHintGroup, kSelectedObjectPhrase);
    // The genus goes in before the object's name. The other way round, a name containing "^B"
    // would have that part replaced.
    Fill(text, u'B', GenusTitle(genus, 0));
    Fill(text, u'A', name);
  } else {
    text = GroupString(kStatusHintGroup, kSelectedGenusPhrase);
    Fill(text, u'A', GenusTitle(genus, plural));
    std::string digits = std::to_string(gCensus.flags[CensusFlag::kSelectedCount]);
    Fill(text, u'C', std::u16string(digits.begin(), digits.end()));
  }
  if (text.size() > kPhraseLimit) text.resize(kPhraseLimit);
  return text;
}

void ScheduleStatusRefresh(const void* statusCallback) {
  // Prompts again only when the callback or the signature differs from the last one told.
  if (gStatus.recorded && gStatus.callback == statusCallback && gStatus.signature == gCensus.signature) return;
  gStatus = {true, statusCallback, gCensus.signature};
  CommandHostServices().QueueStatusPrompt();
}

// Afterwards the next ScheduleStatusRefresh always prompts, and until then a census does not.
void ResetStatusRefresh() { gStatus = {}; }

// Answers with exactly 0 or 1. An unknown number gives 0, so a "holds" test on it fails and a
// "does not hold" test passes.
int CensusPredicate(int predicate, RuleQuery query) {
  const uint32_t* flags = gCensus.flags;
  switch (predicate) {
    case 0:
      // This predicate and 7 are there for their effect on the host: they always hold, so the
      // clause goes on.
      CommandHostServices().CheckLocusRelation(query.kind, query.slot);
      return 1;
    case 1:
      ComputeCollinearity();
      return gCensus.collinear;
    case 2:
      return ArcPlacement();
    case 3:
      ComputeCollinearity();
      return gCensus.straightAngle;
    case 4: {
      GObj *a = nullptr, *b = nullptr;
      return SelectedPair(&a, &b) && IsStraightOrAxis(a) && IsStraightOrAxis(b) ? StraightsIntersect(a, b) : 0;
    }
    case 5: {
      const GObj* first = FirstSelected(gCensus.sketch);
      return first && (first->constraintIndex == Method::kPlottedPoint ||
                       first->constraintIndex == Method::kPlottedPolarPoint)
                 ? 1
                 : 0;
    }
    case 6:
      // An empty selection is even too, so a clause that needs objects must also test a count.
      return flags[CensusFlag::kSelectedCount] % 2 == 0 ? 1 : 0;
    case 7:
      CommandHostServices().RefreshMotionBar();
      return 1;
    case 8:
      // Predicates 8 to 10 ask for the caption state each time; it is not part of the census and
      // may change between two of them.
      return (CaptionEditBits() & kCaptionBeingEdited) ? 1 : 0;
    case 9:
      return (CaptionEditBits() & kCaptionTextBeingEdited) ? 1 : 0;
    case 10: {
      const int bits = CaptionEditBits();
      return (bits & kCaptionBeingEdited) && (bits & kCaptionSelectionNotEmpty) ? 1 : 0;
    }
    case 11: {
      int32_t form = 0;
      return CensusKindServices().MarkedCoordinateSystem(gCensus.sketch, &form) ? 1 : 0;
    }
    case 12: {
      const GObj* first = FirstSelected(gCensus.sketch);
      return first && CensusKindServices().BelongsToCoordinateSystem(first) ? 1 : 0;
    }
    case 13:
      return IteratedPointImages();
    case 14:
      return IterationDepthChangeable(query.kind);
    case 15:
      return MeasurementThenFreeObjects();
    case 16: {
      const GObj* first = FirstSelected(gCensus.sketch);
      return first && CensusKindServices().TableEntryCount(first) > 3 ? 1 : 0;
    }
    case 17:
    case 18:
      return RootConstruction(query.kind);
    case 19:
      return LineMeetsPolygon();
    case 20:
      // An unknown count (-1) and a count of 0 fail both this predicate and 21.
      return CachedPathIntersections() == 1 ? 1 : 0;
    case 21:
      return CachedPathIntersections() > 1 ? 1 : 0;
    case 22:
      return SharedVertex();
    case 23:
      return ConsecutivePairs();
    default:
      return 0;
  }
}

// Takes the two newest objects and ignores older ones, unlike SelectedPair, which insists on
// exactly two.
int FirstTwoIntersectionCount() {
  GObj* a = FirstSelected(gCensus.sketch);
  GObj* b = a ? NextSelected(a) : nullptr;
  if (!b) return 0;
  // Plots go to the path service before any line or circle test; a negative answer from it becomes
  // 0.
  if (a->classIndex == ObjClass::kPlot || b->classIndex == ObjClass::kPlot)
    return std::max(0, static_cast<int>(CensusKindServices().PathIntersectionCount(a, b)));
  if (IsStraightOrAxis(a) && IsStraightOrAxis(b)) return StraightsIntersect(a, b);
  // Puts the straight object, if there is one, into a, so that b is the one that must have a
  // circle shape.
  if (IsStraightOrAxis(b)) std::swap(a, b);
  CircleShape second{};
  if (!CircleOf(b, &second)) return 0;
  int found = 0;
  PointD point{};
  // Each sign asks for one of the two possible intersections, so the count is between 0 and 2.
  for (int sign : {-1, 1}) {
    if (IsStraightOrAxis(a)) {
      double params[2] = {};
      found += IntersectLineCircle(*LineRecordOf(a), second, StraightKind(a), sign, &point, params) ? 1 : 0;
    } else {
      CircleShape first{};
      if (!CircleOf(a, &first)) return 0;
      found += IntersectCircles(first, second, sign, &point) ? 1 : 0;
    }
  }
  return found;
}
