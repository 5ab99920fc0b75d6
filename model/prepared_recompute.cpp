#include "model/prepared_recompute.h"

#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

// Whether an object of the steps may be computed without its display-only data: it is not the last, and every
// later object with it among its parents computes from its parents' geometry alone. Its data is read by no
// compute of the pass then, and the caller reads only the last object.
bool DisplayUnread(const PreparedRecompute& prepared, uint32_t index) {
  const std::vector<PreparedRecompute::Step>& steps = prepared.steps;
  if (index + 1 >= steps.size()) return false;
  const GObj* object = steps[index].object;
  for (size_t j = index + 1; j < steps.size(); ++j) {
    const PreparedRecompute::Step& later = steps[j];
    const GObj* const* parents = prepared.parents.data() + later.firstParent;
    bool reads = false;
    for (uint32_t k = 0; k < later.parentCount && !reads; ++k) reads = parents[k] == object;
    if (reads && !MethodHasTrait(later.object->constraintIndex, kMethodReadsParentGeometry)) return false;
  }
  return true;
}

}  // namespace

void PrepareRecompute(GObj* const* objects, uint32_t count, const uint8_t* recompute, PreparedRecompute* prepared,
                      bool deferDisplay) {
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
                               object->parents, parents, !recompute || recompute[i] != 0, false});
  }
  for (uint32_t i = 0; deferDisplay && i < count; ++i) {
    PreparedRecompute::Step& step = prepared->steps[i];
    step.displayDeferred = step.recompute && DisplayUnread(*prepared, i);
  }
  prepared->listHeap = list_heap_detail::gCurrentHeap;
  prepared->notices = PassBoundsNotices(CurrentSketch());
}
