/*
 * Keeps one client-made value for each ordered tuple of objects and refreshes it when an object's
 * change stamp moves. A cache has one node per tuple position, linked into the list headed by that
 * object's attachedCaches, so it can be found from the first object and torn down from any of
 * them. A lookup finds or builds the cache, makes the value if there is none, then compares
 * stamps. Freeing an object's caches also unlinks them from the other objects in their tuples, so
 * those objects must still exist then.
 */
#include "model/derived_cache.h"

#include <cstdlib>

#include "foundation/engine_memory.h"
#include "model/gobj.h"

namespace {

// Without a client nothing is cached: every operation is null and tested where it is called.
constinit OperationRecord<DerivedCacheOps> gClient{DerivedCacheOps{}};
const OperationRecordListing kClientListed{gClient};

}  // namespace

DerivedCacheOps InstallDerivedCacheOps(const DerivedCacheOps& ops) { return gClient.Install(ops); }

struct DerivedCacheNode {
  DerivedCache* cache;
  int32_t position;
  DerivedCacheNode* previous;
  DerivedCacheNode* next;
};

struct DerivedCache {
  GObj** objects;
  int32_t count;
  DerivedCacheNode* nodes;
  uint32_t* stamps;
  void* value;
};

namespace {

// A node with no previous is either the list head or already unlinked; comparing it with the head
// keeps a second unlink from changing the list.
void UnlinkNode(DerivedCacheNode* node) {
  GObj* object = node->cache->objects[node->position];
  if (node->previous) {
    node->previous->next = node->next;
  } else if (object->attachedCaches == node) {
    object->attachedCaches = node->next;
  }
  if (node->next) node->next->previous = node->previous;
  node->previous = node->next = nullptr;
}

// Order counts: (A, B) and (B, A) are separate caches. Only position 0 nodes are considered, so
// for (A, B) a cache (C, A) met in A's list is skipped.
DerivedCache* FindCache(GObj* const* tuple, int32_t count) {
  for (auto* node = static_cast<DerivedCacheNode*>(tuple[0]->attachedCaches); node; node = node->next) {
    DerivedCache* cache = node->cache;
    if (node->position != 0 || cache->count != count) continue;
    int32_t i = 0;
    while (i < count && cache->objects[i] == tuple[i]) ++i;
    if (i == count) return cache;
  }
  return nullptr;
}

DerivedCache* MakeCache(GObj* const* tuple, int32_t count) {
  auto* cache = static_cast<DerivedCache*>(EngineAlloc(sizeof(DerivedCache), AllocZeroFill));
  if (!cache) return nullptr;
  cache->objects = static_cast<GObj**>(EngineAlloc(sizeof(GObj*) * size_t(count), 0));
  cache->nodes = static_cast<DerivedCacheNode*>(EngineAlloc(sizeof(DerivedCacheNode) * size_t(count), AllocZeroFill));
  // Checked before any node is linked, so a failure leaves the objects' lists untouched.
  if (!cache->objects || !cache->nodes) {
    std::free(cache->objects);
    std::free(cache->nodes);
    std::free(cache);
    return nullptr;
  }
  cache->count = count;
  for (int32_t i = 0; i < count; ++i) {
    cache->objects[i] = tuple[i];
    DerivedCacheNode* node = &cache->nodes[i];
    *node = {cache, i, nullptr, static_cast<DerivedCacheNode*>(tuple[i]->attachedCaches)};
    if (node->next) node->next->previous = node;
    tuple[i]->attachedCaches = node;
  }
  return cache;
}

}  // namespace

void* GetDerivedDataCached(GObj* const* tuple, int32_t count) {
  const DerivedCacheOps& client = gClient.Active();
  if (!tuple || count <= 0 || !client.Make) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (!tuple[i]) return nullptr;
  }
  DerivedCache* cache = FindCache(tuple, count);
  if (!cache && !(cache = MakeCache(tuple, count))) return nullptr;
  // If Make fails, the cache stays linked without a value and the next call tries again.
  if (!cache->value) {
    cache->stamps = static_cast<uint32_t*>(EngineAlloc(sizeof(uint32_t) * size_t(count), AllocZeroFill));
    if (!cache->stamps) return nullptr;
    cache->value = client.Make(cache->objects, count);
    if (!cache->value) {
      std::free(cache->stamps);
      cache->stamps = nullptr;
      return nullptr;
    }
  }
  // New stamps are zero, so a nonzero changeStamp makes Update run straight after Make.
  bool changed = false;
  for (int32_t i = 0; i < count; ++i) changed |= cache->objects[i]->changeStamp != cache->stamps[i];
  if (changed) {
    if (client.Update) client.Update(cache->objects, count, cache->value);
    for (int32_t i = 0; i < count; ++i) cache->stamps[i] = cache->objects[i]->changeStamp;
  }
  return cache->value;
}

void FreeDerivedCache(DerivedCache* cache) {
  if (!cache) return;
  for (int32_t i = 0; i < cache->count; ++i) UnlinkNode(&cache->nodes[i]);
  // Stamps are held only along with a value, since a failed Make frees them.
  if (cache->value) {
    if (DerivedCacheOps::FreeOp release = gClient.Active().Free) release(cache->value);
    std::free(cache->stamps);
  }
  std::free(cache->objects);
  std::free(cache->nodes);
  std::free(cache);
}

void FreeObjectCaches(GObj* object) {
  if (!object) return;
  // The head is read afresh each time because freeing a cache removes all its nodes, including two
  // in this list when the object fills two positions.
  while (auto* node = static_cast<DerivedCacheNode*>(object->attachedCaches)) {
    FreeDerivedCache(node->cache);
  }
}
