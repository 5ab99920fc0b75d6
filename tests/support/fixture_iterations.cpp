/*
 * Builds objects through the object factory and recomputes them one by one, parents before
 * children, so that each construction reads finished geometry. The midpoint iteration chains these
 * helpers and stops at the first object that fails, leaving the later members null.
 */
#include "tests/support/fixture_iterations.h"

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/loci/iterations.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"

namespace vmrtest {

GObj* MakeFreePoint(double x, double y, int32_t hidden) {
  GObj* point = NewGObj(hidden, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
  if (!point) return nullptr;
  // The factory is given no position, so it is stored here and the point computed afterwards.
  PointGeometryOf(point).position = {x, y};
  RecomputeGObj(point, nullptr, 0);
  return point;
}

GObj* MakeConstruction(ConstraintIndex method, std::initializer_list<GObj*> parents, int32_t hidden, void* context) {
  ListOffset list = 0;
  // Parents are dereferenced at once and must not be null; their order in the list is the order
  // the method sees.
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(hidden, method, list, context, 0, 1, 0, nullptr);
  if (object) RecomputeGObj(object, nullptr, 0);
  return object;
}

GObj* IteratedImageOfSource(const GObj* rule, const GObj* source) {
  if (!rule) return nullptr;
  uint32_t count = 0;
  const uint32_t* children = ListElements(rule->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    // A rule may have other children, so both the class and the first parent must match.
    GObj* child = GObjOfHandle(children[i]);
    if (child && child->classIndex == ObjClass::kIteratedImage && ParentObjectAt(child, 0) == source) return child;
  }
  return nullptr;
}

MidpointIteration MakeMidpointIteration(PointD p, PointD q, uint32_t depth, uint32_t options) {
  MidpointIteration made{};
  made.p = MakeFreePoint(p.x, p.y);
  made.q = MakeFreePoint(q.x, q.y);
  if (!made.p || !made.q) return made;
  made.segment = MakeConstruction(Method::kSegment, {made.p, made.q}, kHiddenByUser);
  if (!made.segment) return made;
  made.midpoint = MakeConstruction(Method::kMidpoint, {made.segment});
  if (!made.midpoint) return made;
  GObj* mapping[] = {made.p, made.midpoint};
  // With P at 0 and Q at 8 on a line, M is 4. Putting M in P's place gives 6, then 7, and so on
  // towards Q.
  made.rule = CreateIterationRule(1, 1, mapping, nullptr, depth, options, 0, nullptr);
  made.image = IteratedImageOfSource(made.rule, made.midpoint);
  return made;
}

}  // namespace vmrtest
