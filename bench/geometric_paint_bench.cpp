// Painting 1,000 real geometric objects (points, segments, circles and triangles, drawn by their renderers)
// into a 1600 x 1000 back buffer, beside bench_paint_bench's 1,000 fixture objects; and 1,000 lines drawn
// between the edges of LineClipRect, beside the same lines handed to the painter at their +-20000 extents.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "bench/back_buffer.h"
#include "bench/bench_objects.h"
#include "bench/gui_benchmarks.h"
#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/straights.h"
#include "model/class_table.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/draw_port.h"
#include "render/geometric_renderers.h"
#include "render/paint_pass.h"
#include "render/primitives.h"
#include "render/render_services.h"
#include "render/view_paint.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kPoints = 400, kSegments = 300, kCircles = 200, kTriangles = 100, kLines = 1000;

struct Scene {
  Sketch* sketch = nullptr;
  BackBuffer buffer{kWidth, kHeight};
  DrawPort& port = buffer.port;
  std::vector<GObj*> lines;

  Scene() {
    InstallGeometricKinds();
    InstallRenderServices();
    sketch = NewSketch(nullptr);
    SetCurrentSketch(sketch, nullptr);
    sketch->windowRect = {0, 0, kWidth - 1, kHeight - 1};
    std::vector<GObj*> points;
    // Points in groups of three near each other, as constructions place them: each group's first point
    // anywhere, the other two within 40 pixels of it.
    PointD anchor{};
    for (int i = 0; i < kPoints; ++i) {
      GObj* p = CreateBenchObject(Method::kFree, {});
      if (i % 3 == 0) anchor = {60 + BenchRandom(kWidth - 120), 60 + BenchRandom(kHeight - 120)};
      PointGeometryOf(p).position =
          i % 3 == 0 ? anchor : PointD{anchor.x - 40 + BenchRandom(80), anchor.y - 40 + BenchRandom(80)};
      RecomputeGObj(p, nullptr, 0);
      points.push_back(p);
    }
    auto at = [&](int i) { return points[size_t(i % kPoints)]; };
    auto any = [&] { return points[size_t(BenchRandom(kPoints - 1))]; };
    for (int i = 0; i < kSegments; ++i) CreateBenchObject(Method::kSegment, {at(i), at(i % 3 == 2 ? i - 2 : i + 1)});
    for (int i = 0; i < kCircles; ++i) CreateBenchObject(Method::kCircleByCentreAndPoint, {at(3 * i), at(3 * i + 1)});
    for (int i = 0; i < kTriangles; ++i) CreateBenchObject(Method::kPolygon, {at(3 * i), at(3 * i + 1), at(3 * i + 2)});
    // Lines for the clipping comparison, outside the sketch's drawing.
    for (int i = 0; i < kLines; ++i) {
      GObj* line = CreateBenchObject(Method::kLine, {any(), any()});
      line->hiddenState = kHiddenByUser;
      lines.push_back(line);
    }
  }

  // Lines are drawn antialiased into the back buffer as during a view paint.
  DrawPortMode saved = 0;
  void BeginLines() {
    BeginViewPaint(nullptr, nullptr, &port);
    saved = SetPortMode(kPortModeGraphics, &port);
  }
  void EndLines() {
    SetPortMode(saved, &port);
    EndViewPaint(&port);
  }

  void Paint() { buffer.Paint(sketch, nullptr); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_FullRepaintOfRealObjects(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) s.Paint();
}
BENCHMARK(BM_FullRepaintOfRealObjects)->Unit(benchmark::kMillisecond);

// Lines through the renderer's extent: edge to edge of LineClipRect.
void BM_LinesToClipRect(benchmark::State& state) {
  Scene& s = TheScene();
  const QPen pen(Qt::black, 1.0);
  for (auto _ : state) {
    s.BeginLines();
    for (GObj* line : s.lines) {
      PointD to, from;
      StraightDrawExtent(line, &s.port, &to, &from);
      DrawClippedLine(&s.port, from, to, pen);
    }
    s.EndLines();
  }
}
BENCHMARK(BM_LinesToClipRect)->Unit(benchmark::kMillisecond);

// The same lines handed to the painter at their +-20000 screen extents.
void BM_LinesToExtents(benchmark::State& state) {
  Scene& s = TheScene();
  const QPen pen(Qt::black, 1.0);
  for (auto _ : state) {
    s.BeginLines();
    for (GObj* line : s.lines) {
      const StraightGeometry& g = StraightGeometryOf(line);
      const Point16 ends[2] = {g.screenStart, g.screenEnd};
      DrawPolylinePoints(&s.port, ends, 2, pen);
    }
    s.EndLines();
  }
}
BENCHMARK(BM_LinesToExtents)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
