// What the Graph menu builds: a coordinate system from nothing (placed, sized and fitted), hiding and showing
// it with the points that serve only it, plotted points and their coordinate edits, and the plottable domain
// of a path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/graph_building.h"
#include "kinds/graphs/grid_forms.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/kinds/kinds_fixture.h"

namespace graph_building_test {

using vmrtest::KindsTest;

// Runs the menu operations on the fixture's sketch with a window of known size, since that size
// decides where a new system's origin lies and whether its unit must shrink. Most tests check a
// result and then undo it, so the undo log is exercised along with the building.
class GraphBuildingTest : public KindsTest {
 protected:
  // 756 pixels put the centre at 378, which leaves 378 pixels to each side for the fitting cases.
  GraphBuildingTest() { SetWindow(756, 756); }

  void SetWindow(int16_t width, int16_t height) { sketch_.sketch()->windowRect = {0, 0, width, height}; }
  // Sets the sketch's preference by number; 0 is the pixel unit, and the tests of default sizes
  // depend on which one is in force.
  void SetDistanceUnit(int unit) { sketch_.sketch()->preferences.distanceUnit = unit; }
  std::vector<GObj*> Objects() const { return sketch_.ListOrder(); }
  static int Count(const std::vector<GObj*>& objects, uint32_t classIndex) {
    int n = 0;
    for (const GObj* o : objects) n += o->classIndex == classIndex ? 1 : 0;
    return n;
  }
};

TEST_F(GraphBuildingTest, DefiningFromNothingBuildsSixObjectsAsOneUndoStep) {
  SetDistanceUnit(0);
  GObj* system = CreateCoordinateSystem(0, kGridSquare, 0, 0, 1, 1, -1, -1);
  ASSERT_NE(system, nullptr);
  const std::vector<GObj*> objects = Objects();
  // Origin, two unit points, two axes and the system itself. The list order is relied on below:
  // the origin comes first and the horizontal unit point second.
  ASSERT_EQ(objects.size(), 6u);
  EXPECT_EQ(Count(objects, ObjClass::kPoint), 3);
  EXPECT_EQ(Count(objects, ObjClass::kAxis), 2);
  EXPECT_EQ(CurrentCoordinateSystem(), system);
  EXPECT_EQ(system->lineStyle, 2);
  EXPECT_EQ(system->lineWeight, 0);

  // The origin at the window's centre, the unit one default unit (a pixel unit: 10) to its right, the
  // vertical unit point hidden.
  GObj* origin = objects[0];
  EXPECT_EQ(origin->genus, Genus::kOriginPoint);
  EXPECT_DOUBLE_EQ(At(origin).x, 378);
  EXPECT_DOUBLE_EQ(At(origin).y, 378);
  EXPECT_DOUBLE_EQ(At(objects[1]).x, 388);
  int hiddenPoints = 0;
  // The whole && expression is the condition of the ?:, so a hidden axis or system would not be
  // counted, only hidden points.
  for (GObj* o : objects) hiddenPoints += o->classIndex == ObjClass::kPoint && o->hiddenState != kShown ? 1 : 0;
  EXPECT_EQ(hiddenPoints, 1);
  EXPECT_NEAR(CoordinateSystemOf(system).unitX, 10, 1e-9);
  EXPECT_NEAR(CoordinateSystemOf(system).unitY, 10, 1e-9);

  // An argument of 1 undoes and 0 redoes. A single undo has to empty the sketch and also clear the
  // current system, which must not be left naming a removed object.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(Objects().empty());
  EXPECT_EQ(CurrentCoordinateSystem(), nullptr);
}

TEST_F(GraphBuildingTest, TheDefaultUnitIsTheDistanceUnitRaisedToTenPixels) {
  struct Case {
    int unit;
    double pixels;
  };
  // A pixel unit is raised to 10 pixels, while the other two units are expected at their own pixel
  // length.
  for (const Case& c : {Case{0, 10.0}, Case{1, DistanceUnitPixelLength(1)}, Case{2, DistanceUnitPixelLength(2)}}) {
    SetDistanceUnit(c.unit);
    GObj* system = CreateCoordinateSystem(0, kGridSquare, 0, 0, 0, 1, -1, -1);
    ASSERT_NE(system, nullptr) << c.unit;
    EXPECT_NEAR(CoordinateSystemOf(system).unitX, c.pixels, 1e-9) << c.unit;
    // Removes the system again so that the next unit is tried in an empty sketch.
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  }
}

TEST_F(GraphBuildingTest, FittingMakesRoomForWhatMustShow) {
  SetDistanceUnit(1);  // about 37.8 pixels, ten units to each side of a 756-pixel view
  const double u = DistanceUnitPixelLength(1);
  struct Case {
    double x, y;
    uint32_t form;
    double unitX, unitY;
  };
  // What must show gets a tenth of margin. For (100, 1) the x unit shrinks to 378 / (100 * 1.1)
  // while y keeps its unit, so the form becomes rectangular. For (5, 12) the larger coordinate
  // governs, 378 / (12 * 1.1), and both units shrink together so the grid stays square.
  const Case cases[] = {
      {100, 1, kGridRectangular, 378 / 110.0, u},  // the needed ratio exceeds 10
      {5, 12, kGridSquare, 378 / 13.2, 378 / 13.2},
      {3, 4, kGridSquare, u, u},  // it shows already
  };
  for (const Case& c : cases) {
    // A square grid is asked for in each case, so a rectangular result comes from the fitting
    // alone.
    GObj* system = CreateCoordinateSystem(0, kGridSquare, 0, 0, 0, 1, c.x, c.y);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(CoordinateSystemOf(system).gridForm, c.form) << c.x << ", " << c.y;
    EXPECT_NEAR(CoordinateSystemOf(system).unitX, c.unitX, 1e-9) << c.x << ", " << c.y;
    EXPECT_NEAR(CoordinateSystemOf(system).unitY, c.unitY, 1e-9) << c.x << ", " << c.y;
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  }
}

TEST_F(GraphBuildingTest, HidingTakesThePointsThatServeOnlyTheSystemAndShowingBringsThemBack) {
  GObj* system = CreateCoordinateSystem(0, kGridSquare, 0, 0, 0, 1, -1, -1);
  ASSERT_NE(system, nullptr);
  const std::vector<GObj*> objects = Objects();
  GObj* origin = objects[0];
  GObj* unit = objects[1];
  // A segment from the origin keeps the origin shown.
  GObj* other = Point(0, 0);
  // Makes the origin a parent of something outside the system, which is what keeps it from being
  // hidden along with the unit point.
  GObj* segment = Construct(Method::kSegment, {origin, other});
  // Selects an object the hiding doesn't touch, to show that the selection isn't simply cleared.
  SelectGObj(other);

  // The second argument is the state wanted: 0 hides the system and 1 shows it.
  ASSERT_EQ(SetCoordinateSystemHidden(system, 0), kResultOk);
  EXPECT_NE(system->hiddenState, kShown);
  EXPECT_NE(unit->hiddenState, kShown);
  EXPECT_EQ(origin->hiddenState, kShown);
  EXPECT_EQ(CoordinateSystemAxesShown(system), 0);
  EXPECT_EQ(sketch_.sketch()->selectionHead, other);  // the selection outside stays

  ASSERT_EQ(SetCoordinateSystemHidden(system, 1), kResultOk);
  EXPECT_EQ(system->hiddenState, kShown);
  EXPECT_EQ(unit->hiddenState, kShown);
  EXPECT_EQ(CoordinateSystemAxesShown(system), 1);
  // One undo hides them again.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // Only the showing has been undone; the earlier hiding is an entry of its own and stays in
  // force.
  EXPECT_NE(system->hiddenState, kShown);
  (void)segment;
}

TEST_F(GraphBuildingTest, ChangingModeConvertsTypedCoordinates) {
  struct Case {
    int toMode;  // 1 rectangular, 0 polar
    int angleUnit;
    double a, b, wantA, wantB;
  };
  const double pi = std::numbers::pi;
  // Angle unit 0 is radians and 1 degrees. The expected angles differ in range too: the radian
  // case below the x axis gives 7 pi / 4, a positive angle, while the degree case gives -90.
  const Case cases[] = {
      {0, 0, -1, 0, 1, pi},    {0, 0, 1, -1, std::sqrt(2.0), 7 * pi / 4},
      {0, 1, 0, 2, 2, 90},     {0, 1, 0, -2, 2, -90},
      {1, 0, 2, pi / 2, 0, 2}, {1, 1, 2, 180, -2, 0},
  };
  for (const Case& c : cases) {
    PlotPointsRequest request{};
    request.mode = c.toMode;
    // The previous mode is set to the opposite one so that the call sees a change to convert. It
    // is brought level with the mode afterwards, which keeps a later call from converting the same
    // numbers twice.
    request.previousMode = 1 - c.toMode;
    request.coordinates[0].number = c.a;
    request.coordinates[1].number = c.b;
    PlotPointsDialogChanged(&request, c.angleUnit);
    // The tolerance is needed because the cosine of a rounded pi / 2 is not exactly 0.
    EXPECT_NEAR(request.coordinates[0].number, c.wantA, 1e-12) << c.a << ", " << c.b;
    EXPECT_NEAR(request.coordinates[1].number, c.wantB, 1e-12) << c.a << ", " << c.b;
    EXPECT_EQ(request.previousMode, c.toMode);
  }
}

TEST_F(GraphBuildingTest, PlottingAPointUsesTheSystemAndAnEditIsUndone) {
  SetDistanceUnit(0);
  PlotPointsRequest request;
  InitPlotPointsRequest(&request, 0, 0);
  request.coordinates[0].number = 2;
  request.coordinates[1].number = -3;
  // The sketch is still empty here, so plotting the point also has to build a coordinate system
  // and make it current.
  GObj* point = CreatePlottedPoint(request, 0);
  ASSERT_NE(point, nullptr);
  GObj* system = CurrentCoordinateSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(point->constraintIndex, Method::kPlottedPoint);
  // The origin and unit are copied out before the edit, so all later positions are measured
  // against the same values.
  const PointD origin{CoordinateSystemOf(system).originX, CoordinateSystemOf(system).originY};
  const double unit = CoordinateSystemOf(system).unitX;
  EXPECT_NEAR(At(point).x, origin.x + 2 * unit, 1e-9);
  // The y coordinate is -3, which lies below the origin and therefore at a larger screen y.
  EXPECT_NEAR(At(point).y, origin.y + 3 * unit, 1e-9);
  EXPECT_EQ(sketch_.sketch()->selectionHead, point);

  // Editing it as polar (2, 90 degrees) then undoing puts back (2, -3).
  PlotPointsRequest edit = request;
  edit.mode = 0;
  edit.coordinates[0].number = 2;
  edit.coordinates[1].number = 90;
  edit.editing = point;
  // The edit returns the same object with another construction method, not a replacement, so
  // whatever refers to the point keeps its parent.
  ASSERT_EQ(CreatePlottedPoint(edit, 1), point);
  EXPECT_EQ(point->constraintIndex, Method::kPlottedPolarPoint);
  EXPECT_NEAR(At(point).x, origin.x, 1e-9);
  EXPECT_NEAR(At(point).y, origin.y - 2 * unit, 1e-9);
  // This undoes the edit alone: the point survives with its first method and position, and the
  // redo after it brings the polar method back.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(point->constraintIndex, Method::kPlottedPoint);
  EXPECT_NEAR(At(point).x, origin.x + 2 * unit, 1e-9);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(point->constraintIndex, Method::kPlottedPolarPoint);
}

// Values are positions along the path, 0 at the first end and 1 at the second. Both ends belong to
// the domain, while -0.1 and 2.5 fall outside.
TEST_F(GraphBuildingTest, ASegmentsDomainHoldsItsEndsOnly) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  struct Case {
    double value;
    int inside;
  };
  for (const Case& c : {Case{0, 1}, Case{0.5, 1}, Case{1, 1}, Case{2.5, 0}, Case{-0.1, 0}})
    EXPECT_EQ(ValueInPathDomain(c.value, segment, nullptr), c.inside) << c.value;
  // A line has no ends: every value.
  GObj* line = Construct(Method::kLine, {Point(0, 0), Point(100, 0)});
  EXPECT_EQ(ValueInPathDomain(2.5, line, nullptr), 1);
}

}  // namespace graph_building_test
