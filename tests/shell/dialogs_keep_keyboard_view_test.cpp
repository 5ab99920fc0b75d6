// The semi-modal dialogs of the program's commands keep the keyboard while the user points into the sketch
// for them: the window system gives the main window the activation for a click there (or on its menu bar)
// however short the click, and the dialog takes it back, watching the sketch again. Made the active window
// otherwise, the main window does not take the keys that would change the document under the dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/semi_modal.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace dialogs_keep_keyboard_view_test {

constexpr QPoint kA{80, 80}, kB{220, 80}, kEmpty{40, 240};

struct DialogCase {
  const char* name;
  QStringList menuPath;
  bool pointASelected;  // the command works on A
};
void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

// The commands that run a dialog semi-modally.
const DialogCase kCases[] = {
    {"calculator", {"Number", "Calculate…"}, false},
    {"Iterate", {"Transform", "Iterate…"}, true},
    {"Plot Points", {"Graph", "Plot Points…"}, false},
    {"Plot Value", {"Graph", "Plot Value"}, false},
    {"properties sheet", {"Edit", "Properties"}, true},
};

class DialogsKeepKeyboardViewTest : public ProgramTest, public ::testing::WithParamInterface<DialogCase> {
 protected:
  // The segment AB with its midpoint, and the distance of A and B measured; nothing selected.
  void MakeFigure() {
    ClickPaletteButton(kStraightObjectsButton);
    ClickSketch(kA);
    ClickSketch(kB);
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    ClickSketch(kA + QPoint(30, 0));
    ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 1; }));
    ClickSketch(kEmpty);
    ClickSketch(kA);
    ClickSketch(kB, Qt::ShiftModifier);
    ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
    ClickSketch(kEmpty);
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == nullptr; }));
  }
  // The dialog is the active window, watches the sketch and holds the keyboard's focus.
  static bool HoldsKeyboard(QWidget* dialog) {
    QWidget* focus = QApplication::focusWidget();
    return dialog->isVisible() && QApplication::activeWindow() == dialog &&
           SemiModalMode::WatchingWindow() == dialog && focus && (focus == dialog || dialog->isAncestorOf(focus));
  }
  // What the window system does after a click on the main window that a semi-modal dialog took: it makes the
  // main window the active one, after the button came up again. Whether the dialog lost the activation.
  bool WindowSystemActivatesMainWindow(QWidget* dialog) const {
    DeactivationWatch watch(dialog);
    frame()->activateWindow();
    return WaitUntil([&] { return watch.count() > 0; });
  }
};

TEST_P(DialogsKeepKeyboardViewTest, KeepsTheKeyboardAfterAnInstantClickInTheSketchAndOnTheMenuBar) {
  const DialogCase& c = GetParam();
  MakeFigure();
  if (c.pointASelected) ClickSketch(kA);
  const size_t objects = Objects().size();
  const GObj* selected = page()->selectionHead;
  bool afterSketchClick = false, afterMenuBarClick = false, afterActivation = false, mainKept = false, selectionKept = false;
  bool ran = false;
  WhenWindowHolds(
      frame(), [](QWidget* w) { return SemiModalMode::WatchingWindow() == w; },
      [&](QWidget* dialog) {
        QPointer<QWidget> held = dialog;
        dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
        // Shown from a menu that is closing, the dialog may come up before the window system moved the
        // activation to it: then the user's first click is on the dialog itself.
        if (!WaitUntil([&] { return HoldsKeyboard(dialog); })) {
          dialog->activateWindow();
          WaitUntil([&] { return HoldsKeyboard(dialog); });
        }
        EXPECT_TRUE(HoldsKeyboard(dialog)) << c.name << ": the dialog holds the keyboard as it shows";
        // Press and release with no time between, then the activation.
        MoveTo(kEmpty);
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kEmpty);
        EXPECT_TRUE(WindowSystemActivatesMainWindow(dialog)) << c.name;
        afterSketchClick = held && WaitUntil([&] { return held && HoldsKeyboard(held); });
        // A click on the menu bar beeps; the dialog keeps the keyboard and takes sketch clicks.
        if (held) {
          QMenuBar* bar = frame()->menuBar();
          QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().value(0)).center());
          EXPECT_TRUE(WindowSystemActivatesMainWindow(dialog)) << c.name;
          afterMenuBarClick = held && WaitUntil([&] { return held && HoldsKeyboard(held); });
        }
        // Made the active one otherwise (the pointer moved on to its title bar), the main window keeps it.
        if (held) {
          MoveTo(kEmpty + QPoint(10, 0));
          frame()->activateWindow();
          mainKept = WaitUntil([&] { return QApplication::activeWindow() == frame(); });
          Pause(100);
          mainKept = mainKept && QApplication::activeWindow() == frame();
          selectionKept = page()->selectionHead == selected;
          // Made the active window again, the dialog watches the sketch again.
          if (held) held->activateWindow();
          afterActivation = held && WaitUntil([&] { return held && HoldsKeyboard(held); });
        }
        if (held) {
          if (auto* cancel = qobject_cast<QAbstractButton*>(FindControl(held, kIdCancel))) {
            QTest::mouseClick(cancel, Qt::LeftButton);
          }
          if (auto* still = qobject_cast<QDialog*>(held.data()); still && still->isVisible()) still->reject();
        }
        ran = true;
      });
  ASSERT_TRUE(ChooseMenuItem(c.menuPath)) << c.name;
  ASSERT_TRUE(WaitUntil([&] { return ran; }, 15000)) << c.name;
  EXPECT_TRUE(afterSketchClick) << c.name << ": the dialog keeps the keyboard after an instant click in the sketch";
  EXPECT_TRUE(afterMenuBarClick) << c.name << ": the dialog keeps the keyboard after a click on the menu bar";
  EXPECT_TRUE(mainKept) << c.name << ": the main window made active without a click keeps the activation";
  EXPECT_TRUE(afterActivation) << c.name << ": the dialog takes sketch clicks again when it is the active window";
  EXPECT_TRUE(selectionKept) << c.name;
  EXPECT_EQ(Objects().size(), objects) << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<DialogCase>& info) {
  std::string name;
  for (const char ch : std::string(info.param.name))
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  return name;
}

INSTANTIATE_TEST_SUITE_P(SemiModalDialogs, DialogsKeepKeyboardViewTest, ::testing::ValuesIn(kCases), CaseName);

using MainWindowKeysUnderDialogViewTest = DialogsKeepKeyboardViewTest;

// With the main window active under the dialog and everything selected there (Edit > Select All, chosen with
// the pointer), Ctrl+Z and Delete change nothing: the dialog stays up over the same objects.
TEST_P(MainWindowKeysUnderDialogViewTest, UndoAndDeleteKeysChangeNothing) {
  const DialogCase& c = GetParam();
  MakeFigure();
  if (c.pointASelected) ClickSketch(kA);
  const std::vector<GObj*> objects = Objects();
  bool selectedAll = false, stayed = false;
  std::vector<GObj*> afterKeys;
  bool ran = false;
  WhenWindowHolds(
      frame(), [](QWidget* w) { return SemiModalMode::WatchingWindow() == w; },
      [&](QWidget* dialog) {
        QPointer<QWidget> held = dialog;
        dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
        MoveTo(kEmpty);
        frame()->activateWindow();
        WaitUntil([&] { return QApplication::activeWindow() == frame(); });
        selectedAll = ChooseOnceEnabled("Edit", "Select All") && page()->selectionHead != nullptr;
        PressSketchKey(Qt::Key_Z, Qt::ControlModifier);
        PressSketchKey(Qt::Key_Delete);
        afterKeys = Objects();
        stayed = held && held->isVisible();
        if (auto* still = qobject_cast<QDialog*>(held.data()); still && still->isVisible()) still->reject();
        ran = true;
      });
  ASSERT_TRUE(ChooseMenuItem(c.menuPath)) << c.name;
  ASSERT_TRUE(WaitUntil([&] { return ran; }, 15000)) << c.name;
  EXPECT_TRUE(selectedAll) << c.name;
  EXPECT_EQ(afterKeys, objects) << c.name << ": Ctrl+Z and Delete in the main window changed the document";
  EXPECT_TRUE(stayed) << c.name;
  EXPECT_EQ(Objects(), objects) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SemiModalDialogs, MainWindowKeysUnderDialogViewTest,
                         ::testing::Values(kCases[0], kCases[1]), CaseName);

}  // namespace dialogs_keep_keyboard_view_test
}  // namespace vmrtest
