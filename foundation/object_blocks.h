#pragma once
// Blocks for sketch objects. Blocks are cut from 64 KB slabs, each starting on a cache line and as long as
// the whole lines its size needs, one after the other whatever their sizes: objects made in turn lie in turn
// (walks of the object list read memory forwards) and every object of a class keeps its fields at the same
// offsets within its lines (a recompute pass reads as few lines of each as its layout allows). Blocks given
// back are handed out again for the same length; the slabs whose blocks are all back are kept empty for new
// blocks, up to kEmptyObjectSlabsKept, and go back beyond. The first kObjectSlabsBeforeChunks slabs come from
// the C heap one by one and go back to it; further ones are cut from chunks of kObjectChunkBytes mapped from
// the system, which it may back with large pages, so that a large document's objects fault in a chunk at a
// time rather than a page at a time; a chunk's slab goes back to its chunk, for later slabs. Larger blocks,
// and every block while pooling is off, come from the C heap. Sanitizer builds leave pooling off by default,
// so that the address checks and leak reports see every object.
//
// EngineAllocObject and EngineFreeObject (foundation/engine_memory.h) are the engine's way in; the calls
// here do not consult the memory reserve.
#include <cstddef>

// A block of at least size bytes (size up to kLargestPooledBlock is pooled); null when the C heap refuses.
void* TakeObjectBlock(size_t size);
// Gives back a block from TakeObjectBlock or from the C heap (malloc and the like), whichever mode it was
// taken in; null is ignored.
void ReleaseObjectBlock(void* block);

constexpr size_t kObjectBlockAlignment = 64;
constexpr size_t kObjectSlabBytes = 64 * 1024;
constexpr size_t kLargestPooledBlock = 4096;
constexpr size_t kEmptyObjectSlabsKept = 256;  // 16 MB
constexpr size_t kObjectChunkBytes = 2 * 1024 * 1024;
constexpr size_t kObjectSlabsBeforeChunks = 32;

// Count blocks of about size bytes are about to be taken (a document being read): the chunks the pool lacks
// for them are mapped at once and faulted in ahead (platform/memory_ahead.h) while the caller goes on, so that
// the objects made meanwhile mostly find their memory ready. Nothing is mapped for what the pool holds or the
// C heap gives before chunks, nor while pooling is off; the blocks are taken as usual. Until count blocks have
// been taken, a chunk more is mapped and faulted in ahead whenever the slabs in hand would no longer hold the
// blocks still to come (when they are longer than size), before the taker runs out of them. A later
// expectation replaces an earlier one.
void ExpectObjectBlocks(size_t count, size_t size);
// The chunks mapped at the moment a slab was wanted, whose memory the taker faulted in itself.
size_t ObjectChunksMappedWhenWanted();

// Whether blocks are pooled from now on (blocks already out stay where they are). Returns the former mode.
bool SetObjectBlocksPooled(bool pooled);
bool ObjectBlocksPooled();
// The slabs held right now, the kept empty ones included, and the kept empty ones.
size_t ObjectSlabsHeld();
size_t EmptyObjectSlabsKept();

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
