#pragma once
// Provisional-object lists: an operation that builds several objects one by one and may still give up
// half-way keeps each object it made or showed in such a list, with the creation status the factory gave it
// (model/object_factory.h). Success commits the list as one undoable creation step named after the objects'
// common genus; failure discards the entries again, so that the sketch is left as it was.
//
// The list is a list-heap list of the current sketch (0 when empty) whose elements come in pairs: the
// object's handle, then its status. A status of kReusedEqual is never listed; kCreatedNew objects are
// destroyed on discard; objects with kReusedShownFlag are hidden again; other reused objects are left alone.
#include <cstdint>

#include "foundation/list_heap.h"

struct GObj;

// The number of elements (two per object); 0 for none.
uint32_t ProvisionalListCount(ListOffset list);
// Lists the object with its status, recomputes it and shows a new point's label when points are labelled
// automatically; nonzero on success. A kReusedEqual status lists nothing and succeeds. When memory is short
// the object is undone at once (destroyed, or hidden again), *object becomes null and 0 is answered; the
// earlier entries stay.
int AddProvisionalObject(ListOffset* list, GObj** object, uint16_t status);
// Removes the last n elements; a list left empty is freed.
void ShrinkProvisionalList(ListOffset* list, uint32_t n);
// Undoes the entries from element position `from` to the end, the last first.
void DiscardProvisionalObjects(uint32_t from, ListOffset* list);
// Records the listed objects (each once) as one creation step, named after their common genus, and selects
// them; nonzero on success. The list is freed in every case; a step that cannot be recorded undoes the
// entries.
int CommitProvisionalObjects(ListOffset* list);
