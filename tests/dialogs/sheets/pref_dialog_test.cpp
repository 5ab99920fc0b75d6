// The pages of the Advanced Preferences sheet over the engine's records: the range checks of the Sampling and
// System numbers, the sample counts following the maximum as it is typed, and the back-end list with the
// DirectX item only where that back end can be had and OpenGL refused where it cannot draw.
#include "dialogs/sheets/pref_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/dialog_frame.h"
#include "model/engine_defaults.h"
#include "storage/preference_records.h"
#include "storage/preferences_dialog.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace pref_dialog_test {

// The ids by which these tests find the pages' controls; they have to agree with the ids the pages
// use.
constexpr int kSampleMaximumEdit = 1258;
constexpr int kLocusSamplesEdit = 1256;
constexpr int kSpeedEdit = 1252;
constexpr int kResolutionEdit = 1253;
constexpr int kBackEndList = 1700;
constexpr int kResetAllButton = 1260;
constexpr int kEditColourMenuButton = 1262;
constexpr int kBitmapScaleList = 1280;

// What the two probes below answer. A test can change the flags before it builds a sheet and so
// play a computer with or without either back end.
bool gDirect3D = false;
bool gOpenGL = false;
int Direct3DProbe() { return gDirect3D ? 1 : 0; }
int OpenGLProbe() { return gOpenGL ? 1 : 0; }

class AdvancedPreferencesPageTest : public ::testing::Test {
 protected:
  // The probes that were installed come back from the call that replaces them, and the destructor
  // puts them back.
  AdvancedPreferencesPageTest()
      : keep_(EngineDefaultsRecord()), probes_(SetAcceleratedGraphicsProbes({Direct3DProbe, OpenGLProbe})) {
    gDirect3D = false;
    gOpenGL = false;
    // The live record is copied, given fixed values and installed again, so that checks such as
    // the resolution of 96 do not depend on the computer running the test.
    PreferencesRecord live = LivePreferences();
    live.documentPreferences.distanceUnit = 2;
    live.resolutionBase = 96;
    live.screenResolution = 96;
    live.meshBackEnd = 0;
    InstallLivePreferences(live);
    // The working record is filled before the panels are built, because the panels' fields take
    // their values from it.
    state_.working = LivePreferences();
    EXPECT_TRUE(BuildPreferencePanels(&state_, 1));
  }
  ~AdvancedPreferencesPageTest() override {
    // The sheet goes first, since its pages work on the panels in state_ that are freed next.
    sheet_.reset();
    FreePreferencePanels(&state_);
    SetAcceleratedGraphicsProbes(probes_);
  }

  // The sheet's page of a kind, loaded.
  VMRPropPage* Page(PreferencePageKind kind) {
    // The sheet is built on the first call and shared by later ones, so a test can go from one
    // page to another. A test that needs a fresh sheet resets sheet_ first.
    if (!sheet_) sheet_ = std::make_unique<CPrefDlg>(&PreferencesLiveApply, &state_, true, &owner_);
    for (int i = 0; i < sheet_->tabs()->count(); ++i) {
      auto* page = dynamic_cast<VMRPropPage*>(sheet_->tabs()->widget(i));
      if (page && page->pageKind() == int(kind)) {
        // False loads the controls from the field records, dropping what was typed and not stored;
        // UpdateData(true) goes the other way and checks the values.
        page->ExchangePageFields(false);
        return page;
      }
    }
    return nullptr;
  }
  // The records of a page's fields, indexed by the field constants. The pointer is good until the
  // panels are freed.
  FieldDescriptor* Fields(PreferencePageKind kind) { return state_.records[int(kind)]; }

  EngineDefaultsInstaller keep_;
  AcceleratedGraphicsProbes probes_;
  RecordingHost host_;
  PreferencesDialogState state_ = {};
  QWidget owner_;
  // Declared after owner_, its parent widget, so that it is destroyed before it; the parent would
  // otherwise delete the sheet and this pointer would delete it again.
  std::unique_ptr<CPrefDlg> sheet_;
};

TEST_F(AdvancedPreferencesPageTest, TheSheetShowsOnlyTheAdvancedPages) {
  ASSERT_NE(Page(PreferencePageKind::kExport), nullptr);
  EXPECT_EQ(sheet_->windowTitle(), "Advanced Preferences");
  ASSERT_EQ(sheet_->tabs()->count(), 3);
  EXPECT_EQ(sheet_->tabs()->tabText(0), "Export");
  EXPECT_EQ(sheet_->tabs()->tabText(1), "Sampling");
  EXPECT_EQ(sheet_->tabs()->tabText(2), "System");
}

// Two limits are at work: the maximum has its own fixed range of 20 to 500000, and the number
// typed there becomes the upper limit of the sample counts.
TEST_F(AdvancedPreferencesPageTest, TheSampleMaximumIsCheckedAndLimitsTheCountsAsItIsTyped) {
  VMRPropPage* page = Page(PreferencePageKind::kSampling);
  ASSERT_NE(page, nullptr);
  Type(page, kSampleMaximumEdit, "600000");
  EXPECT_FALSE(page->UpdateData(true));
  EXPECT_EQ(LastMessage(host_), u"Please type a value between 20 and 500000.");
  // A refused value is not stored; the field keeps what it had.
  EXPECT_EQ(Fields(PreferencePageKind::kSampling)[kSamplingMaximumField].value.integer, 500000);

  Type(page, kSampleMaximumEdit, "300000");
  // There is no UpdateData between the typing and this check, so the limits must follow the keys
  // themselves.
  EXPECT_EQ(Fields(PreferencePageKind::kSampling)[kSamplingLocusField].maximum, 300000);
  EXPECT_EQ(Fields(PreferencePageKind::kSampling)[kSamplingPlotField].maximum, 300000);
  // One more than the maximum just typed, though well inside the fixed range.
  Type(page, kLocusSamplesEdit, "300001");
  const size_t messages = host_.dialogs.size();
  EXPECT_FALSE(page->UpdateData(true));
  // Exactly one message: the refused field must not be reported twice.
  ASSERT_EQ(host_.dialogs.size(), messages + 1);
  EXPECT_EQ(LastMessage(host_), u"Please type a value between 20 and 300000.");
}

TEST_F(AdvancedPreferencesPageTest, SpeedAndResolutionOutsideTheirRangesAreRefused) {
  struct Case {
    int edit;
    const char* typed;
    const char16_t* message;
  };
  const Case cases[] = {
      {kResolutionEdit, "0", u"Please type a value between 5 and 500."},
      {kResolutionEdit, "501", u"Please type a value between 5 and 500."},
      {kSpeedEdit, "0.5", u"Please type a value between 1 and 500."},
  };
  VMRPropPage* page = Page(PreferencePageKind::kSystem);
  ASSERT_NE(page, nullptr);
  FieldDescriptor* system = Fields(PreferencePageKind::kSystem);
  // The starting speed is read, not written out, so that the loop can show it unchanged whatever
  // it is.
  const double speed = system[kSystemSpeedField].value.real;
  for (const Case& c : cases) {
    // Reloads the page so that the bad text of the case before is gone; left in place, it could
    // cause the refusal by itself.
    page->ExchangePageFields(false);
    Type(page, c.edit, c.typed);
    EXPECT_FALSE(page->UpdateData(true)) << c.typed;
    EXPECT_EQ(LastMessage(host_), c.message) << c.typed;
    // Both fields are checked in each case, as a refusal must leave the neighbour alone too.
    EXPECT_DOUBLE_EQ(system[kSystemResolutionField].value.real, 96) << c.typed;
    EXPECT_DOUBLE_EQ(system[kSystemSpeedField].value.real, speed) << c.typed;
  }
  // An accepted value after the refused ones shows that it was the range that stopped them.
  page->ExchangePageFields(false);
  Type(page, kResolutionEdit, "120");
  EXPECT_TRUE(page->UpdateData(true));
  EXPECT_DOUBLE_EQ(system[kSystemResolutionField].value.real, 120);
}

TEST_F(AdvancedPreferencesPageTest, OpenGLThatCannotDrawIsRefusedAndDirectXIsOfferedOnlyWhereItCanBeHad) {
  struct Case {
    bool direct3D;
    bool openGL;
    QStringList items;
    int32_t stored;  // after Down is pressed on "none"
    size_t alerts;
  };
  // Down moves from "none" to the next item. Without OpenGL the choice is refused with an alert
  // and 0 stays stored; with it, 2 is stored; where DirectX is listed, that item comes next and 1
  // is stored.
  const Case cases[] = {
      {false, false, {"none", "OpenGL"}, 0, 1},
      {false, true, {"none", "OpenGL"}, 2, 0},
      {true, true, {"none", "DirectX", "OpenGL"}, 1, 0},
  };
  for (const Case& c : cases) {
    gDirect3D = c.direct3D;
    gOpenGL = c.openGL;
    // A new sheet is needed for each case, so that its list is filled under the flags just set.
    sheet_.reset();
    host_.dialogs.clear();
    VMRPropPage* page = Page(PreferencePageKind::kSystem);
    ASSERT_NE(page, nullptr);
    auto* list = dynamic_cast<QComboBox*>(FindControl(page, kBackEndList));
    ASSERT_NE(list, nullptr);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(list->currentIndex(), 0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(host_.dialogs.size(), c.alerts) << c.direct3D << c.openGL;
    if (c.alerts) {
      EXPECT_EQ(host_.dialogs[0].title, u"Accelerated Graphics Problem");
      EXPECT_EQ(host_.dialogs[0].text, u"OpenGL is not supported on this computer\u2019s graphics card.");
    }
    EXPECT_TRUE(page->UpdateData(true));
    EXPECT_EQ(Fields(PreferencePageKind::kSystem)[kSystemBackEndField].value.integer, c.stored);
    // The stored back end shows its item again.
    page->ExchangePageFields(false);
    // Stored numbers are not list positions: 2 stands at index 1 when DirectX is absent and at
    // index 2 when it is present, while 0 and 1 match their index.
    EXPECT_EQ(list->currentIndex(), c.stored == 2 && !c.direct3D ? 1 : c.stored);
    // The next case expects its new page to start at "none".
    Fields(PreferencePageKind::kSystem)[kSystemBackEndField].value.integer = 0;
  }
}

// Changes a value on two pages and resets from one of them, so that the reset must reach the
// records of the other page as well.
TEST_F(AdvancedPreferencesPageTest, ResetAllPreferencesShowsTheDefaultsOnThePage) {
  VMRPropPage* exported = Page(PreferencePageKind::kExport);
  ASSERT_NE(exported, nullptr);
  auto* scale = dynamic_cast<QComboBox*>(FindControl(exported, kBitmapScaleList));
  ASSERT_NE(scale, nullptr);
  scale->setCurrentIndex(3);
  ASSERT_TRUE(exported->UpdateData(true));
  VMRPropPage* system = Page(PreferencePageKind::kSystem);
  ASSERT_NE(system, nullptr);
  Type(system, kSpeedEdit, "7");
  ASSERT_TRUE(system->UpdateData(true));
  ASSERT_DOUBLE_EQ(Fields(PreferencePageKind::kSystem)[kSystemSpeedField].value.real, 7);
  QLineEdit* speed = Edit(system, kSpeedEdit);
  auto* reset = dynamic_cast<QPushButton*>(FindControl(system, kResetAllButton));
  ASSERT_TRUE(speed && reset);
  state_.sketchOpen = 1;
  QTest::mouseClick(reset, Qt::LeftButton);
  EXPECT_EQ(state_.scope, kScopeBoth);
  PreferencesRecord defaults;
  InitPreferenceDefaults(&defaults);
  EXPECT_EQ(state_.working.clipboardBitmapScale, defaults.clipboardBitmapScale);
  // The Export page stored index 3 above, and the click was made on the System page.
  EXPECT_EQ(Fields(PreferencePageKind::kExport)[kExportBitmapScaleField].value.integer, 0);
  // The page is not reloaded by the test, so the reset itself must have refreshed the edit.
  EXPECT_NE(speed->text(), "7");
  PreferencesDialogState expected = {};
  expected.working = defaults;
  // The default speed is worked out by building a second set of panels from the default record,
  // which saves writing a number here. That set belongs to the test and is freed at its end.
  ASSERT_TRUE(BuildPreferencePanels(&expected, 1));
  EXPECT_DOUBLE_EQ(Fields(PreferencePageKind::kSystem)[kSystemSpeedField].value.real,
                   expected.records[int(PreferencePageKind::kSystem)][kSystemSpeedField].value.real);
  FreePreferencePanels(&expected);
}

TEST_F(AdvancedPreferencesPageTest, TheLanguageOverrideEnablesTheCodePagesAndIsSavedAtOnce) {
  VMRPropPage* page = Page(PreferencePageKind::kSystem);
  ASSERT_NE(page, nullptr);
  auto* override = dynamic_cast<QCheckBox*>(FindControl(page, 1434));
  auto* pages = dynamic_cast<QComboBox*>(FindControl(page, 1433));
  ASSERT_TRUE(override && pages);
  EXPECT_EQ(pages->count(), int(OfferedCodePages().size()));
  EXPECT_FALSE(override->isChecked());
  EXPECT_FALSE(pages->isEnabled());
  // The click lands on the box. The checks after it read the records with no UpdateData between,
  // which is what saved at once means.
  QTest::mouseClick(override, Qt::LeftButton, {}, QPoint(8, override->height() / 2));
  EXPECT_TRUE(pages->isEnabled());
  FieldDescriptor* system = Fields(PreferencePageKind::kSystem);
  EXPECT_EQ(system[kSystemOverrideField].value.integer, 1);
  EXPECT_EQ(system[kSystemCodePageField].flags, kCodePageListOn);
  pages->setCurrentIndex(pages->count() - 1);
  ASSERT_TRUE(page->UpdateData(true));
  // The field holds the position in the list, not the code page's own number.
  EXPECT_EQ(system[kSystemCodePageField].value.integer, pages->count() - 1);
}

// Global because the help operation is a plain function with nowhere to keep state; the test
// clears it before use.
std::vector<uint32_t> gHelpTopics;
int RecordHelpTopic(uint32_t topic) {
  gHelpTopics.push_back(topic);
  return 1;
}

TEST_F(AdvancedPreferencesPageTest, EditColorMenuOffersTheListAsCustomColoursWithItsOwnHelp) {
  DialogFrameOps frame{};
  frame.OpenHelpTopic = RecordHelpTopic;
  DialogFrameOpsInstaller installed{frame};
  gHelpTopics.clear();
  VMRPropPage* page = Page(PreferencePageKind::kSystem);
  ASSERT_NE(page, nullptr);
  auto* list = static_cast<uint32_t*>(Fields(PreferencePageKind::kSystem)[kSystemColourListField].value.data);
  ASSERT_NE(list, nullptr);
  // Red is in the lowest byte: 0x00563412 is red 0x12, green 0x34 and blue 0x56.
  list[1] = 0x00563412;  // the chooser shows RGB(0x12, 0x34, 0x56) first
  // Qt keeps the custom colours for the whole application, so the chooser has to put them back;
  // this one is compared at the end.
  const QColor before = QColorDialog::customColor(0);
  bool answered = false;
  QColor shownFirst;
  QColor shownCurrent;
  // Help, then OK after the first custom colour was made another.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    // With no chooser open, answered stays false and the ASSERT after the click reports it.
    if (!chooser) return;
    answered = true;
    shownFirst = QColorDialog::customColor(0);
    shownCurrent = chooser->currentColor();
    auto* box = chooser->findChild<QDialogButtonBox*>();
    if (QPushButton* help = box ? box->button(QDialogButtonBox::Help) : nullptr)
      QTest::mouseClick(help, Qt::LeftButton);
    QColorDialog::setCustomColor(0, QColor(0x65, 0x43, 0x21));
    chooser->accept();
  });
  // The chooser is modal, so this click does not return until it closes. The timer therefore had
  // to be queued first; it fires inside the chooser's own event loop.
  QTest::mouseClick(dynamic_cast<QPushButton*>(FindControl(page, kEditColourMenuButton)), Qt::LeftButton);
  ASSERT_TRUE(answered);
  EXPECT_EQ(shownFirst, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(shownCurrent, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(gHelpTopics, std::vector<uint32_t>{58});
  // The colour 0x65, 0x43, 0x21 comes back with red lowest, in the entry it was taken from.
  EXPECT_EQ(list[1], 0x00214365u);
  // The chooser's own custom colours are as they were.
  EXPECT_EQ(QColorDialog::customColor(0), before);
}

}  // namespace pref_dialog_test
}  // namespace vmrtest
