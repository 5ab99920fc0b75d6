/*
 * Checks how numbers become text and typed text becomes numbers, and how a shown value is laid out
 * in a node tree. Plain formatting and parsing are tested on buffers alone. Displays are built
 * from a parent node and a list of slots: slot 0 holds the number, slot 1 a choice for special
 * forms and slot 2 the exponent. Each later format call rewrites the same slots, so several tests
 * show one value after another in one display.
 */
#include "calc/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/deferred_tasks.h"
#include "foundation/list_heap.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"

namespace {

// The size passed on must not exceed the 64 characters of the buffer, which is zeroed so that the
// text read back is terminated.
std::u16string Format(double value, int decimals, int size = 64) {
  char16_t out[64] = {};
  FormatNumber(out, value, size, decimals);
  return out;
}

TEST(ValueText, FormatNumberShowsPiFractionsAndTrimsZeros) {
  const double pi = 3.14159265358979323846;
  struct Case {
    double value;
    int decimals;
    std::u16string text;
  } cases[] = {
      {pi / 2 + 0.0002, 2, u"π/2"},
      {pi / 2 - 0.0002, 2, u"π/2"},
      {-3 * pi, 2, u"-3π"},
      {3 * pi / 4, 0, u"3π/4"},
      {1.5, 0, u"1.5"},
      {0.005, 2, u"0.005"},
      {2.0, 0, u"2"},
      {1.25, 5, u"1.25000"},
      {pi / 5, 3, u"0.628"},
  };
  // A value within 0.0002 of π/2 still shows as π/2, while π/5 is not shown as a fraction and
  // comes out as 0.628. Asking for 5 decimals pads 1.25 to 1.25000, yet 0 decimals do not cut 1.5
  // down.
  for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.decimals), c.text) << c.value;
  // Far beyond 2^31 steps every value would look like a multiple of pi.
  EXPECT_EQ(Format(1e20, 0).find(u'π'), std::u16string::npos);
  int32_t numerator = 0, denominator = 0;
  int negative = 0;
  EXPECT_EQ(FormatPiMultiple(1e15, &numerator, &denominator, &negative), 0);
  // The sign comes back apart from the fraction: -5π/12 gives 5, 12 and a negative flag of 1, so
  // the numerator stays positive.
  ASSERT_EQ(FormatPiMultiple(-5 * pi / 12, &numerator, &denominator, &negative), 1);
  EXPECT_EQ(numerator, 5);
  EXPECT_EQ(denominator, 12);
  EXPECT_EQ(negative, 1);
}

TEST(ValueText, ParseNumericTextReadsTypedNumbersAsCalculations) {
  double value = 0;
  int decimals = 0;
  // A decimals result of -1 marks input with no decimal count to keep, as with a multiple of pi
  // here and the quotient 3/4 below.
  ASSERT_EQ(ParseNumericText(u"2pi", &value, &decimals, u'.'), 1);
  EXPECT_NEAR(value, 6.2831853071796, 1e-12);
  EXPECT_EQ(decimals, -1);
  // The last argument is the decimal separator, so under a comma "1,5" is one and a half with one
  // decimal.
  ASSERT_EQ(ParseNumericText(u"1,5", &value, &decimals, u','), 1);
  EXPECT_DOUBLE_EQ(value, 1.5);
  EXPECT_EQ(decimals, 1);
  ASSERT_EQ(ParseNumericText(u" 2.25 + 1.5", &value, &decimals, u'.'), 1);
  EXPECT_DOUBLE_EQ(value, 3.75);
  // The operands have two decimals and one; the sum 3.75 is reported with two.
  EXPECT_EQ(decimals, 2);
  ASSERT_EQ(ParseNumericText(u"3/4", &value, &decimals, u'.'), 1);
  EXPECT_EQ(decimals, -1);
  // Refused are exponent notation, a variable, empty text, a division by zero and an open
  // parenthesis.
  for (const char16_t* bad : {u"1e3", u"1x", u"", u"1/0", u"(2"})
    EXPECT_EQ(ParseNumericText(bad, &value, &decimals, u'.'), 0);
}

TEST(ValueText, DeferredMessagesShowOnceOrAreDroppedAtExit) {
  vmrtest::RecordingHost host;
  ASSERT_EQ(QueueDeferredMessage(u"Title", u"Text"), 1);
  // Running the task shows the first message. The second is queued after that and only flushed, so
  // a dialog count of 1 proves that flushing discards without showing.
  RunDeferredTask();
  ASSERT_EQ(QueueDeferredMessage(u"Dropped", u"Never shown"), 1);
  FlushDeferredTasks();
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].title, u"Title");
  EXPECT_EQ(host.dialogs[0].text, u"Text");
  EXPECT_EQ(host.dialogs[0].helpLink, 54u);
  EXPECT_EQ(host.dialogs[0].keepIdle, 1);
}

}  // namespace

namespace {

// A value display under a row of a fixture sketch's list heap.
class ValueDisplayTest : public ::testing::Test {
 protected:
  // The row must exist first because the number's slot is made under it. The fixture sketch is
  // declared before both, so it is already built here and outlives the destructor's body.
  ValueDisplayTest() {
    row_ = NewMfsNode(kMfsRow, nullptr, 0);
    NewValueTextSlot(row_, &list_, 0);
  }
  ~ValueDisplayTest() override {
    FreeMfsNode(row_);
    ListHeapFree(&list_);
  }
  std::u16string Number() const { return SlotText(0); }
  // The text is taken by its returned length, not by a terminator, and a null text reads as empty.
  std::u16string SlotText(int slot) const {
    int32_t length = 0;
    const char16_t* text = GetTextNodeText(ValueSlotNode(list_, slot), &length);
    return text ? std::u16string(text, length) : std::u16string();
  }
  // A choice that has not been made yet reads as 0, the same as one that is set to the plain
  // number.
  int Choice() const {
    MfsNode* choice = ValueSlotNode(list_, 1);
    return choice ? ChoiceSelection(choice) : 0;
  }

  vmrtest::FixtureSketch f_;
  MfsNode* row_ = nullptr;
  ListOffset list_ = 0;
};

TEST_F(ValueDisplayTest, SignModesNegativeZeroAndEnDashes) {
  struct Case {
    double value;
    int precision, mode;
    std::u16string text;
  } cases[] = {
      {-0.004, 2, kSignPlain, u"0.00"},
      {-0.006, 2, kSignPlain, u"\u20130.01"},
      {-1, 2, kSignTermCoefficient, u" \u2013 "},
      {0, 2, kSignTerm, u""},
      {1, 0, kSignCoefficient, u""},
      {2.5, 1, kSignTerm, u" + 2.5"},
      {-2.5, -1, kSignPlain, u"\u20132.5"},
  };
  // The sign is decided after rounding: -0.004 at two decimals becomes 0.00 without a dash, while
  // -0.006 becomes 0.01 with an en dash. As a coefficient, 1 shows nothing and -1 only its sign.
  // Every case reuses the display, so text left from the one before would show up.
  for (const Case& c : cases) {
    FormatValueText(c.value, &list_, 0, c.precision, c.mode);
    EXPECT_EQ(Number(), c.text) << c.value << " mode " << c.mode;
    EXPECT_EQ(Choice(), 0);
  }
}

TEST_F(ValueDisplayTest, LargeValuesInfinityAndPiForms) {
  // 1234567.8 is split into 1.23 in the number's slot and the exponent 6 in slot 2, with choice 1
  // showing the power of ten.
  FormatValueText(1234567.8, &list_, 0, 2, kSignPlain);
  EXPECT_EQ(Number(), u"1.23");
  EXPECT_EQ(Choice(), 1);
  EXPECT_EQ(SlotText(2), u"6");
  // For negative infinity the number's slot keeps only the dash, and choice 2 supplies the symbol.
  FormatValueText(-HUGE_VAL, &list_, 0, 2, kSignPlain);
  EXPECT_EQ(Choice(), 2);
  EXPECT_EQ(Number(), u"\u2013");
  FormatIntegerText(&list_, 0, 3, 4, 1);
  EXPECT_EQ(Choice(), 4);
  // Plain text must put the choice back to 0, or the π form of the call before would stay beside
  // it.
  SetValueText(&list_, 0, u"undefined");
  EXPECT_EQ(Choice(), 0);
  EXPECT_EQ(Number(), u"undefined");
  // The tree returned here belongs to the caller, who frees it.
  MfsNode* text = BuildMeasurementText(3.14159265358979 / 2, 2, 1);
  ASSERT_NE(text, nullptr);
  FreeMfsNode(text);
}

// A parameter's value box holds the whole value as one tree: a value shown as a multiple of pi is inside the
// box that is sized to it, not beside the number.
TEST(ValueText, APiMultipleStaysInsideAParametersValueBox) {
  vmrtest::FixtureSketch f;
  ListOffset list = 0;
  MfsNode* box = NewLiveValueNode(nullptr);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(NewValueTextSlot(box, &list, 0), nullptr);
  // 3, 2 and 0 stand for numerator, denominator and sign, so this shows 3π/2 and makes the choice
  // that the box did not have until now.
  FormatIntegerText(&list, 0, 3, 2, 0);
  MfsNode* number = ValueSlotNode(list, 0);
  MfsNode* choice = ValueSlotNode(list, 1);
  ASSERT_NE(choice, nullptr);
  ASSERT_NE(box->firstChild, nullptr);
  EXPECT_EQ(box->firstChild->nextSibling, nullptr) << "one value tree in the box";
  EXPECT_EQ(number->parent, box->firstChild);
  EXPECT_EQ(choice->parent, box->firstChild);
  EXPECT_EQ(number->nextSibling, choice);
  FreeMfsNode(box);
  ListHeapFree(&list);
}

// A value followed by its unit: the choice that shows π, a power of ten or infinity is made after the number
// and stands between it and the unit, however late it is made.
TEST_F(ValueDisplayTest, TheChoiceStandsRightAfterTheNumberBeforeTheUnit) {
  // The fixture has already made the number, so the row now holds number and unit. A choice made
  // later and simply appended would land after the unit.
  MfsNode* unit = NewTextNode(row_, u" radians", 8);
  ASSERT_NE(unit, nullptr);
  struct Case {
    const char* what;
    void (*show)(ListOffset* list);
  } cases[] = {
      {"pi", [](ListOffset* list) { FormatIntegerText(list, 0, 1, 1, 0); }},
      {"a power of ten", [](ListOffset* list) { FormatValueText(1234567.8, list, 0, 2, kSignPlain); }},
      {"infinity", [](ListOffset* list) { FormatValueText(HUGE_VAL, list, 0, 2, kSignPlain); }},
  };
  // Only the first case finds the row without a choice. The later ones must reuse it, since the
  // chain of siblings checked below leaves room for exactly one.
  for (const Case& c : cases) {
    c.show(&list_);
    MfsNode* number = ValueSlotNode(list_, 0);
    MfsNode* choice = ValueSlotNode(list_, 1);
    ASSERT_NE(choice, nullptr) << c.what;
    EXPECT_EQ(row_->firstChild, number) << c.what;
    EXPECT_EQ(number->nextSibling, choice) << c.what;
    EXPECT_EQ(choice->nextSibling, unit) << c.what;
    EXPECT_EQ(unit->nextSibling, nullptr) << c.what;
  }
}

}  // namespace
