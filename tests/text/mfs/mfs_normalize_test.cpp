// Normalisation: the rules of rows, fractions and scripts, marks, subtrees in place, deep trees and memory
// shortage.
#include <gtest/gtest.h>

#include <string>

#include "foundation/engine_memory.h"
#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"

using namespace mfstest;

// Neighbouring runs of equal style join, and a row left with one child gives way to it. Text
// before a paragraph joins its first line and text after it the last, so a row of a, the lines b
// and c, and d becomes the lines ab and cd. A style around such a paragraph moves into its lines.
// A style shared by both parts of a fraction moves outside. An empty script disappears, but a
// fraction keeps its placeholder.
TEST(MfsNormalize, Rules) {
  struct Case {
    std::u16string markup;
    std::u16string normal;
  } cases[] = {
      {u"<H<T'ab'><T'cd'>>", u"<T'abcd'>"},
      {u"<H<T'a'>>", u"<T'a'>"},
      {u"<H<S#14<T'a'>><S#14<T'b'>>>", u"<S#14<T'ab'>>"},
      {u"<+<T'x'><0>>", u"<T'x'>"},
      {u"<H<T'x'><VL<T'a'><T'b'>>>", u"<VL<T'xa'><T'b'>>"},
      {u"<H<T'a'><VL<T'b'><T'c'>><T'd'>>", u"<VL<T'ab'><T'cd'>>"},
      {u"<H<T'a'><VR<T'b'>><T'c'>>", u"<T'abc'>"},  // a one-line paragraph without wrapping goes
      {u"<H<T'a'><0><T''><T'b'>>", u"<T'ab'>"},
      {u"<H<T'a'><H<T'b'><!70>><T'c'>>", u"<H<T'ab'><!70><T'c'>>"},
      {u"<H<S#14<T'a'>><T'b'><S#14<T'c'>><S#14<T'd'>>>", u"<H<S#14<T'a'>><T'b'><S#14<T'cd'>>>"},
      {u"<H<S#14<T'a'>><0>>", u"<S#14<T'a'>>"},
      {u"<H<S#14<T'a'>><S#2<T'b'>>>", u"<H<S#14<T'a'>><S#2<T'b'>>>"},
      {u"</<S#2<T'1'>><S#2<T'2'>>>", u"<S#2</<T'1'><T'2'>>>"},
      {u"</<T'1'><0>>", u"</<T'1'><0>>"},
      {u"<-<S+1<T'x'>><S+1<0>>>", u"<S+1<T'x'>>"},
      {u"<-<T'x'><T'i'>>", u"<-<T'x'><T'i'>>"},
      {u"<H<S#14<VL<T'a'><T'b'>>><T'c'>>", u"<VL<S#14<T'a'>><H<S#14<T'b'>><T'c'>>>"},
      {u"<H<T'a'><VL>>", u"<H<T'a'><VL>>"},
      {u"<H>", u"<H>"},
      {u"<H<0><0>>", u"<0>"},
      {u"<(<H<T'a'><T'b'>>>", u"<(<T'ab'>>"},
      {u"<?1<H<T'a'><T'b'>>>", u"<?1<H<T'a'><T'b'>>>"},  // alternatives are trees of their own
  };
  for (const Case& c : cases) EXPECT_EQ(Normalized(c.markup), c.normal) << vmrtest::Utf8(c.markup);
}

TEST(MfsNormalize, ClearsMarksAndMarksReplacedParentsDirty) {
  Tree tree = Parse(u"<VC<T'x'><H<T'a'><T'b'>>>");
  ASSERT_TRUE(tree);
  MfsNode* paragraph = tree.get();
  // Only the paragraph's layout mark is cleared, so the kMfsDirty found at the end must come from
  // replacing its second line.
  paragraph->layoutState = kMfsClean;
  MfsNode* line = paragraph->firstChild->nextSibling;
  EXPECT_EQ(NormalizeMfsTree(paragraph, nullptr), paragraph);
  EXPECT_EQ(paragraph->needsNormalize, 0);
  EXPECT_EQ(paragraph->firstChild->needsNormalize, 0);
  MfsNode* joined = paragraph->firstChild->nextSibling;
  EXPECT_NE(joined, line);
  EXPECT_EQ(joined->type, kMfsTextRun);
  EXPECT_EQ(joined->parent, paragraph);
  EXPECT_EQ(paragraph->layoutState, kMfsDirty);
}

TEST(MfsNormalize, SubtreeStaysInItsPlace) {
  Tree tree = Parse(u"<VC<T'x'><H<T'a'><T'b'>><T'y'>>");
  MfsNode* line = tree->firstChild->nextSibling;
  // The line has a parent, so the result is linked into the same place and still belongs to the
  // tree. Unlike a normalised root, it must not get an owner of its own.
  MfsNode* result = NormalizeMfsTree(line, nullptr);
  EXPECT_EQ(result->parent, tree.get());
  EXPECT_EQ(tree->firstChild->nextSibling, result);
  EXPECT_EQ(Write(tree.get()), u"<VC<T'x'><T'ab'><T'y'>>");
}

TEST(MfsNormalize, DeepTreeNormalisesWithoutRecursion) {
  constexpr int kDepth = 100000;
  MfsNode* tree = NewTextNode(nullptr, u"a", 1);
  for (int i = 0; i < kDepth; ++i) {
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    ASSERT_TRUE(row);
    WrapMfsNode(tree, row);
    // Every second row gets a "b" after its nested content; the other rows have one child and
    // simply vanish. The single run left holds 1 + 100000 / 2 = 50001 characters.
    if (i % 2) NewTextNode(row, u"b", 1);
    tree = row;
  }
  Tree normal(NormalizeMfsTree(tree, nullptr));
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->type, kMfsTextRun);
  int32_t length = 0;
  GetTextNodeText(normal.get(), &length);
  EXPECT_EQ(length, 1 + kDepth / 2);
}

TEST(MfsNormalize, MemoryShortageSkipsRulesAndKeepsTheText) {
  const std::u16string markup = u"<H<S#14<T'a'>><S#14<T'b'>><T'c'><H<T'd'><VL<T'e'><T'f'>>>>";
  for (int skip = 0; skip < 40; ++skip) {
    Tree tree = Parse(markup);
    ASSERT_TRUE(tree);
    SetEngineHeapFailures(skip, -1);
    // The markup was parsed before the failures began, so only normalisation runs short. It must
    // still return a tree: a rule that cannot allocate is left out, and the plain text is the same
    // however many were applied.
    Tree normal(NormalizeMfsTree(tree.release(), nullptr));
    SetEngineHeapFailures(0, 0);
    ASSERT_TRUE(normal);
    EXPECT_EQ(PlainText(normal.get()), "abcde\r\nf") << skip;
  }
}
