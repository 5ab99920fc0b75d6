// A construction the user gives up on, in the running program: the segment tool, one click in the sketch,
// then each way of leaving the construction. The construction ends without a trace, and the program goes
// on taking clicks; so does a tool picked after a menu was closed.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QWidget>

#include "interact/custom_tools/tool_type.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace cancel_construction_test {

bool Tracking() { return CurrentToolTracking().tool != 0; }

class CancelConstructionTest : public ProgramTest {
 protected:
  // The segment tool from the palette and one click: a construction waits for its second point.
  void BeginSegment() {
    ClickPaletteButton(kStraightObjectsButton);
    ASSERT_EQ(CurrentToolType(), ToolType::kSegment);
    ClickSketch({80, 80});
    ASSERT_TRUE(Tracking());
    ASSERT_EQ(Objects().size(), 1u) << "the first point is given";
  }

  int SegmentCount() const {
    int count = 0;
    for (GObj* o : Objects())
      if (EffectiveGenus(o) == Genus::kSegment) ++count;
    return count;
  }

  // Nothing of the given-up construction is left, and two clicks with the segment tool make a segment.
  void ExpectCancelledAndUsable(const char* path) {
    EXPECT_FALSE(Tracking() && CurrentToolTracking().givenCount > 1) << path;
    EXPECT_EQ(SegmentCount(), 0) << path;
    EXPECT_TRUE(Objects().empty()) << path << ": the first click's point goes with the construction";
    ClickPaletteButton(kStraightObjectsButton);
    ClickSketch({60, 160});
    ClickSketch({200, 170});
    EXPECT_EQ(SegmentCount(), 1) << path;
  }
};

TEST_F(CancelConstructionTest, EscapeEndsTheConstruction) {
  BeginSegment();
  PressSketchKey(Qt::Key_Escape);
  ExpectCancelledAndUsable("Escape");
}

TEST_F(CancelConstructionTest, AnotherPaletteToolEndsTheConstruction) {
  BeginSegment();
  ClickPaletteButton(kCompassButton);
  EXPECT_EQ(CurrentToolType(), ToolType::kCompass);
  ExpectCancelledAndUsable("another tool");
}

TEST_F(CancelConstructionTest, AMenuOpenedAndClosedEndsTheConstruction) {
  BeginSegment();
  ASSERT_NE(OpenMenu("Edit"), nullptr);
  CloseMenus();
  ExpectCancelledAndUsable("a menu");
}

TEST_F(CancelConstructionTest, TheWindowLosingAndRegainingTheFocusEndsTheConstruction) {
  BeginSegment();
  ASSERT_TRUE(view()->hasFocus());
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));
  frame()->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame() && view()->hasFocus(); }));
  ExpectCancelledAndUsable("focus");
}

// A tool chosen on the palette while another window is active (the click that activates the window can come
// before the activation) stays chosen once the window is active, and takes its clicks.
TEST_F(CancelConstructionTest, AToolChosenBeforeTheWindowIsActiveStaysChosen) {
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));
  ClickPaletteButton(kStraightObjectsButton);
  ASSERT_EQ(CurrentToolType(), ToolType::kSegment);
  frame()->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame() && view()->hasFocus(); }));
  EXPECT_EQ(CurrentToolType(), ToolType::kSegment);
  ClickSketch({60, 160});
  ClickSketch({200, 170});
  EXPECT_EQ(SegmentCount(), 1);
}

// A click that gives the view the focus activates its sketch while the tool the palette chose is waiting for
// its first point (as the first click after start does): that click still counts.
TEST_F(CancelConstructionTest, TheClickThatGivesTheViewTheFocusGivesTheFirstPoint) {
  ClickPaletteButton(kStraightObjectsButton);
  view()->clearFocus();
  ASSERT_TRUE(WaitUntil([&] { return !view()->hasFocus(); }));
  ClickSketch({80, 80});
  ASSERT_TRUE(view()->hasFocus());
  ClickSketch({180, 90});
  EXPECT_EQ(SegmentCount(), 1);
}

// Any menu closed with Escape leaves the tools as they were: the point tool picked next takes its click,
// with the view keeping the focus or getting it with that click (as after start).
TEST_F(CancelConstructionTest, APointToolPickedAfterAMenuClosedWithEscapeTakesItsClick) {
  for (const bool viewFocused : {true, false}) {
    const size_t before = Objects().size();
    if (!viewFocused) {
      view()->clearFocus();
      ASSERT_TRUE(WaitUntil([&] { return !view()->hasFocus(); }));
    }
    QMenu* menu = OpenMenu("Display");
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([menu] { return !menu->isVisible(); }));
    ClickPaletteButton(kPointButton);
    ASSERT_EQ(CurrentToolType(), ToolType::kPoint);
    ClickSketch({120, 140 + 60 * int(before)});
    ASSERT_EQ(Objects().size(), before + 1) << "the click made a point; focused " << viewFocused;
    ClickSketch({220, 150 + 60 * int(before)});
    EXPECT_EQ(Objects().size(), before + 2) << "the program goes on taking clicks; focused " << viewFocused;
  }
}

}  // namespace cancel_construction_test
}  // namespace vmrtest
