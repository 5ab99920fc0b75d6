// The Calculator in the running program, from a fresh start: an expression typed on its keys becomes a
// calculation that Undo takes back; a length clicked in the sketch goes into the expression; hovering a value
// in the Values popup highlights it in the sketch; a double click on a calculation opens it for editing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include <cmath>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression_eval.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "interact/tools/drop_targets.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace calc_dialog_view_test {

// Works the calculator as a user would, with keys, clicks in the sketch, the Values popup and a
// double click, and checks the calculations left on the page. A test arms WhenModalShows before it
// opens the dialog; the callback types, clicks and closes it, and the test body waits for the
// result. During a callback the expression is read from the shared TheCalcEditor, whose count and
// tokens tell what has arrived. The fixture puts the dialog's remembered place back when a test
// ends.
constexpr QPoint kA{150, 320}, kB{390, 320}, kEmpty{40, 40};

class CalcDialogViewTest : public ProgramTest {
 protected:
  ~CalcDialogViewTest() override { CalcDialogPlace() = place_; }

  // The calculator moved clear of the sketch's objects.
  void MoveAside(QWidget* dialog) const {
    // Puts the dialog's lower right corner 20 pixels inside the main window's. With the window's
    // corner at (1000, 800) and a dialog of 300 × 400, its top left goes to (680, 380). Clicks on
    // the measurement would otherwise risk landing on the dialog.
    dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
  }
  std::vector<GObj*> Calculations() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation) found.push_back(o);
    return found;
  }
  double ValueOf(GObj* object) const {
    CurrentSketchScope scope(page());
    // A class whose row has no ObjectValue leaves NaN here, which equals nothing and is not
    // greater than 0, so the expectations on the value fail instead of passing by chance.
    double value = std::nan("");
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (row.ObjectValue) row.ObjectValue(object, &value);
    return value;
  }
  static QPoint Middle(const GObj* object) {
    // The 16-bit edges are added as int, so the sum cannot overflow. The halves are cut to whole
    // pixels: edges 101 and 200 give 150.
    const Rect16& b = object->bounds;
    return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  }
  static QWidget* Control(QWidget* dialog, int id) { return FindControl(dialog, id); }
  static QWidget* Area(QWidget* dialog) { return Control(dialog, CalcControl::kExpression); }
  static void Click(QWidget* dialog, int id) {
    // A control that is not found is passed over silently; the test then fails on the effect it
    // waits for.
    QWidget* control = Control(dialog, id);
    if (control) QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  // Clicks OK once the calculator enables it; whether it did.
  static bool ClickOk(QWidget* dialog) {
    // A click on a disabled button does nothing and would leave the dialog open, hence the wait.
    // False tells the caller that the dialog has not been answered.
    QWidget* ok = Control(dialog, kIdOk);
    if (!ok || !WaitUntil([ok] { return ok->isEnabled(); })) return false;
    QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    return true;
  }
  // The Edit menu's Undo item as it reads, empty while disabled.
  QString UndoItemText() {
    // Undo is taken as the menu's first action, and its text and state are read before the menus
    // close. The shortcut after the tab and the mnemonic mark are then removed, so "&Undo
    // Calculation\tCtrl+Z" would read "Undo Calculation".
    QMenu* edit = OpenMenu("Edit");
    QAction* undo = edit ? edit->actions().value(0) : nullptr;
    QString text = undo ? undo->text() : QString();
    const bool enabled = undo && undo->isEnabled();
    CloseMenus();
    text = text.section('\t', 0, 0).remove('&').trimmed();
    return enabled ? text : QString();
  }
  // A segment from A to B with its length measured; the measurement, shown.
  GObj* MeasuredLength() {
    ClickPaletteButton(kPointButton);
    ClickSketch(kA);
    ClickSketch(kB);
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    ClickSketch(kA);
    ClickSketch(kB, Qt::ShiftModifier);
    // Each command is waited for by counting the objects made by its method, because the next step
    // selects what this one made. Null tells the caller that a step failed.
    if (!ChooseMenuItem("Construct", "Segment") || !WaitUntil([&] { return Made(Method::kSegment).size() == 1; }))
      return nullptr;
    ClickSketch(kEmpty);
    // The segment is clicked at its middle, (270, 320), away from its end points, so that it alone
    // is selected for the measurement.
    ClickSketch((kA + kB) / 2);
    if (!ChooseMenuItem("Measure", "Length") || !WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }))
      return nullptr;
    GObj* length = Made(Method::kMeasureLength).front();
    // The bounds stay empty until the text has been laid out, and Middle needs them to aim a click
    // at the measurement.
    if (!WaitUntil([&] { return length->bounds.right > length->bounds.left; })) return nullptr;
    ClickSketch(kEmpty);
    return length;
  }

  // Copied before the test body runs and written back by the destructor, so a dialog moved by one
  // test does not open elsewhere in the next.
  RememberedPlace place_ = CalcDialogPlace();
};

TEST_F(CalcDialogViewTest, OnePlusTwoBecomesACalculationOfThreeThatUndoTakesBack) {
  bool answered = false;
  QString caption;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    QTest::keyClicks(Area(dialog), "1+2");
    answered = ClickOk(dialog);
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(caption, "New Calculation");
  ASSERT_TRUE(WaitUntil([&] { return Calculations().size() == 1; }));
  EXPECT_DOUBLE_EQ(ValueOf(Calculations()[0]), 3.0);
  EXPECT_FALSE(TheCalcEditor().editing);
  const QString undo = UndoItemText();
  EXPECT_TRUE(undo.startsWith("Undo ")) << undo.toStdString();

  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Calculations().empty(); }));
}

TEST_F(CalcDialogViewTest, ALengthClickedInTheSketchGoesIntoTheExpression) {
  GObj* length = MeasuredLength();
  ASSERT_NE(length, nullptr);
  const double measured = ValueOf(length);
  ASSERT_GT(measured, 0);
  bool clicked = false;
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    MoveAside(dialog);
    // The digit keys have consecutive ids, so kFirstDigit + 2 is the 2 key. Together with the
    // typed "*" and the value clicked, the expression has the three items waited for below.
    Click(dialog, CalcControl::kFirstDigit + 2);
    QTest::keyClicks(Area(dialog), "*");
    ClickSketch(Middle(length));
    clicked = WaitUntil([] { return TheCalcEditor().count == 3; });
    answered = ClickOk(dialog);
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_TRUE(clicked) << "the click on the measurement put its value into the expression";
  ASSERT_TRUE(WaitUntil([&] { return Calculations().size() == 1; }));
  EXPECT_NEAR(ValueOf(Calculations()[0]), 2 * measured, 1e-9);
}

// The keys typed right after a click on a value in the sketch go into the expression, as they do before it:
// the calculator keeps the keyboard even when the window system gives the main window the activation as the
// button goes down there (as a window manager that activates the window clicked does).
TEST_F(CalcDialogViewTest, KeysTypedRightAfterAClickInTheSketchGoIntoTheExpression) {
  GObj* length = MeasuredLength();
  ASSERT_NE(length, nullptr);
  const double measured = ValueOf(length);
  bool clicked = false, answered = false, left = false, activeAfter = false;
  std::vector<uint16_t> tokens;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    MoveAside(dialog);
    WaitUntil([&] { return dialog->isActiveWindow(); });
    // Typed where the keyboard is.
    QTest::keyClicks(nullptr, "3*");
    // Set up after the dialog has become active and before the press, so it counts only the
    // activation lost to the main window.
    DeactivationWatch watch(dialog);
    const QPoint at = Middle(length);
    MoveTo(at);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    frame()->activateWindow();
    // The button is held until the dialog has really lost the activation. The release that
    // completes the click then arrives while the main window is active, which is the case under
    // test.
    left = WaitUntil([&] { return watch.count() > 0; });
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    clicked = WaitUntil([] { return TheCalcEditor().count == 3; });
    activeAfter = WaitUntil([&] { return dialog->isActiveWindow(); }, 2000);
    // Keys sent to no particular widget go wherever the focus is. Without any focus there is no
    // receiver, so nothing is typed and the token count below fails with 3 instead of 5.
    if (QGuiApplication::focusWindow() || QApplication::focusWidget()) QTest::keyClicks(nullptr, "+1");
    // Copied while the dialog is still open, as the editor holds this expression only during the
    // editing.
    for (int32_t i = 0; i < TheCalcEditor().count; ++i) tokens.push_back(TheCalcEditor().items[i].token);
    answered = ClickOk(dialog);
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_TRUE(left) << "the main window took the activation for a moment";
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(activeAfter) << "the calculator is the active window again after the click";
  ASSERT_EQ(tokens.size(), 5u) << "3 * length + 1";
  EXPECT_EQ(tokens[3], EditToken::kAdd);
  // A digit's token is its own value.
  EXPECT_EQ(tokens[4], 1);
  ASSERT_TRUE(WaitUntil([&] { return Calculations().size() == 1; }));
  EXPECT_NEAR(ValueOf(Calculations()[0]), 3 * measured + 1, 1e-9);
}

TEST_F(CalcDialogViewTest, CancelAfterAClickInTheSketchMakesNothing) {
  GObj* length = MeasuredLength();
  ASSERT_NE(length, nullptr);
  const size_t before = Objects().size();
  bool clicked = false;
  bool cancelled = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    MoveAside(dialog);
    QTest::keyClicks(Area(dialog), "2*");
    ClickSketch(Middle(length));
    clicked = WaitUntil([] { return TheCalcEditor().count == 3; });
    Click(dialog, kIdCancel);
    cancelled = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return cancelled && !TheCalcEditor().editing; }));
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(Calculations().empty());
  // Compares all objects, not only calculations, so anything else the cancelled dialog left behind
  // would be noticed.
  EXPECT_EQ(Objects().size(), before);
}

// The Values popup offers the values the calculator was given: here the one clicked in the sketch before.
TEST_F(CalcDialogViewTest, HoveringAValueInTheValuesPopupHighlightsItInTheSketch) {
  GObj* length = MeasuredLength();
  ASSERT_NE(length, nullptr);
  bool hot = false;
  bool coldAfter = false;
  bool done = false;
  bool clicked = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    MoveAside(dialog);
    // The click comes first because it gives the calculator the value that the popup is to offer.
    ClickSketch(Middle(length));
    clicked = WaitUntil([] { return TheCalcEditor().count == 1; });
    // Values may follow an operator.
    QTest::keyClicks(Area(dialog), "+");
    WhenPopupShows([&](QMenu* menu) {
      QWidget* item = nullptr;
      for (QAction* action : menu->actions()) {
        auto* painted = qobject_cast<QWidgetAction*>(action);
        // The items are drawn by widgets, so they are found by object rather than by text: an
        // action's data is a number, 0 for none, that FindPopupMenuObject turns into the object it
        // stands for.
        if (painted && action->data().toUInt() && FindPopupMenuObject(action->data().toUInt()) == length)
          item = painted->defaultWidget();
      }
      if (item) {
        // The pointer comes over the item as it moves across the menu.
        const QPoint at = item->geometry().center();
        // Two moves one pixel apart make the pointer travel over the item, rather than just appear
        // on it.
        QTest::mouseMove(menu, at + QPoint(0, 1));
        QTest::mouseMove(menu, at);
        hot = WaitUntil([&] { return HotObject() == length; });
      }
      // Sent whether or not the item was found, so that the popup closes and the callback can go
      // on to cancel the calculator.
      QTest::keyClick(menu, Qt::Key_Escape);
    });
    Click(dialog, CalcControl::kValues);
    // Asks for both at once: no highlight and no popup left open.
    coldAfter = WaitUntil([] { return HotObject() == nullptr && !QApplication::activePopupWidget(); });
    Click(dialog, kIdCancel);
    done = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return done && !TheCalcEditor().editing; }));
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(hot) << "the measurement is the hot object while its item is under the pointer";
  EXPECT_TRUE(coldAfter) << "no hot object once the popup is closed";
}

TEST_F(CalcDialogViewTest, ADoubleClickOnACalculationOpensItForEditing) {
  bool made = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    QTest::keyClicks(Area(dialog), "4+5");
    made = ClickOk(dialog);
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return made && Calculations().size() == 1; }));
  GObj* calculation = Calculations()[0];
  ASSERT_TRUE(WaitUntil([&] { return calculation->bounds.right > calculation->bounds.left; }));

  QString caption;
  std::vector<uint16_t> shown;
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    caption = dialog->windowTitle();
    // Shows that the stored calculation was turned back into its items: for 4+5 the digit 4, the
    // plus and the digit 5.
    for (int32_t i = 0; i < TheCalcEditor().count; ++i) shown.push_back(TheCalcEditor().items[i].token);
    Click(dialog, kIdCancel);
    answered = true;
  });
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  const QPoint at = Middle(calculation);
  ClickSketch(at);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(caption, "Edit Calculation");
  EXPECT_EQ(shown, (std::vector<uint16_t>{4, EditToken::kAdd, 5}));
  // Editing opened the existing calculation and Cancel added no second one.
  EXPECT_EQ(Calculations().size(), 1u);
}

}  // namespace calc_dialog_view_test
}  // namespace vmrtest
