// What a teacher meets through a week of lessons in the running program: a presentation whose move has
// nothing left to do runs its other actions without an alert; a circle and an axis intersect; an empty
// document closes by its close box without a question while the windows stand side by side.
#include <gtest/gtest.h>

#include <QPoint>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "kinds/geometry/points.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace lesson_week_view_test {

constexpr QPoint kCentre{150, 330}, kRim{210, 330}, kOnCircle{150, 270};
constexpr QPoint kMover{330, 300}, kTarget{460, 380}, kEmpty{560, 460};

class LessonWeekViewTest : public ProgramTest {
 protected:
  std::vector<GObj*> Of(uint32_t classIndex) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) found.push_back(o);
    return found;
  }
  QPoint PositionOf(GObj* point) const {
    const PointD at = PointGeometryOf(point).position;
    return view()->SketchPointToClient({int16_t(std::lround(at.x)), int16_t(std::lround(at.y))});
  }
  int SelectedCount() const {
    int selected = 0;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++selected;
    return selected;
  }
  // The left strip of a button, beside its face: a click there selects the button without pressing it.
  QPoint StripOf(const GObj* button) const {
    const ButtonHead& head = *ButtonHeadOf(button);
    const int x = button->bounds.left + head.textLeft / 2;
    const int y = button->bounds.top + head.textTop + head.innerHeight / 2;
    return view()->SketchPointToClient({int16_t(x), int16_t(y)});
  }
  // Makes a button of the kind named by the Action Buttons item from what the clicks select (with Shift after
  // the first), its properties accepted with OK; the button once it shows, or null.
  GObj* ButtonOf(std::initializer_list<QPoint> clicks, const QString& item) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (QPoint at : clicks) {
      ClickSketch(at, modifiers);
      modifiers = Qt::ShiftModifier;
    }
    if (!WaitUntil([&] { return SelectedCount() == int(clicks.size()); })) return nullptr;
    const size_t before = Of(ObjClass::kButton).size();
    bool seen = false;
    WhenSheetShowsPressOk(&seen);
    if (!ChooseButtonItem(item) || !WaitUntil([&] { return seen && Of(ObjClass::kButton).size() == before + 1; }))
      return nullptr;
    GObj* button = Of(ObjClass::kButton).back();
    ClickSketch(kEmpty);
    return WaitUntil([&] { return Inked(Shown(), FaceOf(button)); }) ? button : nullptr;
  }
  // A click of the primary button on the close box in a document window's title bar.
  static void ClickCloseBox(CChildFrame* window) {
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = window->windowFlags();
    option.titleBarState = int(window->windowState());
    const int frame = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    option.rect = QRect(frame, frame, window->width() - 2 * frame,
                        window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window));
    const QRect box =
        window->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, window);
    QTest::mouseMove(window, box.center());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, box.center());
  }
};

// A Movement button pressed once has brought its point to its destination; a presentation of an Animation
// button and that Movement button then animates the point on the circle at once, with no alert to answer.
TEST_F(LessonWeekViewTest, APresentationRunsPastAMoveThatHasArrivedWithoutAnAlert) {
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch(kOnCircle);
  ClickSketch(kMover);
  ClickSketch(kTarget);
  ASSERT_EQ(Made(Method::kPointOnPath).size(), 1u);
  GObj* runner = Made(Method::kPointOnPath)[0];
  std::vector<GObj*> free;
  for (GObj* o : Made(Method::kFree))
    if (o->classIndex == ObjClass::kPoint) free.push_back(o);
  ASSERT_EQ(free.size(), 4u);
  GObj* mover = free[2];
  GObj* target = free[3];

  GObj* animate = ButtonOf({PositionOf(runner)}, "Animation");
  ASSERT_NE(animate, nullptr);
  GObj* move = ButtonOf({PositionOf(mover), PositionOf(target)}, "Movement");
  ASSERT_NE(move, nullptr);
  ASSERT_EQ(ButtonHeadOf(move)->kind, ButtonKind::kMove);
  const PointD targetAt = PointGeometryOf(target).position;
  ClickSketch(FaceOf(move));
  ASSERT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(mover).position;
    return std::hypot(at.x - targetAt.x, at.y - targetAt.y) < 1e-6 && ButtonHeadOf(move)->runningCount == 0;
  }));

  GObj* presentation = ButtonOf({StripOf(animate), StripOf(move)}, "Presentation");
  ASSERT_NE(presentation, nullptr);
  ASSERT_EQ(ButtonHeadOf(presentation)->kind, ButtonKind::kPresentation);
  bool alerted = false;
  WhenMessageDialogShows([&](QWidget* alert) {
    alerted = true;
    alert->close();
  });
  const PointD runnerStart = PointGeometryOf(runner).position;
  ClickSketch(FaceOf(presentation));
  ASSERT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(runner).position;
    return std::hypot(at.x - runnerStart.x, at.y - runnerStart.y) > 20;
  })) << "the animation runs";
  EXPECT_FALSE(alerted) << "no alert about the move that has nothing to do";
  EXPECT_GT(ButtonHeadOf(presentation)->runningCount, 0);
  // A second press stops the presentation with its animation.
  ClickSketch(FaceOf(presentation));
  EXPECT_TRUE(WaitUntil([&] { return ButtonHeadOf(animate)->runningCount == 0 && page()->motion.head == nullptr; }));
  EXPECT_FALSE(alerted);
}

// Construct › Intersections of a circle and the x axis of the coordinate system makes the two points where
// they cross: to the command an axis is a line.
TEST_F(LessonWeekViewTest, ACircleAndAnAxisIntersect) {
  ASSERT_TRUE(ChooseMenuItem("Graph", "Define Coordinate System"));
  std::vector<GObj*> axes;
  ASSERT_TRUE(WaitUntil([&] { return (axes = Of(ObjClass::kAxis)).size() == 2; }));
  GObj* system = Of(ObjClass::kCoordinateSystem).front();
  const CoordinateSystemGeometry& g = CoordinateSystemOf(system);
  const QPoint origin = view()->SketchPointToClient({int16_t(std::lround(g.originX)), int16_t(std::lround(g.originY))});
  // The circle about a point 100 pixels right of the origin and 20 below, of radius 50.
  const QPoint centre = origin + QPoint(100, 20);
  ClickPaletteButton(kCompassButton);
  ClickSketch(centre);
  ClickSketch(centre + QPoint(0, 50));
  ASSERT_TRUE(WaitUntil([&] { return Of(ObjClass::kCircle).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch(centre + QPoint(50, 0));
  ClickSketch(origin - QPoint(150, 0), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return SelectedCount() == 2; }));
  const size_t before = Objects().size();
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Intersections"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == before + 2; }));
  // Where the circle made meets the line of the axis.
  const CircleHead& circle = *CircleHeadOf(Of(ObjClass::kCircle).front());
  const double dy = circle.centre.y - g.originY;
  const double half = std::sqrt(circle.radius * circle.radius - dy * dy);
  std::vector<double> xs;
  for (size_t i = before; i < Objects().size(); ++i) {
    const PointD at = PointGeometryOf(Objects()[i]).position;
    EXPECT_NEAR(at.y, g.originY, 1e-6) << "on the axis";
    xs.push_back(at.x);
  }
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], circle.centre.x - half, 1e-6);
  EXPECT_NEAR(xs[1], circle.centre.x + half, 1e-6);
}

// With the document windows side by side after Window › Tile, the close box of a new, empty document closes
// that document without a question, even while the other window, which holds a drawing, is the active one.
TEST_F(LessonWeekViewTest, AnEmptyDocumentClosesByItsCloseBoxWithoutAQuestion) {
  ClickPaletteButton(kPointButton);
  ClickSketch(kMover);
  CChildFrame* drawn = window();
  ASSERT_TRUE(WaitUntil([&] { return drawn->appDocument()->IsModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2 && window() != drawn; }));
  CChildFrame* empty = window();
  for (const char* arrangement : {"Cascade", "Tile"}) {
    SCOPED_TRACE(arrangement);
    ASSERT_TRUE(ChooseMenuItem({"Window", arrangement}));
    EXPECT_TRUE(WaitUntil([&] { return !empty->isMaximized() && !drawn->isMaximized(); }));
    EXPECT_FALSE(empty->appDocument()->IsModified());
  }
  // The drawn document's window made the active one with a click of the arrow tool on its sketch.
  ClickPaletteButton(kArrowButton);
  QTest::mouseClick(drawn->view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  ASSERT_TRUE(WaitUntil([&] { return window() == drawn; }));
  bool asked = false;
  WhenMessageDialogShows([&](QWidget* question) {
    asked = true;
    question->close();
  });
  QPointer<CChildFrame> closing = empty;
  ClickCloseBox(empty);
  EXPECT_TRUE(WaitUntil([&] { return closing.isNull() || !closing->isVisible(); })) << "the empty document closed";
  EXPECT_FALSE(asked) << "no question about saving";
  EXPECT_EQ(frame()->children().size(), 1);
  EXPECT_EQ(frame()->children().front(), drawn);
}

}  // namespace lesson_week_view_test
}  // namespace vmrtest
