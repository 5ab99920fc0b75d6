#pragma once
// A few objects recomputed again and again in one order, each as RecomputeGObjs recomputes it, with what
// does not change between the runs looked up once: each object's method record and its parents. A locus
// recomputes the chain from its driver to its traced object for every sample it takes. Between the
// preparing and the last run no object may be added, freed or relinked and no method record replaced.
#include <cstdint>
#include <vector>

struct GObj;
struct ConstraintRecord;

struct PreparedRecompute {
  struct Step {
    GObj* object;
    const ConstraintRecord* record;  // null for a method outside the table
    uint32_t firstParent;            // where the object's parents start in parents
    uint32_t parentCount;
    bool needsDefinedParents;
    uint32_t parentsList;           // the object's parents list when prepared
    const uint32_t* parentHandles;  // where that list's elements lay in the list heap then
  };
  std::vector<Step> steps;
  std::vector<const GObj*> parents;  // null where a handle names no object
  const void* listHeap = nullptr;    // the list heap when prepared
};

void PrepareRecompute(GObj* const* objects, uint32_t count, PreparedRecompute* prepared);
// Recomputes the prepared objects in order: each one's change stamp, bounds notice, exists flag and compute,
// as RecomputeGObjs does.
void RunPreparedRecompute(const PreparedRecompute& prepared);
