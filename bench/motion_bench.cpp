// A sketch tick of 20 animated points, each running along its own segment and carrying 5 dependents
// (segments to fixed points and their midpoints), in sketches of 1,000, 10,000 and 100,000 objects whose
// other objects the motions leave alone. The sizes run in turn in the same benchmark, the motions started
// afresh for each measurement; counters: microseconds per tick of each and their ratios (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/bench_objects.h"
#include "bench/gui_benchmarks.h"
#include "bench/moving_sketch.h"
#include "bench/size_ratio.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/motion_services.h"
#include "render/render_services.h"

namespace {

constexpr int kAnimated = 20;

struct Scene {
  Sketch* sketch = nullptr;
  std::vector<GObj*> animated;
  std::vector<GObj*> paths;

  explicit Scene(int objects) {
    sketch = NewMovingSketch(1600, 1000);
    CurrentSketchScope current(sketch);
    int made = 0;
    for (int i = 0; i < kAnimated; ++i) {
      const double y = 40 + 20 * i;
      GObj* path = CreateBenchObject(Method::kSegment, {CreateBenchPoint(50, y), CreateBenchPoint(450, y)});
      GObj* p = CreateBenchObject(Method::kPointOnPath, {path});
      SetPointPosition(p, 250, y, 1, nullptr, 0);
      GObj* q1 = CreateBenchPoint(BenchRandom(500), BenchRandom(500));
      GObj* q2 = CreateBenchPoint(BenchRandom(500), BenchRandom(500));
      GObj* s1 = CreateBenchObject(Method::kSegment, {p, q1});
      GObj* s2 = CreateBenchObject(Method::kSegment, {p, q2});
      CreateBenchObject(Method::kMidpoint, {s1});
      CreateBenchObject(Method::kMidpoint, {s2});
      CreateBenchObject(Method::kSegment, {p, CreateBenchPoint(BenchRandom(500), BenchRandom(500))});
      animated.push_back(p);
      paths.push_back(path);
      made += 13;
    }
    FillFarSegments(made, objects);
  }
  ~Scene() {
    CurrentSketchScope current(sketch);
    StopMotions(0);
    DestroySketch(sketch);
  }

  void Start() {
    MakeFrontSketch(sketch);
    for (int i = 0; i < kAnimated; ++i) {
      StartMotion(nullptr,
                  MakeMotion(animated[i], paths[i], kMotionBounce, 3 * BaseMotionSpeed(), MotionKindIndex::kPathMotion),
                  nullptr);
    }
  }
};

using Scenes = SizeRatioScenes<MovingSketchEngine, Scene>;
Scenes& TheScenes() { return Scenes::Get(); }

double TickSeconds(Scene& scene, int ticks) {
  scene.Start();
  // The first tick works out the motion states once (a walk of the sketch): part of the start.
  SketchTick(&scene.sketch->tick);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < ticks; ++i) SketchTick(&scene.sketch->tick);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  StopMotions(0);
  return seconds;
}

void BM_MotionTick(benchmark::State& state) {
  Scenes& s = TheScenes();
  MeasureSizeRatio(state, s, 50, "tick", TickSeconds);
}
BENCHMARK(BM_MotionTick)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
