#include "foundation/object_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/sanitizer_build.h"

namespace {

#ifdef VMR_ADDRESS_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kLine = kObjectBlockAlignment;
constexpr size_t kLinesPerSlab = kObjectSlabBytes / kLine;
constexpr size_t kLargestLines = kLargestPooledBlock / kLine;

// A slab's first lines; its blocks follow, of any size, in the order they were first handed out.
struct Slab {
  Slab* nextEmpty;               // in the pool's kept empty slabs
  uint32_t live;                 // blocks handed out
  uint32_t carved;               // blocks cut from the untouched part
  uint32_t untouched;            // offset of the untouched part
  bool emptied;                  // no block out and its blocks counted in Pool::freeInEmptied
  uint8_t lines[kLinesPerSlab];  // a block's length in lines, at the line it starts on
};
constexpr size_t kHeaderBytes = (sizeof(Slab) + kLine - 1) / kLine * kLine;
static_assert(kLargestLines <= 255 && kHeaderBytes + kLargestPooledBlock <= kObjectSlabBytes);

struct Pool {
  std::mutex mutex;
  // Blocks given back, by length in lines, linked through their first word.
  void* released[kLargestLines + 1] = {};
  size_t releasedCount = 0;
  size_t freeInEmptied = 0;  // of them, those in slabs with no block out
  Slab* current = nullptr;   // the slab new blocks are cut from
  Slab* empty = nullptr;
  size_t emptyCount = 0;
  std::unordered_set<uintptr_t> slabs;  // every slab, kept empty ones included
  bool pooled = !kSanitized;
};

// Never destroyed: objects may go back while static storage is being torn down.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

Slab* SlabOf(const void* block) {
  return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t{kObjectSlabBytes - 1});
}

void MarkEmptied(Pool& pool, Slab* slab) {
  slab->emptied = true;
  pool.freeInEmptied += slab->carved;
}

// A kept empty slab when there is one, else a new one from the C heap.
Slab* NewSlab(Pool& pool) {
  Slab* slab = pool.empty;
  if (slab) {
    pool.empty = slab->nextEmpty;
    --pool.emptyCount;
  } else {
    void* memory = std::aligned_alloc(kObjectSlabBytes, kObjectSlabBytes);
    if (!memory) return nullptr;
    try {
      pool.slabs.insert(reinterpret_cast<uintptr_t>(memory));
    } catch (...) {
      std::free(memory);
      return nullptr;
    }
    slab = static_cast<Slab*>(memory);
  }
  std::memset(static_cast<void*>(slab), 0, sizeof(Slab));
  slab->untouched = kHeaderBytes;
  return slab;
}

// Takes the blocks of slabs with no block out off the released lists, and keeps those slabs for new blocks
// (up to kEmptyObjectSlabsKept; the rest go back to the C heap). Run when such blocks are at least half of
// the released ones, so that each released block is looked at a bounded number of times.
void CollectEmptiedSlabs(Pool& pool) {
  for (void*& head : pool.released) {
    void** link = &head;
    while (void* block = *link) {
      if (SlabOf(block)->emptied) {
        *link = *static_cast<void**>(block);
        --pool.releasedCount;
      } else {
        link = static_cast<void**>(block);
      }
    }
  }
  for (auto it = pool.slabs.begin(); it != pool.slabs.end();) {
    auto* slab = reinterpret_cast<Slab*>(*it);
    if (!slab->emptied) {
      ++it;
      continue;
    }
    slab->emptied = false;
    if (pool.emptyCount < kEmptyObjectSlabsKept) {
      slab->nextEmpty = pool.empty;
      pool.empty = slab;
      ++pool.emptyCount;
      ++it;
    } else {
      it = pool.slabs.erase(it);
      std::free(slab);
    }
  }
  pool.freeInEmptied = 0;
}

}  // namespace

void* TakeObjectBlock(size_t size) {
  const size_t lines = ((size ? size : 1) + kLine - 1) / kLine;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (!pool.pooled || lines > kLargestLines) return std::malloc(size ? size : 1);
  if (pool.freeInEmptied && pool.freeInEmptied * 2 >= pool.releasedCount) CollectEmptiedSlabs(pool);
  if (void* block = pool.released[lines]) {
    pool.released[lines] = *static_cast<void**>(block);
    --pool.releasedCount;
    Slab* slab = SlabOf(block);
    if (slab->emptied) {
      slab->emptied = false;
      pool.freeInEmptied -= slab->carved;
    }
    ++slab->live;
    return block;
  }
  // New blocks of every size are cut one after the other, so that objects made in turn lie in turn.
  const size_t bytes = lines * kLine;
  Slab* slab = pool.current;
  if (!slab || slab->untouched + bytes > kObjectSlabBytes) {
    if (!(slab = NewSlab(pool))) return nullptr;
    if (Slab* former = pool.current; former && former->live == 0) MarkEmptied(pool, former);
    pool.current = slab;
  }
  void* block = reinterpret_cast<char*>(slab) + slab->untouched;
  slab->lines[slab->untouched / kLine] = static_cast<uint8_t>(lines);
  slab->untouched += static_cast<uint32_t>(bytes);
  ++slab->carved;
  ++slab->live;
  return block;
}

void ReleaseObjectBlock(void* block) {
  if (!block) return;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  // A slab is the only block at its 64 KB-aligned address, so a block whose aligned start is a slab lies
  // in that slab; anything else came from the C heap.
  Slab* slab = SlabOf(block);
  if (pool.slabs.empty() || !pool.slabs.count(reinterpret_cast<uintptr_t>(slab))) {
    std::free(block);
    return;
  }
  const size_t lines = slab->lines[(static_cast<char*>(block) - reinterpret_cast<char*>(slab)) / kLine];
  *static_cast<void**>(block) = pool.released[lines];
  pool.released[lines] = block;
  ++pool.releasedCount;
  if (--slab->live == 0 && slab != pool.current) MarkEmptied(pool, slab);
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

size_t EmptyObjectSlabsKept() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.emptyCount;
}
