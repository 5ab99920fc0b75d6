// The motion-state pass, which decides for every object what a motion or drag step does to it, and the
// recompute pass over the objects it chained.
#include <algorithm>
#include <vector>

#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/traversal.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"

namespace {

// Motion states of objects.
constexpr int32_t kStateNone = 0;
// The chain carries this object, but RecomputeMovedObjects adds its bounds to the redraw only when
// its defined flag changes.
constexpr int32_t kStateRedrawOnExistence = 1;
constexpr int32_t kStateRecomputed = 2;
// Given when every parent moves and the constraint lacks kReboundAfterMapping; one still parent is
// enough to give kStateRecomputed instead.
constexpr int32_t kStateRigid = 3;
constexpr int32_t kStateDraggedText = 4;
constexpr int32_t kStateMovedRebound = 5;
constexpr int32_t kStateMoved = 6;
constexpr int32_t kStateValueChanged = 7;
constexpr int32_t kStateDraggedTextValue = 8;

// Constraint flags the pass tests.
constexpr uint32_t kReboundAfterMapping = kConstraintPointKeepsPosition;

// True for the states that a drag or a motion gives directly. kStateMovedRebound is missing
// because only AffectedState hands it out, and its object joins the chain right after that.
bool HasOwnMovement(int32_t state) {
  return state == kStateDraggedText || state == kStateMoved || state == kStateValueChanged ||
         state == kStateDraggedTextValue;
}

// Appends at the tail, so the recompute chain keeps the order in which objects are added. The
// first append overwrites the chain's head, so an earlier chain must already be reset or its
// objects would keep stale states and links.
struct ChainBuilder {
  Sketch* sketch;
  GObj* tail = nullptr;
  void Append(GObj* object) {
    object->motionChainLink = nullptr;
    if (tail) {
      tail->motionChainLink = object;
    } else {
      sketch->motion.recomputeChain = object;
    }
    tail = object;
  }
};

// The state of an object some of whose parents move, or -1 when it keeps out of the chain.
int32_t AffectedState(const GObj* object, int32_t state, bool allParentsMove, const GObj* singleMovedPoint) {
  // The object's own movement is tested before anything its parents cause: a moved object stays
  // moved, or moved with rebound, and one whose value changed keeps that state. Only an object
  // without a state of its own reaches the later tests.
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  const uint32_t flags = record ? record->Flags : 0;
  if (state == kStateMoved) return (flags & kReboundAfterMapping) ? kStateMovedRebound : kStateMoved;
  if (state == kStateDraggedText) return kStateMoved;
  if (state == kStateValueChanged || state == kStateDraggedTextValue) return state;
  // Moving the driver of a locus along its own path leaves the locus as it is.
  if (singleMovedPoint && MethodHasTrait(object->constraintIndex, kMethodSampledPath | kMethodPathSlotThroughDriver) &&
      ParentObjectAt(object, 2) == singleMovedPoint) {
    const GObj* path = ParentObjectAt(object, 1);
    // The shortcut needs a path that is itself still. If the path moves as well, the locus changes
    // shape and has to be recomputed.
    const int mode = MotionOwners().LocusMode(object);
    if (path && path->motionState == kStateNone && (mode == 0 || mode == 1)) return -1;
  }
  if (flags & kConstraintMotionStateOne) return kStateRedrawOnExistence;
  return allParentsMove && !(flags & kReboundAfterMapping) ? kStateRigid : kStateRecomputed;
}

// The moved objects of the sketch's list and all their descendants there, each once, in list order: only
// they can have a parent that moves, and every other object keeps no motion state.
std::vector<GObj*> MovedAndDescendantsInOrder(Sketch* sketch, const std::vector<GObj*>& moved) {
  // The list order must be current before SortInListOrder can rely on it at the end.
  EnsureListOrder(sketch);
  // A new generation number makes all earlier visit marks stale, so no pass is needed to clear
  // them.
  const uint32_t mark = ++sketch->generationCounter;
  std::vector<GObj*> found;
  std::vector<GObj*> pending;
  auto reach = [&](GObj* object) {
    // The mark stops an object from being collected twice, whether it was moved by two motions or
    // descends from several moved objects. Unlinked objects are skipped together with whatever is
    // reachable only through them.
    if (object->visitMark == mark || object->next == kGObjUnlinked) return;
    object->visitMark = mark;
    pending.push_back(object);
  };
  for (GObj* object : moved) reach(object);
  while (!pending.empty()) {
    GObj* object = pending.back();
    pending.pop_back();
    found.push_back(object);
    uint32_t count = 0;
    const uint32_t* children = ListElements(object->children, &count);
    for (uint32_t i = count; i-- > 0;) {
      if (GObj* child = GObjOfHandle(children[i])) reach(child);
    }
  }
  SortInListOrder(found.data(), found.size());
  return found;
}

}  // namespace

// Clears states by walking the chain rather than the whole sketch, then marks the states invalid
// so that the next RefreshMotionStates rebuilds them.
void ResetMotionStates() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  for (GObj* o = sketch->motion.recomputeChain; o;) {
    // The successor has to be read before the link is cleared, or the walk would end after one
    // object.
    GObj* next = o->motionChainLink;
    o->motionState = kStateNone;
    o->motionChainLink = nullptr;
    o = next;
  }
  sketch->motion.recomputeChain = nullptr;
  sketch->motion.statesInvalid = 1;
}

void RefreshMotionStates() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  // A differing stamp means the sketch's change counter has moved on since the last pass, so the
  // chain may no longer match its objects.
  if (sketch->motion.statesInvalid || sketch->motion.structureStamp != sketch->changeCounter) {
    UpdateMotionStates(MotionStateScope::kWholeSketch);
  }
}

// Works in three steps: it seeds states from the drag and the running motions, spreads them from
// parents to descendants, and chains the affected objects for RecomputeMovedObjects. With
// kNewMotionsOnly, just the motions that need a snapshot, and a drag whose full pass is pending,
// act as seeds.
void UpdateMotionStates(MotionStateScope scope) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  // ResetMotionStates leaves the flag set, so a sketch already marked invalid skips a second walk.
  if (!sketch->motion.statesInvalid) ResetMotionStates();
  sketch->motion.structureStamp = sketch->changeCounter;
  const bool newOnly = scope == MotionStateScope::kNewMotionsOnly;
  int movedCount = 0;
  GObj* lastMoved = nullptr;
  std::vector<GObj*> moved;

  const DragRecord& drag = CurrentDrag();
  if (DragRunsInCurrentSketch() && (!newOnly || drag.fullPassPending)) {
    for (const TraversalEntry* e = drag.entries; e && e->object; ++e) {
      if (!(e->flags & kTraversalOwnData)) continue;
      e->object->motionState = GObjClassOf(e->object->classIndex).IsTextLike ? kStateDraggedText : kStateMoved;
      moved.push_back(e->object);
      ++movedCount;
      lastMoved = e->object;
    }
  }
  for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
    if (record->stopped || (newOnly && !record->needsSnapshot)) continue;
    // Clearing the mark keeps a later new-only pass from seeding this motion again.
    if (newOnly) record->needsSnapshot = 0;
    auto enumerate = MotionKindOf(record->kind).EnumerateMovedObjects;
    for (int index = 0; enumerate; ++index) {
      GObj* object = nullptr;
      int isValue = 0;
      // The return value says whether to ask for another index. The last call may still deliver an
      // object, so the object is handled before the loop ends.
      const int more = enumerate(record, index, &object, &isValue);
      if (object) {
        if (isValue) {
          // The drag loop ran first, so a text that is dragged while its value changes can be
          // recognised here and keep both facts in one state.
          object->motionState = object->motionState == kStateDraggedText ? kStateDraggedTextValue : kStateValueChanged;
        } else {
          object->motionState = GenusIsA(object->genus, Genus::kMeasurement) ? kStateValueChanged : kStateMoved;
        }
        moved.push_back(object);
        ++movedCount;
        lastMoved = object;
      }
      if (!more) break;
    }
  }
  // Seeds are counted, not distinct objects: a point that is both dragged and animated counts as
  // two and loses the locus shortcut.
  const GObj* singleMovedPoint =
      movedCount == 1 && lastMoved && lastMoved->classIndex == ObjClass::kPoint ? lastMoved : nullptr;

  if (movedCount > 0) {
    ChainBuilder chain{sketch};
    // Each object reads the states of its parents, so this loop depends on parents standing before
    // their children in list order.
    for (GObj* object : MovedAndDescendantsInOrder(sketch, moved)) {
      const ConstraintRecord* record = FindConstraint(object->constraintIndex);
      uint32_t count = 0;
      const uint32_t* parents = ListElements(object->parents, &count);
      bool affected = false;
      bool allMove = true;
      for (uint32_t slot = 0; slot < count; ++slot) {
        const GObj* parent = GObjOfHandle(parents[slot]);
        const int32_t state = parent ? parent->motionState : kStateNone;
        // Dragging a text does not by itself affect its children, so such a parent counts as
        // still. With one moving and one still parent the child becomes kStateRecomputed; with two
        // moving parents it can become kStateRigid.
        if (state == kStateNone || state == kStateDraggedText) {
          allMove = false;
        } else if (!record ||
                   TraversalRule(*record, kTraversalDragMode, static_cast<int>(std::min(slot, 4u))) != kRuleUnrelated) {
          affected = true;
        }
      }
      if (!affected) {
        if (HasOwnMovement(object->motionState)) chain.Append(object);
        continue;
      }
      const int32_t state = AffectedState(object, object->motionState, allMove, singleMovedPoint);
      // The object keeps kStateNone, so its own descendants see it as a parent that stands still.
      if (state < 0) continue;
      object->motionState = state;
      chain.Append(object);
    }
  }
  sketch->motion.statesInvalid = 0;
}

// Gathers each object's bounds before recomputing it, since its old place must be redrawn too, and
// invalidates the combined area once at the end.
void RecomputeMovedObjects() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  Rect16 total = kEmptyRect16;
  for (GObj* o = sketch->motion.recomputeChain; o; o = o->motionChainLink) {
    if (o->motionState == kStateRedrawOnExistence) {
      const int32_t existed = o->defined;
      Rect16 own = kEmptyRect16;
      UnionObjectBounds(o, &own);
      RecomputeGObj(o, &own, 1);
      if (existed != o->defined) RectUnion(total, own);
    } else {
      UnionObjectBounds(o, &total);
      RecomputeGObj(o, &total, 1);
    }
  }
  if (!RectIsEmpty(total)) InvalidateRectArea(&total);
}
