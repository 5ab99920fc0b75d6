/*
 * Maintains the current sketch's selection list and the dirty rectangle that collects what to
 * paint again. Changing the selection relinks the objects, merges their bounds into that
 * rectangle, raises the change counter and marks commands dirty if the sketch is active. Other
 * functions copy the selection into a handle list, a vector or a chain for commands to work on.
 * The list runs newest first, so the list and the vector are turned round while the chain keeps
 * the walk order.
 */
#include "model/selection.h"

#include <algorithm>

#include "model/bounds_index.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

constexpr Rect16 kWholeDirtyRect = {-20000, -20000, 20000, 20000};

void RaiseSelectionRefresh() {
  if (CurrentIsActive()) InteractionServices().MarkCommandMaskDirty(kRefreshSelection);
}

}  // namespace

void SelectGObj(GObj* object) {
  Sketch* sketch = CurrentSketch();
  // A null link means last in the selection, not outside it; only kGObjUnlinked tells that the
  // object may be added.
  if (!sketch || !object || object->nextSelected != kGObjUnlinked) return;
  object->nextSelected = sketch->selectionHead;
  sketch->selectionHead = object;
  RaiseSelectionRefresh();
  UnionObjectBounds(object, &sketch->dirtyRect);
  ++sketch->changeCounter;
  uint32_t layer = DrawLayerOf(object);
  if (layer < static_cast<uint32_t>(kDrawLayerCount)) sketch->lastSelected[layer] = object;
}

void DeselectGObjAfter(GObj* object, GObj* predecessor) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object || object->nextSelected == kGObjUnlinked) return;
  // The predecessor must be the object's direct neighbour, as its link is overwritten without a
  // check; a wrong one would drop or misplace part of the list.
  if (predecessor) {
    predecessor->nextSelected = object->nextSelected;
  } else {
    sketch->selectionHead = object->nextSelected;
  }
  object->nextSelected = kGObjUnlinked;
  UnionObjectBounds(object, &sketch->dirtyRect);
  RaiseSelectionRefresh();
  ++sketch->changeCounter;
}

void DeselectGObj(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return;
  GObj* predecessor = nullptr;
  for (GObj* o = sketch->selectionHead; o; predecessor = o, o = o->nextSelected) {
    if (o == object) {
      DeselectGObjAfter(object, predecessor);
      return;
    }
  }
}

void DeselectAll() {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->selectionHead) return;
  RaiseSelectionRefresh();
  ++sketch->changeCounter;
  for (GObj* o = sketch->selectionHead; o;) {
    // The link must be read before it is overwritten with the unlinked mark, or the walk would
    // lose the rest of the list.
    GObj* next = o->nextSelected;
    o->nextSelected = kGObjUnlinked;
    UnionObjectBounds(o, &sketch->dirtyRect);
    o = next;
  }
  sketch->selectionHead = nullptr;
  for (GObj*& last : sketch->lastSelected) last = nullptr;
}

int CollectSelection(uint32_t extra, uint32_t* count, int fromSelection, GObj* chain, ListOffset* list) {
  Sketch* sketch = CurrentSketch();
  GObj* first = fromSelection ? (sketch ? sketch->selectionHead : nullptr) : chain;
  auto next = [fromSelection](const GObj* o) { return fromSelection ? o->nextSelected : o->chainLink; };
  uint32_t n = 0;
  for (GObj* o = first; o; o = next(o)) ++n;
  *count = n;
  *list = 0;
  // With nothing to hold, *list stays 0 and the call still succeeds, so callers must accept a zero
  // list beside a result of 1.
  if (extra + n == 0) return 1;
  if (!ListHeapAllocList(extra + n, list, n)) return 0;
  // The walk runs newest first: fill from the back so that the first element is the last one walked.
  uint32_t filled = 0;
  uint32_t* elements = ListElements(*list, &filled);
  uint32_t i = n;
  // Selecting A, B, C gives the walk C, B, A, which fills elements 2, 1, 0 and leaves A first.
  // Handles are stored, not pointers.
  for (GObj* o = first; o; o = next(o)) elements[--i] = o->handle;
  return 1;
}

std::vector<GObj*> SelectionInOrderMade() {
  std::vector<GObj*> objects;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return objects;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) objects.push_back(o);
  std::reverse(objects.begin(), objects.end());
  return objects;
}

GObj* SelectionToChain() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  // The last object's null link is copied too and ends the chain. The selection itself is
  // unchanged.
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) o->chainLink = o->nextSelected;
  return sketch->selectionHead;
}

GObj* ArrayToChain(ListOffset list) {
  uint32_t count = 0;
  const uint32_t* elements = ListElements(list, &count);
  GObj* head = nullptr;
  GObj* tail = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* o = GObjOfHandle(elements[i]);
    // A handle that gives no object is skipped, and its neighbours are linked to each other.
    if (!o) continue;
    o->chainLink = nullptr;
    if (tail) {
      tail->chainLink = o;
    } else {
      head = o;
    }
    tail = o;
  }
  return head;
}

void InvalidateObject(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return;
  NoteBoundsChanged(object);
  UnionObjectBounds(object, &sketch->dirtyRect);
}

void SetButtonPressed(GObj* button, bool on) {
  // Leaving early when the state already matches is what lets the toggle below set exactly the
  // wanted state, and it avoids a needless repaint.
  if (!button || ((button->hotFlags & kHotFlagInverted) != 0) == on) return;
  button->hotFlags ^= kHotFlagInverted;
  InvalidateObject(button);
}

void InvalidateRectArea(const Rect16* rect) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  if (!rect) {
    // This replaces the rectangle instead of merging, so whatever was gathered before is
    // overwritten.
    sketch->dirtyRect = kWholeDirtyRect;
    return;
  }
  RectUnion(sketch->dirtyRect, *rect);
}
