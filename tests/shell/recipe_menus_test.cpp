// Commands that build from the selection by recipe, run from the running program's menus: perpendiculars to
// several lines through one point in one undo step, and the sector or arc segment of arcs from the Arc
// Interior submenu, drawn where they lie.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <functional>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_geometry.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace recipe_menus_test {

// The line's cell in the straight objects' pop-out (the group's own button, then segment, ray, line).
constexpr int kLineVariant = 3;

class RecipeMenusTest : public ProgramTest {
 protected:
  // Holds the palette button down until its pop-out opens and clicks the variant there; whether the pop-out
  // opened and the palette let go of the button.
  bool ChoosePopOutVariant(int index, int variant) {
    VMRToolBar* palette = frame()->toolPalette();
    QToolButton* button = palette->buttonWidget(index);
    bool chosen = false;
    // The poll lives as long as this call: it runs within the loop the held button starts and clicks the
    // variant once the pop-out shows on the screen (laid out, so that its cells stand where they are drawn).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (chosen || !popup || popup->objectName() != QLatin1String("toolMenu") || !popup->windowHandle() ||
          !popup->windowHandle()->isExposed())
        return;
      // The variants sit in a row after the group's own button: 6 pixels of frame, then 47 each.
      const QPoint at(6 + 47 * variant + 23, popup->height() / 2);
      SendMouse(popup, QEvent::MouseMove, at, Qt::NoButton);
      SendMouse(popup, QEvent::MouseButtonPress, at, Qt::LeftButton);
      chosen = true;
    });
    poll.start(5);
    SendMouse(button, QEvent::MouseButtonPress, button->rect().center(), Qt::LeftButton);
    const bool done = WaitUntil([&] { return chosen && palette->heldButton() < 0; });
    poll.stop();
    SendMouse(button, QEvent::MouseButtonRelease, button->rect().center(), Qt::LeftButton);
    QTest::qWait(20);
    return done;
  }

  // Selects what lies under the points with the arrow tool: a click on empty paper, then Shift-clicks.
  void SelectAt(const std::vector<QPoint>& points) {
    ClickSketch(kEmpty);
    for (QPoint at : points) ClickSketch(at, Qt::ShiftModifier);
  }

  // Opens the menu, lets the pointer rest on the item that carries a submenu and clicks the submenu's item
  // when it is enabled; whether it was.
  bool ChooseSubmenuItem(const QString& menuTitle, const QString& itemText, const QString& subItemText) {
    QMenu* menu = OpenMenu(menuTitle);
    QAction* item = ItemOf(menu, itemText);
    QMenu* submenu = item ? item->menu() : nullptr;
    if (!submenu) {
      CloseMenus();
      return false;
    }
    QTest::mouseMove(menu, menu->actionGeometry(item).center());
    if (!WaitUntil([submenu] { return submenu->isVisible(); })) {
      CloseMenus();
      return false;
    }
    QTest::qWait(20);
    QAction* chosen = ItemOf(submenu, subItemText);
    if (!chosen || !chosen->isEnabled()) {
      CloseMenus();
      return false;
    }
    const QPoint at = submenu->actionGeometry(chosen).center();
    QTest::mouseMove(submenu, at);
    QTest::mouseClick(submenu, Qt::LeftButton, Qt::NoModifier, at);
    WaitUntil([menu] { return !menu->isVisible(); });
    QTest::qWait(20);
    return true;
  }

  // Where the first object made, a point, lies in the sketch.
  PointD PointOfFirst() const { return PointGeometryOf(Objects().front()).position; }

  static constexpr QPoint kEmpty{30, 30};
  static constexpr QPoint kPoint{250, 120};
};

TEST_F(RecipeMenusTest, APointAndThreeLinesGetThreePerpendicularsInOneUndoStep) {
  ClickPaletteButton(kPointButton);
  ASSERT_TRUE(WaitUntil([] { return CurrentToolType() == ToolType::kPoint; }));
  ClickSketch(kPoint);
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 1; })) << "the point";
  ASSERT_TRUE(ChoosePopOutVariant(kStraightObjectsButton, kLineVariant));
  ASSERT_TRUE(WaitUntil([] { return CurrentToolType() == ToolType::kLine; })) << CurrentToolType();
  // A horizontal line, a vertical one and a slanted one, clear of the point and of each other's clicks.
  const QPoint clicks[3][2] = {{{60, 300}, {340, 300}}, {{420, 60}, {420, 200}}, {{60, 60}, {120, 100}}};
  for (size_t i = 0; i < 3; ++i) {
    ClickSketch(clicks[i][0]);
    ClickSketch(clicks[i][1]);
    // Each line with its two points.
    ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 1 + 3 * (i + 1); })) << "line " << i;
  }
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(WaitUntil([] { return CurrentToolType() == ToolType::kArrowTranslate; })) << CurrentToolType();
  SelectAt({{200, 300}, kPoint, {420, 250}, {90, 80}});
  const auto selected = [&] {
    int count = 0;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++count;
    return count;
  };
  ASSERT_TRUE(WaitUntil([&] { return selected() == 4; })) << selected();

  // Where the perpendiculars through the point will show: up from it, to its right, and halfway down the
  // slant's normal (clear of the slant's selection outline).
  const QPoint across[3] = {{kPoint.x(), 40}, {360, kPoint.y()}, {kPoint.x() - 16, kPoint.y() + 24}};
  const QImage before = Shown();
  for (QPoint at : across) ASSERT_FALSE(Inked(before, at)) << at.x() << "," << at.y();
  const size_t count = Objects().size();
  ASSERT_TRUE(ChooseMenuItem("Construct", "Perpendicular Line"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPerpendicularLine).size() == 3; }));
  EXPECT_EQ(Objects().size(), count + 3);
  const PointD point = PointOfFirst();
  for (GObj* perpendicular : Made(Method::kPerpendicularLine)) {
    LineRecord line{};
    ASSERT_EQ(GetStraightLine(perpendicular, &line, nullptr, nullptr), 1);
    const double cross = (point.x - line.start.x) * line.dy - (point.y - line.start.y) * line.dx;
    EXPECT_NEAR(cross / std::hypot(line.dx, line.dy), 0, 1e-6) << "through the point";
  }
  ASSERT_TRUE(WaitUntil([&] {
    const QImage after = Shown();
    return Inked(after, across[0]) && Inked(after, across[1]) && Inked(after, across[2]);
  })) << "the three perpendiculars are drawn";

  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == count; })) << "one step takes all three away";
  EXPECT_TRUE(Made(Method::kPerpendicularLine).empty());
}

TEST_F(RecipeMenusTest, ArcSectorFromTheArcInteriorSubmenuFillsTheSector) {
  // An arc over the top of a circle about (200, 200) of radius 60.
  ClickPaletteButton(kPointButton);
  for (QPoint at : {QPoint(140, 200), QPoint(200, 140), QPoint(260, 200)}) ClickSketch(at);
  ClickPaletteButton(kArrowButton);
  SelectAt({{140, 200}, {200, 140}, {260, 200}});
  ASSERT_TRUE(ChooseMenuItem("Construct", "Arc through 3 Points"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kArcThroughPoints).size() == 1; }));
  SelectAt({{242, 158}});  // on the arc, 45 degrees up from its right end
  ASSERT_EQ(page()->selectionHead, Made(Method::kArcThroughPoints).front());

  const QPoint inside(200, 175), below(200, 225);
  const QImage before = Shown();
  ASSERT_FALSE(Inked(before, inside));
  ASSERT_TRUE(ChooseSubmenuItem("Construct", "Arc Interior", "Arc Sector"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kArcSector).size() == 1; }));
  EXPECT_TRUE(Made(Method::kArcSegment).empty());
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), inside); })) << "the sector's fill shows inside it";
  EXPECT_FALSE(Inked(Shown(), below)) << "the rest of the circle stays empty";
}

TEST_F(RecipeMenusTest, BothArcInteriorItemsServeSeveralArcs) {
  ClickPaletteButton(kPointButton);
  for (QPoint at :
       {QPoint(60, 200), QPoint(110, 150), QPoint(160, 200), QPoint(260, 200), QPoint(310, 150), QPoint(360, 200)})
    ClickSketch(at);
  ClickPaletteButton(kArrowButton);
  for (int arc = 0; arc < 2; ++arc) {
    const int x = 60 + 200 * arc;
    SelectAt({{x, 200}, {x + 50, 150}, {x + 100, 200}});
    ASSERT_TRUE(ChooseMenuItem("Construct", "Arc through 3 Points"));
  }
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kArcThroughPoints).size() == 2; }));
  // On each arc, 45 degrees up from its right end.
  SelectAt({{145, 165}, {345, 165}});
  ASSERT_TRUE(ChooseSubmenuItem("Construct", "Arc Interiors", "Arc Segments"));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kArcSegment).size() == 2; }));
  SelectAt({{145, 165}, {345, 165}});
  ASSERT_TRUE(ChooseSubmenuItem("Construct", "Arc Interiors", "Arc Sectors"));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kArcSector).size() == 2; }));
}

}  // namespace recipe_menus_test
}  // namespace vmrtest
