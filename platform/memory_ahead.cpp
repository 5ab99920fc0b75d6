#include "platform/memory_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The most threads that fault memory in at once.
constexpr size_t kThreads = 4;
// The system's request to fault memory in without changing it. Older systems' headers lack it; an older
// system refuses it, and the pages come at first touch.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

#ifdef MADV_POPULATE_WRITE
// The threads that fault memory in are started at the first request and then wait for the next: a request
// starts no thread. Starting one maps its stack, which waits until every fault-in under way has given way,
// and the caller starts its requests while it fills memory faulted in by earlier ones.
struct FaultInWork {
  // One request's ranges, taken in order.
  struct Request {
    std::vector<MemoryRange> ranges;
    size_t next = 0;
  };
  std::mutex mutex;
  std::condition_variable waiting;
  std::list<Request> requests;
  size_t threads = 0;
};

// Kept for the program's life, since its threads outlive every other object.
FaultInWork& Work() {
  static auto* work = new FaultInWork;
  return *work;
}

// The next range to fault in: from the request that has had the fewest taken, so that the requests go on
// side by side (an earlier one being long does not hold back the memory of a later one).
void FaultInLoop(FaultInWork* work) {
  std::unique_lock<std::mutex> lock(work->mutex);
  for (;;) {
    work->waiting.wait(lock, [work] { return !work->requests.empty(); });
    auto request = work->requests.begin();
    for (auto other = request; other != work->requests.end(); ++other)
      if (other->next < request->next) request = other;
    const MemoryRange range = request->ranges[request->next++];
    if (request->next == request->ranges.size()) work->requests.erase(request);
    lock.unlock();
    madvise(range.begin, range.bytes, kPopulateWrite);
    lock.lock();
  }
}
#endif

}  // namespace

void FaultInAhead(std::vector<MemoryRange> ranges) {
#ifdef MADV_POPULATE_WRITE
  if (ranges.empty()) return;
  static const size_t threads = std::min<size_t>(kThreads, std::max(std::thread::hardware_concurrency(), 2u) - 1);
  FaultInWork& work = Work();
  const bool several = ranges.size() > 1;
  std::lock_guard<std::mutex> lock(work.mutex);
  try {
    work.requests.push_back({std::move(ranges), 0});
    for (; work.threads < threads; ++work.threads) std::thread(FaultInLoop, &work).detach();
  } catch (...) {
    // Without threads the memory is faulted in as it is written.
    if (work.threads == 0) work.requests.clear();
  }
  if (several) {
    work.waiting.notify_all();
  } else {
    work.waiting.notify_one();
  }
#else
  (void)ranges;
#endif
}

namespace {

// The whole pages of [begin, begin + bytes): from the first page's start to the last one's end; none when
// to <= from.
struct WholePages {
  uintptr_t page, from, to;
};
WholePages WholePagesOf(const void* begin, size_t bytes) {
  const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
  return {page, (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1),
          (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1)};
}

}  // namespace

void FaultInAhead(void* begin, size_t bytes, size_t pieceBytes) {
  const auto [page, from, to] = WholePagesOf(begin, bytes);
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
  const auto [page, from, to] = WholePagesOf(begin, bytes);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
}
