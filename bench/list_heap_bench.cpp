// Appending 1,000,000 elements to list-heap lists and, in the same iteration, to std::vector<uint32_t> lists
// of the same lengths kept side by side as a C++ program keeps many lists. A list holds at most 65,535
// elements, so both runs spread the million elements over lists of the length given as the argument, all
// kept until the run ends. Memory stays with the process between runs (no trimming, no separate mappings),
// so that neither run pays for page faults the other does not. Counters: nanoseconds per element of each
// and their ratio (goal: at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <malloc.h>

#include "foundation/list_heap.h"

namespace {

constexpr uint32_t kElements = 1000000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double VectorRun(uint32_t listLength) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::vector<uint32_t>> lists;
  for (uint32_t i = 0; i < kElements; ++i) {
    if (i % listLength == 0) lists.emplace_back();
    lists.back().push_back(i);
  }
  benchmark::DoNotOptimize(lists.data());
  lists = {};
  return Seconds(t0);
}

double ListHeapRun(uint32_t listLength, bool* failed) {
  const auto t0 = std::chrono::steady_clock::now();
  SetCurrentListHeap(NewListHeap());
  ListOffset list = 0;
  for (uint32_t i = 0; i < kElements; ++i) {
    if (i % listLength == 0) list = 0;
    if (!ListHeapAppend(&list, i)) *failed = true;
  }
  benchmark::DoNotOptimize(CurrentListHeap());
  std::free(CurrentListHeap());
  SetCurrentListHeap(nullptr);
  return Seconds(t0);
}

void BM_ListHeapAppend(benchmark::State& state) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const uint32_t listLength = static_cast<uint32_t>(state.range(0));
  bool failed = false;
  // Warm-up: both runs once, so that the memory they use is the process's before the timed runs.
  VectorRun(listLength);
  ListHeapRun(listLength, &failed);
  double vectorSeconds = 0, heapSeconds = 0;
  for (auto _ : state) {
    vectorSeconds += VectorRun(listLength);
    const double heap = ListHeapRun(listLength, &failed);
    heapSeconds += heap;
    state.SetIterationTime(heap);
  }
  if (failed) state.SkipWithError("out of memory");
  const double elements = double(state.iterations()) * kElements;
  state.counters["ns_per_append_vector"] = vectorSeconds / elements * 1e9;
  state.counters["ns_per_append_list_heap"] = heapSeconds / elements * 1e9;
  state.counters["ratio"] = vectorSeconds > 0 ? heapSeconds / vectorSeconds : 0;
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListHeapAppend)
    ->Arg(16)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
