// The construction tools' pointer handling: what the next click would give (the hover target), direction
// and grid snapping, the prompts, accepting givens by clicks and drags, the polygon rules and the restart of
// tracking after a construction.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "interact/custom_tools/tool_type.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tools_internal.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace {

// A given is not taken again until the pointer is this far from the press on either axis.
constexpr int kRestartDistance = 7;
// A point snaps to a grid point closer than this on both axes.
constexpr double kGridSnapDistance = 15;
// Positions are clamped to this before they are packed into 16-bit halves: 30000 fits below 32767
// and stays clear of -32768, which marks a missing press point.
constexpr double kCoordinateLimit = 30000;
// Used both as the hover kind and as the scheduled status prompt while Alt is held with no button
// down.
constexpr int32_t kHoverAltPress = 13;

// Prompt numbers of the tool prompt group.
namespace Prompt {
enum : int32_t {
  kConstruct = 0,
  kFromPoint = 2,
  kFromIntersection = 3,
  kFromPointOnPath = 4,
  kToPoint = 5,
  kToIntersection = 6,
  kToPointOnPath = 7,
  kAtPoint = 8,
  kOfIntersection = 9,
  kOnPath = 10,
};
}  // namespace Prompt

// The tool codes of the constructible genera: how many points they need and the construction that makes them.
struct ToolCodeRow {
  uint16_t parents;
  ConstraintIndex constraint;
};
// Indexed by the genus table's ToolCode, so the row order must match those codes; a code of 5 or
// more has no row. The parents value is also the starting value of clicksLeft; for a polygon that
// is a minimum, not an end.
constexpr ToolCodeRow kToolCodes[5] = {
    {2, Method::kSegment}, {2, Method::kRay}, {2, Method::kLine}, {2, Method::kCircleByCentreAndPoint},
    {3, Method::kPolygon},
};

// The pointer's state between constructions.
struct RestartState {
  uint32_t restartPoint = kNoPoint;  // the last point a construction tool handled while tracking
  // Set when a click ends a construction with the button still down. While it is set, moves start
  // nothing, and the next press or release begins tracking without placing a point.
  bool doubleClickMark = false;
};
RestartState gRestart;

// Null for a genus outside the table and for one whose code has no row, so callers must test the
// result before using it.
const ToolCodeRow* ToolCodeOf(GenusIndex genus) {
  if (!IsGenusInTable(genus)) return nullptr;
  const uint32_t code = GenusTable[ToU32(genus)].ToolCode;
  return code < std::size(kToolCodes) ? &kToolCodes[code] : nullptr;
}

// The test is a square with strict bounds: a pointer 6 away on both axes is still near, one 7 away
// on either axis is not.
bool Near(uint32_t a, uint32_t b) {
  const Point16 p = UnpackPoint(a), q = UnpackPoint(b);
  return std::abs(p.x - q.x) < kRestartDistance && std::abs(p.y - q.y) < kRestartDistance;
}

bool IsPoint(const GObj* object) { return object && GenusIsA(EffectiveGenus(object), Genus::kPoint); }

PointD PositionOf(const GObj* point) { return PointGeometryOf(point).position; }

// The construction pick filter: points and paths for a point given; in the first point of a construction
// also objects of the wanted genus.
int ConstructionPickFilter(GObj* object, const PickArguments*, uint32_t) {
  const ToolTracking& t = CurrentToolTracking();
  const GenusIndex genus = EffectiveGenus(object);
  // A given that no construction makes cannot be built from points, so points and paths are passed
  // over here unless they are of the wanted genus themselves.
  if (t.subState == TrackingSubState::kObject) return GenusIsA(genus, t.wantedGenus);
  if (IsPoint(object) || PathInterfaceOfObject(object)) return 1;
  return t.subState == TrackingSubState::kFirstPoint && GenusIsA(genus, t.wantedGenus) ? 1 : 0;
}

void ShowPrompt(GenusIndex genus, int32_t number, GObj* object) {
  const ToolPromptRequest request{genus, number, object};
  SetToolPrompt(&request);
}

// Moves the provisional point; defined says whether it is drawn.
void PlaceProvisionalPoint(PointD at, bool defined) {
  GObj* point = CurrentToolTracking().provisionalPoint;
  if (!point) return;
  // Invalidated once before the move and once after it, so that both the old place and the new one
  // are redrawn.
  InvalidateObject(point);
  SetPointPosition(point, at.x, at.y, 1, nullptr, 0);
  // Written after SetPointPosition, which is told the point is defined; a hidden provisional point
  // thus still has its position.
  point->defined = defined ? 1 : 0;
  RefreshPointBounds(point);
  InvalidateObject(point);
}

bool EdgesBuilt(const ToolTracking& t) {
  return t.wantedGenus == Genus::kPolygon && (t.tool == ToolType::kPolygon || t.tool == ToolType::kPolygonEdges);
}

// Makes the given of an on-path or intersection target: a new point (or the equal one that exists).
GObj* MakeTargetPoint(PointD at, uint16_t* status) {
  // Reads hoverKind here and hoverObject inside MakeProvisionalPoint, so the hover target must
  // still describe the clicked place when this is called.
  GObj* point = MakeProvisionalPoint(CurrentToolTracking().hoverKind, at, status);
  if (point) {
    RecomputeGObj(point, nullptr, 0);
    InvalidateObject(point);
  }
  return point;
}

// Clears the pointer as well, since cancelling would otherwise destroy the same point again.
// Preview objects that depend on the point have to go first.
void DestroyProvisionalPoint() {
  ToolTracking& t = MutableToolTracking();
  if (!t.provisionalPoint) return;
  InvalidateObject(t.provisionalPoint);
  DestroyGObj(t.provisionalPoint, 1, 1);
  t.provisionalPoint = nullptr;
}

// The result of a tool from its parents, recorded as entry 0 and previewed; 202 when the parents are refused.
int MakeResult(const ToolCodeRow& row, const std::vector<GObj*>& parents) {
  ToolTracking& t = MutableToolTracking();
  std::vector<GObjHandle> handles;
  for (GObj* p : parents) handles.push_back(p->handle);
  // Checked before the parent list is allocated, so a refusal leaves nothing to release.
  if (!CheckParentCombination(row.constraint, handles.data(), static_cast<int>(handles.size())))
    return TrackingResult::kRefused;
  // A polygon preview is made anew for each vertex; going back to the seed saved for this given
  // makes every remake draw the same random numbers.
  if (t.wantedGenus == Genus::kPolygon) SetRandomSeed(t.savedSeed);
  ListOffset list = 0;
  for (GObj* p : parents) {
    if (!ListHeapAppend(&list, p->handle)) {
      ListHeapFree(&list);
      return TrackingResult::kOutOfMemory;
    }
  }
  uint16_t status = 0;
  GObj* result = NewGObj(kShown, row.constraint, list, nullptr, 0, 1, 0, &status);
  if (!result) return TrackingResult::kOutOfMemory;
  // Holds for the preview and for the final object alike; AcceptGiven clears the flag through
  // ClearChainProvisionalFlags once the last point is in.
  result->provisional = 1;
  if (t.tool == ToolType::kCustomTool) {
    // The constructed object is the custom tool's given: the steps that need it are built on it.
    RecomputeGObj(result, nullptr, 0);
    const int recorded = RecordGiven(result, status & kEntryExisting, status & kEntryShown, 1);
    if (recorded != TrackingResult::kContinue) return recorded;
  } else {
    t.entries[0].object = result;
    // The flags decide what cancelling does with the result: a created object is destroyed, a
    // re-shown one is hidden again, and one that was simply there is left alone.
    t.entries[0].flags = static_cast<uint16_t>(status & (kEntryExisting | kEntryShown));
  }
  RecomputeProvisionalChain(nullptr, 0);
  return TrackingResult::kContinue;
}

// Whether the target is a custom tool's non-point object that is recorded as the current given.
bool HoldsRecordedCandidate(const ToolTracking& t) {
  // A negative entry number becomes a very large size here, so the one size comparison below
  // rejects it too.
  const size_t current = static_cast<size_t>(t.currentEntry);
  return t.hoverKind == HoverTarget::kExistingPoint && t.hoverObject && !IsPoint(t.hoverObject) &&
         current < t.entries.size() && t.entries[current].object == t.hoverObject;
}

// An existing object of the wanted genus under the pointer becomes the custom tool's given at once, and the
// steps built on it show as a preview; false (nothing recorded) when the steps cannot be built on it.
bool RecordCandidate(GObj* candidate) {
  // The steps built for the previous target may have used up label numbers; starting from the
  // saved counters gives the steps on this object the same labels.
  RestoreSavedCounters(false);
  if (RecordGiven(candidate, 1, 0, 0) != TrackingResult::kContinue) {
    // BuildSteps may have made some objects before it gave up, so whatever is in the chain is
    // cleared before reporting failure.
    RemoveProvisionalObjects();
    return false;
  }
  MarkCurrentStepsProvisional();
  RecomputeProvisionalChain(nullptr, 0);
  return true;
}

// A custom tool's given that no construction makes: only an existing object of its genus is taken.
void TrackObjectGiven(GObj* candidate) {
  ToolTracking& t = MutableToolTracking();
  if (candidate && !GenusIsA(EffectiveGenus(candidate), t.wantedGenus)) candidate = nullptr;
  const int32_t wanted = candidate ? HoverTarget::kExistingPoint : HoverTarget::kNothing;
  if (candidate != t.hoverObject || wanted != t.hoverKind) {
    // Must run before the hover target is replaced, because HoldsRecordedCandidate compares the
    // current entry with the old hoverObject.
    if (HoldsRecordedCandidate(t)) RemoveProvisionalObjects();
    SetHoverTarget(HoverTarget::kNothing, nullptr, nullptr, nullptr);
    // The target is set only after its steps were built. A refused object leaves the target at
    // kNothing, so a click on it does nothing and the next move tries it again.
    if (candidate && RecordCandidate(candidate))
      SetHoverTarget(HoverTarget::kExistingPoint, candidate, nullptr, nullptr);
  }
  const bool held = t.hoverKind == HoverTarget::kExistingPoint;
  ShowPrompt(t.wantedGenus, held ? Prompt::kToPoint : Prompt::kConstruct, held ? t.hoverObject : nullptr);
}

// Turns a click's result into the end of the construction: kContinue goes on, kComplete keeps what
// was made, and the other results cancel. The toolbox is synchronised only for results other than
// a refusal or a completion.
void EndAfter(int result) {
  if (result == TrackingResult::kContinue) return;
  EndToolTracking(result != TrackingResult::kComplete, 1,
                  result != TrackingResult::kRefused && result != TrackingResult::kComplete);
}

}  // namespace

uint16_t ToolCodeParentCount(GenusIndex genus) {
  const ToolCodeRow* row = ToolCodeOf(genus);
  return row ? row->parents : 0;
}

void SetConstructionDoubleClickMark(bool on) { gRestart.doubleClickMark = on; }
void ResetConstructionPointerState() { gRestart = RestartState{}; }

// Works on whatever hoverObject and hoverSecond hold at the time, so switching off has to come
// before those fields are overwritten.
void SetHoverHighlight(bool on) {
  ToolTracking& t = MutableToolTracking();
  for (GObj* o : {t.hoverObject, t.hoverSecond}) {
    if (!o) continue;
    if (on)
      o->hotFlags |= kHotFlagHot;
    else
      o->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
    InvalidateObject(o);
  }
  t.hoverHighlighted = on && t.hoverObject;
  // The object the pointer leaves becomes the last selected one of its draw layer; the second
  // object of an intersection is not recorded.
  if (!on && t.hoverObject) {
    if (Sketch* sketch = CurrentSketch()) sketch->lastSelected[DrawLayerOf(t.hoverObject)] = t.hoverObject;
  }
}

// Returns whether the target differs from the previous one. Sliding along one path keeps kind and
// object the same and gives false, so callers must compare positions separately.
bool SetHoverTarget(int32_t kind, GObj* object, GObj* second, Rect16*) {
  ToolTracking& t = MutableToolTracking();
  const bool changed = kind != t.hoverKind || object != t.hoverObject || second != t.hoverSecond;
  if (!changed) return false;
  // The old objects lose their highlight while the record still points to them; after the
  // assignments below they could no longer be reached.
  if (t.hoverHighlighted) SetHoverHighlight(false);
  t.hoverKind = kind;
  t.hoverObject = object;
  t.hoverSecond = second;
  if (object) SetHoverHighlight(true);
  return true;
}

// Settles what a click at this point would give, trying an existing point, a custom tool's
// candidate, an intersection, a path and then free space. The result goes into the hover fields,
// which ConstructionClick reads without picking again; the provisional point, preview and prompt
// follow from it.
void TrackConstructionDrag(uint32_t point, int directionSnap) {
  ToolTracking& t = MutableToolTracking();
  if (!IsTrackingConstruction()) return;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  GenusIndex promptGenus = t.wantedGenus;
  int32_t promptNumber = kNoToolPrompt;
  GObj* promptObject = nullptr;
  SetHoverKind(kConstructionHoverKind);
  // After a given is taken the target stays kFresh until the pointer has left the press.
  // ConstructionClick ignores kFresh, so a release or second click on the same spot does not place
  // another point.
  if (t.hoverKind == HoverTarget::kFresh && Near(point, t.pressPoint)) return;
  const Point16 raw = UnpackPoint(point);
  // This is the mark of a press point before any press. There is no place to pick at, so the
  // target becomes a free point and the chain is recomputed with the current given undefined.
  if (raw.x == -32768) {
    SetHoverTarget(HoverTarget::kFreePoint, nullptr, nullptr, nullptr);
    RecomputeProvisionalChain(nullptr, 1);
    return;
  }
  PointD at{static_cast<double>(raw.x), static_cast<double>(raw.y)};
  // The angle is measured from the anchor, the last accepted point. The record's own directionSnap
  // is still off where there is no earlier point to measure from.
  if (directionSnap && t.directionSnap) SnapDirection15(&at, t.anchor);
  at.x = std::clamp(std::round(at.x), -kCoordinateLimit, kCoordinateLimit);
  at.y = std::clamp(std::round(at.y), -kCoordinateLimit, kCoordinateLimit);
  // The comparison relies on the numeric order of the TrackingSubState values, so reordering them
  // would change which states snap to the grid.
  if (t.subState <= TrackingSubState::kFurtherPoint && sketch->snapPoints) {
    if (GObj* system = CurrentCoordinateSystem(); system && system->defined) {
      PointD grid = at;
      SnapToGrid(system, &grid);
      // Both axes must be close: at (103, 210), a grid point at (100, 200) is 3 and 10 away and is
      // taken, while one at (100, 190) is 20 away vertically and is not. The grid position
      // replaces one already snapped by direction.
      if (std::fabs(grid.x - at.x) < kGridSnapDistance && std::fabs(grid.y - at.y) < kGridSnapDistance) at = grid;
    }
  }
  // Only the pick uses the packed whole numbers; at keeps its fraction, so a free point can lie
  // exactly on a fractional grid position.
  const uint32_t packed = PackPoint(static_cast<int16_t>(at.x), static_cast<int16_t>(at.y));
  const PickFilter filter{nullptr, ConstructionPickFilter, 0, Genus::kNone};
  uint8_t hit = 0;
  GObj* object = PickObjectAt(packed, nullptr, 1, &hit, &filter);
  // A hit on an object's label or an axis unit is not a hit on its geometry, so it counts as empty
  // space here.
  if (object && (hit & (kPickOnLabel | kPickOnAxisUnit))) object = nullptr;

  // Such a given has no provisional point, so all the placing and previewing below is skipped.
  if (t.subState == TrackingSubState::kObject) {
    TrackObjectGiven(object);
    return;
  }
  const bool pointTool = t.tool == ToolType::kPoint;
  const bool first = t.subState == TrackingSubState::kFirstPoint;
  int32_t kind = HoverTarget::kFreePoint;
  GObj* second = nullptr;
  // Before the first point of a custom tool's given, an existing object of the given's genus is the given.
  const bool candidate = first && t.tool == ToolType::kCustomTool && object && !IsPoint(object) &&
                         GenusIsA(EffectiveGenus(object), t.wantedGenus);
  // Comes before the intersection and path cases, so an existing point on a path is reused instead
  // of a second one being made there. The position becomes that of the point, not of the pointer.
  if (object && IsPoint(object)) {
    kind = HoverTarget::kExistingPoint;
    at = PositionOf(object);
    promptGenus = EffectiveGenus(object);
    promptNumber = first ? Prompt::kFromPoint : pointTool ? Prompt::kAtPoint : Prompt::kToPoint;
  } else if (candidate) {
    kind = HoverTarget::kExistingPoint;
    promptGenus = EffectiveGenus(object);
    promptNumber = Prompt::kToPoint;
  } else if (object && (hit & kPickAtIntersection)) {
    // The pick stores the pair of crossing objects; both replace the picked object so that both
    // are highlighted. The prompt gets no object, since two are involved.
    const SnappedIntersection& snapped = LastSnappedIntersection();
    kind = HoverTarget::kIntersection;
    object = snapped.first;
    second = snapped.second;
    at = snapped.point;
    promptNumber = first ? Prompt::kFromIntersection : pointTool ? Prompt::kOfIntersection : Prompt::kToIntersection;
  } else if (object && (hit & kPickOnPath) && PathInterfaceOfObject(object) &&
             PathInterfaceOfObject(object)->NearestParameter) {
    // Only the foot is needed for the preview. The stored parameter words are left out and worked
    // out again by MakeProvisionalPoint if the user clicks.
    PointD foot = at;
    double parameter = 0;
    PathInterfaceOfObject(object)->NearestParameter(object, at, &foot, &parameter, nullptr);
    kind = HoverTarget::kOnPath;
    at = foot;
    promptGenus = EffectiveGenus(object);
    promptNumber = first ? Prompt::kFromPointOnPath : pointTool ? Prompt::kOnPath : Prompt::kToPointOnPath;
  } else {
    // The object was hit but offers nothing usable here, so it is noted as last selected in its
    // layer and the target falls back to a free point.
    if (object) sketch->lastSelected[DrawLayerOf(object)] = object;
    object = nullptr;
    if (t.subState != TrackingSubState::kFurtherPoint) {
      promptNumber = Prompt::kConstruct;
    } else {
      // The next click makes a new point there: "…to Point."
      promptGenus = Genus::kPoint;
      promptNumber = Prompt::kToPoint;
    }
  }
  if (kind == HoverTarget::kExistingPoint || kind == HoverTarget::kOnPath) promptObject = object;
  // Before the first point the provisional point is drawn only on a path or at an intersection.
  const bool drawn = !first || kind == HoverTarget::kOnPath || kind == HoverTarget::kIntersection;

  // A custom tool's given recorded for the previous target goes when the target changes.
  if (first && HoldsRecordedCandidate(t) && (kind != t.hoverKind || object != t.hoverObject))
    RemoveProvisionalObjects();
  const bool changed = SetHoverTarget(kind, object, second, nullptr);
  // Recording has to follow SetHoverTarget, since the old candidate was removed against the old
  // target just above. If the steps cannot be built, the target is withdrawn and a click there
  // does nothing.
  if (changed && candidate && !RecordCandidate(object)) {
    SetHoverTarget(HoverTarget::kNothing, nullptr, nullptr, nullptr);
    promptNumber = kNoToolPrompt;
    promptObject = nullptr;
  }
  // MakeTargetPoint uses this position on a click, so the point made is the one that was
  // previewed.
  t.hoverPosition = at;
  GObj* provisional = t.provisionalPoint;
  // Catches motion along an unchanged target, such as a slide on one path, and a change between
  // drawn and hidden at the same place.
  const bool moved = provisional && (PositionOf(provisional).x != at.x || PositionOf(provisional).y != at.y ||
                                     (provisional->defined != 0) != drawn);
  if (changed || moved) {
    PlaceProvisionalPoint(at, drawn);
    // These are the states in which something already depends on the provisional point: the steps
    // of a point given, a result lacking one point, or polygon edges. Otherwise only the area left
    // from the last preview is redrawn.
    if (t.subState == TrackingSubState::kPoint || t.clicksLeft == 1 || EdgesBuilt(t)) {
      RecomputeProvisionalChain(nullptr, 0);
    } else {
      InvalidateRectArea(&t.dirty);
      t.dirty = kEmptyRect16;
    }
  }
  ShowPrompt(promptGenus, promptNumber, promptObject);
}

void ConstructionMove(uint8_t flags, uint32_t point) {
  if (CurrentInteractionState() != InteractionState::kConstructionTracking) {
    if (gRestart.doubleClickMark) return;
    // The last tracked point of a finished construction holds off the next one until the pointer
    // has moved 7 or more on one axis.
    if (gRestart.restartPoint != kNoPoint && Near(point, gRestart.restartPoint)) return;
    // BeginToolTracking also returns 1 when there is no sketch or the tool completed at once, so
    // the interaction state has to be tested as well.
    if (!BeginToolTracking() || CurrentInteractionState() != InteractionState::kConstructionTracking) return;
  }
  // With Alt held and the button up, the preview goes back to the last press point instead of
  // following the pointer, and restartPoint keeps its value.
  if ((flags & kEventAlt) && !CurrentInteraction().buttonDown) {
    TrackConstructionDrag(CurrentToolTracking().pressPoint, 0);
    SetHoverKind(kHoverAltPress);
    ScheduleStatusPrompt(kHoverAltPress);
  } else {
    TrackConstructionDrag(point, flags & kEventExtend);
    gRestart.restartPoint = point;
  }
  RenderServices().FlushSketchViews(0);
}

// Places a point at a press. If nothing is being tracked, it first starts a construction through
// ConstructionMove, which also finds the target under the pointer that the click then takes.
void ConstructionPress(uint8_t flags, uint32_t point) {
  if (CurrentInteractionState() != InteractionState::kConstructionTracking) {
    const bool marked = gRestart.doubleClickMark;
    // Both restart conditions are lifted before ConstructionMove is called, because either one
    // would make it return without starting.
    gRestart.doubleClickMark = false;
    gRestart.restartPoint = kNoPoint;
    ConstructionMove(flags, point);
    // A marked press belongs to the click that ended the last construction: it starts tracking but
    // must not place the first point of a new one.
    if (marked || CurrentInteractionState() != InteractionState::kConstructionTracking) return;
  }
  ConstructionClick(point, flags & kEventExtend, flags & 0x01);
  // The click ended the construction. If the button is still down, the release or second press to
  // come must not count as a first point.
  if (CurrentInteractionState() != InteractionState::kConstructionTracking)
    gRestart.doubleClickMark = CurrentInteraction().buttonDown;
}

void ConstructionRelease(uint8_t flags, uint32_t point) {
  const int32_t tool = CurrentToolType();
  // For tools outside the polygon range a release counts as another press, so a segment can be
  // dragged out: press for one end, release for the other. A release near the press meets kFresh
  // and adds nothing. Polygon tools take presses alone.
  if (tool < ToolType::kPolygon || tool > ToolType::kPolygonInterior) ConstructionPress(flags, point);
  gRestart.doubleClickMark = false;
}

// Takes the hover target as the answer to the current given and moves on. Completion is returned
// as 0, the same as a click that found no settled target.
int ConstructionClick(uint32_t point, int shiftExtend, int shiftSnap) {
  ToolTracking& t = MutableToolTracking();
  if (!IsTrackingConstruction()) return 0;
  // The old selection goes at the first click, not when tracking starts, and stays if the extend
  // key is held.
  if (t.firstClick) {
    if (!shiftExtend) DeselectAll();
    t.firstClick = false;
  }
  if (t.hoverKind == HoverTarget::kFresh || t.hoverKind == HoverTarget::kNothing) return 0;
  // Stored before PressPosition reads it; the kFresh distance test in later moves is measured from
  // here as well.
  t.pressPoint = point;
  PointD at = PressPosition();
  if (shiftExtend && shiftSnap) SnapDirection15(&at, t.anchor);
  t.anchor = at;
  int result = TrackingResult::kContinue;
  switch (t.subState) {
    // PrepareNextGiven already recorded the provisional point as this given, so a free click just
    // keeps it. Other targets need it and the steps built on it removed and the steps built again.
    case TrackingSubState::kPoint: {
      if (t.hoverKind == HoverTarget::kExistingPoint) {
        GObj* target = t.hoverObject;
        SetHoverHighlight(false);
        RemoveProvisionalObjects();
        result = RecordGiven(target, 1, 0, 0);
        RecomputeProvisionalChain(nullptr, 0);
        t.anchor = PositionOf(target);
      } else if (t.hoverKind == HoverTarget::kFreePoint) {
        if (t.provisionalPoint) {
          t.anchor = PositionOf(t.provisionalPoint);
          if (!LabelOf(t.provisionalPoint)->shown) RelabelShownPoint(t.provisionalPoint);
        }
        // The point stays as the given. Clearing provisionalPoint next matters, because a later
        // cancel would collect whatever that pointer still holds for destruction.
        ClearChainProvisionalFlags();
        t.provisionalPoint = nullptr;
      } else {
        SetHoverHighlight(false);
        // Runs before the new point is made, so the saved counters are back and the new point can
        // take the label number the provisional one had.
        RemoveProvisionalObjects();
        uint16_t status = 0;
        GObj* made = MakeTargetPoint(t.hoverPosition, &status);
        if (!made) {
          result = TrackingResult::kOutOfMemory;
        } else {
          result = RecordGiven(made, status & kEntryExisting, status & kEntryShown, 0);
          RecomputeProvisionalChain(nullptr, 0);
          t.anchor = PositionOf(made);
        }
      }
      if (result == TrackingResult::kContinue) result = FinishGivenOrConstruction();
      break;
    }
    case TrackingSubState::kFirstPoint: {
      if (HoldsRecordedCandidate(t)) {
        // A custom tool's given taken from an existing object: no point is needed.
        SetHoverHighlight(false);
        DestroyProvisionalPoint();
        ClearChainProvisionalFlags();
        result = FinishGivenOrConstruction();
        break;
      }
      // Before the first point a free provisional point is undefined and not drawn; it becomes a
      // real parent now, so it must be defined.
      if (t.hoverKind == HoverTarget::kFreePoint && t.provisionalPoint)
        PlaceProvisionalPoint(PositionOf(t.provisionalPoint), true);
      const ToolCodeRow* row = ToolCodeOf(t.wantedGenus);
      // Set before AcceptGiven counts this click: a segment starts at 2, falls to 1 with this
      // point and completes at 0 with the next.
      t.clicksLeft = row ? row->parents : 2;
      t.subState = TrackingSubState::kFurtherPoint;
      t.vertexCount = 0;
      // Starts a new run of appended points, so the vertices of an earlier given are not counted
      // for this one.
      t.firstAppended = -1;
      t.directionSnap = true;
      result = AcceptGiven();
      break;
    }
    case TrackingSubState::kFurtherPoint:
      result = AcceptGiven();
      break;
    // TrackObjectGiven has already recorded the object and built its steps; accepting it means
    // clearing the provisional flags and going on.
    default:
      SetHoverHighlight(false);
      ClearChainProvisionalFlags();
      result = FinishGivenOrConstruction();
      break;
  }
  EndAfter(result);
  return result == TrackingResult::kComplete ? 0 : result;
}

// Accepts one point, then previews or completes the object. For a segment the first call appends
// point A, makes a new provisional point P and previews A–P; the second removes that preview,
// appends B and makes the result from A and B.
int AcceptGiven() {
  ToolTracking& t = MutableToolTracking();
  const ToolCodeRow* row = ToolCodeOf(t.wantedGenus);
  if (!row) return TrackingResult::kRefused;
  const bool polygon = t.wantedGenus == Genus::kPolygon;
  const bool edges = EdgesBuilt(t);
  const bool edgesOnly = polygon && t.tool == ToolType::kPolygon;
  if (polygon) ++t.vertexCount;
  --t.clicksLeft;
  bool last = t.clicksLeft <= 0;
  if (polygon) {
    // A polygon never completes by count: it goes on until it is closed.
    RemoveProvisionalObjects(true);
    // A polygon's count goes 3, 2, 1 and is then held at 1, so from the second vertex on every
    // click leaves a preview that includes the provisional point.
    if (last) {
      last = false;
      t.clicksLeft = 1;
    }
  } else if (edges) {
    RemoveProvisionalObjects(true);
  }
  bool closed = false;
  GObj* given = nullptr;
  uint16_t status = kCreatedNew;
  switch (t.hoverKind) {
    case HoverTarget::kExistingPoint: {
      GObj* target = t.hoverObject;
      const std::vector<GObj*> accepted = AcceptedVertices();
      SetHoverHighlight(false);
      // A click on any vertex already accepted closes the polygon, not just one on the first. The
      // vertex is not added again.
      if (polygon && std::find(accepted.begin(), accepted.end(), target) != accepted.end()) {
        closed = true;
        last = true;
        RemoveProvisionalObjects(true);
      } else if (last) {
        RemoveProvisionalObjects();
      } else {
        // The provisional point is about to go, so the label number it took is given back.
        RestoreSavedCounters(false);
      }
      // Comes after the preview's removal, since the preview object has this point as a parent.
      DestroyProvisionalPoint();
      given = target;
      // Differs from kCreatedNew, so the relabelling below leaves a point the user already had
      // alone.
      status = kReusedEqual;
      break;
    }
    case HoverTarget::kOnPath:
    case HoverTarget::kIntersection: {
      SetHoverHighlight(false);
      if (last)
        RemoveProvisionalObjects();
      else
        RestoreSavedCounters(false);
      DestroyProvisionalPoint();
      // The provisional point is gone and the counters are restored by now, so this point can take
      // over its label number.
      given = MakeTargetPoint(t.hoverPosition, &status);
      if (!given) return TrackingResult::kOutOfMemory;
      break;
    }
    default:
      // The preview goes before the result is made again from the same points.
      if (last) RemoveProvisionalObjects(true);
      // The provisional point itself becomes the given; dropping the pointer keeps it from being
      // destroyed with the next preview.
      given = t.provisionalPoint;
      t.provisionalPoint = nullptr;
      if (!given) return TrackingResult::kOutOfMemory;
      break;
  }
  if (!closed) {
    given->provisional = 0;
    // A free point placed by this click is labelled now that it is drawn.
    if (status == kCreatedNew && !LabelOf(given)->shown) RelabelShownPoint(given);
    if (AddTrackedEntry(given, status) != TrackingResult::kContinue) return TrackingResult::kOutOfMemory;
    t.anchor = PositionOf(given);
    // The accepted point's label number is now used for good; later restores for the next preview
    // must not hand it out again.
    SaveTrackingCounters();
  }
  bool previewed = false;
  if (!last) {
    // A polygon's next point starts on the vertex just placed, other tools' at the raw press
    // position. It stays out of the chain and is passed to the preview as an extra parent.
    GObj* point = MakeProvisionalPoint(HoverTarget::kFreePoint, polygon ? t.anchor : PressPosition(), nullptr);
    if (!point) return TrackingResult::kOutOfMemory;
    point->provisional = 1;
    t.provisionalPoint = point;
    previewed = t.clicksLeft == 1;
  }
  // Closing needs three vertices: with two placed, a click back on the first refuses the
  // construction, and the caller cancels it.
  if (closed && AcceptedVertices().size() < 3) return TrackingResult::kRefused;
  int result = TrackingResult::kContinue;
  if (last || previewed || edges) {
    std::vector<GObj*> parents = AcceptedVertices();
    if (!last) {
      // With edges built but no polygon preview yet, a single edge from the first vertex to the
      // provisional point is wanted.
      if (!previewed && parents.size() > 1) parents.erase(parents.begin() + 1, parents.end());
      parents.push_back(t.provisionalPoint);
    }
    if (edges) MakePolygonEdges(parents);
    // The edges-only tool makes no polygon at all, so its new edges are brought up to date by
    // recomputing the chain instead.
    if ((last || previewed) && !edgesOnly)
      result = MakeResult(*row, parents);
    else if (edges)
      RecomputeProvisionalChain(nullptr, 0);
  }
  if (result != TrackingResult::kContinue) return result;
  t.hoverKind = HoverTarget::kFresh;
  if (last) {
    ClearChainProvisionalFlags();
    return FinishGivenOrConstruction();
  }
  return TrackingResult::kContinue;
}

// Joins consecutive vertices with segments and closes the ring. During tracking the last vertex is
// the provisional point, so its edges are removed and rebuilt at each click.
void MakePolygonEdges(const std::vector<GObj*>& vertices) {
  const size_t n = vertices.size();
  if (n < 2) return;
  // Two vertices give one segment, since A–B and B–A would coincide; three give A–B, B–C and C–A.
  const size_t count = n == 2 ? 1 : n;
  for (size_t i = 0; i < count; ++i) {
    GObj* a = vertices[i];
    GObj* b = vertices[(i + 1) % n];
    if (a == b) continue;
    ListOffset parents = 0;
    if (!ListHeapAppend(&parents, a->handle) || !ListHeapAppend(&parents, b->handle)) {
      ListHeapFree(&parents);
      return;
    }
    uint16_t status = 0;
    GObj* edge = NewGObj(kShown, Method::kSegment, parents, nullptr, 0, 1, 0, &status);
    if (!edge) return;
    RecomputeGObj(edge, nullptr, 0);
    // A segment that existed before is neither tracked nor made provisional, so cancelling the
    // polygon leaves it as it was.
    if (!(status & (kEntryExisting | kEntryShown))) {
      AddTrackedEntry(edge, status);
      edge->provisional = 1;
    }
  }
}

// Closes the polygon by presenting its first vertex as the hover target and accepting it like a
// click there. Returns true whenever a polygon was being tracked, even if it ends up cancelled.
bool FinishPolygonByDoubleClick() {
  ToolTracking& t = MutableToolTracking();
  if (!IsTrackingConstruction() || t.wantedGenus != Genus::kPolygon) return false;
  const std::vector<GObj*> accepted = AcceptedVertices();
  // One vertex cannot close. With exactly two, AcceptGiven refuses instead, and EndAfter cancels
  // the construction.
  if (accepted.size() < 2) {
    EndToolTracking(1, 1, 1);
    return true;
  }
  // The highlight must come off the old target before the first vertex takes its place in the
  // record.
  if (t.hoverHighlighted) SetHoverHighlight(false);
  t.hoverKind = HoverTarget::kExistingPoint;
  t.hoverObject = accepted.front();
  t.hoverSecond = nullptr;
  EndAfter(AcceptGiven());
  return true;
}

void WatchPointerOutsideViews(bool buttonDownOutsideControlBars) {
  if (!IsTrackingConstruction() || CurrentInteractionState() != InteractionState::kConstructionTracking) return;
  if (buttonDownOutsideControlBars) {
    MotionServices().StopActivity(0x1);
    // StopActivity can itself end the construction, so tracking is tested again before stopping it
    // here.
    if (IsTrackingConstruction()) StopToolAction();
    return;
  }
  // With the pointer outside the views, the preview rests at the last press point; before any
  // press that is the mark that leaves the given undefined.
  TrackConstructionDrag(CurrentToolTracking().pressPoint, 0);
}
