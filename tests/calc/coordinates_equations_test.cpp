/*
 * Draws lines, circles and points at known places in a coordinate system and checks the equation
 * or coordinates written for them. The fixture turns system units into pixels, and the tests
 * construct a text object from a figure and a system. They then read it back as plain text, as the
 * number of the chosen alternative, or as one value slot. After a figure or a unit changes, the
 * text is checked once the objects involved are recomputed, parents first.
 */
#include "calc/coordinates_equations.h"

#include <gtest/gtest.h>

#include <string>

#include "calc/value_text.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "tests/calc/measurement_fixture.h"
#include "text/labels/labels.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace coordinates_equations_test {

using vmrtest::MeasurementTest;

constexpr double kOriginX = 200, kOriginY = 300, kUnit = 50;

class CoordinatesEquations : public MeasurementTest {
 protected:
  // With this precision at 0 the expected numbers carry no decimals, as in "y = 2x + 1"; the angle
  // in degrees still shows two, as in 45.00°.
  CoordinatesEquations() { sketch_.sketch()->preferences.precisions[2] = 0; }

  // Axes through the origin with the units given, and their rectangular system.
  GObj* System(double unitX = kUnit, double unitY = kUnit) {
    GObj* system = CoordinateSystem(kOriginX, kOriginY, unitX, unitY);
    SetGivenLabel(ParentObjectAt(system, 1), u"y", 0);
    return system;
  }
  // A point at (x, y) in the units of a system at the origin with the fixture's unit.
  GObj* At(double x, double y) { return Point(kOriginX + kUnit * x, kOriginY - kUnit * y); }

  // The text as plain text, minus signs written as hyphens.
  static std::string Plain(const GObj* object) { return Written(TextObjectPartOf(object)->tree); }
  // Writes twice: the first call has no buffer and returns the length, the second fills a string
  // of that size. A null tree gives "(none)", so a missing text shows up in the failure message.
  static std::string Written(const MfsNode* tree) {
    if (!tree) return "(none)";
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteDashAsMinus, kEncodingUtf16};
    std::string text(static_cast<size_t>(WriteMfs(tree, nullptr, &options)), '\0');
    WriteMfs(tree, text.data(), &options);
    return text;
  }
  // Compares the end alone, so whatever stands before the equation does not matter. The size is
  // tested first because the unsigned subtraction would wrap for a shorter text.
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  static std::string SlotText(GObj* object, int slot) {
    MfsNode* node = ValueSlotNode(TextObjectPartOf(object)->displayList, slot);
    return Written(node);
  }

  // Constructed before each test body and destroyed before the base fixture, so it covers
  // everything a test constructs.
  CoordinatesEquationsScope equations_;
};

// Slopes of 1 and -1 drop the digit, slope 0 drops the x term, and a vertical line turns to "x =
// 3". In the last case the intercept of 1e-11 counts as 0 and its term disappears.
TEST_F(CoordinatesEquations, ALineShowsItsEquationInTheShapeItsValuesCallFor) {
  GObj* system = System();
  struct Case {
    double x1, y1, x2, y2;
    const char* ends;
  } cases[] = {
      {0, 1, 1, 3, "y = 2x + 1"}, {0, 1, 1, 2, "y = x + 1"}, {0, 1, 1, 0, "y = -x + 1"},
      {0, 1, 4, 1, "y = 1"},      {3, 0, 3, 2, "x = 3"},     {0, 1e-11, 1, 2 + 1e-11, "y = 2x"},
  };
  for (const Case& c : cases) {
    GObj* line = Construct(Method::kLine, {At(c.x1, c.y1), At(c.x2, c.y2)});
    GObj* equation = Construct(Method::kLinearEquation, {line, system});
    ASSERT_TRUE(equation->defined);
    const std::string shown = Plain(equation);
    EXPECT_TRUE(EndsWith(shown, c.ends)) << shown << " for " << c.ends;
  }
}

TEST_F(CoordinatesEquations, TheEquationFollowsItsLineIntoAnotherShape) {
  GObj* system = System();
  GObj* end = At(1, 3);
  GObj* line = Construct(Method::kLine, {At(0, 1), end});
  GObj* equation = Construct(Method::kLinearEquation, {line, system});
  // Kept to show later that the same choice node is still in place and only its selection moved.
  MfsNode* choice = TextObjectPartOf(equation)->tree;
  EXPECT_TRUE(EndsWith(Plain(equation), "y = 2x + 1"));
  // The end goes to (2, 1), level with the other point at (0, 1), so the slope becomes 0.
  Move(end, kOriginX + kUnit * 2, kOriginY - kUnit);
  // The line comes first, since the equation is worked out from it.
  RecomputeGObj(line, nullptr, 0);
  RecomputeGObj(equation, nullptr, 0);
  EXPECT_TRUE(EndsWith(Plain(equation), "y = 1")) << Plain(equation);
  EXPECT_EQ(TextObjectPartOf(equation)->tree, choice) << "a change of shape chooses another alternative";
  EXPECT_EQ(ChoiceSelection(choice), 3);
}

// Alternative 4 is for a centre at the origin, 3 and 2 for one on the x or y axis, and 1 for one
// off both. The slots hold the centre with its sign turned: x = 2 reads " - 2" and y = -2 reads "
// + 2".
TEST_F(CoordinatesEquations, ACircleChoosesTheFormOfItsCentre) {
  GObj* system = System();
  struct Case {
    double cx, cy;
    int alternative;
    int slot;
    const char* value;
  } cases[] = {
      {0, 0, 4, 22, "1"},
      {2, 0, 3, 16, " - 2"},
      {2, 1, 1, 4, " - 1"},
      {0, -2, 2, 10, " + 2"},
  };
  for (const Case& c : cases) {
    GObj* circle = Construct(Method::kCircleByCentreAndPoint, {At(c.cx, c.cy), At(c.cx + 1, c.cy)});
    GObj* equation = Construct(Method::kQuadraticEquation, {circle, system});
    ASSERT_TRUE(equation->defined);
    EXPECT_EQ(ChoiceSelection(TextObjectPartOf(equation)->tree), c.alternative) << c.cx << ", " << c.cy;
    EXPECT_EQ(SlotText(equation, c.slot), c.value);
  }
}

// The radius of 50 pixels is 50 / 50 = 1 unit across but 50 / 25 = 2 units up, hence the two
// different values.
TEST_F(CoordinatesEquations, UnequalUnitsShowAnEllipse) {
  GObj* system = System(50, 25);
  GObj* circle =
      Construct(Method::kCircleByCentreAndPoint, {Point(kOriginX, kOriginY), Point(kOriginX + 50, kOriginY)});
  GObj* equation = Construct(Method::kQuadraticEquation, {circle, system});
  EXPECT_EQ(ChoiceSelection(TextObjectPartOf(equation)->tree), 5);
  EXPECT_EQ(SlotText(equation, 31), "1");
  EXPECT_EQ(SlotText(equation, 34), "2");
}

TEST_F(CoordinatesEquations, CoordinatesAndPolarCoordinatesOfAPoint) {
  GObj* system = System();
  GObj* p = At(2, -3);
  EXPECT_TRUE(EndsWith(Plain(Construct(Method::kCoordinates, {p, system})), "(2, -3)"));
  // The second argument is the angle unit: 0 for radians, 1 for degrees. The point (1, 1) lies at
  // π/4, which is 45°.
  SetUnits(0, 0);
  GObj* q = At(1, 1);
  GObj* polar = Construct(Method::kPolarCoordinates, {q, system});
  EXPECT_NE(Plain(polar).find("π/4"), std::string::npos) << Plain(polar);
  // Another angle unit rebuilds the text with that unit.
  SetUnits(0, 1);
  RecomputeGObj(polar, nullptr, 0);
  EXPECT_NE(Plain(polar).find("45.00°"), std::string::npos) << Plain(polar);
}

// A difference of 5e-11 is near enough and gives exactly the first argument; at 2e-10 the second
// comes back unchanged.
TEST_F(CoordinatesEquations, SnappingReplacesOnlyNearValues) {
  EXPECT_EQ(SnapToValue(1, 1 + 5e-11), 1);
  EXPECT_EQ(SnapToValue(0, -5e-11), 0);
  EXPECT_EQ(SnapToValue(1, 1 + 2e-10), 1 + 2e-10);
}

}  // namespace coordinates_equations_test
