// Journey: animation as a teacher sets it up. A point on a circle gets an Animation button and a free point a
// Movement button toward another point; clicks with the arrow tool run them. The motion controller speeds the
// running point up and stops it. A parameter made with Number › New Parameter… runs through Display › Animate
// Parameter and the plot of a function of it (Graph › Plot New Function…) follows. Saved and opened again, the
// buttons still run. The window is compared only once everything stands still, each run put back by Undo.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <vector>

#include "calc/function_plots.h"
#include "calc/measurement_object.h"
#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "kinds/geometry/points.h"
#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "motion/motion_bar.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/motion_controller_bar.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace animation_journey_test {

constexpr QPoint kCentre{150, 330}, kRim{210, 330}, kOnCircle{150, 270};
constexpr QPoint kMover{330, 300}, kTarget{460, 380}, kEmpty{560, 460};

class AnimationJourney : public JourneyTest {
 protected:
  std::vector<GObj*> Of(uint32_t classIndex) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) found.push_back(o);
    return found;
  }
  // The free points in the order they were made.
  std::vector<GObj*> FreePoints() const {
    std::vector<GObj*> found;
    for (GObj* o : Made(Method::kFree))
      if (o->classIndex == ObjClass::kPoint) found.push_back(o);
    return found;
  }
  GObj* Parameter() const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && GenusIsA(o->genus, Genus::kParameter)) return o;
    return nullptr;
  }
  QPoint InView(PointD p) const {
    return QPoint(int(std::lround(p.x)) - page()->windowRect.left, int(std::lround(p.y)) - page()->windowRect.top);
  }
  QPoint PositionOf(GObj* point) const { return InView(PointGeometryOf(point).position); }
  static double Distance(PointD a, PointD b) { return std::hypot(a.x - b.x, a.y - b.y); }
  // The middle of an object's bounds in the view.
  QPoint MiddleOf(const GObj* object) const {
    const Rect16& r = object->bounds;
    return QPoint((r.left + r.right) / 2 - page()->windowRect.left, (r.top + r.bottom) / 2 - page()->windowRect.top);
  }
  // The plot's point at x, in sketch pixels.
  PointD PlotAt(GObj* plot, double x) const {
    CurrentSketchScope scope(page());
    PointD point{std::nan(""), std::nan("")};
    FunctionPlotPointAt(plot, x, &point);
    return point;
  }
  // The pointer parked on the paper, where it highlights nothing.
  void Park() { MoveTo(kEmpty); }

  // Selects the points in order with the arrow tool (nothing else selected) and makes a button of them.
  GObj* ButtonOf(std::initializer_list<GObj*> points, const QString& item) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (GObj* p : points) {
      ClickSketch(PositionOf(p), modifiers);
      modifiers = Qt::ShiftModifier;
    }
    int selected = 0;
    if (!WaitUntil([&] {
          selected = 0;
          for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++selected;
          return selected == int(points.size());
        }))
      return nullptr;
    const size_t before = Of(ObjClass::kButton).size();
    bool seen = false;
    WhenSheetShowsPressOk(&seen);
    if (!ChooseButtonItem(item) || !WaitUntil([&] { return seen && Of(ObjClass::kButton).size() == before + 1; }))
      return nullptr;
    GObj* button = Of(ObjClass::kButton).back();
    ClickSketch(kEmpty);
    return WaitUntil([&] { return Inked(Shown(), FaceOf(button)); }) ? button : nullptr;
  }

  CMotionBar* bar() const { return frame()->motionBar(); }
  void ClickBarButton(int id) {
    QWidget* button = bar()->widgetForAction(bar()->commandAction(id));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The spin's upper arrow, which speeds the motions up.
  void ClickFaster() {
    QScrollBar* spin = bar()->spin();
    ASSERT_TRUE(WaitUntil([&] { return spin->isEnabled(); }));
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, 2));
  }
};

TEST_F(AnimationJourney, ButtonsTheMotionControllerAndAnAnimatedParameterWithItsPlot) {
  // A circle, a point on it, and two free points.
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch(kOnCircle);
  ClickSketch(kMover);
  ClickSketch(kTarget);
  ASSERT_EQ(Made(Method::kPointOnPath).size(), 1u);
  GObj* runner = Made(Method::kPointOnPath)[0];
  const std::vector<GObj*> free = FreePoints();
  ASSERT_EQ(free.size(), 4u);  // the circle's centre and rim, and the two points
  GObj* mover = free[2];
  GObj* target = free[3];
  const PointD runnerStart = PointGeometryOf(runner).position;
  const PointD moverStart = PointGeometryOf(mover).position;
  const PointD targetAt = PointGeometryOf(target).position;

  // Edit › Action Buttons › Animation… on the point on the circle, Movement… from the mover to the target.
  GObj* animate = ButtonOf({runner}, "Animation");
  ASSERT_NE(animate, nullptr);
  EXPECT_EQ(ButtonHeadOf(animate)->kind, ButtonKind::kAnimate);
  GObj* move = ButtonOf({mover, target}, "Movement");
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(ButtonHeadOf(move)->kind, ButtonKind::kMove);

  // A click on the Movement button sends the mover to the target, where it stops.
  ClickSketch(FaceOf(move));
  ASSERT_TRUE(RunLoopUntil([&] { return Distance(PointGeometryOf(mover).position, targetAt) < 1e-6; }));
  EXPECT_TRUE(WaitUntil([&] { return ButtonHeadOf(move)->runningCount == 0; }));

  // A click on the Animation button sends the point round its circle.
  ClickSketch(FaceOf(animate));
  ASSERT_TRUE(RunLoopUntil([&] { return Distance(PointGeometryOf(runner).position, runnerStart) > 20; }));
  EXPECT_GT(ButtonHeadOf(animate)->runningCount, 0);
  EXPECT_NEAR(Distance(PointGeometryOf(runner).position, {double(kCentre.x()), double(kCentre.y())}), 60, 1e-6);

  // Display › Show Motion Controller: its upper spin arrow speeds the point up, its Stop stops it.
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Motion Controller"));
  ASSERT_TRUE(WaitUntil([&] { return bar()->isVisible(); }));
  ASSERT_NE(page()->motion.head, nullptr);
  const double speed = MotionSpeedOf(page()->motion.head);
  ClickFaster();
  ASSERT_TRUE(WaitUntil([&] { return page()->motion.head && MotionSpeedOf(page()->motion.head) > speed; }));
  ClickBarButton(kMotionBarStopId);
  ASSERT_TRUE(WaitUntil([&] { return page()->motion.head == nullptr && ButtonHeadOf(animate)->runningCount == 0; }));
  const PointD stopped = PointGeometryOf(runner).position;
  RunLoopUntil([] { return false; }, 300);
  EXPECT_EQ(Distance(PointGeometryOf(runner).position, stopped), 0) << "stopped where it was";

  // Undo puts the point back, then the mover.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Distance(PointGeometryOf(runner).position, runnerStart) < 1e-9; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Distance(PointGeometryOf(mover).position, moverStart) < 1e-9; }));

  // Number › New Parameter…: a = 1.
  WhenModalShows("QDialog", [](QWidget* widget) {
    auto* dialog = dynamic_cast<ParameterDlg*>(widget);
    if (!dialog) {
      widget->close();
      return;
    }
    dialog->activateWindow();
    WaitUntil([dialog] { return dialog->isActiveWindow(); }, 2000);
    QTest::keyClicks(dialog->focusWidget(), "a");
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(dialog->focusWidget(), "1");
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "New Parameter…"));
  ASSERT_TRUE(WaitUntil([&] { return Parameter() != nullptr; }));
  GObj* a = Parameter();
  EXPECT_EQ(MeasurementPartOf(a)->value, 1);
  ASSERT_TRUE(WaitUntil([&] { return a->bounds.right > a->bounds.left && Inked(Shown(), MiddleOf(a)); }));

  // Graph › Plot New Function…: a clicked in the sketch, then "*x" typed; OK plots f(x) = a·x.
  ClickSketch(kEmpty);
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
    QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
    auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk));
    if (!area || !ok) {
      dialog->close();
      return;
    }
    ClickSketch(MiddleOf(a));
    QTest::keyClicks(area, "*x");
    if (WaitUntil([ok] { return ok->isEnabled(); })) QTest::mouseClick(ok, Qt::LeftButton);
    answered = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function…"));
  ASSERT_TRUE(WaitUntil([&] { return answered && Made(Method::kFunctionPlot).size() == 1; }));
  GObj* plot = Made(Method::kFunctionPlot)[0];
  const PointD atOne = PlotAt(plot, 2);
  ASSERT_TRUE(std::isfinite(atOne.y));

  // The parameter alone selected, Display › Animate Parameter: its value runs and the plot follows.
  ClickSketch(kEmpty);
  ClickSketch(MiddleOf(a));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == a && !a->nextSelected; }));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Animate Parameter"));
  ASSERT_TRUE(RunLoopUntil([&] { return std::fabs(MeasurementPartOf(a)->value - 1) > 0.5; }));
  const double value = MeasurementPartOf(a)->value;
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD now = PlotAt(plot, 2);
    return std::fabs(now.y - atOne.y) > 5;
  })) << "the plot follows the parameter";
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Stop Animation"));
  ASSERT_TRUE(WaitUntil([&] { return page()->motion.head == nullptr; }));
  EXPECT_NE(MeasurementPartOf(a)->value, 1) << value;
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return MeasurementPartOf(a)->value == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return Distance(PlotAt(plot, 2), atOne) < 1e-9; }));

  ClickSketch(kEmpty);
  Park();
  ExpectLooksLike("animation-buttons-and-plot");

  // Saved and opened again: the buttons still run.
  ASSERT_TRUE(SaveCloseAndReopen("animation.vmr"));
  const std::vector<GObj*> buttons = Of(ObjClass::kButton);
  ASSERT_EQ(buttons.size(), 2u);
  animate = buttons[0];
  move = buttons[1];
  ASSERT_EQ(ButtonHeadOf(animate)->kind, ButtonKind::kAnimate);
  ASSERT_EQ(ButtonHeadOf(move)->kind, ButtonKind::kMove);
  runner = Made(Method::kPointOnPath).at(0);
  a = Parameter();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MeasurementPartOf(a)->value, 1);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), MiddleOf(a)); })) << "the parameter's text shows";
  ASSERT_EQ(FreePoints().size(), 5u);  // and the origin of the coordinate system
  mover = FreePoints()[2];
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(move)); }));
  ClickPaletteButton(kArrowButton);
  ClickSketch(FaceOf(move));
  ASSERT_TRUE(RunLoopUntil([&] { return Distance(PointGeometryOf(mover).position, targetAt) < 1e-6; }));
  ClickSketch(FaceOf(animate));
  ASSERT_TRUE(RunLoopUntil([&] { return Distance(PointGeometryOf(runner).position, runnerStart) > 20; }));
  ClickSketch(FaceOf(animate));
  ASSERT_TRUE(WaitUntil([&] { return page()->motion.head == nullptr && ButtonHeadOf(animate)->runningCount == 0; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Distance(PointGeometryOf(runner).position, runnerStart) < 1e-9; }));

  ClickSketch(kEmpty);
  Park();
  ExpectLooksLike("animation-reopened");
}

}  // namespace animation_journey_test
}  // namespace vmrtest
