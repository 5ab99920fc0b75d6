// The node tree: creation and freeing, structural operations, marks, caret counts, copies, handles,
// insertion templates, operands and deep trees.
#include <gtest/gtest.h>

#include <string>

#include "foundation/engine_memory.h"
#include "tests/support/heap_failures.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"

using namespace mfstest;

namespace {

// The walk needs neither stack nor recursion: it goes down through firstChild and, from a leaf,
// climbs the parent links until a node has a next sibling. It stops at root without looking at
// root's own siblings, so it can also clean one line inside a larger tree, as the caret test does.
// A null root does nothing.
void MarkClean(MfsNode* root) {
  // Post-order is not needed: every node of the tree is simply set clean.
  for (MfsNode* node = root; node;) {
    node->layoutState = kMfsClean;
    node->needsNormalize = 0;
    if (node->firstChild) {
      node = node->firstChild;
      continue;
    }
    while (node != root && !node->nextSibling) node = node->parent;
    node = node == root ? nullptr : node->nextSibling;
  }
}

}  // namespace

TEST(MfsNode, CreatingMarksTheParentUpToAMarkedAncestor) {
  Tree tree = Parse(u"<H<H<T'a'>>>");
  MarkClean(tree.get());
  MfsNode* parent = tree->firstChild;
  // The root is set dirty by hand before the node is created. Marking upwards from the new node
  // turns the clean parent into kMfsDirtyChild, but must not weaken the root's kMfsDirty to the
  // same.
  tree->layoutState = kMfsDirty;
  MfsNode* node = NewMfsNode(kMfsPlaceholder, parent, -3);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->layoutState, kMfsDirty);
  EXPECT_EQ(node->needsNormalize, 1);
  EXPECT_EQ(node->value, -3);
  EXPECT_EQ(parent->layoutState, kMfsDirtyChild);
  EXPECT_EQ(tree->layoutState, kMfsDirty);
  EXPECT_EQ(parent->firstChild->nextSibling, node);
  EXPECT_FALSE(NewMfsNode(kMfsParameter, nullptr, 0));
  EXPECT_FALSE(NewMfsNode(kMfsEnvelope, nullptr, 0));
  EXPECT_FALSE(NewMfsNode(kMfsElementTypeCount, nullptr, 0));
}

// Losing a child marks the parent itself kMfsDirty and due for normalisation, whereas adding a
// node in the test above leaves a clean parent at kMfsDirtyChild.
TEST(MfsNode, FreeingAMiddleChildKeepsTheSiblings) {
  Tree tree = Parse(u"<H<T'a'><T'b'><T'c'>>");
  MarkClean(tree.get());
  FreeMfsNode(tree->firstChild->nextSibling);
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><T'c'>>");
  EXPECT_EQ(tree->layoutState, kMfsDirty);
  EXPECT_EQ(tree->needsNormalize, 1);
  EXPECT_EQ(tree->firstChild->nextSibling->parent, tree.get());
}

TEST(MfsNode, WrapUnwrapReplaceAndInsert) {
  Tree tree = Parse(u"<H<T'a'><T'b'><T'c'>>");
  MfsNode* b = tree->firstChild->nextSibling;
  // The wrapper is made without a parent and takes b's place among the siblings. b stays the same
  // node below it, so b->parent names the parentheses when they are unwrapped.
  WrapMfsNode(b, NewMfsNode(kMfsParentheses, nullptr, 0));
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><(<T'b'>><T'c'>>");
  UnwrapMfsNode(b->parent);
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><T'b'><T'c'>>");
  EXPECT_EQ(b->parent, tree.get());

  MfsNode* x = NewTextNode(nullptr, u"x", 1);
  // The old child is only unlinked: b comes out alive with a null parent, and the test has to free
  // it.
  ReplaceMfsChild(b, x, tree.get());
  EXPECT_EQ(Write(tree.get()), u"<H<T'a'><T'x'><T'c'>>");
  EXPECT_EQ(b->parent, nullptr);
  FreeMfsNode(b);
  MfsNode* a = tree->firstChild;
  ReplaceMfsChild(a, nullptr, tree.get());  // removed, left to the caller
  EXPECT_EQ(a->parent, nullptr);
  FreeMfsNode(a);
  EXPECT_EQ(Write(tree.get()), u"<H<T'x'><T'c'>>");

  MfsNode* y = NewTextNode(nullptr, u"y", 1);
  // The new node and its neighbour go into a new row at the neighbour's place, although the parent
  // is a row already. True puts the new node first, false last. Flattening the nested rows is left
  // to normalisation.
  ASSERT_TRUE(InsertMfsSibling(y, x, true));
  EXPECT_EQ(Write(tree.get()), u"<H<H<T'y'><T'x'>><T'c'>>");
  EXPECT_EQ(y->needsNormalize, 1);
  MfsNode* z = NewTextNode(nullptr, u"z", 1);
  ASSERT_TRUE(InsertMfsSibling(z, tree->firstChild->nextSibling, false));
  EXPECT_EQ(Write(tree.get()), u"<H<H<T'y'><T'x'>><H<T'c'><T'z'>>>");
  // Normalisation may replace the root, as here, where the rows collapse into one text run. The
  // tree therefore gives up its pointer first, and the returned node gets an owner of its own.
  MfsNode* normal = NormalizeMfsTree(tree.release(), nullptr);
  Tree owner(normal);
  EXPECT_EQ(Write(normal), u"<T'yxcz'>");

  // A node of a free tree unwraps into free trees.
  MfsNode* free = NewTextNode(nullptr, u"q", 1);
  MfsNode* wrapper = NewMfsNode(kMfsRow, nullptr, 0);
  WrapMfsNode(free, wrapper);
  UnwrapMfsNode(wrapper);
  EXPECT_EQ(free->parent, nullptr);
  FreeMfsNode(free);
}

TEST(MfsNode, NewRowsWithPlaceholders) {
  Tree parent(NewMfsNode(kMfsParagraph, nullptr, 0));
  MarkClean(parent.get());
  ASSERT_TRUE(NewRowWithPlaceholder(parent.get()));
  EXPECT_EQ(parent->layoutState, kMfsDirtyChild);
  TextStyle bold{};
  bold.word[kStyleWeight] = 2;
  MfsNode* style = nullptr;
  Tree row(NewStyledRow(&bold, &style));
  ASSERT_TRUE(row);
  EXPECT_EQ(style->parent, row.get());
  EXPECT_EQ(Write(row.get()), u"<H<SW2<0>>>");
  EXPECT_EQ(Write(parent.get()), u"<VL<H<0>>>");
  // The row, the style and the placeholder are three nodes, so letting only 0, 1 or 2 allocations
  // through must make the call fail. style still holds the pointer from the successful call, which
  // proves that a failed call sets it to null.
  for (int skip = 0; skip < 3; ++skip) {
    SetEngineHeapFailures(skip, -1);
    MfsNode* none = NewStyledRow(&bold, &style);
    SetEngineHeapFailures(0, 0);
    EXPECT_FALSE(none);
    EXPECT_FALSE(style);
  }
}

TEST(MfsNode, CaretCountsAndPositions) {
  Tree tree = Parse(u"<VL<H<T'ab'></<T'1'><T'23'>>><+<T'x'><T'2'>><(<T'a'><!70>>>");
  ASSERT_TRUE(tree);
  RecountMfsCarets(tree.get());
  MfsNode* line0 = tree->firstChild;
  MfsNode* fraction = line0->firstChild->nextSibling;
  MfsNode* line1 = line0->nextSibling;
  MfsNode* group = line1->nextSibling;
  // The fraction has one position of its own, and each part one more than its characters: 1 + (1 +
  // 1) + (2 + 1) = 6.
  EXPECT_EQ(fraction->caretCount, 1 + 2 + 3);
  EXPECT_EQ(line0->caretCount, 2 + 6);
  EXPECT_EQ(line1->caretCount, 1 + 1 + 2);
  EXPECT_EQ(group->caretCount, 1 + 1 + 2);
  // One further position lies between neighbouring lines. With 8, 4 and 4 positions, the lines
  // start at 0, 9 and 14, the bases of the sums below.
  EXPECT_EQ(tree->caretCount, 8 + 4 + 4 + 2);

  EXPECT_EQ(CaretOfNode(fraction), 2);
  EXPECT_EQ(CaretOfChild(fraction, fraction->firstChild), 3);
  // The fraction starts at 2, after "ab". One position leads to the numerator at 3, and its 1 + 1
  // positions put the denominator at 5.
  EXPECT_EQ(CaretOfChild(fraction, fraction->firstChild->nextSibling), 2 + 1 + 2);
  EXPECT_EQ(CaretOfNode(line1), 9);
  EXPECT_EQ(CaretOfNode(line1->firstChild->nextSibling), 9 + 1 + 1);
  EXPECT_EQ(CaretOfNode(group->firstChild->nextSibling), 14 + 1 + 1);
  EXPECT_EQ(CaretOfNode(tree.get()), 0);

  // Only nodes that are not clean are recounted.
  MfsNode* run = line0->firstChild;
  SetTextNodeText(run, u"abcd", 4);
  // 99 is a wrong count planted on purpose. It survives only if the recount skips the clean line,
  // while line0, changed by the new text, goes from 8 to 10.
  line1->caretCount = 99;
  line1->layoutState = kMfsClean;
  MarkClean(line1);
  RecountMfsCarets(tree.get());
  EXPECT_EQ(line0->caretCount, 4 + 6);
  EXPECT_EQ(line1->caretCount, 99);
}

TEST(MfsNode, SubtreeDirtyMarksEveryNode) {
  Tree tree = Parse(u"<H<S#2<T'a'>><T'b'>>");
  MarkClean(tree.get());
  MarkMfsSubtreeDirty(tree.get());
  for (MfsNode* node : {tree.get(), tree->firstChild, tree->firstChild->firstChild, tree->firstChild->nextSibling})
    EXPECT_EQ(node->layoutState, kMfsDirty);
}

TEST(MfsNode, LastLeafAndLastInner) {
  Tree tree = Parse(u"<H<T'a'><S#2<H<T'b'></<T'1'><T'2'>>>>>");
  MfsNode* fraction = tree->firstChild->nextSibling->firstChild->firstChild->nextSibling;
  // Both searches follow the last child down through the style and its row. The fraction is the
  // last node with children, and its denominator the leaf.
  EXPECT_EQ(LastMfsInner(tree.get()), fraction);
  EXPECT_EQ(RunText(LastMfsLeaf(tree.get())), u"2");
}

TEST(MfsNode, CopiesAreDeepAndIndependent) {
  MfsParseOptions keep = kMfsParseWide;
  keep.flags = kMfsParseKeepWrapWidth;
  Tree tree = Parse(u"<VR<S#14W2<T'ab'>><?2x5<T'a'><?1<H<T'n'><!70>>>><R<T'x'>><F18xx64x1x4x>>", nullptr, &keep);
  ASSERT_TRUE(tree);
  Tree copy(CopyMfsTree(tree.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(Write(copy.get()), Write(tree.get()));
  EXPECT_EQ(copy->parent, nullptr);
  MfsNode* choice = tree->firstChild->nextSibling;
  MfsNode* choiceCopy = copy->firstChild->nextSibling;
  // Alternatives are not in the child list, so copying children alone would miss them. Two choices
  // naming the same node would also free it twice.
  EXPECT_NE(GetChosenAlternative(choiceCopy), GetChosenAlternative(choice));
  EXPECT_EQ(Write(GetChosenAlternative(choiceCopy)), u"<?1<H<T'n'><!70>>>");
  EXPECT_EQ(CopyMfsTree(nullptr), nullptr);

  // A single node copies its payload; a choice its alternatives.
  Tree single(CopyMfsNode(choice));
  EXPECT_EQ(Write(single.get()), u"<?2x5<T'a'><?1<H<T'n'><!70>>>>");
}

TEST(MfsNode, CopyUnderMemoryShortageFreesThePartialCopy) {
  Tree tree = Parse(u"<H<S#14<T'ab'>><?2x5<T'a'><?1<H<T'n'><!70>>>><VL<T'x'><T'y'>>>");
  Tree copy;
  // A run succeeds once a whole copy comes back. The count of failed runs below proves that the
  // shortage struck at more than ten points.
  vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(100, [&](int) {
    copy.reset(CopyMfsTree(tree.get()));
    return copy != nullptr;
  });
  ASSERT_TRUE(sweep.succeeded);
  EXPECT_EQ(Write(copy.get()), Write(tree.get()));
  EXPECT_GT(sweep.failedRuns, 10);
}

TEST(MfsNode, DeepTreesWalkWithoutRecursion) {
  constexpr int kDepth = 200000;
  MfsNode* tree = NewTextNode(nullptr, u"a", 1);
  for (int i = 0; i < kDepth; ++i) {
    MfsNode* wrapper = NewMfsNode(i % 3 ? kMfsRow : kMfsStyle, nullptr, 0);
    ASSERT_TRUE(wrapper);
    WrapMfsNode(tree, wrapper);
    tree = wrapper;
  }
  Tree owner(tree);
  RecountMfsCarets(tree);
  EXPECT_EQ(tree->caretCount, 1);
  MarkMfsSubtreeDirty(tree);
  Tree copy(CopyMfsTree(tree));
  ASSERT_TRUE(copy);
  // Without a buffer only the length is wanted. Each wrapper takes three characters, as <H> or
  // <S>, around the six of <T'a'>: 200000 * 3 + 6 = 600006.
  int32_t count = WriteMfs(copy.get(), nullptr, nullptr);
  EXPECT_EQ(count, kDepth * 3 + 6);
  EXPECT_EQ(PlainText(copy.get()).size(), 0u);  // deeper than plain text descends
  EXPECT_EQ(CaretOfNode(LastMfsLeaf(tree)), 0);
}

TEST(MfsNode, HandlesNameNodesUntilTheyAreFreed) {
  MfsNode* node = NewTextNode(nullptr, u"a", 1);
  ObjectHandle handle = MfsNodeHandle(node);
  ASSERT_NE(handle, kNoHandle);
  EXPECT_EQ(MfsNodeHandle(node), handle);
  EXPECT_EQ(MfsNodeOfHandle(handle), node);
  FreeMfsNode(node);
  EXPECT_EQ(MfsNodeOfHandle(handle), nullptr);
  EXPECT_EQ(MfsNodeOfHandle(kNoHandle), nullptr);
}

TEST(MfsNode, InsertionTemplates) {
  struct Case {
    int32_t type;
    std::u16string written;
    int plain, selected, slot;  // 1-based parts, 0 none
  } cases[] = {
      {kMfsParentheses, u"<(<T'?'>>", 1, 1, 1},
      {kMfsRadical, u"<R<T'?'>>", 1, 1, 1},
      {kMfsFraction, u"</<T'?'><T'?'>>", 1, 2, 1},
      {kMfsSuperscript, u"<+<T'?'><T'?'>>", 1, 2, 1},
      {kMfsSubscript, u"<-<T'?'><T'?'>>", 1, 2, 1},
      {kMfsRow, u"", 0, 0, 0},
      {kMfsStyle, u"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    MfsNode* plain = nullptr;
    MfsNode* selected = nullptr;
    MfsNode* slot = nullptr;
    Tree element(NewMfsInsertionTemplate(c.type, &plain, &selected, &slot));
    // Turns a 1-based part number into that child, and 0 into null. It reads element, so it may be
    // called only once the template is known to exist.
    auto part = [&](int i) -> MfsNode* {
      if (!i) return nullptr;
      MfsNode* child = element->firstChild;
      while (--i) child = child->nextSibling;
      return child;
    };
    if (c.written.empty()) {
      EXPECT_FALSE(element);
      EXPECT_FALSE(plain || selected || slot);
      continue;
    }
    ASSERT_TRUE(element);
    EXPECT_EQ(Write(element.get()), c.written);
    EXPECT_EQ(plain, part(c.plain));
    EXPECT_EQ(selected, part(c.selected));
    EXPECT_EQ(slot, part(c.slot));
  }
}

TEST(MfsNode, OperandsAndFixedParts) {
  struct Case {
    std::u16string markup;
    int containsOperator;
  } cases[] = {
      {u"<T'ab'>", 0},      {u"<T'a+b'>", 1},          {u"<T'a b'>", 1},          {u"<!70>", 0},
      {u"<!2B>", 1},        {u"<H<T'a'><!B0>>", 0},    {u"<H<T'a'><T'*'>>", 1},   {u"</<T'a+b'><T'c'>>", 0},
      {u"<(<T'a+b'>>", 0},  {u"<+<T'a-b'><T'2'>>", 1}, {u"<+<T'a'><T'-2'>>", 0},  {u"<?1<T'a/b'>>", 1},
      {u"<?0<T'a/b'>>", 0}, {u"<S#2<T'a<b'>>", 1},     {u"<VL<T'a'><T'b!'>>", 1},
  };
  // The table holds these rules: a blank counts as an operator; fractions and parentheses hide
  // what is inside them; a script is judged by its base, so a-b counts but an exponent of -2 does
  // not; a choice is judged by its chosen alternative, and with none chosen it has no operator.
  for (const Case& c : cases) {
    Tree tree = Parse(c.markup);
    ASSERT_TRUE(tree);
    EXPECT_EQ(MfsContainsOperator(tree.get()), c.containsOperator) << std::string(c.markup.begin(), c.markup.end());
  }
  Tree fraction = Parse(u"</<T'1'><T'2'>>");
  EXPECT_EQ(MfsIsGrouping(fraction.get(), fraction->firstChild), 1);
  Tree row = Parse(u"<H<T'1'><T'2'>>");
  EXPECT_EQ(MfsIsGrouping(row.get(), row->firstChild), 0);
  TextStyle words{};
  Tree script = Parse(u"<+<T'x'><T'2'>>");
  MfsStyleOfChild(script.get(), script->firstChild->nextSibling, &words, &words);
  EXPECT_EQ(words.word[kStyleLevel], 1);
  // Input and output are the same struct, so this call starts with the level 1 left by the
  // exponent and must still answer 0 for the base.
  MfsStyleOfChild(script.get(), script->firstChild, &words, &words);
  EXPECT_EQ(words.word[kStyleLevel], 0);
}
