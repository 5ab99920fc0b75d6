#pragma once
// A function plot built on the current sketch the way the program builds one: axes through an origin, their
// coordinate system, a function typed as edit tokens and its plot, all made by the object factory with the
// real kinds (geometric kinds and calculations installed) and computed.
#include <cstdint>
#include <initializer_list>

#include "model/geometry_math.h"
#include "model/gobj.h"

namespace vmrtest {

struct PlottedFunction {
  GObj* system;
  GObj* function;
  GObj* plot;
};

// Axes through origin with unit pixels per unit, their square coordinate system, the function of x (kind
// y = f(x)) of the edit tokens and its plot over [from, to]; every object in the hidden state given. Null
// members when an object could not be made.
PlottedFunction MakeFunctionPlot(PointD origin, double unit, std::initializer_list<uint16_t> tokens, double from,
                                 double to, int32_t hidden = kShown);

}  // namespace vmrtest
