// The tracking record of the construction tools: starting a construction, preparing and recording its
// givens, keeping the provisional objects in recompute order, and committing or cancelling the whole.
#include "interact/tools/construction_tracking.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "calc/derivatives/derivative_functions.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "interact/commands/command_links.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tools_internal.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/path_intersections.h"
#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace {

// The built-in tools 4 to 11: the genus they make and the entries they start with.
struct BuiltInTool {
  GenusIndex genus;
  // Storage reserved in advance, not the number of entries in use: tracking starts with a single
  // entry and points and edges are appended.
  int32_t capacity;
};
// Indexed by the tool number less kPoint, so the order must follow the tool types. Three tools
// want a polygon; which of them build edges or an interior is decided from the tool, not from this
// table.
constexpr BuiltInTool kBuiltInTools[8] = {
    {Genus::kPoint, 1}, {Genus::kCircle, 3},  {Genus::kSegment, 3}, {Genus::kRay, 3},
    {Genus::kLine, 3},  {Genus::kPolygon, 8}, {Genus::kPolygon, 9}, {Genus::kPolygon, 4},
};

// With these in place a custom tool does not start, because Begin returns 0 and BeginToolTracking
// then resets the record.
constexpr CustomToolTrackingOps kNeutralCustomTools = {
    .Begin = [](ToolTracking*) { return 0; },
    .NextGiven = [](ToolTracking*, int32_t*, GenusIndex*) { return static_cast<int>(TrackingResult::kComplete); },
    .BuildSteps = [](ToolTracking*) { return 0; },
    .SelectResults = [](ToolTracking*) {},
    .UndoText = [](const ToolTracking*) -> const char16_t* { return nullptr; },
};
constinit OperationRecord<CustomToolTrackingOps> gCustomTools{kNeutralCustomTools};
const OperationRecordListing kCustomToolsListed{gCustomTools};

// The one tracking record. A tool value of 0 means that no construction runs, and assigning a
// fresh ToolTracking ends one.
ToolTracking gTracking;

// Set while a construction's end brings the toolbox in line with the tool: pressing the tool's button selects
// the tool again, and a construction that ends at once inside that leaves the toolbox to the outer sync.
struct ToolboxSync {
  bool running = false;
};
ToolboxSync gToolboxSync;

void SyncToolboxAfterTracking() {
  // The guard stops a construction that starts and ends inside the button press from pressing the
  // button again without end.
  if (gToolboxSync.running || !CommandLinks().SyncToolboxButton) return;
  gToolboxSync.running = true;
  CommandLinks().SyncToolboxButton();
  gToolboxSync.running = false;
}

bool IsCustom() { return gTracking.tool == ToolType::kCustomTool; }

LabelCounterTable* SketchCounters() {
  Sketch* sketch = CurrentSketch();
  return sketch ? &sketch->labels.counters : nullptr;
}

void SaveCounters(LabelCounterTable& into) {
  if (LabelCounterTable* counters = SketchCounters()) std::copy(std::begin(*counters), std::end(*counters), into);
}

// Puts label numbering back to a saved state. If the point counter stood at 3 when saved and a
// provisional point raised it to 4, a plain restore gives 3, while keepPointCounter leaves 4
// because that point is staying.
void RestoreCounters(const LabelCounterTable& from, bool keepPointCounter) {
  LabelCounterTable* counters = SketchCounters();
  if (!counters) return;
  const int pointClass = PointLabelClass();
  // Read before the copy below overwrites the table; the class is -1 until a first point has been
  // made, and then nothing is kept.
  const LabelCounter kept = pointClass >= 0 ? (*counters)[pointClass] : LabelCounter{};
  std::copy(std::begin(from), std::end(from), *counters);
  if (keepPointCounter && pointClass >= 0) (*counters)[pointClass] = kept;
}

// Empties an entry: its object leaves the preview; a created object goes to the collection, a re-shown one
// is hidden again.
void EmptyEntry(TrackedEntry& entry, std::vector<GObj*>* collected) {
  if (GObj* object = entry.object) {
    object->provisional = 0;
    // Three cases: a created object is collected for destruction, a re-shown one is hidden again,
    // and one that was already visible is left alone. The search keeps an object held by two
    // entries from being destroyed twice.
    if (!(entry.flags & kEntryExisting)) {
      if (std::find(collected->begin(), collected->end(), object) == collected->end()) collected->push_back(object);
    } else if (entry.flags & kEntryShown) {
      InvalidateObject(object);
      HideShowGObj(object, kHiddenByUser, 0);
    }
  }
  entry.object = nullptr;
  entry.flags = 0;
}

// Destroys collected objects, the last collected (the most dependent) first.
void DestroyCollected(std::vector<GObj*>& collected) {
  for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
    GObj* object = *it;
    InvalidateObject(object);
    // The pending derivative list holds handles, so this one must leave it before its object is
    // destroyed.
    if (object->constraintIndex == Method::kDerivative && gTracking.derivatives)
      ListRemove(gTracking.derivatives, object->handle, 1);
    // The provisional point of a point given is also an entry; without this the record would keep
    // a pointer to a destroyed object.
    if (object == gTracking.provisionalPoint) gTracking.provisionalPoint = nullptr;
    DestroyGObj(object, 1, 1);
  }
  collected.clear();
}

// The chain's entries in recompute order.
std::vector<int32_t> ChainOrder() {
  // The order comes from the next links and not from the entry numbers: appended points have high
  // numbers but come before the given they belong to.
  std::vector<int32_t> order;
  const auto& entries = gTracking.entries;
  for (int32_t i = gTracking.chainHead; i >= 0 && i < static_cast<int32_t>(entries.size());
       i = entries[static_cast<size_t>(i)].next == kChainEnd ? -1 : entries[static_cast<size_t>(i)].next) {
    if (order.size() > entries.size()) break;  // a ring would be a fault; never loop on it
    order.push_back(i);
  }
  return order;
}

// Rewrites the links so that the chain holds just these entries. Entries left out stay in the
// vector, which keeps the other indices valid, but no walk reaches them.
void Relink(const std::vector<int32_t>& order) {
  auto& entries = gTracking.entries;
  gTracking.chainHead = order.empty() ? 0 : order.front();
  for (size_t k = 0; k < order.size(); ++k)
    entries[static_cast<size_t>(order[k])].next =
        k + 1 < order.size() ? static_cast<uint16_t>(order[k + 1]) : kChainEnd;
}

// The position in chain order where the walks start: the first appended entry, else the current entry.
size_t WalkStart(const std::vector<int32_t>& order) {
  const int32_t start = gTracking.firstAppended >= 0 ? gTracking.firstAppended : gTracking.currentEntry;
  const auto it = std::find(order.begin(), order.end(), start);
  // When the start is not in the chain the result is the chain's length, so the callers' loops run
  // zero times.
  return it == order.end() ? order.size() : static_cast<size_t>(it - order.begin());
}

bool IsPoint(const GObj* object) { return object && GenusIsA(EffectiveGenus(object), Genus::kPoint); }

// The longest given's label an object made for the given takes.
constexpr int kLentLabelLength = 80;

// A custom tool's given whose label travels with the tool lends its label to the object made for it, shown
// unless it begins with a full stop; the automatic labels it did not use are handed out again.
void LendGivenLabel(GObj* object) {
  Sketch* tool = gTracking.toolSketch;
  const int32_t entry = gTracking.currentEntry;
  // The tool sketch's objects and the tracked entries share their numbering, so the current entry
  // also finds the recorded given.
  if (!tool || !tool->toolObjects || entry < 0 || entry >= tool->toolObjectCount) return;
  GObj* recorded = tool->toolObjects[entry];
  if (!recorded || !LabelOf(recorded)->useLabel) return;
  char16_t text[kLentLabelLength + 1] = {};
  {
    // The label is read with the tool's sketch as the current one and copied into a local buffer
    // before the scope ends. The extra zeroed element keeps the text terminated at the full 80
    // characters.
    CurrentSketchScope source(tool);
    int length = 0;
    const char16_t* label = GetLabelText(recorded, kLabelRequest, &length);
    if (label) std::copy(label, label + std::clamp(length, 0, kLentLabelLength), text);
  }
  // An empty label lends nothing; the object keeps the automatic label it was made with and the
  // counters stay as they are.
  if (!text[0]) return;
  SetGivenLabel(object, text, 0);
  const GObjClass& cls = GObjClassOf(object->classIndex);
  if (text[0] != u'.' && !IsLabelShown(object) && cls.LabelFollowsObject && cls.LabelFollowsObject(object))
    UpdateObjectLabel(object, 1, nullptr, 1);
  RestoreCounters(gTracking.savedCounters, false);
}

// Names the undo step. Custom tools supply their own text; built-in tools are named by genus, with
// plural segments for the edges-only tool and the result's own effective genus for a polygon.
UndoLabel ConstructionUndoLabel(bool created) {
  UndoLabel label{static_cast<uint16_t>(created ? kUndoConstruct : kUndoShow), kUndoNoGenus};
  if (IsCustom()) {
    const char16_t* text = gCustomTools.Active().UndoText(&gTracking);
    label.actionIndex = 0;
    label.text = text ? text : u"Construction";
    return label;
  }
  GenusIndex genus = gTracking.wantedGenus;
  bool plural = false;
  if (gTracking.tool == ToolType::kPolygon) {
    genus = Genus::kSegment;
    plural = true;
  } else if (genus == Genus::kPolygon && gTracking.entries[0].object) {
    genus = EffectiveGenus(gTracking.entries[0].object);
  }
  label.genusCode = UndoGenusCode(genus, plural);
  return label;
}

// Keeps what the construction made (one undo entry and the after-construction pass), or takes it all away.
void CommitOrCancel(bool cancel) {
  std::vector<GObj*> collected;
  if (cancel) {
    // Empties the current given and its steps. A provisional point waiting as a vertex is not in
    // the chain, so it is collected separately just below.
    RemoveProvisionalObjects();
    if (gTracking.provisionalPoint && gTracking.subState != TrackingSubState::kObject)
      collected.push_back(gTracking.provisionalPoint);
  }
  const std::vector<int32_t> order = ChainOrder();
  std::vector<GObj*> inChain;
  for (int32_t i : order)
    if (GObj* o = gTracking.entries[static_cast<size_t>(i)].object) inChain.push_back(o);
  // Tells whether something else still in the chain was built on the object, in which case
  // cancelling must not take it away.
  const auto hasChildInChain = [&](GObj* object) {
    uint32_t count = 0;
    const uint32_t* handles = ListElements(object->children, &count);
    for (uint32_t k = 0; handles && k < count; ++k) {
      GObj* child = GObjOfHandle(handles[k]);
      if (child && std::find(inChain.begin(), inChain.end(), child) != inChain.end()) return true;
    }
    return false;
  };
  GObj* createdChain = nullptr;
  GObj* shownChain = nullptr;
  std::vector<GObj*> kept;
  for (int32_t i : order) {
    TrackedEntry& entry = gTracking.entries[static_cast<size_t>(i)];
    GObj* object = entry.object;
    if (!object) continue;
    object->provisional = 0;
    // Applies to entries from entryEnd on, the points and edges appended during tracking. Vertices
    // of an earlier accepted given have their result as a child in the chain and are therefore
    // kept.
    if (cancel && i >= gTracking.entryEnd && !hasChildInChain(object)) {
      if (!(entry.flags & kEntryExisting)) {
        if (std::find(collected.begin(), collected.end(), object) == collected.end()) collected.push_back(object);
      } else if (entry.flags & kEntryShown) {
        InvalidateObject(object);
        HideShowGObj(object, kHiddenByUser, 0);
      }
      // A dropped object must no longer count as a child that keeps its parents.
      inChain.erase(std::find(inChain.begin(), inChain.end(), object));
      entry.object = nullptr;
      continue;
    }
    // One object can answer two givens. Linking it twice would make its chainLink point back into
    // its own chain.
    if (std::find(kept.begin(), kept.end(), object) != kept.end()) continue;
    kept.push_back(object);
    // Objects are sorted into the re-shown and the created for undo. Each is put at the front, so
    // the chains run from the last in recompute order to the first; objects that were already
    // visible join neither.
    if (entry.flags & kEntryShown) {
      object->chainLink = shownChain;
      shownChain = object;
    } else if (!(entry.flags & kEntryExisting)) {
      object->chainLink = createdChain;
      createdChain = object;
    }
  }
  // A provisional point that never became a given goes with the preview.
  if (!cancel && gTracking.provisionalPoint &&
      std::find(kept.begin(), kept.end(), gTracking.provisionalPoint) == kept.end())
    collected.push_back(gTracking.provisionalPoint);
  // What is dropped goes before the undo records are committed, so the step covers just what
  // stays.
  DestroyCollected(collected);
  if (!createdChain && !shownChain) return;
  // Paired by position with the chains below: created objects with kUndoConstruct, re-shown ones
  // with kUndoShow.
  const uint16_t types[] = {kUndoConstruct, kUndoShow};
  GObj* const chains[] = {createdChain, shownChain};
  // What stays of a cancelled construction is the givens accepted before it: made or shown by it, they are a
  // step of their own, named after what they are.
  UndoLabel label = ConstructionUndoLabel(createdChain != nullptr);
  if (cancel) {
    GenusIndex genus = Genus::kNone;
    int count = 0;
    // Narrows to a genus common to the whole chain, and is plural for more than one object. When
    // both chains exist, the created one gives the name.
    for (GObj* o = createdChain ? createdChain : shownChain; o; o = o->chainLink, ++count)
      genus = count ? CommonGenus(genus, EffectiveGenus(o)) : EffectiveGenus(o);
    label = {static_cast<uint16_t>(createdChain ? kUndoConstruct : kUndoShow), UndoGenusCode(genus, count > 1)};
  }
  if (!CommitObjectRecords(label, types, chains, 2)) {
    ShowAlert(kResultOutOfMemory, 0);
    return;
  }
  if (createdChain && InstalledFactoryServices().UpdateRelatedAfterConstruction)
    InstalledFactoryServices().UpdateRelatedAfterConstruction(createdChain);
}

}  // namespace

const ToolTracking& CurrentToolTracking() { return gTracking; }
ToolTracking& MutableToolTracking() { return gTracking; }

const CustomToolTrackingOps& CustomToolTracking() { return gCustomTools.Active(); }
CustomToolTrackingOps InstallCustomToolTrackingOps(const CustomToolTrackingOps& ops) {
  return gCustomTools.Install(ops);
}

bool IsTrackingConstruction() { return gTracking.tool != 0; }

// Tests for a running construction first, because an idle record does not hold -1 in the field.
int PointLabelClass() { return gTracking.tool != 0 ? gTracking.pointLabelClass : -1; }

// Makes a point for the given target kind and reports through status whether it is new. An on-path
// request without a hover object falls through to a free point. Failures while the lists are built
// meet at one place that frees both.
GObj* MakeProvisionalPoint(int32_t kind, PointD position, uint16_t* status) {
  uint16_t localStatus = 0;
  if (!status) status = &localStatus;
  *status = kCreatedNew;
  ListOffset parents = 0, data = 0;
  ConstraintIndex constraint = Method::kFree;
  bool listed = true;
  if (kind == HoverTarget::kOnPath && gTracking.hoverObject) {
    const PathInterfaceRecord* path = PathInterfaceOfObject(gTracking.hoverObject);
    // A path without a parameter function, or with more words than the local buffer holds, cannot
    // carry a point.
    if (!path || !path->NearestParameter || path->ParamWords == 0 || path->ParamWords > kMaxParamWords) return nullptr;
    uint32_t stored[kMaxParamWords] = {};
    double parameter = 0;
    PointD foot{};
    // Also fills the words that record where on the path the point sits; they become its data and
    // later let it be put back at the same parameter.
    path->NearestParameter(gTracking.hoverObject, position, &foot, &parameter, stored);
    constraint = Method::kPointOnPath;
    listed = ListHeapAppend(&parents, gTracking.hoverObject->handle);
    for (uint16_t w = 0; w < path->ParamWords && listed; ++w) listed = ListHeapAppend(&data, stored[w]);
  } else if (kind == HoverTarget::kIntersection) {
    GObj *first = nullptr, *second = nullptr;
    // The snap decides the constraint too. Just the general path intersection needs extra data,
    // built from the snapped position.
    const PointD snappedAt = GetSnappedIntersection(&first, &second, &constraint);
    if (!first || !second) return nullptr;
    listed = ListHeapAppend(&parents, first->handle) && ListHeapAppend(&parents, second->handle);
    if (listed && constraint == Method::kPathIntersection)
      listed = MakePathIntersectionList(&data, first, second, snappedAt);
  }
  if (!listed) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  GObj* point = NewGObj(kShown, constraint, parents, nullptr, data, 1, 0, status);
  if (!point) return nullptr;
  if (constraint == Method::kFree) {
    // At the mark of a missing press the point is made but left undefined, so it is not drawn
    // until the pointer gives it a place.
    const bool defined = position.x > -32768;
    SetPointPosition(point, position.x, position.y, defined ? 1 : 0, nullptr, 0);
    point->defined = defined ? 1 : 0;
    RefreshPointBounds(point);
  } else if (*status == kCreatedNew) {
    RecomputeGObj(point, nullptr, 0);
  }
  // A reused point keeps its own label. The first new point also tells which label class points
  // use, which RestoreCounters needs in order to spare their counter.
  if (*status == kCreatedNew) {
    if (gTracking.pointLabelClass < 0) gTracking.pointLabelClass = LabelClassOf(point);
    RelabelShownPoint(point);
  }
  return point;
}

void ClearChainProvisionalFlags() {
  for (int32_t i : ChainOrder())
    if (GObj* o = gTracking.entries[static_cast<size_t>(i)].object) o->provisional = 0;
}

std::vector<GObj*> AcceptedVertices() {
  std::vector<GObj*> vertices;
  const std::vector<int32_t> order = ChainOrder();
  // Vertices lie between the first appended entry and the current one. With none appended the walk
  // starts at the current entry and stops at once, giving an empty list; edges are passed over by
  // the point test.
  for (size_t k = WalkStart(order); k < order.size(); ++k) {
    const int32_t i = order[k];
    if (i == gTracking.currentEntry) break;
    GObj* o = gTracking.entries[static_cast<size_t>(i)].object;
    if (i >= gTracking.entryEnd && IsPoint(o)) vertices.push_back(o);
  }
  return vertices;
}

void MarkCurrentStepsProvisional() {
  const std::vector<int32_t> order = ChainOrder();
  auto at = std::find(order.begin(), order.end(), gTracking.currentEntry);
  if (at == order.end()) return;
  // The steps follow the current given in the chain. An entry number below givenCount is the next
  // given, so the walk ends there.
  for (++at; at != order.end() && *at >= gTracking.givenCount; ++at) {
    const TrackedEntry& entry = gTracking.entries[static_cast<size_t>(*at)];
    if (entry.object && !(entry.flags & kEntryExisting)) entry.object->provisional = 1;
  }
}

void RestoreSavedCounters(bool keepPointCounter) { RestoreCounters(gTracking.savedCounters, keepPointCounter); }
void SaveTrackingCounters() { SaveCounters(gTracking.savedCounters); }

// Starts a construction with the current tool. The result 1 does not prove that tracking runs: it
// is also returned with no sketch and when the tool completed at once.
int BeginToolTracking() {
  MotionServices().StopActivity(kActivityToolAction);
  if (IsTrackingConstruction()) EndToolTracking(1, 1, 0);
  if (!CurrentSketch()) return 1;
  const int32_t tool = CurrentToolType();
  const bool custom = tool == ToolType::kCustomTool;
  if (!custom && (tool < ToolType::kPoint || tool > ToolType::kPolygonInterior)) return 0;
  if (RestoreMemoryReserve()) {
    ShowAlert(kResultOutOfMemory, 0);
    return 0;
  }
  gTracking = ToolTracking{};
  gTracking.tool = tool;
  gTracking.firstAppended = -1;
  gTracking.pointLabelClass = -1;
  gTracking.wantedGenus = Genus::kNone;
  // The counters as they were before the whole construction, used by a cancel; savedCounters is
  // refreshed for each given and accepted point.
  SaveCounters(gTracking.startCounters);
  if (custom) {
    if (!gCustomTools.Active().Begin(&gTracking)) {
      gTracking = ToolTracking{};
      SyncToolboxAfterTracking();
      return 0;
    }
  } else {
    // A built-in tool has one given, entry 0, which ends up holding the result; everything from
    // index 1 on is an appended point or edge.
    gTracking.givenCount = 1;
    gTracking.entryEnd = 1;
    gTracking.entries.assign(static_cast<size_t>(kBuiltInTools[tool - ToolType::kPoint].capacity), TrackedEntry{});
    // Shrinking to one entry keeps the storage just obtained, so the first few points need no new
    // allocation.
    gTracking.entries.resize(1);
    gTracking.entries[0] = {nullptr, 0, kChainEnd};
    gTracking.chainHead = 0;
    gTracking.currentEntry = 0;
  }
  MotionServices().SetActivityBits(kActivityToolAction);
  gTracking.hoverKind = HoverTarget::kNothing;
  gTracking.pressPoint = kNoPressPoint;
  gTracking.firstClick = true;
  gTracking.recomputeProvisional = false;
  gTracking.appendedCount = 0;
  gTracking.firstAppended = -1;
  gTracking.vertexCount = 0;
  gTracking.dirty = kEmptyRect16;
  CancelTrackingCallback(nullptr);
  SetInteractionState(InteractionState::kConstructionTracking);
  const int result = PrepareNextGiven();
  // A custom tool may need nothing from the user; its results are then selected and kept right
  // here.
  if (result != TrackingResult::kContinue) {
    if (result == TrackingResult::kComplete) SelectConstructionResults();
    EndToolTracking(result != TrackingResult::kComplete, 1, 1);
    return result == TrackingResult::kComplete ? 1 : 0;
  }
  return 1;
}

// Sets up the wait for the next given, or reports kComplete when there is none. The wanted genus
// decides how it is taken: as a point, as an existing object, or by building it from points.
int PrepareNextGiven() {
  SetToolPrompt(nullptr);
  if (IsCustom()) {
    int32_t entry = 0;
    GenusIndex genus = Genus::kNone;
    const int result = gCustomTools.Active().NextGiven(&gTracking, &entry, &genus);
    if (result != TrackingResult::kContinue) return result;
    gTracking.currentEntry = entry;
    gTracking.wantedGenus = genus;
  } else {
    // The record starts with kNone, so a genus already set means that the single given of a
    // built-in tool has been taken.
    if (gTracking.wantedGenus != Genus::kNone) return TrackingResult::kComplete;
    gTracking.wantedGenus = kBuiltInTools[gTracking.tool - ToolType::kPoint].genus;
    gTracking.currentEntry = 0;
  }
  // Counters and seed are saved before the provisional point is made, so removing the preview can
  // put both back and a remake gives the same labels.
  SaveCounters(gTracking.savedCounters);
  gTracking.dirty = kEmptyRect16;
  gTracking.provisionalPoint = nullptr;
  gTracking.savedSeed = RandomSeed();
  gTracking.directionSnap = false;
  gTracking.firstAppended = -1;
  const PointD at = PressPosition();
  if (GenusIsA(gTracking.wantedGenus, Genus::kPoint)) {
    // Reads the state of the previous given, so it must come before the assignment below. A point
    // that follows a point can snap its direction from it; before the first click there is no such
    // point.
    if (!gTracking.firstClick) gTracking.directionSnap = gTracking.subState == TrackingSubState::kPoint;
    gTracking.subState = TrackingSubState::kPoint;
    GObj* point = MakeProvisionalPoint(HoverTarget::kFreePoint, at, nullptr);
    if (!point) return TrackingResult::kOutOfMemory;
    point->provisional = 1;
    gTracking.provisionalPoint = point;
    // Recorded while still provisional, so a custom tool's steps are built at once and follow the
    // pointer as a preview.
    return RecordGiven(point, 0, 0, 1);
  }
  if (GenusTable[ToU32(gTracking.wantedGenus)].ToolCode == kNoConstructionToolCode) {
    gTracking.subState = TrackingSubState::kObject;
    return TrackingResult::kContinue;
  }
  // The provisional point is not recorded here: it is a parent of the given, not the given itself,
  // and joins the chain when it is clicked.
  gTracking.subState = TrackingSubState::kFirstPoint;
  GObj* point = MakeProvisionalPoint(HoverTarget::kFreePoint, at, nullptr);
  if (!point) return TrackingResult::kOutOfMemory;
  point->provisional = 1;
  gTracking.provisionalPoint = point;
  return TrackingResult::kContinue;
}

// Puts the object in the current entry and, for a custom tool, builds the steps that can now be
// made. It overwrites the entry, so an earlier preview has to be removed first.
int RecordGiven(GObj* object, int existing, int shown, int fresh) {
  const size_t current = static_cast<size_t>(gTracking.currentEntry);
  if (current >= gTracking.entries.size()) return TrackingResult::kOutOfMemory;
  TrackedEntry& entry = gTracking.entries[current];
  entry.object = object;
  entry.flags = static_cast<uint16_t>((existing ? kEntryExisting : 0) | (shown ? kEntryShown : 0));
  (void)fresh;
  int result = TrackingResult::kContinue;
  if (IsCustom()) {
    // An object the user already had keeps its own label; one made for this given takes the
    // tool's.
    if (!existing) LendGivenLabel(object);
    result = gCustomTools.Active().BuildSteps(&gTracking);
  }
  // Tells the next chain recompute to put the steps' on-path points at their stored parameters
  // first.
  gTracking.recomputeProvisional = true;
  return result;
}

// Links a point or edge in just before the current entry, so parents are recomputed before the
// result. From chain 0, adding entry 1 gives 1, 0, and adding entry 2 gives 1, 2, 0.
int AddTrackedEntry(GObj* object, uint16_t status) {
  auto& entries = gTracking.entries;
  // Links are 16-bit and kChainEnd is reserved as the end mark, so no entry may reach that index.
  if (entries.size() >= kChainEnd - 1) return TrackingResult::kOutOfMemory;
  const int32_t index = static_cast<int32_t>(entries.size());
  const uint16_t current = static_cast<uint16_t>(gTracking.currentEntry);
  entries.push_back({object, static_cast<uint16_t>(status & (kEntryExisting | kEntryShown)), current});
  if (gTracking.chainHead == gTracking.currentEntry) {
    gTracking.chainHead = index;
  } else {
    // Whatever pointed to the current entry now points to the new one. The new entry points there
    // as well and is left out, or it would link to itself.
    for (auto& e : entries)
      if (&e != &entries.back() && e.next == current) e.next = static_cast<uint16_t>(index);
  }
  ++gTracking.appendedCount;
  if (gTracking.firstAppended < 0) gTracking.firstAppended = index;
  return TrackingResult::kContinue;
}

// Takes the preview away and keeps the accepted points. With chain 1 (point), 2 (edge), 3 (point),
// 0 (result), the edge and the result go and 1, 3, 0 remains, entry 0 empty. Seed and counters
// return to their saved values so that the preview can be remade alike.
void RemoveProvisionalObjects(bool keepPointCounter) {
  std::vector<int32_t> order = ChainOrder();
  std::vector<int32_t> kept;
  std::vector<GObj*> collected;
  const size_t start = WalkStart(order);
  bool afterCurrent = false, stopped = false;
  for (size_t k = 0; k < order.size(); ++k) {
    const int32_t i = order[k];
    TrackedEntry& entry = gTracking.entries[static_cast<size_t>(i)];
    if (k < start || stopped) {
      kept.push_back(i);
      continue;
    }
    if (i == gTracking.currentEntry) {
      EmptyEntry(entry, &collected);
      kept.push_back(i);
      afterCurrent = true;
      continue;
    }
    if (afterCurrent) {
      // The next given has been reached. It and everything after it belong to other givens and
      // stay as they are.
      if (i < gTracking.givenCount) {
        stopped = true;
        kept.push_back(i);
        continue;
      }
      // Step entries are emptied but stay linked, so their slots keep their place in the recompute
      // order.
      EmptyEntry(entry, &collected);
      kept.push_back(i);
      continue;
    }
    if (i >= gTracking.entryEnd && IsPoint(entry.object)) {
      kept.push_back(i);
      continue;
    }
    EmptyEntry(entry, &collected);
    // The tool's own entries stay linked even when empty; appended edges are dropped from the
    // chain, since they are appended anew at the next click.
    if (i < gTracking.entryEnd) kept.push_back(i);
  }
  Relink(kept);
  // If the first appended entry was dropped, the walks need a new starting point: the first
  // remaining appended entry, or -1 for none.
  if (gTracking.firstAppended >= 0 && std::find(kept.begin(), kept.end(), gTracking.firstAppended) == kept.end()) {
    gTracking.firstAppended = -1;
    for (int32_t i : kept)
      if (i >= gTracking.entryEnd) {
        gTracking.firstAppended = i;
        break;
      }
  }
  DestroyCollected(collected);
  SetRandomSeed(gTracking.savedSeed);
  RestoreCounters(gTracking.savedCounters, keepPointCounter);
}

// Recomputes the current given with its points and steps, parents first, and redraws the old and
// new areas. With skipCurrent the given is made undefined instead, and the steps on it are
// recomputed from that.
void RecomputeProvisionalChain(Rect16* rect, int skipCurrent) {
  const std::vector<int32_t> order = ChainOrder();
  Rect16 fresh = kEmptyRect16;
  bool afterCurrent = false;
  for (size_t k = WalkStart(order); k < order.size(); ++k) {
    const int32_t i = order[k];
    GObj* object = gTracking.entries[static_cast<size_t>(i)].object;
    if (i == gTracking.currentEntry) {
      afterCurrent = true;
      // Without a given there is nothing the steps after it could be computed from.
      if (!object) break;
      if (skipCurrent) {
        object->defined = 0;
        continue;
      }
    } else if (afterCurrent) {
      if (i < gTracking.givenCount) break;
      // Happens once after a given was recorded: the new path may lie elsewhere, so the point is
      // first placed on it by its stored parameter and then recomputed.
      if (object && gTracking.recomputeProvisional && object->constraintIndex == Method::kPointOnPath) {
        GObj* path = ParentObjectAt(object, 0);
        const PathInterfaceRecord* r = path ? PathInterfaceOfObject(path) : nullptr;
        if (r && r->PlaceFromStoredParameter) r->PlaceFromStoredParameter(path, object);
      }
    }
    if (!object) continue;
    RecomputeGObj(object, nullptr, 0);
    if (IsShownObject(object)) UnionObjectBounds(object, &fresh);
  }
  gTracking.recomputeProvisional = false;
  // Covers the area drawn by the previous recompute, which the moved preview would otherwise leave
  // behind; the new bounds are then kept for the next call.
  InvalidateRectArea(&gTracking.dirty);
  InvalidateRectArea(&fresh);
  gTracking.dirty = fresh;
  if (rect) *rect = fresh;
}

int FinishGivenOrConstruction() {
  const int result = PrepareNextGiven();
  if (result == TrackingResult::kComplete) {
    SelectConstructionResults();
  } else if (result == TrackingResult::kContinue) {
    // The next given does not settle on a target until the pointer has left the place of this
    // click.
    gTracking.hoverKind = HoverTarget::kFresh;
    SetHoverKind(kConstructionHoverKind);
  }
  return result;
}

// Selects what was made: the visible segments for the edges-only tool, the custom tool's own
// choice, or entry 0. The nextSelected test passes over objects that are already selected.
void SelectConstructionResults() {
  if (gTracking.tool == ToolType::kPolygon) {
    for (int32_t i : ChainOrder()) {
      GObj* o = gTracking.entries[static_cast<size_t>(i)].object;
      if (i >= gTracking.entryEnd && o && EffectiveGenus(o) == Genus::kSegment && IsShownObject(o) &&
          o->nextSelected == kGObjUnlinked)
        SelectGObj(o);
    }
    return;
  }
  if (IsCustom()) {
    gCustomTools.Active().SelectResults(&gTracking);
    return;
  }
  GObj* result = gTracking.entries.empty() ? nullptr : gTracking.entries[0].object;
  if (result && IsShownObject(result) && result->nextSelected == kGObjUnlinked) SelectGObj(result);
}

// Ends the construction in a fixed order: keep or undo the objects while the record is filled,
// then clear the record, then bring state, prompt and toolbox in line.
void EndToolTracking(int cancel, int resetState, int synchronise) {
  // A construction ends once: whatever the steps below set off (a stop of the tool action, a tool the toolbox
  // presses again) finds it ending or over.
  if (!IsTrackingConstruction() || gTracking.ending) {
    // Nothing is being tracked, but the interaction state may still say so; it is put back to
    // idle. A call made while an end is in progress changes nothing.
    if (!gTracking.ending && resetState && CurrentInteractionState() == InteractionState::kConstructionTracking)
      SetInteractionState(InteractionState::kIdle);
    return;
  }
  gTracking.ending = true;
  // No target keeps its highlight once the construction is over.
  if (gTracking.hoverHighlighted || (cancel && gTracking.hoverKind != HoverTarget::kNothing)) SetHoverHighlight(false);
  CommitOrCancel(cancel != 0);
  // Done after the objects are gone, so the numbers they used are free again from the start of the
  // construction.
  if (cancel) RestoreCounters(gTracking.startCounters, false);
  // The script view of the tool goes back to matching the selection.
  if (IsCustom() && gTracking.toolSketch && gTracking.toolSketch == ScriptViewTool()) SetScriptGivenTarget(-1, 0);
  // Taken out before the record is reset, because the list is still needed below and would be lost
  // with it.
  ListOffset derivatives = gTracking.derivatives;
  gTracking = ToolTracking{};
  if (resetState) SetInteractionState(InteractionState::kIdle);
  SetToolPrompt(nullptr);
  MotionServices().ClearActivityBits(kActivityToolAction);
  // Comes after the reset, since pressing the tool's button can begin a new construction, which
  // must find an empty record.
  if (synchronise) SyncToolboxAfterTracking();
  // The derivatives the steps made are made exact once the construction is kept.
  if (derivatives) {
    uint32_t pending = 0;
    ListCount(derivatives, &pending);
    // A cancelled construction skips this step, but the list is freed in either case.
    if (!cancel && pending) CreateDerivatives(&derivatives);
    ListHeapFree(&derivatives);
  }
}

GObj* TrackedObjectOf(int entry) {
  if (!IsCustom() || entry < 0 || static_cast<size_t>(entry) >= gTracking.entries.size()) return nullptr;
  return gTracking.entries[static_cast<size_t>(entry)].object;
}

void StopToolAction() {
  if (IsTrackingConstruction()) {
    EndToolTracking(1, 1, 1);
  } else {
    // With no construction running, the tool action bit may still be set and is cleared on its
    // own; otherwise EndToolTracking clears it.
    MotionServices().ClearActivityBits(kActivityToolAction);
  }
}
