#include "foundation/object_handles.h"

#include <algorithm>

#include "foundation/paged_array.h"

PagedArray* object_handles_detail::gSlots = nullptr;
uint32_t object_handles_detail::gNextUnused = 1;

namespace {

using object_handles_detail::gNextUnused;
using object_handles_detail::gSlots;
using object_handles_detail::HandleSlot;
using object_handles_detail::kIndexBits;
using object_handles_detail::kIndexMask;

constexpr uint32_t kLastGeneration = (1u << (32 - kIndexBits)) - 1;

uint32_t gFreeHead = 0;
// The least number of handles whose pages are made ahead of them.
constexpr uint32_t kExpectedFrom = 16 * object_handles_detail::kSlotsPerPage;

HandleSlot* SlotOf(ObjectHandle handle) {
  uint32_t index = handle & kIndexMask;
  if (index == 0 || index >= gNextUnused) return nullptr;
  auto* slot = static_cast<HandleSlot*>(PagedArrayElement(gSlots, static_cast<int32_t>(index)));
  if (!slot || slot->generation != handle >> kIndexBits || !slot->record) return nullptr;
  return slot;
}

}  // namespace

ObjectHandle NewObjectHandle(void* record) {
  if (!record) return kNoHandle;
  if (!gSlots && !(gSlots = PagedArrayCreate(object_handles_detail::kSlotsPerPage, sizeof(HandleSlot), 0, 0)))
    return kNoHandle;
  uint32_t index = gFreeHead;
  HandleSlot* slot;
  if (index) {
    slot = static_cast<HandleSlot*>(PagedArrayElement(gSlots, static_cast<int32_t>(index)));
    gFreeHead = slot->nextFree;
  } else {
    if (gNextUnused > kIndexMask) return kNoHandle;
    index = gNextUnused;
    slot = static_cast<HandleSlot*>(PagedArrayElement(gSlots, static_cast<int32_t>(index)));
    if (!slot) return kNoHandle;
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
  using object_handles_detail::kSlotsPerPage;
  // A few pages are made as the handles come.
  if (count < kExpectedFrom || gNextUnused > kIndexMask) return;
  if (!gSlots && !(gSlots = PagedArrayCreate(kSlotsPerPage, sizeof(HandleSlot), 0, 0))) return;
  const uint32_t last = gNextUnused + std::min(count, kIndexMask - gNextUnused + 1) - 1;
  PagedArrayExpect(gSlots, static_cast<int32_t>(gNextUnused), static_cast<int32_t>(last));
}
