// The marker tool driven through the pointer entries with packed sketch points: angle strokes from a vertex
// and across a second line, the search window, strokes too short for their points, presses that become tick
// marks or nothing, arc cycling on a marker, and freehand ink handed to the view.
#include "interact/tools/marker_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/deferred_tasks.h"
#include "foundation/engine_memory.h"
#include "interact/commands/command_links.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/ink_buffer.h"
#include "interact/tools/marker_points.h"
#include "interact/tools/marker_stroke.h"
#include "interact/tools/picking.h"
#include "interact/tools/provisional_objects.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/tick_marks.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/motion_services.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"
#include "text/text_services.h"

namespace vmrtest {
namespace marker_tool_test {

// A host that records what the marker tool asks of the view's ink side.
class InkHost : public RecordingHost {
 public:
  void HandleInkStroke(int phase) override { phases.push_back(phase); }
  // Counts the call and returns 0, adding no points of its own to the ink.
  int DrainInkPoints(int) override {
    ++drains;
    return 0;
  }
  void DrawWetInkStroke(int final) override { wetStrokes.push_back(final); }
  std::vector<int> phases;
  std::vector<int> wetStrokes;
  int drains = 0;
};

// The tool, its defaults and the interaction record are shared outside the fixture, so they are
// saved when it is built and put back when it goes.
class MarkerToolTest : public InteractTest {
 protected:
  MarkerToolTest() : saved_(CurrentInteraction()), savedMarkers_(MarkerDefaults()), savedTicks_(TickMarkDefaults()) {
    sketch_.sketch()->windowRect = {0, 0, 499, 399};
    ActivateCurrentSketch();
    AllocateMemoryReserve();
    // savedTool_ has been read by now, since members are initialised before the constructor body
    // runs; it holds the tool that was set before this line.
    StoreToolType(ToolType::kMarker);
  }
  ~MarkerToolTest() override {
    AbortInteraction();
    // A drag over empty space leaves this activity running after the button is released, so it has
    // to be ended here.
    MotionServices().ClearActivityBits(kActivityInkTracking);
    FreeStatusPrompt();
    Clear();
    // Put back after Clear, because Clear aborts the interaction and so may still change the live
    // record.
    MutableInteraction() = saved_;
    SetHoverKind(0);
    StoreInteractionState(InteractionState::kIdle);
    StoreToolType(savedTool_);
    SetMarkerDefaults(savedMarkers_.arcCount, savedMarkers_.tickFlags);
    SetTickMarkDefaults(savedTicks_);
    FreeMemoryReserve();
    // With no current sketch in this scope, the activation lets go of the test's sketch before the
    // base fixture destroys it.
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }

  // Every object goes, the selection and the undo log with them.
  void Clear() {
    AbortInteraction();
    ForgetPointerPosition();
    DeselectAll();
    // The order is copied first because destroying an object changes the sketch's list. It is
    // walked backwards so that markers and segments go before the points they were built from, and
    // the undo log is dropped once the objects are gone.
    const std::vector<GObj*> objects = sketch_.ListOrder();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) DestroyGObj(*it, 1, 1);
    DiscardUndoLog();
  }

  static uint32_t P(double x, double y) { return PackPoint(ToSketchCoord(x), ToSketchCoord(y)); }
  static void MoveTo(double x, double y, uint8_t flags = 0) { ToolMouseMove(flags, P(x, y)); }
  // A drag with the primary button through the points, in steps of at most 5 pixels.
  static void Drag(const std::vector<PointD>& through, uint8_t flags = 0) {
    // The tool sees a move to the place before the press, as it would from a real pointer, so
    // hover tracking is already set up.
    MoveTo(through.front().x, through.front().y, flags);
    ToolMouseDown(flags, P(through.front().x, through.front().y));
    // With a single point this loop does not run, which makes a click a move, a press and a
    // release at one place.
    for (size_t i = 1; i < through.size(); ++i) {
      const PointD a = through[i - 1], b = through[i];
      // A leg of 100 pixels takes 20 moves of 5. The lower bound of 1 keeps the division below
      // valid for a short or empty leg, and the last move lands on the leg's end.
      const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) / 5));
      for (int k = 1; k <= steps; ++k) MoveTo(a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps, flags);
    }
    ToolMouseUp(flags, P(through.back().x, through.back().y));
  }
  static void Click(double x, double y, uint8_t flags = 0) { Drag({{x, y}}, flags); }

  GObj* Segment(GObj* a, GObj* b) { return Construct(Method::kSegment, {a, b}); }
  // Provisional markers are left out, so the count shows what a finished stroke has really added.
  std::vector<GObj*> Markers() const {
    std::vector<GObj*> out;
    for (GObj* o : sketch_.ListOrder())
      if (o->classIndex == ObjClass::kAngleMarker && !o->provisional) out.push_back(o);
    return out;
  }
  // The angle carries a sign for its direction of turn; the tests compare its size alone.
  static double MarkedAngle(const GObj* marker) {
    double u = 0;
    EXPECT_TRUE(MarkerAngle(marker, &u));
    return std::fabs(u);
  }
  // Goes through the class table's hit test, the marker's own idea of the area it covers.
  static bool Hits(const GObj* marker, double x, double y) {
    return GObjClassOf(ObjClass::kAngleMarker).HitTest(ToSketchCoord(x), ToSketchCoord(y), marker) != 0;
  }

  MotionEngineScope motion_;
  TextServiceOpsInstaller text_{TextServicesRecord()};
  EngineDefaultsInstaller defaults_{PickDefaults()};
  MarkerToolScope marker_;
  FakeClock clock_;
  InkHost host_;
  // Declared after the scopes above, so the values saved are those in force with the scopes
  // installed. The destructor body restores them before any scope is undone.
  InteractionRecord saved_;
  int32_t savedTool_ = CurrentToolType();
  MarkerInitPair savedMarkers_;
  TickMarkData savedTicks_;
};

// The triangle A (100, 300), B (300, 300), C (200, 100), its angle at A about 63.4 degrees.
struct Triangle {
  GObj* a;
  GObj* b;
  GObj* c;
};

// From A the end (160, 270) lies 60 right and 30 up, about 26.6 degrees, which is between the
// sides at 0 and 63.4. The end (40, 330) lies left and below, outside them, so the marker takes
// the rest of the turn, about 296.6 degrees.
TEST_F(MarkerToolTest, ADragFromAVertexMarksTheAngleOnThePointersSide) {
  struct Case {
    PointD end;
    ConstraintIndex method;
    bool reflex;
  };
  const double interior = std::atan2(200, 100);
  for (const Case& c :
       {Case{{160, 270}, Method::kSimpleAngleMarker, false}, Case{{40, 330}, Method::kReflexAngleMarker, true}}) {
    SCOPED_TRACE(c.reflex ? "outside" : "inside");
    GObj* a = Point(100, 300);
    GObj* b = Point(300, 300);
    GObj* cc = Point(200, 100);
    Segment(a, b);
    Segment(b, cc);
    Segment(cc, a);
    const int depth = UndoDepth();
    const size_t before = sketch_.ListOrder().size();
    Drag({{100, 300}, c.end});
    const std::vector<GObj*> markers = Markers();
    ASSERT_EQ(markers.size(), 1u);
    GObj* marker = markers[0];
    EXPECT_EQ(marker->constraintIndex, c.method);
    const std::vector<GObj*> parents = Parents(marker);
    ASSERT_EQ(parents.size(), 3u);
    // The vertex is always the middle parent. Which side comes first depends on the stroke, so
    // both orders are accepted.
    EXPECT_EQ(parents[1], a);
    EXPECT_TRUE((parents[0] == b && parents[2] == cc) || (parents[0] == cc && parents[2] == b));
    EXPECT_NEAR(MarkedAngle(marker), c.reflex ? kTwoPi - interior : interior, 1e-9);
    EXPECT_EQ(sketch_.ListOrder().size(), before + 1) << "the marker alone is new";
    EXPECT_EQ(UndoDepth(), depth + 1);
    EXPECT_EQ(CurrentMarkerToolState().subState, MarkerKind::kIdle);
    Clear();
  }
}

// The half width is 0 up to 120 pixels and reaches its widest at 240. At 180, half way between, it
// is half the widest, and past 240 it grows no more.
TEST_F(MarkerToolTest, TheSearchWindowWidensBeyondAHundredAndTwentyPixels) {
  const double widest = kWidestHalfWindow;
  // Slightly less than pi, so even the widest window, about 6.22 radians across, stays short of a
  // full turn.
  EXPECT_EQ(widest, 3.110176727053902);
  struct Case {
    double distance, halfWidth;
  };
  for (const Case& c : {Case{100, 0}, Case{120, 0}, Case{180, widest / 2}, Case{240, widest}, Case{250, widest}})
    EXPECT_NEAR(MarkerWindowHalfWidth(c.distance), c.halfWidth, 1e-12) << c.distance;

  GObj* a = Point(100, 300);
  Segment(a, Point(300, 300));
  Segment(a, Point(100, 100));
  MarkerStroke* stroke = nullptr;
  ASSERT_EQ(BeginMarkerStroke(0, a, &stroke, P(100, 300)), 1);
  // The pointer is 250 pixels from the vertex, past the point where the window stops growing. It
  // lies straight to the right, direction 0, so the two bounds are equal and opposite.
  StepMarkerStroke(P(350, 300), stroke);
  EXPECT_NEAR(stroke->windowFrom, -widest, 1e-12);
  EXPECT_NEAR(stroke->windowTo, widest, 1e-12);
  EXPECT_DOUBLE_EQ(stroke->windowRadius, 1.5 * MarkerSize());
  // The stroke was begun directly and not through the tool, so the test has to free it.
  FreeMarkerStroke(stroke);
}

// The lines cross at (250, 200) and the stroke starts on the level line, left of the crossing.
// Ending on the upright line above the crossing sweeps the up-left quadrant, 90 degrees. Going on
// around the right side to end below the crossing sweeps three quadrants, 270 degrees, which needs
// the reflex marker.
TEST_F(MarkerToolTest, AStrokeAcrossASecondLineMarksTheSweptAngleAtTheirCrossing) {
  struct Case {
    const char* name;
    bool vertexExists;
    std::vector<PointD> path;
    ConstraintIndex method;
    double angle;
    // Whether the marker covers the quadrants about the crossing: up-left, up-right, down-right, down-left.
    bool quadrants[4];
  };
  const Case cases[] = {
      {"over",
       false,
       {{100, 200}, {100, 150}, {250, 150}},
       Method::kSimpleAngleMarker,
       kHalfPi,
       {true, false, false, false}},
      {"over, crossing made before",
       true,
       {{100, 200}, {100, 150}, {250, 150}},
       Method::kSimpleAngleMarker,
       kHalfPi,
       {true, false, false, false}},
      {"around",
       false,
       {{100, 200}, {100, 150}, {300, 150}, {300, 250}, {250, 250}},
       Method::kReflexAngleMarker,
       3 * kHalfPi,
       {true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GObj* s1 = Segment(Point(0, 200), Point(400, 200));
    GObj* s2 = Segment(Point(250, 50), Point(250, 350));
    // In this case the crossing is there before the stroke, and the marker must use it; a second
    // one would make the count below 2.
    if (c.vertexExists) Construct(Method::kStraightIntersection, {s1, s2});
    Drag(c.path);
    const std::vector<GObj*> crossings = Made(Method::kStraightIntersection);
    ASSERT_EQ(crossings.size(), 1u) << "the crossing is made only when none exists";
    const std::vector<GObj*> markers = Markers();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]->constraintIndex, c.method);
    EXPECT_EQ(Parents(markers[0])[1], crossings[0]);
    EXPECT_NEAR(MarkedAngle(markers[0]), c.angle, 1e-9);
    // Each probe is 7 pixels from the crossing on both axes, one to a quadrant, in the same order
    // as the flags of the case.
    const PointD probes[4] = {{243, 193}, {257, 193}, {257, 207}, {243, 207}};
    for (int q = 0; q < 4; ++q) EXPECT_EQ(Hits(markers[0], probes[q].x, probes[q].y), c.quadrants[q]) << q;
    EXPECT_TRUE(AngleMarkerOf(markers[0]).tickFlags & kMarkerTickFlag) << "a marker over a line is directed";
    Clear();
  }
}

// The sides run 8 pixels right and 8 pixels up. The stroke goes 18 right and 18 up, about 25
// pixels along the diagonal between them, so it is long enough to leave the vertex and fails for
// want of points on the sides.
TEST_F(MarkerToolTest, SidesTooShortForAPointBeyondTenPixelsMakeNothing) {
  GObj* a = Point(100, 100);
  Segment(a, Point(108, 100));
  Segment(a, Point(100, 92));
  const size_t before = sketch_.ListOrder().size();
  const int depth = UndoDepth();
  Drag({{100, 100}, {118, 82}});
  EXPECT_TRUE(Markers().empty());
  EXPECT_EQ(sketch_.ListOrder().size(), before);
  EXPECT_EQ(UndoDepth(), depth);

  // Finishing such a stroke cuts its list back to the length it had: an earlier entry (a point shown
  // again) stays listed and shown.
  GObj* earlier = Point(300, 300);
  // Hidden and shown again, so that the point's state agrees with the status it is listed under.
  HideShowGObj(earlier, kHiddenByUser, 0);
  HideShowGObj(earlier, kShown, 0);
  ListOffset list = 0;
  ASSERT_EQ(AddProvisionalObject(&list, &earlier, kReusedEqual | kReusedShownFlag), 1);
  MarkerStroke* stroke = nullptr;
  ASSERT_EQ(BeginMarkerStroke(0, a, &stroke, P(100, 100)), 1);
  ASSERT_EQ(StepMarkerStroke(P(118, 82), stroke), 1);
  GObj* marker = nullptr;
  EXPECT_EQ(FinishMarkerStroke(stroke, &list, &marker), 0);
  // Two elements are one pair of handle and status: the earlier entry and nothing more.
  EXPECT_EQ(ProvisionalListCount(list), 2u);
  EXPECT_EQ(earlier->hiddenState, kShown);
  EXPECT_EQ(marker, nullptr);
  // The one object more is the earlier point, which was made after the count was taken.
  EXPECT_EQ(sketch_.ListOrder().size(), before + 1);
  ListHeapFree(&list);
}

// The press alone leaves the kind of mark open, and a stroke is already allocated at that moment.
// Each of the three ways out must release the stroke, return the tool to idle and take its overlay
// handler off the list.
TEST_F(MarkerToolTest, APressOnASegmentIsATickMarkOnlyWhenQuickAndLeavesNoStrokeBehind) {
  enum class End { kQuickRelease, kHeldRelease, kCancel };
  struct Case {
    const char* name;
    End end;
    size_t tickMarks;
  };
  for (const Case& c : {Case{"quick click", End::kQuickRelease, 1}, Case{"held 500 ms", End::kHeldRelease, 0},
                        Case{"cancelled", End::kCancel, 0}}) {
    SCOPED_TRACE(c.name);
    GObj* s1 = Segment(Point(0, 200), Point(400, 200));
    Segment(Point(250, 50), Point(250, 350));
    // Put on the list before the press, so that it should be at the front again once the stroke is
    // over.
    OverlayHandler before{};
    PushOverlayHandler(&before);
    MoveTo(100, 200);
    ToolMouseDown(0, P(100, 200));
    ASSERT_EQ(CurrentMarkerToolState().subState, MarkerKind::kPendingAngle);
    ASSERT_NE(CurrentMarkerToolState().stroke, nullptr);
    // The fake clock moves on without waiting. A release after this long no longer counts as a
    // quick click, so no tick mark is made.
    if (c.end == End::kHeldRelease) clock_.Advance(kMarkerHoldMilliseconds);
    if (c.end == End::kCancel) {
      AbortInteraction();
    } else {
      ToolMouseUp(0, P(100, 200));
    }
    const std::vector<GObj*> ticks = Made(Method::kTickMark);
    EXPECT_EQ(ticks.size(), c.tickMarks);
    if (!ticks.empty()) {
      EXPECT_EQ(ParentObjectAt(ticks[0], 0), s1);
    }
    EXPECT_TRUE(Markers().empty());
    EXPECT_EQ(CurrentMarkerToolState().stroke, nullptr);
    EXPECT_EQ(CurrentMarkerToolState().subState, MarkerKind::kIdle);
    // Pushing a handler links it to the one that was in front, so the probe's next pointer tells
    // what the stroke left there.
    OverlayHandler probe{};
    PushOverlayHandler(&probe);
    EXPECT_EQ(probe.next, &before) << "the overlay list is as it was";
    // Both handlers are local variables and must be off the list before this round of the loop
    // ends.
    RemoveOverlayHandler(&probe);
    RemoveOverlayHandler(&before);
    Clear();
  }
}

// The first click makes a mark with one tick, and the second, at the same place, raises its count
// to 2 without making another mark. The drag then moves that mark towards the segment's second
// end, so its position along the segment grows.
TEST_F(MarkerToolTest, APressOnATickMarkStepsItsCountAndADragSlidesIt) {
  GObj* s = Segment(Point(0, 200), Point(400, 200));
  Click(100, 200);
  std::vector<GObj*> ticks = Made(Method::kTickMark);
  ASSERT_EQ(ticks.size(), 1u);
  const double at = TickMarkDataOf(ticks[0]).position;
  Click(100, 200);
  EXPECT_EQ(TickMarkDataOf(ticks[0]).tickCount, 2);
  EXPECT_EQ(Made(Method::kTickMark).size(), 1u);
  Drag({{100, 200}, {200, 200}});
  EXPECT_GT(TickMarkDataOf(ticks[0]).position, at);
  EXPECT_EQ(ParentObjectAt(ticks[0], 0), s);
}

// Either click takes the marker from one arc to two. Without Shift the new count also becomes the
// default for later markers; with Shift the default stays at 1.
TEST_F(MarkerToolTest, APressOnAnAngleMarkerStepsItsArcs) {
  struct Case {
    uint8_t flags;
    int32_t newDefault;
  };
  for (const Case& c : {Case{kEventShift, 1}, Case{0, 2}}) {
    SCOPED_TRACE(c.flags ? "with Shift" : "without Shift");
    // Set again in each round, because the marker takes its arc count from the defaults and the
    // round without Shift changes them.
    SetMarkerDefaults(1, 0);
    GObj* a = Point(100, 300);
    GObj* b = Point(300, 300);
    GObj* cc = Point(200, 100);
    Segment(a, b);
    Segment(a, cc);
    GObj* marker = Construct(Method::kSimpleAngleMarker, {b, a, cc});
    ASSERT_EQ(GObjClassOf(ObjClass::kAngleMarker).InitData(marker, nullptr), 1);
    RecomputeGObj(marker, nullptr, 0);
    ASSERT_EQ(AngleMarkerOf(marker).arcCount, 1);
    // The place is 11 right of the vertex and 6 above it, about 12.5 pixels out at 29 degrees, so
    // it falls on the marker between its sides at 0 and 63.4 degrees.
    Click(111, 294, c.flags);
    EXPECT_EQ(AngleMarkerOf(marker).arcCount, 2);
    EXPECT_EQ(MarkerDefaults().arcCount, c.newDefault);
    EXPECT_EQ(Markers().size(), 1u);
    Clear();
  }
}

// Empty space promises ink. The shared end, and a segment that meets another, promise an angle
// marker. The segment at y = 380 stands alone, so a press there could give tick marks only, and on
// an existing tick mark it would change that mark.
TEST_F(MarkerToolTest, TheHoverKindTellsWhatAPressThereWouldDo) {
  GObj* a = Point(100, 300);
  GObj* b = Point(300, 300);
  GObj* c = Point(100, 100);
  Segment(a, b);
  Segment(a, c);
  Segment(Point(50, 380), Point(250, 380));  // meets no other straight object
  ASSERT_NE(CreateTickMark(Segment(Point(350, 50), Point(350, 250)), {350, 150}, kKeepSelection), nullptr);
  struct Case {
    PointD at;
    int32_t hover;
  };
  for (const Case& k : {Case{{450, 350}, MarkerHover::kInk}, Case{{100, 300}, MarkerHover::kAngleMarker},
                        Case{{200, 300}, MarkerHover::kAngleMarker}, Case{{150, 380}, MarkerHover::kTickMarks},
                        Case{{350, 150}, MarkerHover::kChangeTickMark}}) {
    // The first move over another object ends the tracking of the one before; the next takes the pointer.
    MoveTo(k.at.x + 1, k.at.y);
    MoveTo(k.at.x, k.at.y);
    EXPECT_EQ(CurrentHoverKind(), k.hover) << k.at.x << ", " << k.at.y;
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kTrackingHover);
  }
}

// The selected point lies well away from the stroke, so its deselection comes from the ink and not
// from a press on it.
TEST_F(MarkerToolTest, ADragOverEmptySpaceDrawsInkUntilTheInkActivityEnds) {
  GObj* p = Point(400, 50);
  SelectGObj(p);
  Drag({{100, 100}, {140, 120}});
  EXPECT_TRUE(MotionServices().ActivityWord() & kActivityInkTracking);
  EXPECT_EQ(sketch_.sketch()->selectionHead, nullptr) << "ink clears the selection";
  // The phases tell the strokes apart: 0 comes once, when the inking starts, and 2 and 3 come with
  // each stroke. The second drag therefore adds 2 and 3 without another 0, and 1 arrives when the
  // wet ink is finished.
  EXPECT_EQ(host_.phases, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(host_.wetStrokes, (std::vector<int>{1}));
  EXPECT_EQ(host_.drains, 1);
  EXPECT_EQ(CurrentInkBuffer().collecting, 0);
  // A second stroke while the ink is wet goes on with the same inking.
  Drag({{200, 100}, {240, 120}});
  EXPECT_EQ(host_.phases, (std::vector<int>{0, 2, 3, 2, 3}));
  // Ending the activity turns the wet ink into a picture.
  CommandLinks().FinishInkStroke();
  EXPECT_EQ(host_.phases.back(), 1);
}

}  // namespace marker_tool_test
}  // namespace vmrtest
