#include "foundation/object_handles.h"

#include "foundation/paged_array.h"

namespace {

constexpr uint32_t kIndexBits = 22;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kLastGeneration = (1u << (32 - kIndexBits)) - 1;

struct HandleSlot {
  void* record;         // null while the slot is free or retired
  uint32_t generation;  // 1..kLastGeneration while in use or free; 0 once retired
  uint32_t nextFree;    // next free slot index, 0 ends the list
};

PagedArray* gSlots = nullptr;
uint32_t gNextUnused = 1;  // slot 0 is never used, so that no handle is 0
uint32_t gFreeHead = 0;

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
  if (!gSlots && !(gSlots = PagedArrayCreate(256, sizeof(HandleSlot), 0, 0))) return kNoHandle;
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

void* HandleTarget(ObjectHandle handle) {
  HandleSlot* slot = SlotOf(handle);
  return slot ? slot->record : nullptr;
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
