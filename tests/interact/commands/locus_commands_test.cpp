// The Locus command and the idle search that sets the Locus item: what the search offers for a selection,
// the "Family of ..." texts for plots, a selection that changes under a running search, the alert when the
// selection defines no locus, and the locus over a number made through the Properties sheet's Plot page.
#include "interact/commands/locus_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/idle_tasks.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/loci.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_records.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_numbers.h"
#include "tests/support/recording_host.h"

namespace locus_commands_test {

constexpr int kLocusKind = 20;
constexpr int kDefineCustomTransformKind = 135;

class LocusCommandsTest : public vmrtest::InteractTest {
 protected:
  LocusCommandsTest() { ActivateCurrentSketch(); }
  // The body runs before the members are destroyed, so the sketch is deactivated while the command
  // layer is still installed. The remembered ranges outlive a fixture, so they are reset here or
  // one test's range would become the next one's default.
  ~LocusCommandsTest() override {
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
    ResetRememberedParameterRanges();
  }

  // The position is stored as the cosine and sine of an angle in radians: 0.5 gives about (0.878,
  // 0.479). The data is filled in after the object is added, so the point has to be recomputed
  // before anything is built on it.
  GObj* PointOnCircle(GObj* circle, double angle) {
    GObj* p = sketch_.Add(ObjClass::kPoint, Method::kPointOnPath, Genus::kPointOnPath, {circle});
    p->data = vmrtest::DoubleList({std::cos(angle), std::sin(angle)});
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  // The radius is given by a second point to the right of the centre: Circle(100, 100, 50) passes
  // through (150, 100).
  GObj* Circle(double x, double y, double radius) {
    return Construct(Method::kCircleByCentreAndPoint, {Point(x, y), Point(x + radius, y)});
  }
  // The midpoint of a point and another.
  GObj* Midpoint(GObj* a, GObj* b) { return Construct(Method::kMidpoint, {Construct(Method::kSegment, {a, b})}); }

  static int Bind(int kind) { return BindCommandSlot(0, 0, kFirstMenuItemId, kind); }
  // The slot refreshed for the selection, then the search run to its end.
  static SlotState Searched(int slot) {
    RefreshSlotNow(slot);
    // The loop has a fixed bound and ignores the answers, so a search that never finishes fails
    // the caller's expectations instead of hanging the test.
    for (int turns = 0; turns < 20; ++turns) LocusSearchDone();
    SlotState state{};
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. If the call
    // fails, the caller gets the zeroed state.
    EXPECT_TRUE(GetSlotState(slot, &state));
    return state;
  }
  static int Action(int slot) { return CommandSlotAt(slot)->action; }

  vmrtest::MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  LocusCommandsScope loci_;
};

TEST_F(LocusCommandsTest, APointOnACircleAndAPointThatDependsOnItOfferTheLocus) {
  GObj* circle = Circle(100, 100, 50);
  GObj* a = PointOnCircle(circle, 0.5);
  GObj* m = Midpoint(a, Point(200, 100));
  const int slot = Bind(kLocusKind);
  Select({a, m});
  const SlotState state = Searched(slot);
  EXPECT_EQ(state.text, 53);
  EXPECT_EQ(state.enabled, 1);
  // The slot's parameter is the mode handed to the command: 0 here, and 2 when a number drives the
  // locus.
  EXPECT_EQ(state.parameter, 0u);
  EXPECT_EQ(Action(slot), CommandActionIndex::kLocus);
  EXPECT_EQ(LocusSearchDone(), 1);
  EXPECT_EQ(LocusSearchFoundTransform(), 1);

  // The other way round (the dependent point selected first) finds the same.
  Select({m, a});
  EXPECT_EQ(Searched(slot).enabled, 1);
}

TEST_F(LocusCommandsTest, ASelectionThatChangesBeforeTheSearchsTurnLeavesTheItemDisabled) {
  GObj* circle = Circle(100, 100, 50);
  GObj* a = PointOnCircle(circle, 0.5);
  GObj* b = Point(200, 100);
  GObj* m = Midpoint(a, b);
  const int slot = Bind(kLocusKind);
  const int transform = Bind(kDefineCustomTransformKind);
  Select({a, m});
  RefreshSlotNow(slot);
  RefreshSlotNow(transform);
  // The refreshes have only asked for a search. Adding b to the selection before the first turn
  // makes the pending request stale, so both items keep their texts but stay disabled.
  SelectGObj(b);
  EXPECT_EQ(LocusSearchDone(), 0);
  SlotState state{};
  ASSERT_TRUE(GetSlotState(slot, &state));
  EXPECT_EQ(state.text, 53);
  EXPECT_EQ(state.enabled, 0);
  ASSERT_TRUE(GetSlotState(transform, &state));
  EXPECT_EQ(state.text, 278);
  EXPECT_EQ(state.enabled, 0);
}

TEST_F(LocusCommandsTest, UnrelatedObjectsOfferNoLocusAndTheCommandSaysSo) {
  GObj* circle = Circle(100, 100, 50);
  GObj* a = PointOnCircle(circle, 0.5);
  GObj* other = Point(300, 300);
  const int slot = Bind(kLocusKind);
  Select({a, other});
  const SlotState state = Searched(slot);
  EXPECT_EQ(state.text, 53);
  EXPECT_EQ(state.enabled, 0);
  vmrtest::RecordingHost host;
  // The command is run directly, past the disabled item. It still returns kResultOk, so the
  // refusal shows only in the recorded dialog and in the absence of a plot.
  EXPECT_EQ(ConstructLocusCommand(0), kResultOk);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].title, u"Locus");
  EXPECT_EQ(host.dialogs[0].text, u"That selection does not define a locus.");
  for (GObj* o : sketch_.ListOrder()) EXPECT_NE(o->classIndex, ObjClass::kPlot);
}

TEST_F(LocusCommandsTest, PlotsThatDependOnTheDriverOfferTheirFamilies) {
  GObj* circle = Circle(100, 100, 50);
  GObj* a = PointOnCircle(circle, 0.5);
  GObj* m = Midpoint(a, Point(200, 100));
  // Loci along another circle of points that follow A.
  GObj* other = Circle(400, 100, 40);
  GObj* b = PointOnCircle(other, 1);
  GObj* n = Midpoint(m, b);
  // This plot traces n as b moves, but n also follows m and so a. Moving a therefore changes the
  // whole curve, which is what makes a family.
  GObj* curves = CreateLocus(other, 0, n, b, nullptr);
  ASSERT_NE(curves, nullptr);
  GObj* same = CreateLocus(circle, 0, m, a, nullptr);
  ASSERT_NE(same, nullptr);
  const int slot = Bind(kLocusKind);
  struct Case {
    GObj* plot;
    int dots;
    int text;
    int enabled;
  } cases[] = {
      {curves, 0, 59, 1},  // "Family of C&urves"
      {curves, 1, 57, 1},  // "Family of Loci", drawn as dots
      {same, 0, 53, 0},    // the locus A itself makes along the circle
  };
  for (const Case& c : cases) {
    // The first two rows share one plot, so the flag is set for each row. It alone turns text 59
    // into 57.
    PlotGeometryOf(c.plot).drawAsPoints = c.dots;
    Select({a, c.plot});
    const SlotState state = Searched(slot);
    EXPECT_EQ(state.text, c.text) << c.text;
    EXPECT_EQ(state.enabled, c.enabled) << c.text;
  }
}

TEST_F(LocusCommandsTest, TheCommandMakesTheLocusInOneUndoStepAndSelectsIt) {
  GObj* circle = Circle(100, 100, 50);
  GObj* a = PointOnCircle(circle, 0.5);
  GObj* m = Midpoint(a, Point(200, 100));
  Select({a, m});
  // The log is declared after the sketch is built and the selection made, so the single entry
  // expected below covers the command alone.
  vmrtest::RecordingUndoLog undo;
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kLocus)(0), kResultOk);
  GObj* locus = sketch_.ListOrder().back();
  ASSERT_EQ(locus->classIndex, ObjClass::kPlot);
  EXPECT_EQ(locus->constraintIndex, Method::kLocusAlongPath);
  EXPECT_TRUE(locus->defined);
  EXPECT_EQ(sketch_.sketch()->selectionHead, locus);
  // Being the head with nothing after it means the locus is the only selected object.
  EXPECT_EQ(locus->nextSelected, nullptr);
  ASSERT_EQ(undo.entries().size(), 1u);
  ASSERT_FALSE(undo.entries()[0].records.empty());
  EXPECT_EQ(undo.entries()[0].records[0].type, kUndoConstruct);
  EXPECT_EQ(undo.entries()[0].records[0].objects, (std::vector<GObj*>{locus}));

  // Mode 1: the selected object as the selected point on an object moves along its path.
  GObj* b = PointOnCircle(circle, 2);
  GObj* k = Midpoint(b, Point(0, 300));
  Select({k, b});
  ASSERT_EQ(ConstructLocusCommand(1), kResultOk);
  GObj* second = sketch_.ListOrder().back();
  ASSERT_NE(second, locus);
  // Parent 0 is the traced object and parent 2 the driver. Here k was selected first, yet b, which
  // k depends on, must still end up as the driver.
  EXPECT_EQ(ParentObjectAt(second, 0), k);
  EXPECT_EQ(ParentObjectAt(second, 2), b);
}

struct SheetLog {
  std::vector<std::pair<GObj*, int32_t>> opened;
  std::vector<GObj*> selected;  // the selection while the sheet was open
  std::vector<int32_t> pinned;
  int answer = 1;
};
// The sheet's callback is a lambda without captures, so it reaches the running fixture's log
// through this pointer.
SheetLog* gSheet = nullptr;

class NumberLocusCommandTest : public LocusCommandsTest {
 protected:
  // The members are already constructed when this body runs, so the number support is in place
  // before the number and the point that depends on it are added.
  NumberLocusCommandTest() {
    gSheet = &sheet_;
    number_ = vmrtest::FixtureNumbers::AddNumber(sketch_, Genus::kParameter, 1);
    traced_ = vmrtest::FixtureNumbers::AddPointOf(sketch_, number_);
  }
  ~NumberLocusCommandTest() override { gSheet = nullptr; }

  static PropertiesSheetOps RecordingSheet() {
    PropertiesSheetOps ops{};
    ops.RunPropertiesDialog = [](GObj* object, int32_t page, int32_t pinned, int32_t*) {
      gSheet->pinned.push_back(pinned);
      gSheet->opened.emplace_back(object, page);
      for (GObj* o = CurrentSketch()->selectionHead; o; o = o->nextSelected) gSheet->selected.push_back(o);
      // Stands for the user's edit of the range. The 3 is what the test later looks for in the
      // remembered range.
      PlotGeometryOf(object).rangeEnd = 3;
      // An answer of 0 cancels the sheet and 1 accepts it.
      return gSheet->answer;
    };
    return ops;
  }

  vmrtest::FixtureNumbers numbers_;
  SheetLog sheet_;
  // Declared after the log, so the recording sheet is removed before the log it writes to is
  // destroyed.
  PropertiesSheetOpsInstaller sheetInstalled_{RecordingSheet()};
  GObj* number_ = nullptr;
  GObj* traced_ = nullptr;
};

TEST_F(NumberLocusCommandTest, ANumberDriverOpensThePlotPageAndCancelTakesTheLocusAway) {
  const int slot = Bind(kLocusKind);
  Select({number_, traced_});
  const SlotState state = Searched(slot);
  EXPECT_EQ(state.text, 54);
  EXPECT_EQ(state.enabled, 1);
  EXPECT_EQ(state.parameter, 2u);

  sheet_.answer = 0;
  vmrtest::RecordingUndoLog undo;
  ASSERT_EQ(ConstructLocusCommand(2), kResultOk);
  ASSERT_EQ(sheet_.opened.size(), 1u);
  EXPECT_EQ(sheet_.opened[0].second, kPlotPropertiesPage);
  EXPECT_EQ(sheet_.pinned, std::vector<int32_t>{1}) << "the new locus cannot be hidden from its sheet";
  // Once the command has been cancelled this pointer may only be compared, not followed, because
  // the locus is gone.
  GObj* shown = sheet_.opened[0].first;
  EXPECT_EQ(sheet_.selected, (std::vector<GObj*>{shown})) << "the locus alone is selected meanwhile";
  for (GObj* o : sketch_.ListOrder()) EXPECT_NE(o, shown) << "cancelled: the locus is gone";
  EXPECT_TRUE(undo.entries().empty());
  EXPECT_EQ(sketch_.sketch()->selectionHead, traced_) << "the selection is as it was";

  sheet_.answer = 1;
  // Nothing is selected again here: the second run depends on the cancelled one having put the
  // selection back.
  ASSERT_EQ(ConstructLocusCommand(2), kResultOk);
  GObj* locus = sketch_.ListOrder().back();
  ASSERT_EQ(locus->constraintIndex, Method::kLocusOverRange);
  // The same log has covered both runs, so one entry shows that only the accepted locus was
  // recorded.
  EXPECT_EQ(undo.entries().size(), 1u);
  EXPECT_EQ(sketch_.sketch()->selectionHead, locus);
  double remembered[2];
  RememberedParameterRange(0, remembered);
  EXPECT_EQ(remembered[1], 3) << "the range chosen becomes the default";
}

}  // namespace locus_commands_test
