// Coordinate systems: the compute from two axes, the grid-step rule, the grid hit test, snapping to the
// grid, the search for an object's coordinate system and the class-data record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "tests/kinds/kinds_fixture.h"

namespace coordinate_systems_test {

using vmrtest::KindsTest;

// System builds the geometry that the hit, snap and search tests work on. Read and Write call the
// class's FlattenData directly with a record in memory on one side and the object on the other, so
// a record can be tested without a whole document.
class CoordinateSystemsTest : public KindsTest {
 protected:
  // Axes through (200, 300) with the given units, and their system in the form.
  GObj* System(double unitX, double unitY, uint32_t form) {
    // Both axes share this one point as their first parent. The unit points are free points, so a
    // test can drag them. Calling System again leaves the earlier objects in the sketch and points
    // horizontal_ and vertical_ at the newest axes.
    GObj* origin = Point(200, 300);
    horizontal_ = Construct(Method::kAxisByUnitPoint, {origin, Point(200 + unitX, 300)});
    vertical_ = Construct(Method::kAxisByUnitPoint, {origin, Point(200, 300 - unitY)});
    AxisInitPair up{0, 0};
    InitAxisData(vertical_, &up);
    RecomputeGObj(vertical_, nullptr, 0);
    GObj* system = Construct(Method::kCoordinateSystem, {horizontal_, vertical_});
    CoordinateSystemInitPair pair{form, 0};
    InitCoordinateSystemData(system, &pair);
    // The grid steps depend on the form, so the system is computed again once the form has been
    // set.
    RecomputeGObj(system, nullptr, 0);
    return system;
  }
  // The size of the body is passed as the record length, so a test picks the edition, or a damaged
  // record, by the number of bytes it gives.
  static ResultCode Read(GObj* system, std::vector<uint8_t> body) {
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.formatVersion = 5;
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, system};
    return GObjClassOf(ObjClass::kCoordinateSystem).FlattenData(&c);
  }
  // The caller sizes the body beforehand: its length is handed over as the room in the record and
  // the bytes are written in place.
  static ResultCode Write(GObj* system, std::vector<uint8_t>& body, uint32_t formatVersion) {
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.formatVersion = formatVersion;
    c.source = {kFlattenSideObject, 0, nullptr, nullptr, system};
    c.target = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    return GObjClassOf(ObjClass::kCoordinateSystem).FlattenData(&c);
  }
  GObj* horizontal_ = nullptr;
  GObj* vertical_ = nullptr;
};

// The step is a multiple or fraction of the unit that gives a usable spacing: 50 units of 1, half
// a unit of 100, 5 units of 10 and 2 units of 30.
TEST_F(CoordinateSystemsTest, GridStepsClimbOrDescendTheLadderOfTheUnit) {
  struct Case {
    double unit;
    uint32_t form;
    double step;
  } cases[] = {{1, kGridRectangular, 50}, {100, kGridRectangular, 50}, {10, kGridPolar, 50}, {30, kGridSquare, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << " form " << c.form);
    GObj* system = System(c.unit, c.unit, c.form);
    ASSERT_EQ(system->defined, 1);
    EXPECT_DOUBLE_EQ(CoordinateSystemOf(system).gridStepX, c.step);
    EXPECT_DOUBLE_EQ(CoordinateSystemOf(system).gridStepY, c.step);
    // The bounds are wide and don't shrink with the unit, as the same left edge is expected in
    // each case.
    EXPECT_EQ(system->bounds.left, -20000);
  }
}

TEST_F(CoordinateSystemsTest, SystemFollowsItsAxesAndIsUndefinedWithEitherUndefined) {
  GObj* system = System(40, 20, kGridRectangular);
  // A reference into the object, not a copy, so the checks after the drag read the recomputed
  // state.
  const CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  EXPECT_DOUBLE_EQ(c.originX, 200);
  EXPECT_DOUBLE_EQ(c.unitX, 40);
  EXPECT_DOUBLE_EQ(c.unitY, 20);
  EXPECT_EQ(c.wasDefined, 1u);
  // The vertical unit point below the origin undoes the vertical axis, and with it the system.
  GObj* unitPoint = ParentObjectAt(vertical_, 1);
  // Screen y 320 is below the origin at 300, which would make the vertical unit negative.
  Drag(unitPoint, 200, 320);
  EXPECT_EQ(vertical_->defined, 0);
  EXPECT_EQ(system->defined, 0);
  EXPECT_EQ(c.wasDefined, 0u);
}

// A hit needs both coordinates close to a crossing; being on a grid line is not enough. An offset
// of 2 pixels is accepted and one of 6 is refused.
TEST_F(CoordinateSystemsTest, RectangularGridIsHitOnlyNearItsCrossings) {
  GObj* system = System(50, 50, kGridRectangular);                    // steps 50
  EXPECT_EQ(HitTestCoordinateSystem(200 + 50, 300 + 25, system), 0);  // on a line, midway between crossings
  // This is (252, 252), with the nearest crossing at (250, 250).
  EXPECT_EQ(HitTestCoordinateSystem(200 + 52, 300 - 48, system), 1);  // 2 pixels from a crossing both ways
  EXPECT_EQ(HitTestCoordinateSystem(200 + 100, 300 + 100, system), 1);
  EXPECT_EQ(HitTestCoordinateSystem(200 + 56, 300, system), 0);
  // Far crossings are found in whole steps.
  EXPECT_EQ(HitTestCoordinateSystem(200 + 29750, 300, system), 1);
  // 29725 / 50 = 594.5, midway between two crossings, while 29750 above is exactly 595 steps.
  EXPECT_EQ(HitTestCoordinateSystem(200 + 29725, 300, system), 0);
}

TEST_F(CoordinateSystemsTest, PolarGridIsHitNearRingsOnItsSpokes) {
  GObj* system = System(50, 50, kGridPolar);
  const double step = CoordinateSystemOf(system).gridStepY;
  // With a step of 0 the ring tests below would all probe the origin and prove nothing.
  ASSERT_GT(step, 0);
  const int ring = static_cast<int>(step);
  EXPECT_EQ(HitTestCoordinateSystem(static_cast<int16_t>(200 + ring), 300, system), 1);
  EXPECT_EQ(HitTestCoordinateSystem(200, static_cast<int16_t>(300 - ring), system), 1);
  // Sine and cosine of 45 degrees. For a step of 50 this rounds 35.36 to 35, a radius of about
  // 49.5, so the hit test has to tolerate the half pixel lost.
  const int diagonal = static_cast<int>(std::lround(step * 0.7071067811865));
  EXPECT_EQ(HitTestCoordinateSystem(static_cast<int16_t>(200 + diagonal), static_cast<int16_t>(300 + diagonal), system),
            1);
  // Still on a spoke, but halfway between the origin and the first ring.
  EXPECT_EQ(HitTestCoordinateSystem(static_cast<int16_t>(200 + ring / 2), 300, system), 0);
}

TEST_F(CoordinateSystemsTest, SnapsToWholeUnitsOrToPolarRadiiAndSpokes) {
  GObj* square = System(40, 40, kGridSquare);
  // Each coordinate is rounded to whole units by itself: 0.6 becomes 1 unit to the right, x = 240,
  // and 1.3 becomes 1 unit up, y = 260.
  PointD p{200 + 0.6 * 40, 300 - 1.3 * 40};
  SnapToGrid(square, &p);
  EXPECT_DOUBLE_EQ(p.x, 240);
  EXPECT_DOUBLE_EQ(p.y, 260);

  GObj* polar = System(40, 40, kGridPolar);
  // The point lies 0.4 * sqrt(2), about 0.57 units, from the origin, so the radius rounds to 1 and
  // the direction stays on the diagonal spoke.
  PointD q{200 + 0.4 * 40, 300 + 0.4 * 40};
  SnapToGrid(polar, &q);
  EXPECT_NEAR(q.x, 200 + 0.7071067811865 * 40, 1e-9);
  EXPECT_NEAR(q.y, 300 + 0.7071067811865 * 40, 1e-9);
  // The origin has no direction to round, and it must stay exactly in place instead of moving out
  // to the first ring.
  PointD origin{200, 300};
  SnapToGrid(polar, &origin);
  EXPECT_EQ(origin.x, 200);
  EXPECT_EQ(origin.y, 300);
}

TEST_F(CoordinateSystemsTest, FindsTheOneSystemOfAnAxisOrItsOrigin) {
  GObj* system = System(40, 40, kGridSquare);
  EXPECT_EQ(FindCoordinateSystem(system), system);
  EXPECT_EQ(FindCoordinateSystem(horizontal_), system);
  EXPECT_EQ(FindCoordinateSystem(ParentObjectAt(horizontal_, 0)), system);
  // A second system on the same axes makes the search from an axis ambiguous, which answers null
  // rather than one of the two. A system given directly is still its own answer.
  GObj* other = Construct(Method::kCoordinateSystem, {horizontal_, vertical_});
  EXPECT_EQ(FindCoordinateSystem(horizontal_), nullptr);
  EXPECT_EQ(FindCoordinateSystem(other), other);
}

TEST_F(CoordinateSystemsTest, ClassDataRecordReadsChecksAndWritesBothEditions) {
  GObj* system = System(40, 40, kGridSquare);
  // The first two bytes hold the form, low byte first, and the dotted flag follows them in the
  // eight-byte edition.
  EXPECT_EQ(Read(system, {2, 0, 1, 0, 0, 0, 0, 0}), kResultOk);
  EXPECT_EQ(CoordinateSystemOf(system).gridForm, kGridRectangular);
  EXPECT_EQ(CoordinateSystemOf(system).dottedGrid, 1u);
  EXPECT_EQ(CoordinateSystemStyleCaps(system), 0x12u);
  // The two-byte edition has no dotted flag, so reading it must also clear the flag set by the
  // record before.
  EXPECT_EQ(Read(system, {0, 0}), kResultOk);
  EXPECT_EQ(CoordinateSystemOf(system).gridForm, kGridPolar);
  EXPECT_EQ(CoordinateSystemOf(system).dottedGrid, 0u);
  // The same bad form 7 gets different codes in the two editions: a damaged record in two bytes, a
  // value out of range in eight.
  EXPECT_EQ(Read(system, {7, 0}), kFlattenRecordDamaged);
  EXPECT_EQ(Read(system, {7, 0, 0, 0, 0, 0, 0, 0}), kFlattenValueOutOfRange);
  EXPECT_EQ(Read(system, {1, 0, 0, 0}), kFlattenValueOutOfRange);
  // One byte too many has its own result code. The form found afterwards is 1, so neither 7 from
  // the refused records remains.
  EXPECT_EQ(Read(system, {1, 0, 5, 0, 0, 0, 0, 0, 9}), kResultRecordLong);
  EXPECT_EQ(CoordinateSystemOf(system).dottedGrid, 0u);
  EXPECT_EQ(CoordinateSystemOf(system).gridForm, kGridPolar + 1);

  // The filler differs from each expected byte, so a byte that the writer skips shows up in the
  // comparison.
  std::vector<uint8_t> body(8, 0xEE);
  EXPECT_EQ(Write(system, body, 5), kResultOk);
  EXPECT_EQ(body, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  // Format version 4 gets the two-byte edition, the one read above, and thus carries the form
  // without the dotted flag.
  std::vector<uint8_t> old(2, 0xEE);
  EXPECT_EQ(Write(system, old, 4), kResultOk);
  EXPECT_EQ(old, (std::vector<uint8_t>{1, 0}));
}

}  // namespace coordinate_systems_test
