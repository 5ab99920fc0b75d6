// Tearing down a sketch of 1,000, 10,000 and 100,000 objects: two hub points, and points joined by a segment
// to one hub or the other in turn, so that each hub has a quarter of the objects as children (25,000 at
// 100,000 objects). The three sizes are built afresh and torn down in turn in the same run; only the teardown is
// timed. Counters: nanoseconds per object of each and the ratios per object (goal: at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_objects.h"
#include "kinds/geometric_kinds.h"
#include "model/sketch.h"

namespace {

constexpr int kHubs = 2;
constexpr int kCounts[3] = {1000, 10000, 100000};

Sketch* BuildChain(int objects) {
  Sketch* sketch = NewSketch(nullptr);
  CurrentSketchScope current(sketch);
  std::vector<GObj*> hubs;
  for (int i = 0; i < kHubs; ++i) hubs.push_back(CreateBenchPoint(100 + 400 * i, 100));
  for (int made = kHubs; made + 2 <= objects; made += 2) {
    GObj* point = CreateBenchPoint(BenchRandom(1000), 200 + BenchRandom(700));
    CreateBenchObject(Method::kSegment, {hubs[size_t(made / 2 % kHubs)], point});
  }
  return sketch;
}

void BM_Teardown(benchmark::State& state) {
  static GeometricKindsScope kinds;
  double seconds[3] = {0, 0, 0};
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      Sketch* sketch = BuildChain(kCounts[i]);
      int made = 0;
      for (const GObj* o = sketch->firstObject; o; o = o->next) ++made;
      if (made != kCounts[i]) state.SkipWithError("the sketch was not built whole");
      const auto t0 = std::chrono::steady_clock::now();
      DestroySketch(sketch);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      seconds[i] += s;
      total += s;
    }
    state.SetIterationTime(total);
  }
  double perObject[3];
  for (int i = 0; i < 3; ++i) {
    perObject[i] = seconds[i] / (double(state.iterations()) * kCounts[i]);
    state.counters["ns_per_object_" + std::to_string(kCounts[i])] = perObject[i] * 1e9;
  }
  state.counters["ratio_100k_10k"] = perObject[1] > 0 ? perObject[2] / perObject[1] : 0;
  state.counters["ratio_10k_1k"] = perObject[0] > 0 ? perObject[1] / perObject[0] : 0;
}
BENCHMARK(BM_Teardown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
