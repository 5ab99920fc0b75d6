// Number fields: what typing leaves in them, how values are written and read, and when an invalid text is
// reported.
#include "dialogs/controls/smart_edit.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include "dialogs/controls/field_exchange.h"
#include "dialogs/vmr_dialog.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace smart_edit_test {

constexpr int kField = 1154;

// A dialog with one number field, in a locale whose decimal separator is the comma.
class SmartEditTest : public ::testing::Test {
 protected:
  SmartEditTest() : previousLocale_(QLocale()), dialog_(171) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* layout = new QVBoxLayout(&dialog_);
    auto* plain = new QLineEdit(&dialog_);
    SetControlId(plain, kField);
    layout->addWidget(plain);
    edit_ = AttachSmartEdit(&dialog_, kField);
  }
  ~SmartEditTest() override { QLocale::setDefault(previousLocale_); }

  // The text after typing into an emptied field.
  QString Typed(SmartEdit* edit, const QString& keys) {
    edit->clear();
    QTest::keyClicks(edit, keys);
    return edit->text();
  }

  QLocale previousLocale_;
  RecordingHost host_;
  CVMRDialog dialog_;
  SmartEdit* edit_;
};

TEST_F(SmartEditTest, AttachingReplacesTheEditAndKeepsItsId) {
  ASSERT_NE(edit_, nullptr);
  EXPECT_EQ(FindControl(&dialog_, kField), edit_);
  EXPECT_EQ(AttachSmartEdit(&dialog_, kField), edit_) << "a field already attached is answered as it is";
  EXPECT_EQ(AttachSmartEdit(&dialog_, 999), nullptr);
}

TEST_F(SmartEditTest, TypingKeepsTheExpressionCharactersOnly) {
  const struct {
    const char* keys;
    const char* shown;
    int beeps;
  } cases[] = {
      {"2.5", "2,5", 0},  // the point becomes the locale's separator
      {"2,5", "2,5", 0},  // the separator itself is kept
      {"p", "π", 0},      // p and P stand for π
      {"P", "π", 0},      //
      {"2a", "2", 1},     // a refused character beeps and never shows
      {"(1+2)^3/4-5*6", "(1+2)^3/4-5*6", 0},
  };
  for (const auto& c : cases) {
    host_.beeps = 0;
    EXPECT_EQ(Typed(edit_, QString::fromUtf8(c.keys)), QString::fromUtf8(c.shown)) << c.keys;
    EXPECT_EQ(host_.beeps, c.beeps) << c.keys;
  }
  // Delete deletes in this locale too.
  Typed(edit_, "12,5");
  edit_->setCursorPosition(2);
  QTest::keyClick(edit_, Qt::Key_Delete);
  EXPECT_EQ(edit_->text(), "125");
}

TEST_F(SmartEditTest, ATypedTextIsReadAsAnExpression) {
  double value = 0;
  Typed(edit_, "2p");
  ASSERT_TRUE(edit_->GetValue(&value, true));
  EXPECT_NEAR(value, 2 * std::numbers::pi, 1e-12);
  Typed(edit_, "1.5*2");
  ASSERT_TRUE(edit_->GetValue(&value, true));
  EXPECT_DOUBLE_EQ(value, 3.0);
  EXPECT_TRUE(edit_->IsExpressionValid());
  EXPECT_EQ(edit_->ParseResult(), 1);
  Typed(edit_, "2+");
  EXPECT_FALSE(edit_->IsExpressionValid());
  EXPECT_TRUE(host_.dialogs.empty());
}

// What is typed is read as the number parser's tokens give it (e is the constant e, no exponent): a number
// past the range of numbers is refused with the field's message, never read as another number.
TEST_F(SmartEditTest, ANumberOutOfRangeIsRefusedAndNeverReadAsAnotherNumber) {
  double value = 0;
  Typed(edit_, "2e");
  ASSERT_TRUE(edit_->GetValue(&value, false));
  EXPECT_NEAR(value, 2 * std::numbers::e, 1e-12);
  FieldDescriptor field{kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
  for (const QString& keys : {QStringLiteral("1e400"), QStringLiteral("10^400")}) {
    field.value.real = 4;
    host_.dialogs.clear();
    EXPECT_EQ(Typed(edit_, keys), keys);
    EXPECT_FALSE(ExchangeField(&dialog_, &field, kField, false, true)) << keys.size();
    ASSERT_EQ(host_.dialogs.size(), 1u) << keys.size();
    EXPECT_EQ(host_.dialogs[0].text, u"Please enter a valid expression.");
    EXPECT_EQ(field.value.real, 4.0);
  }
}

TEST_F(SmartEditTest, ValuesAreWrittenAtThePrecisionAndCutForIntegerFields) {
  SmartEdit whole(QStringLiteral("0123456789"));
  const struct {
    SmartEdit* edit;
    double value;
    const char* shown;
  } cases[] = {{&whole, 3.0, "3"}, {&whole, 0.4, "0"}, {&whole, 12.75, "12"}, {edit_, 2.5, "2,5"}, {edit_, 3.0, "3,0"}};
  for (const auto& c : cases) {
    c.edit->SetValue(c.value);
    EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.shown)) << c.value;
    // The value written is the one read back until the text changes.
    double read = 0;
    ASSERT_TRUE(c.edit->GetValue(&read, true));
    EXPECT_EQ(read, c.value);
  }
  edit_->SetValue(2.25);
  edit_->SetPrecision(2);
  edit_->RoundToTenth();
  EXPECT_EQ(edit_->keptValue(), 2.3) << "halves round away from zero";
}

TEST_F(SmartEditTest, AnInvalidTextFailsTheExchangeWithOneMessage) {
  FieldDescriptor field{kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
  field.value.real = 4;
  ASSERT_TRUE(ExchangeField(&dialog_, &field, kField, true, true));
  EXPECT_EQ(edit_->text(), "4,0");
  // Emptied: the message once, the last value back and selected.
  edit_->selectAll();
  QTest::keyClick(edit_, Qt::Key_Backspace);
  EXPECT_FALSE(ExchangeField(&dialog_, &field, kField, false, true));
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].text, u"Please enter a valid expression.");
  EXPECT_EQ(host_.dialogs[0].title, u"Value Needed");
  EXPECT_EQ(edit_->text(), "4,0");
  EXPECT_EQ(edit_->selectedText(), "4,0");
  EXPECT_EQ(field.value.real, 4.0);
  // A valid text is stored.
  Typed(edit_, "7/2");
  EXPECT_TRUE(ExchangeField(&dialog_, &field, kField, false, true));
  EXPECT_EQ(field.value.real, 3.5);
  // A quiet field and a cancelling dialog report nothing.
  Typed(edit_, "2+");
  dialog_.SetCancelling(true);
  EXPECT_FALSE(ExchangeField(&dialog_, &field, kField, false, true));
  dialog_.SetCancelling(false);
  edit_->SetQuiet(true);
  EXPECT_FALSE(ExchangeField(&dialog_, &field, kField, false, true));
  EXPECT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(field.value.real, 3.5);
}

}  // namespace smart_edit_test
}  // namespace vmrtest
