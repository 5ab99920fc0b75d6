#pragma once
// Small helpers shared by the geometry tests.
#include <string>

#include "model/geometry_math.h"

namespace vmrtest {

inline std::string Show(PointD p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

inline LineRecord Line(PointD start, PointD end) {
  LineRecord line{};
  MakeLine(start, end, &line);
  return line;
}

}  // namespace vmrtest
