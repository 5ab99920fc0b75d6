#pragma once
// Recomputing objects from their parents. The object list is parent-first, so every collection of
// dependents made by scanning it forward is parent-first too: each object is computed after its parents.
#include <cstdint>

#include "model/rect16.h"
#include "model/traversal_flags.h"

struct GObj;

// An element of the null-terminated pair arrays made by the dependency traversal: the low 16 bits of the
// word are the traversal's flags (kTraversalReached: recompute, kTraversalOwnData: moved by the traversal).
struct TraversalPair {
  GObj* object;
  uint32_t flags;
};

// Raises the change stamp, sets the defined state from the parents and, when defined, runs the
// construction's compute operation. With relayout a label that follows the object is placed again; with a
// rectangle the new bounds are merged into it. An object in a pending group is left alone.
void RecomputeGObj(GObj* object, Rect16* rect, int relayout);
// Invalidates, recomputes and invalidates again.
void RecomputeAndInvalidate(GObj* object);
// Widens the rectangle by the object's bounds and label rectangle when the object is defined and shown.
void UnionObjectBounds(const GObj* object, Rect16* rect);

// Whether a parent of the object carries the visit mark.
bool HasParentMarked(const GObj* object, uint32_t mark);
// Chains (through the chain links, parent-first) the head and its dependents; with several objects chained
// from the head (and single clear), all of them and their dependents in list order. 1 plus the number of
// objects chained.
uint32_t CollectDependents(GObj** head, int single);
// The object and its dependents in chain order, null-terminated; null when it cannot be allocated. The
// caller frees it with std::free.
GObj** DependentsArray(GObj* object);
// Recomputes the object and everything that depends on it, invalidating before and after each.
void RecomputeDependents(GObj* object);
// The same for the chain from first (useChain set) or for a null-terminated array.
void RecomputeChain(GObj* first, int useChain, GObj* const* array);
// Recomputes every object in list order and invalidates the new bounds (and the old, with the flag).
void RecomputeAllObjects(int includeOldBounds);

// Recomputes the objects of the pairs (except those flagged kTraversalOwnData without kTraversalReached) and
// invalidates the union of their old and new bounds at once.
void RecomputeObjectPairs(const TraversalPair* pairs);
