/*
 * Checks how ClassifyMergeSelection turns the current selection and the Shift state into a menu
 * text, a variant, a command and an operation, or into no offer at all. The fixture builds one
 * small page of points, segments and points on them; Classify replaces the selection with the
 * given objects and asks again. The remaining tests cover the list order a split depends on and
 * the ancestor search.
 */
#include "kinds/geometry/merge_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/object_list.h"
#include "model/selection.h"
#include "tests/kinds/kinds_fixture.h"

namespace merge_selection_test {

using vmrtest::KindsTest;

// The members are built in declaration order, so each parent has to stand above the objects
// constructed from it. a_ ends up with two children, b_ and c_ with one each, and free_ with none.
class MergeSelectionTest : public KindsTest {
 protected:
  GObj* a_ = Point(0, 0);
  GObj* b_ = Point(100, 0);
  GObj* c_ = Point(0, 100);
  GObj* ab_ = Construct(Method::kSegment, {a_, b_});
  GObj* ac_ = Construct(Method::kSegment, {a_, c_});
  GObj* free_ = Point(50, 50);
  GObj* onAb_ = Construct(Method::kPointOnPath, {ab_}, {0.5});
  GObj* middle_ = Construct(Method::kMidpoint, {ac_});

  // Selects the objects in order: the last one is the most recently selected.
  MergeSelectionClass Classify(std::vector<GObj*> objects, int shift = 0) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
    return ClassifyMergeSelection(shift);
  }
};

TEST_F(MergeSelectionTest, TheItemFollowsTheSelection) {
  struct Case {
    const char* name;
    std::vector<GObj*> selection;
    int shift;
    MergeSelectionClass expected;
  };
  const Case cases[] = {
      {"a point with two split groups", {a_}, 0, {1, kSplitPointTextItem, 0, kSplitAction, 0}},
      {"a free point with one child", {b_}, 0, {}},
      {"a point merged onto a path", {onAb_}, 0, {1, kSplitFromTextItem, 6, kSplitAction, 1}},
      {"a midpoint, merged onto its segment", {middle_}, 0, {1, kSplitFromTextItem, 6, kSplitAction, 1}},
      {"a free point with Shift", {free_}, 1, {}},
      {"two points", {free_, b_}, 0, {1, kMergePointsTextItem, 0, kMergeAction, 0}},
      {"a free point and a path", {ab_, free_}, 0, {1, kMergeToTextItem, 7, kMergeAction, 1}},
      {"a free point and a path built on it", {a_, ab_}, 0, {}},
      {"a merged point and its path", {onAb_, ab_}, 0, {1, kSplitFromTextItem, 7, kSplitAction, 1}},
      {"a merged point and another path", {onAb_, ac_}, 0, {}},
      {"nothing", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MergeSelectionClass got = Classify(c.selection, c.shift);
    EXPECT_EQ(got.applies, c.expected.applies);
    // When nothing applies, the other fields carry no promise and are not compared.
    if (!c.expected.applies) continue;
    EXPECT_EQ(got.textItem, c.expected.textItem);
    EXPECT_EQ(got.variant, c.expected.variant);
    EXPECT_EQ(got.command, c.expected.command);
    EXPECT_EQ(got.operation, c.expected.operation);
  }
}

TEST_F(MergeSelectionTest, APointIsSplitFromItsParentsOnlyWhileEachComesBeforeItsChildren) {
  GObj* child = Construct(Method::kSegment, {onAb_, c_});
  EXPECT_EQ(Classify({onAb_}).applies, 1);
  NumberObjectsInOrder();
  // Puts the path behind its own child onAb_ and behind the segment built on that point, so a
  // parent no longer comes before its children and the split is withheld.
  MoveObjectAfter(ab_, child);
  EXPECT_EQ(Classify({onAb_}).applies, 0);
}

TEST_F(MergeSelectionTest, AncestorsAreFoundThroughEveryGeneration) {
  // middle_ reaches a_ through ac_, two generations up. The search runs one way only, and an
  // object is not its own ancestor.
  EXPECT_EQ(IsAncestor(middle_, a_), 1);
  EXPECT_EQ(IsAncestor(middle_, ac_), 1);
  EXPECT_EQ(IsAncestor(middle_, b_), 0);
  EXPECT_EQ(IsAncestor(a_, middle_), 0);
  EXPECT_EQ(IsAncestor(a_, a_), 0);
}

}  // namespace merge_selection_test
