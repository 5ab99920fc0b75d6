/*
 * Merges one object onto another and carries the effects through everything built on it, as a
 * growing list of entries that each take a source off the page, with or without a target to
 * inherit its children. Each step first saves the children's parent lists, plans what becomes of
 * the children, and then carries out its own entry, so later steps see the page as already
 * changed. The finished plan is written into undo records that replay the entries forwards or
 * backwards; a failed plan is rolled back instead. Sources stay alive off the page and keep their
 * children lists, which undoing depends on.
 */
#include "kinds/geometry/merge_plan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kinds/geometry/merge_selection.h"
#include "kinds/geometry/move_animation.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/polygons.h"
#include "kinds/undo_payload.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_records.h"

namespace {

using undo_payload::Load32;
using undo_payload::Store32;

// An entry is three 32-bit words: the source handle, the target handle (0 for none) and the
// target's hidden state before the merge. A saved pair is an object handle and the offset of its
// list copy; a flip is one handle.
constexpr uint32_t kEntryBytes = 12;
constexpr uint32_t kSavedPairBytes = 8;
constexpr uint32_t kFlipBytes = 4;
constexpr uint32_t kSavedBit = 1u << (MarkSlotIndex::kFlagMarkSplitMerge - kFirstFlagMark);

uint32_t CountOf(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}

bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

// The distinct children of an object, in children-list order.
std::vector<GObj*> DistinctChildren(const GObj* object) {
  // A children list names a child once for each parent slot that holds the object, so a child
  // using it twice would otherwise be handled twice.
  std::vector<GObj*> children;
  const uint32_t n = CountOf(object->children);
  for (uint32_t i = 0; i < n; ++i) {
    GObj* child = GObjOfHandle(ListElementAt(object->children, i));
    if (child && std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
  }
  return children;
}

// --- applying one entry ---

// Takes the source off the page. It keeps its children list (the children it had, re-parented or planned
// themselves), which the removal must not see.
void TakeSourceOut(GObj* source) {
  const ListOffset children = source->children;
  source->children = 0;
  RemoveCreatedGObj(source, 1);
  source->children = children;
}

void UpdatePolygonChildren(GObj* object) {
  for (GObj* child : DistinctChildren(object))
    if (child->constraintIndex == Method::kPolygon) UpdatePolygonGenus(child);
}

// Every child of the source takes the target in place of the source and joins the target's children.
// False, with nothing changed, when the target's children list cannot grow.
bool MoveChildrenToTarget(GObj* source, GObj* target) {
  // Works in two passes so that failure leaves nothing to repair: the appends, which can fail,
  // come first, and the parent slots are rewritten only when all have succeeded. A child with
  // parents S, A, S joins the target's children twice and then reads T, A, T. The source's own
  // children list is left alone, because MoveChildrenBack finds the children through it.
  const std::vector<GObj*> children = DistinctChildren(source);
  std::vector<GObj*> joined;
  for (GObj* child : children) {
    const uint32_t n = CountOf(child->parents);
    for (uint32_t i = 0; i < n; ++i) {
      if (ListElementAt(child->parents, i) != source->handle) continue;
      if (!ListHeapAppend(&target->children, child->handle)) {
        for (GObj* j : joined) ListRemove(target->children, j->handle, 1);
        return false;
      }
      joined.push_back(child);
    }
  }
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  for (GObj* child : children) {
    uint32_t n = 0;
    uint32_t* slots = ListElements(child->parents, &n);
    for (uint32_t i = 0; i < n; ++i)
      if (slots[i] == source->handle) slots[i] = target->handle;
    if (child->constraintIndex == Method::kPolygon) UpdatePolygonGenus(child);
  }
  return true;
}

// Every child of the source takes the source back where it holds the target, and leaves the target's
// children once for each such place.
void MoveChildrenBack(GObj* source, GObj* target) {
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  // A child that held both source and target before the merge cannot be told apart here: S, T
  // became T, T and now turns into S, S, leaving the target's children twice. RestoreSavedLists
  // must run afterwards to give such a child its T back.
  for (GObj* child : DistinctChildren(source)) {
    uint32_t n = 0;
    uint32_t* slots = ListElements(child->parents, &n);
    for (uint32_t i = 0; i < n; ++i) {
      if (slots[i] != target->handle) continue;
      slots[i] = source->handle;
      ListRemove(target->children, child->handle, 1);
    }
    if (child->constraintIndex == Method::kPolygon) UpdatePolygonGenus(child);
  }
}

// Carries out one entry. The children move first because only that part can fail, and a false
// result then means the page is unchanged. The target takes the lower of the two hidden states,
// which UndoPlanEntry reverses from the state kept in the entry.
bool RedoPlanEntry(const MergePlanEntry& e) {
  GObj* source = e.source;
  GObj* target = e.target;
  if (target) {
    if (!MoveChildrenToTarget(source, target)) return false;
    if (source->hiddenState < target->hiddenState) SetGObjHidden(target, source->hiddenState, 0);
  }
  TakeSourceOut(source);
  NumberObjectsInOrder();
  // The source is off the page but has its children list back from TakeSourceOut, so its
  // descendants can still be reached through it.
  ReorderDescendants(source);
  if (target) UpdatePolygonChildren(target);
  return true;
}

// The reverse of RedoPlanEntry. Reinserting the source is the step that can fail, so it comes
// before any change to the target or the children.
bool UndoPlanEntry(const MergePlanEntry& e) {
  GObj* source = e.source;
  GObj* target = e.target;
  if (ReinsertGObj(source) != kResultOk) return false;
  if (target) {
    SetGObjHidden(target, e.targetHidden, 0);
    MoveChildrenBack(source, target);
    UpdatePolygonChildren(target);
  }
  NumberObjectsInOrder();
  ReorderAfterLatestParent(source);
  ReorderDescendants(source);
  return true;
}

// --- saved parent lists ---

// Gives each object its saved parent list back: a place that differs held the object's source (a merged
// target turned into the source by the undone entry) and joins the saved parent's children. False, with
// nothing changed, when a children list cannot grow.
bool RestoreSavedLists(const std::vector<SavedParentList>& saved) {
  // Expects the plan's entries to be undone already. A child saved as S, T that now reads S, S
  // differs in slot 1 only, so it joins T's children once and then gets the saved list copied over
  // its own. As in MoveChildrenToTarget, every append is made before any list is rewritten.
  struct Join {
    GObj* parent;
    GObj* child;
  };
  std::vector<Join> joins;
  for (const SavedParentList& s : saved) {
    uint32_t n = 0;
    uint32_t m = 0;
    const uint32_t* now = ListElements(s.object->parents, &n);
    const uint32_t* before = ListElements(s.parents, &m);
    // The copy is slot by slot, so an object whose list is missing or has another length is passed
    // over, here and in the second pass.
    if (!now || !before || n != m) continue;
    for (uint32_t i = 0; i < n; ++i) {
      if (now[i] == before[i]) continue;
      GObj* parent = GObjOfHandle(before[i]);
      if (!parent) continue;
      if (!ListHeapAppend(&parent->children, s.object->handle)) {
        for (const Join& j : joins) ListRemove(j.parent->children, j.child->handle, 1);
        return false;
      }
      joins.push_back({parent, s.object});
    }
  }
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  for (const SavedParentList& s : saved) {
    uint32_t n = 0;
    uint32_t m = 0;
    uint32_t* now = ListElements(s.object->parents, &n);
    const uint32_t* before = ListElements(s.parents, &m);
    if (now && before && n == m) std::memcpy(now, before, 4 * n);
  }
  // Recomputing waits until all lists are back, since an object may depend on another one in the
  // same set. Objects off the page are skipped.
  for (const SavedParentList& s : saved) {
    if (!InPage(s.object)) continue;
    RecomputeGObj(s.object, nullptr, 0);
    RecomputeDependents(s.object);
  }
  return true;
}

// --- flips ---

// Switches an intersection to the other one, or turns a point on a path round (parameter 1 - t). False when
// the object is neither.
bool FlipObject(GObj* object) {
  if (object->constraintIndex == Method::kFirstStraightCurveIntersection) {
    object->constraintIndex = Method::kSecondStraightCurveIntersection;
    return true;
  }
  if (object->constraintIndex == Method::kSecondStraightCurveIntersection) {
    object->constraintIndex = Method::kFirstStraightCurveIntersection;
    return true;
  }
  if (!MethodHasTrait(object->constraintIndex, kMethodPointOnPath)) return false;
  GObj* path = ParentObjectAt(object, 0);
  const PathInterfaceRecord* ops = path ? PathInterfaceOfObject(path) : nullptr;
  if (!ops || !ops->PlaceFromStoredParameter || !ops->NearestParameter || !ops->StoredFormOfParameter) return false;
  uint32_t count = 0;
  uint32_t* data = ListElements(object->data, &count);
  // Each false result comes before the stored parameter is written, so a refused flip leaves the
  // data as it was.
  if (!data || count < ops->ParamWords) return false;
  // The parameter the point stands at, read through its place on the path.
  ops->PlaceFromStoredParameter(path, object);
  double t = 0;
  ops->NearestParameter(path, PointGeometryOf(object).position, nullptr, &t, nullptr);
  // The buffer holds kMaxParamWords words, so a path kind's ParamWords must not exceed that. A
  // point at t = 0.25 is stored at 0.75, which is the same spot once the path itself runs the
  // other way.
  uint32_t stored[kMaxParamWords] = {};
  ops->StoredFormOfParameter(path, 1 - t, stored);
  std::memcpy(data, stored, 4 * ops->ParamWords);
  ops->PlaceFromStoredParameter(path, object);
  return true;
}

// The parent slot whose direction an object's own direction follows: the line of a parallel or
// perpendicular, the pre-image of a transformation; -1 for none.
int DirectionSlot(const GObj* object) {
  if (object->constraintIndex == Method::kParallelLine || object->constraintIndex == Method::kPerpendicularLine)
    return 1;
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  return record && record->TransformKind != kNotATransform ? 0 : -1;
}

// The children of an object found equal in reverse order turn round with it.
void FlipChildren(MergePlan& plan, GObj* object) {
  const std::vector<GObj*> children = DistinctChildren(object);
  // Goes down before flipping the child itself, but only through a child whose own direction
  // follows this object, such as a parallel line built on it. Children that are neither
  // intersections nor points on a path are not recorded.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    GObj* child = *it;
    const int slot = DirectionSlot(child);
    if (slot >= 0 && ParentObjectAt(child, slot) == object) FlipChildren(plan, child);
    uint32_t count = 0;
    const uint32_t* data = ListElements(child->data, &count);
    // The data is copied before FlipObject overwrites it. The arrays flipped and flippedData grow
    // together, and UndoMergePlan pairs them by index.
    std::vector<uint32_t> before = data ? std::vector<uint32_t>(data, data + count) : std::vector<uint32_t>{};
    if (!FlipObject(child)) continue;
    plan.flipped.push_back(child);
    plan.flippedData.push_back(std::move(before));
  }
}

void FlipAll(const std::vector<GObj*>& objects) {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) FlipObject(*it);
  // Recomputing starts only after every object has been flipped, so no result is worked out from a
  // half-flipped set.
  for (GObj* object : objects) {
    if (!InPage(object)) continue;
    RecomputeGObj(object, nullptr, 0);
    RecomputeDependents(object);
  }
}

bool IsSavedOnce(const MergePlan& plan, const GObj* object) {
  // On the page the mark set by SaveParentList answers at once; for an object that has been taken
  // off the page the plan's list is searched instead. A mark left over from an earlier plan would
  // make a child look saved when it is not.
  if (InPage(object)) return (object->markBits & kSavedBit) != 0;
  return std::any_of(plan.saved.begin(), plan.saved.end(),
                     [&](const SavedParentList& s) { return s.object == object; });
}

// Keeps a copy of the child's parent list the first time the plan meets it.
bool SaveParentList(MergePlan& plan, GObj* child) {
  if (IsSavedOnce(plan, child)) return true;
  if (!child->parents) return true;
  // The plan owns this copy until RecordMergeUndo hands it to the undo record or UndoMergePlan
  // frees it. Only the first copy is kept, because later steps may already have changed the
  // child's list.
  ListOffset copy = 0;
  if (!ListHeapCopyList(child->parents, &copy)) return false;
  plan.saved.push_back({child, copy});
  MarkForTransform(MarkSlotIndex::kFlagMarkSplitMerge, child, nullptr, 0);
  return true;
}

// Works out one child of an entry with a target.
bool PlanChildOntoTarget(MergePlan& plan, size_t index, GObj* child) {
  // Tries the merge on a copy of the child's parent list, with three outcomes: an equal
  // construction exists and the child merges onto it; the new parents are still valid and the
  // child stays without an entry of its own; or they are not, and the child is planned for
  // removal. The child's real list changes only in RedoPlanEntry.
  GObj* source = plan.entries[index].source;
  GObj* target = plan.entries[index].target;
  ListOffset merged = 0;
  if (!ListHeapCopyList(child->parents, &merged)) return false;
  uint32_t n = 0;
  uint32_t* slots = ListElements(merged, &n);
  for (uint32_t i = 0; i < n; ++i)
    if (slots[i] == source->handle) slots[i] = target->handle;
  const ConstraintRecord& record = ConstraintAt(child->constraintIndex);
  bool ok = true;
  if (record.DuplicateRule != DuplicateRule::kNever) {
    int reversed = 0;
    GObj* equal = FindEqualConstruction(record.DuplicateRule, merged, child->data, child->constraintIndex, nullptr,
                                        child->hiddenState > 1, &reversed);
    if (equal && equal != child) {
      ok = AddMergePair(plan, index, child, equal);
      if (ok && reversed) FlipChildren(plan, child);
      ListHeapFree(&merged);
      return ok;
    }
  }
  if (CheckParentCombination(child->constraintIndex, slots, static_cast<int>(n))) {
    ListHeapFree(&merged);
    return true;
  }
  // The child can no longer exist; the points on a segment or circle merge onto what remains of it.
  if (child->constraintIndex == Method::kSegment || child->constraintIndex == Method::kCircleByCentreAndPoint) {
    // Take a segment from A to B when B merges onto A: both slots now read A, so A is what
    // remains, and the midpoint and the points on the segment get entries onto A. These entries
    // are added before the segment's own, so the points have merged by the time the segment is
    // taken out.
    GObj* remaining = n > 0 ? GObjOfHandle(slots[0]) : nullptr;
    for (GObj* grandchild : DistinctChildren(child)) {
      if (!ok) break;
      if (grandchild->constraintIndex == Method::kMidpoint ||
          MethodHasTrait(grandchild->constraintIndex, kMethodPointOnPath))
        ok = SaveParentList(plan, grandchild) && AddMergePair(plan, index, grandchild, remaining);
    }
  }
  ListHeapFree(&merged);
  return ok && AddMergePair(plan, index, child, nullptr);
}

// Whether a locus or transformed path's path (slot 1) now is or depends on its driver (slot 2).
bool PathDependsOnDriver(GObj* object) {
  if (!MethodHasTrait(object->constraintIndex, kMethodSampledPath)) return false;
  GObj* path = ParentObjectAt(object, 1);
  GObj* driver = ParentObjectAt(object, 2);
  if (!path || !driver) return false;
  return path == driver || IsAncestor(path, driver);
}

// The stamp marks objects already visited, so one reached through several parents is examined
// once; the caller must pass a fresh value. The search stops at a locus it collects, since that
// locus's children are planned when its own entry is carried out.
void CollectLoci(GObj* object, std::vector<GObj*>& found, uint32_t stamp) {
  for (GObj* child : DistinctChildren(object)) {
    if (!InPage(child) || child->visitMark == stamp) continue;
    child->visitMark = stamp;
    if (PathDependsOnDriver(child)) {
      found.push_back(child);
    } else {
      CollectLoci(child, found, stamp);
    }
  }
}

// The type 3 record's payload from the plan.
void WriteEntries(const MergePlan& plan, uint8_t* at) {
  for (const MergePlanEntry& e : plan.entries) {
    Store32(at, e.source->handle);
    Store32(at + 4, e.target ? e.target->handle : 0);
    Store32(at + 8, static_cast<uint32_t>(e.targetHidden));
    at += kEntryBytes;
  }
}

std::vector<MergePlanEntry> EntriesOf(uint32_t size, const uint8_t* payload) {
  std::vector<MergePlanEntry> entries;
  // Stops before an incomplete entry: 30 bytes yield two entries of 12. An entry whose source, or
  // nonzero target, no longer resolves to an object is dropped.
  for (uint32_t at = 0; at + kEntryBytes <= size; at += kEntryBytes) {
    GObj* source = GObjOfHandle(Load32(payload + at));
    const uint32_t targetHandle = Load32(payload + at + 4);
    GObj* target = targetHandle ? GObjOfHandle(targetHandle) : nullptr;
    if (!source || (targetHandle && !target)) continue;
    entries.push_back({source, target, static_cast<int32_t>(Load32(payload + at + 8))});
  }
  return entries;
}

void SelectIfShown(GObj* object) {
  if (object && InPage(object) && object->hiddenState == kShown && object->nextSelected == kGObjUnlinked)
    SelectGObj(object);
}

ResultCode ApplyMergePointsRecord(int undo, uint32_t, uint32_t size, uint8_t* payload) {
  const std::vector<MergePlanEntry> entries = EntriesOf(size, payload);
  if (entries.empty()) return kResultOk;
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  // A first entry without a target means that objects are simply taken away rather than merged;
  // these are invalidated as they leave and as they return.
  const bool byItself = entries.front().target == nullptr;
  size_t done = 0;
  bool failed = false;
  if (!undo) {
    for (; done < entries.size(); ++done) {
      if (byItself) InvalidateObject(entries[done].source);
      if (!RedoPlanEntry(entries[done])) {
        failed = true;
        break;
      }
    }
    // Here done counts the completed entries, so with two done the loop undoes entry 1 and then
    // entry 0. The entry that failed changed nothing and is left out.
    if (failed) {
      while (done-- > 0) UndoPlanEntry(entries[done]);
      return kResultOutOfMemory;
    }
    // Dependents are recomputed after all entries, and only for targets on the page, since a
    // target may itself be the source of a later entry.
    for (const MergePlanEntry& e : entries)
      if (e.target && InPage(e.target)) RecomputeDependents(e.target);
    DeselectAll();
    SelectIfShown(entries.front().target);
    return kResultOk;
  }
  for (size_t i = entries.size(); i > 0; --i, ++done) {
    if (!UndoPlanEntry(entries[i - 1])) {
      failed = true;
      break;
    }
  }
  if (failed) {
    // Repeats just what was undone, in forward order: with 5 entries and 2 undone, entries 3 and 4
    // are carried out again.
    for (size_t i = entries.size() - done; i < entries.size(); ++i) RedoPlanEntry(entries[i]);
    return kResultOutOfMemory;
  }
  for (const MergePlanEntry& e : entries) {
    if (!InPage(e.source)) continue;
    if (byItself) {
      RecomputeGObj(e.source, nullptr, 0);
      InvalidateObject(e.source);
    }
    RecomputeDependents(e.source);
  }
  DeselectAll();
  SelectIfShown(entries.front().source);
  SelectIfShown(entries.front().target);
  return kResultOk;
}

// A done record holds the merged sources: they go with their lists.
void DiscardMergePointsRecord(int done, uint32_t, uint32_t size, uint8_t* payload) {
  if (!done) return;
  for (const MergePlanEntry& e : EntriesOf(size, payload)) {
    // A source that is on the page belongs to the sketch again and is left alone.
    if (!InPage(e.source)) DestroyGObj(e.source, 0, 1);
  }
}

std::vector<SavedParentList> SavedListsOf(uint32_t size, const uint8_t* payload) {
  std::vector<SavedParentList> saved;
  for (uint32_t at = 0; at + kSavedPairBytes <= size; at += kSavedPairBytes)
    if (GObj* object = GObjOfHandle(Load32(payload + at))) saved.push_back({object, Load32(payload + at + 4)});
  return saved;
}

// Undo gives the lists back; redo leaves the merged lists the plan's entries made.
ResultCode ApplySavedListsRecord(int undo, uint32_t, uint32_t size, uint8_t* payload) {
  if (!undo) return kResultOk;
  return RestoreSavedLists(SavedListsOf(size, payload)) ? kResultOk : kResultOutOfMemory;
}

// Its own inverse.
ResultCode ApplyFlipsRecord(int, uint32_t, uint32_t size, uint8_t* payload) {
  std::vector<GObj*> objects;
  for (uint32_t at = 0; at + kFlipBytes <= size; at += kFlipBytes)
    if (GObj* object = GObjOfHandle(Load32(payload + at))) objects.push_back(object);
  FlipAll(objects);
  return kResultOk;
}

}  // namespace

UndoRecordOps MergePointsRecordOps() { return {ApplyMergePointsRecord, DiscardMergePointsRecord}; }
UndoRecordOps SavedParentListsRecordOps() { return {ApplySavedListsRecord, nullptr}; }
UndoRecordOps MergeFlipsRecordOps() { return {ApplyFlipsRecord, nullptr}; }

bool AddMergePair(MergePlan& plan, size_t current, GObj* object, GObj* target) {
  // Only entries after the current one are still pending. An object already waiting there keeps
  // its first target, so it is not taken off the page twice.
  for (size_t j = current + 1; j < plan.entries.size(); ++j)
    if (plan.entries[j].source == object) return true;
  if (target) {
    // A target that is itself about to go is replaced by its own target: with B onto C pending,
    // adding A onto B gives A onto C. If B is pending without a target, A is removed as well.
    for (size_t j = current + 1; j < plan.entries.size(); ++j) {
      if (plan.entries[j].source == target) {
        target = plan.entries[j].target;
        break;
      }
    }
  }
  plan.entries.push_back({object, target, target ? target->hiddenState : 0});
  return true;
}

bool MergePlanStep(MergePlan& plan, size_t index) {
  // Copied rather than referenced, because planning the children appends to the same vector and
  // may move its elements.
  const MergePlanEntry entry = plan.entries[index];
  const std::vector<GObj*> children = DistinctChildren(entry.source);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    GObj* child = *it;
    // The list must be saved before RedoPlanEntry below rewrites the child's slots.
    if (!SaveParentList(plan, child)) return false;
    const bool planned =
        entry.target ? PlanChildOntoTarget(plan, index, child) : AddMergePair(plan, index, child, nullptr);
    if (!planned) return false;
  }
  if (entry.target) {
    // The label is carried over while the source is still on the page, before its entry is carried
    // out.
    const ObjectPredicateOp labelFollows = GObjClassOf(entry.source->classIndex).LabelFollowsObject;
    if (labelFollows && labelFollows(entry.source)) TextServices().CarryLabelOnMerge(entry.source, entry.target);
  }
  if (!RedoPlanEntry(plan.entries[index])) return false;
  // Counts the completed entries. A step that fails earlier leaves it alone, so UndoMergePlan
  // undoes only what was really done.
  plan.applied = index + 1;
  if (entry.target && InPage(entry.target)) RecomputeDependents(entry.target);
  return true;
}

size_t PlanLociDependingOnDriver(MergePlan& plan, GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  std::vector<GObj*> found;
  // Raising the counter gives a stamp that this search alone uses. The object may already be off
  // the page, as its children list is kept.
  CollectLoci(object, found, ++sketch->generationCounter);
  const size_t before = plan.entries.size();
  // Planned after every entry there is.
  for (GObj* locus : found) {
    bool planned = false;
    for (const MergePlanEntry& e : plan.entries) planned = planned || e.source == locus;
    if (!planned) plan.entries.push_back({locus, nullptr, 0});
  }
  if (!found.empty()) NumberObjectsInOrder();
  return plan.entries.size() - before;
}

// Sizes and record count are worked out before anything is written, because the entry is allocated
// in one piece and must match what follows. Three entries, two saved lists and one flip take 36 +
// 16 + 4 = 56 bytes in three records. On failure the plan is untouched, so the caller can still
// pass it to UndoMergePlan.
bool RecordMergeUndo(const uint8_t* mergeToRecord, uint32_t mergeToBytes, uint16_t genusCode, MergePlan& plan) {
  uint32_t savedCount = 0;
  for (const SavedParentList& s : plan.saved) savedCount += s.parents != 0;
  const uint32_t entryBytes = kEntryBytes * static_cast<uint32_t>(plan.entries.size());
  const uint32_t savedBytes = kSavedPairBytes * savedCount;
  const uint32_t flipBytes = kFlipBytes * static_cast<uint32_t>(plan.flipped.size());
  int records = 0;
  uint32_t bytes = 0;
  if (mergeToRecord) {
    ++records;
    bytes += mergeToBytes;
  }
  if (!plan.entries.empty()) {
    records += 1 + (savedCount ? 1 : 0) + (flipBytes ? 1 : 0);
    bytes += entryBytes + savedBytes + flipBytes;
  }
  const uint16_t action = mergeToRecord ? kUndoMergeTo : kUndoMergePoints;
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({action, genusCode}, records, bytes, &cursor);
  if (!entry) return false;
  if (mergeToRecord) {
    WriteUndoRecordHeader(kUndoMergeTo, mergeToBytes, &cursor);
    std::memcpy(cursor, mergeToRecord, mergeToBytes);
    cursor += mergeToBytes;
  }
  if (!plan.entries.empty()) {
    WriteUndoRecordHeader(kUndoMergePoints, entryBytes, &cursor);
    WriteEntries(plan, cursor);
    cursor += entryBytes;
    if (savedCount) {
      WriteUndoRecordHeader(kUndoSavedParentLists, savedBytes, &cursor);
      for (const SavedParentList& s : plan.saved) {
        if (!s.parents) continue;
        Store32(cursor, s.object->handle);
        Store32(cursor + 4, s.parents);
        cursor += kSavedPairBytes;
      }
    }
    if (flipBytes) {
      WriteUndoRecordHeader(kUndoMergeFlips, flipBytes, &cursor);
      for (GObj* object : plan.flipped) {
        Store32(cursor, object->handle);
        cursor += kFlipBytes;
      }
    }
  }
  CommitUndoEntry(entry, 0);
  // The record owns the saved lists now.
  plan.saved.clear();
  return true;
}

// Rolls back a plan that was not recorded. The order matters: the entries are undone last to
// first, then the saved lists correct the slots that undoing cannot tell apart, and only then are
// the flips turned back.
void UndoMergePlan(MergePlan& plan) {
  while (plan.applied > 0) UndoPlanEntry(plan.entries[--plan.applied]);
  RestoreSavedLists(plan.saved);
  for (SavedParentList& s : plan.saved) ListHeapFree(&s.parents);
  plan.saved.clear();
  // Turned back exactly: intersections switch again, points take their former data back.
  for (size_t i = plan.flipped.size(); i > 0; --i) {
    // Going from last to first means that an object recorded twice ends with its oldest data.
    GObj* object = plan.flipped[i - 1];
    const std::vector<uint32_t>& before = plan.flippedData[i - 1];
    uint32_t count = 0;
    uint32_t* data = ListElements(object->data, &count);
    if (MethodHasTrait(object->constraintIndex, kMethodPointOnPath)) {
      if (data && count == before.size()) std::copy(before.begin(), before.end(), data);
    } else {
      FlipObject(object);
    }
    if (InPage(object)) RecomputeGObj(object, nullptr, 0);
  }
  plan.flipped.clear();
  plan.flippedData.clear();
  for (const MergePlanEntry& e : plan.entries)
    if (InPage(e.source)) RecomputeDependents(e.source);
  // Objects the merge moved after their new parents go back to their places.
  GObj* previous = nullptr;
  // Walks the order kept at the start and moves an object only when its predecessor is not the
  // expected one. The first object has none to follow, so it is taken out and inserted at the
  // head.
  for (GObj* object : plan.order) {
    if (!InPage(object)) continue;
    if (object->previous != previous) {
      NumberObjectsInOrder();
      if (previous) {
        MoveObjectAfter(object, previous);
      } else {
        RemoveFromObjectList(object);
        InsertIntoObjectList(object, nullptr);
      }
    }
    previous = object;
  }
  NumberObjectsInOrder();
}

// Must run before the first step, as merging reorders descendants. UndoMergePlan does not restore
// the order from an empty list.
void KeepObjectOrder(MergePlan& plan) {
  plan.order.clear();
  if (Sketch* sketch = CurrentSketch())
    for (GObj* o = sketch->firstObject; o; o = o->next) plan.order.push_back(o);
}

ResultCode MergePointOntoPoint() {
  Sketch* sketch = CurrentSketch();
  GObj* recent = sketch ? sketch->selectionHead : nullptr;
  GObj* earlier = recent && recent->nextSelected != kGObjUnlinked ? recent->nextSelected : nullptr;
  // Requires exactly two selected objects: the selection head must have a successor, and that one
  // must be the last.
  if (!earlier || earlier->nextSelected) return kResultFailed;
  if (recent->classIndex != ObjClass::kPoint || earlier->classIndex != ObjClass::kPoint) return kResultFailed;
  const bool earlierFree = earlier->constraintIndex == Method::kFree;
  // The earlier selected point is the source if it is free, otherwise the recent one, which must
  // then be free. With two free points the earlier one merges onto the recent one. A target that
  // depends on the source is refused, since it would become its own ancestor.
  GObj* source = earlierFree ? earlier : recent;
  GObj* target = source == earlier ? recent : earlier;
  if (source->constraintIndex != Method::kFree || IsAncestor(target, source)) return kResultFailed;
  if (auto stop = InstalledUndoServices().StopObjectMotions) stop(source);
  // Taken before the animation moves the source, so that it can be put back to this place
  // afterwards.
  const PointD start = PointGeometryOf(source).position;
  const PointD to = PointGeometryOf(target).position;
  AnimateMoveToPoint(source, to.x, to.y);

  MergePlan plan;
  KeepObjectOrder(plan);
  plan.entries.push_back({source, target, target->hiddenState});
  bool ok = true;
  // The size is read again on each pass because steps append entries for children, and loci may be
  // added after the last one.
  for (size_t i = 0; ok && i < plan.entries.size(); ++i) {
    ok = MergePlanStep(plan, i);
    // Every entry done: loci whose path now depends on their driver go too, and the plan goes on with them.
    if (ok && i + 1 == plan.entries.size()) PlanLociDependingOnDriver(plan, source);
  }
  // The source stays where it started while it lives in the record.
  SetPointPosition(source, start.x, start.y, 1, nullptr, 0);
  // Clears the marks set by SaveParentList, on success and failure alike, so that the next plan
  // saves its lists afresh.
  ClearMark(MarkSlotIndex::kFlagMarkSplitMerge);
  if (ok) ok = RecordMergeUndo(nullptr, 0, kUndoNoGenus, plan);
  if (!ok) {
    UndoMergePlan(plan);
    DeselectAll();
    // Selected in the original order, so that the recent point heads the selection again.
    SelectGObj(earlier);
    SelectGObj(recent);
    return kResultOutOfMemory;
  }
  DeselectAll();
  SelectIfShown(target);
  return kResultOk;
}
