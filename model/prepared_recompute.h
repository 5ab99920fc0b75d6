#pragma once
// A few objects refreshed again and again in one order, with what does not change between the runs looked up
// once: each object's compute and its parents. A locus refreshes the chain from its driver to its traced
// object for every sample it takes. Each object is either recomputed, as RecomputeGObjs recomputes it, or
// only given defined when one of its parents is (a plot whose samples nothing later reads). Between the
// preparing and the last run no object may be added, freed or relinked and no method record replaced.
#include <cstdint>
#include <vector>

#include "model/bounds_index.h"
#include "model/constraint_table.h"

struct GObj;

struct PreparedRecompute {
  struct Step {
    GObj* object;
    ConstraintComputeOp compute;  // null for a method outside the table or without a compute
    uint32_t firstParent;         // where the object's parents start in parents
    uint32_t parentCount;
    uint32_t checkedParents;        // the parents that must all exist: parentCount, or 0 for a method that asks none
    uint32_t parentsList;           // the object's parents list when prepared
    const uint32_t* parentHandles;  // where that list's elements lay in the list heap then
    bool recompute;                 // false: only given defined when one of its parents is
  };
  std::vector<Step> steps;
  std::vector<const GObj*> parents;    // null where a handle names no object
  const void* listHeap = nullptr;      // the list heap when prepared
  PassBoundsNotices notices{nullptr};  // the current sketch's bounds index when prepared
};

// Prepares the objects in order; recompute (null: every object recomputed) says per object whether it is
// recomputed (1) or only given defined (0).
void PrepareRecompute(GObj* const* objects, uint32_t count, const uint8_t* recompute, PreparedRecompute* prepared);
// Refreshes the prepared objects in order: a recomputed one's change stamp, bounds notice, exists flag and
// compute, as RecomputeGObjs does; the exists flag of the others.
void RunPreparedRecompute(const PreparedRecompute& prepared);
