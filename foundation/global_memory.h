#pragma once
// Global memory blocks: the blocks in which pictures, packed DIBs and image-file bytes travel between the
// picture layer, the clipboard and documents. A block knows its own size; blocks are fixed, so a block's
// handle is also its address and locking it only hands that address back.
#include <cstddef>

using GlobalBlock = void*;

// A new fixed block of size bytes (0 allowed), or null when memory is short.
GlobalBlock GlobalAllocFixed(size_t size);
// The size the block was made with; 0 for null.
size_t GlobalBlockSize(GlobalBlock block);
// The block's address. Locking null raises tnx_XPlatformError with kPlatformErrorInvalidHandle.
void* LockGlobalBlock(GlobalBlock block);
void UnlockGlobalBlock(GlobalBlock block);

// Frees *block and clears it; null is ignored.
void FreeGlobalBlock(GlobalBlock* block);
// Makes *destination a new fixed copy of source (null when source is null), freeing its old block first;
// copying a block onto itself does nothing. Throws std::bad_alloc when the copy cannot be had.
void CopyGlobalBlock(GlobalBlock* destination, GlobalBlock source);
// Resizes *block to size bytes, keeping its bytes up to the smaller size (the block may move); a null block
// is replaced by a new fixed block. Throws std::bad_alloc, with *block unchanged, when memory is short.
void ResizeGlobalBlock(GlobalBlock* block, size_t size);

// Keeps a block locked for a scope.
class GlobalBlockLock {
 public:
  explicit GlobalBlockLock(GlobalBlock block) : block_(block), address_(LockGlobalBlock(block)) {}
  ~GlobalBlockLock() { UnlockGlobalBlock(block_); }
  GlobalBlockLock(const GlobalBlockLock&) = delete;
  GlobalBlockLock& operator=(const GlobalBlockLock&) = delete;
  void* Address() const { return address_; }

 private:
  GlobalBlock block_;
  void* address_;
};
