#pragma once
// Iterations built on the current sketch the way the program builds them: free points P and Q, the segment
// PQ (hidden), its midpoint M and the rule P -> M made by CreateIterationRule with the real kinds installed,
// so that the iterated image of M shows M's orbit Q + (P - Q) / 2^k for k = 2, 3, ...
#include <cstdint>
#include <initializer_list>

#include "model/constraint_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"

namespace vmrtest {

struct MidpointIteration {
  GObj* p;
  GObj* q;
  GObj* segment;
  GObj* midpoint;
  GObj* rule;
  GObj* image;  // the iterated image of the midpoint
};

// Null members when an object could not be made.
MidpointIteration MakeMidpointIteration(PointD p, PointD q, uint32_t depth, uint32_t options = 0);

// A free point of the current sketch at (x, y), computed.
GObj* MakeFreePoint(double x, double y, int32_t hidden = kShown);
// An object of the method on the parents made by the object factory (with the creation context, when the
// class takes one) and computed.
GObj* MakeConstruction(ConstraintIndex method, std::initializer_list<GObj*> parents, int32_t hidden = kShown,
                       void* context = nullptr);
// The iterated image of a source among a rule's children; null when there is none.
GObj* IteratedImageOfSource(const GObj* rule, const GObj* source);

}  // namespace vmrtest
