// Label sequences: the labels one typed first label gives, and the dialog's example and OK state.
#include "text/labels/label_sequences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/field_descriptor.h"
#include "tests/text/mfs_test_helpers.h"

namespace label_sequences_test {

// Asks for count labels in a row from one pattern buffer, which has to live across the calls
// because NextLabelInSequence keeps its place by rewriting it. The copy writes no terminator; the
// zeroed array and the one unit held back supply it.
std::vector<std::u16string> Sequence(const char16_t* first, int count) {
  char16_t pattern[kLabelPatternRoom] = {};
  std::u16string(first).copy(pattern, kLabelPatternRoom - 1);
  std::vector<std::u16string> labels;
  for (int i = 0; i < count; ++i) {
    char16_t label[kLabelPatternRoom] = {};
    NextLabelInSequence(pattern, label);
    labels.emplace_back(label);
  }
  return labels;
}

struct SequenceCase {
  const char16_t* first;
  std::vector<std::u16string> labels;
};

// Covers which part of a label steps. A final number counts on as a whole (A19 to A20), nested
// brackets step the innermost number, and a letter after a bracket steps instead of the number in
// it. Past Z a number is added, while A' takes its number from the first label on.
TEST(LabelSequences, FirstLabelsGiveTheirSequences) {
  const SequenceCase cases[] = {
      {u"A", {u"A", u"B", u"C", u"D"}},
      {u"Y", {u"Y", u"Z", u"Z1", u"Z2"}},
      {u"P9", {u"P9", u"P10", u"P11"}},
      {u"x[9]", {u"x[9]", u"x[10]"}},
      {u"A'", {u"A'1", u"A'2"}},
      {u"99", {u"99", u"100"}},
      {u"z", {u"z", u"z1"}},
      {u"P[n[2]]", {u"P[n[2]]", u"P[n[3]]"}},
      {u"x[1]y", {u"x[1]y", u"x[1]z"}},
      {u"A19", {u"A19", u"A20"}},
  };
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(Sequence(c.first, int(c.labels.size())), c.labels) << std::u16string(c.first).size();
  }
}

TEST(LabelSequences, PatternsTakeTheirWorkingFormOnce) {
  char16_t pattern[kLabelPatternRoom] = u"P[n[2]]";
  char16_t label[kLabelPatternRoom] = {};
  NextLabelInSequence(pattern, label);
  // After the first call the pattern already holds the number for the next label, 3, in braces
  // behind a leading equals sign. The second call reads this form and must not convert it again.
  EXPECT_EQ(std::u16string(pattern), u"=P[n[3{...}]]");
  NextLabelInSequence(pattern, label);
  EXPECT_EQ(std::u16string(label), u"P[n[3]]");
}

TEST(LabelSequences, ExampleShowsFiveLabelsOrNothingForABlankPattern) {
  mfstest::Tree example(LabelExampleText(u"A"));
  ASSERT_TRUE(example);
  EXPECT_EQ(mfstest::PlainText(example.get()), "Example: A, B, C, D, E\u2026");
  mfstest::Tree blank(LabelExampleText(u"  "));
  ASSERT_TRUE(blank);
  EXPECT_EQ(mfstest::PlainText(blank.get()), "");
}

TEST(LabelSequences, TypingEnablesOkOnlyForANonBlankText) {
  // The current pattern is shared and outlasts the test, so it is saved here and put back at the
  // end.
  const std::u16string saved(CurrentLabelPattern());
  char16_t text[kLabelPatternRoom] = u"{alpha}1";
  FieldDescriptor record[kLabelDialogFieldCount] = {};
  record[kLabelDialogText].type = kFieldText;
  record[kLabelDialogText].value.text = text;
  EXPECT_EQ(LabelPatternChanged(record), 1);
  EXPECT_EQ(record[kLabelDialogOk].flags & 3u, 3u);
  EXPECT_EQ(std::u16string(CurrentLabelPattern()), u"\u03b11");
  // The same text again counts as no change.
  EXPECT_EQ(LabelPatternChanged(record), 0);
  std::u16string(u" ").copy(text, kLabelPatternRoom - 1);
  // The copy wrote only the blank; without this zero the rest of the former text would follow it.
  text[1] = 0;
  EXPECT_EQ(LabelPatternChanged(record), 1);
  // Only bit 0 separates the two states: 3 for a text that can be accepted, 2 for a blank one.
  EXPECT_EQ(record[kLabelDialogOk].flags & 3u, 2u);
  saved.copy(CurrentLabelPattern(), kLabelPatternRoom - 1);
  CurrentLabelPattern()[saved.size()] = 0;
}

}  // namespace label_sequences_test
