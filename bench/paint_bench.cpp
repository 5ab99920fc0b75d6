// Painting a 1,000-object sketch (600 points, 400 short segments) into a 1600 x 1000 back buffer: a full
// repaint, against the repaint of the dirty region after dragging one point on which 10 segments depend; the
// dirty repaint also in sketches of 10,000 and 100,000 objects whose other objects lie outside the region, and
// that repaint's paint alone, with the sketches' bounds indexes and without.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/back_buffer.h"
#include "bench/gui_benchmarks.h"
#include "bench/size_ratio.h"
#include "foundation/list_heap.h"
#include "model/bounds_index.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/draw_port.h"
#include "render/paint_pass.h"
#include "render/primitives.h"
#include "render/render_services.h"
#include "render/view_paint.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kPoints = 600, kSegments = 400, kDependents = 10;

struct Geometry {
  double x1, y1, x2, y2;
};

Geometry& GeometryOf(GObj* object) { return *static_cast<Geometry*>(ClassPartOf(object)); }

Rect16 SpanBounds(double xa, double ya, double xb, double yb) {
  return {ToSketchCoord(std::min(xa, xb) - 3), ToSketchCoord(std::min(ya, yb) - 3), ToSketchCoord(std::max(xa, xb) + 3),
          ToSketchCoord(std::max(ya, yb) + 3)};
}

void ComputePoint(GObj* object, const GObjHandle*) {
  const Geometry& g = GeometryOf(object);
  object->bounds = SpanBounds(g.x1, g.y1, g.x1, g.y1);
}

void ComputeSegment(GObj* object, const GObjHandle* parents) {
  const Geometry& a = GeometryOf(GObjOfHandle(parents[0]));
  const Geometry& b = GeometryOf(GObjOfHandle(parents[1]));
  Geometry& g = GeometryOf(object);
  g = {a.x1, a.y1, b.x1, b.y1};
  object->bounds = SpanBounds(g.x1, g.y1, g.x2, g.y2);
}

void DrawPoint(DrawPort* port, GObj* object) {
  const Geometry& g = GeometryOf(object);
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  FillEllipseInBox(port, g.x1 - 3, g.y1 - 3, g.x1 + 3, g.y1 + 3, QBrush(Qt::red));
  SetPortMode(previous, port);
}

void DrawSegment(DrawPort* port, GObj* object) {
  const Geometry& g = GeometryOf(object);
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  DrawClippedLine(port, {g.x1, g.y1}, {g.x2, g.y2}, QPen(Qt::black, 1.0));
  SetPortMode(previous, port);
}

GObj* Create(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
  RecomputeGObj(object, nullptr, 0);
  return object;
}

uint32_t gRandom = 12345;
double Random(double range) {
  gRandom = gRandom * 1103515245u + 12345u;
  return double((gRandom >> 16) & 0x7FFF) / 32768.0 * range;
}

// The class rows and construction operations the scenes draw with, installed once for the program.
struct Engine {
  Engine() {
    GObjClass ops{};
    ops.ObjectSize = sizeof(GObj) + sizeof(Geometry);
    ops.Draw = DrawPoint;
    RegisterGObjClass(ObjClass::kPoint, ops);
    ops.Draw = DrawSegment;
    RegisterGObjClass(ObjClass::kStraight, ops);
    RegisterConstraintOperations(Method::kFree, ComputePoint, nullptr);
    RegisterConstraintOperations(Method::kSegment, ComputeSegment, nullptr);
    InstallRenderServices();
  }
};

// The 1,000-object sketch; a larger one adds pairs of points and their segments in the right part of the
// window, away from the dragged point, so that the dirty region holds the same objects at every size.
struct Scene {
  Sketch* sketch = nullptr;
  BackBuffer buffer{kWidth, kHeight};
  GObj* dragged = nullptr;

  explicit Scene(int objects) {
    sketch = NewSketch(nullptr);
    CurrentSketchScope current(sketch);
    std::vector<GObj*> points;
    for (int i = 0; i < kPoints; ++i) {
      GObj* p = Create(Method::kFree, {});
      GeometryOf(p) = {20 + Random(kWidth - 40), 20 + Random(kHeight - 40), 0, 0};
      RecomputeGObj(p, nullptr, 0);
      points.push_back(p);
    }
    dragged = points[0];
    GeometryOf(dragged) = {800, 500, 0, 0};
    RecomputeGObj(dragged, nullptr, 0);
    // Short segments: each joins a point to one of the points made just before it.
    for (int i = 0; i < kSegments; ++i) {
      GObj* a = i < kDependents ? dragged : points[size_t(1 + Random(kPoints - 2))];
      GObj* b = points[size_t(1 + i % (kPoints - 1))];
      if (i < kDependents) {
        GeometryOf(b) = {double(800 + 30 * (i % 3 - 1) + i), double(500 + 30 * (i % 2) - 15), 0, 0};
        RecomputeGObj(b, nullptr, 0);
      }
      Create(Method::kSegment, {a, b});
    }
    for (int made = kPoints + kSegments; made + 3 <= objects; made += 3) {
      const double x = 1000 + Random(560), y = 20 + Random(940);
      GObj* a = Create(Method::kFree, {});
      GeometryOf(a) = {x, y, 0, 0};
      RecomputeGObj(a, nullptr, 0);
      GObj* b = Create(Method::kFree, {});
      GeometryOf(b) = {x + Random(30), y + Random(30), 0, 0};
      RecomputeGObj(b, nullptr, 0);
      Create(Method::kSegment, {a, b});
    }
  }
  ~Scene() { DestroySketch(sketch); }

  void Paint(const Rect16* area) {
    CurrentSketchScope current(sketch);
    buffer.Paint(sketch, area);
  }
};

using Scenes = SizeRatioScenes<Engine, Scene>;
Scenes& TheScenes() { return Scenes::Get(); }

void BM_FullRepaint(benchmark::State& state) {
  Scene& scene = TheScenes().small;
  for (auto _ : state) scene.Paint(nullptr);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// Moves the dragged point one unit and back, in turn, recomputing its dependents and repainting the dirty
// region each time: the point ends where it started.
double RepaintSeconds(Scene& scene, int steps) {
  CurrentSketchScope current(scene.sketch);
  double dx = 1;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    dx = -dx;
    GeometryOf(scene.dragged).x1 += dx;
    RecomputeDependents(scene.dragged);
    Rect16 dirty = scene.sketch->dirtyRect;
    scene.Paint(&dirty);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RepaintAfterDrag(benchmark::State& state) {
  MeasureSizeRatio(state, TheScenes(), 20, "repaint", RepaintSeconds);
}
BENCHMARK(BM_RepaintAfterDrag)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same steps with only the paint of the dirty region timed: the paint's share of a drag frame.
double DirtyPaintSeconds(Scene& scene, int steps) {
  CurrentSketchScope current(scene.sketch);
  double dx = 1, seconds = 0;
  for (int i = 0; i < steps; ++i) {
    dx = -dx;
    GeometryOf(scene.dragged).x1 += dx;
    RecomputeDependents(scene.dragged);
    Rect16 dirty = scene.sketch->dirtyRect;
    const auto t0 = std::chrono::steady_clock::now();
    scene.Paint(&dirty);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return seconds;
}

void BM_DirtyPaintAfterDrag(benchmark::State& state) {
  MeasureSizeRatio(state, TheScenes(), 20, "paint", DirtyPaintSeconds);
}
BENCHMARK(BM_DirtyPaintAfterDrag)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with no sketch keeping a bounds index: the paint walks every layer, as it did before the index.
void BM_DirtyPaintAfterDragWalked(benchmark::State& state) {
  const uint32_t previous = SetBoundsIndexMinimumObjects(UINT32_MAX);
  MeasureSizeRatio(state, TheScenes(), 20, "paint", DirtyPaintSeconds);
  SetBoundsIndexMinimumObjects(previous);
}
BENCHMARK(BM_DirtyPaintAfterDragWalked)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
