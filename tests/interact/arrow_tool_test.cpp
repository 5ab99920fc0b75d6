// The pointer entries driven as the sketch view drives them, with packed sketch points, on real kinds with
// the motion engine and a fake clock: repeated moves, lost releases, double clicks after a tool change, and
// the arrow tool's clicks, drags, holds, marquees and intersection presses.
#include "interact/tool_dispatch.h"

#include <gtest/gtest.h>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "interact/arrow_tool.h"
#include "interact/picking.h"
#include "interact/selection_census.h"
#include "interact/status_prompts.h"
#include "interact/tool_type.h"
#include "kinds/points.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "motion/motion_services.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"

namespace {

// Copies the engine's current record, so the fields not set here keep their values. A nonzero
// keepSelection goes into doubleClickDeselects; with it, a click in empty space leaves the
// selection alone, as the first test shows.
EngineDefaults PickDefaults(int keepSelection) {
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.selectionMagnetism = 2;
  d.preferences.doubleClickDeselects = keepSelection;
  d.strokeExtent = 1;
  return d;
}

class ArrowToolTest : public vmrtest::InteractTest {
 protected:
  // The interaction record is copied as the last member, after the tool type and the defaults are
  // installed, and goes back in the destructor.
  ArrowToolTest() : saved_(CurrentInteraction()) {
    sketch_.sketch()->windowRect = {0, 0, 399, 299};
    ActivateCurrentSketch();
    AllocateMemoryReserve();
  }
  // The body runs before the member scopes end, so the tool type, the clock and the motion engine
  // are still in place here. A test that stopped at a failed assertion may leave a press or drag
  // open; it is ended before the saved record is written back.
  ~ArrowToolTest() override {
    AbortInteraction();
    MotionServices().EndDrag();
    FreeStatusPrompt();
    ResetStatusRefresh();
    MutableInteraction() = saved_;
    SetHoverKind(0);
    StoreInteractionState(InteractionState::kIdle);
    FreeMemoryReserve();
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }

  // Coordinates are narrowed to 16 bits, so they must fit a signed 16-bit value.
  static uint32_t P(int x, int y) { return PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
  static void Click(int x, int y, uint8_t flags = 0) {
    ToolMouseDown(flags, P(x, y));
    ToolMouseUp(flags, P(x, y));
  }
  // A press, moves in steps of at most 5 pixels to the end, and a release, with a tick after each move.
  static void DragFrom(int x0, int y0, int x1, int y1, uint8_t flags = 0) {
    ToolMouseMove(flags, P(x0, y0));
    ToolMouseDown(flags, P(x0, y0));
    // From (150, 200) to (180, 220) this gives max(1, 6, 4) = 6 moves, each 5 pixels across. The 1
    // keeps a very short drag at one move and the division below away from zero.
    const int steps = std::max({1, std::abs(x1 - x0) / 5, std::abs(y1 - y0) / 5});
    for (int i = 1; i <= steps; ++i) {
      // Multiplying before dividing makes the move with i equal to steps land exactly on (x1, y1),
      // whatever was rounded on the way.
      ToolMouseMove(flags, P(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
      SketchTick(nullptr);
    }
    ToolMouseUp(flags, P(x1, y1));
    SketchTick(nullptr);
  }
  static std::vector<GObj*> Selection() {
    std::vector<GObj*> out;
    for (GObj* o = CurrentSketch()->selectionHead; o; o = o->nextSelected) out.push_back(o);
    return out;
  }
  // The last object in the selection list has a null nextSelected, so membership is tested against
  // the unlinked mark and not against null.
  static bool Selected(const GObj* o) { return o->nextSelected != kGObjUnlinked; }
  static PointD At(const GObj* p) { return PointGeometryOf(p).position; }

  MotionEngineScope motion_;
  vmrtest::FakeClock clock_;
  ToolTypeScope tool_{ToolType::kArrowTranslate};
  EngineDefaultsInstaller defaults_{PickDefaults(0)};
  InteractionRecord saved_;
};

TEST_F(ArrowToolTest, ClicksAddToTheSelectionAndEmptySpaceClearsIt) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Click(100, 100);
  Click(200, 100);
  EXPECT_TRUE(Selected(a));
  EXPECT_TRUE(Selected(b));
  Click(150, 250);
  EXPECT_TRUE(Selection().empty());
  // Under the keep-selection preference the click in empty space keeps it.
  EngineDefaultsInstaller keep{PickDefaults(1)};
  Click(100, 100);
  Click(150, 250);
  EXPECT_TRUE(Selected(a));
}

TEST_F(ArrowToolTest, AClickOnASelectedObjectDeselectsIt) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Select({a, b});
  Click(100, 100);
  EXPECT_FALSE(Selected(a));
  EXPECT_TRUE(Selected(b));
}

// The pressed point is outside the selection, so it takes the place of a and b there, and they
// stay where they are.
TEST_F(ArrowToolTest, DraggingAnUnselectedObjectMovesItAloneAndLeavesItSelected) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* c = Point(150, 200);
  Select({a, b});
  DragFrom(150, 200, 180, 220);
  EXPECT_EQ(At(c).x, 180);
  EXPECT_EQ(At(c).y, 220);
  EXPECT_EQ(At(a).x, 100);
  EXPECT_EQ(At(b).x, 200);
  EXPECT_EQ(Selection(), std::vector<GObj*>{c});
}

TEST_F(ArrowToolTest, DraggingASelectedObjectMovesTheSelection) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Select({a, b});
  // The offset is (30, 20), so b has to go from (200, 100) to (230, 120) although only a is
  // pressed.
  DragFrom(100, 100, 130, 120);
  EXPECT_EQ(At(a).x, 130);
  EXPECT_EQ(At(a).y, 120);
  EXPECT_EQ(At(b).x, 230);
  EXPECT_EQ(At(b).y, 120);
  EXPECT_TRUE(Selected(a) && Selected(b));
}

// The point lies on the middle of the segment, so the click could mean either. The point wins, and
// without shift it replaces the selected segment, unlike the clicks on separate points in the
// first test, which add up.
TEST_F(ArrowToolTest, APointOverASelectedSegment) {
  GObj* segment = Construct(Method::kSegment, {Point(50, 100), Point(250, 100)});
  GObj* point = Point(150, 100);
  Select({segment});
  Click(150, 100);
  EXPECT_EQ(Selection(), std::vector<GObj*>{point});
  Select({segment});
  Click(150, 100, kEventShift);
  EXPECT_TRUE(Selected(point));
  EXPECT_TRUE(Selected(segment));
}

TEST_F(ArrowToolTest, HoldingTheButtonStartsADrag) {
  Point(100, 100);
  ToolMouseMove(0, P(100, 100));
  ToolMouseDown(0, P(100, 100));
  // Two pixels across and one down are too little to start a drag by distance, so in this test
  // only the time held can start one.
  ToolMouseMove(0, P(102, 101));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kPressedOnObject);
  clock_.Advance(499);
  // Each move goes to a new position because a move identical to the last is skipped. The drag is
  // still off at 499 on the fake clock and begins at 500.
  ToolMouseMove(0, P(101, 101));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kPressedOnObject);
  clock_.Advance(1);
  ToolMouseMove(0, P(102, 102));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kDraggingObjects);
  ToolMouseUp(0, P(102, 102));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
}

TEST_F(ArrowToolTest, AMarqueeSelectsFromEightPixels) {
  // The point lies inside both rectangles, so only the size of the marquee decides whether it is
  // selected.
  GObj* p = Point(100, 100);
  struct Case {
    int half;
    bool selects;
  };
  // From (96, 96): a 7 by 7 rectangle to (103, 103), an 8 by 8 one to (104, 104).
  for (Case c : {Case{7, false}, Case{8, true}}) {
    DeselectAll();
    DragFrom(96, 96, 96 + c.half, 96 + c.half);
    EXPECT_EQ(Selected(p), c.selects) << c.half;
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  }
}

TEST_F(ArrowToolTest, APressOnACrossingMakesTheIntersectionPoint) {
  Construct(Method::kLine, {Point(100, 140), Point(300, 160)});
  Construct(Method::kLine, {Point(100, 160), Point(300, 140)});
  // Remembered after both lines exist, so that a different last object proves that the click made
  // something.
  GObj* last = CurrentSketch()->lastObject;
  // The lines cross at (200, 150): halfway along, one has risen from 140 to 150 and the other has
  // fallen from 160 to 150. The click is 2 pixels off, yet the new point must lie on the exact
  // crossing.
  Click(198, 150);
  GObj* made = CurrentSketch()->lastObject;
  ASSERT_NE(made, last);
  EXPECT_EQ(made->constraintIndex, Method::kStraightIntersection);
  EXPECT_NEAR(At(made).x, 200, 1e-9);
  EXPECT_NEAR(At(made).y, 150, 1e-9);
  EXPECT_EQ(Selection(), std::vector<GObj*>{made});
}

TEST_F(ArrowToolTest, RepeatedMovesAreProcessedOnlyAfterAMotionStep) {
  GObj* p = Point(100, 100);
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 1);
  // 77 is a marker: it survives only if the next move is skipped, since a processed move over the
  // point stores 1.
  SetHoverKind(77);
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 77) << "an identical move does nothing";
  // Stands in for a motion step: objects may have moved under a resting pointer, so the same
  // position has to be looked at again.
  ++CurrentSketch()->motion.frameCounter;
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 1);
  (void)p;
}

TEST_F(ArrowToolTest, APressWhileTheButtonIsDownFirstReleases) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Select({a, b});
  ToolMouseDown(0, P(100, 100));  // a click on a selected point: the release deselects it
  ToolMouseDown(0, P(150, 250));  // the lost release runs first
  EXPECT_FALSE(Selected(a));
  // Up to here b is still selected; the second press began in empty space, so its release clears
  // the rest.
  ToolMouseUp(0, P(150, 250));
  EXPECT_TRUE(Selection().empty());
}

TEST_F(ArrowToolTest, ADoubleClickAfterAToolChangeActsAsAPress) {
  GObj* a = Point(100, 100);
  // This click is made with the translate tool, so the double click below arrives under a
  // different tool from the press before it.
  Click(150, 250);
  StoreToolType(ToolType::kArrowRotate);
  ToolDoubleClick(0, P(100, 100));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kPressedOnObject);
  EXPECT_TRUE(Selected(a)) << "the press selected the point";
  ToolMouseUp(0, P(100, 100));
  EXPECT_EQ(GetArrowDragMode(), 1);
}

TEST_F(ArrowToolTest, HoverHintsSayWhatAClickWouldDo) {
  vmrtest::RecordingHost host;
  const auto shownAt = [&](int x, int y) {
    host.statusTexts.clear();
    ToolMouseMove(0, P(x, y));
    // The hint appears through the idle tasks, not in the move itself. The loop stops when they
    // report nothing more to do, and after 10 rounds at the latest.
    for (int i = 0; i < 10 && RunIdleTasks(); ++i) {
    }
    return host.statusTexts.empty() ? std::u16string(u"(nothing)") : host.statusTexts.back();
  };
  GObj* a = Point(100, 100);
  Construct(Method::kLine, {Point(100, 240), Point(300, 260)});
  Construct(Method::kLine, {Point(100, 260), Point(300, 240)});
  EXPECT_EQ(shownAt(100, 100), u"Drag or Select this Point");
  EXPECT_EQ(CurrentHoverKind(), 1);
  SelectGObj(a);
  // One pixel beside the previous position, since a repeated move would be skipped and the old
  // hint would not be replaced.
  EXPECT_EQ(shownAt(101, 100), u"Drag or Deselect this Point");
  EXPECT_EQ(shownAt(199, 250), u"Click to construct the intersection");
  // The text shown over empty space describes the selection, so the census is taken after a has
  // been selected.
  TakeSelectionCensus();
  EXPECT_EQ(shownAt(150, 20), u"Selected: Point 1");
  EXPECT_EQ(CurrentHoverKind(), 0);
}

}  // namespace
