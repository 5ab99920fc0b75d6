#include "foundation/object_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/memory_ahead.h"
#include "platform/sanitizer_build.h"

#ifdef VMR_ADDRESS_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef VMR_ADDRESS_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kLine = kObjectBlockAlignment;
constexpr size_t kLinesPerSlab = kObjectSlabBytes / kLine;
constexpr size_t kLargestLines = kLargestPooledBlock / kLine;
// The most chunks one expectation maps (128 MiB, some 400,000 objects): beyond, objects fault their memory in
// themselves as they are made.
constexpr size_t kMostChunksExpected = 64;
// Slabs kept in hand beyond an expectation's blocks while a chunk mapped ahead is faulted in: some hundreds of
// microseconds of a read's objects.
constexpr size_t kSpareSlabs = kObjectChunkBytes / kObjectSlabBytes / 2;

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
  std::vector<Slab*> fresh;              // chunk slabs not in use, the next one last
  std::unordered_set<uintptr_t> chunks;  // every chunk's start
  std::unordered_set<uintptr_t> slabs;   // every slab, kept empty ones included
  bool pooled = !kSanitized;
  // The last expectation: the blocks it counts on that are not taken yet, the lines it expects each to take,
  // and the chunks mapped for it.
  size_t expectedBlocks = 0;
  size_t expectedLines = 0;
  size_t expectedChunks = 0;
  size_t chunksMappedWhenWanted = 0;  // mapped as a slab was wanted, faulted in by the taker itself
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

bool InChunk(const Pool& pool, const Slab* slab) {
  return pool.chunks.count(reinterpret_cast<uintptr_t>(slab) & ~uintptr_t{kObjectChunkBytes - 1}) != 0;
}

// Maps a chunk from the system and puts its slabs on the fresh list; false when the system refuses. The
// chunk lies on its own length, so that the system can back it with a large page: one fault maps the whole
// chunk where page by page a large document's objects would take thousands.
bool MapChunk(Pool& pool) {
  constexpr size_t kSlabsPerChunk = kObjectChunkBytes / kObjectSlabBytes;
  try {
    pool.fresh.reserve(pool.fresh.size() + kSlabsPerChunk);
    pool.chunks.reserve(pool.chunks.size() + 1);
  } catch (...) {
    return false;
  }
  void* mapped = mmap(nullptr, 2 * kObjectChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kObjectChunkBytes - 1) & ~uintptr_t{kObjectChunkBytes - 1};
  if (aligned > start) munmap(mapped, aligned - start);
  if (const uintptr_t end = aligned + kObjectChunkBytes; end < start + 2 * kObjectChunkBytes)
    munmap(reinterpret_cast<void*>(end), start + 2 * kObjectChunkBytes - end);
#ifdef VMR_ADDRESS_SANITIZED
  // The leak check looks for pointers held by objects in the chunk, as it does in the C heap's blocks.
  __lsan_register_root_region(reinterpret_cast<void*>(aligned), kObjectChunkBytes);
#endif
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), kObjectChunkBytes, MADV_HUGEPAGE);
#endif
  pool.chunks.insert(aligned);
  for (size_t i = kSlabsPerChunk; i-- > 0;)
    pool.fresh.push_back(reinterpret_cast<Slab*>(aligned + i * kObjectSlabBytes));
  return true;
}

// The slabs the pool hands out before it maps another chunk: the kept empty ones, the fresh ones and what
// the C heap gives before chunks.
size_t SlabsInHand(const Pool& pool) {
  const size_t fromHeap = pool.fresh.empty() && pool.slabs.size() < kObjectSlabsBeforeChunks
                              ? kObjectSlabsBeforeChunks - pool.slabs.size()
                              : 0;
  return pool.fresh.size() + pool.emptyCount + fromHeap;
}

// While an expectation has blocks to come that the slabs in hand, with some to spare, would not hold at the
// expected length (blocks longer than expected fill slabs sooner), maps one more chunk, its slabs handed out
// after those in hand; returns the chunk for the caller to fault in ahead, else null.
void* MapChunkAheadOfExpectation(Pool& pool) {
  constexpr size_t kSlabsPerChunk = kObjectChunkBytes / kObjectSlabBytes;
  if (!pool.expectedBlocks || pool.expectedChunks >= kMostChunksExpected) return nullptr;
  const size_t blocksPerSlab = (kObjectSlabBytes - kHeaderBytes) / (pool.expectedLines * kLine);
  if (pool.expectedBlocks + kSpareSlabs * blocksPerSlab <= SlabsInHand(pool) * blocksPerSlab) return nullptr;
  if (!MapChunk(pool)) return nullptr;
  void* chunk = pool.fresh.back();
  std::rotate(pool.fresh.begin(), pool.fresh.end() - kSlabsPerChunk, pool.fresh.end());
  ++pool.expectedChunks;
  return chunk;
}

// A kept empty slab when there is one, else a new one: from the C heap while the pool is small, from a
// chunk beyond.
Slab* NewSlab(Pool& pool) {
  Slab* slab = pool.empty;
  if (slab) {
    pool.empty = slab->nextEmpty;
    --pool.emptyCount;
  } else {
    bool fromChunk = !pool.fresh.empty();
    if (!fromChunk && pool.slabs.size() >= kObjectSlabsBeforeChunks && MapChunk(pool)) {
      fromChunk = true;
      ++pool.chunksMappedWhenWanted;
    }
    void* memory = fromChunk ? pool.fresh.back() : std::aligned_alloc(kObjectSlabBytes, kObjectSlabBytes);
    if (!memory) return nullptr;
    try {
      pool.slabs.insert(reinterpret_cast<uintptr_t>(memory));
    } catch (...) {
      if (!fromChunk) std::free(memory);
      return nullptr;
    }
    if (fromChunk) pool.fresh.pop_back();
    slab = static_cast<Slab*>(memory);
  }
  std::memset(static_cast<void*>(slab), 0, sizeof(Slab));
  slab->untouched = kHeaderBytes;
  return slab;
}

// Gives the slabs back: those of the C heap to it, those of chunks to the fresh list (the lowest of them to
// be handed out first), their memory kept for later slabs as the C heap keeps what it is given back. The
// fresh list has room for them.
void GiveBackSlabs(Pool& pool, std::vector<Slab*>& slabs) {
  const auto fromHeap = [&pool](Slab* slab) {
    if (InChunk(pool, slab)) return false;
    std::free(slab);
    return true;
  };
  slabs.erase(std::remove_if(slabs.begin(), slabs.end(), fromHeap), slabs.end());
  std::sort(slabs.begin(), slabs.end(), std::greater<>());
  pool.fresh.insert(pool.fresh.end(), slabs.begin(), slabs.end());
}

// Takes the blocks of slabs with no block out off the released lists, and keeps those slabs for new blocks
// (up to kEmptyObjectSlabsKept; the rest go back to the C heap or to their chunk). Run when such blocks are at least
// half of the released ones, so that each released block is looked at a bounded number of times.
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
  std::vector<Slab*> givingBack;
  try {
    givingBack.reserve(pool.slabs.size());
    pool.fresh.reserve(pool.fresh.size() + pool.slabs.size());
  } catch (...) {
    std::vector<Slab*>().swap(givingBack);
  }
  // The C heap's slabs are kept first: a chunk's slab given back keeps its memory anyway.
  for (const bool chunkPass : {false, true}) {
    for (auto it = pool.slabs.begin(); it != pool.slabs.end();) {
      auto* slab = reinterpret_cast<Slab*>(*it);
      if (!slab->emptied || InChunk(pool, slab) != chunkPass) {
        ++it;
        continue;
      }
      slab->emptied = false;
      if (pool.emptyCount < kEmptyObjectSlabsKept || givingBack.size() == givingBack.capacity()) {
        // Kept, also beyond their number when there is no room to note it (the C heap refused).
        slab->nextEmpty = pool.empty;
        pool.empty = slab;
        ++pool.emptyCount;
        ++it;
      } else {
        it = pool.slabs.erase(it);
        givingBack.push_back(slab);
      }
    }
  }
  pool.freeInEmptied = 0;
  GiveBackSlabs(pool, givingBack);
}

}  // namespace

void* TakeObjectBlock(size_t size) {
  const size_t lines = ((size ? size : 1) + kLine - 1) / kLine;
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (!pool.pooled || lines > kLargestLines) return std::malloc(size ? size : 1);
  if (pool.expectedBlocks) --pool.expectedBlocks;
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
  void* ahead = nullptr;
  if (!slab || slab->untouched + bytes > kObjectSlabBytes) {
    if (!(slab = NewSlab(pool))) return nullptr;
    if (Slab* former = pool.current; former && former->live == 0) MarkEmptied(pool, former);
    pool.current = slab;
    ahead = MapChunkAheadOfExpectation(pool);
  }
  void* block = reinterpret_cast<char*>(slab) + slab->untouched;
  slab->lines[slab->untouched / kLine] = static_cast<uint8_t>(lines);
  slab->untouched += static_cast<uint32_t>(bytes);
  ++slab->carved;
  ++slab->live;
  lock.unlock();
  if (ahead) FaultInAhead(ahead, kObjectChunkBytes, kObjectChunkBytes);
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

void ExpectObjectBlocks(size_t count, size_t size) {
  constexpr size_t kSlabsPerChunk = kObjectChunkBytes / kObjectSlabBytes;
  const size_t lines = ((size ? size : 1) + kLine - 1) / kLine;
  std::vector<void*> mapped;
  {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.pooled || lines > kLargestLines || count == 0) return;
    pool.expectedBlocks = count;
    pool.expectedLines = lines;
    pool.expectedChunks = 0;
    const size_t blocksPerSlab = (kObjectSlabBytes - kHeaderBytes) / (lines * kLine);
    // The spare too, with the slab in use: the first block taken finds every chunk it would map ahead already
    // mapped, before any is faulted in (mapping waits for the faults under way).
    const size_t slabsWanted = count / blocksPerSlab + 2 + kSpareSlabs;
    const size_t slabsHeld = pool.fresh.size() + pool.emptyCount;
    // What the C heap gives before chunks are mapped is left to it.
    const size_t fromHeap = pool.fresh.empty() && pool.slabs.size() < kObjectSlabsBeforeChunks
                                ? kObjectSlabsBeforeChunks - pool.slabs.size()
                                : 0;
    if (slabsWanted <= slabsHeld + fromHeap) return;
    const size_t chunks =
        std::min((slabsWanted - slabsHeld + kSlabsPerChunk - 1) / kSlabsPerChunk, kMostChunksExpected);
    try {
      mapped.reserve(chunks);
    } catch (...) {
      return;
    }
    for (size_t i = 0; i < chunks && MapChunk(pool); ++i) mapped.push_back(pool.fresh.back());
    pool.expectedChunks = mapped.size();
  }
  // Slabs are handed out from the end of the fresh list: the chunk mapped last serves first.
  std::vector<MemoryRange> ranges;
  try {
    ranges.reserve(mapped.size());
  } catch (...) {
    return;
  }
  for (auto chunk = mapped.rbegin(); chunk != mapped.rend(); ++chunk) ranges.push_back({*chunk, kObjectChunkBytes});
  FaultInAhead(std::move(ranges));
}

size_t ObjectChunksMappedWhenWanted() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.chunksMappedWhenWanted;
}

size_t EmptyObjectSlabsKept() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.emptyCount;
}
