/*
 * Drives MergeCommand on small hand-built pages and checks which objects leave, whose parents
 * change, where dependents land, and what undo, redo and discarding the log make of it. A typical
 * test builds points and paths, selects a pair with the intended target last, dumps the page,
 * merges, and compares dumps after ApplyUndoEntry, where 1 undoes and 0 redoes. Further tests make
 * allocations fail during the merge, and run AnimateMoveToPoint on a fake clock that only the
 * host's callbacks advance, so step counts don't depend on the real machine. The background tick
 * delay is shared state that the fixture saves and puts back.
 */
#include "kinds/geometry/merge_plan.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/move_animation.h"
#include "kinds/geometry/point_merge.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/undo_log.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/kinds/page_dump.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_constructions.h"
#include "tests/support/heap_failures.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace merge_points_test {

using vmrtest::PageDump;

// A host on a clock of the test's own: each idle turn takes idleMs, each look for user input 1 ms; a click
// comes at the clickAt-th look (0: never). It keeps the point's position at every idle turn.
class AnimationHost : public vmrtest::RecordingHost {
 public:
  explicit AnimationHost(vmrtest::FakeClock& clock) : clock_(clock) {}
  // Looks are counted only while clickAt is not 0, because the && stops before the increment. Once
  // the count is reached, every later look answers yes too, until a test resets looks.
  bool CheckUserInterrupt(uint32_t) override {
    clock_.Advance(1);
    return clickAt != 0 && ++looks >= clickAt;
  }
  // The turn's time passes first, then the position is recorded. One entry per idle turn makes
  // steps.size() the number of moves the tests count.
  int RunIdleStep(int) override {
    clock_.Advance(idleMs);
    if (watched) steps.push_back(PointGeometryOf(watched).position);
    return 0;
  }
  int64_t idleMs = 0;
  // With this default the very first look already reports a click; a test that wants the whole
  // animation sets 0.
  int clickAt = 1;
  int looks = 0;
  GObj* watched = nullptr;
  std::vector<PointD> steps;

 private:
  vmrtest::FakeClock& clock_;
};

class MergePointsTest : public vmrtest::KindsTest {
 public:
  // Undo gives a parent its children back in any order, and a point turned round twice may stand a rounding
  // error away.
  PageDump Dump() const { return vmrtest::DumpPage(sketch_.sketch(), true, 1e-9); }
  // Compares without tolerance, for cases where nothing at all may have changed, such as a merge
  // that failed.
  PageDump ExactDump() const { return vmrtest::DumpPage(sketch_.sketch(), true); }

 protected:
  void TearDown() override { SetBackgroundTickDelay(savedDelay_); }

  // A merged point leaves the object list but stays allocated while the undo log can bring it
  // back, so its next field may still be read. After DiscardUndoLog the object may be gone; look
  // it up by handle then.
  static bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

  // The order matters: of two free points the second, being the more recent selection, becomes the
  // target and the first is merged away.
  void SelectPair(GObj* first, GObj* second) {
    DeselectAll();
    SelectGObj(first);
    SelectGObj(second);
  }

  // Declared ahead of host_, which keeps a reference to it, so the clock also outlives the host.
  vmrtest::FakeClock clock_;
  AnimationHost host_{clock_};
  // Read while the fixture is constructed, before a test body can change the delay, so TearDown
  // puts back the value from before the test.
  int32_t savedDelay_ = BackgroundTickDelay();
};

// A onto B with segments C-A and B-C, and a point on C-A at t 0.3.
struct Fold {
  GObj *a, *b, *c, *ca, *bc, *onCa, *toD;
};

TEST_F(MergePointsTest, ADuplicateSegmentFoldsIntoTheOtherAndItsPointsTurnRound) {
  Fold f{};
  f.a = Point(100, 0);
  f.b = Point(0, 100);
  f.c = Point(0, 0);
  f.ca = Construct(Method::kSegment, {f.c, f.a});
  // Runs from B to C while ca runs from C to A. Once A lies on B the two cover the same stretch in
  // opposite directions, so a parameter carried over has to become 1 - t: 0.3 turns into 0.7,
  // which is y = 100 - 70 = 30.
  f.bc = Construct(Method::kSegment, {f.b, f.c});
  f.onCa = Construct(Method::kPointOnPath, {f.ca}, {0.3});
  f.toD = Construct(Method::kSegment, {f.a, Point(100, 100)});
  SelectPair(f.a, f.b);
  const PageDump before = Dump();
  ASSERT_EQ(MergeCommand(0), kResultOk);
  EXPECT_FALSE(InPage(f.a));
  EXPECT_FALSE(InPage(f.ca));
  EXPECT_EQ(ParentObjectAt(f.onCa, 0), f.bc);
  EXPECT_EQ(ParentObjectAt(f.toD, 0), f.b);  // a child that still makes sense follows onto B
  // At 0.7 along B-C: where 0.3 along C-B is.
  EXPECT_NEAR(At(f.onCa).x, 0, 1e-9);
  EXPECT_NEAR(At(f.onCa).y, 30, 1e-9);
  EXPECT_NEAR(Line(f.toD).start.y, 100, 1e-9);
  EXPECT_EQ(sketch_.sketch()->selectionHead, f.b);
  EXPECT_EQ(f.b->nextSelected, nullptr);
  const PageDump after = Dump();

  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Dump(), before);
  EXPECT_NEAR(At(f.a).x, 100, 1e-9);
  EXPECT_EQ(ParentObjectAt(f.onCa, 0), f.ca);
  EXPECT_NEAR(At(f.onCa).x, 30, 1e-9);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(Dump(), after);
  EXPECT_NEAR(At(f.onCa).y, 30, 1e-9);
  // A second undo after the redo shows that redoing leaves the entry ready to be reversed again.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Dump(), before);
}

// With A on B the joining segment would have both ends in one point, so it goes. Its midpoint and
// the point at 0.25 go with it, and what was built on them is handed to B: fromMiddle used to
// start at x 50 and now starts at x 100.
TEST_F(MergePointsTest, ASegmentJoiningThePointsGoesAndItsPointsMergeOntoTheTarget) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* middle = Construct(Method::kMidpoint, {ab});
  GObj* on = Construct(Method::kPointOnPath, {ab}, {0.25});
  GObj* fromMiddle = Construct(Method::kSegment, {middle, Point(50, 50)});
  SelectPair(a, b);
  const PageDump before = Dump();
  ASSERT_EQ(MergeCommand(0), kResultOk);
  for (GObj* gone : {a, ab, middle, on}) EXPECT_FALSE(InPage(gone));
  EXPECT_EQ(ParentObjectAt(fromMiddle, 0), b);  // the midpoint's children now hang on B
  EXPECT_TRUE(InPage(fromMiddle));
  EXPECT_NEAR(Line(fromMiddle).start.x, 100, 1e-9);
  const PageDump after = Dump();

  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(ParentObjectAt(ab, 0), a);
  EXPECT_EQ(ParentObjectAt(ab, 1), b);
  EXPECT_EQ(ParentObjectAt(fromMiddle, 0), middle);
  EXPECT_NEAR(At(middle).x, 50, 1e-9);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(Dump(), after);
}

TEST_F(MergePointsTest, TheMoreRecentlySelectedOfTwoFreePointsIsTheTarget) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* ac = Construct(Method::kSegment, {a, Point(0, 50)});
  // Selected the other way round from the other tests: a comes last, so b is merged away and ac
  // keeps its parent.
  SelectPair(b, a);
  ASSERT_EQ(MergeCommand(0), kResultOk);
  EXPECT_FALSE(InPage(b));
  EXPECT_TRUE(InPage(a));
  EXPECT_EQ(ParentObjectAt(ac, 0), a);
}

TEST_F(MergePointsTest, DiscardingADoneMergeDestroysTheMergedPointAndAnUndoneOneKeepsIt) {
  for (bool undone : {false, true}) {
    SCOPED_TRACE(undone);
    GObj* a = Point(0, 0);
    GObj* b = Point(100, 0);
    GObj* ac = Construct(Method::kSegment, {a, Point(0, 50)});
    // Taken before the merge, because after the log is discarded the pointer a may no longer point
    // at a live object; the handle can still be looked up and gives null for a destroyed one.
    const GObjHandle handle = a->handle;
    SelectPair(a, b);
    ASSERT_EQ(MergeCommand(0), kResultOk);
    if (undone) {
      ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    }
    DiscardUndoLog();
    EXPECT_EQ(GObjOfHandle(handle), undone ? a : nullptr);
    EXPECT_EQ(ParentObjectAt(ac, 0), undone ? a : b);
  }
}

TEST_F(MergePointsTest, ALocusWhosePathComesToDependOnItsDriverGoes) {
  GObj* x = Point(0, 0);
  GObj* path = Construct(Method::kSegment, {x, Point(100, 0)});
  GObj* driver = Construct(Method::kPointOnPath, {Construct(Method::kSegment, {Point(0, 50), Point(100, 50)})}, {0.5});
  GObj* locus = vmrtest::AddConstruction(sketch_, Method::kLocusAlongPath, {Point(10, 10), path, driver});
  GObj* onLocus = Construct(Method::kPointOnPath, {locus}, {0.5});
  // Merging x onto driver makes path a child of driver. The locus would then move its driver along
  // a path that itself hangs on that driver, so the locus is removed instead of being kept.
  SelectPair(x, driver);
  const PageDump before = Dump();
  ASSERT_EQ(MergeCommand(0), kResultOk);
  EXPECT_EQ(ParentObjectAt(path, 0), driver);
  EXPECT_FALSE(InPage(locus));
  EXPECT_FALSE(InPage(onLocus));  // with its descendants
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // The path stays after the point it was merged onto: the list keeps parents first, not its former order.
  PageDump undone = Dump();
  EXPECT_EQ(ParentObjectAt(path, 0), x);
  EXPECT_TRUE(InPage(locus));
  EXPECT_TRUE(InPage(onLocus));
  // Exactly one entry: undo must neither lose the locus as a child of the path nor link it twice.
  EXPECT_EQ(vmrtest::FixtureSketch::ChildrenOf(path), std::vector<GObj*>{locus});
  EXPECT_EQ(undone.selection, before.selection);
}

TEST_F(MergePointsTest, AShortageAtAnyStepLeavesThePageAsItWas) {
  struct Case {
    const char* name;
    bool joined;     // a segment joins the two points
    bool ontoLater;  // the target comes after a child of the point in the object list
  };
  for (const Case& k : {Case{"fold", false, false}, Case{"joined", true, false}, Case{"reordered", false, true}}) {
    SCOPED_TRACE(k.name);
    GObj* a = Point(100, 0);
    GObj* b = Point(0, 100);
    GObj* c = Point(0, 0);
    GObj* ca = Construct(Method::kSegment, {c, a});
    Construct(Method::kSegment, {b, c});
    Construct(Method::kPointOnPath, {ca}, {0.3});
    if (k.joined) Construct(Method::kMidpoint, {Construct(Method::kSegment, {a, b})});
    // b now names a midpoint created after ca, so the target stands behind a child of a in the
    // object list. The merge has to reorder the list to keep parents first, which gives the sweep
    // more steps to interrupt.
    if (k.ontoLater) b = Construct(Method::kMidpoint, {Construct(Method::kSegment, {b, Point(50, 50)})});
    SelectPair(a, b);
    // The list heap full, so that the plan's first list makes it grow.
    std::vector<ListOffset> fillers;
    // With every engine allocation failing, the list heap cannot grow, so the loop takes lists
    // until no room is left. Failures are then switched off again, and the sweep sets its own.
    SetEngineHeapFailures(0, -1);
    for (ListOffset list = 0; ListHeapAlloc(2, &list, 0); list = 0) fillers.push_back(list);
    SetEngineHeapFailures(0, 0);
    const PageDump before = ExactDump();
    const Sketch* page = sketch_.sketch();
    // Comparing this position after each failed run shows that the merge left no entry behind in
    // the log.
    const UndoEntry* log = page->undoPosition;
    vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
        200, [&](int) { return MergeCommand(0) == kResultOk; },
        [&](int skip, bool succeeded) {
          SCOPED_TRACE(skip);
          if (succeeded) return;
          EXPECT_EQ(ExactDump(), before);
          EXPECT_EQ(page->undoPosition, log);
        });
    EXPECT_TRUE(sweep.succeeded);
    // At least two failed runs, so the merge was interrupted at more than one allocation before it
    // got through.
    EXPECT_GE(sweep.failedRuns, 2);
    for (ListOffset& list : fillers) ListHeapFree(&list);
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_EQ(vmrtest::ObjectsOf(ExactDump()), vmrtest::ObjectsOf(before));
  }
}

TEST_F(MergePointsTest, TheMoveTakesTwentyFiveStepsAndEndsExactlyAtTheTarget) {
  struct Case {
    const char* name;
    int64_t idleMs;
    int clickAt;
    size_t minSteps, maxSteps;
    bool backgroundSlowed;  // the background tick delay ends above 0
  };
  // At 5 ms a turn all 25 steps are shown, and a click at the 40th look cuts the move to a few. At
  // 40 ms some steps are skipped to catch up, but at 1000 ms all 25 are shown and the background
  // tick delay is raised instead.
  for (const Case& k :
       {Case{"on time", 5, 0, 25, 25, false}, Case{"click", 5, 40, 3, 5, false},
        Case{"slow machine skips steps", 40, 0, 6, 24, false}, Case{"every step late", 1000, 0, 25, 25, true}}) {
    SCOPED_TRACE(k.name);
    GObj* point = Point(0, 0);
    GObj* child = Construct(Method::kMidpoint, {Construct(Method::kSegment, {point, Point(0, 10)})});
    host_.idleMs = k.idleMs;
    host_.clickAt = k.clickAt;
    host_.looks = 0;
    host_.watched = point;
    host_.steps.clear();
    // Starting from 0 means that a delay above 0 afterwards can only come from this animation.
    SetBackgroundTickDelay(0);
    AnimateMoveToPoint(point, 50, 100);
    // An assertion rather than an expectation, since steps[0] and back() below need a vector that
    // is not empty.
    ASSERT_GE(host_.steps.size(), k.minSteps);
    EXPECT_LE(host_.steps.size(), k.maxSteps);
    // One step of 25 from (0,0) to (50,100) is 50/25 = 2 across and 100/25 = 4 down. The last
    // position is compared exactly, so rounding may not build up.
    EXPECT_NEAR(host_.steps[0].x, 2, 1e-9);
    EXPECT_NEAR(host_.steps[0].y, 4, 1e-9);
    EXPECT_EQ(host_.steps.back().x, 50);
    EXPECT_EQ(host_.steps.back().y, 100);
    EXPECT_NEAR(At(child).x, 25, 1e-9);  // its dependents follow
    EXPECT_EQ(BackgroundTickDelay() > 0, k.backgroundSlowed);
  }
}

// A merged point's label is handed on: a target labelled by a number at most gets a label of its own.
TEST_F(MergePointsTest, TheTargetOfALabelledPointGetsALabelOfItsOwn) {
  TextServicesScope text;
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  SetGivenLabel(a, u"P", 0);
  LabelOf(b)->level = kLabelNumbered;
  SelectPair(a, b);
  ASSERT_EQ(MergeCommand(0), kResultOk);
  ASSERT_FALSE(InPage(a));
  // Checks a range of levels, not one value: above a mere number, yet below kLabelBusy.
  EXPECT_GE(LabelOf(b)->level, kLabelFromParents);
  EXPECT_LT(LabelOf(b)->level, kLabelBusy);
}

}  // namespace merge_points_test
