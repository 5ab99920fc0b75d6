/*
 * Keeps the objects of a multi-step construction in a list of handle and status pairs until the
 * whole is committed or given up. AddProvisionalObject appends a pair, DiscardProvisionalObjects
 * undoes pairs from the end, and CommitProvisionalObjects feeds them to the factory's batch
 * creation as one undo step. Callers may note the element count before an operation and later
 * discard back to it.
 */
#include "interact/tools/provisional_objects.h"

#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"

namespace {

// Takes back what listing the object meant: a new object goes, a re-shown one is hidden again.
void UndoEntryObject(GObj* object, uint16_t status) {
  if (!object) return;
  if (status == kCreatedNew) {
    InvalidateObject(object);
    DestroyGObj(object, 1, 1);
  } else if ((status & kReusedShownFlag) && object->hiddenState == kShown) {
    HideShowGObj(object, kHiddenByUser, 0);
  }
}

GObj* ListedObject(ListOffset list, uint32_t pair) { return GObjOfHandle(ListElementAt(list, 2 * pair)); }
uint16_t ListedStatus(ListOffset list, uint32_t pair) {
  return static_cast<uint16_t>(ListElementAt(list, 2 * pair + 1));
}

// Drops every pair whose object an earlier pair lists already.
void DropRepeatedObjects(ListOffset list) {
  Sketch* sketch = CurrentSketch();
  const uint32_t pairs = ProvisionalListCount(list) / 2;
  if (!sketch || pairs <= 1) return;
  // A fresh stamp cannot match marks left by earlier walks, so no clearing pass is needed.
  const uint32_t stamp = ++sketch->generationCounter;
  uint32_t count = 0;
  uint32_t* elements = ListElements(list, &count);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < pairs; ++i) {
    GObj* object = GObjOfHandle(elements[2 * i]);
    // The first pair of an object wins, with its status. Handles 7, 9, 7 leave two pairs, and the
    // list is cut to four elements. Pairs whose handle yields no object are kept.
    if (object && object->visitMark == stamp) continue;
    if (object) object->visitMark = stamp;
    elements[2 * kept] = elements[2 * i];
    elements[2 * kept + 1] = elements[2 * i + 1];
    ++kept;
  }
  ListHeapTruncate(list, 2 * kept);
}

// The batch's creation callback: it builds nothing and hands over the object already listed at
// this index.
GObj* CreateListed(int index, void* context, uint16_t* status) {
  const ListOffset list = *static_cast<ListOffset*>(context);
  *status = ListedStatus(list, static_cast<uint32_t>(index));
  return ListedObject(list, static_cast<uint32_t>(index));
}

}  // namespace

uint32_t ProvisionalListCount(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}

int AddProvisionalObject(ListOffset* list, GObj** object, uint16_t status) {
  // Tested before the object, so a kReusedEqual result succeeds whatever *object holds.
  if (status == kReusedEqual) return 1;
  if (!*object) return 0;
  // Handle and status are appended separately; if only the handle got in, the count has grown by
  // one and exactly that one element is removed.
  const uint32_t before = ProvisionalListCount(*list);
  if (ListHeapAppend(list, (*object)->handle) && ListHeapAppend(list, status)) {
    RecomputeGObj(*object, nullptr, 1);
    RelabelShownPoint(*object);
    return 1;
  }
  // A half-written pair goes again; so does the object.
  ShrinkProvisionalList(list, ProvisionalListCount(*list) - before);
  UndoEntryObject(*object, status);
  *object = nullptr;
  return 0;
}

void ShrinkProvisionalList(ListOffset* list, uint32_t n) {
  const uint32_t count = ProvisionalListCount(*list);
  // Asking for more than the list holds empties it instead of wrapping below zero.
  ListHeapTruncate(*list, n < count ? count - n : 0);
  if (*list && ProvisionalListCount(*list) == 0) ListHeapFree(list);
}

void DiscardProvisionalObjects(uint32_t from, ListOffset* list) {
  const uint32_t count = ProvisionalListCount(*list);
  if (count <= from) return;
  // Rounding up spares a pair that begins before the limit: from 2 or from 1 both stop after pair
  // 1, leaving pair 0.
  for (uint32_t pair = count / 2; pair-- > (from + 1) / 2;) {
    // The pair has to be read before the list shrinks, since shrinking drops it and may free the
    // list.
    UndoEntryObject(ListedObject(*list, pair), ListedStatus(*list, pair));
    ShrinkProvisionalList(list, 2);
  }
}

int CommitProvisionalObjects(ListOffset* list) {
  DropRepeatedObjects(*list);
  const uint32_t pairs = ProvisionalListCount(*list) / 2;
  int committed = 1;
  if (pairs > 0) {
    GenusIndex common = Genus::kNone;
    for (uint32_t i = 0; i < pairs; ++i) {
      const GObj* object = ListedObject(*list, i);
      if (!object) continue;
      const GenusIndex genus = EffectiveGenus(object);
      // Narrows step by step to the genus shared by the objects seen so far; it only serves to
      // name the undo step.
      common = common == Genus::kNone ? genus : CommonGenus(common, genus);
    }
    committed = CreateGObjBatch(1, 0, static_cast<uint16_t>(pairs), CreateListed, RollbackCreatedObject, list,
                                UndoGenusCode(common, pairs > 1)) != nullptr;
    // A batch that could not start has rolled nothing back; what it did roll back is found gone or hidden
    // already, so the entries are undone once either way.
    if (!committed) DiscardProvisionalObjects(0, list);
  }
  ListHeapFree(list);
  return committed;
}
