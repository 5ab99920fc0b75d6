#pragma once
// Engine memory: every engine block comes from EngineAlloc/EngineRealloc and is released with std::free,
// except sketch objects, which come from EngineAllocObject and go back through EngineFreeObject.
//
// Two reserve blocks are set aside at engine start. When the C heap refuses a request, the allocator gives
// the reserve back one block at a time (the large one first) and retries. A spent large block is the signal
// that memory is short: user actions restore it first and are refused while that fails.
#include <cstddef>
#include <cstdint>

using EngineAllocFlags = uint32_t;
constexpr EngineAllocFlags AllocZeroFill = 0x04;
constexpr EngineAllocFlags AllocNoReserve = 0x80;

constexpr size_t kSmallReserveBytes = 10240;
constexpr size_t kLargeReserveBytes = 40960;

void* EngineAlloc(size_t size, EngineAllocFlags flags);
// A block for a sketch object (foundation/object_blocks.h), with the same reserve rules as EngineAlloc
// (AllocNoReserve as there; the block is not cleared).
void* EngineAllocObject(size_t size, EngineAllocFlags flags);
// Gives back a block from EngineAllocObject; also takes a block from the C heap. Null is ignored.
void EngineFreeObject(void* block);
// Resizes *block to newSize (> 0); 1 when resized (and *block updated), 0 with *block unchanged.
int EngineRealloc(int allowReserve, void** block, size_t newSize);
// Non-zero when the large reserve block is missing after the call.
int RestoreMemoryReserve();
// Allocates both reserve blocks (engine start), the small one first; a block already held is kept. 1 when
// both are held afterwards, 0 when the heap refused one.
int AllocateMemoryReserve();
// Frees the large block, then the small one. Returns 1.
int FreeMemoryReserve();

// Which reserve blocks are held right now.
bool SmallReserveHeld();
bool LargeReserveHeld();

// Test hook: the next `skip` requests the allocator makes of the C heap succeed as usual, the `fail` after
// them are refused (-1: every one), then the heap behaves normally again. (0, 0) switches it off.
// Requests counted: those of EngineAlloc, EngineAllocObject, EngineRealloc and RestoreMemoryReserve.
void SetEngineHeapFailures(int skip, int fail);
