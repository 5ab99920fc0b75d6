#include "foundation/engine_memory.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "foundation/object_blocks.h"

namespace {

// The reserve pointers are exchanged atomically, so that two threads failing at once never free the same
// block twice: whoever takes a pointer out of its slot owns the block.
std::atomic<void*> gSmallReserve{nullptr};
std::atomic<void*> gLargeReserve{nullptr};

std::atomic<int> gHeapSkip{0};
std::atomic<int> gHeapFail{0};

// Decides whether the injected-failure hook refuses this heap request.
bool HeapRequestRefused() {
  if (gHeapSkip.load(std::memory_order_relaxed) == 0 && gHeapFail.load(std::memory_order_relaxed) == 0) return false;
  int skip = gHeapSkip.load();
  while (skip > 0) {
    if (gHeapSkip.compare_exchange_weak(skip, skip - 1)) return false;
  }
  int fail = gHeapFail.load();
  while (fail != 0) {
    if (fail < 0) return true;
    if (gHeapFail.compare_exchange_weak(fail, fail - 1)) return true;
  }
  return false;
}

// A zeroed block comes from calloc, which takes large blocks as fresh pages that are zero already instead of
// clearing them.
void* HeapAlloc(size_t size, bool zero = false) {
  if (HeapRequestRefused()) return nullptr;
  return zero ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
}

void* HeapRealloc(void* block, size_t size) { return HeapRequestRefused() ? nullptr : std::realloc(block, size); }

// Gives one reserve block back to the heap, the large one first. False when none was held.
bool GiveUpReserveBlock() {
  void* block = gLargeReserve.exchange(nullptr);
  if (!block) block = gSmallReserve.exchange(nullptr);
  if (!block) return false;
  std::free(block);
  return true;
}

}  // namespace

void* EngineAlloc(size_t size, EngineAllocFlags flags) {
  const bool zero = (flags & AllocZeroFill) != 0;
  void* block = HeapAlloc(size, zero);
  while (!block) {
    if (flags & AllocNoReserve) return nullptr;
    if (!GiveUpReserveBlock()) return nullptr;
    block = HeapAlloc(size, zero);
  }
  return block;
}

void* EngineAllocObject(size_t size, EngineAllocFlags flags) {
  auto take = [size] { return HeapRequestRefused() ? nullptr : TakeObjectBlock(size); };
  void* block = take();
  while (!block) {
    if (flags & AllocNoReserve) return nullptr;
    if (!GiveUpReserveBlock()) return nullptr;
    block = take();
  }
  return block;
}

void EngineFreeObject(void* block) { ReleaseObjectBlock(block); }

int EngineRealloc(int allowReserve, void** block, size_t newSize) {
  // A zero size would release the block through realloc; it is refused and the block kept.
  if (!block || newSize == 0) return 0;
  void* resized = HeapRealloc(*block, newSize);
  while (!resized) {
    if (!allowReserve || !GiveUpReserveBlock()) return 0;
    resized = HeapRealloc(*block, newSize);
  }
  *block = resized;
  return 1;
}

int RestoreMemoryReserve() {
  if (!gLargeReserve.load() && gSmallReserve.load()) {
    void* block = HeapAlloc(kLargeReserveBytes);
    void* expected = nullptr;
    if (block && !gLargeReserve.compare_exchange_strong(expected, block)) std::free(block);
  }
  return gLargeReserve.load() == nullptr;
}

int AllocateMemoryReserve() {
  for (auto [slot, size] :
       {std::pair{&gSmallReserve, kSmallReserveBytes}, std::pair{&gLargeReserve, kLargeReserveBytes}}) {
    if (slot->load()) continue;
    void* block = HeapAlloc(size);
    void* expected = nullptr;
    if (block && !slot->compare_exchange_strong(expected, block)) std::free(block);
  }
  return SmallReserveHeld() && LargeReserveHeld() ? 1 : 0;
}

int FreeMemoryReserve() {
  std::free(gLargeReserve.exchange(nullptr));
  std::free(gSmallReserve.exchange(nullptr));
  return 1;
}

bool SmallReserveHeld() { return gSmallReserve.load() != nullptr; }
bool LargeReserveHeld() { return gLargeReserve.load() != nullptr; }

void SetEngineHeapFailures(int skip, int fail) {
  gHeapFail.store(0);
  gHeapSkip.store(skip > 0 ? skip : 0);
  gHeapFail.store(fail);
}
