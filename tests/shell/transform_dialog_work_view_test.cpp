// Work done in the main window while Translate or Rotate is open is the user's: a parameter or a calculation
// made there stays when the dialog ends with Cancel or with OK, Undo and Redo take it back and give it back,
// the title marks the change, and a file saved under the dialog holds the document as the window has it
// (without the dialog's preview).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>

#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/semi_modal.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace transform_dialog_work_view_test {

constexpr QPoint kP{350, 250}, kC{250, 250}, kEmpty{40, 40};

struct WorkCase {
  const char* name;
  bool rotate;       // Rotate about a marked centre, else Translate
  bool calculation;  // Number › Calculate… "5", else Number › New Parameter…
  bool ok;           // the dialog ends with OK, else Cancel
};
void PrintTo(const WorkCase& c, std::ostream* out) { *out << c.name; }

const WorkCase kCases[] = {
    {"ParameterUnderTranslateThenCancel", false, false, false},
    {"ParameterUnderTranslateThenOk", false, false, true},
    {"CalculationUnderTranslateThenCancel", false, true, false},
    {"CalculationUnderTranslateThenOk", false, true, true},
    {"ParameterUnderRotateThenCancel", true, false, false},
    {"ParameterUnderRotateThenOk", true, false, true},
    {"CalculationUnderRotateThenCancel", true, true, false},
    {"CalculationUnderRotateThenOk", true, true, true},
};

class TransformDialogWorkViewTest : public ProgramTest, public ::testing::WithParamInterface<WorkCase> {
 protected:
  ~TransformDialogWorkViewTest() override { TransformDialogPlace() = place_; }

  int Calculations() const {
    int n = 0;
    for (GObj* o : Objects()) n += o->classIndex == ObjClass::kCalculation ? 1 : 0;
    return n;
  }
  int Images(bool rotate) const {
    return int(Made(rotate ? Method::kRotateByStoredAngle : Method::kTranslateByStoredPolar).size());
  }
  static QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void SelectOnly(QPoint at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    ClickSketch(at);
  }
  bool Modified() const { return window() && window()->isWindowModified(); }

  QTemporaryDir folder_;
  RememberedPlace place_ = TransformDialogPlace();
};

TEST_P(TransformDialogWorkViewTest, WorkInTheMainWindowStaysWithUndoRedoAndTheSavedFileEqualsTheWindow) {
  const WorkCase& c = GetParam();
  ASSERT_TRUE(folder_.isValid());
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  if (c.rotate) {
    ClickSketch(kC);
    SelectOnly(kC);
    ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  }
  SelectOnly(kP);
  const QString underDialog = folder_.filePath("under.vmr"), after = folder_.filePath("after.vmr");
  bool made = false, previewed = false, modifiedUnder = false, savedUnder = false, ended = false;
  WhenWindowHolds(
      frame(),
      [&](QWidget* w) { return c.rotate ? dynamic_cast<CRotateDlg*>(w) != nullptr : dynamic_cast<CTranslateDlg*>(w) != nullptr; },
      [&](QWidget* dialog) {
        dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
        previewed = WaitUntil([&] { return Images(c.rotate) == 1; });
        // The user turns to the main window (its title bar, which the dialog's watch does not see).
        frame()->activateWindow();
        WaitUntil([&] { return QApplication::activeWindow() == frame(); });
        if (c.calculation) {
          WhenCalculatorShows("5");
          made = ChooseMenuItem("Number", "Calculate…");
        } else {
          WhenModalShows("QDialog", [](QWidget* parameterDialog) {
            if (auto* ok = qobject_cast<QPushButton*>(FindControl(parameterDialog, kIdOk)))
              QTest::mouseClick(ok, Qt::LeftButton);
            else
              parameterDialog->close();
          });
          made = ChooseMenuItem("Number", "New Parameter…");
        }
        made = made && WaitUntil([&] { return Calculations() == 1; });
        modifiedUnder = WaitUntil([&] { return Modified(); });
        savedUnder = SaveDocumentAs(underDialog);
        dialog->activateWindow();
        WaitUntil([&] { return QApplication::activeWindow() == dialog; });
        if (auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, c.ok ? kIdOk : kIdCancel)))
          QTest::mouseClick(button, Qt::LeftButton);
        ended = true;
      });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", c.rotate ? "Rotate" : "Translate")) << c.name;
  ASSERT_TRUE(WaitUntil([&] { return ended && !SemiModalMode::WatchingWindow(); }, 20000)) << c.name;
  EXPECT_TRUE(previewed) << c.name;
  ASSERT_TRUE(made) << c.name;
  EXPECT_TRUE(modifiedUnder) << c.name << ": the title marks the new object";
  ASSERT_TRUE(savedUnder) << c.name;

  EXPECT_EQ(Calculations(), 1) << c.name << ": the object made under the dialog stays";
  ASSERT_TRUE(WaitUntil([&] { return Images(c.rotate) == (c.ok ? 1 : 0); })) << c.name;
  if (c.ok) {
    // Undo takes the image back: the window is then what the file saved under the dialog holds.
    ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
    ASSERT_TRUE(WaitUntil([&] { return Images(c.rotate) == 0; })) << c.name;
    EXPECT_EQ(Calculations(), 1) << c.name;
  }
  // The file keeps the selection too: P alone, as the dialog had it.
  SelectOnly(kP);
  ASSERT_TRUE(SaveDocumentAs(after)) << c.name;
  EXPECT_EQ(Contents(underDialog), Contents(after)) << c.name << ": the file saved under the dialog equals the window";

  // Undo takes the object made under the dialog back, Redo gives it back (and the image after it).
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Calculations() == 0; })) << c.name;
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  EXPECT_TRUE(WaitUntil([&] { return Calculations() == 1; })) << c.name;
  if (c.ok) {
    ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
    EXPECT_TRUE(WaitUntil([&] { return Images(c.rotate) == 1; })) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(TransformDialogs, TransformDialogWorkViewTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WorkCase>& info) { return std::string(info.param.name); });

}  // namespace transform_dialog_work_view_test
}  // namespace vmrtest
