// Label texts as formatted text: subscripts, italic and upright runs, escapes and "&" mnemonics.
#include "text/labels/label_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/mfs_test_helpers.h"

namespace label_text_test {

// BuildLabelMfs takes a pointer to the last character, not one past it, so the text must have at
// least one character. A null tree reads as "(null)", which no expected markup matches.
std::u16string LabelMarkup(std::u16string_view text, bool italic, char16_t* shortcut = nullptr) {
  mfstest::Tree tree(BuildLabelMfs(text.data(), text.data() + text.size() - 1, nullptr, shortcut, italic));
  return tree ? mfstest::Write(tree.get()) : u"(null)";
}

struct LabelCase {
  const char16_t* text;
  bool italic;
  const char16_t* markup;
};

// Italic goes to the letters of the base and not to the subscript. A bracket with nothing before
// it is plain text, a label that starts with a digit stays upright, and an unknown name in braces
// is kept as typed.
TEST(LabelText, LabelTextsBecomeSubscriptsAndRuns) {
  const LabelCase cases[] = {
      {u"A[1]", true, u"<-<SS2<T'A'>><T'1'>>"}, {u"[1]", true, u"<T'[1]'>"},
      {u"AB", true, u"<SS2<T'AB'>>"},           {u"2x", true, u"<T'2x'>"},
      {u"{alpha}1", false, u"<T'\u03b11'>"},    {u"A", false, u"<T'A'>"},
      {u"{nothing}", false, u"<T'{nothing}'>"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(LabelMarkup(c.text, c.italic), c.markup) << std::u16string(c.text).size();
}

TEST(LabelText, EmptyBracketsAreNoSubscriptAndTailsCarryTheirOwn) {
  LabelSubscript sub{};
  std::u16string empty = u"A[]";
  EXPECT_FALSE(FindLabelSubscript(empty.data(), empty.data() + empty.size() - 1, &sub));
  std::u16string both = u"P[1]|P[2]";
  ASSERT_TRUE(FindLabelSubscript(both.data(), both.data() + both.size() - 1, &sub));
  // Positions count from the start of the text, so in P[1]|P[2] the first pair of brackets lies at
  // 1 and 3. The tail from the bar on forms a second subscript group of its own.
  EXPECT_EQ(sub.open, 1);
  EXPECT_EQ(sub.close, 3);
  std::u16string markup = LabelMarkup(both, false);
  EXPECT_NE(markup.find(u"<-<T'P'><T'1'>>"), std::u16string::npos);
  EXPECT_NE(markup.find(u"<-<T'|P'><T'2'>>"), std::u16string::npos) << markup.size();
}

TEST(LabelText, ItalicRunsKeepOperatorsUpright) {
  std::u16string markup = LabelMarkup(u"A+B", true);
  EXPECT_EQ(markup, u"<H<SS2<T'A'>><T'+'><SS2<T'B'>>>");
  // A digit after the letter stays in the italic run, unlike the leading digit of "2x" above.
  EXPECT_EQ(LabelMarkup(u"x2", true), u"<SS2<T'x2'>>");
}

// One mark before a letter underlines it and reports it as the shortcut; a doubled mark gives one
// literal character, and a mark before a blank is ordinary text. Those two leave the shortcut as
// it was.
TEST(LabelText, MnemonicsUnderlineTheShortcutOnce) {
  char16_t shortcut = 0;
  EXPECT_EQ(LabelMarkup(u"&Go", false, &shortcut), u"<H<SU2<T'G'>><T'o'>>");
  EXPECT_EQ(shortcut, u'G');
  // Cleared so that the G found above cannot be taken for a result of the next call.
  shortcut = 0;
  EXPECT_EQ(LabelMarkup(u"&&Go", false, &shortcut), u"<T'&Go'>");
  EXPECT_EQ(shortcut, 0);
  EXPECT_EQ(LabelMarkup(u"A & B", false, &shortcut), u"<T'A & B'>");
  EXPECT_EQ(shortcut, 0);
}

TEST(LabelText, PlainEscapesAreReplacedInPlaceWithinTheCapacity) {
  char16_t text[32] = u"x{alpha}{->}{beta";
  EXPECT_EQ(ExpandLabelEscapes(text, 32), 1);
  // Both known escapes shrink to one character each, and the brace without its partner is left
  // alone.
  EXPECT_EQ(std::u16string(text), u"x\u03b1\u2192{beta");
  char16_t tight[8] = {u'{', u'd', u'e', u'g', u'r', u'e', u'e', u'}'};  // unterminated: not touched
  EXPECT_EQ(ExpandLabelEscapes(tight, 8), 0);
  char16_t none[8] = u"{zz}";
  EXPECT_EQ(ExpandLabelEscapes(none, 8), 0);
}

// Each character of a subscript needs a subscript character of its own, so [12] becomes two of
// them. Text after the bracket, such as the prime, is kept, and escapes are replaced as well.
TEST(LabelText, APlainLabelReadsWithSubscriptCharactersAndNoMarkup) {
  const struct {
    const char16_t* label;
    const char16_t* plain;
  } cases[] = {
      {u"c[1]", u"c\u2081"},
      {u"A[12]", u"A\u2081\u2082"},
      {u"P[1]|P[2]", u"P\u2081|P\u2082"},
      {u"x[n+1]'", u"x\u2099\u208A\u2081'"},
      {u"y[b]", u"yb"},  // no subscript b: the part simply follows
      {u"[1]", u"[1]"},  // as typed, as the formatted label shows it
      {u"A[]", u"A[]"},
      {u"{alpha}[2]", u"\u03b1\u2082"},
      {u"AB", u"AB"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainLabelText(c.label), c.plain) << std::u16string(c.label).size();
}

}  // namespace label_text_test
