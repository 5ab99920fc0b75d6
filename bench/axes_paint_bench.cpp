// Painting two axes with their ticks and labels and a square grid over a 1600 x 1000 back buffer: the first
// paint after a change (tick layout and every label laid out again) beside repaints that find the labels'
// extents in their window.
#include <benchmark/benchmark.h>

#include <initializer_list>

#include "bench/back_buffer.h"
#include "bench/gui_benchmarks.h"
#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/render_services.h"
#include "text/formatted_text_record.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

GObj* Create(ConstraintIndex method, std::initializer_list<GObj*> parents, void* pair = nullptr) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  return NewGObj(kShown, method, list, pair, 0, 1, 0, nullptr);
}

GObj* FreePoint(double x, double y) {
  GObj* p = Create(Method::kFree, {});
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

struct Scene {
  FormattedTextScope text;
  Sketch* sketch = nullptr;
  BackBuffer buffer{kWidth, kHeight};
  GObj* axes[2] = {};

  Scene() {
    InstallGeometricKinds();
    InstallRenderServices();
    sketch = NewSketch(nullptr);
    SetCurrentSketch(sketch, nullptr);
    sketch->windowRect = {0, 0, kWidth - 1, kHeight - 1};
    GObj* origin = FreePoint(800, 500);
    AxisInitPair horizontal{1, 0}, vertical{0, 0};
    axes[0] = Create(Method::kAxisByUnitPoint, {origin, FreePoint(840, 500)}, &horizontal);
    axes[1] = Create(Method::kAxisByUnitPoint, {origin, FreePoint(800, 460)}, &vertical);
    CoordinateSystemInitPair square{kGridSquare, 0};
    Create(Method::kCoordinateSystem, {axes[0], axes[1]}, &square);
    for (GObj* axis : axes) RecomputeGObj(axis, nullptr, 0);
  }
  void Paint() { buffer.Paint(sketch, nullptr); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Every paint after a change: the tick layout is made again, so every label is filled and laid out.
void BM_AxesFirstPaint(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    for (GObj* axis : s.axes) {
      AxisGeometryOf(axis).tickStamp = axis->changeStamp - 1;
      MarkTickLabelTemplatesDirty(axis);
    }
    s.Paint();
  }
}
BENCHMARK(BM_AxesFirstPaint)->Unit(benchmark::kMillisecond);

// Repaints: the labels' extents come from their window; only the drawing is done again.
void BM_AxesCachedRepaint(benchmark::State& state) {
  Scene& s = TheScene();
  s.Paint();
  for (auto _ : state) s.Paint();
}
BENCHMARK(BM_AxesCachedRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
