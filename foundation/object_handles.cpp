#include "foundation/object_handles.h"

#include <algorithm>

#include "platform/memory_ahead.h"

object_handles_detail::HandleSlot object_handles_detail::gSlots[object_handles_detail::kIndexMask + 1];
uint32_t object_handles_detail::gNextUnused = 1;

namespace {

using object_handles_detail::gNextUnused;
using object_handles_detail::gSlots;
using object_handles_detail::HandleSlot;
using object_handles_detail::kIndexBits;
using object_handles_detail::kIndexMask;

constexpr uint32_t kLastGeneration = (1u << (32 - kIndexBits)) - 1;

uint32_t gFreeHead = 0;
// The least number of handles whose slots are faulted in ahead of them: fewer take a few pages as they come.
constexpr uint32_t kExpectedFrom = 4096;

HandleSlot* SlotOf(ObjectHandle handle) {
  uint32_t index = handle & kIndexMask;
  if (index == 0 || index >= gNextUnused) return nullptr;
  HandleSlot* slot = &gSlots[index];
  if (slot->generation != handle >> kIndexBits || !slot->record) return nullptr;
  return slot;
}

}  // namespace

ObjectHandle NewObjectHandle(void* record) {
  if (!record) return kNoHandle;
  uint32_t index = gFreeHead;
  HandleSlot* slot;
  if (index) {
    slot = &gSlots[index];
    gFreeHead = slot->nextFree;
  } else {
    if (gNextUnused > kIndexMask) return kNoHandle;
    index = gNextUnused;
    slot = &gSlots[index];
    ++gNextUnused;
    slot->generation = 1;
  }
  slot->record = record;
  slot->nextFree = 0;
  return (slot->generation << kIndexBits) | index;
}

void ReleaseObjectHandle(ObjectHandle handle) {
  HandleSlot* slot = SlotOf(handle);
  if (!slot) return;
  slot->record = nullptr;
  if (slot->generation == kLastGeneration) {
    slot->generation = 0;
    return;
  }
  ++slot->generation;
  slot->nextFree = gFreeHead;
  gFreeHead = handle & kIndexMask;
}

void ExpectObjectHandles(uint32_t count) {
  if (count < kExpectedFrom || gNextUnused > kIndexMask) return;
  // The slots past the last one used are the ones new handles take once the free ones are taken again.
  const uint32_t slots = std::min(count, kIndexMask - gNextUnused + 1);
  const size_t bytes = size_t{slots} * sizeof(HandleSlot);
  FaultInAhead(&gSlots[gNextUnused], bytes, kFaultAheadFrom / 4);
}
