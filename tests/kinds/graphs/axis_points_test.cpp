// The points of coordinate systems: second unit points, plotted points and values plotted on an axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_points.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "tests/kinds/kinds_fixture.h"

namespace axis_points_test {

using vmrtest::KindsTest;

// Stands in as the measurement class's value reader: the number is copied bytewise from the
// object's class part, and NaN answers 0, meaning no value. An infinity still answers 1, so a
// point that refuses HUGE_VAL must do so after the value has been read.
int StoredValue(const GObj* object, double* out) {
  std::memcpy(out, ClassPartOf(object), sizeof *out);
  return std::isnan(*out) ? 0 : 1;
}

// Each test starts from the same system with unequal units, 40 pixels across and 20 up, so a
// mix-up of the two axes shows in the expected positions. Measurements are faked: Value stores a
// number in an object and StoredValue hands it back to the constructions under test.
class AxisPointsTest : public KindsTest {
 protected:
  AxisPointsTest() {
    GObjClass row = GObjClassOf(ObjClass::kMeasurement);
    // Leaves room for one double behind the object header. Value and StoredValue copy exactly that
    // many bytes there, so a smaller size would let them run past the object.
    row.ObjectSize = sizeof(GObj) + sizeof(double);
    row.ObjectValue = StoredValue;
    values_.emplace(ObjClass::kMeasurement, row);
    // Origin (100, 200); x unit 40 by a unit point, y unit 20 by a free second unit point.
    origin_ = Point(100, 200);
    unitX_ = Construct(Method::kUnitPointHorizontal, {origin_}, {40});
    horizontal_ = Construct(Method::kAxisByUnitPoint, {origin_, unitX_});
    // Its parent is the horizontal unit point, not the origin; the 20 pixels are laid off upwards
    // from the origin, to (100, 180).
    unitY_ = Construct(Method::kUnitPointRectangular, {unitX_}, {20});
    vertical_ = Construct(Method::kAxisByUnitPoint, {origin_, unitY_});
    AxisInitPair up{0, 0};
    InitAxisData(vertical_, &up);
    // Construct has already computed the axis with its initial data, so it is computed again after
    // the data is replaced and before the coordinate system is built on it.
    RecomputeGObj(vertical_, nullptr, 0);
    system_ = Construct(Method::kCoordinateSystem, {horizontal_, vertical_});
  }
  // Adds a measurement without parents whose number is written straight into its class part.
  // Value(NAN) gives one that reports no value.
  GObj* Value(double v) {
    GObj* value = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureAbscissa, Genus::kDistanceMeasurement);
    std::memcpy(ClassPartOf(value), &v, sizeof v);
    return value;
  }
  // The assertion on the defined flag leaves only this helper, so a calling test goes on with its
  // next expectation.
  static void ExpectAt(const GObj* point, double x, double y) {
    ASSERT_EQ(point->defined, 1);
    EXPECT_NEAR(At(point).x, x, 1e-9);
    EXPECT_NEAR(At(point).y, y, 1e-9);
  }
  // Optional because the constructor edits the row before installing it; the member then holds the
  // installer for the life of the fixture.
  std::optional<GObjClassRowInstaller> values_;
  GObj *origin_, *unitX_, *horizontal_, *unitY_, *vertical_, *system_;
};

TEST_F(AxisPointsTest, SecondUnitPointsStandAcrossTheFirst) {
  ExpectAt(unitY_, 100, 180);
  ASSERT_EQ(system_->defined, 1);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitY, 20);
  // The square variants take the horizontal unit as their distance: 200 - 40 = 160. The
  // rectangular ones use their own stored number, 200 - 25 = 175.
  ExpectAt(Construct(Method::kUnitPointSquare, {unitX_}), 100, 160);
  ExpectAt(Construct(Method::kUnitPointSquareOnAxes, {horizontal_}), 100, 160);
  ExpectAt(Construct(Method::kUnitPointRectangularOnAxes, {horizontal_}, {25}), 100, 175);
  // Across the vertical axis the point goes to the right of the origin, 100 + 25 = 125, and keeps
  // the origin's height.
  ExpectAt(Construct(Method::kUnitPointRectangularOnAxes, {vertical_}, {25}), 125, 200);
}

// The value parents come first, in the order of their coordinates, and the coordinate system after them: the
// order the constructions' parent templates accept.
TEST_F(AxisPointsTest, PlottedPointsTakeStoredAndMeasuredCoordinatesInOrder) {
  // Checks the parents' genera against the method before constructing, so a wrong parent order is
  // reported even if the construction would accept it. The check is non-fatal because the lambda
  // returns an object.
  const auto plotted = [this](ConstraintIndex method, std::initializer_list<GObj*> parents,
                              std::initializer_list<double> data = {}) {
    std::vector<GenusIndex> genera;
    for (GObj* parent : parents) genera.push_back(parent->genus);
    EXPECT_EQ(CheckParentGenera(genera, method), 1) << ToU32(method);
    return Construct(method, parents, data);
  };
  // Screen y grows downwards: x = 100 + 2 * 40 = 180 and y = 200 - 3 * 20 = 140.
  ExpectAt(plotted(Method::kPlottedPoint, {system_}, {2, 3}), 180, 140);
  // The lone stored number is x here although the measured y is the first parent; in the next case
  // the roles are exchanged.
  ExpectAt(plotted(Method::kPlottedPointStoredXValueY, {Value(3), system_}, {2}), 180, 140);
  ExpectAt(plotted(Method::kPlottedPointValueXStoredY, {Value(2), system_}, {3}), 180, 140);
  ExpectAt(plotted(Method::kPlottedPointValues, {Value(2), Value(3), system_}), 180, 140);
  // The radius is scaled by the unit of each axis, so radius 2 at a right angle rises 2 * 20 = 40
  // pixels, while radius 2 at angle 0 reaches 2 * 40 = 80 pixels to the right.
  ExpectAt(plotted(Method::kPlottedPolarPoint, {system_}, {2, M_PI / 2}), 100, 160);
  ExpectAt(plotted(Method::kPlottedPolarPointStoredRValueAngle, {Value(0), system_}, {2}), 180, 200);
  ExpectAt(plotted(Method::kPlottedPolarPointValueRStoredAngle, {Value(2), system_}, {M_PI / 2}), 100, 160);
  ExpectAt(plotted(Method::kPlottedPolarPointValues, {Value(2), Value(0), system_}), 180, 200);
  EXPECT_EQ(plotted(Method::kPlottedPointValues, {Value(2), Value(NAN), system_})->defined, 0);
  // StoredValue reports the infinity as a usable value, unlike the NaN above, yet the point still
  // has to end up undefined.
  EXPECT_EQ(plotted(Method::kPlottedPointValues, {Value(HUGE_VAL), Value(1), system_})->defined, 0);
}

TEST_F(AxisPointsTest, ValuesPlottedOnAnAxisLieAtThatValue) {
  // The value counts in units of the axis from the origin: 100 + 1.5 * 40 = 160, and on the
  // vertical axis 200 - 2 * 20 = 160.
  ExpectAt(Construct(Method::kPlottedStoredValue, {horizontal_}, {1.5}), 160, 200);
  ExpectAt(Construct(Method::kPlottedValue, {Value(2), vertical_}), 100, 160);
  GObj* invalid = Construct(Method::kPlottedValue, {Value(NAN), vertical_});
  EXPECT_EQ(invalid->defined, 0);
  EXPECT_EQ(WhyPointOnPathUndefined(invalid), kValueNotRealText);
}

TEST_F(AxisPointsTest, AFreeUnitPointAcrossAnAxisStaysOnItsSideOfTheOrigin) {
  GObj* unit = Construct(Method::kUnitPointRectangularOnAxes, {horizontal_}, {25});
  // Only the distance across the axis is taken from the drag: the 30 pixels sideways are dropped
  // and the 50 pixels upwards kept.
  Drag(unit, 130, 150);
  ExpectAt(unit, 100, 150);
  // A drag past the origin stops 0.1 pixel short of it, at 199.9, so the unit neither becomes zero
  // nor changes sign.
  Drag(unit, 100, 260);
  ExpectAt(unit, 100, 199.9);
}

}  // namespace axis_points_test
