// Taking objects out of the page for the undo log and putting them back.
#include "foundation/list_heap.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "model/undo_services.h"

namespace {

bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

uint32_t CountOf(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}

GObj* ParentAt(const GObj* object, uint32_t slot) { return GObjOfHandle(ListElementAt(object->parents, slot)); }

void DropFromChildren(GObj* object, uint32_t handle) {
  while (ListIndexOf(object->children, handle) >= 0) ListRemove(object->children, handle, 0);
}

void AppendToChain(GObj* object, GObj** first, GObj** last) {
  object->chainLink = nullptr;
  if (*last) {
    (*last)->chainLink = object;
  } else {
    *first = object;
  }
  *last = object;
}

// Joins the object to the children list of each of its parents; on failure the joins made are taken back and
// the object keeps its parents list, so that it can be reinserted later.
bool JoinParents(GObj* object) {
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  uint32_t count = CountOf(object->parents);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* parent = ParentAt(object, i);
    if (parent && ListHeapAppend(&parent->children, object->handle)) continue;
    for (uint32_t j = 0; j < i; ++j) {
      if (GObj* joined = ParentAt(object, j)) ListRemove(joined->children, object->handle, 0);
    }
    return false;
  }
  return true;
}

void DetachParentIfChildless(GObj* parent, GObj** first, GObj** last) {
  if (parent && InPage(parent) && CountOf(parent->children) == 0) DetachGObjTree(parent, first, last);
}

}  // namespace

void SetInsertionPoint(GObj* object, GObj* after) { object->traversalScratch = after ? after->handle : 0; }

void RemoveCreatedGObj(GObj* object, int mode) {
  if (!object) return;
  // Children gained since the object was recorded are not in the log: they go for good.
  while (CountOf(object->children) != 0) {
    uint32_t handle = ListElementAt(object->children, 0);
    GObj* child = GObjOfHandle(handle);
    if (child && InPage(child)) {
      RemoveCreatedGObj(child, 1);
      DropFromChildren(object, handle);
      ListHeapFree(&child->parents);
      DestroyGObj(child, 0, 1);
    } else {
      DropFromChildren(object, handle);
    }
  }
  if (object->nextSelected != kGObjUnlinked) DeselectGObj(object);
  InvalidateObject(object);
  UnlinkFromParents(object);
  if (InPage(object)) {
    GObj* before = object->previous;
    RemoveFromObjectList(object);
    SetInsertionPoint(object, before);
  }
  UnmarkGObj(object, mode);
}

ResultCode ReinsertGObj(GObj* object) {
  if (!object || !CurrentSketch()) return kResultOutOfMemory;
  if (InPage(object)) return kResultOk;
  // A parent that is gone (its creation undone and then dropped) cannot take the object back: no shortage
  // of memory. A parent merely out of the page is one the same step puts back too (a merge undone, a group of
  // objects reinserted together).
  for (uint32_t i = 0, count = CountOf(object->parents); i < count; ++i) {
    if (!ParentAt(object, i)) return kResultRedoParentGone;
  }
  if (!JoinParents(object)) return kResultOutOfMemory;
  object->ringPrevious = object->ringNext = kGObjUnlinked;
  object->visitMark = 0;
  GObj* after = nullptr;
  if (object->traversalScratch != 0) {
    after = GObjOfHandle(object->traversalScratch);
    // An insertion point that has left the page since puts the object at the end.
    if (!after || !InPage(after)) after = kGObjUnlinked;
  }
  InsertIntoObjectList(object, after);
  object->traversalScratch = 0;
  if (auto refresh = InstalledUndoServices().RefreshReinsertedLabel) refresh(object);
  InvalidateObject(object);
  return kResultOk;
}

bool JoinChildrenOfParents(GObj* object) { return JoinParents(object); }

void DetachGObjTree(GObj* object, GObj** chainFirst, GObj** chainLast) {
  if (!object) return;
  while (CountOf(object->children) != 0) {
    uint32_t handle = ListElementAt(object->children, 0);
    GObj* child = GObjOfHandle(handle);
    if (child && InPage(child)) DetachGObjTree(child, chainFirst, chainLast);
    DropFromChildren(object, handle);
  }
  if (!InPage(object)) return;
  RemoveCreatedGObj(object, 1);
  AppendToChain(object, chainFirst, chainLast);

  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  uint32_t release = record ? record->Flags & kConstraintParentReleaseMask : 0;
  switch (release) {
    case kConstraintReleaseFirstParent:
      DetachParentIfChildless(ParentAt(object, 0), chainFirst, chainLast);
      break;
    case kConstraintReleaseSecondParent:
      DetachParentIfChildless(ParentAt(object, 1), chainFirst, chainLast);
      break;
    case kConstraintReleaseFirstTwoParents: {
      DetachParentIfChildless(ParentAt(object, 0), chainFirst, chainLast);
      GObj* second = CountOf(object->parents) >= 2 ? ParentAt(object, 1) : nullptr;
      if (second && InPage(second)) DetachGObjTree(second, chainFirst, chainLast);
      break;
    }
    case kConstraintReleaseAllParents:
      for (uint32_t i = 0; i < CountOf(object->parents); ++i) {
        GObj* parent = ParentAt(object, i);
        if (parent && InPage(parent)) DetachGObjTree(parent, chainFirst, chainLast);
      }
      break;
    default:
      break;
  }
}
