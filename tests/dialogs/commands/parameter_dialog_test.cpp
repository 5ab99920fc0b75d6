// The Parameter dialog over the parameter commands' record: its caption, the unit text by the sketch's units
// and the unit radios, the Units group of a new parameter only (and the shorter dialog without it), the
// first focus, and what a save writes back: the value, the name, the unit kind and the digits typed.
#include "dialogs/commands/parameter_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "foundation/field_descriptor.h"
#include "model/sketch.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "tests/support/widgets/dialog_check.h"

namespace vmrtest {
namespace parameter_dialog_test {

namespace P = ParameterControl;
// The tests hand a parameter dialog the fixture's record, work its controls from code and compare
// what comes back in that record. The record holds pointers to the fixture's name and caption
// buffers, so a saved name is read from the buffer itself. A dialog reads the units and the record
// while it is built, so both must be set first. The main window is reached through this pointer
// because the frame's callback captures nothing.
QWidget* gMain = nullptr;

class ParameterDialogTest : public ::testing::Test {
 protected:
  ParameterDialogTest() {
    gMain = &main_;
    main_.setGeometry(100, 100, 600, 400);
    SetUnits(1, 1);
    Fill(true);
  }
  // The remembered place outlives a single dialog, so it is put back here; otherwise a dialog
  // moved or placed in one test could affect where the next one opens.
  ~ParameterDialogTest() override {
    ParameterDialogPlace() = savedPlace_;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  void SetUnits(int32_t distance, int32_t angle) {
    sketch_.sketch()->preferences.distanceUnit = distance;
    sketch_.sketch()->preferences.angleUnit = angle;
  }
  // The record as the parameter commands fill it: a new parameter (the unit group offered, the name first)
  // or an existing one.
  void Fill(bool isNew, int32_t kind = 0) {
    // The counts include the terminating zero: 4 characters and the zero make 5, and the captions
    // take 13 + 1 = 14 and 20 + 1 = 21. A changed literal needs its count changed too.
    std::copy_n(u"t[1]", 5, name_);
    std::copy_n(isNew ? u"New Parameter" : u"Edit Parameter Value", isNew ? 14 : 21, caption_);
    record_[ParameterField::kValue] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
    record_[ParameterField::kValue].value.real = isNew ? 1.0 : 2.5;
    record_[ParameterField::kName] = {kFieldText, kFieldEnabled | kFieldVisible, {}, kNameRoom, 0};
    record_[ParameterField::kName].value.text = name_;
    // With no flags at all the unit radios of an existing parameter stay hidden, yet the kind is
    // still in the record for the unit text. The kinds are 0 for none, 1 for an angle and 2 for a
    // distance.
    record_[ParameterField::kUnitKind] = {kFieldRadioGroup, isNew ? 7u : 0u, {}, 2, 0};
    record_[ParameterField::kUnitKind].value.integer = kind;
    record_[ParameterField::kCaption] = {kFieldStaticText, kFieldVisible, {}, 0, 0};
    record_[ParameterField::kCaption].value.text = caption_;
    record_[ParameterField::kPrecision] = {kFieldInteger, 0, {}, 16, 0};
    // The digits start at 2, so a save that leaves them alone can be told from one that writes 0
    // or 3.
    record_[ParameterField::kPrecision].value.integer = 2;
    // This value decides the first focus: 1 puts it in the name, 0 in the value.
    record_[ParameterField::kNameFirst] = {kFieldCheckBox, 0, {}, 1, 0};
    record_[ParameterField::kNameFirst].value.integer = isNew ? 1 : 0;
  }
  // A missing label gives "(none)", so it cannot pass for the empty text that a parameter without
  // a unit shows.
  static QString UnitText(const QWidget* dialog) {
    auto* label = qobject_cast<QLabel*>(FindControl(dialog, P::kUnitText));
    return label ? label->text() : QStringLiteral("(none)");
  }

  static constexpr int32_t kNameRoom = 257;
  RecordingHost host_;
  FixtureSketch sketch_;
  QWidget main_;
  // The callback reads gMain when it is called, so installing it before the constructor body sets
  // the pointer does no harm.
  DialogFrameOpsInstaller frame_{Frame()};
  // Copied while the members are built, before a test can open a dialog.
  RememberedPlace savedPlace_ = ParameterDialogPlace();
  char16_t name_[kNameRoom] = {};
  char16_t caption_[32] = {};
  FieldDescriptor record_[kParameterFieldCount] = {};
};

TEST_F(ParameterDialogTest, TheUnitTextNamesTheSketchsUnitOfTheKind) {
  // Distance units 0, 1 and 2 show pixels, cm and inches. Angle unit 0 shows radians, and both 1
  // and 2 show degrees. Kind 0 shows nothing whatever the units are.
  const struct {
    int32_t distanceUnit, angleUnit, kind;
    const char* shown;
  } cases[] = {
      {1, 1, 2, "cm"},      {0, 1, 2, "pixels"},  {2, 1, 2, "inches"}, {1, 0, 1, "radians"},
      {1, 1, 1, "degrees"}, {1, 2, 1, "degrees"}, {1, 1, 0, ""},
  };
  for (const auto& c : cases) {
    SetUnits(c.distanceUnit, c.angleUnit);
    Fill(false, c.kind);
    ParameterDlg dialog(record_);
    EXPECT_EQ(UnitText(&dialog), QString::fromUtf8(c.shown)) << c.distanceUnit << c.angleUnit << c.kind;
  }
}

TEST_F(ParameterDialogTest, ANewParameterTakesItsCaptionAndTheUnitTextFollowsTheRadiosAtOnce) {
  main_.show();
  ParameterDlg dialog(record_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "New Parameter");
  EXPECT_EQ(Edit(&dialog, P::kName)->text(), "t[1]");
  EXPECT_EQ(UnitText(&dialog), "");
  Click(&dialog, P::kUnitDistance);
  EXPECT_EQ(UnitText(&dialog), "cm");
  Click(&dialog, P::kUnitAngle);
  EXPECT_EQ(UnitText(&dialog), "degrees");
  Click(&dialog, P::kUnitNone);
  EXPECT_EQ(UnitText(&dialog), "") << "None empties the unit text";
  // The last click leaves the kind at 2, which differs from the 0 the record started with, so the
  // check after OK proves a write.
  Click(&dialog, P::kUnitDistance);
  dialog.accept();
  EXPECT_EQ(record_[ParameterField::kUnitKind].value.integer, 2);
  EXPECT_EQ(dialog.result(), kIdOk);
}

TEST_F(ParameterDialogTest, AnExistingParameterHasNoUnitsGroupAndAShorterDialog) {
  main_.show();
  ParameterDlg added(record_);
  added.show();
  const int newHeight = added.height();
  EXPECT_TRUE(FindControl(&added, P::kUnitsGroup)->isVisible());
  // The first dialog is closed before the shared record is refilled, but stays alive because its
  // group's height is needed below.
  added.reject();

  Fill(false, 2);
  ParameterDlg edited(record_);
  edited.show();
  EXPECT_EQ(edited.windowTitle(), "Edit Parameter Value");
  EXPECT_FALSE(FindControl(&edited, P::kUnitsGroup)->isVisible());
  for (const int id : {P::kUnitNone, P::kUnitAngle, P::kUnitDistance})
    EXPECT_FALSE(FindControl(&edited, id)->isVisible()) << id;
  EXPECT_EQ(UnitText(&edited), "cm") << "the unit text still says the parameter's unit";
  // Half the group's height is the margin: with a group 60 high, the edited dialog must be more
  // than 30 shorter.
  EXPECT_LT(edited.height(), newHeight - FindControl(&added, P::kUnitsGroup)->height() / 2);
  // Its OK leaves the unit kind as it was.
  edited.accept();
  EXPECT_EQ(record_[ParameterField::kUnitKind].value.integer, 2);
}

TEST_F(ParameterDialogTest, TheNameOfANewParameterOrTheValueOfAnExistingOneHasTheFocusAllSelected) {
  for (const bool isNew : {true, false}) {
    Fill(isNew);
    ParameterDlg dialog(record_);
    QLineEdit* first = Edit(&dialog, isNew ? P::kName : P::kValue);
    // The dialog is not shown here; focusWidget still names the child that gets the focus once the
    // window is active.
    EXPECT_EQ(dialog.focusWidget(), first) << isNew;
    // Without this check an empty field would pass the next one, as no selection equals no text.
    EXPECT_FALSE(first->text().isEmpty()) << isNew;
    EXPECT_EQ(first->selectedText(), first->text()) << isNew;
  }
}

TEST_F(ParameterDialogTest, ASaveWritesTheValueTheNameAndTheDigitsOfATypedPlainNumber) {
  // The precision counts the digits typed after the separator, trailing zeros included: "2.50"
  // gives 2 and "0.125" gives 3.
  const struct {
    const char* typed;
    double value;
    int32_t precision;
  } cases[] = {
      {"3", 3, 0},         {"2.50", 2.5, 2},
      {"0.125", 0.125, 3}, {"2p", 2 * std::numbers::pi, 2},  // a calculation leaves the digits as they were
      {"1/4", 0.25, 2},
  };
  for (const auto& c : cases) {
    // Refilling puts the digits back to 2; otherwise the 3 left by "0.125" would still be there
    // when "2p" is saved.
    Fill(true);
    ParameterDlg dialog(record_);
    Type(&dialog, P::kName, "k");
    // The cases are written with a point, which is swapped for the separator the field expects.
    Type(&dialog, P::kValue, QString::fromUtf8(c.typed).replace('.', SmartEdit::Separator()));
    ASSERT_TRUE(dialog.SaveAndApply(true)) << c.typed;
    EXPECT_NEAR(record_[ParameterField::kValue].value.real, c.value, 1e-12) << c.typed;
    EXPECT_EQ(record_[ParameterField::kPrecision].value.integer, c.precision) << c.typed;
    EXPECT_EQ(std::u16string(name_), u"k") << c.typed;
  }
  // A value not typed leaves the digits, whatever its text shows.
  Fill(true);
  // A third has no short decimal form, so digits counted from the shown text would be unlikely to
  // come out as 2.
  record_[ParameterField::kValue].value.real = 1.0 / 3;
  ParameterDlg untouched(record_);
  ASSERT_TRUE(untouched.SaveAndApply(true));
  EXPECT_EQ(record_[ParameterField::kPrecision].value.integer, 2);
  EXPECT_TRUE(Messages(host_).empty());
}

TEST_F(ParameterDialogTest, AnInvalidValueIsReportedAndKeepsTheDialogOpen) {
  main_.show();
  ParameterDlg dialog(record_);
  dialog.show();
  // The sum lacks its second operand, so it cannot be evaluated.
  Type(&dialog, P::kValue, "2+");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Messages(host_), std::vector<std::u16string>{u"Please enter a valid expression."});
  EXPECT_EQ(record_[ParameterField::kValue].value.real, 1.0) << "the record keeps its value";
  dialog.reject();
}

TEST_F(ParameterDialogTest, TheDialogIsLaidOutSoundly) {
  main_.show();
  ParameterDlg added(record_);
  ExpectSoundDialogLayout(&added);
  // The layout is checked again for an existing parameter, since hiding the Units group moves the
  // rest.
  Fill(false, 1);
  ParameterDlg edited(record_);
  ExpectSoundDialogLayout(&edited);
}

}  // namespace parameter_dialog_test
}  // namespace vmrtest
