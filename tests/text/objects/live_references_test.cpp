/*
 * Tests captions whose text shows other objects through choice nodes. A node's value holds a
 * position in the caption's parent list, counted from 1, and an option; the caption's display list
 * holds four words for each reference, among them the node's handle and the change stamp last
 * shown. Setting up a caption builds that list, and a refresh compares the stamps and rebuilds the
 * displays that are out of date. The tests drive these steps by hand, changing a target's text and
 * its stamp separately, and then cover renumbering, the choice of permitted targets and the
 * conditions under which a compute refreshes at all.
 */
#include "text/objects/live_references.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_sketch.h"
#include "tests/text/caption_fixture.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/choice_nodes.h"
#include "text/objects/caption_methods.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_references.h"
#include "text/text_services.h"

namespace live_references_test {

using mfstest::Parse;
using mfstest::PlainText;

class LiveReferences : public texttest::CaptionTest {
 protected:
  // A caption of a method showing markup, added to the sketch with its parents.
  GObj* Caption(std::u16string_view markup, ConstraintIndex method = Method::kFree, GenusIndex genus = Genus::kCaption,
                std::initializer_list<GObj*> parents = {}) {
    // The tree is released from its owner here because the caption keeps it from now on.
    return AddCaption(Parse(markup).release(), 10, 20, method, genus, parents);
  }
  GObj* Referring(std::u16string_view markup, std::initializer_list<GObj*> parents) {
    return Caption(markup, Method::kTextWithReferences, Genus::kLinkedText, parents);
  }
  static std::vector<uint32_t> Words(ListOffset list) {
    uint32_t count = 0;
    const uint32_t* words = ListElements(list, &count);
    // An empty list may have no words to point at, which gives an empty vector.
    return words ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>{};
  }
  static std::vector<uint32_t> ReferenceList(const GObj* caption) {
    return Words(TextObjectPartOf(caption)->displayList);
  }
  // The caller owns the list and gives it back with ListHeapFree.
  static ListOffset ListOf(std::initializer_list<GObj*> objects) {
    ListOffset list = 0;
    for (GObj* o : objects) EXPECT_EQ(ListHeapAppend(&list, o->handle), 1);
    return list;
  }
  static std::string Shown(const GObj* caption) { return PlainText(TextObjectPartOf(caption)->tree); }
  // Replaces the tree without moving the object's change stamp, so a test can decide separately
  // when a refresh should notice the new text.
  static void SetText(GObj* caption, std::u16string_view markup) {
    FreeMfsNode(TextObjectPartOf(caption)->tree);
    TextObjectPartOf(caption)->tree = Parse(markup).release();
  }
  // The reference nodes of a tree in document order.
  static std::vector<MfsNode*> Choices(MfsNode* tree) {
    std::vector<MfsNode*> found;
    // The walk takes a plain function and a user pointer, so the lambda captures nothing and gets
    // the vector through that pointer.
    WalkChoiceNodes(
        tree, [](MfsNode* choice, void* user) { static_cast<std::vector<MfsNode*>*>(user)->push_back(choice); },
        &found);
    return found;
  }
};

TEST_F(LiveReferences, OnlyReferencesWithinTheParentListAreWalkedAndEntriesAreWrittenInTreeOrder) {
  GObj* p = Caption(u"<T'P'>");
  GObj* q = Caption(u"<T'Q'>");
  ListOffset parents = ListOf({p, q});
  // Broken (0), beyond the list (3, 0xFFFF) and nested inside an alternative: not walked.
  mfstest::Tree tree = Parse(u"<H<?0x1><?0x0><?1x20002<?0x2>><?0xFFFF><?0x3><T'a'>>");
  ASSERT_NE(tree, nullptr);
  const std::vector<MfsNode*> choices = Choices(tree.get());
  ASSERT_EQ(choices.size(), 5u) << "alternatives are not walked";
  // Counting needs no list, so 0 is passed. Of the five choices just those with positions 1 and 2
  // lie within the two parents.
  EXPECT_EQ(ForEachReference(parents, kCountReferences, 0, tree.get()), 2);
  // The value 0x20002 holds the position in its low 16 bits and the option above them, so both are
  // 2 here.
  EXPECT_EQ(ReferenceIndexOf(choices[2]), 2u);
  EXPECT_EQ(ReferenceOptionOf(choices[2]), 2u);

  ListOffset list = 0;
  // Two references with four words each.
  ASSERT_EQ(ListHeapAllocList(8, &list, 8), 1);
  EXPECT_EQ(ForEachReference(parents, kFillReferenceEntries, list, tree.get()), 2);
  // Each entry has the position, the option and the node's handle, with the last word still 0. The
  // skipped choices leave no gap between the entries.
  EXPECT_EQ(Words(list),
            (std::vector<uint32_t>{1, 0, MfsNodeHandle(choices[0]), 0, 2, 2, MfsNodeHandle(choices[2]), 0}));
  ListHeapFree(&list);
  ListHeapFree(&parents);
}

// The walk reports how many references it found even when the list has room for fewer, so its
// result must not be taken as the number of entries written.
TEST_F(LiveReferences, AListShorterThanTheReferencesIsNeverWrittenPast) {
  GObj* p = Caption(u"<T'P'>");
  ListOffset parents = ListOf({p});
  mfstest::Tree tree = Parse(u"<H<?0x1><?0x1><?0x1>>");
  // Room for one entry, and a list right behind it that must keep its words.
  ListOffset shortList = 0, guard = 0;
  ASSERT_EQ(ListHeapAllocList(4, &shortList, 4), 1);
  ASSERT_EQ(ListHeapAllocList(4, &guard, 4), 1);
  uint32_t count = 0;
  uint32_t* guarded = ListElements(guard, &count);
  // A pattern that neither mode would write by itself, so a single word written past the short
  // list shows up.
  for (uint32_t i = 0; i < count; ++i) guarded[i] = 0xA5A5A5A5u;
  for (int mode : {kFillReferenceEntries, kStoreReferenceNodes}) {
    EXPECT_EQ(ForEachReference(parents, mode, shortList, tree.get()), 3) << mode;
    EXPECT_EQ(Words(guard), std::vector<uint32_t>(4, 0xA5A5A5A5u)) << mode;
    EXPECT_EQ(ListHeapCheck(), 1) << mode;
  }
  // The one entry there is room for belongs to the first reference in tree order.
  EXPECT_EQ(Words(shortList)[kReferenceNodeWord], MfsNodeHandle(Choices(tree.get())[0]));
  ListHeapFree(&guard);
  ListHeapFree(&shortList);
  ListHeapFree(&parents);
}

TEST_F(LiveReferences, ACaptionsDisplaysAreRebuiltWhenTheirObjectsStampMoves) {
  GObj* target = Caption(u"<T'abc'>");
  GObj* caption = Referring(u"<H<T'x = '><?1x1<T'stored'>>>", {target});
  // Set-up sizes the list from the text and clears the stored display for the first refresh.
  const std::vector<uint32_t> words = ReferenceList(caption);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[kReferenceIndexWord], 1u);
  MfsNode* node = MfsNodeOfHandle(words[kReferenceNodeWord]);
  ASSERT_NE(node, nullptr);
  // The stored text is gone after set-up, so what the caption shows next has to come from the
  // target itself.
  EXPECT_EQ(CountChoiceAlternatives(node), 0);

  RefreshLiveReferences(caption);
  EXPECT_EQ(Shown(caption), "x = abc");
  EXPECT_EQ(ReferenceList(caption)[kReferenceStampWord], target->changeStamp);
  EXPECT_EQ(TextObjectPartOf(caption)->refreshPending, 0);
  EXPECT_EQ(TextObjectPartOf(caption)->referencesUsable, 1);
  EXPECT_GT(caption->bounds.right, caption->bounds.left) << "measured again after the rebuild";

  // The target's text changes: shown only once its stamp moves.
  SetText(target, u"<T'xyz'>");
  // The target has new text but its old stamp, so the refresh takes the display as current and
  // keeps abc.
  RefreshLiveReferences(caption);
  EXPECT_EQ(Shown(caption), "x = abc");
  ++target->changeStamp;
  RefreshLiveReferences(caption);
  EXPECT_EQ(Shown(caption), "x = xyz");
  // The new display replaced the old alternative and was not added beside it, and the node itself
  // is still the same one.
  EXPECT_EQ(CountChoiceAlternatives(node), 1);

  // An object that no longer exists stops the refresh.
  target->defined = 0;
  // The stamp moves as well, so it is the missing object and not an unchanged stamp that keeps the
  // old text on show.
  ++target->changeStamp;
  SetText(target, u"<T'gone'>");
  RefreshLiveReferences(caption);
  EXPECT_EQ(TextObjectPartOf(caption)->referencesUsable, 0);
  EXPECT_EQ(Shown(caption), "x = xyz");
}

TEST_F(LiveReferences, ACaptionReferringToACaptionBeingRefreshedWaits) {
  GObj* other = Caption(u"<T'other'>");
  GObj* caption = Referring(u"<H<?0x1>>", {other});
  // Stands for a refresh of the other caption that is still under way, as when two refreshes run
  // inside each other. Its display cannot be used yet, so the caption notes that it still has to
  // refresh and clears its own running flag, or later refreshes would find it busy.
  TextObjectPartOf(other)->refreshRunning = 1;
  RefreshLiveReferences(caption);
  EXPECT_EQ(TextObjectPartOf(caption)->refreshPending, 1);
  EXPECT_EQ(TextObjectPartOf(caption)->refreshRunning, 0);
  EXPECT_EQ(Shown(caption), "");
  TextObjectPartOf(other)->refreshRunning = 0;
  RefreshLiveReferences(caption);
  EXPECT_EQ(TextObjectPartOf(caption)->refreshPending, 0);
  EXPECT_EQ(Shown(caption), "other");
}

TEST_F(LiveReferences, VolatileDisplaysGoAtSetUpAndTheCaptionWaitsForItsRefresh) {
  GObj* target = Caption(u"<T'abc'>");
  GObj* caption = Referring(u"<H<?0x1>>", {target});
  // The display has to be there first, or the reset below would have nothing to drop.
  RefreshLiveReferences(caption);
  ASSERT_EQ(Shown(caption), "abc");
  // Captions answer volatile: a reset of the reference entries drops the display.
  ResetReferenceEntries(caption);
  EXPECT_EQ(Shown(caption), "");
  EXPECT_EQ(TextObjectPartOf(caption)->refreshPending, 1);
  EXPECT_EQ(ReferenceList(caption).size(), 4u) << "the entries stay";
}

TEST_F(LiveReferences, RenumberingKeepsOneParentPerObjectAndBreaksReferencesToObjectsGone) {
  GObj* target = Caption(u"<T'abc'>");
  // Made without being added to the sketch, which is what counts as gone here. The sketch does not
  // own it either, so the test frees it at the end.
  GObj* gone = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  ListOffset parents = ListOf({target, gone});
  // Two references to the first parent with options 0 and 1, and one to the second parent, which
  // is gone.
  mfstest::Tree tree = Parse(u"<H<?1x1<T'a'>><T' and '><?1x10001<T'a'>><?1x2<T'was there'>>>");
  ListOffset list = 0;
  // Both references to the target stay apart as entries but share one parent. The object that is
  // gone leaves the parent list, and the reference to it gets the value 0. The remaining
  // references are filled anew, so the stored 'a' becomes abc.
  EXPECT_EQ(CompactReferenceList(&parents, &list, tree.get()), 1);
  EXPECT_EQ(Words(parents), std::vector<uint32_t>{target->handle});
  const std::vector<MfsNode*> choices = Choices(tree.get());
  EXPECT_EQ(Words(list),
            (std::vector<uint32_t>{1, 0, MfsNodeHandle(choices[0]), 0, 1, 1, MfsNodeHandle(choices[1]), 0}));
  EXPECT_EQ(choices[2]->value, 0) << "its object is not in the sketch";
  EXPECT_EQ(PlainText(tree.get()), "abc and abcwas there") << "a broken reference keeps its last display";

  // Both references deleted: no parents, no list.
  mfstest::Tree plain = Parse(u"<H<T'no references'><?1x0<T'x'>>>");
  // The single choice left is already broken, so both lists are freed and set to 0, and the test
  // has none of its own to free.
  EXPECT_EQ(CompactReferenceList(&parents, &list, plain.get()), 1);
  EXPECT_EQ(parents, 0u);
  EXPECT_EQ(list, 0u);
  // The handle is read from the object, so it has to be released before the memory goes.
  ReleaseObjectHandle(gone->handle);
  EngineFreeObject(gone);
}

TEST_F(LiveReferences, ANewReferenceFindsItsObjectOrAppendsIt) {
  GObj* a = Caption(u"<T'A'>");
  GObj* b = Caption(u"<T'B'>");
  ListOffset parents = ListOf({a});
  // The object b is not a parent yet and is appended at position 2, while a is found at position 1
  // and the list does not grow for it.
  MfsNode* toB = NewReferenceNode(&parents, b, 3);
  MfsNode* toA = NewReferenceNode(&parents, a, 0);
  ASSERT_NE(toB, nullptr);
  ASSERT_NE(toA, nullptr);
  EXPECT_EQ(toB->value, ReferenceValue(2, 3));
  EXPECT_EQ(toA->value, ReferenceValue(1, 0));
  EXPECT_EQ(Words(parents), (std::vector<uint32_t>{a->handle, b->handle}));
  EXPECT_EQ(PlainText(toB), "B");
  EXPECT_EQ(ChoiceSelection(toB), 1);
  // A second fill leaves one alternative.
  SetText(b, u"<T'B2'>");
  EXPECT_EQ(FillReferenceNode(b, toB, 3, 0), 1);
  EXPECT_EQ(CountChoiceAlternatives(toB), 1);
  EXPECT_EQ(PlainText(toB), "B2");
  // These nodes were not put into a tree, so the test still owns them.
  FreeMfsNode(toA);
  FreeMfsNode(toB);
  ListHeapFree(&parents);
}

// A reference makes the target a parent, so referring to something that depends on the caption,
// directly or through another text, would close a circle of dependencies.
TEST_F(LiveReferences, ACaptionMayReferToAnythingButItselfItsDependantsAndClassesKeptOut) {
  GObj* before = Caption(u"<T'before'>");
  GObj* caption = Caption(u"<T'caption'>");
  GObj* dependant = Referring(u"<H<?0x1>>", {caption});
  GObj* further = Referring(u"<H<?0x1>>", {dependant});
  GObj* tick = sketch_.Add(ObjClass::kTickMark, Method::kFree, Genus::kTickMark);
  GObj* after = sketch_.AddFreePoint();
  // Flag marks share one word of bits, counted from the first flag mark.
  const uint32_t mark = 1u << (MarkSlotIndex::kFlagMarkCalculation - kFirstFlagMark);
  // The two are the caption made before and the point made after: the order of creation does not
  // matter. The tick mark depends on nothing here and is kept out by its class.
  EXPECT_EQ(MarkReferenceTargets(caption), 2);
  EXPECT_NE(before->markBits & mark, 0u);
  EXPECT_NE(after->markBits & mark, 0u);
  for (GObj* o : {caption, dependant, further, tick}) EXPECT_EQ(o->markBits & mark, 0u);
  // With the marks cleared, the next call cannot rely on those left by MarkReferenceTargets.
  ClearMark(MarkSlotIndex::kFlagMarkCalculation);
  EXPECT_EQ(CanReferTo(after, caption), 1) << "marks anew";
  EXPECT_EQ(CanReferTo(further, caption), 0);
  EXPECT_EQ(CanReferTo(caption, caption), 0);
  ClearMark(MarkSlotIndex::kFlagMarkCalculation);
}

TEST_F(LiveReferences, TheComputeRefreshesUnlessTheCaptionIsHiddenOrTheSketchRecomputesForAMoment) {
  // Each row sets the state of a caption and gives the expected outcome. A hidden caption, or one
  // computed at depth 1, refreshes when a shown text depends on it and otherwise stays pending;
  // sharing its data rules the hidden case out. At depth 2 nothing is refreshed and nothing is
  // left pending.
  struct Case {
    const char* what;
    int32_t hidden;
    int32_t depth;
    bool sharesData;
    bool shownChild;
    bool refreshed;
    int32_t pending;
  } cases[] = {
      {"shown", kShown, 0, false, false, true, 0},
      {"hidden, nothing shown needs it", kHiddenByUser, 0, false, false, false, 1},
      {"hidden, a shown text shows it", kHiddenByUser, 0, false, true, true, 0},
      {"hidden, sharing its data", kHiddenByUser, 0, true, true, false, 1},
      {"a moment's recompute", kShown, 1, false, true, true, 0},
      {"a moment's recompute, nothing shown needs it", kShown, 1, false, false, false, 1},
      {"a nested moment", kShown, 2, false, true, false, 0},
  };
  for (const Case& c : cases) {
    GObj* target = Caption(u"<T'v'>");
    GObj* caption = Referring(u"<H<?0x1>>", {target});
    // This text has the caption as its parent, which makes the caption needed even while it is
    // hidden.
    if (c.shownChild) Referring(u"<H<?0x1>>", {caption});
    caption->hiddenState = c.hidden;
    caption->sharesData = c.sharesData ? 1 : 0;
    // Raised just around the compute, so that the captions added for the next row are set up at
    // depth 0.
    sketch_.sketch()->recomputeDepth = c.depth;
    ComputeCaptionWithReferences(caption, nullptr);
    sketch_.sketch()->recomputeDepth = 0;
    EXPECT_EQ(Shown(caption), c.refreshed ? "v" : "") << c.what;
    EXPECT_EQ(TextObjectPartOf(caption)->refreshPending, c.pending) << c.what;
    caption->sharesData = 0;
  }
}

TEST_F(LiveReferences, AnAnalyticMeasureShowsItsChosenFormWithoutTheChoiceInside) {
  // The outer choice shows its first alternative, a row made of an inner choice and the text rest.
  GObj* equation = Caption(u"<?1<H<?1<T'inner'>><T'rest'>>>", Method::kFree, Genus::kAnalyticMeasure);
  const TextRefInterface* interface = TextRefInterfaceOf(equation);
  TextRefDisplay answer{};
  MfsNode* shown = interface->BuildDisplay(equation, 0, &answer, 0);
  ASSERT_NE(shown, nullptr);
  // The display differs from the object's own tree, so it comes as a separate tree that the caller
  // has to free.
  EXPECT_EQ(answer.owned, 1);
  EXPECT_EQ(PlainText(shown), "rest");
  FreeMfsNode(shown);
  // The object's own tree must come out as it went in, or the measure itself would lose its inner
  // text after being shown elsewhere.
  EXPECT_EQ(ChoiceSelection(GetChosenAlternative(TextObjectPartOf(equation)->tree)->firstChild), 1)
      << "the inner choice is chosen again";
  // Another caption gives its own tree.
  GObj* caption = Caption(u"<?1<H<?1<T'inner'>><T'rest'>>>");
  // Here the answer is the caption's own tree and not owned, so freeing it would take the text
  // from the caption.
  EXPECT_EQ(interface->BuildDisplay(caption, 0, &answer, 0), TextObjectPartOf(caption)->tree);
  EXPECT_EQ(answer.owned, 0);
}

TEST_F(LiveReferences, TheMethodsComputeIsInstalledWithTheCaptionClass) {
  // The cases above call the function directly; this shows that the method table leads to the same
  // one.
  EXPECT_EQ(ConstraintAt(Method::kTextWithReferences).Compute, ComputeCaptionWithReferences);
}

}  // namespace live_references_test
