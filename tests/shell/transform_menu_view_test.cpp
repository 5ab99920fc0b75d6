// The Transform menu in the running program: a segment marked as the mirror and a point reflected across it
// (the image drawn at the mirrored pixels, one Edit > Undo takes it away); a centre marked and the point
// rotated by a quarter turn typed into the Rotate dialog; the point and its rotated image defined as the custom
// transformation "Shift", which the menu then lists with Ctrl+1, and Ctrl+1 draws the image of a circle.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/commands/custom_transforms.h"
#include "interact/commands/transform_commands.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/app/shell_host.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace transform_menu_view_test {

// Window pixels: the mirror runs down x = 450, the point P lies 100 pixels to its left and the centre C 100
// pixels left of P.
constexpr QPoint kMirrorTop{450, 80}, kMirrorBottom{450, 420}, kP{350, 250}, kC{250, 250}, kEmpty{40, 40};

class TransformMenuViewTest : public ProgramTest {
 protected:
  ~TransformMenuViewTest() override { TransformDialogPlace() = place_; }

  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  QPoint PixelOf(const GObj* point) const { return Pixel(PointGeometryOf(point).position); }
  GObj* Last(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.empty() ? nullptr : made.back();
  }
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint p : at) ClickSketch(p, p == *at.begin() ? Qt::NoModifier : Qt::ShiftModifier);
  }

  // The Rotate dialog as a user fills it in once it is open: a quarter turn typed, then Rotate.
  void WhenRotateOpens() {
    auto* timer = new QTimer(frame());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock] {
      CRotateDlg* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CRotateDlg*>(w); d && d->isVisible() && SemiModalMode::WatchingWindow() == d)
          dialog = d;
      if (!dialog && clock->elapsed() < 10000) return;
      timer->stop();
      timer->deleteLater();
      if (!dialog) return;
      QWidget* edit = FindControl(dialog, RotateControl::kAngleEdit);
      QWidget* ok = FindControl(dialog, kIdOk);
      if (!edit || !ok) return;
      QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, "90");
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    });
    timer->start(10);
  }

  RememberedPlace place_ = TransformDialogPlace();
};

TEST_F(TransformMenuViewTest, ReflectRotateAndACustomTransformFromTheMenu) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kMirrorTop);
  ClickSketch(kMirrorBottom);
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  ClickSketch(kC);
  ASSERT_EQ(Made(Method::kSegment).size(), 1u);

  // Reflect: the mirror marked, then P reflected across it.
  SelectOnly({(kMirrorTop + kMirrorBottom) / 2});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Mirror"));
  SelectOnly({kP});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Reflect"));
  GObj* reflected = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (reflected = Last(Method::kReflect)) != nullptr; }));
  const QPoint mirrored = PixelOf(reflected);
  EXPECT_NEAR(mirrored.x(), 550, 2);
  EXPECT_NEAR(mirrored.y(), 250, 2);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), mirrored); }));
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Last(Method::kReflect) == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return !Inked(Shown(), mirrored); }));

  // Rotate: C marked as the centre, P turned a quarter turn about it through the dialog.
  SelectOnly({kC});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  SelectOnly({kP});
  WhenRotateOpens();
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Rotate"));
  GObj* rotated = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (rotated = Last(Method::kRotateByStoredAngle)) != nullptr; }));
  const QPoint turned = PixelOf(rotated);
  // A quarter turn counter-clockwise on the screen takes P from the right of C to above it.
  EXPECT_NEAR(turned.x(), 250, 2);
  EXPECT_NEAR(turned.y(), 150, 2);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), turned); }));

  // Define Custom Transform with P and its image, named "Shift" in the name box.
  SelectOnly({kP, turned});
  QString caption;
  WhenModalShows("QDialog", [&caption](QWidget* box) {
    caption = box->windowTitle();
    if (auto* edit = qobject_cast<QLineEdit*>(FindControl(box, CustomToolControl::kTransformName))) {
      edit->selectAll();
      QTest::keyClicks(edit, "Shift");
      QTest::keyClick(edit, Qt::Key_Return);
    }
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Define Custom Transform"));
  ASSERT_TRUE(WaitUntil([&] { return CustomTransformCount(page()) == 1; }));
  EXPECT_EQ(CustomTransformName(page(), 0), u"Shift");
  EXPECT_EQ(caption, "Define Custom Transform");

  // A circle about (150, 350) of radius 50, turned by "Shift" with Ctrl+1.
  ClickPaletteButton(kCompassButton);
  ClickSketch({150, 350});
  ClickSketch({200, 350});
  SelectOnly({{150, 300}});
  QMenu* menu = OpenMenu("Transform");
  ASSERT_NE(menu, nullptr);
  QAction* item = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (item = ItemOf(menu, "Shift")) != nullptr; }));
  EXPECT_TRUE(item->text().endsWith("\tCtrl+1")) << item->text().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return item->isEnabled(); }));
  CloseMenus();
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
  // The shortcut reaches the menus only while the main window is the active one.
  frame()->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == frame(); }));
  PressSketchKey(Qt::Key_1, Qt::ControlModifier);
  GObj* image = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (image = Last(Method::kRotateByStoredAngle)) != rotated; }));
  ASSERT_EQ(image->classIndex, ObjClass::kCircle);
  // The centre turns about C to (350, 350): the image's rim shows 50 pixels to the right of that.
  const PointD centre = CircleGeometryOf(image).centre;
  EXPECT_NEAR(Pixel(centre).x(), 350, 2);
  EXPECT_NEAR(Pixel(centre).y(), 350, 2);
  const QPoint rim = Pixel({centre.x + CircleGeometryOf(image).radius, centre.y});
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), rim); }));
}

}  // namespace transform_menu_view_test
}  // namespace vmrtest
