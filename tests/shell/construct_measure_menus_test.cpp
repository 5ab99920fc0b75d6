// The Construct and Measure menus in the running program follow the selection made with the tools: each
// command is offered for the objects it works on, and a command whose action is built makes its object in one
// undo step.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interact/tool_type.h"
#include "kinds/points.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

constexpr int kArrowButton = 0;
constexpr int kPointButton = 1;
constexpr int kCompassButton = 2;
constexpr int kStraightObjectsButton = 3;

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
};

TEST_F(ConstructMeasureMenusTest, EachCommandIsOfferedForTheObjectsItWorksOn) {
  const QPoint segment = Middle(kE, kF);
  struct Case {
    const char* menu;
    const char* item;
    std::vector<QPoint> selection;
  } cases[] = {
      {"Construct", "Midpoint", {segment}},
      {"Construct", "Parallel Line", {segment, kA}},
      {"Construct", "Perpendicular Line", {segment, kA}},
      {"Construct", "Circle by Center+Point", {kA, kB}},
      {"Construct", "Angle Bisector", {kA, kB, kC}},
      {"Construct", "Arc through 3 Points", {kA, kB, kC}},
      {"Construct", "Triangle Interior", {kA, kB, kC}},
      {"Measure", "Length", {segment}},
      {"Measure", "Distance", {kA, kB}},
      {"Measure", "Angle", {kA, kB, kC}},
      {"Measure", "Area", {OnCircle()}},
      {"Measure", "Circumference", {OnCircle()}},
      {"Measure", "Radius", {OnCircle()}},
  };
  for (const Case& c : cases) {
    SelectAt(c.selection);
    ASSERT_EQ(SelectedCount(), int(c.selection.size())) << c.item;
    EXPECT_TRUE(MenuItemEnabled(c.menu, c.item)) << c.menu << " > " << c.item;
  }
  // Nothing selected: nothing to build from.
  SelectAt({});
  EXPECT_FALSE(MenuItemEnabled("Construct", "Midpoint"));
  EXPECT_FALSE(MenuItemEnabled("Measure", "Length"));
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

}  // namespace
}  // namespace vmrtest
