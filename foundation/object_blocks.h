#pragma once
// Blocks for sketch objects. Objects of one size share 64 KB slabs, packed at a stride rounded up to whole
// cache lines and starting on a line, so that every object of a class keeps its fields at the same offsets
// within its lines: a pass over many objects touches as few lines and pages as their sizes allow. Larger
// blocks, and every block while pooling is off, come from the C heap. Sanitizer builds leave pooling off by
// default, so that the address checks and leak reports see every object.
//
// EngineAllocObject and EngineFreeObject (foundation/engine_memory.h) are the engine's way in; the calls
// here do not consult the memory reserve.
#include <cstddef>

// A block of at least size bytes (size up to kLargestPooledBlock is pooled); null when the C heap refuses.
void* TakeObjectBlock(size_t size);
// Gives back a block from TakeObjectBlock or from the C heap (malloc and the like), whichever mode it was
// taken in; null is ignored. A slab whose blocks are all back is released, unless it is its size's last.
void ReleaseObjectBlock(void* block);

constexpr size_t kObjectBlockAlignment = 64;
constexpr size_t kObjectSlabBytes = 64 * 1024;
constexpr size_t kLargestPooledBlock = 4096;

// Whether blocks are pooled from now on (blocks already out stay where they are). Returns the former mode.
bool SetObjectBlocksPooled(bool pooled);
bool ObjectBlocksPooled();
// The slabs held right now.
size_t ObjectSlabsHeld();

// Sets the pooling mode for its lifetime and restores the former one.
class ObjectBlocksPooledScope {
 public:
  explicit ObjectBlocksPooledScope(bool pooled) : former_(SetObjectBlocksPooled(pooled)) {}
  ~ObjectBlocksPooledScope() { SetObjectBlocksPooled(former_); }
  ObjectBlocksPooledScope(const ObjectBlocksPooledScope&) = delete;
  ObjectBlocksPooledScope& operator=(const ObjectBlocksPooledScope&) = delete;

 private:
  bool former_;
};
