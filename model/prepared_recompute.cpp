#include "model/prepared_recompute.h"

#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

void PrepareRecompute(GObj* const* objects, uint32_t count, const uint8_t* recompute, PreparedRecompute* prepared) {
  prepared->steps.clear();
  prepared->parents.clear();
  for (uint32_t i = 0; i < count; ++i) {
    GObj* object = objects[i];
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    uint32_t parentCount = 0;
    const uint32_t* parents = ListElements(object->parents, &parentCount);
    const auto first = static_cast<uint32_t>(prepared->parents.size());
    for (uint32_t k = 0; k < parentCount; ++k) prepared->parents.push_back(GObjOfHandle(parents[k]));
    const bool checks = record && (record->Flags & kConstraintNeedsDefinedParents) != 0;
    prepared->steps.push_back({object, record ? record->Compute : nullptr, first, parentCount, checks ? parentCount : 0,
                               object->parents, parents, !recompute || recompute[i] != 0});
  }
  prepared->listHeap = list_heap_detail::gCurrentHeap;
  prepared->notices = PassBoundsNotices(CurrentSketch());
}
