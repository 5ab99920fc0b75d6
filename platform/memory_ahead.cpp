#include "platform/memory_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

namespace {

// The most threads one call starts.
constexpr size_t kThreads = 4;
// The system's request to fault memory in without changing it. Older systems' headers lack it; an older
// system refuses it, and the pages come at first touch.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

}  // namespace

void FaultInAhead(std::vector<MemoryRange> ranges) {
#ifdef MADV_POPULATE_WRITE
  if (ranges.empty()) return;
  const size_t processors = std::max(std::thread::hardware_concurrency(), 2u) - 1;
  const size_t threads = std::min({kThreads, processors, ranges.size()});
  try {
    const auto shared = std::make_shared<const std::vector<MemoryRange>>(std::move(ranges));
    for (size_t first = 0; first < threads; ++first) {
      std::thread([shared, first, threads] {
        for (size_t i = first; i < shared->size(); i += threads)
          madvise((*shared)[i].begin, (*shared)[i].bytes, kPopulateWrite);
      }).detach();
    }
  } catch (...) {
    // Without threads the memory is faulted in as it is written.
  }
#else
  (void)ranges;
#endif
}

void FaultInAhead(void* begin, size_t bytes, size_t pieceBytes) {
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  if (to <= from) return;
  const uintptr_t piece = std::max((uintptr_t(pieceBytes) + page - 1) & ~(page - 1), page);
  std::vector<MemoryRange> ranges;
  try {
    ranges.reserve((to - from + piece - 1) / piece);
  } catch (...) {
    return;
  }
  for (uintptr_t at = from; at < to; at += piece)
    ranges.push_back({reinterpret_cast<void*>(at), size_t(std::min(piece, to - at))});
  FaultInAhead(std::move(ranges));
}

void FaultInNow(void* begin, size_t bytes) {
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
}
