// Layout and drawing of formatted text on the fake text port: rows with edge kinds, fractions, scripts,
// delimiters, overmarks, paragraphs with re-flow, style normalisation, clipping and incremental layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_pixel_size.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_structures.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"

using namespace mfstest;

namespace mfs_layout_test {

// Every other word of the style stays zero.
TextStyle SizeStyle(int size) {
  TextStyle style{};
  style.word[kStyleSize] = int16_t(size);
  return style;
}

// Lays out parsed markup on a fake port whose fixed metrics let sizes be worked out by hand. With
// the default metrics at size 12 a character is 10 wide, 12 above the baseline and 3 below it, and
// y grows downwards.
class MfsLayout : public ::testing::Test {
 protected:
  explicit MfsLayout(vmrtest::FakeTextMetrics metrics = {}) : port_(metrics) {}

  // A failed parse is reported but does not stop the test, since a function that returns a value
  // cannot use the ASSERT macros. Callers may get an empty holder.
  Tree LaidOut(std::u16string_view markup) {
    Tree tree = Parse(markup);
    EXPECT_TRUE(tree) << vmrtest::Utf8(markup);
    if (tree) Layout(tree.get());
    return tree;
  }
  void Layout(MfsNode* tree) {
    MfsDrawContext context = Context();
    LayoutMfsTree(tree, &context);
  }
  // Gives a fresh context at size 12 each time, with x and y as the start of the root's baseline.
  MfsDrawContext Context(int x = 0, int y = 0) {
    TextStyle style = SizeStyle(12);
    return MakeMfsDrawContext(port_.port(), &style, x, y);
  }
  // The markup laid out, then given a wrap width; the holder owns the tree (a paragraph) returned.
  MfsNode* Wrapped(Tree* holder, std::u16string_view markup, int grow, int width) {
    *holder = LaidOut(markup);
    // The holder gives the tree up first because SetParagraphWrap may put another root in its
    // place through the pointer. The holder then takes back whatever root results, even when
    // wrapping failed. The new width shows in the lines only after the caller runs Layout again.
    MfsNode* tree = holder->release();
    if (!tree) return nullptr;
    bool wrapped = SetParagraphWrap(&tree, grow, width);
    holder->reset(tree);
    return wrapped ? tree : nullptr;
  }
  // Each index picks a child, counted from 0, at the next level down: {1, 0} is the first child of
  // the second child. A path that leaves the tree gives null.
  static MfsNode* At(MfsNode* node, std::initializer_list<int> path) {
    for (int index : path) {
      node = node->firstChild;
      for (int i = 0; i < index && node; ++i) node = node->nextSibling;
      if (!node) return nullptr;
    }
    return node;
  }
  // Gives the markup of each line. A blank at which a line was broken is not in it;
  // LineBreakEntryAt holds that.
  static std::vector<std::u16string> Lines(MfsNode* paragraph) {
    std::vector<std::u16string> lines;
    for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) lines.push_back(Write(line));
    return lines;
  }

  vmrtest::FakeTextPort port_;
};

class MfsLayoutTallPort : public MfsLayout {
 protected:
  MfsLayoutTallPort() : MfsLayout({10, 16, 4, 2, 16}) {}
};

// Positions are relative to the parent. In the first case the fraction is 4 + 10 + 4 = 18 wide, so
// the row is 10 + 18 + 10 = 38. The fraction is raised by 6, its numerator by another 6, and with
// the text's 12 that gives the ascent of 24; the denominator gives the descent, 16 - 6 + 3 = 13.
TEST_F(MfsLayout, BoxesAndPlacements) {
  struct Placement {
    std::vector<int> path;
    int x, y;
  };
  struct Case {
    std::u16string markup;
    int width, ascent, descent;
    std::vector<Placement> placements;
    int edgeAscent;
  } cases[] = {
      {u"<H<T'a'></<T'1'><T'2'>><T'b'>>",
       38,
       24,
       13,
       {{{1}, 10, -6}, {{1, 0}, 4, -6}, {{1, 1}, 4, 16}, {{2}, 28, 0}},
       24},
      {u"<+<T'x'></<T'1'><T'2'>>>", 28, 37, 3, {{{0}, 0, 0}, {{1}, 10, -19}}, 37},
      {u"<R<T'x'>>", 22, 15, 3, {{{0}, 10, 0}}, 15},
      {u"<VC<T'ab'><T'cde'>>", 30, 12, 18, {{{0}, 5, 0}, {{1}, 0, 15}}, 12},
      {u"<SO2<T'AB'>>", 20, 13, 3, {{{0}, 0, 0}}, 12},
      {u"<-<T'x'><T'i'>>", 20, 12, 9, {{{1}, 10, 6}}, 12},
      {u"<(<T'x'>>", 30, 12, 3, {{{0}, 10, 0}}, 12},
  };
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    ASSERT_TRUE(tree);
    SCOPED_TRACE(vmrtest::Utf8(c.markup));
    EXPECT_EQ(tree->width, c.width);
    EXPECT_EQ(tree->ascent, c.ascent);
    EXPECT_EQ(tree->descent, c.descent);
    EXPECT_EQ(tree->edgeAscent, c.edgeAscent);
    EXPECT_EQ(tree->layoutState, kMfsClean);
    for (const Placement& p : c.placements) {
      MfsNode* node = tree.get();
      // The walk is written out because the path is a vector here, which At's initializer_list
      // parameter does not accept.
      for (int index : p.path) {
        node = node->firstChild;
        for (int i = 0; i < index; ++i) node = node->nextSibling;
      }
      EXPECT_EQ(node->x, p.x);
      EXPECT_EQ(node->y, p.y);
    }
  }
}

// Text counts one position for each character, and a paragraph adds one for each line break, so x
// and yz give 4. The fraction adds 3 to its two digits, while a symbol and a choice count 1 each.
TEST_F(MfsLayout, CaretCountsFollowTheStructure) {
  Tree tree = LaidOut(u"<H<T'ab'></<T'1'><T'2'>><VL<T'x'><T'yz'>><!61><?1<T'q'>>>");
  EXPECT_EQ(tree->caretCount, 2 + 5 + 4 + 1 + 1);
}

TEST_F(MfsLayoutTallPort, BarsTakeTheirLineThickness) {
  Tree tree = LaidOut(u"<|<T'x'>>");
  // The bars take 5 on either side of the 10 wide text, where a round bracket takes 10.
  EXPECT_EQ(tree->width, 20);
  EXPECT_EQ(tree->firstChild->x, 5);
  EXPECT_EQ(tree->ascent, 18);
  EXPECT_EQ(tree->descent, 6);
  const int32_t* words = MfsPayload<MfsDelimiterPayload>(tree.get())->layout;
  EXPECT_EQ(words[0], 0);  // drawn with lines
  EXPECT_EQ(words[3], 1);  // t
  EXPECT_EQ(words[6], 1);  // g
}

TEST_F(MfsLayout, FractionBarFollowsThePixelSize) {
  struct Case {
    std::u16string markup;
    int bar;
  } cases[] = {{u"<S#24</<T'1'><T'2'>>>", 3}, {u"<S#18</<T'1'><T'2'>>>", 1}};
  // Sizes in the markup are hexadecimal, as #C for 12 in InheritedWordsAreDropped shows. So #24
  // asks for 36 and gets a bar of 3, and #18 asks for 24 and gets 1.
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    MfsNode* fraction = tree->firstChild;
    EXPECT_EQ(MfsPayload<MfsFractionPayload>(fraction)->barThickness, c.bar) << vmrtest::Utf8(c.markup);
    port_.recording().clear();
    MfsDrawContext context = Context(100, 50);
    DrawMfsTree(tree.get(), &context, nullptr);
    bool barDrawn = false;
    for (const vmrtest::RecordedCall& call : port_.recording().calls()) {
      // The bar starts 2 to the right of the origin and is centred on the baseline with integer
      // halving: a bar of 3 has its top at 49, a bar of 1 at 50.
      if (call.kind == vmrtest::RecordedCall::kRects && call.bounds.height() == c.bar &&
          call.bounds.left() == 100 + 2 && call.bounds.top() == 50 - c.bar / 2) {
        barDrawn = true;
      }
    }
    EXPECT_TRUE(barDrawn) << vmrtest::Utf8(c.markup);
  }
}

TEST_F(MfsLayout, DrawingPlacesTextAtTheLaidOutPositions) {
  Tree tree = LaidOut(u"<H<T'a'></<T'1'><T'2'>><T'b'>>");
  MfsDrawContext context = Context(100, 50);
  DrawMfsTree(tree.get(), &context, nullptr);
  struct Expected {
    std::u16string text;
    int x, top;
  } expected[] = {{u"a", 100, 38}, {u"1", 114, 26}, {u"2", 114, 48}, {u"b", 128, 38}};
  // Tops are baselines less the ascent of 12. The numerator's baseline is 50 - 6 - 6 = 38, so its
  // top is 26; the denominator's is 50 - 6 + 16 = 60, so its top is 48.
  ASSERT_EQ(port_.drawn.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(port_.drawn[i].Text, expected[i].text);
    EXPECT_EQ(port_.drawn[i].X, expected[i].x) << i;
    EXPECT_EQ(port_.drawn[i].Top, expected[i].top) << i;
  }
}

TEST_F(MfsLayout, DrawingSkipsWhatMissesTheClip) {
  Tree tree = LaidOut(u"<VL<T'ab'><T'cd'><T'ef'>>");
  MfsDrawContext context = Context(0, 0);
  // The three lines span -12 to 3, 3 to 18 and 18 to 33, so a clip from 5 to 10 meets only the
  // second.
  Rect16 secondLine = {0, 5, 100, 10};
  DrawMfsTree(tree.get(), &context, &secondLine);
  ASSERT_EQ(port_.drawn.size(), 1u);
  EXPECT_EQ(port_.drawn[0].Text, u"cd");
  port_.drawn.clear();
  Rect16 away = {0, 200, 100, 220};
  DrawMfsTree(tree.get(), &context, &away);
  EXPECT_TRUE(port_.drawn.empty());
  // Touching in a single point counts as meeting the clip, so the last line is still drawn.
  Rect16 touching = {20, 33, 30, 60};  // touches the bottom right corner of the last line
  DrawMfsTree(tree.get(), &context, &touching);
  ASSERT_EQ(port_.drawn.size(), 1u);
  EXPECT_EQ(port_.drawn[0].Text, u"ef");
}

TEST_F(MfsLayout, OnlyDirtyPathsAreLaidOutAgain) {
  Tree tree = LaidOut(u"<VL<T'ab'><H<T'cd'></<T'1'><T'2'>>><T'ef'>>");
  port_.measured.clear();
  Layout(tree.get());
  // A clean tree measures no text at all.
  EXPECT_TRUE(port_.measured.empty());
  MfsNode* run = At(tree.get(), {1, 0});
  ASSERT_TRUE(SetTextNodeText(run, u"cdcd", 4));
  // Changing a run marks the path up to the root, which is how layout finds it again. Only the
  // changed run is then measured; the fraction beside it keeps its size and just moves from 20 to
  // 40.
  EXPECT_EQ(tree->layoutState, kMfsDirtyChild);
  port_.measured.clear();
  Layout(tree.get());
  ASSERT_EQ(port_.measured.size(), 1u);
  EXPECT_EQ(port_.measured[0], u"cdcd");
  EXPECT_EQ(At(tree.get(), {1, 1})->x, 40);
  EXPECT_EQ(tree->width, 58);
  Rect16 box{};
  ASSERT_TRUE(NodeBoxInRoot(At(tree.get(), {1, 1, 1}), &box));
  // The second line's baseline lies 3 + 24 below the first; the fraction is raised by 6.
  EXPECT_EQ(box.left, 40 + 4);
  // The denominator's baseline lies at 27 - 6 + 16 = 37, so the box runs from 25 to 40.
  EXPECT_EQ(box.top, 27 - 6 + 16 - 12);
  EXPECT_EQ(box.right, 40 + 4 + 10);
  EXPECT_EQ(box.bottom, 27 - 6 + 16 + 3);
  MarkMfsDirty(At(tree.get(), {2}));
  // A dirty node has no position to rely on, so no box is given.
  EXPECT_FALSE(NodeBoxInRoot(At(tree.get(), {2}), &box));
}

TEST_F(MfsLayout, NewNodesLinkedLaterReachLayout) {
  Tree tree = LaidOut(u"<H<T'ab'><T'cd'>>");
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);  // dirty from creation
  ASSERT_TRUE(row);
  WrapMfsNode(tree->firstChild, row);
  // The row was dirty before it had a parent, so linking it has to pass the mark on to the clean
  // root; layout skips what is clean.
  EXPECT_NE(tree->layoutState, kMfsClean);
  Layout(tree.get());
  EXPECT_EQ(tree->width, 40);
}

TEST_F(MfsLayout, WrappingBreaksAtBlanksAndJoinsWhenWidened) {
  Tree holder;
  MfsNode* tree = Wrapped(&holder, u"<T'aa bb cc'>", 0, 45);
  ASSERT_TRUE(tree);
  Layout(tree);
  // Two words with their blank take 50, more than 45, so each word gets a line of its own. The
  // blank at each break moves into the line's entry, from which it returns when the lines join.
  EXPECT_EQ(Lines(tree), (std::vector<std::u16string>{u"<T'aa'>", u"<T'bb'>", u"<T'cc'>"}));
  EXPECT_EQ(LineBreakEntryAt(tree, 0), 0x20);
  EXPECT_EQ(LineBreakEntryAt(tree, 1), 0x20);
  EXPECT_EQ(LineBreakEntryAt(tree, 2), 0);
  // A wrapped paragraph is as wide as its wrap, not as its longest line.
  EXPECT_EQ(tree->width, 45);
  // Six letters and one position for each of the two breaks.
  EXPECT_EQ(tree->caretCount, 8);

  ASSERT_TRUE(SetParagraphWrap(&tree, 0, 100));
  Layout(tree);
  EXPECT_EQ(Lines(tree), (std::vector<std::u16string>{u"<T'aa bb cc'>"}));
  EXPECT_EQ(tree->width, 100);
}

// In the row case the width of 75 falls inside "cc", which has no blank before it, so the break
// goes back to the blank in "aa bb". The next line holds "bb", the symbol and "cc" in 50; "dd"
// would make it 80, so it breaks there. A hard break and the last line both have entry 0. When a
// long word overflows, the box widens to 40 but the wrap stays 25.
TEST_F(MfsLayout, ReflowBreaksAndGrows) {
  struct Case {
    std::u16string markup;
    int grow, width;
    std::vector<std::u16string> lines;
    std::vector<int> entries;
    int wrapAfter, boxWidth;
  } cases[] = {
      // the grow flag widens the wrap to the widest word + 1
      {u"<T'aa bb cc'>", 1, 15, {u"<T'aa'>", u"<T'bb'>", u"<T'cc'>"}, {0x20, 0x20, 0}, 21, 21},
      // hard breaks never join
      {u"<VL<T'aa'><T'bb'>>", 0, 200, {u"<T'aa'>", u"<T'bb'>"}, {0, 0}, 200, 200},
      // a broken style run styles both halves
      {u"<SW2<T'aa bb'>>", 0, 35, {u"<SW2<T'aa'>>", u"<SW2<T'bb'>>"}, {0x20, 0}, 35, 35},
      // a row breaks in the child where the width falls, else in an earlier child at its last blank
      {u"<H<T'aa bb'><!61><T'cc dd'>>",
       0,
       75,
       {u"<T'aa'>", u"<H<T'bb'><!61><T'cc'>>", u"<T'dd'>"},
       {0x20, 0x20, 0},
       75,
       75},
      // a leading blank leaves an empty first half; without the grow flag a long word overflows
      {u"<T' aaaa'>", 0, 25, {u"<0>", u"<T'aaaa'>"}, {0x20, 0}, 25, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vmrtest::Utf8(c.markup));
    Tree holder;
    MfsNode* tree = Wrapped(&holder, c.markup, c.grow, c.width);
    ASSERT_TRUE(tree);
    Layout(tree);
    EXPECT_EQ(Lines(tree), c.lines);
    for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(LineBreakEntryAt(tree, int32_t(i)), c.entries[i]) << i;
    EXPECT_EQ(ParagraphWrapWidth(tree), c.wrapAfter);
    EXPECT_EQ(tree->width, c.boxWidth);
  }
}

TEST_F(MfsLayout, UnwrapAndFlattenPutTheBlanksBack) {
  // Both ways of undoing the wrap must give the same text.
  for (int flatten = 0; flatten < 2; ++flatten) {
    Tree holder = LaidOut(u"<T'aa bb cc'>");
    MfsNode* tree = holder.release();
    ASSERT_TRUE(SetParagraphWrap(&tree, 0, 45));
    Layout(tree);
    ASSERT_EQ(ParagraphLineCount(tree), 3);
    if (flatten) {
      FlattenParagraph(&tree);
    } else {
      UnwrapParagraph(&tree);
    }
    // Both calls may replace the root through the pointer, so the holder is given the tree only
    // afterwards.
    holder.reset(tree);
    EXPECT_EQ(Write(tree), u"<T'aa bb cc'>") << flatten;
  }
}

TEST_F(MfsLayout, UnwrapShiftKeepsTheAlignment) {
  Tree holder;
  MfsNode* tree = Wrapped(&holder, u"<VC<T'aa bb cc'><T'x'>>", 0, 200);
  ASSERT_TRUE(tree);
  Layout(tree);
  MfsDrawContext context = Context();
  // Unwrapping narrows the paragraph to its longest line, 80, plus 1. For centred lines the shift
  // is half of the width lost, 119 / 2 = 59 in integers, which keeps the text where it stood.
  EXPECT_EQ(UnwrapParagraphShift(tree, &context, false), (200 - 81) / 2);
  EXPECT_EQ(ParagraphWrapWidth(tree), 81);
}

TEST_F(MfsLayout, ReflowCanBeSwitchedOff) {
  Tree holder;
  MfsNode* tree = Wrapped(&holder, u"<T'aa bb cc'>", 0, 45);
  ASSERT_TRUE(tree);
  bool previous = SetReflowEnabled(false);
  Layout(tree);
  // The switch is shared by all layouts, so it goes back before the checks.
  SetReflowEnabled(previous);
  EXPECT_EQ(ParagraphLineCount(tree), 1);
  EXPECT_EQ(tree->width, 80);
}

// A word equal to the inherited one is dropped, here font 1 and size 12. Nested styles merge into
// one node, with relative levels added up, and a style around an empty node disappears.
TEST(MfsStyleNormalize, InheritedWordsAreDropped) {
  TextStyle inherited{};
  inherited.word[kStyleFont] = 1;
  inherited.word[kStyleSize] = 0xC;
  struct Case {
    std::u16string markup;
    std::u16string normal;
  } cases[] = {
      {u"<SP1#CW2<T'x'>>", u"<SW2<T'x'>>"},  {u"<SP1#C<T'x'>>", u"<T'x'>"}, {u"<SW2<SS2<T'x'>>>", u"<SW2S2<T'x'>>"},
      {u"<S+1<S+1<T'x'>>>", u"<S+2<T'x'>>"}, {u"<SW2<0>>", u"<0>"},
  };
  for (const Case& c : cases) {
    Tree tree = Parse(c.markup);
    ASSERT_TRUE(tree);
    // The tree is handed over, and the root that comes back may be another node, so the holder
    // takes the result.
    MfsNode* normal = NormalizeMfsTree(tree.release(), &inherited);
    tree.reset(normal);
    EXPECT_EQ(Write(normal), c.normal) << vmrtest::Utf8(c.markup);
  }
}

TEST_F(MfsLayout, SizesAndPositionsStayInRange) {
  TextStyle huge = SizeStyle(0x7FFF);
  EXPECT_EQ(TextStylePixelSize(huge), kMaxTextPixelSize);
  huge.word[kStyleLevel] = 1;
  // The zoom is shared by later tests, so it is put back after the check that a large zoom cannot
  // pass the size limit either.
  float zoom = TextStyleZoom();
  SetTextStyleZoom(40.0f);
  EXPECT_EQ(TextStylePixelSize(huge), kMaxTextPixelSize);
  SetTextStyleZoom(zoom);

  // 4000 characters are 40000 wide. The width keeps the full sum, but the position of the second
  // run stops at the limit.
  std::u16string markup = u"<H<T'" + std::u16string(4000, u'a') + u"'><T'b'>>";
  Tree tree = LaidOut(markup);
  EXPECT_EQ(tree->width, 40010);
  EXPECT_EQ(tree->firstChild->nextSibling->x, kMfsMaxPosition);
  MfsDrawContext context = Context();
  DrawMfsTree(tree.get(), &context, nullptr);  // saturated positions draw without wrapping
  ASSERT_EQ(port_.drawn.size(), 2u);
  EXPECT_EQ(port_.drawn[1].X, kMfsMaxPosition);
}

TEST_F(MfsLayout, BracketsAroundAFractionStretch) {
  Tree glyphs = LaidOut(u"<(<T'x'>>");
  EXPECT_EQ(MfsPayload<MfsDelimiterPayload>(glyphs.get())->layout[0], 1);
  Tree tree = LaidOut(u"<(</<T'1'><T'2'>>>");
  // The first layout word tells how the bracket is drawn: 1 around plain text, 2 around the taller
  // fraction.
  EXPECT_EQ(MfsPayload<MfsDelimiterPayload>(tree.get())->layout[0], 2);
  EXPECT_EQ(tree->width, 10 + 18 + 10);
  EXPECT_EQ(tree->firstChild->x, 10);
  // Inside brackets the fraction is not raised as it is in a row, so its own 6 + 12 and 16 + 3
  // show.
  EXPECT_EQ(tree->ascent, 18);
  EXPECT_EQ(tree->descent, 19);
  Tree several = LaidOut(u"<[<T'a'><T'b'>>");
  EXPECT_EQ(several->width, 40);
  // Two characters and two more positions for the delimiter.
  EXPECT_EQ(several->caretCount, 4);
  EXPECT_EQ(several->firstChild->nextSibling->x, 20);
}

// A mark raises the ascent but not edgeAscent, which stays at the text's 12. The last case keeps
// the ascent at 12, and there nothing may be drawn above the text.
TEST_F(MfsLayout, OvermarksRaiseTheAscentAndDraw) {
  struct Case {
    std::u16string markup;
    int ascent;
  } cases[] = {{u"<SO2<T'AB'>>", 13}, {u"<SO3<T'AB'>>", 19}, {u"<SO4<T'AB'>>", 19},
               {u"<SO5<T'AB'>>", 18}, {u"<SO6<T'AB'>>", 18}, {u"<SO7<T'AB'>>", 12}};
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    EXPECT_EQ(tree->ascent, c.ascent) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(tree->edgeAscent, 12);
    port_.recording().clear();
    MfsDrawContext context = Context(50, 50);
    DrawMfsTree(tree.get(), &context, nullptr);
    bool marked = false;
    for (const vmrtest::RecordedCall& call : port_.recording().calls()) {
      // A mark is anything but text that ends no lower than 39, one pixel below the top of the
      // letters.
      if (call.kind != vmrtest::RecordedCall::kText && call.bounds.bottom() <= 50 - 12 + 1) marked = true;
    }
    EXPECT_EQ(marked, c.ascent != 12) << vmrtest::Utf8(c.markup);
  }
}

// Widths differ with the symbol, but each takes one caret position.
TEST_F(MfsLayout, SymbolsMeasureByTheirKind) {
  struct Case {
    std::u16string markup;
    int width;
  } cases[] = {{u"<!100>", 12}, {u"<!101>", 10}, {u"<!102>", 12}, {u"<!103>", 6}, {u"<!61>", 10}};
  for (const Case& c : cases) {
    Tree tree = LaidOut(c.markup);
    EXPECT_EQ(tree->width, c.width) << vmrtest::Utf8(c.markup);
    EXPECT_EQ(tree->caretCount, 1);
  }
}

TEST_F(MfsLayout, ChoicesShowTheirChosenAlternative) {
  Tree tree = LaidOut(u"<H<T'a'><?1<T'xyz'>>>");
  MfsNode* choice = tree->firstChild->nextSibling;
  ASSERT_EQ(choice->type, kMfsChoice);
  // The starting choice is read rather than assumed, and the test then switches to the other
  // state; "chosen" goes on meaning the state before the switch. Selection 0 is none and 1 the
  // first alternative.
  int chosen = ChoiceSelection(choice);
  // Nothing chosen: no size and no caret position.
  EXPECT_EQ(choice->caretCount, chosen ? 1 : 0);
  EXPECT_EQ(choice->width, chosen ? 30 : 0);
  SetChoiceSelection(choice, chosen ? 0 : 1);
  Layout(tree.get());
  EXPECT_EQ(choice->width, chosen ? 0 : 30);
  // A shown choice is one caret position, however many characters it holds.
  EXPECT_EQ(choice->caretCount, chosen ? 0 : 1);
  EXPECT_EQ(tree->width, chosen ? 10 : 40);
  EXPECT_EQ(tree->caretCount, chosen ? 1 : 2);
  // A recount agrees with the layout.
  MarkMfsDirty(choice);
  // The mark makes the counts stale, and the recount restores them without a layout.
  RecountMfsCarets(tree.get());
  EXPECT_EQ(tree->caretCount, chosen ? 1 : 2);
}

// Lines of an inner paragraph join the outer one, and a style around the inner paragraph is
// repeated on each of its lines. A style that all lines share moves outside the paragraph instead,
// and a paragraph of one line becomes that line.
TEST(MfsParagraphNormalize, InnerParagraphsDissolve) {
  struct Case {
    std::u16string markup;
    std::u16string normal;
  } cases[] = {
      {u"<VL<T'a'><VL<T'b'><T'c'>>>", u"<VL<T'a'><T'b'><T'c'>>"},
      {u"<VL<T'a'><SW2<VL<T'b'><T'c'>>>>", u"<VL<T'a'><SW2<T'b'>><SW2<T'c'>>>"},
      {u"<VC<T'a'>>", u"<T'a'>"},
      {u"<VL<SW2<T'a'>><SW2<T'b'>>>", u"<SW2<VL<T'a'><T'b'>>>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalized(c.markup), c.normal) << vmrtest::Utf8(c.markup);
}

}  // namespace mfs_layout_test
