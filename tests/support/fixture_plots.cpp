/*
 * Builds a function plot from the ground up through the object factory: three free points, two
 * axes, a square coordinate system, a function and its plot. Each step needs the objects before
 * it, so a failure returns at once with the members made so far and the rest null. Ranges are set
 * last and followed by a recompute of everything.
 */
#include "tests/support/fixture_plots.h"

#include <cstdlib>
#include <cstring>

#include "calc/calculation_object.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/plots.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"

namespace vmrtest {
namespace {

// Takes the handles of the parents without a null check, which is why the caller tests each result
// before building on it.
GObj* Make(int32_t hidden, ConstraintIndex method, std::initializer_list<GObj*> parents, void* context = nullptr) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  return NewGObj(hidden, method, list, context, 0, 1, 0, nullptr);
}

GObj* FreePoint(int32_t hidden, double x, double y) {
  GObj* point = Make(hidden, Method::kFree, {});
  if (!point) return nullptr;
  PointGeometryOf(point).position = {x, y};
  RecomputeGObj(point, nullptr, 0);
  return point;
}

}  // namespace

PlottedFunction MakeFunctionPlot(PointD origin, double unit, std::initializer_list<uint16_t> tokens, double from,
                                 double to, int32_t hidden) {
  PlottedFunction made{};
  GObj* o = FreePoint(hidden, origin.x, origin.y);
  GObj* right = FreePoint(hidden, origin.x + unit, origin.y);
  // Sketch y grows downwards, so the unit point above the origin subtracts: origin (100, 100) and
  // unit 50 give (150, 100) and (100, 50).
  GObj* up = FreePoint(hidden, origin.x, origin.y - unit);
  if (!o || !right || !up) return made;
  AxisInitPair across{1, 0}, upwards{0, 0};
  GObj* x = Make(hidden, Method::kAxisByUnitPoint, {o, right}, &across);
  GObj* y = Make(hidden, Method::kAxisByUnitPoint, {o, up}, &upwards);
  if (!x || !y) return made;
  CoordinateSystemInitPair square{kGridSquare, 0};
  made.system = Make(hidden, Method::kCoordinateSystem, {x, y}, &square);
  CalculationSpec spec{};
  if (!made.system || !InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return made;
  // The record comes with tokens of its own. They are released before the test's tokens take their
  // place, in a new malloc block because the block is one that free releases.
  std::free(spec.tokens);
  spec.tokens = static_cast<uint16_t*>(std::malloc(tokens.size() * sizeof(uint16_t)));
  std::memcpy(spec.tokens, tokens.begin(), tokens.size() * sizeof(uint16_t));
  // The count must match the new block, since it no longer describes the tokens that were freed.
  spec.count = static_cast<int32_t>(tokens.size());
  made.function = Make(hidden, Method::kFunction, {}, &spec);
  if (!made.function) return made;
  made.plot = Make(hidden, Method::kFunctionPlot, {made.function, made.system});
  if (!made.plot) return made;
  PlotGeometryOf(made.plot).rangeStart = from;
  PlotGeometryOf(made.plot).rangeEnd = to;
  // The plot was made before its range was known, so it is computed again with the new ends.
  RecomputeAllObjects(0);
  return made;
}

}  // namespace vmrtest
