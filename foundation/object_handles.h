#pragma once
// Handles: 32-bit names of live engine records (objects, sketches, text nodes ...) for the places that keep
// a record in a 32-bit word, such as list-heap elements. A handle is a slot index of one process-wide
// table plus the slot's generation; 0 names nothing. Releasing a handle bumps its slot's generation, so a
// stale handle never finds the record that later takes the slot; a slot whose generation is used up is
// retired instead of reused.
// The table belongs to the user-interface thread: only it creates and releases handles.
#include <cstdint>

using ObjectHandle = uint32_t;
constexpr ObjectHandle kNoHandle = 0;

// A new handle for a record; 0 when the record is null or every slot of the table is in use or retired.
ObjectHandle NewObjectHandle(void* record);
// The record a handle names; null for 0, a released handle or a value that never was a handle.
inline void* HandleTarget(ObjectHandle handle);
// Ends a handle; 0, released and unknown handles are ignored.
void ReleaseObjectHandle(ObjectHandle handle);
// About count handles are to be made soon (a document's objects are read): for many, the fresh memory of the
// unused slots they take is faulted in ahead by other threads.
void ExpectObjectHandles(uint32_t count);

// The table, read inline by HandleTarget: every recompute and traversal step looks up parents and children
// by handle. Only object_handles.cpp writes it.
namespace object_handles_detail {
constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
struct HandleSlot {
  void* record;         // null while the slot is free or retired, and in a slot never used
  uint32_t generation;  // 1..(2^10 - 1) while in use or free; 0 once retired, and in a slot never used
  uint32_t nextFree;    // next free slot index, 0 ends the list
};
// A slot for every index a handle can hold, all zero at the start. The system gives the table's memory page by
// page as slots are first written (pages only read stay its shared page of zeros), and the table never moves,
// so that a look-up reads its slot at a fixed address, with no page table or size read first.
extern HandleSlot gSlots[kIndexMask + 1];
extern uint32_t gNextUnused;  // slot 0 is never used, so that no handle is 0
}  // namespace object_handles_detail

inline void* HandleTarget(ObjectHandle handle) {
  using namespace object_handles_detail;
  // Slot 0, the slots never used and the retired ones read generation 0 and no record, so that 0 and every value
  // that names no live record find null without a check of the index.
  const HandleSlot& slot = gSlots[handle & kIndexMask];
  return slot.generation == handle >> kIndexBits ? slot.record : nullptr;
}
