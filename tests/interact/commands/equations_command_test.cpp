/*
 * Checks the command that writes equations for selected lines and circles. System builds a
 * coordinate system from two axes; the command then joins each selected object with it into an
 * equation object that shows text. The text and equation scopes have to be in force for as long as
 * such objects exist, so the fixture destroys all objects before its members go.
 */
#include <gtest/gtest.h>

#include <vector>

#include "calc/coordinates_equations.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/construction_recipes.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace vmrtest {
namespace equations_command_test {

constexpr int kEquationKind = 46;

class EquationsCommandTest : public InteractTest {
 protected:
  void SetUp() override {
    ActivateCurrentSketch();
    BindCommandSlot(0, 0, kFirstMenuItemId, kEquationKind);
  }
  void TearDown() override {
    DeselectAll();
    // The log goes before the objects, which are then destroyed from the last to the first, so
    // that equations go before the lines and axes they depend on.
    DiscardUndoLog();
    // The texts go while the class that frees them is installed.
    const std::vector<GObj*> objects = sketch_.ListOrder();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) DestroyGObj(*it, 1, 1);
  }

  // Axes through (300, 300) with 50 pixels to the unit, and their system.
  GObj* System() {
    // Pixel rows count downwards, so the vertical unit point at y = 250 lies above the origin.
    GObj* origin = Point(300, 300);
    GObj* axes[2] = {Construct(Method::kAxisByUnitPoint, {origin, Point(350, 300)}),
                     Construct(Method::kAxisByUnitPoint, {origin, Point(300, 250)})};
    // The first pass sets up axes[0] as horizontal, the second axes[1] as vertical. Each axis is
    // recomputed after its data is set and before the system is built on it.
    for (uint32_t horizontal : {1u, 0u}) {
      AxisInitPair pair{horizontal, 0};
      InitAxisData(axes[horizontal ? 0 : 1], &pair);
      RecomputeGObj(axes[horizontal ? 0 : 1], nullptr, 0);
    }
    GObj* system = sketch_.Add(ObjClass::kCoordinateSystem, Method::kCoordinateSystem, Genus::kCoordinateSystem,
                               {axes[0], axes[1]});
    CoordinateSystemInitPair pair{kGridRectangular, 0};
    InitCoordinateSystemData(system, &pair);
    RecomputeGObj(system, nullptr, 0);
    return system;
  }

  MemoryReserveHeld reserve_;
  TextServicesScope text_;
  CaptionClassScope captions_;
  CoordinatesEquationsScope equations_;
  CommandLayerScope layer_;
};

TEST_F(EquationsCommandTest, EachLineAndCircleGetsItsEquationOnOneSystemInOneStep) {
  GObj* system = System();
  GObj* line = Construct(Method::kLine, {Point(0, 0), Point(100, 50)});
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(200, 200), Point(230, 200)});
  Select({line});
  EXPECT_EQ(Run(kEquationKind), (Command{113, 0, 1, 41, 0}));
  Select({line, circle});
  // Adding the circle changes the first value from 113 to 114 and leaves the rest alone.
  EXPECT_EQ(Run(kEquationKind), (Command{114, 0, 1, 41, 0}));
  ASSERT_EQ(ExecuteCommandKind(kEquationKind), 1);
  const std::vector<GObj*> lines = Made(Method::kLinearEquation);
  const std::vector<GObj*> circles = Made(Method::kQuadraticEquation);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(circles.size(), 1u);
  const std::vector<GObj*> lineParents = Parents(lines[0]);
  const std::vector<GObj*> circleParents = Parents(circles[0]);
  ASSERT_EQ(lineParents.size(), 2u);
  EXPECT_EQ(lineParents[0], line);
  // The existing system is used for both equations; no second one is made for the circle.
  EXPECT_EQ(lineParents[1], system);
  EXPECT_EQ(circleParents, (std::vector<GObj*>{circle, system}));
  EXPECT_TRUE(lines[0]->defined);
  EXPECT_NE(TextObjectPartOf(lines[0])->tree, nullptr);
  const int depth = UndoDepth();
  // One undo has to remove both equations, since they were made in one step.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(Made(Method::kLinearEquation).empty());
  EXPECT_TRUE(Made(Method::kQuadraticEquation).empty());
  EXPECT_GE(depth, 1);
}

TEST_F(EquationsCommandTest, ASegmentHasNoEquation) {
  // A system is present, so the refusal is due to the segment.
  System();
  Select({Construct(Method::kSegment, {Point(0, 0), Point(100, 0)})});
  EXPECT_FALSE(Run(kEquationKind).enabled);
  // Calling the command directly, past the disabled menu item, has to fail as well.
  EXPECT_NE(EquationsCommand(0), kResultOk);
  EXPECT_TRUE(Made(Method::kLinearEquation).empty());
}

}  // namespace equations_command_test
}  // namespace vmrtest
