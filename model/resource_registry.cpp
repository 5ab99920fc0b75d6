/*
 * Keeps resources in an array of counted slots and hands out slot index plus one as the id, so
 * that 0 can mean none. Adding either joins an equal slot or fills a free one, growing the array
 * when it is full; releasing counts down and empties the slot at zero. Comparing, keying and
 * freeing go through the installed operations, and a registry must be set before anything can be
 * added.
 */
#include "model/resource_registry.h"

#include <cstdlib>

#include "foundation/engine_memory.h"

namespace {

// With these in force Equal refuses every match, so each added resource gets a slot of its own.
constexpr SharedResourceOps kNeutralResources = {
    .Equal = [](void*, void*) { return 0; },
    .Key = [](void*) { return uint32_t{0}; },
    .Free = [](void*) {},
};
constinit OperationRecord<SharedResourceOps> gResourceOps{kNeutralResources};
const OperationRecordListing kResourceOpsListed{gResourceOps};

ResourceRegistry* gRegistry = nullptr;

ResourceSlot* UsedSlot(uint32_t id) {
  if (!gRegistry || id == 0 || id > static_cast<uint32_t>(gRegistry->slotCount)) return nullptr;
  ResourceSlot* slot = &gRegistry->slotArray[id - 1];
  return slot->references ? slot : nullptr;
}

}  // namespace

const SharedResourceOps& SharedResourceServices() { return gResourceOps.Active(); }
SharedResourceOps InstallSharedResourceOps(const SharedResourceOps& ops) { return gResourceOps.Install(ops); }

ResourceRegistry* NewResourceRegistry() {
  auto* registry = static_cast<ResourceRegistry*>(EngineAlloc(sizeof(ResourceRegistry), AllocZeroFill));
  if (!registry) return nullptr;
  registry->slotArray =
      static_cast<ResourceSlot*>(EngineAlloc(kRegistryFirstSlots * sizeof(ResourceSlot), AllocZeroFill));
  if (!registry->slotArray) {
    std::free(registry);
    return nullptr;
  }
  registry->slotCount = kRegistryFirstSlots;
  registry->growth = kRegistryFirstSlots;
  return registry;
}

ResourceRegistry* SharedResourceRegistry() { return gRegistry; }

ResourceRegistry* SetSharedResourceRegistry(ResourceRegistry* registry) {
  ResourceRegistry* previous = gRegistry;
  gRegistry = registry;
  return previous;
}

uint32_t AddSharedResource(void* resource, int unique) {
  if (!gRegistry) return 0;
  const SharedResourceOps& ops = SharedResourceServices();
  const uint32_t key = ops.Key(resource);
  int32_t freeSlot = -1;
  // The scan goes on past the first free slot, because an equal resource may sit in a later one.
  for (int32_t i = 0; i < gRegistry->slotCount; ++i) {
    ResourceSlot& slot = gRegistry->slotArray[i];
    if (!slot.references) {
      if (freeSlot < 0) freeSlot = i;
      continue;
    }
    if (!unique && !slot.unique && slot.key == key && ops.Equal(slot.resource, resource)) {
      ++slot.references;
      // The registered copy stays and the new one goes, so the caller must use the id from here
      // on, not its pointer.
      ops.Free(resource);
      return static_cast<uint32_t>(i + 1);
    }
  }
  if (freeSlot < 0) {
    // The step doubles once the array exceeds ten steps: from 8 slots it grows by 8 up to 88, then
    // by 16 to 104.
    if (gRegistry->slotCount > 10 * gRegistry->growth) gRegistry->growth *= 2;
    const int32_t count = gRegistry->slotCount + gRegistry->growth;
    void* block = gRegistry->slotArray;
    if (!EngineRealloc(1, &block, size_t(count) * sizeof(ResourceSlot))) return 0;
    gRegistry->slotArray = static_cast<ResourceSlot*>(block);
    // The added slots must be cleared, since a reference count of 0 is what marks them free.
    for (int32_t i = gRegistry->slotCount; i < count; ++i) gRegistry->slotArray[i] = ResourceSlot{};
    freeSlot = gRegistry->slotCount;
    gRegistry->slotCount = count;
  }
  gRegistry->slotArray[freeSlot] = ResourceSlot{resource, key, 1, unique ? 1 : 0};
  return static_cast<uint32_t>(freeSlot + 1);
}

void AddSharedResourceRef(uint32_t id) {
  if (ResourceSlot* slot = UsedSlot(id)) ++slot->references;
}

void* GetSharedResource(uint32_t id) {
  ResourceSlot* slot = UsedSlot(id);
  return slot ? slot->resource : nullptr;
}

void ReleaseSharedResource(uint32_t id) {
  ResourceSlot* slot = UsedSlot(id);
  if (!slot || --slot->references) return;
  // The slot is emptied before Free runs, so a lookup of this id during that call already finds
  // nothing.
  void* resource = slot->resource;
  *slot = ResourceSlot{};
  SharedResourceServices().Free(resource);
}

void FreeSharedResources() {
  ResourceRegistry* registry = gRegistry;
  if (!registry) return;
  // Each used slot is freed once, whatever its reference count; ids still held elsewhere are dead
  // afterwards.
  for (int32_t i = 0; i < registry->slotCount; ++i) {
    if (registry->slotArray[i].references) SharedResourceServices().Free(registry->slotArray[i].resource);
  }
  gRegistry = nullptr;
  std::free(registry->slotArray);
  std::free(registry);
}
