#pragma once
// Where a sketch's drawable objects stand, kept in a grid so that a paint finds the objects meeting its
// rectangle, and the bounds of all of them, without walking the layers.
//
// An object's entry holds what a paint tests: its bounds joined with its label rectangle, the rectangle it
// adds to the content bounds, and whether it is drawable (defined and shown). Code that changes one of
// these tells the index with NoteBoundsChanged, before or after the change and before the next paint (a
// recompute does so for every object it recomputes, and so does an invalidation); a change of a layer ring
// makes the index build itself again on its next use.
#include <cstdint>
#include <vector>

#include "model/rect16.h"

struct GObj;
struct Sketch;
struct BoundsIndex;

namespace bounds_index_detail {
extern bool gAnyIndex;  // some sketch keeps an index; read inline by NoteBoundsChanged
}
// Notes the object's change in the index that holds it, trying first's (null: the current sketch's) first.
void NoteBoundsChangedInIndexes(const GObj* object, BoundsIndex* first);
// The sketch's index as it stands (not brought up to date); null when it keeps none.
BoundsIndex* BoundsIndexOf(const Sketch* sketch);

// The object's bounds, label, definedness or visibility may have changed; the object may be of any sketch.
inline void NoteBoundsChanged(const GObj* object) {
  if (bounds_index_detail::gAnyIndex) NoteBoundsChangedInIndexes(object, nullptr);
}
// The same for the objects of a pass over one sketch's objects: the sketch's index is looked up once, at
// the start of the pass, and tried first for every object.
class PassBoundsNotices {
 public:
  explicit PassBoundsNotices(const Sketch* sketch)
      : first_(bounds_index_detail::gAnyIndex ? BoundsIndexOf(sketch) : nullptr) {}
  void Note(const GObj* object) const {
    if (bounds_index_detail::gAnyIndex) NoteBoundsChangedInIndexes(object, first_);
  }

 private:
  BoundsIndex* first_;
};
// An object entered, left or moved within one of the sketch's layer rings.
void NoteLayerRingsChanged(Sketch* sketch);
// Frees the sketch's index (a sketch going away); it is built again when needed.
void DestroyBoundsIndex(Sketch* sketch);

// The sketch's index, brought up to date; null when the sketch has too few objects to keep one.
BoundsIndex* PreparedBoundsIndex(Sketch* sketch);
// The same once the index has been built (by a paint); null before, so that asking for the content bounds
// of a page just opened walks its objects and leaves building the index to the first paint.
BoundsIndex* PreparedBoundsIndexOnceBuilt(Sketch* sketch);
// The drawable objects of the layers 1 and up whose tested rectangle meets r, by layer and in ring order:
// out[layer] lists them.
void CollectObjectsMeeting(BoundsIndex* index, const Rect16& r, std::vector<GObj*> (&out)[12]);
// The selected objects (listed from selectionHead through their next-selected links) of a layer 1 and up,
// in ring order.
void CollectSelectedOfLayer(BoundsIndex* index, GObj* selectionHead, int layer, std::vector<GObj*>* out);
// The union of the drawable objects' content rectangles (unbounded ones count their visible part) and label
// rectangles, over the layers 1 and up.
Rect16 IndexedContentBounds(BoundsIndex* index);
// The entries CollectObjectsMeeting looked at in its last call.
uint32_t BoundsIndexEntriesLookedAt(const BoundsIndex* index);
// Whether the sketch's index, brought up to date, holds what a fresh walk of its layers finds: the same
// entries with the same rectangles in the same cells, and the same content bounds; and whether the sketch's
// count of the objects in its rings is what a walk of them counts. True when the count holds and the sketch
// keeps no index.
bool BoundsIndexAgreesWithWalk(Sketch* sketch);

// Sets the least number of objects in the layers 1 and up for which a sketch keeps an index: none by
// default, since the index finds the objects of a paint faster than a walk at every size measured; the
// walking paint stays for a raised value (comparisons in tests and benchmarks). Answers the previous value.
uint32_t SetBoundsIndexMinimumObjects(uint32_t count);
