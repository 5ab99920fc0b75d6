// Applying a custom tool of 200 steps (a segment from the previous point to the second given, then its
// midpoint, a hundred times) to two selected points, against making the same 200 objects directly with
// CreateGObjFromSpec and recomputing them, in the same run on a fresh page each time. Counters: nanoseconds
// per object for both and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_define.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/recording_host.h"
#include "text/text_services.h"

namespace {

constexpr int kPairs = 100;

class NamingHost : public vmrtest::RecordingHost {
 public:
  bool AskNewToolName(std::u16string* name) override {
    *name = u"Chain";
    return true;
  }
};

GObj* Create(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  GObj* object = NewGObj(kShown, method, vmrtest::HandleList(parents), nullptr, 0, 1, 0, nullptr);
  RecomputeGObj(object, nullptr, 0);
  return object;
}

GObj* FreePoint(double x, double y) {
  GObj* p = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

// The tool: givens A and B, then the chain of segments and midpoints.
Sketch* MakeChainTool() {
  Sketch* source = NewSketch(nullptr);
  CurrentSketchScope current(source);
  GObj* a = FreePoint(0, 0);
  GObj* b = FreePoint(400, 300);
  std::vector<GObj*> all{a, b};
  GObj* previous = a;
  for (int i = 0; i < kPairs; ++i) {
    GObj* segment = Create(Method::kSegment, {previous, b});
    previous = Create(Method::kMidpoint, {segment});
    all.push_back(segment);
    all.push_back(previous);
  }
  DeselectAll();
  for (GObj* o : all) SelectGObj(o);
  Sketch* tool = nullptr;
  NewTool(&tool);
  DestroySketch(source);
  return tool;
}

void BM_ApplyChainTool(benchmark::State& state) {
  GeometricKindsScope kinds;
  TextServicesScope text;
  NamingHost host;
  Sketch* tool = MakeChainTool();
  if (!tool) {
    state.SkipWithError("no tool");
    return;
  }
  double applyNs = 0, directNs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    // The tool applied to two selected points.
    Sketch* page = NewSketch(nullptr);
    {
      CurrentSketchScope current(page);
      GObj* a = FreePoint(10, 10);
      GObj* b = FreePoint(300, 200);
      DeselectAll();
      SelectGObj(a);
      SelectGObj(b);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(ApplyCustomTool(tool));
      applyNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    DestroySketch(page);
    // The same objects made directly.
    page = NewSketch(nullptr);
    {
      CurrentSketchScope current(page);
      GObj* a = FreePoint(10, 10);
      GObj* b = FreePoint(300, 200);
      const auto start = std::chrono::steady_clock::now();
      GObj* previous = a;
      for (int i = 0; i < kPairs; ++i) {
        for (ConstraintIndex method : {Method::kSegment, Method::kMidpoint}) {
          GObjBlueprint blueprint{method, 0, kShown, 0, Genus::kNone, 0, 1.0f, 1, 0, 0, 0, 0};
          const ListOffset parents =
              method == Method::kSegment ? vmrtest::HandleList({previous, b}) : vmrtest::HandleList({previous});
          uint16_t status = 0;
          GObj* made = CreateGObjFromSpec(blueprint, nullptr, parents, 0, nullptr, 1, 0, &status, 1);
          RecomputeGObj(made, nullptr, 0);
          previous = made;
        }
      }
      directNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    DestroySketch(page);
    ++runs;
  }
  DestroySketch(tool);
  const double objects = 2.0 * kPairs * static_cast<double>(runs);
  state.counters["apply_ns_per_object"] = applyNs / objects;
  state.counters["direct_ns_per_object"] = directNs / objects;
  state.counters["ratio"] = directNs > 0 ? applyNs / directNs : 0;
}
BENCHMARK(BM_ApplyChainTool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
