#pragma once
// What the drawing benches build their sketches with: a repeatable pseudo-random number and objects of the
// real kinds made by the object factory, drawn with solid lines and computed.
#include <cstdint>
#include <initializer_list>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/recompute.h"

// A number in [0, range) from the bench's own generator (the engine's linear congruential step).
inline double BenchRandom(double range) {
  static uint32_t seed = 12345;
  seed = seed * 1103515245u + 12345u;
  return double((seed >> 16) & 0x7FFF) / 32768.0 * range;
}

// A shown object of the method on the parents, with solid lines, computed.
inline GObj* CreateBenchObject(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
  object->lineStyle = 2;
  RecomputeGObj(object, nullptr, 0);
  return object;
}

// A shown free point at (x, y), computed.
inline GObj* CreateBenchPoint(double x, double y) {
  GObj* p = CreateBenchObject(Method::kFree, {});
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}
