/*
 * Checks the list that notes which objects an operation created or reused until the operation is
 * committed or discarded. The list is a heap offset, 0 when there is none, and each entry takes
 * two elements: an object's handle and its status. The status decides what discarding does: a new
 * object leaves the sketch, a reshown one is hidden again and a reversed one stays as it is.
 * Committing empties the list, selects what was made and records one undo step, or none if nothing
 * is new.
 */
#include "interact/tools/provisional_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "text/text_services.h"

namespace vmrtest {
namespace provisional_objects_test {

class ProvisionalObjectsTest : public InteractTest {
 protected:
  void SetUp() override { ActivateCurrentSketch(); }
  void TearDown() override {
    // Tests may end with entries still listed, and the selection and undo log would otherwise
    // carry over into tests that expect an exact undo depth.
    ListHeapFree(&list_);
    DeselectAll();
    DiscardUndoLog();
  }

  // Compares pointers without reading the object, so it can be asked about one that has already
  // left the sketch.
  bool InSketch(const GObj* object) const {
    const std::vector<GObj*> objects = sketch_.ListOrder();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
  }
  // A point that was hidden and is shown for the operation.
  GObj* ReshownPoint(double x, double y) {
    GObj* point = Point(x, y);
    HideShowGObj(point, kHiddenByUser, 0);
    HideShowGObj(point, kShown, 0);
    return point;
  }

  TextServicesScope text_;
  ListOffset list_ = 0;
};

TEST_F(ProvisionalObjectsTest, AnEqualShownObjectIsNotListed) {
  GObj* point = Point(1, 2);
  // The call succeeds but has nothing to undo later, so no list is allocated; the caller's pointer
  // stays set, unlike after a failure.
  EXPECT_EQ(AddProvisionalObject(&list_, &point, kReusedEqual), 1);
  EXPECT_EQ(list_, 0u);
  EXPECT_EQ(ProvisionalListCount(list_), 0u);
  EXPECT_NE(point, nullptr);
}

TEST_F(ProvisionalObjectsTest, DiscardingUndoesEachEntryByItsStatusAndLeavesOlderObjects) {
  GObj* older = Point(0, 0);
  GObj* reversed = Construct(Method::kSegment, {older, Point(0, 10)});
  GObj* reshown = ReshownPoint(20, 0);
  GObj* fresh = Point(10, 0);
  ASSERT_EQ(AddProvisionalObject(&list_, &fresh, kCreatedNew), 1);
  ASSERT_EQ(AddProvisionalObject(&list_, &reshown, kReusedEqual | kReusedShownFlag), 1);
  ASSERT_EQ(AddProvisionalObject(&list_, &reversed, kReusedReversed), 1);
  // Three entries of two elements each.
  EXPECT_EQ(ProvisionalListCount(list_), 6u);

  // From position 2 only the later entries go.
  DiscardProvisionalObjects(2, &list_);
  // Positions count elements, not entries: 2 keeps elements 0 and 1, the pair of the new point,
  // and drops the other two pairs.
  EXPECT_EQ(ProvisionalListCount(list_), 2u);
  EXPECT_EQ(reshown->hiddenState, kHiddenByUser);
  EXPECT_TRUE(InSketch(reversed));
  EXPECT_EQ(reversed->hiddenState, kShown);
  EXPECT_TRUE(InSketch(fresh));

  DiscardProvisionalObjects(0, &list_);
  EXPECT_EQ(list_, 0u);
  EXPECT_FALSE(InSketch(fresh));
  EXPECT_TRUE(InSketch(older));
  EXPECT_EQ(older->hiddenState, kShown);
  // There were five objects: the segment, its two end points, the reshown point and the new one.
  EXPECT_EQ(sketch_.ListOrder().size(), 4u) << "the new point alone went";
}

TEST_F(ProvisionalObjectsTest, AListThatCannotGrowUndoesTheNewEntryAndKeepsTheEarlierOnes) {
  GObj* older = Point(0, 0);
  // Earlier pairs up to one element below the longest list there can be.
  for (uint32_t i = 0; i + 1 < kListMaxRequest; i += 2) {
    // With a limit of 7, for example, i would run 0, 2, 4 and leave 6 elements: room for one more,
    // but not for the two of a pair.
    ASSERT_EQ(ListHeapAppend(&list_, older->handle), 1);
    ASSERT_EQ(ListHeapAppend(&list_, kReusedReversed), 1);
  }
  const uint32_t before = ProvisionalListCount(list_);
  struct Case {
    uint16_t status;
    bool stays;  // the object is still in the sketch afterwards
  };
  for (const Case& c : {Case{kCreatedNew, false}, Case{kReusedEqual | kReusedShownFlag, true}}) {
    GObj* object = c.status == kCreatedNew ? Point(5, 5) : ReshownPoint(6, 6);
    // The failing call clears the caller's pointer, so a copy is needed to look the object up
    // afterwards.
    GObj* kept = object;
    EXPECT_EQ(AddProvisionalObject(&list_, &object, c.status), 0);
    EXPECT_EQ(object, nullptr);
    // An unchanged count shows that no handle was left behind without its status.
    EXPECT_EQ(ProvisionalListCount(list_), before);
    EXPECT_EQ(InSketch(kept), c.stays);
    if (c.stays) {
      EXPECT_EQ(kept->hiddenState, kHiddenByUser);
    }
  }
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ProvisionalObjectsTest, ShrinkingToNothingFreesTheList) {
  GObj* a = Point(0, 0);
  GObj* b = Point(5, 0);
  ASSERT_EQ(AddProvisionalObject(&list_, &a, kCreatedNew), 1);
  ASSERT_EQ(AddProvisionalObject(&list_, &b, kCreatedNew), 1);
  ShrinkProvisionalList(&list_, 2);
  EXPECT_EQ(ProvisionalListCount(list_), 2u);
  // The number is how many elements to drop, not how many to keep: 4 less 2 left 2 above, and
  // dropping 5 from those 2 leaves none.
  ShrinkProvisionalList(&list_, 5);
  EXPECT_EQ(list_, 0u);
  EXPECT_TRUE(InSketch(a) && InSketch(b)) << "shrinking only forgets entries";
}

TEST_F(ProvisionalObjectsTest, AnObjectListedTwiceIsCommittedOnceInOneStep) {
  GObj* point = Point(3, 4);
  // The call takes the address of the caller's pointer and may clear it, so the second entry gets
  // a variable of its own.
  GObj* again = point;
  ASSERT_EQ(AddProvisionalObject(&list_, &point, kCreatedNew), 1);
  ASSERT_EQ(AddProvisionalObject(&list_, &again, kCreatedNew), 1);
  ASSERT_EQ(CommitProvisionalObjects(&list_), 1);
  EXPECT_EQ(list_, 0u);
  EXPECT_EQ(UndoDepth(), 1);
  EXPECT_EQ(UndoText(), u"&Undo Construct Point");
  EXPECT_EQ(sketch_.sketch()->selectionHead, point);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_FALSE(InSketch(point));
}

TEST_F(ProvisionalObjectsTest, TheUndoTextNamesTheCommonGenusInThePlural) {
  struct Case {
    const char* name;
    bool segment;  // a segment instead of the second point
    std::u16string text;
  };
  for (const Case& c : {Case{"two points", false, u"&Undo Construct Points"},
                        Case{"a point and a segment", true, u"&Undo Construct Objects"}}) {
    SCOPED_TRACE(c.name);
    GObj* a = Point(0, 0);
    GObj* b = Point(30, 0);
    // In the segment case b is only a parent and is not listed, so the text has to cover a point
    // and a segment, which share no genus.
    GObj* second = c.segment ? Construct(Method::kSegment, {a, b}) : b;
    ASSERT_EQ(AddProvisionalObject(&list_, &a, kCreatedNew), 1);
    ASSERT_EQ(AddProvisionalObject(&list_, &second, kCreatedNew), 1);
    // Committing also empties the list, so the next case starts without entries from this one.
    ASSERT_EQ(CommitProvisionalObjects(&list_), 1);
    EXPECT_EQ(UndoText(), c.text);
  }
}

TEST_F(ProvisionalObjectsTest, CommittingOnlyReusedObjectsRecordsNothing) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(9, 9)});
  ASSERT_EQ(AddProvisionalObject(&list_, &segment, kReusedReversed), 1);
  // Having nothing to record still counts as success.
  EXPECT_EQ(CommitProvisionalObjects(&list_), 1);
  EXPECT_EQ(list_, 0u);
  EXPECT_EQ(UndoDepth(), 0);
  EXPECT_TRUE(InSketch(segment));
}

}  // namespace provisional_objects_test
}  // namespace vmrtest
