// Making objects on a parent that already has many children: 1,000, 10,000 and 60,000 of them made in turn in
// the same run, each on a sketch of its own (a list holds at most 65,533 entries, so that no object can have
// many more children). Two shapes a user builds:
//  - points on one segment (the segment gains a child with every point);
//  - segments from one hub point to fresh free points (the hub gains a child with every segment, and every
//    segment is first looked for among the constructions already made).
// Only the making is timed, through the object factory as the menus call it. Counters: nanoseconds per object
// made at each size (the median of the iterations, with the lowest and highest), and the ratio of the largest
// size's cost per object to the smallest's (goal: at most 1.3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_objects.h"
#include "kinds/geometric_kinds.h"
#include "model/sketch.h"

namespace {

constexpr int kCounts[3] = {1000, 10000, 60000};
using Clock = std::chrono::steady_clock;

// Seconds to make count points on one segment of a new sketch.
double PointsOnOneSegment(int count) {
  Sketch* sketch = NewSketch(nullptr);
  double seconds = 0;
  {
    CurrentSketchScope current(sketch);
    GObj* segment = CreateBenchObject(Method::kSegment, {CreateBenchPoint(50, 300), CreateBenchPoint(950, 300)});
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) CreateBenchObject(Method::kPointOnPath, {segment});
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  DestroySketch(sketch);
  return seconds;
}

// Seconds to make count segments from one hub to fresh free points (the free points' making is timed too: it
// costs the same at every size).
double SegmentsFromOneHub(int count) {
  Sketch* sketch = NewSketch(nullptr);
  double seconds = 0;
  {
    CurrentSketchScope current(sketch);
    GObj* hub = CreateBenchPoint(500, 100);
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
      GObj* end = CreateBenchPoint(BenchRandom(1000), 200 + BenchRandom(700));
      CreateBenchObject(Method::kSegment, {hub, end});
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  }
  DestroySketch(sketch);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Make>
void MeasureBusyParent(benchmark::State& state, Make make) {
  static GeometricKindsScope kinds;
  std::vector<double> perObject[3];
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      const double s = make(kCounts[i]);
      perObject[i].push_back(s / kCounts[i]);
      total += s;
    }
    state.SetIterationTime(total);
  }
  double median[3];
  for (int i = 0; i < 3; ++i) {
    median[i] = Median(perObject[i]);
    const std::string size = std::to_string(kCounts[i]);
    state.counters["ns_per_object_" + size] = median[i] * 1e9;
    state.counters["ns_lowest_" + size] = *std::min_element(perObject[i].begin(), perObject[i].end()) * 1e9;
    state.counters["ns_highest_" + size] = *std::max_element(perObject[i].begin(), perObject[i].end()) * 1e9;
  }
  state.counters["ratio_60k_1k"] = median[0] > 0 ? median[2] / median[0] : 0;
  state.counters["ratio_10k_1k"] = median[0] > 0 ? median[1] / median[0] : 0;
}

void BM_PointsOnOneSegment(benchmark::State& state) { MeasureBusyParent(state, PointsOnOneSegment); }
void BM_SegmentsFromOneHub(benchmark::State& state) { MeasureBusyParent(state, SegmentsFromOneHub); }

BENCHMARK(BM_PointsOnOneSegment)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentsFromOneHub)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
