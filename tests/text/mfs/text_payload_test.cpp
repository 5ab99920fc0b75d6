// Payloads of the elements: text-run buffers, style arithmetic and style runs, choices, paragraphs and their
// line-break entries.
#include <gtest/gtest.h>

#include <string>

#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_style_ops.h"

using namespace mfstest;

namespace {

// Takes references rather than pointers so that a temporary from Words can stand on either side of
// a comparison.
bool Same(const TextStyle& a, const TextStyle& b) { return TextStylesEqual(&a, &b); }

// Builds a style from pairs of word index and value. The style is value-initialised, so each word
// left out is 0, which the merges below treat as not set: an inner style without a font leaves the
// outer font in place.
TextStyle Words(std::initializer_list<std::pair<int, int16_t>> words) {
  TextStyle style{};
  for (auto [i, value] : words) style.word[i] = value;
  return style;
}

}  // namespace

// The run starts with room for its text, a terminator and 16 spare units. Setting the text it
// already holds must touch nothing, while a real change marks the run dirty and resets its
// runKind.
TEST(TextRuns, BuffersAndDirtyMarks) {
  Tree run(NewTextNode(nullptr, u"abc", 3));
  const auto* payload = MfsPayload<MfsTextRunPayload>(run.get());
  // 3 units of text, 1 for the terminator and 16 spare make 20.
  EXPECT_EQ(payload->capacity, 3 + 17);
  EXPECT_EQ(payload->text[3], u'\0');

  run->layoutState = kMfsClean;
  // A value that a real text change would overwrite with 1, so finding it still there shows that
  // the setter returned early.
  MfsPayload<MfsTextRunPayload>(run.get())->runKind = 0x10002;
  EXPECT_TRUE(SetTextNodeText(run.get(), u"abc", 3));
  EXPECT_EQ(run->layoutState, kMfsClean);  // the same text changes nothing
  EXPECT_EQ(payload->runKind, 0x10002u);
  EXPECT_TRUE(SetTextNodeTextA(run.get(), "abc", 3));
  EXPECT_EQ(run->layoutState, kMfsClean);
  // The first two characters agree with the stored text, so the third byte alone decides. 0xE9 is
  // stored as U+00E9.
  EXPECT_TRUE(SetTextNodeTextA(run.get(), "ab\xE9", 3));  // bytes above 127 never count as equal
  EXPECT_EQ(run->layoutState, kMfsDirty);
  EXPECT_EQ(payload->runKind, 1u);
  EXPECT_EQ(payload->text[2], u'\u00e9');

  EXPECT_TRUE(AppendToTextNode(run.get(), u"0123456789abcdef", 16));  // 19 + 1 fits in 20
  EXPECT_EQ(payload->capacity, 20);
  // The run now holds 19 units and its terminator, which fills all 20. One more unit makes 20 of
  // text, so the buffer grows to 20 + 1 + 16 = 37, the same slack as at creation.
  EXPECT_TRUE(AppendToTextNode(run.get(), u"x", 1));
  EXPECT_EQ(payload->capacity, 20 + 1 + 16);
  int32_t length = 0;
  EXPECT_EQ(std::u16string(GetTextNodeText(run.get(), &length)), u"ab\u00e90123456789abcdefx");
  EXPECT_EQ(length, 20);

  // An emptied run reports a null text with length 0, so callers have to check the pointer before
  // they build a string from it.
  EXPECT_TRUE(SetTextNodeString(u"", run.get()));
  EXPECT_EQ(GetTextNodeText(run.get(), &length), nullptr);
  EXPECT_EQ(length, 0);
  Tree placeholder(NewPlaceholderText(nullptr));
  EXPECT_EQ(Write(placeholder.get()), u"<T'?'>");
}

TEST(TextRuns, Symbols) {
  Tree row(NewMfsNode(kMfsRow, nullptr, 0));
  MfsNode* symbol = NewSymbolNode(row.get(), 0x101);
  // Both nodes have to start clean, or the two marks checked below could be left over from
  // building the tree.
  row->layoutState = symbol->layoutState = kMfsClean;
  SetSymbolCode(symbol, 0x102);
  EXPECT_EQ(SymbolNodeCode(symbol), 0x102);
  // The changed node is dirty itself, while its parent gets the weaker mark that something below
  // it changed.
  EXPECT_EQ(symbol->layoutState, kMfsDirty);
  EXPECT_EQ(row->layoutState, kMfsDirtyChild);
}

TEST(TextStyles, Arithmetic) {
  TextStyle outer = Words({{kStyleFont, 3}, {kStyleSize, 12}, {kStyleWeight, 2}, {kStyleLevel, 1}});
  TextStyle inner = Words({{kStyleSize, 18}, {kStyleRed, 256}, {kStyleLevel, 2}});
  TextStyle merged;
  // Words set in the inner style win and the others come from the outer one, so size 18 replaces
  // 12 while font 3 and weight 2 stay. The level is the exception, as it adds up: 1 + 2 = 3.
  MergeTextStyle(&merged, &outer, &inner);
  EXPECT_TRUE(
      Same(merged, Words({{kStyleFont, 3}, {kStyleSize, 18}, {kStyleWeight, 2}, {kStyleRed, 256}, {kStyleLevel, 3}})));
  MergeTextStyle(&outer, &outer, &inner);  // the result may be the outer style
  EXPECT_TRUE(TextStylesEqual(&outer, &merged));

  TextStyle target = Words({{kStyleFont, 1}, {kStyleLevel, 4}});
  // Unlike MergeTextStyle, this leaves the target's level alone: it stays 4 although the source
  // has level 2.
  MergeStyleInto(&inner, &target);
  EXPECT_EQ(target.word[kStyleSize], 18);
  EXPECT_EQ(target.word[kStyleLevel], 4);

  TextStyle inherited = Words({{kStyleFont, 2}, {kStyleSize, 12}, {kStyleRed, 1}, {kStyleGreen, 1}, {kStyleBlue, 1}});
  TextStyle bold = Words({{kStyleFont, 2}, {kStyleSize, 12}, {kStyleWeight, 2}});
  // Reducing drops the words that equal the inherited ones and returns true when nothing is left.
  // Here font 2 and size 12 go, weight 2 stays, and the result is false.
  EXPECT_FALSE(ReduceTextStyle(&bold, &inherited));
  EXPECT_TRUE(Same(bold, Words({{kStyleWeight, 2}})));
  TextStyle same = inherited;
  EXPECT_TRUE(ReduceTextStyle(&same, &inherited));
  // The three colour words are kept or dropped together. Red and green equal the inherited 1, but
  // blue is 9 and not 1, so all three stay.
  TextStyle oneChannel = Words({{kStyleRed, 1}, {kStyleGreen, 1}, {kStyleBlue, 9}});
  EXPECT_FALSE(ReduceTextStyle(&oneChannel, &inherited));
  EXPECT_EQ(oneChannel.word[kStyleRed], 1);
  EXPECT_EQ(oneChannel.word[kStyleBlue], 9);
  // A level of 1 over an inherited 0 is a difference too, so the style does not count as reduced
  // to nothing.
  TextStyle raised = Words({{kStyleLevel, 1}});
  EXPECT_FALSE(ReduceTextStyle(&raised, &inherited));

  TextStyle a = Words({{kStyleFont, 2}, {kStyleSize, 12}, {kStyleRed, 5}, {kStyleGreen, 6}, {kStyleBlue, 7}});
  TextStyle b = Words({{kStyleFont, 2}, {kStyleSize, 14}, {kStyleRed, 5}, {kStyleGreen, 6}, {kStyleBlue, 8}});
  // The first style keeps what both share. The sizes 12 and 14 differ and go; red and green agree,
  // but blue is 7 against 8, so the whole colour goes and just the font is left.
  IntersectTextStyle(&a, &b);
  EXPECT_TRUE(Same(a, Words({{kStyleFont, 2}})));

  TextStyle toggled = Words({{kStyleWeight, 2}});
  // Toggling a word that already has the given value sets it to 1 and not to 0, which would read
  // as not set. Toggling again brings back the 2.
  ToggleStyleWordValue(&toggled, kStyleWeight, 2);
  EXPECT_EQ(toggled.word[kStyleWeight], 1);
  ToggleStyleWordValue(&toggled, kStyleWeight, 2);
  EXPECT_EQ(toggled.word[kStyleWeight], 2);
  FillTextStyle(&toggled, 0);
  EXPECT_TRUE(TextStyleIsEmpty(&toggled));

  // Letter and index must map back to each other for each style word. An unknown letter gives -1,
  // and index 11 has no letter and gives the null character.
  for (int i = 0; i < kTextStyleWordCount; ++i) EXPECT_EQ(StyleLetterIndex(StyleLetterAt(i)), i);
  EXPECT_EQ(StyleLetterIndex(u'Z'), -1);
  EXPECT_EQ(StyleLetterAt(11), u'\0');
}

TEST(StyleRuns, SettingWords) {
  Tree style(NewStyleNode(nullptr, nullptr));
  style->layoutState = kMfsClean;
  // A new style node has 0 in this word, so writing 0 is no change and must not cause a new
  // layout.
  SetStyleWord(style.get(), kStyleWeight, 0);
  EXPECT_EQ(style->layoutState, kMfsClean);
  SetStyleWord(style.get(), kStyleWeight, 2);
  EXPECT_EQ(style->layoutState, kMfsDirty);
  TextStyle more = Words({{kStyleSize, 20}, {kStyleLevel, 1}});
  SetStyleNodeWords(style.get(), &more);
  // Applying the same words twice shows the two rules apart: size 20 is replaced by itself, while
  // the level adds up to 1 + 1 = 2. Weight 2 stays because the applied style does not set it.
  SetStyleNodeWords(style.get(), &more);
  EXPECT_TRUE(Same(*StyleNodeWords(style.get()), Words({{kStyleSize, 20}, {kStyleWeight, 2}, {kStyleLevel, 2}})));
}

TEST(Choices, AlternativesAndSelection) {
  Tree choice(NewChoiceNode(nullptr, 7));
  for (char16_t c = u'a'; c < u'a' + 12; ++c) {
    // The return value is the number of alternatives after adding, from 1 for 'a' to 12 for 'l'.
    ASSERT_EQ(AddChoiceAlternative(choice.get(), NewTextNode(nullptr, &c, 1)), c - u'a' + 1);
  }
  EXPECT_EQ(CountChoiceAlternatives(choice.get()), 12);
  choice->layoutState = kMfsClean;
  SetChoiceSelection(choice.get(), 3);
  EXPECT_EQ(choice->layoutState, kMfsDirty);
  EXPECT_EQ(Write(GetChosenAlternative(choice.get())), u"<T'c'>");
  SetChoiceSelection(choice.get(), 13);  // out of range: unchanged
  EXPECT_EQ(ChoiceSelection(choice.get()), 3);

  choice->layoutState = kMfsClean;
  RemoveChoiceAlternative(1, choice.get());  // removing any alternative leaves no choice
  EXPECT_EQ(ChoiceSelection(choice.get()), 0);
  EXPECT_EQ(choice->layoutState, kMfsDirty);
  // Positions count from 1 and close up after a removal, so 'b' has moved from 2 to 1.
  EXPECT_EQ(Write(ChoiceAlternativeAt(choice.get(), 1)), u"<T'b'>");
  EXPECT_EQ(CountChoiceAlternatives(choice.get()), 11);
  EXPECT_EQ(ChoiceAlternativeAt(choice.get(), 12), nullptr);

  SetChoiceSelection(choice.get(), 2);
  choice->layoutState = kMfsClean;
  GetChosenAlternative(choice.get())->layoutState = kMfsClean;
  // The choice takes its state from the chosen alternative: a clean one leaves it clean, a dirty
  // one makes it dirty.
  RefreshChoiceDirty(choice.get());
  EXPECT_EQ(choice->layoutState, kMfsClean);
  GetChosenAlternative(choice.get())->layoutState = kMfsDirty;
  RefreshChoiceDirty(choice.get());
  EXPECT_EQ(choice->layoutState, kMfsDirty);
  // The markup gives the selection, an x and the value the choice was created with, so 2x7 is the
  // second alternative, now 'c', of a choice with value 7.
  EXPECT_EQ(Write(choice.get()), u"<?2x7<T'b'><T'c'><T'd'><T'e'><T'f'><T'g'><T'h'><T'i'><T'j'><T'k'><T'l'>>");
}

TEST(Paragraphs, AlignmentWrapAndEntries) {
  Tree tree = Parse(u"<S#2<VL<T'a'><T'b'><T'c'>>>");
  MfsNode* paragraph = FindParagraphNode(tree.get());
  ASSERT_TRUE(paragraph);
  // The search starts at the style node around the paragraph and still finds it. Its three
  // children count as three lines.
  ParagraphInfo info = GetParagraphInfo(tree.get());
  EXPECT_EQ(info.paragraph, paragraph);
  EXPECT_EQ(info.lineCount, 3);
  paragraph->layoutState = kMfsClean;
  // VL in the markup already means left, so this changes nothing and the paragraph stays clean.
  SetParagraphAlignment(paragraph, kAlignLeft);
  EXPECT_EQ(paragraph->layoutState, kMfsClean);
  SetParagraphAlignment(paragraph, kAlignRight);
  EXPECT_EQ(paragraph->layoutState, kMfsDirty);

  MfsNode* root = tree.get();
  // The root goes in by address because it may be replaced. This tree already has a paragraph, so
  // the width is set there and the root stays. The paragraph gets one entry for each of its 3
  // lines.
  ASSERT_TRUE(SetParagraphWrap(&root, 0, 120));
  EXPECT_EQ(root, tree.get());
  EXPECT_EQ(ParagraphWrapWidth(paragraph), 120);
  EXPECT_EQ(LineBreakEntryCount(paragraph), 3);
  EXPECT_GE(MfsPayload<MfsParagraphPayload>(paragraph)->entryCapacity, kLineBreakEntryStep);
  // Setting entry 40 raises the count from 3 to 41. The entries between read as 0, and so does an
  // index outside the list, such as 41 or -1.
  ASSERT_TRUE(SetLineBreakEntry(paragraph, 40, 0x20));  // grows past the first 32
  EXPECT_EQ(LineBreakEntryCount(paragraph), 41);
  EXPECT_EQ(LineBreakEntryAt(paragraph, 39), 0);
  EXPECT_EQ(LineBreakEntryAt(paragraph, 41), 0);
  // Inserting at 1 moves the later entries up by one, so the 0x20 goes from 40 to 41. Removing
  // entry 0 below moves it back to 40 and the count from 42 to 41.
  ASSERT_TRUE(InsertLineBreakEntry(paragraph, 1, 1));
  EXPECT_EQ(LineBreakEntryAt(paragraph, 1), 1);
  EXPECT_EQ(LineBreakEntryAt(paragraph, 41), 0x20);
  RemoveLineBreakEntry(paragraph, 0);
  EXPECT_EQ(LineBreakEntryAt(paragraph, 0), 1);
  EXPECT_EQ(LineBreakEntryAt(paragraph, 40), 0x20);
  EXPECT_EQ(LineBreakEntryCount(paragraph), 41);
  EXPECT_EQ(LineBreakEntryAt(paragraph, -1), 0);

  // A width of 0 turns wrapping off and drops the entries with it.
  ASSERT_TRUE(SetParagraphWrap(&root, 0, 0));
  EXPECT_EQ(LineBreakEntryCount(paragraph), 0);

  // A tree without a paragraph is wrapped in one.
  Tree run(NewTextNode(nullptr, u"x", 1));
  // Released first, because the run becomes a child of the new paragraph and must have a single
  // owner. The paragraph that comes back through the pointer is then owned in its place.
  MfsNode* line = run.release();
  MfsNode* wrapped = line;
  ASSERT_TRUE(SetParagraphWrap(&wrapped, 1, -1));
  Tree owner(wrapped);
  EXPECT_EQ(wrapped->type, kMfsParagraph);
  EXPECT_EQ(wrapped->firstChild, line);
  EXPECT_EQ(ParagraphWrapWidth(wrapped), -1);
  // The information can also be asked from a node inside the paragraph.
  EXPECT_EQ(GetParagraphInfo(line).lineCount, 1);
}

TEST(Paragraphs, CopiesKeepTheirEntries) {
  MfsParseOptions keep = kMfsParseWide;
  // The options are passed explicitly because the helper's default does not set this flag.
  keep.flags = kMfsParseKeepWrapWidth;
  // The numbers in the F element are hexadecimal: 64 is the wrap width 100 checked below, and the
  // 20 after it is the first line-break entry.
  Tree tree = Parse(u"<VC<T'a'><T'b'><F19xx64x20x8x>>", nullptr, &keep);
  Tree copy(CopyMfsNode(tree.get()));
  EXPECT_EQ(ParagraphAlignmentOf(copy.get()), kAlignCentre);
  EXPECT_EQ(ParagraphWrapWidth(copy.get()), 100);
  EXPECT_EQ(LineBreakEntryAt(copy.get(), 0), 0x20);
  // The copy needs an entry array of its own, or setting an entry in one tree would change the
  // other.
  EXPECT_NE(MfsPayload<MfsParagraphPayload>(copy.get())->entries, MfsPayload<MfsParagraphPayload>(tree.get())->entries);
}
