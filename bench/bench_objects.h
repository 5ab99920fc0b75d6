#pragma once
// What the drawing benches build their sketches with: a repeatable pseudo-random number and objects of the
// real kinds made by the object factory, in the page's default styles or drawn with solid lines, computed.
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

// A shown object of the method on the parents (and the data list, which it takes), made by the object factory
// in the page's default styles as the tools make it, computed; null when the factory refuses it.
inline GObj* CreateStyledObject(ConstraintIndex method, std::initializer_list<GObj*> parents, ListOffset data = 0) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, nullptr, data, 1, 0, nullptr);
  if (object) RecomputeGObj(object, nullptr, 0);
  return object;
}

// The free point placed at (x, y) and computed.
inline GObj* PlacedPoint(GObj* point, double x, double y) {
  PointGeometryOf(point).position = {x, y};
  RecomputeGObj(point, nullptr, 0);
  return point;
}

// A shown free point at (x, y) in the page's default style, computed.
inline GObj* CreateStyledPoint(double x, double y) { return PlacedPoint(CreateStyledObject(Method::kFree, {}), x, y); }

// A shown object of the method on the parents, with solid lines, computed.
inline GObj* CreateBenchObject(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  GObj* object = CreateStyledObject(method, parents);
  object->lineStyle = 2;
  RecomputeGObj(object, nullptr, 0);
  return object;
}

// A shown free point at (x, y), computed.
inline GObj* CreateBenchPoint(double x, double y) { return PlacedPoint(CreateBenchObject(Method::kFree, {}), x, y); }
