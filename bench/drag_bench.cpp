// Dragging a point with 100 dependents (50 segments to other points and their midpoints) in sketches of
// 1,000, 10,000 and 100,000 objects whose other objects lie outside the repainted region. A frame is a new pointer
// position, one sketch tick (the drag step over the traversal's entries and the recompute of what moved)
// and the repaint of the dirty region into a 1600 x 1000 back buffer with the real renderers. The sizes run
// in turn in the same benchmark, each drag starting from the same place; counters: microseconds per frame
// of each and their ratios (goal: at most 1.2). The drag start (the traversal and BeginDrag with its
// snapshot and undo entry) is measured apart, the same way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "bench/back_buffer.h"
#include "bench/bench_objects.h"
#include "bench/gui_benchmarks.h"
#include "bench/moving_sketch.h"
#include "bench/size_ratio.h"
#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/traversal.h"
#include "model/undo_log.h"
#include "motion/drag.h"
#include "motion/motion_services.h"
#include "render/render_services.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
constexpr int kNeighbours = 50;
constexpr double kDragX = 300, kDragY = 300;

// One sketch: the dragged point and its dependents near the top left, the rest (pairs of points and their
// segments) in the right part of the window, away from the drag.
struct Scene {
  Sketch* sketch = nullptr;
  GObj* dragged = nullptr;
  BackBuffer buffer{kWidth, kHeight};
  int frame = 0;

  explicit Scene(int objects) {
    sketch = NewMovingSketch(kWidth, kHeight);
    CurrentSketchScope current(sketch);
    dragged = CreateBenchPoint(kDragX, kDragY);
    for (int i = 0; i < kNeighbours; ++i) {
      GObj* q = CreateBenchPoint(100 + BenchRandom(400), 100 + BenchRandom(400));
      GObj* segment = CreateBenchObject(Method::kSegment, {dragged, q});
      CreateBenchObject(Method::kMidpoint, {segment});
    }
    FillFarSegments(1 + 3 * kNeighbours, objects);
    buffer.Paint(sketch, nullptr);
  }
  ~Scene() { DestroySketch(sketch); }

  // The sketch is the front sketch while a drag of the point runs.
  void Activate() { MakeFrontSketch(sketch); }
  int BeginDragOfPoint() {
    dragged->chainLink = nullptr;
    TraversalEntry* entries = nullptr;
    TraversalPair* pairs = nullptr;
    if (!TraverseDependencies(kTraversalDragMode, dragged, &entries, &pairs)) return 0;
    const UndoLabel label = {0, kUndoNoGenus, 0, nullptr};
    return BeginDrag(nullptr, nullptr, PackDragPoint(int(kDragX), int(kDragY)), entries, pairs, &label);
  }
  // Puts the dragged point back where every drag starts, with its dependents, and the pointer path back
  // to its first frame, so that each drag repeats the same work.
  void PutPointBack() {
    PointGeometryOf(dragged).position = {kDragX, kDragY};
    RecomputeDependents(dragged);
    const Rect16 dirty = sketch->dirtyRect;
    buffer.Paint(sketch, &dirty);
    frame = 0;
  }
  void Frame() {
    ++frame;
    SetDragPosition(PackDragPoint(int(kDragX) + frame % 40, int(kDragY) + (frame * 7) % 30), 0);
    SketchTick(&sketch->tick);
    const Rect16 dirty = sketch->dirtyRect;
    buffer.Paint(sketch, &dirty);
  }
};

using Scenes = SizeRatioScenes<MovingSketchEngine, Scene>;
Scenes& TheScenes() { return Scenes::Get(); }

double FrameSeconds(Scene& scene, int frames) {
  scene.Activate();
  scene.BeginDragOfPoint();
  // The first tick works out the motion states once (a walk of the sketch): part of the start, not a frame.
  scene.Frame();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) scene.Frame();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EndDrag();
  DiscardUndoLog();
  scene.PutPointBack();
  return seconds;
}

void BM_DragFrame(benchmark::State& state) { MeasureSizeRatio(state, TheScenes(), 20, "frame", FrameSeconds); }
BENCHMARK(BM_DragFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The drag start: the traversal from the point and BeginDrag (snapshot and undo entry); ending the drag and
// dropping its undo entry are not timed.
double StartSeconds(Scene& scene, int starts) {
  scene.Activate();
  double seconds = 0;
  for (int i = 0; i < starts; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(scene.BeginDragOfPoint());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EndDrag();
    DiscardUndoLog();
  }
  return seconds;
}

void BM_DragStart(benchmark::State& state) { MeasureSizeRatio(state, TheScenes(), 20, "start", StartSeconds); }
BENCHMARK(BM_DragStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
