#pragma once
// The structures that hold a sketch's objects: the object list in parent-first order, the twelve layer
// rings that give the drawing order inside each drawing layer, the children lists of an object's parents
// (the removing side) and the hidden count. Everything works on the current sketch.
//
// A layer ring is a circular doubly linked list through the objects' ring links; the head is drawn first
// and its ring-previous object last. Objects outside the list or a ring have both links kGObjUnlinked.
#include <cstddef>
#include <cstdint>

#include "foundation/object_handles.h"
#include "model/gobj.h"

struct Sketch;

// Listener events.
constexpr int kObjectDestroyedEvent = 1;
constexpr int kObjectLeavesListEvent = 2;
constexpr int kObjectEntersListEvent = 3;

// The command category mask marked dirty by changes of the object list and of visibility (category 12).
constexpr uint32_t kRefreshObjectList = 0x1000;

// The object a list element names; null for none or a stale handle.
inline GObj* GObjOfHandle(GObjHandle handle) { return static_cast<GObj*>(HandleTarget(handle)); }
// The object's parent in a slot of its parents list (in the current sketch), or null.
GObj* ParentObjectAt(const GObj* object, int slot);

// Links the object into the object list and its layer ring: after kGObjUnlinked appends it, null puts it at
// the front, any other object puts it right after that one.
void InsertIntoObjectList(GObj* object, GObj* after);
// Unlinks the object from the object list and from its layer ring.
void RemoveFromObjectList(GObj* object);
// Moves the object behind the last of its parents when a parent follows it in the object list.
void MoveAfterParents(GObj* object);
void AddToLayerRing(GObj* object);
void RemoveFromLayerRing(GObj* object);
// Takes the object out of the children list of each of its parents (once per occurrence among them).
void UnlinkFromParents(GObj* object);
// Releases everything the object holds and frees it. removeFromSketch 0: the object is not in the list (or
// the whole sketch goes); freeLists 0: its parents and data lists belong to another object.
void DestroyGObj(GObj* object, int removeFromSketch, int freeLists);
void HideShowGObj(GObj* object, int32_t state, int recordUndo);
// HideShowGObj, unless the object already has the state.
void SetGObjHidden(GObj* object, int32_t state, int recordUndo);
int RecordHideShowUndo(GObj* object, int shown);

// Makes the list-order keys of the sketch's objects increase along its object list again when a link left
// them out of order (a sketch keeps them in order as objects are appended or placed between keys that
// leave room).
void EnsureListOrder(Sketch* sketch);
// Sorts objects of the current sketch's list into list order (after EnsureListOrder).
void SortInListOrder(GObj** objects, size_t count);

// Order numbers: the visit mark of each object becomes its position in the list and the generation counter
// the object count.
void NumberObjectsInOrder();
// Moves the object right after another object of the list, renumbering the objects in between.
void MoveObjectAfter(GObj* object, GObj* other);
// Moves the object right after its latest parent still in the sketch when that parent follows it; 1 when it
// moved. Needs current order numbers.
int ReorderAfterLatestParent(GObj* object);
// Moves each child that stands before one of its parents after it, and so on down.
void ReorderDescendants(GObj* object);
