#include "foundation/object_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A slab's first line; its blocks follow, each blockBytes long. Blocks never handed out lie past `carved`;
// released ones are linked through their first word.
struct Slab {
  Slab* previous;  // in its size's list of slabs with room
  Slab* next;
  void* released;
  uint32_t blockBytes;
  uint32_t capacity;
  uint32_t carved;
  uint32_t live;
  bool hasRoom;
};
static_assert(sizeof(Slab) <= kObjectBlockAlignment);
static_assert(kObjectSlabBytes % kObjectBlockAlignment == 0 && kLargestPooledBlock < kObjectSlabBytes / 4);

constexpr size_t kSizes = kLargestPooledBlock / kObjectBlockAlignment + 1;

struct Pool {
  std::mutex mutex;
  Slab* withRoom[kSizes] = {};  // by blockBytes / kObjectBlockAlignment
  std::unordered_set<uintptr_t> slabs;
  bool pooled = !kSanitized;
};

// Never destroyed: objects may go back while static storage is being torn down.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

void LinkWithRoom(Pool& pool, Slab* slab) {
  Slab*& head = pool.withRoom[slab->blockBytes / kObjectBlockAlignment];
  slab->previous = nullptr;
  slab->next = head;
  if (head) head->previous = slab;
  head = slab;
  slab->hasRoom = true;
}

void UnlinkWithRoom(Pool& pool, Slab* slab) {
  Slab*& head = pool.withRoom[slab->blockBytes / kObjectBlockAlignment];
  if (slab->previous) {
    slab->previous->next = slab->next;
  } else {
    head = slab->next;
  }
  if (slab->next) slab->next->previous = slab->previous;
  slab->previous = slab->next = nullptr;
  slab->hasRoom = false;
}

Slab* NewSlab(Pool& pool, size_t blockBytes) {
  void* memory = std::aligned_alloc(kObjectSlabBytes, kObjectSlabBytes);
  if (!memory) return nullptr;
  try {
    pool.slabs.insert(reinterpret_cast<uintptr_t>(memory));
  } catch (...) {
    std::free(memory);
    return nullptr;
  }
  auto* slab = static_cast<Slab*>(memory);
  *slab = {};
  slab->blockBytes = static_cast<uint32_t>(blockBytes);
  slab->capacity = static_cast<uint32_t>((kObjectSlabBytes - kObjectBlockAlignment) / blockBytes);
  LinkWithRoom(pool, slab);
  return slab;
}

}  // namespace

void* TakeObjectBlock(size_t size) {
  const size_t blockBytes = ((size ? size : 1) + kObjectBlockAlignment - 1) & ~(kObjectBlockAlignment - 1);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.pooled || blockBytes > kLargestPooledBlock) return std::malloc(size ? size : 1);
  Slab* slab = pool.withRoom[blockBytes / kObjectBlockAlignment];
  if (!slab && !(slab = NewSlab(pool, blockBytes))) return nullptr;
  void* block;
  if (slab->released) {
    block = slab->released;
    slab->released = *static_cast<void**>(block);
  } else {
    block = reinterpret_cast<char*>(slab) + kObjectBlockAlignment + size_t{slab->carved++} * blockBytes;
  }
  ++slab->live;
  if (!slab->released && slab->carved == slab->capacity) UnlinkWithRoom(pool, slab);
  return block;
}

void ReleaseObjectBlock(void* block) {
  if (!block) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  // A slab is the only block at its 64 KB-aligned address, so a block whose aligned start is a slab lies
  // in that slab; anything else came from the C heap.
  const uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~uintptr_t{kObjectSlabBytes - 1};
  if (pool.slabs.empty() || !pool.slabs.count(start)) {
    std::free(block);
    return;
  }
  auto* slab = reinterpret_cast<Slab*>(start);
  *static_cast<void**>(block) = slab->released;
  slab->released = block;
  --slab->live;
  if (!slab->hasRoom) LinkWithRoom(pool, slab);
  // An empty slab goes back to the C heap while another slab of its size has room, so that creating and
  // deleting one object again and again does not take and give back a slab each time.
  if (slab->live == 0 && (slab->previous || slab->next)) {
    UnlinkWithRoom(pool, slab);
    pool.slabs.erase(start);
    std::free(slab);
  }
}

bool SetObjectBlocksPooled(bool pooled) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  const bool former = pool.pooled;
  pool.pooled = pooled;
  return former;
}

bool ObjectBlocksPooled() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.pooled;
}

size_t ObjectSlabsHeld() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.slabs.size();
}
