#pragma once
// The dependency traversal that drives dragging and motions. From the objects handed in it walks to their
// parents and children following each construction's traversal rule codes and decides, for every object it
// reaches, whether it moves by its own position data, moves rigidly with a group of equal transformations,
// or is recomputed from its parents. It returns the reached objects parent-first with their flags and a
// tree of the moved objects, in which every object is driven by a child (an image drives its pre-image).
//
// A second, simpler walk collects given objects and everything that depends on them in object-list order,
// for recomputing all that lies downstream of a change.
#include <cstdint>

#include "model/recompute.h"
#include "model/traversal_flags.h"

struct GObj;

// Traversal modes: the ordinary drag and motions, and the two special drag modes of the arrow tool.
constexpr int kTraversalDragMode = 0;
constexpr int kTraversalSpecialMode1 = 1;
constexpr int kTraversalSpecialMode2 = 2;

// One moved object of the move tree. The transformation block is the drag's: this walk leaves it zero.
struct TraversalEntry {
  GObj* object;    // null ends the tree
  int16_t driver;  // index of the entry that drives this one; -1 for a root
  uint16_t drivenCount;
  uint16_t flags;        // result flags; a text-like object also moves as a root by its own data
  uint32_t slotDiffers;  // 1 when the object's group differs from its driver's; 0 for a root
  double transform[11];  // dx, dy, sin, cos, scale, centre x, centre y, four more
};

// The code of the first slot in which the child has the parent whose code is not 7, in a traversal mode;
// 7 when none.
uint32_t RuleCodeFromParent(const GObj* parent, const GObj* child, int mode);

// Traverses from the objects chained from chain (through their chain links, at least one) in a mode.
// 1 on success with the move tree and the pair array (both null-terminated, allocated with EngineAlloc
// and freed by the caller with std::free); 0 with both null when memory is short or the move tree cannot
// be built.
int TraverseDependencies(int mode, GObj* chain, TraversalEntry** moveTree, TraversalPair** pairs);

// Marks the object's descendants that movement reaches in a traversal mode, for CollectDescendantsInOrder;
// the number of objects that had no mark before.
uint32_t MarkDescendants(GObj* object, int mode);
// The chained objects and their descendants as pairs in object-list order, flagged kDescendantHandedIn,
// kDescendantReached or both, null-terminated; null when the array cannot be allocated. Freed with std::free.
void CollectDescendantsInOrder(GObj* chain, TraversalPair** pairs);
