// Moving field records into controls and back: the number checks with their messages, the states of check
// boxes and radio groups, and the text buffers.
#include "dialogs/controls/field_exchange.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "dialogs/controls/dialog_controls.h"
#include "foundation/engine_memory.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace field_exchange_test {

constexpr int kEdit = 1001;
// The usual flags of a field in these tests; the tests on disabling and hiding leave one or both
// out.
constexpr uint32_t kShownEnabled = kFieldEnabled | kFieldVisible;

class FieldExchangeTest : public ::testing::Test {
 protected:
  // edit_ is a child of dialog_, which deletes it; the raw pointer is just for access.
  FieldExchangeTest() {
    auto* layout = new QVBoxLayout(&dialog_);
    edit_ = new QLineEdit(&dialog_);
    SetControlId(edit_, kEdit);
    layout->addWidget(edit_);
  }

  RecordingHost host_;
  QWidget dialog_;
  QLineEdit* edit_;
};

TEST_F(FieldExchangeTest, AnIntegerEditIsCheckedAgainstItsRange) {
  const struct {
    int32_t minimum, maximum, value;
    const char* typed;
    bool result;
    int32_t stored;
    const char* shown;
    // Null stands for a case in which no message may appear.
    const char16_t* message;
  } cases[] = {
      // A sign is no digit: the message, and the old value again.
      {0, 10, 3, "-5", false, 3, "3", u"Please type a value between 0 and 10."},
      // Above the range: the edit and the value take the maximum, and the exchange still fails.
      {20, 500, 100, "900", false, 500, "500", u"Please type a value between 20 and 500."},
      {20, 500, 100, "7", false, 20, "20", u"Please type a value between 20 and 500."},
      {0, 10, 3, "x1", false, 3, "3", u"Please type a value between 0 and 10."},
      // Empty keeps the value without a word.
      {0, 10, 3, "", true, 3, "", nullptr},
      {0, 10, 3, "10", true, 10, "10", nullptr},
  };
  for (const auto& c : cases) {
    host_.dialogs.clear();
    // The descriptor takes the maximum before the minimum, the reverse of the order in the case
    // table.
    FieldDescriptor field{kFieldInteger, kShownEnabled, {}, c.maximum, c.minimum};
    field.value.integer = c.value;
    // The fourth argument gives the direction: true fills the control from the record, false reads
    // the control back into it. The last one is strictness, off here.
    ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, true, false));
    EXPECT_EQ(edit_->text().toStdString(), std::to_string(c.value));
    edit_->setText(QString::fromLatin1(c.typed));
    // For "900" in 20 to 500 the value becomes 500 and the result is still false, so a caller sees
    // the correction. "-5" and "x1" are not corrected to a limit but fall back to the old 3.
    EXPECT_EQ(ExchangeField(&dialog_, &field, kEdit, false, false), c.result) << c.typed;
    EXPECT_EQ(field.value.integer, c.stored) << c.typed;
    // For the empty text the two sides differ afterwards: the record keeps 3 while the edit stays
    // empty.
    EXPECT_EQ(edit_->text().toStdString(), c.shown) << c.typed;
    if (c.message) {
      ASSERT_EQ(host_.dialogs.size(), 1u) << c.typed;
      EXPECT_EQ(LastMessage(host_), c.message);
    } else {
      EXPECT_TRUE(host_.dialogs.empty()) << c.typed;
    }
  }
}

TEST_F(FieldExchangeTest, ARealEditTakesATypedCalculationAndRefusesOtherText) {
  // The limits 0 and 0 do not restrict a real field: 2.5 and, further down, 7 both pass.
  FieldDescriptor field{kFieldReal, kShownEnabled, {}, 0, 0};
  field.value.real = 2.5;
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, true, true));
  const QString old = edit_->text();
  EXPECT_EQ(old, QStringLiteral("2.5"));

  // Multiplication binds first: 1 + 6 = 7, not 9.
  edit_->setText(QStringLiteral("1+2*3"));
  EXPECT_TRUE(ExchangeField(&dialog_, &field, kEdit, false, true));
  EXPECT_DOUBLE_EQ(field.value.real, 7);
  // Record and edit go back to 2.5 together, so the failure below has a known value and text to
  // fall back on.
  edit_->setText(old);
  field.value.real = 2.5;

  // Not a number: the old text comes back selected and the message says so.
  edit_->setText(QStringLiteral("abc"));
  EXPECT_FALSE(ExchangeField(&dialog_, &field, kEdit, false, true));
  EXPECT_DOUBLE_EQ(field.value.real, 2.5);
  EXPECT_EQ(edit_->text(), old);
  // The restored text is selected in full, so the next key typed replaces it.
  EXPECT_EQ(edit_->selectedText(), old);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].text, u"Please type a valid number.");
  EXPECT_EQ(host_.dialogs[0].title, u"Value Needed");

  // Empty: an error only when strict.
  edit_->clear();
  // Both calls leave 2.5 in the record; strictness changes the result, not the value.
  EXPECT_TRUE(ExchangeField(&dialog_, &field, kEdit, false, false));
  EXPECT_FALSE(ExchangeField(&dialog_, &field, kEdit, false, true));
  EXPECT_DOUBLE_EQ(field.value.real, 2.5);
}

TEST_F(FieldExchangeTest, ButtonsReadBackTheirStatesAndADisabledGroupKeepsItsValue) {
  auto* box = new QCheckBox(&dialog_);
  SetControlId(box, 1100);
  QRadioButton* radios[3];
  // The buttons get consecutive ids, as the exchange is given just the first one, 1200, and finds
  // a button by adding its index.
  for (int k = 0; k < 3; ++k) {
    radios[k] = new QRadioButton(&dialog_);
    SetControlId(radios[k], 1200 + k);
  }

  // The indeterminate state reads back as checked.
  FieldDescriptor check{kFieldCheckBox, kShownEnabled, {}, 0, 0};
  // Value 2 is the partly checked state. It can be shown but does not survive the way back, which
  // gives 1.
  check.value.integer = 2;
  ASSERT_TRUE(ExchangeField(&dialog_, &check, 1100, true, true));
  EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
  ASSERT_TRUE(ExchangeField(&dialog_, &check, 1100, false, true));
  EXPECT_EQ(check.value.integer, 1);

  // The maximum 2 is the index of the last button, so the group covers ids 1200 to 1202 and value
  // 1 stands for 1201.
  FieldDescriptor group{kFieldRadioGroup, kShownEnabled, {}, 2, 0};
  group.value.integer = 1;
  ASSERT_TRUE(ExchangeField(&dialog_, &group, 1200, true, true));
  EXPECT_TRUE(radios[1]->isChecked());
  EXPECT_FALSE(radios[0]->isChecked());
  // The buttons share a parent and exclude each other, so checking the third one releases the
  // second.
  radios[2]->setChecked(true);
  ASSERT_TRUE(ExchangeField(&dialog_, &group, 1200, false, true));
  EXPECT_EQ(group.value.integer, 2);

  // A disabled group is left alone, even with another button checked.
  group.flags = kFieldVisible;
  ASSERT_TRUE(ExchangeField(&dialog_, &group, 1200, true, true));
  for (QRadioButton* radio : radios) EXPECT_FALSE(radio->isEnabled());
  // setChecked works on a disabled button as well, so the screen now says 0 while the record must
  // keep its 2.
  radios[0]->setChecked(true);
  ASSERT_TRUE(ExchangeField(&dialog_, &group, 1200, false, true));
  EXPECT_EQ(group.value.integer, 2);
  EXPECT_FALSE(IsFieldEnabled(&group, 1200, &dialog_));
  // One enabled button is enough for the whole group. The field's flags still lack kFieldEnabled,
  // so the answer comes from the controls, not from the record.
  radios[1]->setEnabled(true);
  EXPECT_TRUE(IsFieldEnabled(&group, 1200, &dialog_));
}

TEST_F(FieldExchangeTest, TextFieldsFitTheirBufferAndOwnedTextIsCopiedOnlyWhenItChanged) {
  // A buffer of four characters takes three and the terminator.
  char16_t buffer[5] = {u'x', u'x', u'x', u'x', u'#'};
  FieldDescriptor text{kFieldText, kShownEnabled, {}, 4, 0};
  text.value.text = buffer;
  edit_->setText(QStringLiteral("abcdef"));
  ASSERT_TRUE(ExchangeField(&dialog_, &text, kEdit, false, true));
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'#');

  // 8 bytes hold four char16_t. The copy below fills 6 of them, and the zero fill supplies the
  // terminator.
  auto* owned = static_cast<char16_t*>(EngineAlloc(8, AllocZeroFill));
  ASSERT_NE(owned, nullptr);
  std::memcpy(owned, u"abc", 6);
  FieldDescriptor field{kFieldOwnedText, kShownEnabled, {}, 0, 0};
  field.value.text = owned;
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, true, true));
  EXPECT_EQ(edit_->text(), QStringLiteral("abc"));
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, false, true));
  // The text did not change, so the record must keep the very same block, not an equal copy.
  EXPECT_EQ(field.value.text, owned);
  edit_->setText(QStringLiteral("abcd"));
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, false, true));
  EXPECT_NE(field.value.text, owned);
  EXPECT_EQ(std::u16string(field.value.text), u"abcd");
  // A block made by the exchange belongs to the record's holder, who releases it with free.
  std::free(field.value.text);

  // None yet: an empty edit makes no copy, a typed text does.
  field.value.text = nullptr;
  edit_->clear();
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, false, true));
  EXPECT_EQ(field.value.text, nullptr);
  edit_->setText(QStringLiteral("z"));
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, false, true));
  ASSERT_NE(field.value.text, nullptr);
  EXPECT_EQ(std::u16string(field.value.text), u"z");
  std::free(field.value.text);
}

TEST_F(FieldExchangeTest, ListsSlidersAndStaticTextsTakeTheirValues) {
  auto* combo = new QComboBox(&dialog_);
  combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  auto* list = new QListWidget(&dialog_);
  list->addItems({QStringLiteral("a"), QStringLiteral("b")});
  auto* slider = new QSlider(&dialog_);
  auto* label = new QLabel(&dialog_);
  SetControlId(combo, 1300);
  SetControlId(list, 1301);
  SetControlId(slider, 1302);
  SetControlId(label, 1303);

  FieldDescriptor choice{kFieldComboIndex, kShownEnabled, {}, 0, 0};
  choice.value.integer = 2;
  ASSERT_TRUE(ExchangeField(&dialog_, &choice, 1300, true, true));
  EXPECT_EQ(combo->currentIndex(), 2);
  combo->setCurrentIndex(1);
  ASSERT_TRUE(ExchangeField(&dialog_, &choice, 1300, false, true));
  EXPECT_EQ(choice.value.integer, 1);

  FieldDescriptor row{kFieldListIndex, kShownEnabled, {}, 0, 0};
  row.value.integer = 1;
  ASSERT_TRUE(ExchangeField(&dialog_, &row, 1301, true, true));
  EXPECT_EQ(list->currentRow(), 1);
  // Row -1 means no selection, and it is stored as it is instead of being turned into 0 or kept at
  // the old 1.
  list->setCurrentRow(-1);
  ASSERT_TRUE(ExchangeField(&dialog_, &row, 1301, false, true));
  EXPECT_EQ(row.value.integer, -1);

  // A slider takes its range from the record.
  FieldDescriptor level{kFieldInteger, kShownEnabled, {}, 40, 10};
  level.value.integer = 25;
  ASSERT_TRUE(ExchangeField(&dialog_, &level, 1302, true, true));
  EXPECT_EQ(slider->minimum(), 10);
  EXPECT_EQ(slider->maximum(), 40);
  EXPECT_EQ(slider->value(), 25);
  slider->setValue(33);
  ASSERT_TRUE(ExchangeField(&dialog_, &level, 1302, false, true));
  EXPECT_EQ(level.value.integer, 33);

  // A static text only shows; the record's text is left alone.
  char16_t caption[] = u"Length";
  FieldDescriptor text{kFieldStaticText, kShownEnabled, {}, 0, 0};
  text.value.text = caption;
  ASSERT_TRUE(ExchangeField(&dialog_, &text, 1303, true, true));
  EXPECT_EQ(label->text(), QStringLiteral("Length"));
  label->setText(QStringLiteral("Other"));
  ASSERT_TRUE(ExchangeField(&dialog_, &text, 1303, false, true));
  EXPECT_EQ(std::u16string(caption), u"Length");
}

TEST_F(FieldExchangeTest, FlagsShowAndEnableTheControlAndMissingControlsAreNoError) {
  FieldDescriptor field{kFieldInteger, 0, {}, 10, 0};
  field.value.integer = 4;
  // isVisible is true only if the parents are shown too, so without this the check after setting
  // the flags could not succeed.
  dialog_.show();
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, true, true));
  EXPECT_FALSE(edit_->isVisible());
  EXPECT_FALSE(edit_->isEnabled());
  field.flags = kShownEnabled;
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kEdit, true, true));
  EXPECT_TRUE(edit_->isVisible());
  EXPECT_TRUE(edit_->isEnabled());
  // Neither an id without a control nor id 0 counts as a failure, even in a strict read, and the
  // record keeps its 4. One table of fields can thus serve dialogs that lack some of the controls.
  EXPECT_TRUE(ExchangeField(&dialog_, &field, 4242, false, true));
  EXPECT_TRUE(ExchangeField(&dialog_, &field, 0, false, true));
  EXPECT_EQ(field.value.integer, 4);
}

}  // namespace field_exchange_test
}  // namespace vmrtest
