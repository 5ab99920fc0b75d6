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

#include "dialogs/menu_button.h"
#include "dialogs/smart_edit.h"
#include "kinds/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "motion/motion_bar.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "shell/main_frame.h"
#include "shell/motion_controller_bar.h"
#include "shell/shell_host.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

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
  int Beeps() const { return dynamic_cast<ShellHost&>(Host()).beeps(); }

  static constexpr QPoint kCentre{250, 200}, kRim{330, 200};
};

TEST_F(MotionControllerViewTest, TheBarAnimatesStopsAndSetsTheSpeedOfTheSelectedPoint) {
  ASSERT_NE(bar(), nullptr);
  EXPECT_TRUE(bar()->isHidden());
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Motion Controller"));
  QTRY_VERIFY(bar()->isVisible());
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
  QTRY_VERIFY(bar()->targetButton()->text().startsWith("Target: ") && bar()->targetButton()->text().size() > 8);

  ClickBarButton(kMotionBarAnimateId);
  ASSERT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  }));
  QTRY_COMPARE(bar()->speedEdit()->text(), QString("1.0"));

  // A speed that is no number above 0 beeps and the shown speed comes back; 2 sets it.
  const int beeps = Beeps();
  TypeSpeed("0");
  QTRY_COMPARE(Beeps(), beeps + 1);
  EXPECT_EQ(bar()->speedEdit()->text(), QString("1.0"));
  TypeSpeed("2");
  ASSERT_NE(page()->motion.head, nullptr);
  QTRY_COMPARE(MotionSpeedOf(page()->motion.head), 6 * BaseMotionSpeed());
  QTRY_COMPARE(bar()->speedEdit()->text(), QString("2.0"));

  ClickBarButton(kMotionBarStopId);
  ASSERT_TRUE(WaitUntil([this] { return page()->motion.head == nullptr; }));

  // Hide Motion Controller hides it, and the item reads Show again.
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide Motion Controller"));
  QTRY_VERIFY(bar()->isHidden());
  display = OpenMenu("Display");
  ASSERT_NE(display, nullptr);
  EXPECT_NE(ItemOf(display, "Show Motion Controller"), nullptr);
  CloseMenus();
}

}  // namespace
}  // namespace vmrtest
