#pragma once
// Benchmarks that hold the cost of a step to the size of the sketch: the same step measured in sketches of
// 1,000, 10,000 and 100,000 objects in turn, in the same run. Counters: microseconds per step of each and
// the ratios of the larger two to the smallest.
#include <benchmark/benchmark.h>

#include <string>

// The engine and the three sketches, made once for the program (never freed: the benchmarks share them
// until the program ends).
template <typename Engine, typename Scene>
struct SizeRatioScenes {
  static constexpr int kCounts[3] = {1000, 10000, 100000};
  Engine engine;
  Scene small{kCounts[0]};
  Scene medium{kCounts[1]};
  Scene large{kCounts[2]};

  Scene& BySize(int index) { return index == 0 ? small : index == 1 ? medium : large; }

  static SizeRatioScenes& Get() {
    static auto* scenes = new SizeRatioScenes();
    return *scenes;
  }
};

// measure(scene, steps) runs steps steps of the scene and answers their seconds; the scenes are named by
// their object counts in the counters ("us_per_<step>_<count>"). Each iteration measures the three sizes in
// turn, so that a change of the machine's speed reaches them alike.
template <typename Scenes, typename Measure>
void MeasureSizeRatio(benchmark::State& state, Scenes& scenes, int steps, const std::string& step, Measure measure) {
  double seconds[3] = {0, 0, 0};
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      const double s = measure(scenes.BySize(i), steps);
      seconds[i] += s;
      total += s;
    }
    state.SetIterationTime(total);
  }
  const double count = static_cast<double>(state.iterations()) * steps;
  for (int i = 0; i < 3; ++i)
    state.counters["us_per_" + step + "_" + std::to_string(Scenes::kCounts[i])] = seconds[i] / count * 1e6;
  state.counters["ratio_10k_1k"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0;
  state.counters["ratio_100k_1k"] = seconds[0] > 0 ? seconds[2] / seconds[0] : 0;
  state.counters["ratio_100k_10k"] = seconds[1] > 0 ? seconds[2] / seconds[1] : 0;
}
