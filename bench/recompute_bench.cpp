// Recomputing dependency chains of 1,000, 10,000 and 100,000 objects (free point P0 and Q; segment S_i from
// M_{i-1} (or P0) to Q; M_i the midpoint of S_i) through the engine's dependents recompute, against a flat
// array-of-structs loop doing the same arithmetic in the same run, the sizes in turn. Counters: nanoseconds
// per object for both (medians) and their ratio in each pass (median, lowest, highest), for each size; then
// the same where each recompute follows a change of the sketch. Then each size alone, again and again (hot).
// The goal: the engine at most twice the flat loop at every size.
// Then the same chain of the real point and straight kinds beside the chain of the bench's own kinds, each
// recomputed in turn in the same run: nanoseconds per object for both and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "tests/support/fixture_kinds.h"

namespace {

constexpr int kObjects = 10000;

using vmrtest::FixtureGeometry;
using vmrtest::GeometryOf;

// The fixture kinds without their compute log: the bench measures the engine, not the log.
class BenchKindsScope : public vmrtest::FixtureKinds {
 public:
  BenchKindsScope() : FixtureKinds(ComputeLog::kNotKept) {}
};

Rect16 SpanBounds(double xa, double ya, double xb, double yb) {
  return {ToSketchCoord(std::min(xa, xb)), ToSketchCoord(std::min(ya, yb)), ToSketchCoord(std::max(xa, xb)),
          ToSketchCoord(std::max(ya, yb))};
}

GObj* Create(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = parents.size() ? vmrtest::HandleList(parents) : 0;
  GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
  RecomputeGObj(object, nullptr, 0);
  return object;
}

// The same chain as plain records: slot 0 is P0, slot 1 is Q, then segment and midpoint by turns.
struct FlatObject {
  FixtureGeometry g;
  Rect16 bounds;
  uint32_t changeStamp;
  int parent;  // the first parent's slot
};

void RecomputeFlat(std::vector<FlatObject>& objects, Rect16& dirty) {
  auto merge = [&dirty](const Rect16& b) {
    dirty.left = std::min(dirty.left, b.left);
    dirty.top = std::min(dirty.top, b.top);
    dirty.right = std::max(dirty.right, b.right);
    dirty.bottom = std::max(dirty.bottom, b.bottom);
  };
  const FixtureGeometry& q = objects[1].g;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (i == 1) continue;
    FlatObject& o = objects[i];
    merge(o.bounds);
    ++o.changeStamp;
    if (i == 0) {
      o.bounds = SpanBounds(o.g.x1, o.g.y1, o.g.x1, o.g.y1);
    } else if (i % 2 == 0) {
      const FixtureGeometry& a = objects[o.parent].g;
      o.g = {a.x1, a.y1, q.x1, q.y1};
      o.bounds = SpanBounds(o.g.x1, o.g.y1, o.g.x2, o.g.y2);
    } else {
      const FixtureGeometry& s = objects[o.parent].g;
      o.g.x1 = (s.x1 + s.x2) / 2;
      o.g.y1 = (s.y1 + s.y2) / 2;
      o.bounds = SpanBounds(o.g.x1, o.g.y1, o.g.x1, o.g.y1);
    }
    merge(o.bounds);
  }
}

// One chain of a given length in its own sketch, beside its flat copy.
struct ChainScene {
  int objects;
  Sketch* sketch = nullptr;
  GObj* p0 = nullptr;
  GObj* last = nullptr;
  std::vector<FlatObject> flat;

  explicit ChainScene(int count) : objects(count), sketch(NewSketch(nullptr)) {
    CurrentSketchScope current(sketch);
    p0 = Create(Method::kFree, {});
    GObj* q = Create(Method::kFree, {});
    GeometryOf(q) = {1000, 500, 0, 0};
    last = p0;
    flat.resize(2);
    flat[1].g = GeometryOf(q);
    for (int i = 2; i < objects; i += 2) {
      GObj* segment = Create(Method::kSegment, {last, q});
      last = Create(Method::kMidpoint, {segment});
      flat.push_back({{}, {}, 0, i - 2 == 0 ? 0 : i - 1});
      flat.push_back({{}, {}, 0, i});
    }
  }
  ~ChainScene() { DestroySketch(sketch); }
  ChainScene(const ChainScene&) = delete;
  ChainScene& operator=(const ChainScene&) = delete;
};

using Clock = std::chrono::steady_clock;

// The seconds of one recompute of the scene's chain by the engine and by the flat loop, after P0 moved to x.
struct PassSeconds {
  double engine = 0, flat = 0;
};
PassSeconds RecomputeBoth(ChainScene& scene, double x) {
  CurrentSketchScope current(scene.sketch);
  GeometryOf(scene.p0).x1 = x;
  scene.flat[0].g.x1 = x;
  auto t0 = Clock::now();
  RecomputeDependents(scene.p0);
  auto t1 = Clock::now();
  Rect16 dirty = kEmptyRect16;
  RecomputeFlat(scene.flat, dirty);
  auto t2 = Clock::now();
  benchmark::DoNotOptimize(dirty);
  benchmark::DoNotOptimize(scene.sketch->dirtyRect);
  return {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count()};
}

// The passes of one size: the seconds of each, engine and flat loop.
struct Passes {
  std::vector<double> engine, flat;
  void Add(const PassSeconds& pass) {
    engine.push_back(pass.engine);
    flat.push_back(pass.flat);
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The counters of one size: nanoseconds per recomputed object for both (medians of the passes), and the
// ratio of the two in each pass: its median, lowest and highest (the spread). An error when the two
// recomputes end apart.
void ReportSize(benchmark::State& state, const ChainScene& scene, const Passes& passes) {
  if (GeometryOf(scene.last).x1 != scene.flat.back().g.x1) state.SkipWithError("the two recomputes disagree");
  const std::string size = std::to_string(scene.objects);
  state.counters["engine_ns_per_object_" + size] = Median(passes.engine) / (scene.objects - 1) * 1e9;
  state.counters["flat_ns_per_object_" + size] = Median(passes.flat) / (scene.objects - 1) * 1e9;
  std::vector<double> ratios;
  for (size_t i = 0; i < passes.engine.size(); ++i) {
    if (passes.flat[i] > 0) ratios.push_back(passes.engine[i] / passes.flat[i]);
  }
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio_" + size] = ratios[ratios.size() / 2];
  state.counters["ratio_" + size + "_lowest"] = ratios.front();
  state.counters["ratio_" + size + "_highest"] = ratios.back();
}

// Chains of 1,000, 10,000 and 100,000 objects recomputed in turn in each iteration, each beside its flat
// loop, so that a change of the machine's speed reaches all alike (and each size finds the caches as the
// others left them). With changeFirst, each sketch is marked changed before each recompute, so that the
// engine walks the children lists to find the dependents rather than take them as its last pass from the
// same point did (as after an edit, where a drag repeats them).
void RecomputeInterleaved(benchmark::State& state, bool changeFirst) {
  BenchKindsScope kinds;
  Sketch* previous = nullptr;
  SetCurrentSketch(nullptr, &previous);
  constexpr int kSizes[3] = {1000, kObjects, 100000};
  std::vector<std::unique_ptr<ChainScene>> scenes;
  for (int size : kSizes) scenes.push_back(std::make_unique<ChainScene>(size));

  Passes passes[3];
  double x = 0;
  for (auto _ : state) {
    x += 1;
    double engineTotal = 0;
    for (int i = 0; i < 3; ++i) {
      if (changeFirst) ++scenes[i]->sketch->changeCounter;
      const PassSeconds pass = RecomputeBoth(*scenes[i], x);
      passes[i].Add(pass);
      engineTotal += pass.engine;
    }
    state.SetIterationTime(engineTotal);
  }
  for (int i = 0; i < 3; ++i) ReportSize(state, *scenes[i], passes[i]);
  scenes.clear();
  SetCurrentSketch(previous, nullptr);
}

void BM_RecomputeDependencyChain(benchmark::State& state) { RecomputeInterleaved(state, false); }
BENCHMARK(BM_RecomputeDependencyChain)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RecomputeDependencyChainAfterAChange(benchmark::State& state) { RecomputeInterleaved(state, true); }
BENCHMARK(BM_RecomputeDependencyChainAfterAChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One chain of the argument's size recomputed again and again beside its flat loop: both find their objects
// as their last pass left them (in the caches as far as they fit).
void BM_RecomputeDependencyChainHot(benchmark::State& state) {
  BenchKindsScope kinds;
  Sketch* previous = nullptr;
  SetCurrentSketch(nullptr, &previous);
  {
    ChainScene scene(static_cast<int>(state.range(0)));
    double x = 0;
    RecomputeBoth(scene, x);
    Passes passes;
    for (auto _ : state) {
      x += 1;
      const PassSeconds pass = RecomputeBoth(scene, x);
      passes.Add(pass);
      state.SetIterationTime(pass.engine);
    }
    ReportSize(state, scene, passes);
  }
  SetCurrentSketch(previous, nullptr);
}
BENCHMARK(BM_RecomputeDependencyChainHot)
    ->Arg(1000)
    ->Arg(kObjects)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Builds the chain from P0: segments to the anchors by turns (one anchor would draw the midpoints onto it
// until the segments shrink to nothing), each followed by its midpoint. Answers the last midpoint.
GObj* BuildChain(GObj* p0, GObj* const* anchors, int anchorCount) {
  GObj* last = p0;
  for (int i = 2; i < kObjects; i += 2) {
    GObj* segment = Create(Method::kSegment, {last, anchors[(i / 2) % anchorCount]});
    last = Create(Method::kMidpoint, {segment});
  }
  return last;
}

void BM_RecomputeKindsChainBesideBenchChain(benchmark::State& state) {
  Sketch* previous = nullptr;
  SetCurrentSketch(nullptr, &previous);

  Sketch* benchSketch = NewSketch(nullptr);
  GObj *benchP0, *benchLast;
  {
    BenchKindsScope kinds;
    CurrentSketchScope current(benchSketch);
    benchP0 = Create(Method::kFree, {});
    GObj* q = Create(Method::kFree, {});
    GeometryOf(q) = {1000, 500, 0, 0};
    benchLast = BuildChain(benchP0, &q, 1);
  }
  Sketch* kindsSketch = NewSketch(nullptr);
  GObj *kindsP0, *kindsLast;
  {
    GeometricKindsScope kinds;
    CurrentSketchScope current(kindsSketch);
    kindsP0 = Create(Method::kFree, {});
    GObj* anchors[2] = {Create(Method::kFree, {}), Create(Method::kFree, {})};
    PointGeometryOf(anchors[0]).position = {1000, 500};
    PointGeometryOf(anchors[1]).position = {-300, 800};
    kindsLast = BuildChain(kindsP0, anchors, 2);
  }

  double benchSeconds = 0, kindsSeconds = 0;
  double x = 0;
  for (auto _ : state) {
    x += 1;
    {
      BenchKindsScope kinds;
      CurrentSketchScope current(benchSketch);
      GeometryOf(benchP0).x1 = x;
      auto t0 = Clock::now();
      RecomputeDependents(benchP0);
      benchSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    {
      GeometricKindsScope kinds;
      CurrentSketchScope current(kindsSketch);
      PointGeometryOf(kindsP0).position.x = x;
      auto t0 = Clock::now();
      RecomputeDependents(kindsP0);
      double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      kindsSeconds += seconds;
      state.SetIterationTime(seconds);
    }
  }
  if (!kindsLast->defined || !benchLast->defined) state.SkipWithError("the chain is not defined to its end");
  double runs = static_cast<double>(state.iterations());
  state.counters["bench_kinds_ns_per_object"] = benchSeconds / runs / (kObjects - 1) * 1e9;
  state.counters["real_kinds_ns_per_object"] = kindsSeconds / runs / (kObjects - 1) * 1e9;
  state.counters["ratio"] = benchSeconds > 0 ? kindsSeconds / benchSeconds : 0;
  {
    GeometricKindsScope kinds;
    DestroySketch(kindsSketch);
  }
  {
    BenchKindsScope kinds;
    DestroySketch(benchSketch);
  }
  SetCurrentSketch(previous, nullptr);
}
BENCHMARK(BM_RecomputeKindsChainBesideBenchChain)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
