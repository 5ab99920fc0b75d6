// Edit › Preferences… as a user meets it: without a document the sheet edits the defaults of new sketches
// (a unit chosen there is the unit of the next new sketch); with a document it edits the front sketch, whose
// labels are drawn again at once, and Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/pref_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "storage/preferences_dialog.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/widgets/dialog_check.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace preferences_view_test {

constexpr int kDistanceUnitCombo = 1110;
constexpr int kThisSketchBox = 1264;
constexpr int kNewSketchesBox = 1265;
constexpr int kItalicLabelsBox = 1160;
constexpr int kInches = 2;
constexpr int kRandomColoursBox = 1262;
constexpr int kInteriorsSwatch = 1011;

class PreferencesViewTest : public ProgramTest {
 protected:
  PreferencesViewTest() : lastPage_(LastPreferencePage()) { SetLastPreferencePage(0); }
  ~PreferencesViewTest() override { SetLastPreferencePage(lastPage_); }

  template <class T>
  static T* Control(QWidget* sheet, int id) {
    return dynamic_cast<T*>(FindControl(sheet, id));
  }
  // Shows the page of the kind with a click on its tab.
  static void ShowPage(CPrefDlg* sheet, const QString& title) {
    QTabBar* bar = sheet->tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == title) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  }
  // A click on a check box's mark.
  static void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  // The page in front: the pages share some control ids (the scope boxes), so controls are found there.
  static QWidget* Front(CPrefDlg* sheet) { return sheet->tabs()->currentWidget(); }
  static QPushButton* ButtonOf(QWidget* sheet, int id) { return Control<QPushButton>(sheet, id); }

  // Chooses Edit › Preferences… and hands the sheet to answer; whether the sheet showed and was answered.
  bool RunSheet(const std::function<void(CPrefDlg*)>& answer) {
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* widget) {
      auto* sheet = dynamic_cast<CPrefDlg*>(widget);
      if (!sheet) {
        widget->close();
        return;
      }
      answer(sheet);
      answered = true;
      if (sheet->isVisible()) sheet->reject();
    });
    return ChooseMenuItem("Edit", "Preferences…") && WaitUntil([&] { return answered; });
  }

  int32_t lastPage_;
};

TEST_F(PreferencesViewTest, WithoutADocumentTheUnitChosenIsTheUnitOfTheNextNewSketch) {
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty(); }));
  ASSERT_NE(LivePreferences().documentPreferences.distanceUnit, kInches);

  bool scopeShown = false;
  ASSERT_TRUE(RunSheet([&](CPrefDlg* sheet) {
    ShowPage(sheet, "Units");
    auto* thisSketch = Control<QCheckBox>(Front(sheet), kThisSketchBox);
    auto* newSketches = Control<QCheckBox>(Front(sheet), kNewSketchesBox);
    auto* unit = Control<QComboBox>(Front(sheet), kDistanceUnitCombo);
    if (!thisSketch || !newSketches || !unit) return;
    scopeShown =
        !thisSketch->isEnabled() && !newSketches->isEnabled() && newSketches->isChecked() && !thisSketch->isChecked();
    unit->setFocus();
    QTest::keyClick(unit, Qt::Key_End);
    EXPECT_EQ(unit->currentText(), "inches");
    // "Randomly Color New Interiors" takes effect on the page at once: the Interiors swatch follows it.
    ShowPage(sheet, "Color");
    QWidget* color = Front(sheet);
    auto* random = Control<QCheckBox>(color, kRandomColoursBox);
    QWidget* interiors = FindControl(color, kInteriorsSwatch);
    if (!random || !interiors) return;
    for (int click = 0; click < 2; ++click) {
      EXPECT_EQ(interiors->isEnabled(), !random->isChecked()) << click;
      ClickBox(random);
    }
    EXPECT_EQ(interiors->isEnabled(), !random->isChecked());
    QTest::mouseClick(ButtonOf(sheet, kIdOk), Qt::LeftButton);
  }));
  EXPECT_TRUE(scopeShown);
  EXPECT_EQ(LivePreferences().documentPreferences.distanceUnit, kInches);

  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return page() != nullptr; }));
  EXPECT_EQ(page()->preferences.distanceUnit, kInches);
}

TEST_F(PreferencesViewTest, UprightLabelsForThisSketchOnlyAndCancelKeepsThemItalic) {
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({200, 150});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ASSERT_EQ(Objects().size(), 1u);
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Label"));
  GObj* point = Objects().front();
  {
    CurrentSketchScope scope(page());
    ASSERT_TRUE(IsLabelShown(point));
  }
  ClickSketch({400, 400});  // nothing selected: the selection's colour does not hide the label's face
  ASSERT_EQ(page()->preferences.italicLabels, 1);
  ASSERT_EQ(LivePreferences().documentPreferences.italicLabels, 1);
  const QImage italic = Shown();

  // Cancel: neither the sketch nor the defaults change.
  ASSERT_TRUE(RunSheet([&](CPrefDlg* sheet) {
    ShowPage(sheet, "Text");
    if (auto* box = Control<QCheckBox>(Front(sheet), kItalicLabelsBox)) ClickBox(box);
    QTest::mouseClick(ButtonOf(sheet, kIdCancel), Qt::LeftButton);
  }));
  EXPECT_EQ(page()->preferences.italicLabels, 1);
  EXPECT_EQ(LivePreferences().documentPreferences.italicLabels, 1);
  EXPECT_TRUE(WaitUntil([&] { return Shown() == italic; }));

  bool scopeShown = false;
  ASSERT_TRUE(RunSheet([&](CPrefDlg* sheet) {
    ShowPage(sheet, "Text");
    auto* box = Control<QCheckBox>(Front(sheet), kItalicLabelsBox);
    auto* thisSketch = Control<QCheckBox>(Front(sheet), kThisSketchBox);
    auto* newSketches = Control<QCheckBox>(Front(sheet), kNewSketchesBox);
    if (!box || !thisSketch || !newSketches) return;
    scopeShown = thisSketch->isEnabled() && thisSketch->isChecked() && !newSketches->isChecked();
    EXPECT_TRUE(box->isChecked());
    ClickBox(box);
    EXPECT_FALSE(box->isChecked());
    // Unchecking the only scope box checks the other one again; checking This Sketch and unchecking New
    // Sketches leaves This Sketch alone.
    ClickBox(thisSketch);
    EXPECT_TRUE(newSketches->isChecked());
    ClickBox(thisSketch);
    ClickBox(newSketches);
    EXPECT_TRUE(thisSketch->isChecked());
    EXPECT_FALSE(newSketches->isChecked());
    QTest::mouseClick(ButtonOf(sheet, kIdOk), Qt::LeftButton);
  }));
  EXPECT_TRUE(scopeShown);
  EXPECT_EQ(page()->preferences.italicLabels, 0);
  EXPECT_EQ(LivePreferences().documentPreferences.italicLabels, 1);
  // The label is drawn again, upright.
  EXPECT_TRUE(WaitUntil([&] { return Shown() != italic; }));
}

TEST_F(PreferencesViewTest, TheSheetIsLaidOutSoundly) {
  PreferencesDialogState state = {};
  state.working = LivePreferences();
  state.sketchOpen = 1;
  ASSERT_TRUE(BuildPreferencePanels(&state, 0));
  {
    CPrefDlg sheet(nullptr, &state, false, frame());
    EXPECT_EQ(sheet.windowTitle(), "Preferences");
    ASSERT_EQ(sheet.tabs()->count(), 4);
    for (int i = 0; i < 4; ++i) {
      sheet.tabs()->setCurrentIndex(i);
      ExpectSoundDialogLayout(&sheet);
    }
  }
  FreePreferencePanels(&state);

  // The advanced sheet shows none of the basic pages.
  ASSERT_TRUE(BuildPreferencePanels(&state, 1));
  {
    CPrefDlg sheet(nullptr, &state, true, frame());
    EXPECT_EQ(sheet.windowTitle(), "Advanced Preferences");
    ASSERT_EQ(sheet.tabs()->count(), 3);
    for (int i = 0; i < 3; ++i) {
      sheet.tabs()->setCurrentIndex(i);
      ExpectSoundDialogLayout(&sheet);
    }
  }
  FreePreferencePanels(&state);
}

}  // namespace preferences_view_test
}  // namespace vmrtest
