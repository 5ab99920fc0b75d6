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

void RunPreparedRecompute(const PreparedRecompute& prepared) {
  const PassBoundsNotices notices = prepared.notices;
  const GObj* const* parentObjects = prepared.parents.data();
  for (const PreparedRecompute::Step& step : prepared.steps) {
    GObj* object = step.object;
    const GObj* const* parents = parentObjects + step.firstParent;
    if (!step.recompute) {
      int any = 0;
      for (uint32_t k = 0; k < step.parentCount && !any; ++k) any = parents[k] && parents[k]->defined ? 1 : 0;
      object->defined = any;
      continue;
    }
    if (object->pendingGroup != -1 || object->toolIndex != -1) continue;
    ++object->changeStamp;
    notices.Note(object);
    int defined = 1;
    for (uint32_t k = 0; k < step.checkedParents; ++k) {
      if (!parents[k] || !parents[k]->defined) {
        defined = 0;
        break;
      }
    }
    object->defined = defined;
    if (!defined || !step.compute) continue;
    // The compute takes the parents list as it stands in the list heap, which a compute may have moved or
    // grown: the elements found when preparing serve while the heap and the object's list are the same.
    if (list_heap_detail::gCurrentHeap == prepared.listHeap && object->parents == step.parentsList) {
      step.compute(object, step.parentHandles);
    } else {
      uint32_t count = 0;
      step.compute(object, ListElements(object->parents, &count));
    }
  }
}
