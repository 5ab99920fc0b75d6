// Caret positions and range walks on the fake text port: caret lines, hits, word bounds, locating,
// inserting, deleting, splitting, styling and highlighting ranges; fitting texts and node templates.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_text_port.h"
#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_query.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_fitting.h"
#include "text/mfs/text_runs.h"

using namespace mfstest;

namespace mfs_query_test {

// Exercises tree operations addressed by caret number, where a character, a symbol or a line break
// takes one step and a structure adds steps for entering it, passing between its parts and leaving
// it. The fixture owns a fake port whose fixed character sizes make the expected pixels computable
// by hand. A typical test parses and lays out markup, builds a context on the same port, runs one
// operation and compares carets, coordinates or the markup written back. Operations that may put
// another node at the root go through Change, which keeps the owning holder in step. The template
// test at the end needs no port.
class MfsQueryTest : public ::testing::Test {
 protected:
  explicit MfsQueryTest(vmrtest::FakeTextMetrics metrics = {}) : port_(metrics) {}

  // A context with all style words 0 (12 pixels at the layout zoom).
  MfsDrawContext Context() { return MakeMfsDrawContext(port_.port(), nullptr, 0, 0); }
  Tree LaidOut(std::u16string_view markup) {
    Tree tree = Parse(markup);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is only
    // recorded here and the null tree then skips layout.
    EXPECT_TRUE(tree) << vmrtest::Utf8(markup);
    MfsDrawContext context = Context();
    if (tree) LayoutMfsTree(tree.get(), &context);
    return tree;
  }
  // Runs a driver that may replace the root and puts the result back in the holder.
  template <typename Driver>
  void Change(Tree* holder, Driver driver) {
    // Ownership is given up before the driver runs. If the holder kept the old root, reset would
    // delete a node that the driver may have freed or moved below a new root.
    MfsNode* tree = holder->release();
    driver(&tree);
    holder->reset(tree);
  }
  // Normalises the held tree itself, not a copy, so the expected markup need not depend on how an
  // operation left its runs divided.
  std::u16string NormalWrite(Tree* holder) {
    Change(holder, [](MfsNode** tree) { *tree = NormalizeMfsTree(*tree, nullptr); });
    return Write(holder->get());
  }

  // Layout and the later query measure through this one port, so their sizes agree. It also
  // records drawing calls, which the highlighting test reads back.
  vmrtest::FakeTextPort port_;
};

// Makes a run of 30 characters measure 300 by 20, round numbers for the area sums in the aspect
// test.
class MfsQueryTallPort : public MfsQueryTest {
 protected:
  MfsQueryTallPort() : MfsQueryTest({10, 16, 4, 2, 16}) {}
};

// The fraction spends five steps: entering, '1', crossing to the denominator, '2' and leaving.
// With two for 'ab' that makes 7; the numerator starts at 2 + 1 = 3 and the denominator at 3 + 1 +
// 1 = 5.
TEST_F(MfsQueryTest, CaretNumberingOfAFraction) {
  Tree tree = LaidOut(u"<H<T'ab'></<T'1'><T'2'>>>");
  EXPECT_EQ(tree->caretCount, 7);
  MfsNode* fraction = tree->firstChild->nextSibling;
  EXPECT_EQ(CaretOfNode(fraction->firstChild), 3);
  EXPECT_EQ(CaretOfNode(fraction->firstChild->nextSibling), 5);
}

// Inside the tree the line stands one pixel left of the character edge, so caret 1 of 'ab' is at
// 10 - 1 = 9, while the end of the tree gives the full width, 20. In the slanted case the height
// is 15, so the top moves 3 pixels right of the bottom, from -1 to 2.
TEST_F(MfsQueryTest, CaretLines) {
  struct Case {
    std::u16string markup;
    int32_t caret;
    int32_t topX, topY, bottomX, bottomY;
  } cases[] = {
      {u"<T'ab'>", 1, 9, -12, 9, 3},
      {u"<T'ab'>", 2, 20, -12, 20, 3},                    // the end of the tree, without a walk
      {u"<T'ab'>", 99, 20, -12, 20, 3},                   // past the end: clamped
      {u"<SS2<T'ab'>>", 0, 2, -12, -1, 3},                // slanted: a fifth of the height leans
      {u"<H<T'a'></<T'1'><T'2'>>>", 1, 9, -24, 9, 13},    // the fraction's entering step: its own height
      {u"<H<T'a'></<T'1'><T'2'>>>", 3, 23, -24, 23, -9},  // after the numerator: its right edge and height
      {u"<VL<T'ab'><T'c'>>", 2, 19, -12, 19, 3},          // a line break: after the end of the line
  };
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    MfsDrawContext context = Context();
    // Starting values of -1 make an output that is left unset show up in most cases.
    int32_t topX = -1, topY = -1, bottomX = -1, bottomY = -1;
    CaretRectangle(tree.get(), &context, c.caret, &topX, &topY, &bottomX, &bottomY);
    SCOPED_TRACE(vmrtest::Utf8(c.markup) + " " + std::to_string(c.caret));
    EXPECT_EQ(topX, c.topX);
    EXPECT_EQ(topY, c.topY);
    EXPECT_EQ(bottomX, c.bottomX);
    EXPECT_EQ(bottomY, c.bottomY);
  }
}

// In the bare fraction, caret 1 is the start of the numerator, 2 its end, 3 the start of the
// denominator. In the two-line case the second line starts at caret 3, because the break takes a
// step after 'ab', and x = 12 is nearest the edge at 10, after 'c', hence 4.
TEST_F(MfsQueryTest, Hits) {
  struct Case {
    std::u16string markup;
    int x, y;
    int32_t caret;
  } cases[] = {
      {u"</<T'1'><T'2'>>", 9, -1, 2},    // upper half of the bar: the end of the numerator
      {u"</<T'1'><T'2'>>", 9, 2, 3},     // lower half: the start of the denominator
      {u"</<T'1'><T'2'>>", 12, -10, 2},  // in the numerator
      {u"<T'abc'>", 14, 0, 1},
      {u"<T'abc'>", 500, 0, 3},  // clamped into the box
      {u"<0>", 5, 5, 0},         // an empty box
      {u"<H<T'ab'><!61>>", 27, 0, 3},
      {u"<VL<T'ab'><T'cd'>>", 12, 10, 4},
  };
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    MfsDrawContext context = Context();
    int32_t caret = -1;
    EXPECT_TRUE(HitTestMfs(tree.get(), &context, c.x, c.y, &caret));
    EXPECT_EQ(caret, c.caret) << vmrtest::Utf8(c.markup) << " " << c.x << "," << c.y;
  }
}

// Carets run 0 to 5 over 'ab cd', to 6 over the symbol and to 8 over 'ef'. From caret 4 the word
// starts after the blank at 3 and goes on through the symbol and 'ef' to 8, where the fraction
// stops it.
TEST_F(MfsQueryTest, WordExtentRunsOverTextLikeNeighbours) {
  Tree tree = LaidOut(u"<H<T'ab cd'><!61><T'ef'></<T'1'><T'2'>>>");
  MfsDrawContext context = Context();
  int32_t start = -1, end = -1;
  WordExtent(&start, 4, tree.get(), &context, &end, false);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 8);
  WordExtent(&start, 1, tree.get(), &context, &end, false);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
  WordExtent(&start, 9, tree.get(), &context, &end, false);  // inside the numerator
  EXPECT_EQ(start, 9);
  EXPECT_EQ(end, 10);
}

// LocateCaret returns the caret it settled on, which can differ from the one asked for. Caret 3
// ends 'abc' but lies before the fraction's entering step, so the answer is 4, at the start of
// '1'; 99 is cut to the tree's end, 3 + 5 = 8. The calls share one tree, so the later ones work on
// runs already split by the first.
TEST_F(MfsQueryTest, LocatingSplitsRunsAtTheCaret) {
  Tree tree = LaidOut(u"<H<T'abc'></<T'1'><T'2'>>>");
  MfsDrawContext context = Context();
  MfsNode* leaf = nullptr;
  int32_t atStart = -1;
  Change(&tree, [&](MfsNode** t) { EXPECT_EQ(LocateCaret(t, 1, &context, &leaf, &atStart), 1); });
  EXPECT_EQ(Write(leaf), u"<T'a'>");
  EXPECT_EQ(atStart, 0);
  Change(&tree, [&](MfsNode** t) { EXPECT_EQ(LocateCaret(t, 3, &context, &leaf, &atStart), 4); });
  EXPECT_EQ(Write(leaf), u"<T'1'>");  // the entering step moves on to the numerator
  EXPECT_EQ(atStart, 1);
  Change(&tree, [&](MfsNode** t) { EXPECT_EQ(LocateCaret(t, 99, &context, &leaf, &atStart), 8); });
  EXPECT_EQ(atStart, 0);
}

// A range that crosses a structure's boundary dissolves the structure and keeps what lies outside
// the range. In the first case the steps are 'a', entering, 'b', 'c', leaving, 'd', so 3 to 6
// takes 'c', the bracket's end and 'd'; 'ab' remains and the caret drops to 2 as the entering step
// disappears. A range that starts before a fraction and ends in its numerator leaves the fraction
// standing, and a part emptied completely becomes <0>.
TEST_F(MfsQueryTest, DeletingRanges) {
  struct Case {
    std::u16string markup;
    int32_t from, to;
    std::u16string after;
    int32_t caret;
    std::u16string removed;
  } cases[] = {
      {u"<H<T'a'><(<T'bc'>><T'd'>>", 3, 6, u"<T'ab'>", 2, u"<H<(<T'c'>><T'd'>>"},
      {u"</<T'ab'><T'cd'>>", 2, 5, u"<T'ad'>", 1, u"</<T'b'><T'c'>>"},
      {u"</<T'ab'><T'cd'>>", 0, 2, u"</<T'b'><T'cd'>>", 1, u"<T'a'>"},
      {u"</<T'ab'><T'cd'>>", 1, 3, u"</<0><T'cd'>>", 1, u"<T'ab'>"},
      {u"<VL<T'ab'><T'cd'>>", 1, 4, u"<T'ad'>", 1, u"<T'bc'>"},
      {u"<T'abc'>", 0, 3, u"<0>", 0, u"<T'abc'>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vmrtest::Utf8(c.markup));
    Tree tree = LaidOut(c.markup);
    MfsDrawContext context = Context();
    int32_t from = c.from, to = c.to;
    MfsNode* removed = nullptr;
    Change(&tree, [&](MfsNode** t) { EXPECT_EQ(DeleteCaretRange(t, &from, &to, &context, nullptr, &removed), 1); });
    // The removed part is a separate tree that the caller owns, so it gets its own holder.
    Tree removedTree(removed);
    EXPECT_EQ(NormalWrite(&tree), c.after);
    // Both ends come back as the same caret, the place where the range closed up.
    EXPECT_EQ(from, c.caret);
    EXPECT_EQ(to, c.caret);
    EXPECT_EQ(Write(removed), c.removed);
  }
}

// The replacement takes the place of 'bc', between carets 1 and 3. The last argument is null
// because the removed part is not wanted back.
TEST_F(MfsQueryTest, DeletingWithAReplacement) {
  Tree tree = LaidOut(u"<T'abcd'>");
  MfsDrawContext context = Context();
  int32_t from = 1, to = 3;
  Change(&tree, [&](MfsNode** t) {
    EXPECT_EQ(DeleteCaretRange(t, &from, &to, &context, NewTextNode(nullptr, u"XY", 2), nullptr), 1);
  });
  EXPECT_EQ(NormalWrite(&tree), u"<T'aXYd'>");
}

TEST_F(MfsQueryTest, StylingARange) {
  Tree tree = LaidOut(u"<T'abc'>");
  MfsDrawContext context = Context();
  TextStyle bold{};
  bold.word[kStyleWeight] = 2;
  Change(&tree, [&](MfsNode** t) { ApplyStyleToRange(t, &context, 1, 2, &bold); });
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><SW2<T'b'>><T'c'>>");
  // The operation leaves the tree laid out again, so the next call can use its carets directly.
  EXPECT_EQ(tree->layoutState, kMfsClean);
  Change(&tree, [&](MfsNode** t) { ApplyStyleToRange(t, &context, 2, 2, &bold); });  // an empty range
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><SW2<T'b'>><T'c'>>");
}

// Words on which the range disagrees come back as 0. Green is 1 in both runs and still reads 0
// over the whole range, so the colour words count as one value: a difference in red or blue clears
// all three. An empty range, 2 to 2, yields no weight even though bold text surrounds it.
TEST_F(MfsQueryTest, StyleOfARange) {
  Tree tree = LaidOut(u"<H<SW2R100G1L1<T'ab'>><SW2R1G1L100<T'cd'>>>");
  MfsDrawContext context = Context();
  TextStyle style{};
  GetStyleOfRange(tree.get(), &style, &context, 0, 4, 0);
  EXPECT_EQ(style.word[kStyleWeight], 2);
  EXPECT_EQ(style.word[kStyleRed], 0);
  EXPECT_EQ(style.word[kStyleGreen], 0);
  EXPECT_EQ(style.word[kStyleBlue], 0);
  GetStyleOfRange(tree.get(), &style, &context, 0, 2, 0);
  EXPECT_EQ(style.word[kStyleRed], 0x100);
  GetStyleOfRange(tree.get(), &style, &context, 2, 2, 0);
  EXPECT_EQ(style.word[kStyleWeight], 0);

  // A structure's own step counts with the style at the end of the part before it or the start of the next.
  Tree fraction = LaidOut(u"</<SW2<T'1'>><T'2'>>");
  // Carets 2 to 3 cover only the crossing from numerator to denominator. The last argument picks
  // the side: 0 takes the bold '1' before it, 1 the plain '2' after it.
  GetStyleOfRange(fraction.get(), &style, &context, 2, 3, 0);
  EXPECT_EQ(style.word[kStyleWeight], 2);
  GetStyleOfRange(fraction.get(), &style, &context, 2, 3, 1);
  EXPECT_EQ(style.word[kStyleWeight], 0);
}

// At the border between plain 'ab' and bold 'cd', caret 2 puts the new text in the plain run. At a
// numerator's start there is no run before it, so 'X' goes in front of '1'. A split repeats the
// style on both halves, adds a line to a paragraph that already holds the caret instead of nesting
// another, and gives <0> for a line without content.
TEST_F(MfsQueryTest, InsertingAndSplittingAtACaret) {
  enum Driver { kInsert, kSplit };
  struct Case {
    Driver driver;
    std::u16string markup;
    int32_t caret;
    std::u16string after;
  } cases[] = {
      // an insertion joins the preceding run
      {kInsert, u"<T'ab'>", 1, u"<T'aXb'>"},
      {kInsert, u"<T'ab'>", 2, u"<T'abX'>"},
      {kInsert, u"<H<T'ab'><SW2<T'cd'>>>", 2, u"<H<T'abX'><SW2<T'cd'>>>"},
      {kInsert, u"<H<T'ab'></<T'1'><T'2'>>>", 4, u"<H<T'ab'></<T'1X'><T'2'>>>"},
      {kInsert, u"<H<T'ab'></<T'1'><T'2'>>>", 3, u"<H<T'ab'></<T'X1'><T'2'>>>"},
      {kInsert, u"<VL<T'ab'><T'cd'>>", 2, u"<VL<T'abX'><T'cd'>>"},
      // a split makes two lines
      {kSplit, u"<T'abcd'>", 2, u"<VL<T'ab'><T'cd'>>"},
      {kSplit, u"<T'abcd'>", 4, u"<VL<T'abcd'><0>>"},
      {kSplit, u"<H<T'ab'><SW2<T'cd'>>>", 3, u"<VL<H<T'ab'><SW2<T'c'>>><SW2<T'd'>>>"},
      {kSplit, u"<VC<T'ab'><T'cd'>>", 1, u"<VC<T'a'><T'b'><T'cd'>>"},
      {kSplit, u"</<T'ab'><T'cd'>>", 3, u"</<VC<T'ab'><0>><T'cd'>>"},
  };
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    MfsDrawContext context = Context();
    Change(&tree, [&](MfsNode** t) {
      // The text node is made inside the branch because the insertion puts that very node to use;
      // a split has no node to hand over.
      int done = c.driver == kInsert ? InsertAtCaret(t, c.caret, &context, NewTextNode(nullptr, u"X", 1), true)
                                     : SplitAtCaret(t, c.caret, &context);
      EXPECT_EQ(done, 1);
    });
    EXPECT_EQ(Write(tree.get()), c.after) << vmrtest::Utf8(c.markup) << " " << c.caret;
  }
}

// Alignment belongs to the paragraph, so a range touching just the first line sets it for both
// lines. A tree without a paragraph has nothing to set, and the result is 0.
TEST_F(MfsQueryTest, AlignmentOfTouchedParagraphs) {
  Tree tree = LaidOut(u"<VL<T'ab'><T'cd'>>");
  MfsDrawContext context = Context();
  EXPECT_EQ(SetAlignmentOfRange(kAlignRight, &context, tree.get(), 0, 1), 1);
  EXPECT_EQ(ParagraphAlignmentOf(tree.get()), kAlignRight);
  Tree plain = LaidOut(u"<T'ab'>");
  EXPECT_EQ(SetAlignmentOfRange(kAlignRight, &context, plain.get(), 0, 1), 0);
}

TEST_F(MfsQueryTest, HighlightingFillsTheRange) {
  Tree tree = LaidOut(u"<T'abcd'>");
  // The context is placed at x = 100, so carets 1 to 3 must fill from 100 + 10 to 100 + 30.
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 100, 50);
  // Clearing the record keeps calls made during layout out of the count.
  port_.recording().clear();
  HighlightMfsRange(&context, tree.get(), 1, 3, false);
  int fills = 0;
  for (const vmrtest::RecordedCall& call : port_.recording().calls()) {
    if (call.kind != vmrtest::RecordedCall::kRects) continue;
    ++fills;
    EXPECT_EQ(call.bounds.left(), 110);
    EXPECT_EQ(call.bounds.right(), 130);
  }
  EXPECT_EQ(fills, 1);
  port_.recording().clear();
  HighlightMfsRange(&context, tree.get(), 2, 2, false);
  // Both ends lie past the last caret, 4, so nothing is left between them to fill.
  HighlightMfsRange(&context, tree.get(), 7, 99, false);
  EXPECT_TRUE(port_.recording().calls().empty());
}

// The expected widths match the root of area times ratio. The area is 300 * 20 = 6000: a ratio of
// 5 gives a root of 173.2, so 173, and a ratio of 4 gives 154.9, so 155. The narrower shape
// applies above 400 carets.
TEST_F(MfsQueryTallPort, FittingToTheAspect) {
  Tree tree = LaidOut(u"<T'" + std::u16string(30, u'a') + u"'>");
  ASSERT_EQ(tree->width, 300);
  ASSERT_EQ(tree->ascent + tree->descent, 20);
  EXPECT_EQ(AspectWrapWidth(tree.get()), 173);
  // The count is overwritten directly, which tests the limit without a long text and leaves the
  // area unchanged.
  tree->caretCount = 401;
  EXPECT_EQ(AspectWrapWidth(tree.get()), 155);
  tree->caretCount = 400;
  EXPECT_EQ(AspectWrapWidth(tree.get()), 173);

  Tree empty = LaidOut(u"<0>");
  MfsDrawContext context = Context();
  Change(&empty, [&](MfsNode** t) { WrapTextToAspect(&context, t); });
  // An empty tree has no area, yet the wrap width is kept at 1 or more.
  EXPECT_EQ(GetParagraphInfo(empty.get()).wrapWidth, 1);
}

// 'aa bb' needs 50 pixels, more than 45, so each word gets its own line. The widest line is 20,
// and the stored wrap width is one more, 21.
TEST_F(MfsQueryTest, FittingToAWidthNarrowsToTheWidestLine) {
  Tree tree = LaidOut(u"<T'aa bb cc'>");
  MfsDrawContext context = Context();
  Change(&tree, [&](MfsNode** t) { WrapTextToWidth(t, &context, 45); });
  ParagraphInfo info = GetParagraphInfo(tree.get());
  EXPECT_EQ(info.lineCount, 3);
  EXPECT_EQ(info.wrapWidth, 21);
  EXPECT_EQ(tree->layoutState, kMfsClean);
}

TEST(NodeTemplates, ArgumentsTakeTheirPlace) {
  MfsNode* node = NewTextNode(nullptr, u"5", 1);
  MfsNode* cell = node;
  Tree tree(ParseTemplateWithNode(kPositiveSignTemplate, &cell));
  ASSERT_TRUE(tree);
  EXPECT_EQ(cell, nullptr);
  MfsNode* last = tree->firstChild;
  while (last->nextSibling) last = last->nextSibling;
  // Compares pointers, since the argument itself must be placed in the tree, not a copy of it.
  EXPECT_EQ(last, node);
  EXPECT_EQ(Write(tree.get()), u"<H<T' + '><T'5'>>");

  cell = NewTextNode(nullptr, u"5", 1);
  Tree negative(ParseTemplateWithNode(kNegativeSignTemplate, &cell));
  ASSERT_TRUE(negative);
  EXPECT_EQ(Write(negative.get()), u"<H<T' '><!103><T' '><T'5'>>");

  // These placeholders are rejected. The argument is taken even then: the caller's pointer is null
  // afterwards and must not be used again.
  for (const char* markup : {"<H<T' + '><%a>>", "<H<T' + '><%B>>", "<H<T' + '><%'AB'>>"}) {
    cell = NewTextNode(nullptr, u"5", 1);
    EXPECT_FALSE(ParseTemplateWithNode(markup, &cell)) << markup;
    EXPECT_EQ(cell, nullptr);
  }
  cell = NewTextNode(nullptr, u"5", 1);
  // One argument fills one place. The first placeholder receives the node, and the second, with
  // none left, becomes <0>.
  Tree twice(ParseTemplateWithNode("<H<%A><%'A'>>", &cell));
  ASSERT_TRUE(twice);
  EXPECT_EQ(Write(twice.get()), u"<H<T'5'><0>>");
  cell = NewTextNode(nullptr, u"5", 1);
  Tree without(ParseTemplateWithNode("<T'x'>", &cell));
  EXPECT_EQ(Write(without.get()), u"<T'x'>");
  EXPECT_EQ(cell, nullptr);
}

}  // namespace mfs_query_test
