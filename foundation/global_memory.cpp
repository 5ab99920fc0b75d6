/*
 * Keeps sized blocks on the C heap, handing out the address just behind a size prefix. Since that
 * is not the address malloc returned, blocks must be released through FreeGlobalBlock and not with
 * a plain free.
 */
#include "foundation/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/portable_sink.h"

namespace {

// Every block is preceded by its size, padded so that the bytes keep the C heap's alignment.
struct alignas(std::max_align_t) BlockPrefix {
  size_t size;
};

BlockPrefix* PrefixOf(GlobalBlock block) { return static_cast<BlockPrefix*>(block) - 1; }

}  // namespace

GlobalBlock GlobalAllocFixed(size_t size) {
  // The sum with the prefix would wrap for sizes near SIZE_MAX and yield a tiny block.
  if (size > SIZE_MAX - sizeof(BlockPrefix)) return nullptr;
  auto* prefix = static_cast<BlockPrefix*>(std::malloc(sizeof(BlockPrefix) + size));
  if (!prefix) return nullptr;
  prefix->size = size;
  return prefix + 1;
}

size_t GlobalBlockSize(GlobalBlock block) { return block ? PrefixOf(block)->size : 0; }

void* LockGlobalBlock(GlobalBlock block) {
  if (!block) tnx_XPlatformError::Raise(kPlatformErrorInvalidHandle);
  return block;
}

// Locking neither moves nor counts a block, so there is nothing to undo.
void UnlockGlobalBlock(GlobalBlock) {}

void FreeGlobalBlock(GlobalBlock* block) {
  if (!block || !*block) return;
  std::free(PrefixOf(*block));
  *block = nullptr;
}

void CopyGlobalBlock(GlobalBlock* destination, GlobalBlock source) {
  // Without this, copying a block onto itself would free the source first.
  if (*destination == source) return;
  FreeGlobalBlock(destination);
  if (!source) return;
  size_t size = GlobalBlockSize(source);
  GlobalBlock copy = GlobalAllocFixed(size);
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, source, size);
  *destination = copy;
}

void ResizeGlobalBlock(GlobalBlock* block, size_t size) {
  if (!*block) {
    GlobalBlock fresh = GlobalAllocFixed(size);
    if (!fresh) throw std::bad_alloc();
    *block = fresh;
    return;
  }
  if (size > SIZE_MAX - sizeof(BlockPrefix)) throw std::bad_alloc();
  auto* prefix = static_cast<BlockPrefix*>(std::realloc(PrefixOf(*block), sizeof(BlockPrefix) + size));
  // A failed realloc keeps the old block, so *block is still valid when this throws.
  if (!prefix) throw std::bad_alloc();
  prefix->size = size;
  *block = prefix + 1;
}
