/*
 * Builds small constructions on a live page, selects a point and runs the commands that split it
 * apart, free it from its definition or merge it onto a path. The commands act on the selection,
 * so a test selects its objects before it runs one. Outcomes are read from parents, construction
 * methods and coordinates, and from page dumps taken before and after. ApplyUndoEntry(1) takes a
 * step back and ApplyUndoEntry(0) gives it again, so equal dumps show that a command can be
 * reversed. Shortage tests rerun a command under refused allocations and expect a failed run to
 * leave no trace.
 */
#include "kinds/geometry/point_split.h"

#include "kinds/geometry/point_merge.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "foundation/list_heap.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/kinds/page_dump.h"
#include "tests/support/fixture_constructions.h"
#include "tests/support/heap_failures.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace point_split_test {

using vmrtest::KindsTest;

using vmrtest::PageDump;

// Answers every look for user input with a click, so that a merge's animated move ends at once.
class ClickingHost : public vmrtest::RecordingHost {
 public:
  bool CheckUserInterrupt(uint32_t) override { return true; }
};

class PointSplitTest : public KindsTest {
 public:
  PageDump DumpPage() const { return Dump(); }

 protected:
  ClickingHost host_;

  PageDump Dump() const { return vmrtest::DumpPage(sketch_.sketch()); }

  // A free point at (100, 100) with segments to two other points.
  struct Star {
    // MakeStar leaves this point as the whole selection, so it is the one the split works on.
    GObj* centre;
    GObj* toA;
    GObj* toB;
  };
  // A free point beside a segment, both selected (the segment most recently).
  struct Beside {
    GObj* point;
    GObj* segment;
  };
  Beside SelectPointBesideSegment() {
    GObj* point = Point(50, 30);
    GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
    SelectGObj(point);
    SelectGObj(segment);
    return {point, segment};
  }

  // With three arms a third segment goes to the left.
  Star MakeStar(int arms = 2) {
    GObj* centre = Point(100, 100);
    GObj* toA = Construct(Method::kSegment, {centre, Point(200, 100)});
    GObj* toB = Construct(Method::kSegment, {centre, Point(100, 200)});
    if (arms == 3) Construct(Method::kSegment, {centre, Point(0, 100)});
    // The undo test calls this twice on one page, so an earlier selection has to go before the new
    // centre is selected.
    DeselectAll();
    SelectGObj(centre);
    return {centre, toA, toB};
  }
};

TEST_F(PointSplitTest, APointWithTwoSegmentsSplitsIntoTwoSpreadPoints) {
  Star s = MakeStar();
  // The two segments share nothing but the centre, so they count as two groups.
  ASSERT_EQ(CountSplitGroups(s.centre), 2);
  ASSERT_EQ(SplitPointApart(), kResultOk);
  // The old point stays with the first segment and a new point takes over the second one.
  EXPECT_EQ(ParentObjectAt(s.toA, 0), s.centre);
  GObj* made = ParentObjectAt(s.toB, 0);
  ASSERT_NE(made, s.centre);
  EXPECT_EQ(made->constraintIndex, s.centre->constraintIndex);
  // Both points move 15 units from (100, 100) in opposite directions: the offset is (14.4889,
  // -3.8823) for the old point and its negative for the new one, and 14.4889² + 3.8823² = 225.
  EXPECT_NEAR(At(s.centre).x, 114.4889, 1e-4);
  EXPECT_NEAR(At(s.centre).y, 96.1177, 1e-4);
  EXPECT_NEAR(At(made).x, 85.5111, 1e-4);
  EXPECT_NEAR(At(made).y, 103.8823, 1e-4);
  // Full child lists are compared, so a segment left attached to both points would show up here.
  EXPECT_EQ(vmrtest::FixtureSketch::ChildrenOf(made), (std::vector<GObj*>{s.toB}));
  EXPECT_EQ(vmrtest::FixtureSketch::ChildrenOf(s.centre), (std::vector<GObj*>{s.toA}));
  // The segment follows its new end point.
  EXPECT_NEAR(Line(s.toB).start.x, At(made).x, 1e-9);
}

// With three arms the split makes two new points: Redo puts them back in the order and places it made them.
TEST_F(PointSplitTest, UndoAndRedoGiveBackTheSameParentLists) {
  for (int arms : {2, 3}) {
    SCOPED_TRACE(arms);
    MakeStar(arms);
    const PageDump before = Dump();
    ASSERT_EQ(SplitPointApart(), kResultOk);
    const PageDump after = Dump();
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
    EXPECT_EQ(Dump(), after);
    // A second undo shows that the redo left the step in a state from which it can be taken back
    // again.
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_EQ(Dump(), before);
  }
}

TEST_F(PointSplitTest, ASingleGroupShowsTheAlertAndChangesNothing) {
  GObj* centre = Point(100, 100);
  Construct(Method::kSegment, {centre, Point(200, 100)});
  SelectGObj(centre);
  const PageDump before = Dump();
  // The position in the log is compared as a pointer: a refused split must not add an undo entry.
  const UndoEntry* log = sketch_.sketch()->undoPosition;
  EXPECT_EQ(SplitPointApart(), kAlertCannotSplitPoint);
  EXPECT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(sketch_.sketch()->undoPosition, log);
}

// Each run of the command on the page as it stands meets a refused allocation later than the one before.
void ExpectShortagesLeaveThePage(PointSplitTest& test, int operation) {
  // Failed runs are all held against this one dump, and the next run starts from whatever the last
  // one left, so a failure has to restore the page in full.
  const PageDump before = test.DumpPage();
  const Sketch* page = CurrentSketch();
  vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
      100, [&](int) { return SplitCommand(operation) == kResultOk; },
      [&](int skip, bool succeeded) {
        SCOPED_TRACE(skip);
        // A successful run has really split the point, so its page is meant to differ from the
        // dump.
        if (succeeded) return;
        EXPECT_EQ(test.DumpPage(), before);
        // Null is the right expectation only while the log is empty beforehand, so callers must
        // not run an undoable command before this check.
        EXPECT_EQ(page->undoPosition, nullptr);
        EXPECT_EQ(page->redoPosition, nullptr);
      });
  EXPECT_TRUE(sweep.succeeded);
  // Without a failed run the sweep would have succeeded at once and tested no recovery path.
  EXPECT_GE(sweep.failedRuns, 1);
}

TEST_F(PointSplitTest, AShortageWhileSplittingApartLeavesThePageIdentical) {
  MakeStar();
  ExpectShortagesLeaveThePage(*this, 0);
}

TEST_F(PointSplitTest, AShortageWhileSplittingFromDefinitionLeavesThePageIdentical) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(40, 20)});
  SelectGObj(Construct(Method::kMidpoint, {segment}));
  ExpectShortagesLeaveThePage(*this, 1);
}

TEST_F(PointSplitTest, MergingOntoAPathMakesAPointOnItAndUndoFreesIt) {
  GObj* end = Point(100, 0);
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), end});
  GObj* point = Point(50, 30);
  SelectGObj(point);
  SelectGObj(segment);
  const PageDump before = Dump();
  ASSERT_EQ(MergePointOntoPath(), kResultOk);
  EXPECT_EQ(point->constraintIndex, Method::kPointOnPath);
  EXPECT_EQ(ParentObjectAt(point, 0), segment);
  // The point at (50, 30) drops straight down to (50, 0), halfway along the segment, which fixes
  // its parameter at 0.5. With the end dragged to (200, 0) the same parameter gives x = 100.
  EXPECT_NEAR(At(point).x, 50, 1e-9);
  EXPECT_NEAR(At(point).y, 0, 1e-9);
  Drag(end, 200, 0);
  EXPECT_NEAR(At(point).x, 100, 1e-9);  // it keeps its parameter on the path
  // The end returns to (100, 0) because the dump to be matched after the undo was taken with it
  // there.
  Drag(end, 100, 0);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(point->constraintIndex, Method::kFree);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(ParentObjectAt(point, 0), segment);
  EXPECT_NEAR(At(point).y, 0, 1e-9);
}

TEST_F(PointSplitTest, AShortageWhileMergingOntoAPathLeavesThePageIdentical) {
  SelectPointBesideSegment();
  const PageDump before = Dump();
  vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
      100, [&](int) { return MergePointOntoPath() == kResultOk; },
      [&](int skip, bool succeeded) {
        SCOPED_TRACE(skip);
        if (succeeded) return;
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(sketch_.sketch()->undoPosition, nullptr);
      });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_GE(sweep.failedRuns, 1);
}

TEST_F(PointSplitTest, SplitFromTakesAwayTheLociThePointShapesButDoesNotDrive) {
  GObj* point = Construct(Method::kMidpoint, {Construct(Method::kSegment, {Point(0, 0), Point(40, 20)})});
  GObj* track = Construct(Method::kSegment, {Point(0, 50), Point(100, 50)});
  GObj* driver = Construct(Method::kPointOnPath, {track}, {0.5});
  // The parent order decides the role: here the point comes first, as the one that traces the
  // locus, and a separate point drives it.
  GObj* shaped = vmrtest::AddConstruction(sketch_, Method::kLocusAlongPath, {point, track, driver});
  // This point depends on the locus, so it has to leave the page and come back together with it.
  GObj* onShaped = Construct(Method::kPointOnPath, {shaped}, {0.5});
  // Here the selected point is the third parent, the driver, and freeing it must leave this locus
  // alone.
  GObj* driven = vmrtest::AddConstruction(sketch_, Method::kLocusAlongPath, {Point(5, 5), track, point});
  SelectGObj(point);
  const PageDump before = Dump();
  ASSERT_EQ(SplitCommand(1), kResultOk);
  // An object taken off the page carries the unlinked marker in its next field. The pointers stay
  // usable after the deletion, since undo links the same objects in again.
  auto inPage = [](const GObj* o) { return o->next != kGObjUnlinked; };
  EXPECT_FALSE(inPage(shaped));
  EXPECT_FALSE(inPage(onShaped));
  EXPECT_TRUE(inPage(driven));
  EXPECT_EQ(point->constraintIndex, Method::kFree);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(inPage(shaped));
  EXPECT_TRUE(inPage(onShaped));
  EXPECT_EQ(ParentObjectAt(shaped, 0), point);
  EXPECT_EQ(point->constraintIndex, Method::kMidpoint);
  // Everything is back (the deleted objects at the end of the list).
  EXPECT_EQ(vmrtest::ObjectsOf(Dump()), vmrtest::ObjectsOf(before));
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_FALSE(inPage(shaped));
}

TEST_F(PointSplitTest, TheMergeCommandRunsOnlyTheMergeTheSelectionOffers) {
  GObj* point = SelectPointBesideSegment().point;
  const PageDump before = Dump();
  // With a point and a segment selected, merging onto a path (operation 1) is the one on offer.
  // The others must fail before they touch the page.
  for (int operation : {0, 2, 7}) {
    EXPECT_EQ(MergeCommand(operation), kResultFailed) << operation;
    EXPECT_EQ(Dump(), before);
  }
  ASSERT_EQ(MergeCommand(1), kResultOk);
  EXPECT_EQ(point->constraintIndex, Method::kPointOnPath);
}

TEST_F(PointSplitTest, SplitFromDefinitionFreesAPointAndUndoGivesItBack) {
  GObj* a = Point(0, 0);
  GObj* segment = Construct(Method::kSegment, {a, Point(40, 20)});
  GObj* middle = Construct(Method::kMidpoint, {segment});
  GObj* child = Construct(Method::kSegment, {middle, Point(100, 100)});
  SelectGObj(middle);
  const PageDump before = Dump();
  ASSERT_EQ(SplitCommand(1), kResultOk);
  EXPECT_EQ(middle->constraintIndex, Method::kFree);
  EXPECT_EQ(middle->genus, Genus::kPoint);
  // An offset of zero is the empty list: the freed point has no parents left.
  EXPECT_EQ(middle->parents, 0u);
  EXPECT_TRUE(vmrtest::FixtureSketch::ChildrenOf(segment).empty());
  // The midpoint of (0, 0) and (40, 20) is (20, 10). The freed point lands 10 further in both x
  // and y, at (30, 20), which sets it visibly apart from its old place.
  EXPECT_NEAR(At(middle).x, 30, 1e-9);
  EXPECT_NEAR(At(middle).y, 20, 1e-9);
  EXPECT_NEAR(Line(child).start.x, 30, 1e-9);  // its children follow
  const PageDump after = Dump();
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(middle->constraintIndex, Method::kMidpoint);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(Dump(), after);
}

// A freed point keeps the label it derived, now as its own automatic label.
TEST_F(PointSplitTest, SplitFromKeepsADerivedLabelAsAnAutomaticOne) {
  TextServicesScope text;
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(40, 20)});
  GObj* middle = Construct(Method::kMidpoint, {segment});
  // The level is set by hand, so that the split meets a label that came from the definition it is
  // about to remove.
  LabelOf(middle)->level = kLabelDerived;
  SelectGObj(middle);
  ASSERT_EQ(SplitCommand(1), kResultOk);
  EXPECT_EQ(LabelOf(middle)->level, kLabelAutomatic);
}

}  // namespace point_split_test
