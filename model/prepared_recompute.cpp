/*
 * Builds one step per object, in the given order, with its compute functions and its parents
 * already resolved to pointers. A first pass fills the steps and one shared parents array; a
 * second looks each parent up among the steps to find missing parents and steps that others read.
 * When sampling, steps whose display data no other step may read are then marked as deferred.
 */
#include "model/prepared_recompute.h"

#include <algorithm>

#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

// The prepared objects in address order, to find whether a parent is one of them.
class StepObjects {
 public:
  explicit StepObjects(const std::vector<PreparedRecompute::Step>& steps) {
    for (uint32_t i = 0; i < steps.size(); ++i) sorted_.push_back({steps[i].object, i});
    std::sort(sorted_.begin(), sorted_.end());
  }
  // The object's place among the steps; -1 when it is none of them.
  int64_t IndexOf(const GObj* object) const {
    // Place 0 is the smallest second value, so the search lands on the object's first entry even
    // if it occurs twice.
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<const GObj*, uint32_t>{object, 0});
    return at != sorted_.end() && at->first == object ? int64_t(at->second) : -1;
  }

 private:
  std::vector<std::pair<const GObj*, uint32_t>> sorted_;
};

}  // namespace

void PrepareRecompute(GObj* const* objects, uint32_t count, const uint8_t* recompute, PreparedRecompute* prepared,
                      bool sampling) {
  std::vector<PreparedRecompute::Step>& steps = prepared->steps;
  steps.clear();
  prepared->parents.clear();
  for (uint32_t i = 0; i < count; ++i) {
    GObj* object = objects[i];
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    uint32_t parentCount = 0;
    const uint32_t* parents = ListElements(object->parents, &parentCount);
    const auto first = static_cast<uint32_t>(prepared->parents.size());
    for (uint32_t k = 0; k < parentCount; ++k) prepared->parents.push_back(GObjOfHandle(parents[k]));
    // An object without a constraint record or compute function still gets a step, with null
    // functions, so step i stays object i.
    const ConstraintComputeOp compute = record ? record->Compute : nullptr;
    steps.push_back({object, compute, compute ? record->ResolvedCompute : nullptr, first, nullptr, parentCount, 0,
                     object->parents, parents, !recompute || recompute[i] != 0, false, false, false});
  }
  // Set only now, because the parents array may have moved while it grew; firstParent is an index
  // and survives that.
  for (PreparedRecompute::Step& step : steps) step.parentObjects = prepared->parents.data() + step.firstParent;
  const StepObjects stepObjects(steps);
  // Whether a later object's compute may read the object's display-only data.
  std::vector<uint8_t> displayRead(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    PreparedRecompute::Step& step = steps[i];
    const ConstraintRecord* record = FindConstraint(step.object->constraintIndex);
    const bool checks = record && (record->Flags & kConstraintNeedsDefinedParents) != 0;
    const bool geometryOnly = record && (record->Traits & kMethodReadsParentGeometry) != 0;
    for (uint32_t k = 0; k < step.parentCount; ++k) {
      const GObj* parent = prepared->parents[step.firstParent + k];
      const int64_t place = parent ? stepObjects.IndexOf(parent) : -1;
      // A reader counts even when it is not itself recomputed in this run.
      if (place >= 0 && !geometryOnly) displayRead[size_t(place)] = 1;
      if (checks && !parent) step.neverDefined = true;
    }
    // Nothing is left to check once a missing parent has settled the result.
    step.checkedParents = checks && !step.neverDefined ? step.parentCount : 0;
    step.resolvedRun = step.recompute && step.resolvedCompute && !step.neverDefined;
  }
  // The last object is never deferred; writing i + 1 < count also keeps a count of 0 from
  // wrapping.
  for (uint32_t i = 0; sampling && i + 1 < count; ++i) steps[i].displayDeferred = steps[i].recompute && !displayRead[i];
  prepared->listHeap = list_heap_detail::gCurrentHeap;
  prepared->notices = PassBoundsNotices(CurrentSketch());
}
