/*
 * Computes the positions of points that belong to coordinate systems: unit points that fix a
 * grid's second scale, points plotted from coordinates, and values placed on an axis. The method
 * table pairs each construction method with a function that reads stored numbers or value parents,
 * works out a position and hands it to Place. Inputs that cannot be read or a result that is not
 * finite clear the object's defined flag and leave its position as it was. WhyPointOnPathUndefined
 * repeats the lookup for a plotted value to find the reason.
 */
#include "kinds/graphs/axis_points.h"

#include <cmath>
#include <cstdint>

#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/kind_support.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

PointD PositionOfPoint(const GObj* point) { return PointGeometryOf(point).position; }

// The bounds are refreshed after the position is stored, so the two stay in step. Successful
// computations here end in this function.
void Place(GObj* point, PointD p) {
  PointGeometryOf(point).position = p;
  RefreshPointBounds(point);
}

// The value of a value parent: valid and not an infinity.
bool UsableValue(const GObj* parent, double* value) {
  ObjectValueOp op = parent ? GObjClassOf(parent->classIndex).ObjectValue : nullptr;
  // The value is examined only after the operation has reported success. A missing parent, or a
  // class without a value operation, counts as unusable.
  return op && op(parent, value) && !std::isinf(*value) && !std::isnan(*value);
}

// The second unit point at the first unit point's distance (square grids): U's origin is its first parent.
void PlaceBesideUnitPoint(GObj* object, const GObj* unit, double d, bool storedDistance) {
  const GObj* origin = ParentObjectAt(unit, 0);
  if (!origin) {
    // Without an origin there is nothing to measure from, so the point becomes undefined instead
    // of keeping a stale place.
    object->defined = 0;
    return;
  }
  const PointD o = PositionOfPoint(origin), u = PositionOfPoint(unit);
  const bool unitVertical = unit->constraintIndex == Method::kUnitPointVertical;
  // The distance is signed. With the origin at (100, 100), a unit point at (150, 100) gives 50 and
  // places the new point at (100, 50). A vertical one at (100, 60) gives 40 and places it at (140,
  // 100). A unit point left of the origin gives a negative distance and a point below it.
  if (!storedDistance) d = unitVertical ? o.y - u.y : u.x - o.x;
  Place(object, unitVertical ? PointD{o.x + d, o.y} : PointD{o.x, o.y - d});
}

void ComputeUnitPointSquare(GObj* object, const GObjHandle* parents) {
  PlaceBesideUnitPoint(object, ParentOf(parents, 0), 0, false);
}

void ComputeUnitPointRectangular(GObj* object, const GObjHandle* parents) {
  // The stored distance replaces the one measured from the first unit point, so the two scales can
  // differ.
  double d = 0;
  if (!ReadDataDouble(object, &d)) {
    object->defined = 0;
    return;
  }
  PlaceBesideUnitPoint(object, ParentOf(parents, 0), d, true);
}

// The unit point across the axis parent: upwards from a horizontal axis, to the right of a vertical one.
void PlaceAcrossAxis(GObj* object, const GObj* axis, double d) {
  const AxisGeometry& a = AxisGeometryOf(axis);
  Place(object, a.horizontal ? PointD{a.originX, a.originY - d} : PointD{a.originX + d, a.originY});
}

void ComputeUnitPointSquareOnAxes(GObj* object, const GObjHandle* parents) {
  const GObj* axis = ParentOf(parents, 0);
  // Reusing the axis's own unit length gives both directions the same scale.
  PlaceAcrossAxis(object, axis, AxisGeometryOf(axis).unitLength);
}

void ComputeUnitPointRectangularOnAxes(GObj* object, const GObjHandle* parents) {
  double d = 0;
  if (!ReadDataDouble(object, &d)) {
    object->defined = 0;
    return;
  }
  PlaceAcrossAxis(object, ParentOf(parents, 0), d);
}

// Plotted points: each coordinate from the stored doubles, in order, or from the value parents, in order;
// the coordinate system is the parent after the values.
void ComputePlotted(GObj* object, const GObjHandle* parents, bool polar, bool firstStored, bool secondStored) {
  double values[2] = {0, 0};
  // Each stored double takes two 32-bit words, so two coordinates fill all four.
  uint32_t words[4];
  const uint32_t storedCount = (firstStored ? 1u : 0u) + (secondStored ? 1u : 0u);
  // With no stored coordinates the read is skipped, as there is nothing to fetch.
  if (storedCount && !ReadDataWords(object, 2 * storedCount, words)) {
    object->defined = 0;
    return;
  }
  // Stored numbers and parents are counted separately. For a stored x and a measured y, x comes
  // from words 0 and 1, y from parent 0, and the coordinate system is parent 1. With two values
  // the system is parent 2, with two stored numbers parent 0.
  int stored = 0, parent = 0;
  const bool fromStore[2] = {firstStored, secondStored};
  for (int i = 0; i < 2; ++i) {
    if (fromStore[i]) {
      values[i] = WordsToDouble(words + 2 * stored++);
    } else if (!UsableValue(ParentOf(parents, parent++), &values[i])) {
      object->defined = 0;
      return;
    }
  }
  // A measured polar angle is in the sketch's angle unit; a stored one is in radians.
  if (polar && !secondStored) values[1] = AngleToRadians(AngleUnitInForce(), values[1]);
  const CoordinateSystemGeometry& c = CoordinateSystemOf(ParentOf(parents, parent));
  // The two units scale the cosine and sine parts separately, so equal radii lie on an ellipse
  // when the units differ. With the origin at (100, 100), units of 50, radius 2 and a right angle,
  // the point is (100, 0).
  const PointD p = polar ? PointD{c.originX + values[0] * std::cos(values[1]) * c.unitX,
                                  c.originY - values[0] * std::sin(values[1]) * c.unitY}
                         : PointD{c.originX + values[0] * c.unitX, c.originY - values[1] * c.unitY};
  // Finite inputs can still overflow in the products, so the result is checked as well.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    object->defined = 0;
    return;
  }
  Place(object, p);
}

// Turns the three choices into separate functions with the plain signature that the method table
// needs.
template <bool kPolar, bool kFirstStored, bool kSecondStored>
void ComputePlottedAs(GObj* object, const GObjHandle* parents) {
  ComputePlotted(object, parents, kPolar, kFirstStored, kSecondStored);
}

void PlotOnAxis(GObj* object, const GObj* axis, double value) {
  const PathInterfaceRecord* path = PathInterfaceOfObject(axis);
  // Starts as a failure, so a path operation that leaves the status alone does not pass for a
  // success.
  int status = -1;
  PointD p{};
  if (!path || !path->PointAtNormalisedParameter) {
    object->defined = 0;
    return;
  }
  path->PointAtNormalisedParameter(axis, &value, &status, &p);
  if (status != 0 || !std::isfinite(p.x) || !std::isfinite(p.y)) {
    object->defined = 0;
    return;
  }
  Place(object, p);
}

void ComputePlottedValue(GObj* object, const GObjHandle* parents) {
  double value = 0;
  if (!UsableValue(ParentOf(parents, 0), &value)) {
    object->defined = 0;
    return;
  }
  // The value is the first parent and the axis the second. With a stored value the axis moves up
  // to first place.
  PlotOnAxis(object, ParentOf(parents, 1), value);
}

void ComputePlottedStoredValue(GObj* object, const GObjHandle* parents) {
  double value = 0;
  if (!ReadDataDouble(object, &value)) {
    object->defined = 0;
    return;
  }
  PlotOnAxis(object, ParentOf(parents, 0), value);
}

// For plotted methods the last column must agree with the template flags: two stored doubles, one,
// or nullptr for none. ComputePlotted reads exactly as many as the flags say.
constexpr MethodOps kAxisPointMethods[] = {
    {Method::kUnitPointSquare, ComputeUnitPointSquare, FlattenParameterOneDouble},
    {Method::kUnitPointRectangular, ComputeUnitPointRectangular, FlattenParameterOneDouble},
    {Method::kUnitPointSquareOnAxes, ComputeUnitPointSquareOnAxes, FlattenParameterOneDouble},
    {Method::kUnitPointRectangularOnAxes, ComputeUnitPointRectangularOnAxes, FlattenParameterOneDouble},
    {Method::kPlottedPoint, ComputePlottedAs<false, true, true>, FlattenParameterTwoDoubles},
    {Method::kPlottedPointStoredXValueY, ComputePlottedAs<false, true, false>, FlattenParameterOneDouble},
    {Method::kPlottedPointValueXStoredY, ComputePlottedAs<false, false, true>, FlattenParameterOneDouble},
    {Method::kPlottedPointValues, ComputePlottedAs<false, false, false>, nullptr},
    {Method::kPlottedPolarPoint, ComputePlottedAs<true, true, true>, FlattenParameterTwoDoubles},
    {Method::kPlottedPolarPointStoredRValueAngle, ComputePlottedAs<true, true, false>, FlattenParameterOneDouble},
    {Method::kPlottedPolarPointValueRStoredAngle, ComputePlottedAs<true, false, true>, FlattenParameterOneDouble},
    {Method::kPlottedPolarPointValues, ComputePlottedAs<true, false, false>, nullptr},
    {Method::kPlottedValue, ComputePlottedValue, nullptr},
    {Method::kPlottedStoredValue, ComputePlottedStoredValue, FlattenParameterOneDouble},
};

}  // namespace

// Meant for a point already known to be undefined, since a status of 0 would also yield the
// discontinuity text. The causes are tested in the order of the computation: first the value, then
// the axis, then the path's answer.
int WhyPointOnPathUndefined(const GObj* point) {
  double value = 0;
  const GObj* axis = nullptr;
  if (point->constraintIndex == Method::kPlottedValue) {
    if (!UsableValue(ParentObjectAt(point, 0), &value)) return kValueNotRealText;
    axis = ParentObjectAt(point, 1);
  } else {
    // Any method other than kPlottedValue is taken to store its value and to have the axis as
    // first parent.
    if (!ReadDataDouble(point, &value)) return kValueNotRealText;
    axis = ParentObjectAt(point, 0);
  }
  const PathInterfaceRecord* path = axis ? PathInterfaceOfObject(axis) : nullptr;
  if (!path || !path->PointAtNormalisedParameter) return kValueAtDiscontinuityText;
  int status = 0;
  PointD p{};
  path->PointAtNormalisedParameter(axis, &value, &status, &p);
  // Only status 2 means out of range. Every other status is reported as a discontinuity.
  return status == 2 ? kValueOutOfRangeText : kValueAtDiscontinuityText;
}

std::span<const MethodOps> AxisPointMethodOps() { return kAxisPointMethods; }
