#include "model/recompute.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

bool ParentsAllDefined(const GObj* object) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (!parent || !parent->defined) return false;
  }
  return true;
}

bool HasParentMarked(const GObj* object, uint32_t mark) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (parent && parent->visitMark == mark) return true;
  }
  return false;
}

void InvalidateRecomputeInvalidate(GObj* object) {
  InvalidateObject(object);
  RecomputeGObj(object, nullptr, 1);
  InvalidateObject(object);
}

}  // namespace

void RecomputeGObj(GObj* object, Rect16* rect, int relayout) {
  if (object->pendingGroup != -1 || object->toolIndex != -1) return;
  ++object->changeStamp;
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  int defined = 1;
  if (record && (record->Flags & kConstraintNeedsDefinedParents) && !ParentsAllDefined(object)) defined = 0;
  object->defined = defined;
  if (defined && record && record->Compute) {
    uint32_t count = 0;
    const uint32_t* parents = ListElements(object->parents, &count);
    record->Compute(object, parents);
  }
  if (relayout && TextServices().IsLabelShown(object)) {
    ObjectPredicateOp follows = GObjClassOf(object->classIndex).LabelFollowsObject;
    if (follows && follows(object)) TextServices().UpdateLabelPlacement(object);
  }
  if (rect) UnionObjectBounds(object, rect);
}

void RecomputeAndInvalidate(GObj* object) { InvalidateRecomputeInvalidate(object); }

void UnionObjectBounds(const GObj* object, Rect16* rect) {
  if (!object->defined || object->hiddenState != kShown) return;
  const Rect16& b = object->bounds;
  rect->left = std::min(rect->left, b.left);
  rect->top = std::min(rect->top, b.top);
  rect->right = std::max(rect->right, b.right);
  rect->bottom = std::max(rect->bottom, b.bottom);
  Rect16 label;
  if (TextServices().GetLabelRect(object, &label)) RectUnion(*rect, label);
}

uint32_t CollectDependents(GObj** head, int single) {
  Sketch* sketch = CurrentSketch();
  GObj* first = *head;
  if (!sketch || !first) return 0;
  uint32_t mark = ++sketch->generationCounter;
  GObj* scanFrom;
  GObj* tail;
  uint32_t count = 1;
  if (single || !first->chainLink) {
    first->visitMark = mark;
    first->chainLink = nullptr;
    tail = first;
    scanFrom = first->next == kGObjUnlinked ? nullptr : first->next;
  } else {
    for (GObj* o = first; o; o = o->chainLink) o->visitMark = mark;
    *head = nullptr;
    tail = nullptr;
    scanFrom = sketch->firstObject;
  }
  for (GObj* o = scanFrom; o; o = o->next) {
    if (o->visitMark != mark) {
      if (!HasParentMarked(o, mark)) continue;
      o->visitMark = mark;
    }
    if (tail) {
      tail->chainLink = o;
    } else {
      *head = o;
    }
    tail = o;
    ++count;
  }
  if (tail) tail->chainLink = nullptr;
  return count;
}

GObj** DependentsArray(GObj* object) {
  GObj* head = object;
  uint32_t count = CollectDependents(&head, 1);
  auto* array = static_cast<GObj**>(EngineAlloc((count + 1) * sizeof(GObj*), 0));
  if (!array) return nullptr;
  uint32_t i = 0;
  for (GObj* o = head; o && i < count; o = o->chainLink) array[i++] = o;
  array[i] = nullptr;
  return array;
}

void RecomputeDependents(GObj* object) {
  GObj* head = object;
  CollectDependents(&head, 1);
  RecomputeChain(head, 1, nullptr);
}

void RecomputeChain(GObj* first, int useChain, GObj* const* array) {
  if (useChain) {
    for (GObj* o = first; o; o = o->chainLink) InvalidateRecomputeInvalidate(o);
  } else if (array) {
    for (GObj* const* o = array; *o; ++o) InvalidateRecomputeInvalidate(*o);
  }
}

void RecomputeAllObjects(int includeOldBounds) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  Rect16 rect = kEmptyRect16;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (includeOldBounds) UnionObjectBounds(o, &rect);
    RecomputeGObj(o, &rect, 1);
  }
  InvalidateRectArea(&rect);
}

void RecomputeObjectPairs(const TraversalPair* pairs) {
  Rect16 rect = kEmptyRect16;
  for (const TraversalPair* pair = pairs; pair && pair->object; ++pair) {
    UnionObjectBounds(pair->object, &rect);
    bool onlyMoved = (pair->flags & kTraversalOwnData) && !(pair->flags & kTraversalReached);
    if (!onlyMoved) RecomputeGObj(pair->object, &rect, 1);
  }
  InvalidateRectArea(&rect);
}
