#pragma once
// Engine memory: every engine block comes from EngineAlloc/EngineRealloc and is released with std::free.
#include <cstddef>
#include <cstdint>

using EngineAllocFlags = uint32_t;
constexpr EngineAllocFlags AllocZeroFill = 0x04;
constexpr EngineAllocFlags AllocNoReserve = 0x80;

void* EngineAlloc(size_t size, EngineAllocFlags flags);
// Resizes *block to newSize (> 0); 1 when resized (and *block updated), 0 with *block unchanged.
int EngineRealloc(int allowReserve, void** block, size_t newSize);
// Non-zero when the large reserve block is missing after the call.
int RestoreMemoryReserve();
// Allocates both reserve blocks (engine start). Returns 1.
int AllocateMemoryReserve();
// Frees the large block, then the small one. Returns 1.
int FreeMemoryReserve();
