// The Construct and Measure menus in the running program follow the selection made with the tools: each
// command is offered for the objects it works on and makes its objects in one undo step.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace construct_measure_menus_test {

class ConstructMeasureMenusTest : public ProgramTest {
 protected:
  // The objects the cases select, made with the tools as a user makes them.
  void SetUp() override {
    ClickPaletteButton(kPointButton);
    for (QPoint at : {kA, kB, kC, kD}) ClickSketch(at);
    ClickPaletteButton(kStraightObjectsButton);
    ClickSketch(kE);
    ClickSketch(kF);
    ClickPaletteButton(kCompassButton);
    ClickSketch(kCentre);
    ClickSketch(kRim);
    ClickPaletteButton(kArrowButton);
    ASSERT_EQ(CurrentToolType(), ToolType::kArrowTranslate);
    ASSERT_EQ(Count(Genus::kSegment), 1);
    ASSERT_EQ(Count(Genus::kCircle), 1);
  }

  int Count(GenusIndex genus) const {
    int count = 0;
    for (GObj* o : Objects())
      if (EffectiveGenus(o) == genus) ++count;
    return count;
  }

  // Selects what lies under the points with the arrow tool: a click, then Shift-clicks.
  void SelectAt(const std::vector<QPoint>& points) {
    ClickSketch(kEmpty);
    for (size_t i = 0; i < points.size(); ++i) ClickSketch(points[i], i ? Qt::ShiftModifier : Qt::NoModifier);
  }

  int SelectedCount() const {
    int count = 0;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++count;
    return count;
  }

  static constexpr QPoint kA{100, 100}, kB{260, 110}, kC{170, 230}, kD{330, 240};
  static constexpr QPoint kE{60, 300}, kF{300, 330};  // the segment's ends
  static constexpr QPoint kCentre{420, 120}, kRim{470, 120};
  static constexpr QPoint kEmpty{40, 40};
  static QPoint Middle(QPoint a, QPoint b) { return (a + b) / 2; }
  static QPoint OnCircle() { return {kCentre.x(), kCentre.y() - 50}; }

  // A command, the objects it is chosen for and the construction of what it makes.
  struct Command {
    const char* menu;
    const char* item;
    std::vector<QPoint> selection;
    ConstraintIndex method;
  };
  static std::vector<Command> Commands() {
    const QPoint segment = Middle(kE, kF);
    return {
        {"Construct", "Midpoint", {segment}, Method::kMidpoint},
        {"Construct", "Parallel Line", {segment, kA}, Method::kParallelLine},
        {"Construct", "Perpendicular Line", {segment, kA}, Method::kPerpendicularLine},
        {"Construct", "Circle by Center+Point", {kA, kB}, Method::kCircleByCentreAndPoint},
        {"Construct", "Circle by Center+Radius", {kA, segment}, Method::kCircleByCentreAndRadius},
        {"Construct", "Angle Bisector", {kA, kB, kC}, Method::kAngleBisector},
        {"Construct", "Arc through 3 Points", {kA, kB, kC}, Method::kArcThroughPoints},
        {"Construct", "Triangle Interior", {kA, kB, kC}, Method::kPolygon},
        {"Measure", "Length", {segment}, Method::kMeasureLength},
        {"Measure", "Distance", {kA, kB}, Method::kMeasureDistance},
        {"Measure", "Distance", {kA, segment}, Method::kMeasureDistanceToLine},
        {"Measure", "Angle", {kA, kB, kC}, Method::kMeasureAngle},
        {"Measure", "Area", {OnCircle()}, Method::kMeasureArea},
        {"Measure", "Circumference", {OnCircle()}, Method::kMeasureCircumference},
        {"Measure", "Radius", {OnCircle()}, Method::kMeasureRadius},
    };
  }
};

TEST_F(ConstructMeasureMenusTest, EachCommandIsOfferedForTheObjectsItWorksOn) {
  for (const Command& c : Commands()) {
    SelectAt(c.selection);
    ASSERT_EQ(SelectedCount(), int(c.selection.size())) << c.item;
    EXPECT_TRUE(MenuItemEnabled(c.menu, c.item)) << c.menu << " > " << c.item;
  }
  // Nothing selected: nothing to build from.
  SelectAt({});
  EXPECT_FALSE(MenuItemEnabled("Construct", "Midpoint"));
  EXPECT_FALSE(MenuItemEnabled("Measure", "Length"));
}

// Each command makes its object from the objects chosen, and one Undo takes it away again.
TEST_F(ConstructMeasureMenusTest, EachCommandMakesItsObjectInOneUndoStep) {
  for (const Command& c : Commands()) {
    SelectAt(c.selection);
    ASSERT_EQ(SelectedCount(), int(c.selection.size())) << c.item;
    const size_t before = Objects().size(), alike = Made(c.method).size();
    ASSERT_TRUE(ChooseMenuItem(c.menu, c.item)) << c.menu << " > " << c.item;
    EXPECT_TRUE(WaitUntil([&] { return Made(c.method).size() == alike + 1; })) << c.item;
    EXPECT_EQ(Objects().size(), before + 1) << c.item;
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo")) << c.item;
    EXPECT_TRUE(WaitUntil([&] { return Objects().size() == before && Made(c.method).size() == alike; })) << c.item;
  }
}

// Angle Bisector of two segments sharing an end and no point: the bisector of the angle at the shared end,
// from the points the segments already have.
TEST_F(ConstructMeasureMenusTest, TheAngleBisectorOfTwoSegmentsSharingAnEnd) {
  constexpr QPoint kG{60, 180};
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kE);
  ClickSketch(kG);
  ClickPaletteButton(kArrowButton);
  ASSERT_EQ(Count(Genus::kSegment), 2);
  SelectAt({Middle(kE, kF), Middle(kE, kG)});
  ASSERT_EQ(SelectedCount(), 2);
  const size_t before = Objects().size();
  ASSERT_TRUE(ChooseMenuItem("Construct", "Angle Bisector"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kAngleBisector).size() == 1; }));
  EXPECT_EQ(Objects().size(), before + 1) << "only the bisector is new";
  GObj* bisector = Made(Method::kAngleBisector).front();
  GObj* first = Made(Method::kSegment).front();
  EXPECT_EQ(ParentObjectAt(bisector, 1), ParentObjectAt(first, 0)) << "the vertex is the shared end";
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == before; }));
}

TEST_F(ConstructMeasureMenusTest, TheMidpointItemCarriesItsShortcut) {
  SelectAt({Middle(kE, kF)});
  QMenu* construct = OpenMenu("Construct");
  QAction* midpoint = ItemOf(construct, "Midpoint");
  ASSERT_NE(midpoint, nullptr);
  EXPECT_TRUE(midpoint->isEnabled());
  EXPECT_TRUE(midpoint->text().endsWith("\tCtrl+M")) << midpoint->text().toStdString();
  CloseMenus();
}

// Construct > Intersections of a segment across the circle makes the two points where they cross, taken away
// again by one Undo.
TEST_F(ConstructMeasureMenusTest, TheIntersectionsCommandMakesBothPointsInOneUndoStep) {
  ClickPaletteButton(kStraightObjectsButton);
  const int y = kCentre.y() + 10;
  ClickSketch({kCentre.x() - 70, y});
  ClickSketch({kCentre.x() + 70, y});
  ClickPaletteButton(kArrowButton);
  SelectAt({{kCentre.x() - 25, y}, OnCircle()});
  ASSERT_EQ(SelectedCount(), 2);
  const size_t before = Objects().size();
  ASSERT_TRUE(ChooseMenuItem("Construct", "Intersections"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == before + 2; }));
  // Relative to the first point made, at kA: the circle of radius 50 meets the line 10 below its centre 49
  // to either side.
  const PointD a = PointGeometryOf(Objects()[0]).position;
  std::vector<double> xs;
  for (size_t i = before; i < Objects().size(); ++i) {
    GObj* made = Objects()[i];
    ASSERT_EQ(made->classIndex, Objects()[0]->classIndex) << "a point";
    const PointD at = PointGeometryOf(made).position;
    EXPECT_NEAR(at.y - a.y, y - kA.y(), 0.5);
    xs.push_back(at.x - a.x);
  }
  std::sort(xs.begin(), xs.end());
  const double half = std::sqrt(50.0 * 50.0 - 10.0 * 10.0);
  EXPECT_NEAR(xs[0], kCentre.x() - half - kA.x(), 0.5);
  EXPECT_NEAR(xs[1], kCentre.x() + half - kA.x(), 0.5);
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == before; })) << "one step takes both points away";
}

}  // namespace construct_measure_menus_test
}  // namespace vmrtest
