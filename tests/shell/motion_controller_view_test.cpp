// The motion controller in the running program: Display > Show Motion Controller docks the bar and the item
// turns into Hide; with a point on a circle selected the bar's Animate button starts it, a typed speed sets it
// (a speed that is no number above 0 beeps and the shown speed comes back), Stop stops it; the target button
// names what the commands act on.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <string>

#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/smart_edit.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "motion/motion_bar.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "shell/app/shell_host.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/motion_controller_bar.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace motion_controller_view_test {

class MotionControllerViewTest : public ProgramTest {
 protected:
  CMotionBar* bar() const { return frame()->motionBar(); }
  void ClickBarButton(int id) {
    QWidget* button = bar()->widgetForAction(bar()->commandAction(id));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void TypeSpeed(const QString& text) {
    SmartEdit* edit = bar()->speedEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  std::string SpeedText() const { return bar()->speedEdit()->text().toStdString(); }
  int Beeps() const { return dynamic_cast<ShellHost&>(Host()).beeps(); }

  static constexpr QPoint kCentre{250, 200}, kRim{330, 200};
};

TEST_F(MotionControllerViewTest, TheBarAnimatesStopsAndSetsTheSpeedOfTheSelectedPoint) {
  ASSERT_NE(bar(), nullptr);
  EXPECT_TRUE(bar()->isHidden());
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Motion Controller"));
  ASSERT_TRUE(WaitUntil([&] { return bar()->isVisible(); }));
  EXPECT_TRUE(bar()->targetButton()->arrowHidden()) << "nothing to choose: no arrow";
  QMenu* display = OpenMenu("Display");
  ASSERT_NE(display, nullptr);
  EXPECT_NE(ItemOf(display, "Hide Motion Controller"), nullptr);
  CloseMenus();

  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch({kCentre.x(), kCentre.y() - 80});
  GObj* point = Made(Method::kPointOnPath).empty() ? nullptr : Made(Method::kPointOnPath).front();
  ASSERT_NE(point, nullptr);
  const PointD start = PointGeometryOf(point).position;
  ClickPaletteButton(kArrowButton);
  ClickSketch({250, 380});
  ClickSketch({int(std::lround(start.x)), int(std::lround(start.y))});
  ASSERT_EQ(page()->selectionHead, point);
  // The target button names the selection.
  EXPECT_TRUE(WaitUntil([&] {
    return bar()->targetButton()->text().startsWith("Target: ") && bar()->targetButton()->text().size() > 8;
  })) << bar()->targetButton()->text().toStdString();
  EXPECT_FALSE(bar()->targetButton()->arrowHidden());

  ClickBarButton(kMotionBarAnimateId);
  ASSERT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  }));
  EXPECT_TRUE(WaitUntil([&] { return SpeedText() == "1.0"; })) << SpeedText();

  // A speed that is no number above 0 beeps and the shown speed comes back; 2 sets it.
  const int beeps = Beeps();
  TypeSpeed("0");
  EXPECT_TRUE(WaitUntil([&] { return Beeps() == beeps + 1; })) << Beeps() - beeps;
  EXPECT_EQ(bar()->speedEdit()->text(), QString("1.0"));
  TypeSpeed("2");
  ASSERT_NE(page()->motion.head, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return MotionSpeedOf(page()->motion.head) == 6 * BaseMotionSpeed(); }));
  EXPECT_TRUE(WaitUntil([&] { return SpeedText() == "2.0"; })) << SpeedText();

  ClickBarButton(kMotionBarStopId);
  ASSERT_TRUE(WaitUntil([this] { return page()->motion.head == nullptr; }));

  // Hide Motion Controller hides it, and the item reads Show again.
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide Motion Controller"));
  ASSERT_TRUE(WaitUntil([&] { return bar()->isHidden(); }));
  display = OpenMenu("Display");
  ASSERT_NE(display, nullptr);
  EXPECT_NE(ItemOf(display, "Show Motion Controller"), nullptr);
  CloseMenus();
}

// Motions of different speeds show their range in the speed box, as shown and without a beep.
// From a fresh start, before anything asked for the bar: the Display menu brings it up docked at the top, over
// the documents, and Hide Motion Controller takes it away again.
TEST_F(MotionControllerViewTest, ShowMotionControllerFromAFreshStartDocksTheBarAtTheTop) {
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Motion Controller"));
  ASSERT_TRUE(WaitUntil([&] {
    const CMotionBar* shown = frame()->motionBarIfMade();
    return shown && shown->isVisible();
  }));
  EXPECT_EQ(frame()->toolBarArea(bar()), Qt::TopToolBarArea);
  EXPECT_FALSE(bar()->isFloating());
  EXPECT_LE(bar()->geometry().bottom(), frame()->centralWidget()->geometry().top());
  EXPECT_TRUE(bar()->targetButton()->isVisible());
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide Motion Controller"));
  EXPECT_TRUE(WaitUntil([&] { return bar()->isHidden(); }));
}

TEST_F(MotionControllerViewTest, TheSpeedBoxShowsTheRangeOfTheRunningSpeeds) {
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Motion Controller"));
  ASSERT_TRUE(WaitUntil([&] { return bar()->isVisible(); }));
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch({kCentre.x(), kCentre.y() - 80});
  ClickSketch({kCentre.x(), kCentre.y() + 80});
  ASSERT_EQ(Made(Method::kPointOnPath).size(), 2u);
  ClickPaletteButton(kArrowButton);
  // Each point in turn, alone: the first runs at 2, the second at 1.
  const char* typed[] = {"2", nullptr};
  for (int i = 0; i < 2; ++i) {
    GObj* point = Made(Method::kPointOnPath)[i];
    const PointD at = PointGeometryOf(point).position;
    ClickSketch({250, 380});
    ClickSketch({int(std::lround(at.x)), int(std::lround(at.y))});
    ASSERT_EQ(page()->selectionHead, point) << i;
    ClickBarButton(kMotionBarAnimateId);
    ASSERT_TRUE(WaitUntil([&] { return SpeedText() == "1.0"; })) << i << ": " << SpeedText();
    if (typed[i]) {
      TypeSpeed(typed[i]);
      ASSERT_TRUE(WaitUntil([&] { return SpeedText() == "2.0"; })) << SpeedText();
    }
  }
  // Nothing selected: the box speaks of every running motion.
  const int beeps = Beeps();
  ClickSketch({250, 380});
  EXPECT_TRUE(WaitUntil([&] { return SpeedText() == "1.0\u20262.0"; })) << SpeedText();
  EXPECT_EQ(Beeps(), beeps);
  ClickBarButton(kMotionBarStopId);
  ASSERT_TRUE(WaitUntil([this] { return page()->motion.head == nullptr; }));
}

}  // namespace motion_controller_view_test
}  // namespace vmrtest
