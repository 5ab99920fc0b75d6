#pragma once
// The selection of the current sketch and its dirty rectangle: what must be painted again.
//
// The selection is a singly linked list through the objects' next-selected links, newest first; an object
// outside it has the link kGObjUnlinked, the last one null.
#include <cstdint>
#include <vector>

#include "foundation/list_heap.h"
#include "model/rect16.h"

struct GObj;

// The command categories every selection change of the active sketch marks dirty (1, 5, 7, 8 and 14).
constexpr uint32_t kRefreshSelection = 0x41A2;

// Adds the object at the front of the selection unless it is selected.
void SelectGObj(GObj* object);
// Takes the object out of the selection; the predecessor is its neighbour towards the head (none: the head).
void DeselectGObjAfter(GObj* object, GObj* predecessor);
void DeselectGObj(GObj* object);
void DeselectAll();
// A list of the selected objects (fromSelection set) or of a chain, with room for extra more elements; the
// first element is the last object of the walk, so the object selected first comes first. No list (and 1)
// when extra and the count are both 0; 0 when the list cannot be made.
int CollectSelection(uint32_t extra, uint32_t* count, int fromSelection, GObj* chain, ListOffset* list);
// The selected objects of the current sketch in the order the user selected them, the first selected first.
// Commands that read their objects from the selection take them from here.
std::vector<GObj*> SelectionInOrderMade();
// Links the selected objects through their chain links in selection order; the head, or null.
GObj* SelectionToChain();
// Links the objects a list names through their chain links in list order; the head, or null.
GObj* ArrayToChain(ListOffset list);

// Merges the object's bounds and label rectangle into the dirty rectangle when it is defined and shown.
void InvalidateObject(GObj* object);
// Merges a rectangle into the dirty rectangle; none makes it (-20000, -20000, 20000, 20000).
void InvalidateRectArea(const Rect16* rect);
