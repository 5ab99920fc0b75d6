// Appending 1,000,000 elements to list-heap lists and to a std::vector<uint32_t>.
// A list holds at most 65,535 elements, so the list-heap runs spread the million elements over lists of
// the length given as the argument, all kept in one heap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/list_heap.h"

namespace {

constexpr uint32_t kElements = 1000000;

void BM_VectorAppend(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < kElements; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMillisecond);

void BM_ListHeapAppend(benchmark::State& state) {
  const uint32_t listLength = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    SetCurrentListHeap(NewListHeap());
    ListOffset list = 0;
    for (uint32_t i = 0; i < kElements; ++i) {
      if (i % listLength == 0) list = 0;
      if (!ListHeapAppend(&list, i)) state.SkipWithError("out of memory");
    }
    benchmark::DoNotOptimize(CurrentListHeap());
    std::free(CurrentListHeap());
    SetCurrentListHeap(nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_ListHeapAppend)->Arg(16)->Arg(100)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
