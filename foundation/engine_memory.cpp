// Placeholder allocator so that other folders can link; replaced by the reserve-keeping allocator.
#include "foundation/engine_memory.h"

#include <cstdlib>
#include <cstring>

void* EngineAlloc(size_t size, EngineAllocFlags flags) {
  void* p = std::malloc(size ? size : 1);
  if (p && (flags & AllocZeroFill)) std::memset(p, 0, size);
  return p;
}

int EngineRealloc(int, void** block, size_t newSize) {
  void* p = std::realloc(*block, newSize);
  if (!p) return 0;
  *block = p;
  return 1;
}

int RestoreMemoryReserve() { return 0; }
int AllocateMemoryReserve() { return 1; }
int FreeMemoryReserve() { return 1; }
