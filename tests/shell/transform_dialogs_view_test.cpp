// The Translate, Rotate and Dilate dialogs in the running program: chosen from the Transform menu over a
// selected point, they show the image as a dimmed preview while they are open, take objects clicked in the
// sketch as marked values, and on OK leave the image drawn normally (Cancel leaves nothing).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <vector>

#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/semi_modal.h"
#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace transform_dialogs_view_test {

// Window pixels: P the point transformed, C the centre, and the angle A V B of a quarter turn measured.
constexpr QPoint kP{350, 250}, kC{250, 250}, kV{150, 450}, kA{250, 450}, kB{150, 350}, kEmpty{40, 40};

// Each test places points by clicking, selects them, and hands WhenOpen the steps that will drive
// the dialog. Only then does it choose the menu command, because the steps wait on a timer for the
// dialog to appear. Results come back through local flags that the steps capture by reference, and
// the test checks them after the command together with the objects left in the sketch.
class TransformDialogsViewTest : public ProgramTest {
 protected:
  // place_ was filled when the fixture was constructed, so a dialog moved by WhenOpen does not
  // change where dialogs open in later tests.
  ~TransformDialogsViewTest() override { TransformDialogPlace() = place_; }

  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  QPoint PixelOf(const GObj* point) const { return Pixel(PointGeometryOf(point).position); }
  // The click on kEmpty drops the old selection, the first point is clicked plainly and the others
  // with Shift, which adds them. The order of the list is the order of selection. The test for the
  // first point compares positions, so a list must not repeat its first point.
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint p : at) ClickSketch(p, p == *at.begin() ? Qt::NoModifier : Qt::ShiftModifier);
  }
  void MakePoints(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kPointButton);
    for (QPoint p : at) ClickSketch(p);
  }
  // The one image the method made, or null.
  GObj* Image(ConstraintIndex method) const {
    // Two or more objects give null just as none does, so waiting for a non-null Image also waits
    // until exactly one is left.
    const std::vector<GObj*> made = Made(method);
    return made.size() == 1 ? made.front() : nullptr;
  }

  // Runs steps on the dialog of the class once it is open and watches the pointer, moved clear of the
  // sketch's objects first; the steps end it.
  template <typename Dialog>
  void WhenOpen(std::function<void(Dialog*)> steps) {
    // Returns at once; the timer looks for the dialog every 10 ms. The steps are copied into the
    // lambda, but the locals they capture by reference must live until the steps have run.
    auto* timer = new QTimer(frame());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, clock, steps] {
      Dialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<Dialog*>(w); d && d->isVisible() && SemiModalMode::WatchingWindow() == d) dialog = d;
      // After 10 seconds without a dialog the timer stops and the steps never run, so the caller's
      // flags keep their initial false.
      if (!dialog && clock->elapsed() < 10000) return;
      // Stopped before the steps run, since a timeout handled while they wait would start them a
      // second time. The timer is still emitting the signal that runs this lambda, hence
      // deleteLater and not delete.
      timer->stop();
      timer->deleteLater();
      if (!dialog) return;
      // For a dialog 300 wide and 200 high, the top left corner goes 320 left of and 220 above the
      // frame's bottom right corner.
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      steps(dialog);
    });
    timer->start(10);
  }

  static QWidget* Control(QWidget* dialog, int id) { return FindControl(dialog, id); }
  static void Click(QWidget* dialog, int id) {
    QWidget* control = Control(dialog, id);
    // A failed ASSERT leaves only this helper; the steps that called it go on.
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  // Types over a number edit as a user does: a click into it, Ctrl+A, the text.
  static void TypeInto(QWidget* dialog, int id, const QString& text) {
    QWidget* edit = Control(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    // Without the selection the typed text would be added to the number already in the edit.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  static bool Checked(QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    return button && button->isChecked();
  }
  // Allows two pixels on each axis for rounding between sketch and window coordinates: 350 matches
  // 352 but not 353.
  static bool Near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2; }

  RememberedPlace place_ = TransformDialogPlace();
};

TEST_F(TransformDialogsViewTest, TranslateByRectangularDistancesPreviewsDimmedAndMakesTheImageOnOk) {
  MakePoints({kP});
  SelectOnly({kP});
  const int cm = int(std::lround(DistanceUnitPixelLength(1)));
  const QPoint target = kP + QPoint(cm, 0);
  // The typed "1" is read in the sketch's unit, so target holds only if that is unit 1, the one
  // whose pixel length was taken above.
  ASSERT_EQ(page()->preferences.distanceUnit, 1) << "new sketches measure in centimetres";

  bool previewed = false, dimmed = false;
  WhenOpen<CTranslateDlg>([&](CTranslateDlg* dialog) {
    Click(dialog, TranslateControl::kRectangular);
    TypeInto(dialog, TranslateControl::kDistanceEdit, "1");
    TypeInto(dialog, TranslateControl::kVerticalEdit, "0");
    GObj* preview = nullptr;
    previewed = WaitUntil([&] {
      // Looked up afresh on every poll, so a preview replaced after an edit is not read through an
      // old pointer.
      preview = Image(Method::kTranslateByStoredOffsets);
      return preview && Near(PixelOf(preview), target) && Inked(Shown(), target);
    });
    // Must be read before OK, which ends the preview.
    dimmed = preview && (preview->hotFlags & kHotFlagDimmed);
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Translate"));
  EXPECT_TRUE(previewed) << "the preview shows 1 cm to the right while the dialog is open";
  EXPECT_TRUE(dimmed) << "the preview is drawn dimmed";

  GObj* image = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (image = Image(Method::kTranslateByStoredOffsets)) != nullptr; }));
  EXPECT_TRUE(Near(PixelOf(image), target));
  EXPECT_FALSE(image->hotFlags & kHotFlagDimmed) << "the image is drawn normally";
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), target); }));
  // P and its image: no preview object is left beside them.
  EXPECT_EQ(Objects().size(), 2u);
}

TEST_F(TransformDialogsViewTest, TranslateCancelledLeavesNoImageAndNoPreview) {
  MakePoints({kP});
  SelectOnly({kP});
  const int cm = int(std::lround(DistanceUnitPixelLength(1)));
  const QPoint target = kP + QPoint(cm, 0);
  // Taken after P is made, so the comparison covers only what the dialog does. The pointer is
  // compared, never followed.
  const UndoEntry* undoBefore = page()->undoPosition;
  bool previewed = false;
  WhenOpen<CTranslateDlg>([&](CTranslateDlg* dialog) {
    Click(dialog, TranslateControl::kRectangular);
    TypeInto(dialog, TranslateControl::kDistanceEdit, "1");
    TypeInto(dialog, TranslateControl::kVerticalEdit, "0");
    previewed = WaitUntil([&] { return Image(Method::kTranslateByStoredOffsets) && Inked(Shown(), target); });
    Click(dialog, kIdCancel);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Translate"));
  EXPECT_TRUE(previewed);
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kTranslateByStoredOffsets).empty() && !Inked(Shown(), target); }));
  EXPECT_EQ(Objects().size(), 1u);
  EXPECT_EQ(page()->undoPosition, undoBefore) << "the undo log is as before";
}

TEST_F(TransformDialogsViewTest, RotateTakesAnAngleMeasurementClickedInTheSketch) {
  MakePoints({kP, kC, kA, kV, kB});
  // The angle A V B measured: a quarter turn.
  SelectOnly({kA, kV, kB});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Angle"));
  GObj* angle = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (angle = Image(Method::kMeasureAngle)) != nullptr; }));
  SelectOnly({kC});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  SelectOnly({kP});
  // A quarter turn counter-clockwise on the screen takes P from the right of C to above it.
  const QPoint turned = kC + QPoint(0, -100);
  // The bounds are in sketch coordinates; their middle is converted to a window pixel so that the
  // click lands on the measurement.
  const Rect16 box = angle->bounds;
  const QPoint onAngle =
      view()->SketchPointToClient({int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)});

  bool disabledFirst = false, enabledAfter = false, chosen = false, previewed = false;
  WhenOpen<CRotateDlg>([&](CRotateDlg* dialog) {
    disabledFirst = !Control(dialog, RotateControl::kMarkedAngle)->isEnabled();
    MoveTo(onAngle);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onAngle);
    // The button's state is read only after this wait, once the dialog has taken up the click.
    enabledAfter = WaitUntil([&] { return Control(dialog, RotateControl::kMarkedAngle)->isEnabled(); });
    chosen = Checked(dialog, RotateControl::kMarkedAngle);
    previewed = WaitUntil([&] {
      // This method differs from kRotateByStoredAngle, so finding it shows that the image is built
      // on the measurement and not on a typed number.
      GObj* preview = Image(Method::kRotateByAngle);
      return preview && (preview->hotFlags & kHotFlagDimmed) && Near(PixelOf(preview), turned);
    });
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Rotate"));
  EXPECT_TRUE(disabledFirst) << "Marked Angle is disabled while no angle is marked";
  EXPECT_TRUE(enabledAfter) << "the clicked measurement enables Marked Angle";
  EXPECT_TRUE(chosen) << "and chooses it";
  EXPECT_TRUE(previewed) << "the preview turns by the marked angle";
  GObj* image = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (image = Image(Method::kRotateByAngle)) != nullptr; }));
  EXPECT_TRUE(Near(PixelOf(image), turned));
  EXPECT_FALSE(image->hotFlags & kHotFlagDimmed);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), turned); }));
}

TEST_F(TransformDialogsViewTest, DilateByAFixedHalfMakesTheImageHalfwayToTheCentre) {
  MakePoints({kP, kC});
  // The centre is marked first because the next SelectOnly drops C from the selection, leaving P
  // alone to be dilated.
  SelectOnly({kC});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  SelectOnly({kP});
  // (350 + 250) / 2 = 300 and y stays 250, so the ratio 1/2 puts the image at (300, 250).
  const QPoint halfway = (kP + kC) / 2;
  WhenOpen<CDilateDlg>([&](CDilateDlg* dialog) {
    Click(dialog, DilateControl::kFixedRatio);
    TypeInto(dialog, DilateControl::kNumeratorEdit, "1");
    TypeInto(dialog, DilateControl::kDenominatorEdit, "2");
    Click(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Dilate"));
  GObj* image = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (image = Image(Method::kDilateByStoredRatio)) != nullptr; }));
  EXPECT_TRUE(Near(PixelOf(image), halfway));
  EXPECT_FALSE(image->hotFlags & kHotFlagDimmed);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), halfway); }));
}

}  // namespace transform_dialogs_view_test
}  // namespace vmrtest
