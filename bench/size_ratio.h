#pragma once
// Benchmarks that hold the cost of a step to the size of the sketch: the same step measured in a small and
// a large sketch in turn, in the same run. Counters: microseconds per step of each and their ratio.
#include <benchmark/benchmark.h>

#include <string>

// measure(scene, steps) runs steps steps of the scene and answers their seconds; the two scenes are named
// by their object counts in the counters ("us_per_<step>_<count>").
template <typename Scene, typename Measure>
void MeasureSizeRatio(benchmark::State& state, Scene& small, int smallCount, Scene& large, int largeCount, int steps,
                      const std::string& step, Measure measure) {
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    const double a = measure(small, steps);
    const double b = measure(large, steps);
    smallSeconds += a;
    largeSeconds += b;
    state.SetIterationTime(a + b);
  }
  const double count = static_cast<double>(state.iterations()) * steps;
  state.counters["us_per_" + step + "_" + std::to_string(smallCount)] = smallSeconds / count * 1e6;
  state.counters["us_per_" + step + "_" + std::to_string(largeCount)] = largeSeconds / count * 1e6;
  state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
