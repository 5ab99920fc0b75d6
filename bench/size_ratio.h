#pragma once
// Benchmarks that hold the cost of a step to the size of the sketch: the same step measured in a small and
// a large sketch in turn, in the same run. Counters: microseconds per step of each and their ratio.
#include <benchmark/benchmark.h>

#include <string>

// The engine and the two sketches, of 1,000 and 10,000 objects, made once for the program (never freed:
// the benchmarks share them until the program ends).
template <typename Engine, typename Scene>
struct SizeRatioScenes {
  Engine engine;
  Scene small{1000};
  Scene large{10000};

  static SizeRatioScenes& Get() {
    static auto* scenes = new SizeRatioScenes();
    return *scenes;
  }
};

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
