/*
 * Checks how the motion engine starts, steps, pauses, holds and stops motions, and how it works
 * out which objects they move. A small test kind, installed in a row of the kind table, moves its
 * point by 1 per step and counts the calls it gets, so each effect can be read from the point or
 * from a counter. Most tests start records on a sketch and call the step function or the sketch
 * tick by hand. Later fixtures cover the activity word, through which other activities are
 * stopped, and the motion states, which follow dependencies from the moved point to its
 * descendants. Counters shared by the callbacks are reset by the fixtures or tests that use them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/idle_tasks.h"
#include "model/constraint_table.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "tests/motion/motion_fixture.h"

namespace vmrtest {
namespace {

// The test kind: moves its target 1 to the right per step, from where it last read the point.
struct TestMotion {
  int32_t beginCode;  // what BeginMotion answers
  int32_t stepsLeft;  // the motion ends when this reaches 0 (negative: never)
  int32_t steps;
  int32_t stops;             // OnStop calls
  int32_t holds;             // HoldMotion(1) calls
  MotionRecord* stopInStep;  // stopped from inside this record's step
  // The position the motion believes its point has. Steps count on from this and not from the
  // point itself, so it must be read afresh whenever something else has moved the point.
  double x;
};
// Views the record's kind data as this kind's own struct; it holds only for records made with the
// test kind.
TestMotion& DataOf(MotionRecord* record) { return *reinterpret_cast<TestMotion*>(record->kindData); }

// OnStop runs when the record is freed: its counts are kept here per test.
int gStops = 0;

// Callbacks of the test kind. Setting up makes the motion endless, beginning reads the point's
// place and answers the code a test has asked for, and a step advances the point and reports
// whether to go on.
constexpr MotionKind kTestKind = {
    .InitMotion = [](MotionRecord* r, GObj*, uint32_t, int32_t, int32_t, double) { DataOf(r).stepsLeft = -1; },
    .BeginMotion =
        [](MotionRecord* r) {
          DataOf(r).x = PointGeometryOf(r->target).position.x;
          return AlertCode{DataOf(r).beginCode};
        },
    .SetSpeed = nullptr,
    .Reverse = nullptr,
    .OnStop = [](MotionRecord*) { ++gStops; },
    .HoldMotion =
        [](MotionRecord* r, int hold) {
          if (hold) {
            ++DataOf(r).holds;
          } else {
            // Being let go reads the point again. Without this, a motion held at x 101 while its
            // point was dragged to 300 would jump back to 102 on its next step.
            DataOf(r).x = PointGeometryOf(r->target).position.x;
          }
        },
    .Step =
        [](MotionRecord* r) {
          TestMotion& d = DataOf(r);
          ++d.steps;
          // Stops the other record before this one moves its own point, so the stop falls in the
          // middle of the engine's walk over the list.
          if (d.stopInStep) StopMotion(d.stopInStep);
          d.x += 1;
          const PointD at = PointGeometryOf(r->target).position;
          SetPointPosition(r->target, d.x, at.y, 1, nullptr, 0);
          // A negative count answers 1 without being touched, so it never runs out. A count of 2
          // becomes 1 and answers 1, then becomes 0 and answers 0, which ends the motion after two
          // steps.
          return d.stepsLeft < 0 || --d.stepsLeft > 0 ? 1 : 0;
        },
    .EnumerateMovedObjects =
        [](MotionRecord* r, int index, GObj** object, int* isValue) {
          *object = index == 0 ? r->target : nullptr;
          *isValue = 0;
          return 0;
        },
    .InvolvesObject = [](MotionRecord* r, const GObj* object) { return r->target == object ? 1 : 0; },
};

class MotionEngineTest : public MotionTest {
 protected:
  // The counter is global and would otherwise carry over from the test before.
  MotionEngineTest() { gStops = 0; }
  // Installed in row 0, the row that Start names in its last argument to MakeMotion.
  MotionKindRowInstaller row_{0, kTestKind};
  GObj* p_ = Point(100, 100);

  // Makes an endless motion of the target and starts it without a button. The record belongs to
  // the engine once started, so the returned pointer is good only until the motion stops.
  MotionRecord* Start(GObj* target, int* replaced = nullptr) {
    MotionRecord* record = MakeMotion(target, nullptr, 0, 1.0, 0);
    EXPECT_EQ(StartMotion(nullptr, record, replaced), kResultOk);
    return record;
  }
};

// The out value is 1 for the first motion and 0 for the one that takes over from it. The older
// record is stopped and leaves the list, so the running count rises by one in all and not by two.
TEST_F(MotionEngineTest, ANewMotionOfAMovedPointReplacesTheOlderOne) {
  const int32_t running = RunningMotionCount();
  int replaced = -1;
  MotionRecord* older = Start(p_, &replaced);
  EXPECT_EQ(replaced, 1);
  // The newer motion takes over the cleared flag, so a point already recorded for undo is not
  // recorded again when its motion is replaced.
  older->needsSnapshot = 0;  // as after an undo snapshot
  MotionRecord* newer = Start(p_, &replaced);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(gStops, 1);
  EXPECT_EQ(sketch_.sketch()->motion.head, newer);
  EXPECT_EQ(newer->next, nullptr);
  EXPECT_EQ(newer->needsSnapshot, 0);
  EXPECT_EQ(RunningMotionCount(), running + 1);
  EXPECT_TRUE(ActivityWord() & kActivityMotionsRunning);
}

// BeginMotion's code 102 comes back from StartMotion, and the motion already running on the same
// point is not replaced. The list and the count stay as they were, and OnStop is not called.
TEST_F(MotionEngineTest, AFailingBeginChangesNoListOrCount) {
  Start(p_);
  MotionRecord* head = sketch_.sketch()->motion.head;
  const int32_t running = RunningMotionCount();
  static int started, ended;
  // Statics because the callbacks cannot capture; they are set to zero here so that a repeated run
  // starts afresh.
  started = ended = 0;
  MotionOwnerOps owners = InstalledMotionOwnerOps();
  owners.ButtonMotionStarted = [](GObj*) { ++started; };
  owners.ButtonActivityEnded = [](GObj*) { ++ended; };
  MotionOwnerOpsInstaller installed(owners);

  MotionRecord* record = MakeMotion(p_, nullptr, 0, 1.0, 0);
  // Has to be set before StartMotion, which is where BeginMotion runs and answers it.
  DataOf(record).beginCode = 102;
  GObj* button = Point(0, 0);
  EXPECT_EQ(StartMotion(button, record, nullptr), 102);
  EXPECT_EQ(sketch_.sketch()->motion.head, head);
  EXPECT_EQ(head->next, nullptr);
  EXPECT_EQ(RunningMotionCount(), running);
  // Only the balance matters: the button may be told of a start and then an end, or of neither.
  EXPECT_EQ(started, ended) << "the button's running count is as it was";
  EXPECT_EQ(gStops, 0);
}

// New motions go to the head of the list, so the newer one steps first and stops the older one
// before its turn. The older point stays at x 200, and its OnStop has run by the time the step
// function returns.
TEST_F(MotionEngineTest, AStopInsideAStepIsFreedAfterTheWalk) {
  GObj* q = Point(200, 200);
  MotionRecord* older = Start(q);
  MotionRecord* newer = Start(p_);  // the head: stepped first
  DataOf(newer).stopInStep = older;
  const int32_t running = RunningMotionCount();
  EXPECT_EQ(StepMotions(), 1);
  EXPECT_EQ(DataOf(newer).steps, 1);
  EXPECT_EQ(gStops, 1);
  EXPECT_EQ(RunningMotionCount(), running - 1);
  EXPECT_EQ(sketch_.sketch()->motion.head, newer);
  EXPECT_EQ(newer->next, nullptr);
  EXPECT_EQ(PointGeometryOf(q).position.x, 200) << "a record stopped in the walk is not stepped";
}

// The count of 2 lets the point go from 100 to 102. The second step still moves it but answers 0,
// because no motion is left that would need another tick.
TEST_F(MotionEngineTest, AMotionThatEndsLeavesTheTickIdle) {
  MotionRecord* record = Start(p_);
  DataOf(record).stepsLeft = 2;
  EXPECT_EQ(StepMotions(), 1);
  EXPECT_EQ(StepMotions(), 0) << "the step that ends the last motion moved nothing";
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  EXPECT_EQ(PointGeometryOf(p_).position.x, 102);
  EXPECT_FALSE(ActivityWord() & kActivityMotionsRunning);
  EXPECT_EQ(StepMotions(), 0);
}

// Pausing keeps the motion in the list but makes the step function answer 0, so the idle task
// finishes and leaves the queue. Going on must therefore queue the task again, or the motion would
// stand still for good.
TEST_F(MotionEngineTest, PausedMotionsLetTheTickGoUntilTheyGoOn) {
  EXPECT_EQ(StepMotions(), 0) << "idle: no motions, no drag";
  Start(p_);
  ASSERT_TRUE(sketch_.sketch()->tick.task.active);
  TogglePause();
  EXPECT_TRUE(ActivityWord() & kActivityPaused);
  EXPECT_EQ(StepMotions(), 0) << "every motion paused: no more ticks wanted";
  // Lets the idle task run until it ends by itself, which is possible only because the paused step
  // asks for no more ticks.
  RunIdleTaskToCompletion(&sketch_.sketch()->tick.task);
  EXPECT_FALSE(sketch_.sketch()->tick.task.active) << "the tick left the idle list";
  EXPECT_EQ(PointGeometryOf(p_).position.x, 100);
  TogglePause();
  EXPECT_TRUE(sketch_.sketch()->tick.task.active) << "going on queues the tick again";
  EXPECT_EQ(StepMotions(), 1);
  EXPECT_EQ(PointGeometryOf(p_).position.x, 101);
}

// The first tick brings the point to 101, where the drag takes hold of it. During the drag the
// motion gets no step, so its count stays 1 while the point goes to (300,150). After EndDrag the
// next tick gives 301, with y still 150.
TEST_F(MotionEngineTest, ADraggedPointsMotionIsHeldThenResumesFromTheNewPlace) {
  MotionRecord* record = Start(p_);
  SketchTick(nullptr);
  ASSERT_EQ(PointGeometryOf(p_).position.x, 101);
  ASSERT_EQ(BeginDragOf(p_, 101, 100), 1);
  EXPECT_EQ(record->held, 1);
  EXPECT_EQ(DataOf(record).holds, 1);
  MoveTo(300, 150);
  SketchTick(nullptr);
  EXPECT_EQ(PointGeometryOf(p_).position.x, 300);
  EXPECT_EQ(DataOf(record).steps, 1);
  MotionServices().EndDrag();
  EXPECT_EQ(record->held, 0);
  SketchTick(nullptr);
  EXPECT_EQ(PointGeometryOf(p_).position.x, 301);
  EXPECT_EQ(PointGeometryOf(p_).position.y, 150);
}

// The motion has to go with its object, since the record would otherwise keep pointing at a
// destroyed target.
TEST_F(MotionEngineTest, DestroyingAMovedObjectStopsItsMotion) {
  GObj* q = Point(200, 200);
  Start(q);
  const int32_t running = RunningMotionCount();
  DestroyGObj(q, 1, 1);
  EXPECT_EQ(RunningMotionCount(), running - 1);
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
}

// Asking for the selection's motions with nothing selected stops none; it does not fall back to
// all of them. Without that flag all remaining motions stop, and the reselect flag then makes P
// the selection.
TEST_F(MotionEngineTest, StopMotionsOfTheSelectionReselectsTargets) {
  GObj* q = Point(200, 200);
  Start(q);
  Start(p_);
  StopMotions(kStopSelectionMotions | kStopReselectTargets);
  EXPECT_EQ(gStops, 0) << "nothing selected, nothing driven";
  SelectGObj(q);
  StopMotions(kStopSelectionMotions);
  EXPECT_EQ(gStops, 1);
  EXPECT_NE(FindMotionOfObject(p_), nullptr);
  // Clears Q from the selection, so that P at the head can only have come from the reselecting
  // stop.
  DeselectAll();
  StopMotions(kStopReselectTargets);
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  EXPECT_EQ(sketch_.sketch()->selectionHead, p_);
}

}  // namespace
}  // namespace vmrtest

namespace vmrtest {
namespace {

// Each stop is counted; the tool and caption owners clear their bits themselves.
int gToolStops = 0, gCaptionStops = 0, gBalloonStops = 0, gInkStops = 0;

class ActivityTest : public MotionTest {
 protected:
  ActivityTest() { gToolStops = gCaptionStops = gBalloonStops = gInkStops = 0; }
  // The activity word is shared beyond one fixture, so bits a test leaves set are cleared here.
  ~ActivityTest() override { ClearActivityBits(0xFFFF); }
  // Static because it is called while the members are being initialised; it copies the installed
  // table and replaces only the callbacks that are counted.
  static MotionOwnerOps Owners() {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.EndToolTracking = [] {
      ++gToolStops;
      ClearActivityBits(kActivityToolAction);
    };
    ops.EndCaptionEditing = [] { ++gCaptionStops; };
    ops.CloseInfoBalloons = [] { ++gBalloonStops; };
    ops.EndInkStroke = [] { ++gInkStops; };
    return ops;
  }
  MotionOwnerOpsInstaller owners_{Owners()};
};

// The mask names the activity to spare, here the info balloon. The tool callback clears its own
// bit, while the ink callback only counts, so the engine has to clear the ink bit for the
// balloon's to be the only one left.
TEST_F(ActivityTest, StopOtherActivitiesStopsEveryRunningActivityOutsideTheMask) {
  MotionServices().SetActivityBits(kActivityToolAction | kActivityInfoBalloon | kActivityInkTracking);
  MotionServices().StopOtherActivities(kActivityInfoBalloon);
  EXPECT_EQ(gToolStops, 1);
  EXPECT_EQ(gBalloonStops, 0);
  EXPECT_EQ(gInkStops, 1);
  EXPECT_EQ(gCaptionStops, 0) << "bit 8 was not set";
  EXPECT_EQ(MotionServices().ActivityWord(), kActivityInfoBalloon);
}

// Pausing adds a bit and leaves the running bit set. Stopping the paused activity lets the motions
// go on and does not stop them; the later call with an empty mask spares nothing, which empties
// the motion list and clears the word.
TEST_F(ActivityTest, StoppingMotionsAndPauseThroughTheActivityWord) {
  GObj* p = Point(100, 100);
  MotionRecord* record = MakeMotion(p, nullptr, 0, 1.0, MotionKindIndex::kFreeMotion);
  ASSERT_EQ(StartMotion(nullptr, record, nullptr), kResultOk);
  TogglePause();
  EXPECT_EQ(ActivityWord(), kActivityMotionsRunning | kActivityPaused);
  EXPECT_EQ(MotionServices().RunningMotionCount(), RunningMotionCount());
  MotionServices().StopActivity(kActivityPaused);
  EXPECT_EQ(sketch_.sketch()->motion.paused, 0);
  MotionServices().StopOtherActivities(0);
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  EXPECT_EQ(ActivityWord(), 0u);
}

}  // namespace
}  // namespace vmrtest

namespace vmrtest {
namespace {

// A locus of the midpoint of AP as P runs along segment AB; a motion moves P.
class LocusStateTest : public MotionTest, public ::testing::WithParamInterface<int> {
 protected:
  MotionKindRowInstaller row_{0, kTestKind};
  GObj* a_ = Point(100, 100);
  GObj* b_ = Point(300, 100);
  GObj* ab_ = Construct(Method::kSegment, {a_, b_});
  GObj* p_ = Construct(Method::kPointOnPath, {ab_});
  GObj* ap_ = Construct(Method::kSegment, {a_, p_});
  GObj* m_ = Construct(Method::kMidpoint, {ap_});
  // Added directly, with the class and genus named, and with three parents: the midpoint that is
  // traced, the path, and the point that runs along it.
  GObj* locus_ = sketch_.Add(ObjClass::kPlot, Method::kLocusAlongPath,
                             ConstraintAt(Method::kLocusAlongPath).ResultGenus, {m_, ab_, p_});
};

// The mode service is asked for the locus. In modes 0 and 1 the locus keeps state 0, although both
// P and M among its parents move, while modes 2 and -1 give it state 2 like another object with
// moving and still parents.
TEST_P(LocusStateTest, MovingTheDriverAlongItsPathLeavesTheLocusAlone) {
  static int mode;
  mode = GetParam();
  MotionOwnerOps owners = InstalledMotionOwnerOps();
  owners.LocusMode = [](const GObj*) { return mode; };
  MotionOwnerOpsInstaller installed(owners);
  ASSERT_EQ(StartMotion(nullptr, MakeMotion(p_, nullptr, 0, 1.0, 0), nullptr), kResultOk);
  RefreshMotionStates();
  // State 6 marks the point that the motion itself moves; its descendants get 2 or 3, depending on
  // whether some of their parents stay still.
  EXPECT_EQ(p_->motionState, 6);
  EXPECT_EQ(ap_->motionState, 2) << "its parent A does not move";
  EXPECT_EQ(m_->motionState, 3) << "its only parent moves";
  EXPECT_EQ(locus_->motionState, mode == 0 || mode == 1 ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(LocusModes, LocusStateTest, ::testing::Values(0, 1, 2, -1));

// P runs along segment AB; unrelated points were placed right behind A, many of them, until the list-order
// keys ran out of room, and one of them was moved between PB and its midpoint M. The states are worked out
// for the objects P reaches alone, and their chain follows the object list.
class MotionStateOrderTest : public MotionTest {
 protected:
  MotionKindRowInstaller row_{0, kTestKind};
};

// The order in which objects were made no longer matches the list after the moves, so a chain
// built by creation order or from stale keys would come out wrong.
TEST_F(MotionStateOrderTest, TheChainFollowsTheListWhereverObjectsWerePlaced) {
  GObj* a = Point(100, 100);
  GObj* b = Point(300, 100);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* p = Construct(Method::kPointOnPath, {ab});
  GObj* pb = Construct(Method::kSegment, {p, b});
  GObj* m = Construct(Method::kMidpoint, {pb});
  GObj* ma = Construct(Method::kSegment, {m, a});
  std::vector<GObj*> unrelated;
  for (int i = 0; i < 40; ++i) {
    unrelated.push_back(Point(10 * i, 20));
    NumberObjectsInOrder();
    // Each new point goes directly behind A, so the insertions keep falling into the same gap, and
    // the first point made ends up furthest from A.
    MoveObjectAfter(unrelated.back(), a);
  }
  NumberObjectsInOrder();
  // Puts an object that P does not reach between two that it does; the chain has to pass over it
  // and still list PB before M.
  MoveObjectAfter(unrelated.front(), pb);
  ASSERT_EQ(StartMotion(nullptr, MakeMotion(p, nullptr, 0, 1.0, 0), nullptr), kResultOk);
  RefreshMotionStates();
  std::vector<GObj*> chain;
  for (GObj* o = sketch_.sketch()->motion.recomputeChain; o; o = o->motionChainLink) chain.push_back(o);
  // Parents come before the objects built on them, so recomputing along the chain uses positions
  // that are already up to date.
  EXPECT_EQ(chain, (std::vector<GObj*>{p, pb, m, ma}));
  EXPECT_EQ(p->motionState, 6);
  EXPECT_EQ(pb->motionState, 2) << "its parent B does not move";
  EXPECT_EQ(m->motionState, 3) << "its only parent moves";
  EXPECT_EQ(ma->motionState, 2) << "its parent A does not move";
  // Objects that P does not reach keep state 0 wherever they stand in the list, and so do A and
  // AB, on which P depends.
  for (GObj* o : unrelated) EXPECT_EQ(o->motionState, 0);
  EXPECT_EQ(a->motionState, 0);
  EXPECT_EQ(ab->motionState, 0);
}

}  // namespace
}  // namespace vmrtest
