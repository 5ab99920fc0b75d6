#pragma once
// A few objects refreshed again and again in one order, with what does not change between the runs looked up
// once: each object's compute and its parents, which a compute in the resolved form takes as they were found.
// A locus refreshes the chain from its driver to its traced object for every sample it takes. Each object is
// either recomputed, as RecomputeGObj recomputes it without a rectangle or relayout, or only given defined when
// one of its parents is (a plot whose samples nothing later reads). Between the preparing and the last run no
// object may be added, freed or relinked and no method record replaced.
#include <cstdint>
#include <vector>

#include "foundation/list_heap.h"
#include "model/bounds_index.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/recompute_pass.h"

struct PreparedRecompute {
  struct Step {
    GObj* object;
    ConstraintComputeOp compute;                  // null for a method outside the table or without a compute
    ConstraintResolvedComputeOp resolvedCompute;  // the compute's resolved form; null for a method without one
    uint32_t firstParent;                         // where the object's parents start in parents
    const GObj* const* parentObjects;             // there, in parents as prepared
    uint32_t parentCount;
    uint32_t checkedParents;        // the parents that must all exist: parentCount, or 0 for a method that asks none
                                    // and for one with a parent that names no object
    uint32_t parentsList;           // the object's parents list when prepared
    const uint32_t* parentHandles;  // where that list's elements lay in the list heap then
    bool recompute;                 // false: only given defined when one of its parents is
    bool neverDefined;              // a parent that must exist names no object
    bool displayDeferred;           // computed with DisplayDataDeferred() set
    // Recomputed by the compute's resolved form, with no parent that names no object: the run's common case,
    // taken by a path of its own that reads only the fields it needs. Every other step is run with compute.
    bool resolvedRun;
  };
  // The steps point into parents, which a move keeps where it is and a copy would not.
  PreparedRecompute() = default;
  PreparedRecompute(const PreparedRecompute&) = delete;
  PreparedRecompute& operator=(const PreparedRecompute&) = delete;
  PreparedRecompute(PreparedRecompute&&) = default;

  std::vector<Step> steps;
  std::vector<const GObj*> parents;    // null where a handle names no object
  const void* listHeap = nullptr;      // the list heap when prepared
  PassBoundsNotices notices{nullptr};  // the current sketch's bounds index when prepared
};

// Prepares the objects in order; recompute (null: every object recomputed) says per object whether it is
// recomputed (1) or only given defined (0). With sampling, the runs sample the last object as the caller
// moves what it depends on: between the runs the caller reads none of the objects but the last, and after
// the last run it recomputes the others in full (RecomputeGObj) before anything else reads them. An object
// but the last whose later objects all compute from their parents' geometry alone
// (kMethodReadsParentGeometry) is then computed with DisplayDataDeferred() set.
void PrepareRecompute(GObj* const* objects, uint32_t count, const uint8_t* recompute, PreparedRecompute* prepared,
                      bool sampling = false);
// Runs one step's compute, in either form, with DisplayDataDeferred() set around it where the step asks.
template <typename Compute, typename Parents>
[[gnu::always_inline]] inline void RunPreparedCompute(bool displayDeferred, Compute compute, GObj* object,
                                                      Parents parents) {
  if (displayDeferred) {
    recompute_pass_detail::gDisplayDataDeferred = true;
    compute(object, parents);
    recompute_pass_detail::gDisplayDataDeferred = false;
  } else {
    compute(object, parents);
  }
}

// Refreshes the prepared objects in order: a recomputed one's change stamp, bounds notice, exists flag and
// compute, as RecomputeGObj does; the exists flag of the others. Inline: a locus runs it for every sample.
[[gnu::always_inline]] inline void RunPreparedRecompute(const PreparedRecompute& prepared) {
  const PassBoundsNotices notices = prepared.notices;
  for (const PreparedRecompute::Step& step : prepared.steps) {
    GObj* object = step.object;
    const GObj* const* parents = step.parentObjects;
    if (step.resolvedRun) {
      if (object->pendingGroup != -1 || object->toolIndex != -1) continue;
      ++object->changeStamp;
      notices.Note(object);
      int defined = 1;
      for (uint32_t k = 0; k < step.checkedParents; ++k) {
        if (!parents[k]->defined) {
          defined = 0;
          break;
        }
      }
      object->defined = defined;
      if (!defined) continue;
      RunPreparedCompute(step.displayDeferred, step.resolvedCompute, object, parents);
      continue;
    }
    if (!step.recompute) {
      int any = 0;
      for (uint32_t k = 0; k < step.parentCount && !any; ++k) any = parents[k] && parents[k]->defined ? 1 : 0;
      object->defined = any;
      continue;
    }
    if (object->pendingGroup != -1 || object->toolIndex != -1) continue;
    ++object->changeStamp;
    notices.Note(object);
    int defined = step.neverDefined ? 0 : 1;
    for (uint32_t k = 0; k < step.checkedParents; ++k) {
      if (!parents[k]->defined) {
        defined = 0;
        break;
      }
    }
    object->defined = defined;
    if (!defined || !step.compute) continue;
    // The compute takes the parents list as it stands in the list heap, which a compute may have moved or
    // grown: the elements found when preparing serve while the heap and the object's list are the same.
    const uint32_t* handles = step.parentHandles;
    if (list_heap_detail::gCurrentHeap != prepared.listHeap || object->parents != step.parentsList) {
      uint32_t count = 0;
      handles = ListElements(object->parents, &count);
    }
    RunPreparedCompute(step.displayDeferred, step.compute, object, handles);
  }
}
