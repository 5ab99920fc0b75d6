// The Add Table Data and Remove Table Data dialogs over the table commands' records: the entry count takes
// digits only and 2 to 25 (a count out of range is reported, put to the nearest bound and keeps the dialog
// open), the number fields are open only while entries are collected, a radio click saves at once, and OK
// writes the choices into the record.
#include "dialogs/commands/table_data_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "calc/table_data.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "foundation/field_descriptor.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "tests/support/widgets/dialog_check.h"

namespace vmrtest {
namespace table_data_dialogs_test {

namespace C = TableDataControl;
QWidget* gMain = nullptr;

class TableDataDialogsTest : public ::testing::Test {
 protected:
  TableDataDialogsTest() {
    gMain = &main_;
    main_.setGeometry(100, 100, 600, 400);
    // As the Add command fills it for a table collecting no entries.
    add_[AddTableDataField::kMode] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 1, 0};
    add_[AddTableDataField::kMode].value.integer = kAddOneEntryNow;
    add_[AddTableDataField::kEntryCount] = {kFieldInteger, kFieldEnabled | kFieldVisible, {}, 25, 2};
    add_[AddTableDataField::kEntryCount].value.integer = 10;
    add_[AddTableDataField::kInterval] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
    add_[AddTableDataField::kInterval].value.real = 1;
    remove_[RemoveTableDataField::kMode] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 1, 0};
    remove_[RemoveTableDataField::kMode].value.integer = kRemoveLastEntry;
  }
  ~TableDataDialogsTest() override { gMain = nullptr; }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }

  RecordingHost host_;
  FixtureSketch sketch_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  FieldDescriptor add_[AddTableDataField::kCount] = {};
  FieldDescriptor remove_[RemoveTableDataField::kCount] = {};
};

TEST_F(TableDataDialogsTest, ACountOutOfRangeIsReportedPutToTheBoundAndKeepsTheDialogOpen) {
  main_.show();
  TableAddDlg dialog(add_);
  dialog.show();
  Click(&dialog, C::kAddAsValuesChange);
  Type(&dialog, C::kEntryCount, "30");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
  EXPECT_EQ(Messages(host_), std::vector<std::u16string>{u"Please type a value between 2 and 25."});
  EXPECT_EQ(Edit(&dialog, C::kEntryCount)->text(), "25");
  // The count put to the bound is taken by the next OK.
  dialog.accept();
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(add_[AddTableDataField::kEntryCount].value.integer, 25);
  EXPECT_EQ(Messages(host_).size(), 1u);
}

TEST_F(TableDataDialogsTest, TheCountTakesDigitsOnlyAndTheIntervalANumber) {
  TableAddDlg dialog(add_);
  Click(&dialog, C::kAddAsValuesChange);
  Type(&dialog, C::kEntryCount, "a1xp2.");
  EXPECT_EQ(Edit(&dialog, C::kEntryCount)->text(), "12") << "letters, π and points cannot be typed";
  Type(&dialog, C::kInterval, "x1.5");
  EXPECT_EQ(Edit(&dialog, C::kInterval)->text(), QStringLiteral("1") + SmartEdit::Separator() + "5");
  // A number field that does not read keeps the dialog open too.
  Type(&dialog, C::kInterval, "1+");
  EXPECT_FALSE(dialog.SaveAndApply(true));
  EXPECT_EQ(Messages(host_), std::vector<std::u16string>{u"Please enter a valid expression."});
}

TEST_F(TableDataDialogsTest, CollectingFiveEntriesHalfASecondApartIsWrittenByOk) {
  main_.show();
  TableAddDlg dialog(add_);
  dialog.show();
  EXPECT_FALSE(FindControl(&dialog, C::kEntryCount)->isEnabled()) << "closed while one entry is added now";
  EXPECT_FALSE(FindControl(&dialog, C::kInterval)->isEnabled());
  EXPECT_EQ(Edit(&dialog, C::kEntryCount)->text(), "10");
  Click(&dialog, C::kAddAsValuesChange);
  EXPECT_EQ(add_[AddTableDataField::kMode].value.integer, kAddEntriesAsValuesChange) << "a radio click saves";
  EXPECT_TRUE(FindControl(&dialog, C::kEntryCount)->isEnabled());
  EXPECT_TRUE(FindControl(&dialog, C::kInterval)->isEnabled());
  Type(&dialog, C::kEntryCount, "5");
  Type(&dialog, C::kInterval, QStringLiteral("0") + SmartEdit::Separator() + "5");
  Click(&dialog, kIdOk);
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(add_[AddTableDataField::kMode].value.integer, kAddEntriesAsValuesChange);
  EXPECT_EQ(add_[AddTableDataField::kEntryCount].value.integer, 5);
  EXPECT_DOUBLE_EQ(add_[AddTableDataField::kInterval].value.real, 0.5);
  EXPECT_TRUE(Messages(host_).empty());
}

TEST_F(TableDataDialogsTest, RemoveTableDataSavesTheRadioClicked) {
  TableRemoveDlg dialog(remove_);
  auto* last = qobject_cast<QAbstractButton*>(FindControl(&dialog, C::kRemoveLast));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->isChecked());
  Click(&dialog, C::kRemoveAll);
  EXPECT_EQ(remove_[RemoveTableDataField::kMode].value.integer, kRemoveAllEntries);
  Click(&dialog, C::kRemoveLast);
  EXPECT_EQ(remove_[RemoveTableDataField::kMode].value.integer, kRemoveLastEntry);
}

TEST_F(TableDataDialogsTest, TheDialogsAreLaidOutSoundly) {
  main_.show();
  TableAddDlg add(add_);
  ExpectSoundDialogLayout(&add);
  TableRemoveDlg remove(remove_);
  ExpectSoundDialogLayout(&remove);
}

}  // namespace table_data_dialogs_test
}  // namespace vmrtest
