// Edit › Advanced Preferences… as a user meets it: Shift held while the Edit menu is open turns the item into
// the advanced one, whose sheet opens on Export and shows only Export, Sampling and System. On the System page
// "Accelerated Graphics:" set to none switches the colour meshes' back end off, and a colour changed through
// "Edit Color Menu..." is the first swatch of Display › Color once the sheet is closed with OK.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWidgetAction>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/pref_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "model/engine_defaults.h"
#include "render/colour_utils.h"
#include "shell/frame/main_frame.h"
#include "storage/preferences_dialog.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace advanced_preferences_view_test {

constexpr int kBackEndList = 1700;
constexpr int kEditColourMenuButton = 1262;
constexpr QRgb kNewFirstColour = 0x2A8C5E;

class AdvancedPreferencesViewTest : public ProgramTest {
 protected:
  AdvancedPreferencesViewTest() : lastPage_(LastPreferencePage()), keepCustomColours_(CustomColours()) {
    SetLastPreferencePage(0);
  }
  ~AdvancedPreferencesViewTest() override {
    SetLastPreferencePage(lastPage_);
    for (int i = 0; i < 16; ++i) SetCustomColour(i, keepCustomColours_[size_t(i)]);
  }

  static void ShowPage(CPrefDlg* sheet, const QString& title) {
    QTabBar* bar = sheet->tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == title) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
  }
  static QStringList TabTitles(CPrefDlg* sheet) {
    QStringList titles;
    for (int i = 0; i < sheet->tabs()->count(); ++i) titles << sheet->tabs()->tabText(i);
    return titles;
  }

  // Opens the Edit menu, holds Shift until the Preferences item turns into the advanced one and clicks it
  // with Shift still held; whether the item showed as advanced.
  bool ChooseAdvancedPreferences() {
    QMenu* edit = OpenMenu("Edit");
    if (!edit) return false;
    QTest::keyPress(edit->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    QAction* item = nullptr;
    const bool advanced = WaitUntil([&] { return (item = ItemOf(edit, "Advanced Preferences…")) != nullptr; });
    if (!advanced || !item->isEnabled()) {
      QTest::keyRelease(edit->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
      CloseMenus();
      return false;
    }
    const QPoint at = edit->actionGeometry(item).center();
    QTest::mouseMove(edit, at);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::ShiftModifier, at);
    return true;
  }

  // The chooser of "Edit Color Menu...": the first custom colour made the new one as a user does it (its well
  // clicked, the colour typed, "Add to Custom Colors"), then OK.
  static void ChangeFirstCustomColour(QWidget* widget) {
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
    EXPECT_TRUE(customWell && html && add && ok) << !!customWell << !!html << !!add << !!ok;
    if (!customWell || !html || !add || !ok) {
      chooser->reject();
      return;
    }
    // The custom colours: two rows of eight; the first is at the top left.
    QTest::mouseClick(customWell, Qt::LeftButton, {}, QPoint(customWell->width() / 16, customWell->height() / 4));
    html->setFocus();
    html->selectAll();
    QTest::keyClicks(html, QColor(kNewFirstColour).name());
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  int32_t lastPage_;
  std::array<Colorref, 16> keepCustomColours_;
};

TEST_F(AdvancedPreferencesViewTest, ShiftOpensTheAdvancedSheetWhoseSystemPageSetsTheBackEndAndTheColourMenu) {
  // A selected point, so that Display › Color is enabled.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({200, 150});
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  PreferencesRecord live = LivePreferences();
  live.meshBackEnd = 2;
  InstallLivePreferences(live);
  const uint32_t newFirst =
      uint32_t(qRed(kNewFirstColour)) | uint32_t(qGreen(kNewFirstColour)) << 8 | uint32_t(qBlue(kNewFirstColour)) << 16;
  ASSERT_NE(CustomColours()[0] & 0xFFFFFF, newFirst);

  bool answered = false;
  QStringList titles;
  QString caption;
  QString firstPage;
  QString backEnd;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    auto* sheet = dynamic_cast<CPrefDlg*>(widget);
    if (!sheet) {
      widget->close();
      return;
    }
    QTest::keyRelease(sheet, Qt::Key_Shift, Qt::NoModifier);
    answered = true;
    caption = sheet->windowTitle();
    titles = TabTitles(sheet);
    firstPage = sheet->tabs()->tabText(sheet->tabs()->currentIndex());
    ShowPage(sheet, "System");
    QWidget* system = sheet->tabs()->currentWidget();
    auto* list = dynamic_cast<QComboBox*>(FindControl(system, kBackEndList));
    auto* colours = dynamic_cast<QPushButton*>(FindControl(system, kEditColourMenuButton));
    if (!list || !colours) {
      sheet->reject();
      return;
    }
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    backEnd = list->currentText();
    WhenModalShows("QColorDialog", ChangeFirstCustomColour);
    QTest::mouseClick(colours, Qt::LeftButton);
    QTest::mouseClick(dynamic_cast<QPushButton*>(FindControl(sheet, kIdOk)), Qt::LeftButton);
    if (sheet->isVisible()) sheet->reject();
  });
  ASSERT_TRUE(ChooseAdvancedPreferences());
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(caption, "Advanced Preferences");
  EXPECT_EQ(titles, (QStringList{"Export", "Sampling", "System"}));
  EXPECT_EQ(firstPage, "Export");
  EXPECT_EQ(backEnd, "none");
  EXPECT_TRUE(WaitUntil([] { return LivePreferences().meshBackEnd == 0; }));
  EXPECT_EQ(CustomColours()[0] & 0xFFFFFF, newFirst);

  // Display › Color: the first swatch shows the new colour.
  QMenu* colourMenu = OpenSubmenu(OpenMenu("Display"), "Color");
  ASSERT_NE(colourMenu, nullptr);
  auto* first = qobject_cast<QWidgetAction*>(ItemWithId(colourMenu, kCommandPaletteFirst));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return first->isEnabled(); }));
  QWidget* swatch = first->defaultWidget();
  ASSERT_NE(swatch, nullptr);
  const QImage shown = swatch->grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.rect().center()), QColor(kNewFirstColour));
  CloseMenus();
}

}  // namespace advanced_preferences_view_test
}  // namespace vmrtest
