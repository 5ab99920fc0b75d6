// The points of coordinate systems: second unit points, plotted points and values plotted on an axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_points.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "tests/kinds/kinds_fixture.h"

namespace axis_points_test {

using vmrtest::KindsTest;

int StoredValue(const GObj* object, double* out) {
  std::memcpy(out, ClassPartOf(object), sizeof *out);
  return std::isnan(*out) ? 0 : 1;
}

class AxisPointsTest : public KindsTest {
 protected:
  AxisPointsTest() {
    GObjClass row = GObjClassOf(ObjClass::kMeasurement);
    row.ObjectSize = sizeof(GObj) + sizeof(double);
    row.ObjectValue = StoredValue;
    values_.emplace(ObjClass::kMeasurement, row);
    // Origin (100, 200); x unit 40 by a unit point, y unit 20 by a free second unit point.
    origin_ = Point(100, 200);
    unitX_ = Construct(Method::kUnitPointHorizontal, {origin_}, {40});
    horizontal_ = Construct(Method::kAxisByUnitPoint, {origin_, unitX_});
    unitY_ = Construct(Method::kUnitPointRectangular, {unitX_}, {20});
    vertical_ = Construct(Method::kAxisByUnitPoint, {origin_, unitY_});
    AxisInitPair up{0, 0};
    InitAxisData(vertical_, &up);
    RecomputeGObj(vertical_, nullptr, 0);
    system_ = Construct(Method::kCoordinateSystem, {horizontal_, vertical_});
  }
  GObj* Value(double v) {
    GObj* value = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureAbscissa, Genus::kDistanceMeasurement);
    std::memcpy(ClassPartOf(value), &v, sizeof v);
    return value;
  }
  static void ExpectAt(const GObj* point, double x, double y) {
    ASSERT_EQ(point->defined, 1);
    EXPECT_NEAR(At(point).x, x, 1e-9);
    EXPECT_NEAR(At(point).y, y, 1e-9);
  }
  std::optional<GObjClassRowInstaller> values_;
  GObj *origin_, *unitX_, *horizontal_, *unitY_, *vertical_, *system_;
};

TEST_F(AxisPointsTest, SecondUnitPointsStandAcrossTheFirst) {
  ExpectAt(unitY_, 100, 180);
  ASSERT_EQ(system_->defined, 1);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitY, 20);
  ExpectAt(Construct(Method::kUnitPointSquare, {unitX_}), 100, 160);
  ExpectAt(Construct(Method::kUnitPointSquareOnAxes, {horizontal_}), 100, 160);
  ExpectAt(Construct(Method::kUnitPointRectangularOnAxes, {horizontal_}, {25}), 100, 175);
  ExpectAt(Construct(Method::kUnitPointRectangularOnAxes, {vertical_}, {25}), 125, 200);
}

TEST_F(AxisPointsTest, PlottedPointsTakeStoredAndMeasuredCoordinatesInOrder) {
  ExpectAt(Construct(Method::kPlottedPoint, {system_}, {2, 3}), 180, 140);
  ExpectAt(Construct(Method::kPlottedPointStoredXValueY, {system_, Value(3)}, {2}), 180, 140);
  ExpectAt(Construct(Method::kPlottedPointValueXStoredY, {system_, Value(2)}, {3}), 180, 140);
  ExpectAt(Construct(Method::kPlottedPointValues, {system_, Value(2), Value(3)}), 180, 140);
  ExpectAt(Construct(Method::kPlottedPolarPoint, {system_}, {2, M_PI / 2}), 100, 160);
  EXPECT_EQ(Construct(Method::kPlottedPointValues, {system_, Value(2), Value(NAN)})->defined, 0);
  EXPECT_EQ(Construct(Method::kPlottedPointValues, {system_, Value(HUGE_VAL), Value(1)})->defined, 0);
}

TEST_F(AxisPointsTest, ValuesPlottedOnAnAxisLieAtThatValue) {
  ExpectAt(Construct(Method::kPlottedStoredValue, {horizontal_}, {1.5}), 160, 200);
  ExpectAt(Construct(Method::kPlottedValue, {Value(2), vertical_}), 100, 160);
  GObj* invalid = Construct(Method::kPlottedValue, {Value(NAN), vertical_});
  EXPECT_EQ(invalid->defined, 0);
  EXPECT_EQ(WhyPointOnPathUndefined(invalid), kValueNotRealText);
}

TEST_F(AxisPointsTest, AFreeUnitPointAcrossAnAxisStaysOnItsSideOfTheOrigin) {
  GObj* unit = Construct(Method::kUnitPointRectangularOnAxes, {horizontal_}, {25});
  Drag(unit, 130, 150);
  ExpectAt(unit, 100, 150);
  Drag(unit, 100, 260);
  ExpectAt(unit, 100, 199.9);
}

}  // namespace axis_points_test
