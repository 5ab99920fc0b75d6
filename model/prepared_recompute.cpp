#include "model/prepared_recompute.h"

#include "foundation/list_heap.h"
#include "model/bounds_index.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

void PrepareRecompute(GObj* const* objects, uint32_t count, PreparedRecompute* prepared) {
  prepared->steps.clear();
  prepared->parents.clear();
  for (uint32_t i = 0; i < count; ++i) {
    GObj* object = objects[i];
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    uint32_t parentCount = 0;
    const uint32_t* parents = ListElements(object->parents, &parentCount);
    const auto first = static_cast<uint32_t>(prepared->parents.size());
    for (uint32_t k = 0; k < parentCount; ++k) prepared->parents.push_back(GObjOfHandle(parents[k]));
    prepared->steps.push_back({object, record, first, parentCount,
                               record && (record->Flags & kConstraintNeedsDefinedParents) != 0, object->parents,
                               parents});
  }
  prepared->listHeap = list_heap_detail::gCurrentHeap;
}

void RunPreparedRecompute(const PreparedRecompute& prepared) {
  const PassBoundsNotices notices(CurrentSketch());
  const GObj* const* parentObjects = prepared.parents.data();
  for (const PreparedRecompute::Step& step : prepared.steps) {
    GObj* object = step.object;
    if (object->pendingGroup != -1 || object->toolIndex != -1) continue;
    ++object->changeStamp;
    notices.Note(object);
    int defined = 1;
    if (step.needsDefinedParents) {
      for (uint32_t k = 0; k < step.parentCount; ++k) {
        const GObj* parent = parentObjects[step.firstParent + k];
        if (!parent || !parent->defined) {
          defined = 0;
          break;
        }
      }
    }
    object->defined = defined;
    if (!defined || !step.record || !step.record->Compute) continue;
    // The compute takes the parents list as it stands in the list heap, which a compute may have moved or
    // grown: the elements found when preparing serve while the heap and the object's list are the same.
    if (list_heap_detail::gCurrentHeap == prepared.listHeap && object->parents == step.parentsList) {
      step.record->Compute(object, step.parentHandles);
    } else {
      uint32_t count = 0;
      step.record->Compute(object, ListElements(object->parents, &count));
    }
  }
}
