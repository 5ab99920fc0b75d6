// Preferences persist: a teacher sets inches to thousandths, radians, larger labels, a colour for new points
// (Edit › Preferences…, for new sketches too) and a new first colour of the colour menu (Advanced Preferences'
// System page), quits through File › Quit and starts the program again. The new start has all of it: a segment
// drawn there takes the points' colour, its measured length reads in inches to three places, and a document
// made with them keeps them when it is saved and opened again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include <array>
#include <string>

#include "dialogs/commands/text_style_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/pref_dialog.h"
#include "foundation/text_style.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/preferences_dialog.h"
#include "tests/journeys/journey_fixture.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace preferences_journey_test {

// The sheets' controls.
constexpr int kDistanceUnitCombo = 1110;
constexpr int kDistancePrecisionCombo = 1108;
constexpr int kAngleUnitCombo = 1111;
constexpr int kNewSketchesBox = 1265;
constexpr int kPointsSwatch = 1008;
constexpr int kTextStylesButton = 1714;
constexpr int kEditColourMenuButton = 1262;

constexpr int32_t kInches = 2;
constexpr int32_t kThousandths = 3;
constexpr int kLabelSize = 14;
// The colour of new points, and the colour menu's new first colour.
constexpr QRgb kPointsColour = 0x8B1E6A;
constexpr QRgb kFirstMenuColour = 0x2A8C5E;

uint32_t Bgr(QRgb rgb) { return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16; }

// A text object's text as plain text.
std::string PlainText(const GObj* object) {
  MfsWriteOptions plain{nullptr, nullptr, kMfsWritePlainText | kMfsWriteDashAsMinus, kEncodingUtf8};
  const int32_t length = WriteObjectText(object, nullptr, &plain);
  if (length <= 0) return {};
  std::string out(size_t(length), '\0');
  WriteObjectText(object, out.data(), &plain);
  return out;
}

class PreferencesJourney : public JourneyTest {
 protected:
  PreferencesJourney()
      : lastPage_(LastPreferencePage()), firstCustomColours_(CustomColours()), firstDefaults_(EngineDefaultsRecord()) {
    SetLastPreferencePage(0);
  }
  ~PreferencesJourney() override {
    SetLastPreferencePage(lastPage_);
    PutBackWhatAFreshProcessHolds();
  }

  static void ShowPage(CPrefDlg* sheet, const QString& title) {
    QTabBar* bar = sheet->tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == title) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  }
  template <class T>
  static T* FrontControl(CPrefDlg* sheet, int id) {
    return dynamic_cast<T*>(FindControl(sheet->tabs()->currentWidget(), id));
  }
  // Chooses an item of a combo box with the keys, as a user does: the first item, then Down.
  static void ChooseItem(QComboBox* combo, int index) {
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
  }
  static void PressOk(QWidget* dialog) {
    if (auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk))) QTest::mouseClick(ok, Qt::LeftButton);
  }

  // The colour chooser answered as a user answers it: the colour typed into its HTML box, and OK; with
  // custom, the first custom colour's well is clicked first and the colour added to the custom colours.
  static void AnswerColourChooser(QWidget* widget, QRgb colour, bool custom) {
    auto* chooser = qobject_cast<QColorDialog*>(widget);
    if (!chooser) {
      widget->close();
      return;
    }
    QWidget* customWell = nullptr;
    for (QWidget* child : chooser->findChildren<QWidget*>())
      if (child->inherits("QWellArray")) customWell = child;  // the standard colours' well comes first
    QLineEdit* html = nullptr;
    for (QLineEdit* edit : chooser->findChildren<QLineEdit*>())
      if (edit->text().startsWith('#')) html = edit;
    QPushButton* add = nullptr;
    QPushButton* ok = nullptr;
    for (QPushButton* button : chooser->findChildren<QPushButton*>()) {
      if (button->text().remove('&') == "Add to Custom Colors") add = button;
      if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget());
          box && box->buttonRole(button) == QDialogButtonBox::AcceptRole)
        ok = button;
    }
    EXPECT_TRUE(customWell && html && add && ok);
    if (!customWell || !html || !add || !ok) {
      chooser->reject();
      return;
    }
    if (custom)
      QTest::mouseClick(customWell, Qt::LeftButton, {}, QPoint(customWell->width() / 16, customWell->height() / 4));
    html->setFocus();
    html->selectAll();
    QTest::keyClicks(html, QColor(colour).name());
    if (custom) QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  // Edit › Preferences…: inches to thousandths and radians, for this sketch and new sketches; the Points
  // colour; the Labels style 14 points.
  void SetBasicPreferences() {
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* widget) {
      auto* sheet = dynamic_cast<CPrefDlg*>(widget);
      if (!sheet) {
        widget->close();
        return;
      }
      ShowPage(sheet, "Units");
      auto* newSketches = FrontControl<QCheckBox>(sheet, kNewSketchesBox);
      auto* distance = FrontControl<QComboBox>(sheet, kDistanceUnitCombo);
      auto* precision = FrontControl<QComboBox>(sheet, kDistancePrecisionCombo);
      auto* angle = FrontControl<QComboBox>(sheet, kAngleUnitCombo);
      ASSERT_TRUE(newSketches && distance && precision && angle);
      QTest::mouseClick(newSketches, Qt::LeftButton, {}, QPoint(8, newSketches->height() / 2));
      EXPECT_TRUE(newSketches->isChecked());
      ChooseItem(distance, kInches);
      EXPECT_EQ(distance->currentText(), "inches");
      ChooseItem(precision, kThousandths);
      EXPECT_EQ(precision->currentText(), "thousandths");
      ChooseItem(angle, kAngleUnitRadians);
      EXPECT_EQ(angle->currentText(), "radians");

      ShowPage(sheet, "Color");
      EXPECT_TRUE(FrontControl<QCheckBox>(sheet, kNewSketchesBox)->isChecked()) << "one scope for all pages";
      auto* points = FrontControl<QPushButton>(sheet, kPointsSwatch);
      ASSERT_NE(points, nullptr);
      WhenModalShows("QColorDialog", [](QWidget* chooser) { AnswerColourChooser(chooser, kPointsColour, false); });
      QTest::mouseClick(points, Qt::LeftButton);

      ShowPage(sheet, "Text");
      auto* styles = FrontControl<QPushButton>(sheet, kTextStylesButton);
      ASSERT_NE(styles, nullptr);
      WhenModalShows("QDialog", [](QWidget* shown) {
        auto* dialog = dynamic_cast<CVmrTextStyleDialog*>(shown);
        if (!dialog) {
          shown->close();
          return;
        }
        QListWidget* types = dialog->types();
        QTest::mouseClick(types->viewport(), Qt::LeftButton, {}, types->visualItemRect(types->item(0)).center());
        EXPECT_EQ(types->currentItem()->text(), "Labels");
        QLineEdit* size = dialog->sizes()->lineEdit();
        size->selectAll();
        QTest::keyClicks(size, QString::number(kLabelSize));
        PressOk(dialog);
      });
      QTest::mouseClick(styles, Qt::LeftButton);
      PressOk(sheet);
      answered = true;
    });
    ASSERT_TRUE(ChooseMenuItem("Edit", "Preferences…"));
    ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
  }

  // Edit › Advanced Preferences… (Shift held in the open Edit menu): the System page's "Edit Color Menu..."
  // makes the first colour of the colour menu a new one.
  void SetFirstMenuColour() {
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* widget) {
      auto* sheet = dynamic_cast<CPrefDlg*>(widget);
      if (!sheet) {
        widget->close();
        return;
      }
      QTest::keyRelease(sheet, Qt::Key_Shift, Qt::NoModifier);
      ShowPage(sheet, "System");
      auto* colours = FrontControl<QPushButton>(sheet, kEditColourMenuButton);
      ASSERT_NE(colours, nullptr);
      WhenModalShows("QColorDialog", [](QWidget* chooser) { AnswerColourChooser(chooser, kFirstMenuColour, true); });
      QTest::mouseClick(colours, Qt::LeftButton);
      PressOk(sheet);
      answered = true;
    });
    QMenu* edit = OpenMenu("Edit");
    ASSERT_NE(edit, nullptr);
    QTest::keyPress(edit->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    QAction* item = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (item = ItemOf(edit, "Advanced Preferences…")) && item->isEnabled(); }));
    const QPoint at = edit->actionGeometry(item).center();
    QTest::mouseMove(edit, at);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::ShiftModifier, at);
    ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
  }

  // What the program's memory holds when a process starts: what the first start found.
  void PutBackWhatAFreshProcessHolds() {
    for (int i = 0; i < 16; ++i) SetCustomColour(i, firstCustomColours_[size_t(i)]);
    InstallEngineDefaults(firstDefaults_);
  }

  // File › Quit ends the program; it starts again in the same home, its memory as a new process has it.
  // The start-up sketch took the preferences too: the program asks whether to save it, and the answer is No.
  void ExitAndStartAgain() {
    QString question;
    WhenModalShows("QMessageBox", [&question](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box) {
        widget->close();
        return;
      }
      question = box->text();
      for (QAbstractButton* button : box->buttons())
        if (button->text().remove('&') == "No") QTest::mouseClick(button, Qt::LeftButton);
      if (box->isVisible()) box->reject();
    });
    ASSERT_TRUE(ChooseMenuItem("File", "Quit"));
    ASSERT_TRUE(WaitUntil([&] { return !frame()->isVisible(); })) << "File › Quit closes the main window";
    EXPECT_TRUE(question.startsWith("Save changes")) << question.toStdString();
    shell()->ExitInstance();
    QApplication::processEvents();
    MutableInteraction().moveMemo.valid = false;
    PutBackWhatAFreshProcessHolds();
    ASSERT_NE(LivePreferences().documentPreferences.distanceUnit, kInches);

    ASSERT_TRUE(shell()->InitInstance({})) << "the program starts again";
    frame()->resize(1000, 760);
    ASSERT_TRUE(WaitUntil([this] {
      return frame()->windowHandle() && frame()->windowHandle()->isExposed() && window() && view() &&
             view()->isVisible();
    }));
    frame()->activateWindow();
    WaitUntil([this] { return QApplication::activeWindow() == frame(); });
    view()->setFocus();
  }

  int32_t lastPage_;
  std::array<Colorref, 16> firstCustomColours_;
  EngineDefaults firstDefaults_;
};

TEST_F(PreferencesJourney, UnitsPrecisionStylesAndColoursSurviveARestartAndTravelInADocument) {
  ASSERT_NE(LivePreferences().documentPreferences.distanceUnit, kInches);
  SetBasicPreferences();
  SetFirstMenuColour();
  const DocumentPreferences& set = LivePreferences().documentPreferences;
  ASSERT_EQ(set.distanceUnit, kInches);
  ASSERT_EQ(set.precisions[0], kThousandths);
  ASSERT_EQ(set.angleUnit, kAngleUnitRadians);
  ASSERT_EQ(set.colourSlots[0] & 0xFFFFFF, Bgr(kPointsColour));
  ASSERT_EQ(set.textStyles[0][kStyleSize], kLabelSize);
  ASSERT_EQ(CustomColours()[0] & 0xFFFFFF, Bgr(kFirstMenuColour));

  ExitAndStartAgain();

  // The new start reads everything back.
  const DocumentPreferences& read = LivePreferences().documentPreferences;
  EXPECT_EQ(read.distanceUnit, kInches);
  EXPECT_EQ(read.precisions[0], kThousandths);
  EXPECT_EQ(read.angleUnit, kAngleUnitRadians);
  EXPECT_EQ(read.colourSlots[0] & 0xFFFFFF, Bgr(kPointsColour));
  EXPECT_EQ(read.textStyles[0][kStyleSize], kLabelSize);
  EXPECT_EQ(CustomColours()[0] & 0xFFFFFF, Bgr(kFirstMenuColour)) << "the colour menu's list";
  EXPECT_EQ(page()->preferences.distanceUnit, kInches) << "the start-up sketch takes them";

  // A segment, its length measured: inches to three places; its points take the Points colour.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({250, 300});
  ClickSketch({550, 300});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch({700, 520});
  ClickSketch({400, 300});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* length = Made(Method::kMeasureLength).front();
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  const std::string text = PlainText(length);
  EXPECT_TRUE(QRegularExpression(R"(= \d+\.\d{3} in)").match(QString::fromStdString(text)).hasMatch()) << text;
  const std::vector<GObj*> points = Made(Method::kFree);
  ASSERT_EQ(points.size(), 2u);
  for (GObj* point : points) EXPECT_EQ(point->colour & 0xFFFFFF, Bgr(kPointsColour));

  // Saved and opened again, the document keeps its preferences and the measurement its text.
  ASSERT_TRUE(SaveCloseAndReopen("Inches.vmr"));
  EXPECT_EQ(page()->preferences.distanceUnit, kInches);
  EXPECT_EQ(page()->preferences.precisions[0], kThousandths);
  EXPECT_EQ(page()->preferences.angleUnit, kAngleUnitRadians);
  EXPECT_EQ(page()->preferences.textStyles[0][kStyleSize], kLabelSize);
  ASSERT_EQ(Made(Method::kMeasureLength).size(), 1u);
  GObj* reopened = Made(Method::kMeasureLength).front();
  ASSERT_TRUE(WaitUntil([&] { return reopened->bounds.right > reopened->bounds.left; }));
  EXPECT_EQ(PlainText(reopened), text);

  MoveTo({700, 520});
  ExpectLooksLike("preferences-1-inches");
}

}  // namespace preferences_journey_test
}  // namespace vmrtest
