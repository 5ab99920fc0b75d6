/*
 * Keeps the current sketch's objects in two linked structures at once: one list that sets their
 * order, and a circular ring for each draw layer. Entering or leaving the list also enters or
 * leaves the ring and adjusts the hidden count. List position is mirrored in two numberings:
 * listOrder keys, which are dealt again only on demand, and visitMark numbers, which the
 * reordering functions compare and which must be current before they run. Those functions move an
 * object behind its parents and then carry its descendants along. Destruction undoes the links
 * first and releases the handle and memory last.
 */
#include "model/object_list.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/listener_list.h"
#include "model/bounds_index.h"
#include "model/class_table.h"
#include "model/derived_cache.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"

namespace {

// A null next is an ordinary value, that of the last object in the list, so being outside the list
// needs its own marker, kGObjUnlinked.
bool InObjectList(const GObj* object) { return object->next != kGObjUnlinked; }
bool InRing(const GObj* object) { return object->ringNext != kGObjUnlinked; }

// A layer outside the range falls back to 0, so the result can index the per-layer arrays
// directly.
uint32_t RingLayerOf(const GObj* object) {
  uint32_t layer = DrawLayerOf(object);
  return layer < static_cast<uint32_t>(kDrawLayerCount) ? layer : 0;
}

// --- the object list ---

// --- list-order keys ---

// The room left between neighbouring keys when they are dealt, so that objects placed between them later
// find a key of their own.
constexpr uint64_t kListOrderStep = 1024;
constexpr uint64_t kListOrderEnd = uint64_t{1} << 32;  // one past the largest key

// A key between the object's neighbours; with none left, the sketch's keys are marked for dealing again.
void AssignListOrder(Sketch* sketch, GObj* object) {
  // Once the keys are stale, EnsureListOrder will deal all of them again, so a single key worked
  // out now would be wasted.
  if (sketch->listOrderStale) return;
  const uint64_t low = object->previous ? uint64_t{object->previous->listOrder} + 1 : 0;  // the first free key
  const uint64_t end = object->next ? object->next->listOrder : kListOrderEnd;
  // Neighbours with keys 5 and 6 give low 6 and end 6: no key is free. The object then keeps its
  // old key until the next dealing.
  if (low >= end) {
    sketch->listOrderStale = 1;
    return;
  }
  // Appended objects step on from the last key; others take the middle of the gap.
  const uint64_t key = object->next ? low + (end - low) / 2 : std::min(low + kListOrderStep - 1, end - 1);
  object->listOrder = static_cast<uint32_t>(key);
}

// after null: at the front.
void LinkAfter(Sketch* sketch, GObj* object, GObj* after) {
  GObj* next = after ? after->next : sketch->firstObject;
  object->previous = after;
  object->next = next;
  if (next) {
    next->previous = object;
  } else {
    sketch->lastObject = object;
  }
  if (after) {
    after->next = object;
  } else {
    sketch->firstObject = object;
  }
  AssignListOrder(sketch, object);
}

// Closes the gap in the list only. The object's own links stay as they were, so the caller must
// relink it or set them to kGObjUnlinked; its ring and visitMark are not touched.
void Unlink(Sketch* sketch, GObj* object) {
  if (object->previous) {
    object->previous->next = object->next;
  } else {
    sketch->firstObject = object->next;
  }
  if (object->next) {
    object->next->previous = object->previous;
  } else {
    sketch->lastObject = object->previous;
  }
}

// --- layer rings ---

// Where points and straight objects stand in their ring: plain objects first, then early, then late ones.
enum class RingGroup { kPlain, kEarly, kLate };

// The class is passed in because AddPointOrStraight judges the ring's members by the class of the
// object being added. Points are grouped by how they are constructed, straight objects by genus.
RingGroup RingGroupOf(const GObj* object, uint32_t classIndex) {
  if (classIndex == ObjClass::kPoint) {
    if (object->constraintIndex == Method::kFree) return RingGroup::kEarly;
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    if (record && (record->Flags & kConstraintPointKeepsPosition)) return RingGroup::kLate;
    return RingGroup::kPlain;
  }
  if (object->genus == Genus::kRay) return RingGroup::kEarly;
  if (object->genus == Genus::kSegment) return RingGroup::kLate;
  return RingGroup::kPlain;
}

void LinkInRingAfter(GObj* object, GObj* after) {
  object->ringPrevious = after;
  // The old successor must be read and corrected before after->ringNext is overwritten, or the
  // rest of the ring could no longer be reached from here.
  object->ringNext = after->ringNext;
  after->ringNext->ringPrevious = object;
  after->ringNext = object;
}

// Between the ring's last object and its head, then the head itself.
void BecomeHead(GObj** head, GObj* object) {
  LinkInRingAfter(object, (*head)->ringPrevious);
  *head = object;
}

// Needs a ring that is not empty. Plain objects become the head, late ones go to the end, and
// early ones go just before the first late one. lateStart remembers that place to spare a walk; it
// is only a hint and is checked before use.
void AddPointOrStraight(GObj** head, GObj** lateStart, GObj* object) {
  GObj* first = *head;
  GObj* last = first->ringPrevious;
  uint32_t classIndex = object->classIndex;
  switch (RingGroupOf(object, classIndex)) {
    case RingGroup::kPlain:
      BecomeHead(head, object);
      return;
    case RingGroup::kLate:
      // If the last object is not late, the ring has no late ones yet, so this object starts the
      // group.
      if (RingGroupOf(last, classIndex) != RingGroup::kLate) *lateStart = object;
      LinkInRingAfter(object, last);
      return;
    case RingGroup::kEarly: {
      // A late object at the head means that no plain or early one stands before it, so the new
      // object belongs at the very front.
      if (RingGroupOf(first, classIndex) == RingGroup::kLate) {
        BecomeHead(head, object);
        return;
      }
      // The first late object, when the ring still has it where it was found: behind an object of another
      // group. Otherwise the late ones at the ring's end are walked past from the last.
      GObj* late = *lateStart;
      GObj* stop = nullptr;
      if (late && late != first && RingGroupOf(late, classIndex) == RingGroup::kLate &&
          RingGroupOf(late->ringPrevious, classIndex) != RingGroup::kLate) {
        stop = late->ringPrevious;
      } else {
        // In a ring P, E, L1, L2 the walk goes from L2 over L1 to E, remembers L1 and inserts
        // behind E. It ends at the head at the latest; when nothing late follows, stop->ringNext
        // is the head and the hint becomes null.
        stop = last;
        while (stop != first && RingGroupOf(stop, classIndex) == RingGroup::kLate) stop = stop->ringPrevious;
        *lateStart = stop->ringNext != first ? stop->ringNext : nullptr;
      }
      LinkInRingAfter(object, stop);
      return;
    }
  }
}

// Keeps the ring in ascending layerOrderKey from the head on. An object without a key gets the
// last key plus one and so lands at the end.
void AddByOrderKey(GObj** head, GObj* object) {
  GObj* first = *head;
  GObj* last = first->ringPrevious;
  if (object->layerOrderKey == kLayerOrderUnassigned) object->layerOrderKey = last->layerOrderKey + 1;
  int32_t key = object->layerOrderKey;
  // A key equal to the head's goes in front of it, while an equal key further on is passed and the
  // new object goes behind it.
  if (key <= first->layerOrderKey) {
    BecomeHead(head, object);
    return;
  }
  if (key >= last->layerOrderKey) {
    LinkInRingAfter(object, last);
    return;
  }
  // The key now lies strictly between the first and the last, so the search can start at the
  // second object and needs no test for wrapping round. With keys 2, 5, 9 a new 5 passes the old 5
  // and is linked before 9.
  GObj* before = first->ringNext;
  while (before != last && before->layerOrderKey <= key) before = before->ringNext;
  LinkInRingAfter(object, before->ringPrevious);
}

// --- renumbering ---

// Numbers the objects from start on; later visit marks are dealt above the numbers, so that no object's number
// passes for a mark.
void RenumberFrom(Sketch* sketch, GObj* start, GObj* stopBefore, uint32_t number) {
  for (GObj* object = start; object && object != stopBefore; object = object->next) object->visitMark = number++;
  sketch->generationCounter = std::max(sketch->generationCounter, number);
}

}  // namespace

// An object already in a list is left alone. A null after puts the object at the front,
// kGObjUnlinked at the end.
void InsertIntoObjectList(GObj* object, GObj* after) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object || InObjectList(object)) return;
  NotifyListeners(kObjectEntersListEvent, object->listeners, object);
  ++sketch->changeCounter;
  UnmarkGObj(object, 3);
  LinkAfter(sketch, object, after == kGObjUnlinked ? sketch->lastObject : after);
  AddToLayerRing(object);
  // Only the state kHiddenByUser is counted; objects hidden in another way leave hiddenCount
  // unchanged. Removal and HideShowGObj keep to the same rule.
  if (object->hiddenState == kHiddenByUser) ++sketch->hiddenCount;
  if (CurrentIsActive()) InteractionServices().MarkCommandMaskDirty(kRefreshObjectList);
}

void RemoveFromObjectList(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object || !InObjectList(object)) return;
  // Listeners, motions and buttons are dealt with while the object is still linked into the list
  // and its ring.
  NotifyListeners(kObjectLeavesListEvent, object->listeners, object);
  MotionServices().DetachMotionsFromObject(object, 1, 1);
  MotionServices().StopButton(object);
  ++sketch->changeCounter;
  Unlink(sketch, object);
  object->previous = object->next = kGObjUnlinked;
  RemoveFromLayerRing(object);
  if (object->hiddenState == kHiddenByUser) --sketch->hiddenCount;
}

void AddToLayerRing(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || InRing(object)) return;
  NoteLayerRingsChanged(sketch);
  ++sketch->ringObjects;
  uint32_t layer = RingLayerOf(object);
  GObj** head = &sketch->ringHeads[layer];
  if (!*head) {
    // The first object of an ordered layer has no last key to count on from, so it starts at 0.
    if (layer == DrawLayer::kOrdered && object->layerOrderKey == kLayerOrderUnassigned) object->layerOrderKey = 0;
    object->ringNext = object->ringPrevious = object;
    *head = object;
  } else if (object->classIndex == ObjClass::kPoint || object->classIndex == ObjClass::kStraight) {
    AddPointOrStraight(head, &sketch->ringLateStart[layer], object);
  } else if (layer == DrawLayer::kOrdered) {
    AddByOrderKey(head, object);
  } else {
    BecomeHead(head, object);
  }
}

void RemoveFromLayerRing(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !InRing(object)) return;
  NoteLayerRingsChanged(sketch);
  --sketch->ringObjects;
  // The layer is worked out afresh, not stored, so it must still be the one the object was added
  // under. Otherwise the wrong head and remembered pointers would be corrected.
  uint32_t layer = RingLayerOf(object);
  GObj** head = &sketch->ringHeads[layer];
  if (object->ringNext == object) {
    *head = nullptr;
  } else {
    object->ringPrevious->ringNext = object->ringNext;
    object->ringNext->ringPrevious = object->ringPrevious;
    if (*head == object) *head = object->ringNext;
  }
  object->ringNext = object->ringPrevious = kGObjUnlinked;
  // Both remembered pointers are dropped so that they do not outlive the object's place in the
  // ring. The next early object finds the late group again by walking.
  if (sketch->lastSelected[layer] == object) sketch->lastSelected[layer] = nullptr;
  if (sketch->ringLateStart[layer] == object) sketch->ringLateStart[layer] = nullptr;
}

void EnsureListOrder(Sketch* sketch) {
  if (!sketch || !sketch->listOrderStale) return;
  uint64_t count = 0;
  for (GObj* object = sketch->firstObject; object; object = object->next) ++count;
  // Three objects get the full step and the keys 1023, 2047, 3071. With 8388607 objects the step
  // falls to 2^32 / 2^23 = 512. Dividing by count + 1 keeps the last key below 2^32 with room
  // behind it, and avoids dividing by zero for an empty list.
  const uint64_t step = std::clamp<uint64_t>(kListOrderEnd / (count + 1), 1, kListOrderStep);
  uint64_t key = step - 1;
  for (GObj* object = sketch->firstObject; object; object = object->next, key += step) {
    object->listOrder = static_cast<uint32_t>(key);
  }
  sketch->listOrderStale = 0;
}

// Compares keys alone, so EnsureListOrder must have run if the keys were stale. The check
// beforehand spares the sort for input already in order.
void SortInListOrder(GObj** objects, size_t count) {
  auto before = [](const GObj* a, const GObj* b) { return a->listOrder < b->listOrder; };
  if (!std::is_sorted(objects, objects + count, before)) std::sort(objects, objects + count, before);
}

void NumberObjectsInOrder() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  uint32_t count = 0;
  for (GObj* object = sketch->firstObject; object; object = object->next) object->visitMark = count++;
  // The counter becomes the first number not in use, so marks dealt from it differ from every
  // number just given.
  sketch->generationCounter = count;
}

// Needs current numbers in visitMark, since it renumbers just the stretch the move disturbs. In A0
// B1 C2 D3, moving B behind D gives C1 D2 B3; moving D behind A gives D1 B2 C3. The layer ring is
// not affected.
void MoveObjectAfter(GObj* object, GObj* other) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || object == other || !InObjectList(object) || !InObjectList(other)) return;
  GObj* oldNext = object->next;
  uint32_t objectNumber = object->visitMark;
  uint32_t otherNumber = other->visitMark;
  ++sketch->changeCounter;
  Unlink(sketch, object);
  LinkAfter(sketch, object, other);
  if (otherNumber > objectNumber) {
    // Forward: the objects from the old successor up to the object move down by one.
    RenumberFrom(sketch, oldNext, object->next, objectNumber);
  } else {
    // Backward: the object and the objects up to its old successor move up by one.
    RenumberFrom(sketch, object, oldNext, otherNumber + 1);
  }
}

// Compares positions through visitMark, so the numbers must be current. Returns 1 only when the
// object was moved, which tells ReorderDescendants whether to go deeper.
int ReorderAfterLatestParent(GObj* object) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  GObj* latest = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* parent = GObjOfHandle(parents[i]);
    if (parent && InObjectList(parent) && (!latest || parent->visitMark > latest->visitMark)) latest = parent;
  }
  if (!latest || latest->visitMark <= object->visitMark) return 0;
  MoveObjectAfter(object, latest);
  return 1;
}

// Call it after an object has moved back in the list and may have passed its children. The
// recursion follows only children that had to move themselves; a child already behind its parents
// ends that branch.
void ReorderDescendants(GObj* object) {
  uint32_t count = 0;
  const uint32_t* children = ListElements(object->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(children[i]);
    if (child && InObjectList(child) && ReorderAfterLatestParent(child)) ReorderDescendants(child);
  }
}

// Unlike ReorderAfterLatestParent, this does not rely on existing numbers: it marks the parents
// and walks the list behind the object to find the last of them.
void MoveAfterParents(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !InObjectList(object)) return;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  if (count == 0) return;

  // The mark lies above the counter, so no number dealt up to now can be mistaken for it.
  uint32_t mark = sketch->generationCounter + 1;
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* parent = GObjOfHandle(parents[i]);
    // A parent named twice counts once: parents A, B, A give distinct 2. The walk below can then
    // stop at the second one met, and runs to the end of the list only if some parent stands
    // before the object.
    if (parent && parent->visitMark != mark) {
      parent->visitMark = mark;
      ++distinct;
    }
  }
  GObj* lastParent = nullptr;
  uint32_t met = 0;
  for (GObj* other = object->next; other && met < distinct; other = other->next) {
    if (other->visitMark == mark) {
      lastParent = other;
      ++met;
    }
  }
  // The counter was not raised, so the next call may use the same mark; one left behind would pass
  // for a parent then.
  for (uint32_t i = 0; i < count; ++i) {
    if (GObj* parent = GObjOfHandle(parents[i])) parent->visitMark = 0;
  }
  if (!lastParent) return;

  ++sketch->changeCounter;
  Unlink(sketch, object);
  LinkAfter(sketch, object, lastParent);
  // The links were changed without renumbering, and the next two calls compare visitMark.
  NumberObjectsInOrder();
  ReorderAfterLatestParent(object);
  ReorderDescendants(object);
}

// Removes the object from its parents' children lists only. Its own parents list stays as it is,
// for DestroyGObj to free or keep.
void UnlinkFromParents(GObj* object) {
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    if (GObj* parent = GObjOfHandle(parents[i])) ListRemove(parent->children, object->handle, 0);
  }
}

// The order matters: the parents list is read before it is freed, listeners are told while the
// object still has its data, and the class's FreeData runs before the data list goes. With
// freeLists 0 the three lists are left to the caller.
void DestroyGObj(GObj* object, int removeFromSketch, int freeLists) {
  if (!object) return;
  FreeObjectCaches(object);
  TextServices().FreeLabelTextRecord(&object->label);
  UnlinkFromParents(object);
  if (removeFromSketch) {
    RemoveFromObjectList(object);
  } else if (!object->sharesData) {
    // RemoveFromObjectList does this itself, so it is needed here only for an object not taken out
    // that way. A copy sharing its data is passed over.
    MotionServices().DetachMotionsFromObject(object, 1, 1);
    MotionServices().StopButton(object);
  }
  UnmarkGObj(object, 0);
  NotifyListeners(kObjectDestroyedEvent, object->listeners, object);
  RemoveAllListeners(&object->listeners);
  if (ObjectOp freeData = GObjClassOf(object->classIndex).FreeData) freeData(object);
  if (freeLists) {
    ListHeapFree(&object->parents);
    ListHeapFree(&object->children);
    // A shared data list is still used by the object it was copied from, so the copy must not free
    // it.
    if (!object->sharesData) ListHeapFree(&object->data);
  }
  // Lists that still name the object find nothing from now on.
  ReleaseObjectHandle(object->handle);
  EngineFreeObject(object);
}

void HideShowGObj(GObj* object, int32_t state, int recordUndo) {
  // Outside the list the state is merely stored; InsertIntoObjectList counts it when the object
  // enters.
  if (!InObjectList(object)) {
    object->hiddenState = state;
    return;
  }
  if (CurrentIsActive()) InteractionServices().MarkCommandMaskDirty(kRefreshObjectList);
  // Invalidated once in the old state and again below in the new one, so both appearances are
  // covered.
  InvalidateObject(object);
  int32_t oldState = object->hiddenState;
  object->hiddenState = state;
  // The count follows the objects whose state is 1, whatever the state they come from or go to.
  if (Sketch* sketch = CurrentSketch()) {
    // Going from shown to kHiddenByUser adds 1, going back subtracts 1, and setting the same state
    // again adds 0.
    sketch->hiddenCount += (state == kHiddenByUser ? 1 : 0) - (oldState == kHiddenByUser ? 1 : 0);
  }
  if (state == kShown) {
    // The recompute comes before the label is placed, because the label may follow the object's
    // new position.
    if (object->pendingGroup == -1) RecomputeGObj(object, nullptr, 0);
    ObjectPredicateOp follows = GObjClassOf(object->classIndex).LabelFollowsObject;
    if (TextServices().IsLabelShown(object) && follows && follows(object)) {
      TextServices().UpdateLabelPlacement(object);
      TextServices().InvalidateLabel(object);
    }
  }
  InvalidateObject(object);
  if (recordUndo) RecordHideShowUndo(object, state == kShown ? 1 : 0);
  MotionServices().UpdateToggleButtonsOf(object);
}

void SetGObjHidden(GObj* object, int32_t state, int recordUndo) {
  // An unchanged state returns early, so no empty step is recorded for undo.
  if (object->hiddenState == state) return;
  HideShowGObj(object, state, recordUndo);
}

int RecordHideShowUndo(GObj* object, int shown) {
  // The record follows chainLink, so it is cleared to list this object alone and not the rest of
  // an earlier chain.
  object->chainLink = nullptr;
  UndoLabel label{static_cast<uint16_t>(shown ? kUndoShow : kUndoHide),
                  static_cast<uint16_t>(2 * ToU32(object->genus) - 2)};
  return RecordObjectsUndo(label, object, 0);
}

GObj* ParentObjectAt(const GObj* object, int slot) {
  // A negative slot must be refused before the cast, which would turn -1 into 4294967295.
  if (!object || slot < 0) return nullptr;
  return GObjOfHandle(ListElementAt(object->parents, static_cast<uint32_t>(slot)));
}
