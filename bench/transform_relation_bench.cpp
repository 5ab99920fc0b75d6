// The relation check of a custom transformation (the pre-image P moved over the 21 x 21 grid of the view, the
// chain recomputed at each place) on a five-object chain: P and four images, each the previous one translated
// by the vector AB. The same check runs on a page of 100 objects and on one of 10,000 (the others free points
// made after the chain), in turn in the same run. Counters: microseconds per check on each page and their
// ratio; goal: a ratio near 1 (the check costs what the chain costs, not what the page holds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <initializer_list>

#include "interact/commands/custom_transforms.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"

// After the engine headers: Qt's keywords would rename the worker pool's fields.
#include "bench/gui_benchmarks.h"

namespace {

constexpr int kChainImages = 4;

class RelationScene {
 public:
  explicit RelationScene(int objects) : sketch_(NewSketch(nullptr)) {
    CurrentSketchScope current(sketch_);
    sketch_->windowRect = {0, 0, 800, 600};
    GObj* a = FreePoint(0, 0);
    GObj* b = FreePoint(30, 40);
    preImage_ = FreePoint(100, 100);
    image_ = preImage_;
    for (int i = 0; i < kChainImages && image_; ++i) image_ = Make(Method::kTranslateByVector, {image_, a, b});
    for (int made = 3 + kChainImages; made < objects; ++made) FreePoint(made % 800, made % 600);
  }
  ~RelationScene() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch_);
  }
  bool ready() const { return image_ != nullptr && Check(); }
  bool Check() const {
    CurrentSketchScope current(sketch_);
    GObj* image = image_;
    GObj* preImage = preImage_;
    GObj* chain = nullptr;
    return CheckTransformRelation(nullptr, &image, &preImage, kRelationApply, &chain) && chain == preImage_;
  }

  // Seconds for steps checks.
  double Measure(int steps) {
    CurrentSketchScope current(sketch_);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
      GObj* image = image_;
      GObj* preImage = preImage_;
      GObj* chain = nullptr;
      benchmark::DoNotOptimize(CheckTransformRelation(nullptr, &image, &preImage, kRelationApply, &chain));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    ListOffset list = 0;
    for (GObj* parent : parents)
      if (!parent || !ListHeapAppend(&list, parent->handle)) return nullptr;
    GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
    if (object) RecomputeGObj(object, nullptr, 0);
    return object;
  }
  static GObj* FreePoint(double x, double y) {
    GObj* point = Make(Method::kFree, {});
    if (point) SetPointPosition(point, x, y, 1, nullptr, 0);
    return point;
  }

  Sketch* sketch_;
  GObj* preImage_ = nullptr;
  GObj* image_ = nullptr;
};

void BM_RelationCheckSmallAndLargePage(benchmark::State& state) {
  GeometricKindsScope kinds;
  RelationScene small(100);
  RelationScene large(10000);
  if (!small.ready() || !large.ready()) {
    state.SkipWithError("the chain could not be made");
    return;
  }
  constexpr int kSteps = 20;
  double smallSeconds = 0, largeSeconds = 0;
  for (auto _ : state) {
    const double a = small.Measure(kSteps);
    const double b = large.Measure(kSteps);
    smallSeconds += a;
    largeSeconds += b;
    state.SetIterationTime(a + b);
  }
  const double count = static_cast<double>(state.iterations()) * kSteps;
  state.counters["us_per_check_100"] = smallSeconds / count * 1e6;
  state.counters["us_per_check_10000"] = largeSeconds / count * 1e6;
  state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
BENCHMARK(BM_RelationCheckSmallAndLargePage)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
