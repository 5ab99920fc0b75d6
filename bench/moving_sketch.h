#pragma once
// What the benches of moving sketches (a drag, running motions) share: the engine parts they install once for
// the program, and the filler that brings a sketch to its size with objects the movement leaves alone.
#include "bench/bench_objects.h"
#include "kinds/geometric_kinds.h"
#include "model/sketch.h"
#include "motion/motion_services.h"
#include "render/render_services.h"

struct MovingSketchEngine {
  GeometricKindsScope kinds;
  RenderServicesScope render;
  MotionEngineScope motion;
};

// A new sketch whose window is width x height pixels.
inline Sketch* NewMovingSketch(int width, int height) {
  Sketch* sketch = NewSketch(nullptr);
  sketch->windowRect = {0, 0, int16_t(width - 1), int16_t(height - 1)};
  return sketch;
}

// Pairs of points and their segments in the right part of a 1600 x 1000 window, away from what moves in the
// left part, from made objects up to objects (the current sketch's).
inline void FillFarSegments(int made, int objects) {
  for (; made + 3 <= objects; made += 3) {
    const double x = 1000 + BenchRandom(560), y = 20 + BenchRandom(940);
    GObj* a = CreateBenchPoint(x, y);
    GObj* b = CreateBenchPoint(x + BenchRandom(30), y + BenchRandom(30));
    CreateBenchObject(Method::kSegment, {a, b});
  }
}

// The sketch becomes the front sketch, as the window it shows in would make it.
inline void MakeFrontSketch(Sketch* sketch) {
  SetCurrentSketch(sketch, nullptr);
  ActivateCurrentSketch();
}
