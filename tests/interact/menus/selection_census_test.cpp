/*
 * Checks the census, the summary of the selection that menus and the status line read: counts per
 * genus, flags, styles and colours. Tests select objects, take the census and read it through N,
 * Flag, Census or the phrase functions; it is shared state that stays as it was until taken again.
 * Service hooks and a replaced class row feed in motion, caption and measurement states. The last
 * tests follow the census to the status line, which is prompted again when the selection or the
 * callback changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "interact/commands/command_layer.h"
#include "interact/menus/census_services.h"
#include "interact/menus/selection_census.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "tests/interact/interact_fixture.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace selection_census_test {

using SelectionCensusTest = InteractTest;

// One segment adds one to its own genus and to each genus above it, while the common genus stays
// the most specific, kSegment. Its endpoints are not selected and so are not counted as points.
TEST_F(SelectionCensusTest, ASegmentCountsIntoEveryAncestorGenus) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(50, 0)});
  Select({s});
  const SelectionCensus& census = Census();
  for (GenusIndex g :
       {Genus::kSegment, Genus::kStraight, Genus::kGeometricPath, Genus::kPath, Genus::kGeometric, Genus::kObject})
    EXPECT_EQ(N(g), 1u) << ToU32(g);
  EXPECT_EQ(N(Genus::kPoint), 0u);
  EXPECT_EQ(N(Genus::kCurve), 0u);
  EXPECT_EQ(census.commonGenus, Genus::kSegment);
  EXPECT_EQ(Flag(CensusFlag::kSelectedCount), 1u);
  EXPECT_EQ(Flag(CensusFlag::kSomeParents), 1u);
  EXPECT_EQ(Flag(CensusFlag::kSomeChildren), 0u);
  EXPECT_EQ(Flag(CensusFlag::kTransformable), 1u);
  EXPECT_EQ(Flag(CensusFlag::kNoSketch), 0u);

  GenusIndex genus{};
  // Starts at -1 so that the 0 expected below shows it was written.
  int plural = -1;
  ASSERT_TRUE(CensusGenus(&genus, &plural));
  EXPECT_EQ(genus, Genus::kSegment);
  EXPECT_EQ(plural, 0);
  EXPECT_EQ(SelectionPhrase(), u"Selected: Segment 1");
}

// One selected object is named by the label it shows: a subscript reads as a subscript, not as typed.
TEST_F(SelectionCensusTest, AnObjectIsNamedByTheLabelItShows) {
  CommandLayerScope layer;
  TextServicesScope text;
  GObj* c = Construct(Method::kCircleByCentreAndPoint, {Point(0, 0), Point(50, 0)});
  ASSERT_EQ(BuildObjectLabel(c, kLabelGiven, u"c[1]", 0, 0), 0);
  Select({c});
  TakeSelectionCensus();
  EXPECT_EQ(SelectionPhrase(), u"Selected: Circle c\u2081");
}

TEST_F(SelectionCensusTest, CommonGenusOfPointsAndSegmentsIsGeometric) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  // Points and a segment share no genus below kGeometric; the two points alone bring it back to
  // kPoint.
  Select({a, b, Construct(Method::kSegment, {a, b})});
  EXPECT_EQ(Census().commonGenus, Genus::kGeometric);
  Select({a, b});
  EXPECT_EQ(Census().commonGenus, Genus::kPoint);
  EXPECT_EQ(SelectionPhrase(), u"Selected: Points 2");
  GenusIndex genus{};
  uint32_t count = 0;
  CensusAnimatable(&genus, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(genus, Genus::kPoint);
}

TEST_F(SelectionCensusTest, EmptySelection) {
  Select({});
  const SelectionCensus& census = Census();
  // With nothing selected this flag holds vacuously, but kAllTakeTextFormat below does not, so the
  // "all" flags cannot be assumed to agree on an empty selection.
  EXPECT_EQ(Flag(CensusFlag::kAllTraced), 1u);
  EXPECT_EQ(Flag(CensusFlag::kSomeTraceable), 0u);
  EXPECT_EQ(Flag(CensusFlag::kAllTakeTextFormat), 0u);
  EXPECT_EQ(census.commonGenus, Genus::kNone);
  EXPECT_FALSE(CensusGenus(nullptr, nullptr));
  EXPECT_TRUE(SelectionPhrase().empty());
}

TEST_F(SelectionCensusTest, AStaleCensusIsRefused) {
  GObj* a = Point(0, 0);
  Select({a});
  TakeSelectionCensus();
  EXPECT_TRUE(CensusGenus(nullptr, nullptr));
  Select({a, Point(1, 1)});  // raises the change counter
  // The census still describes the old selection, so CensusGenus and SelectionPhrase refuse it
  // instead of giving an outdated answer.
  EXPECT_FALSE(CensusGenus(nullptr, nullptr));
  EXPECT_TRUE(SelectionPhrase().empty());
}

TEST_F(SelectionCensusTest, FlagsOfOneSelectionDoNotCarryOverToTheNext) {
  GObj* a = Point(0, 0);
  GObj* s = Construct(Method::kSegment, {a, Point(5, 5)});
  s->traced = 1;
  Select({s});
  // The flags must first be seen set, or finding them clear after the empty selection would prove
  // nothing.
  TakeSelectionCensus();
  EXPECT_EQ(Flag(CensusFlag::kSomeTraced), 1u);
  EXPECT_EQ(Flag(CensusFlag::kSomeColour), 1u);
  EXPECT_EQ(Flag(CensusFlag::kSomeParents), 1u);
  Select({});
  TakeSelectionCensus();
  for (int f : {CensusFlag::kSomeColour, CensusFlag::kSomeTraced, CensusFlag::kSomeParents, CensusFlag::kSomeChildren,
                CensusFlag::kSomeTraceable, CensusFlag::kSomeUntraceable})
    EXPECT_EQ(Flag(f), 0u) << f;
}

TEST_F(SelectionCensusTest, StylePresenceAndColours) {
  GObj* a = Point(0, 0);
  GObj* dotted = Construct(Method::kSegment, {a, Point(5, 5)});
  GObj* solid = Construct(Method::kSegment, {a, Point(9, 5)});
  dotted->lineStyle = 0;
  solid->lineStyle = 2;
  dotted->colour = 0x0000FF;
  solid->colour = 0x0000FF;
  Select({dotted, solid});
  const SelectionCensus& census = Census();
  // The array is indexed by the line style itself, so styles 0 and 2 are marked and 1 stays clear.
  EXPECT_EQ(census.lineStylePresent[0], 1u);
  EXPECT_EQ(census.lineStylePresent[1], 0u);
  EXPECT_EQ(census.lineStylePresent[2], 1u);
  EXPECT_EQ(census.someColour, 1);
  EXPECT_EQ(census.coloursAgree, 1);
  solid->colour = 0x00FF00;
  // Census() picks up the new colour although the selection was not made again.
  EXPECT_EQ(Census().coloursAgree, 0);
}

TEST_F(SelectionCensusTest, ColorMenuIsToldUnlessACaptionIsEdited) {
  static int calls;
  static uint32_t told;
  // Statics keep their value if the test is repeated in one process, so the count is reset here.
  calls = 0;
  CommandHostServiceOps host{};
  host.UpdateColorMenuChecks = [](int, int, uint32_t rgb) {
    ++calls;
    told = rgb;
  };
  CommandHostServiceOpsInstaller installHost(host);
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(5, 5)});
  s->colour = 0xFF123456;
  Select({s});
  TakeSelectionCensus();
  EXPECT_EQ(calls, 1);
  // The top byte is dropped: 0xFF123456 is passed on as 0x123456.
  EXPECT_EQ(told, 0x123456u);
  CensusTextServiceOps text{};
  text.CaptionEditState = [](const Sketch*) -> uint32_t { return kCaptionBeingEdited; };
  CensusTextServiceOpsInstaller installText(text);
  TakeSelectionCensus();
  // Still 1: while a caption is being edited the census leaves the colour menu alone.
  EXPECT_EQ(calls, 1);
}

TEST_F(SelectionCensusTest, MotionFlagsComeFromTheMotionRecord) {
  MotionServiceOps motion{};
  // The word 4 marks motions as paused and not as running. kAnyMotionRunning is set all the same,
  // with a running count of 3, so the two running flags can differ.
  motion.ActivityWord = []() -> uint32_t { return 0x4; };
  motion.RunningMotionCount = []() -> int32_t { return 3; };
  MotionServiceOpsInstaller install(motion);
  Select({});
  TakeSelectionCensus();
  EXPECT_EQ(Flag(CensusFlag::kMotionsRunning), 0u);
  EXPECT_EQ(Flag(CensusFlag::kMotionsPaused), 1u);
  EXPECT_EQ(Flag(CensusFlag::kAnyMotionRunning), 1u);
}

// A measurement class whose value the test sets.
double gMeasuredValue = 0;
// Returned by the ObjectValue hook; 0 means there is no value, whatever was written to its output.
// Both are globals because the hook cannot capture.
int gHasValue = 1;

class MeasurementCensusTest : public InteractTest {
 protected:
  MeasurementCensusTest() : row_(ObjClass::kMeasurement, MeasurementRow()) {}
  static GObjClass MeasurementRow() {
    // Starts from a copy of the real row, so the class keeps its other behaviour and only its
    // value comes from the test.
    GObjClass row = GObjClassOf(ObjClass::kMeasurement);
    row.ObjectValue = [](const GObj*, double* out) {
      *out = gMeasuredValue;
      return gHasValue;
    };
    return row;
  }
  GObj* Measurement() { return sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kDistanceMeasurement, {}); }
  GObjClassRowInstaller row_;
};

TEST_F(MeasurementCensusTest, OnlyDefinedFiniteValuesCountAsFinite) {
  GObj* m = Measurement();
  Select({m});
  struct Case {
    double value;
    int hasValue;
    int32_t defined;
    uint32_t finite;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The flag needs all three at once: a finite number, a value reported by the hook, and an object
  // marked defined. The last two cases use the finite value 1 and fail on one of the other
  // conditions.
  for (Case c : {Case{2.5, 1, 1, 1}, Case{inf, 1, 1, 0}, Case{-inf, 1, 1, 0},
                 Case{std::numeric_limits<double>::quiet_NaN(), 1, 1, 0}, Case{1, 0, 1, 0}, Case{1, 1, 0, 0}}) {
    gMeasuredValue = c.value;
    gHasValue = c.hasValue;
    m->defined = c.defined;
    TakeSelectionCensus();
    EXPECT_EQ(Flag(CensusFlag::kMeasurementsFinite), c.finite) << c.value << " " << c.hasValue << " " << c.defined;
  }
}

TEST_F(MeasurementCensusTest, AnInfiniteDistanceDisablesMarkDistance) {
  GObj* m = Measurement();
  Select({m});
  gHasValue = 1;
  gMeasuredValue = 4;
  EXPECT_EQ(Run(77), (Command{43, 0, 1, 5, 23}));
  gMeasuredValue = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Run(77), (Command{43, 0, 0, 0, 0}));
}

TEST_F(SelectionCensusTest, CountsDoNotWrapAtSixteenBits) {
  // 65,536 points chained into the selection by hand.
  constexpr size_t kPoints = 65536;
  std::vector<GObj> points(kPoints);
  for (size_t i = 0; i < kPoints; ++i) {
    points[i].classIndex = ObjClass::kPoint;
    points[i].genus = Genus::kPoint;
    points[i].pendingGroup = -1;
    points[i].defined = 1;
    points[i].nextSelected = i + 1 < kPoints ? &points[i + 1] : nullptr;
  }
  Select({});
  // Puts the chain straight into the sketch, in place of the empty list that Select({}) left.
  sketch_.sketch()->selectionHead = points.data();
  TakeSelectionCensus();
  // The sketch must let go of the chain before the vector is destroyed, or its selection head
  // would dangle.
  sketch_.sketch()->selectionHead = nullptr;
  EXPECT_EQ(N(Genus::kPoint), kPoints);
  EXPECT_EQ(N(Genus::kObject), kPoints);
  EXPECT_EQ(Flag(CensusFlag::kSelectedCount), kPoints);
  RuleResult r{};
  EXPECT_EQ(RunRuleProgram({31, 31}, &r), 1);
  EXPECT_EQ(r.text, 85);
  TakeSelectionCensus();  // the census of the empty selection again, not of points that are gone
}

TEST(NoSketchCensusTest, OnlyTheNoSketchFlagChanges) {
  FixtureSketch fixture;
  SelectGObj(fixture.AddFreePoint());
  TakeSelectionCensus();
  // A copy, not a reference, because the next census writes to the same shared record.
  const SelectionCensus before = CurrentSelectionCensus();
  {
    CurrentSketchScope none(nullptr);
    // Without a sketch the earlier counts are kept and only kNoSketch is raised, so the counts
    // alone do not show whether a sketch is present.
    TakeSelectionCensus();
  }
  EXPECT_EQ(CurrentSelectionCensus().flags[CensusFlag::kNoSketch], 1u);
  EXPECT_EQ(CurrentSelectionCensus().counts[ToU32(Genus::kPoint)], before.counts[ToU32(Genus::kPoint)]);
}

TEST_F(SelectionCensusTest, StatusRefreshQueuesOnlyOnChange) {
  static int queued;
  queued = 0;
  CommandHostServiceOps host{};
  host.QueueStatusPrompt = [] { ++queued; };
  CommandHostServiceOpsInstaller install(host);
  // The refresh remembers the last callback and selection beyond one test, hence the reset here
  // and at the end.
  ResetStatusRefresh();
  GObj* a = Point(0, 0);
  Select({a});
  TakeSelectionCensus();
  // Only the addresses matter: they stand for two different callbacks.
  int callbackA = 0, callbackB = 0;
  ScheduleStatusRefresh(&callbackA);
  ScheduleStatusRefresh(&callbackA);
  EXPECT_EQ(queued, 1);
  ScheduleStatusRefresh(&callbackB);
  EXPECT_EQ(queued, 2);
  Select({a, Point(3, 3)});
  TakeSelectionCensus();
  ScheduleStatusRefresh(&callbackB);
  // This checks the total. As the next test shows, the census of the changed selection can queue
  // the prompt itself, and the call after it then adds none.
  EXPECT_EQ(queued, 3);
  ResetStatusRefresh();
}

// A selection that changes while the pointer stands still (an Undo takes the selected segment away) reaches the
// status line at the next census: its phrase then names nothing.
TEST_F(SelectionCensusTest, ACensusOfAChangedSelectionTellsTheStatusLineAgain) {
  static int queued;
  queued = 0;
  CommandHostServiceOps host{};
  host.QueueStatusPrompt = [] { ++queued; };
  CommandHostServiceOpsInstaller install(host);
  ResetStatusRefresh();
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(50, 0)});
  Select({s});
  TakeSelectionCensus();
  // A census prompts the status line only after a first ScheduleStatusRefresh, so this one stays
  // silent.
  EXPECT_EQ(queued, 0) << "nothing was told to the status line yet";
  ScheduleStatusRefresh(nullptr);
  ASSERT_EQ(queued, 1);
  EXPECT_EQ(SelectionPhrase(), u"Selected: Segment 1");
  TakeSelectionCensus();
  EXPECT_EQ(queued, 1) << "the same selection";
  Select({});
  TakeSelectionCensus();
  // The census alone queued this prompt, with no call to ScheduleStatusRefresh in between; the
  // call below finds the change already told.
  EXPECT_EQ(queued, 2);
  EXPECT_TRUE(SelectionPhrase().empty());
  ScheduleStatusRefresh(nullptr);
  EXPECT_EQ(queued, 2) << "told once";
  ResetStatusRefresh();
}

}  // namespace selection_census_test
}  // namespace vmrtest
