#pragma once
// The shared resource registry: reference-counted resources (the images of pictures) under 1-based ids, so
// that equal resources are kept once. One registry per process, made at engine start and freed at shut-down.
#include <cstdint>

#include "platform/operation_record.h"

// What the registry asks of its resources; the picture table installs its own.
struct SharedResourceOps {
  // True when b can share a's entry. Neutral: false.
  int (*Equal)(void* a, void* b);
  // A key compared before Equal is asked. Neutral: 0.
  uint32_t (*Key)(void* resource);
  // Called when the last reference goes (and for a new resource equal to a registered one). Neutral:
  // nothing.
  void (*Free)(void* resource);
};
const SharedResourceOps& SharedResourceServices();
SharedResourceOps InstallSharedResourceOps(const SharedResourceOps& ops);
using SharedResourceOpsInstaller = OperationInstaller<SharedResourceOps, InstallSharedResourceOps>;

struct ResourceSlot {
  void* resource;
  uint32_t key;
  uint32_t references;  // 0: a free slot
  int32_t unique;       // never shared
};

struct ResourceRegistry {
  int32_t slotCount;
  int32_t growth;
  ResourceSlot* slotArray;
};

constexpr int32_t kRegistryFirstSlots = 8;

// A registry of 8 free slots (growth step 8), or null when memory is short.
ResourceRegistry* NewResourceRegistry();
// The process's registry (null outside the engine's run) and its replacement; returns the one before.
ResourceRegistry* SharedResourceRegistry();
ResourceRegistry* SetSharedResourceRegistry(ResourceRegistry* registry);

// Registers a resource the registry takes over: an equal shareable one already registered gets a reference
// and the new one is freed. Unique resources are never shared. The id, or 0 when memory is short (the caller
// keeps the resource) or there is no registry.
uint32_t AddSharedResource(void* resource, int unique);
// One more reference to a valid id.
void AddSharedResourceRef(uint32_t id);
// The resource, or null for 0, an id beyond the slots or a free slot.
void* GetSharedResource(uint32_t id);
// Drops a reference; the last one frees the resource. Bad ids and free slots are ignored.
void ReleaseSharedResource(uint32_t id);
// Frees every resource still referenced, then the slots and the registry.
void FreeSharedResources();
