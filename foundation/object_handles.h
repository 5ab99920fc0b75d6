#pragma once
// Handles: 32-bit names of live engine records (objects, sketches, text nodes ...) for the places that keep
// a record in a 32-bit word, such as list-heap elements. A handle is a slot index of one process-wide
// table plus the slot's generation; 0 names nothing. Releasing a handle bumps its slot's generation, so a
// stale handle never finds the record that later takes the slot; a slot whose generation is used up is
// retired instead of reused.
// The table belongs to the user-interface thread: only it creates and releases handles.
#include <cstdint>

#include "foundation/paged_array.h"

using ObjectHandle = uint32_t;
constexpr ObjectHandle kNoHandle = 0;

// A new handle for a record; 0 when the record is null or memory is short.
ObjectHandle NewObjectHandle(void* record);
// The record a handle names; null for 0, a released handle or a value that never was a handle.
inline void* HandleTarget(ObjectHandle handle);
// Ends a handle; 0, released and unknown handles are ignored.
void ReleaseObjectHandle(ObjectHandle handle);
// About count handles are to be made soon (a document's objects are read): for many, the table makes the
// pages the unused slots they take need at once, their fresh memory faulted in ahead by other threads.
void ExpectObjectHandles(uint32_t count);

// The table, read inline by HandleTarget: every recompute and traversal step looks up parents and children
// by handle. Only object_handles.cpp writes it.
namespace object_handles_detail {
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
struct HandleSlot {
  void* record;         // null while the slot is free or retired
  uint32_t generation;  // 1..(2^10 - 1) while in use or free; 0 once retired
  uint32_t nextFree;    // next free slot index, 0 ends the list
};
// The table's pages hold a fixed number of slots, so that a look-up needs no sizes read from the table.
constexpr uint32_t kSlotPageShift = 8;
constexpr uint32_t kSlotsPerPage = 1u << kSlotPageShift;
extern PagedArray* gSlots;
extern uint32_t gNextUnused;  // slot 0 is never used, so that no handle is 0
}  // namespace object_handles_detail

inline void* HandleTarget(ObjectHandle handle) {
  using namespace object_handles_detail;
  uint32_t index = handle & kIndexMask;
  // Index 0 wraps round to the largest value, so that one comparison refuses it and the unused slots.
  if (index - 1 >= gNextUnused - 1) return nullptr;
  // Every slot below gNextUnused was made with its page, and pages are never freed.
  const auto* page = static_cast<const HandleSlot*>(gSlots->pageTable[index >> kSlotPageShift]);
  const HandleSlot* slot = page + (index & (kSlotsPerPage - 1));
  return slot->generation == handle >> kIndexBits ? slot->record : nullptr;
}
