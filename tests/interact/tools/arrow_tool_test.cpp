// The pointer entries driven as the sketch view drives them, with packed sketch points, on real kinds with
// the motion engine and a fake clock: repeated moves, lost releases, double clicks after a tool change, and
// the arrow tool's clicks, drags, holds, marquees and intersection presses.
#include "interact/tools/tool_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_links.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/menu_support.h"
#include "interact/menus/menu_tree.h"
#include "interact/menus/selection_census.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/arrow_tool.h"
#include "interact/tools/drag_over.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_handlers.h"
#include "kinds/geometry/points.h"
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
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace arrow_tool_test {

// Starts from the installed record and changes three fields, so the other defaults stay as they
// were. A nonzero keepSelection makes a click in empty space leave the selection alone; the
// fixture passes 0 and a test that needs the other behaviour installs a second record on top.
EngineDefaults PickDefaults(int keepSelection) {
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.selectionMagnetism = 2;
  d.preferences.doubleClickDeselects = keepSelection;
  d.strokeExtent = 1;
  return d;
}

// Members are built in declaration order, so the motion engine, clock, tool and defaults are in
// place before saved_ copies the interaction record and before the constructor body activates the
// sketch. Destruction runs the other way: the destructor body can still abort a gesture with all
// of them installed.
class ArrowToolTest : public vmrtest::InteractTest {
 protected:
  ArrowToolTest() : saved_(CurrentInteraction()) {
    // The window spans x 0 to 399 and y 0 to 299. Gestures have to stay inside it, and the
    // drag-over test uses x = 450 as a point outside.
    sketch_.sketch()->windowRect = {0, 0, 399, 299};
    ActivateCurrentSketch();
    AllocateMemoryReserve();
  }
  // The interaction record, state, hover kind and prompt outlive a test, so each is put back here.
  // The abort and EndDrag come first, because a test may end with the button still down and the
  // tool and motion engine are still there to finish the gesture.
  ~ArrowToolTest() override {
    AbortInteraction();
    MotionServices().EndDrag();
    FreeStatusPrompt();
    ResetStatusRefresh();
    MutableInteraction() = saved_;
    SetHoverKind(0);
    StoreInteractionState(InteractionState::kIdle);
    FreeMemoryReserve();
    // With no sketch current, the activation below leaves nothing active that refers to this
    // test's sketch. The scope lasts to the end of the destructor body.
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }

  // The tool entries take a point as one packed 32-bit value, so coordinates are narrowed to 16
  // bits first and must fit in them.
  static uint32_t P(int x, int y) { return PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
  // Sends no move before the press, so the hover state stays what it was; press and release share
  // one point, so this cannot turn into a drag.
  static void Click(int x, int y, uint8_t flags = 0) {
    ToolMouseDown(flags, P(x, y));
    ToolMouseUp(flags, P(x, y));
  }
  // A press, moves in steps of at most 5 pixels to the end, and a release, with a tick after each move.
  static void DragFrom(int x0, int y0, int x1, int y1, uint8_t flags = 0) {
    ToolMouseMove(flags, P(x0, y0));
    ToolMouseDown(flags, P(x0, y0));
    // Integer division sets the number of moves, and the last one lands exactly on the end point.
    // From (100, 100) to (130, 120) the maximum of 1, 6 and 4 gives 6 moves with y at 103, 106,
    // 110, 113, 116 and 120. Equal end points still give one move.
    const int steps = std::max({1, std::abs(x1 - x0) / 5, std::abs(y1 - y0) / 5});
    for (int i = 1; i <= steps; ++i) {
      ToolMouseMove(flags, P(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
      SketchTick(nullptr);
    }
    ToolMouseUp(flags, P(x1, y1));
    SketchTick(nullptr);
  }
  // Follows the sketch's own linked list until null, so the vector has the list's order. Tests
  // that expect several objects check them one by one or by count, so that they do not depend on
  // this order.
  static std::vector<GObj*> Selection() {
    std::vector<GObj*> out;
    for (GObj* o = CurrentSketch()->selectionHead; o; o = o->nextSelected) out.push_back(o);
    return out;
  }
  // An unselected object holds the kGObjUnlinked mark, while the last selected one holds null.
  // Testing for null would therefore report the end of the list as unselected.
  static bool Selected(const GObj* o) { return o->nextSelected != kGObjUnlinked; }
  static PointD At(const GObj* p) { return PointGeometryOf(p).position; }

  MotionEngineScope motion_;
  vmrtest::FakeClock clock_;
  ToolTypeScope tool_{ToolType::kArrowTranslate};
  EngineDefaultsInstaller defaults_{PickDefaults(0)};
  InteractionRecord saved_;
};

// Neither click carries Shift, yet the second adds to the first. The point (150, 250) is far from
// both objects and so counts as empty space.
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

// The press lands on c, which is not in the selection, so c replaces a and b before the drag
// begins. Only c then takes the offset of (30, 20), and a and b keep their places.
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

// Pressing an object that is already selected keeps the whole selection, so the offset (30, 20)
// applies to both points: b goes from (200, 100) to (230, 120) though the pointer never touched
// it.
TEST_F(ArrowToolTest, DraggingASelectedObjectMovesTheSelection) {
  TextServicesScope text;  // the Edit menu's texts
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Select({a, b});
  DragFrom(100, 100, 130, 120);
  EXPECT_EQ(At(a).x, 130);
  EXPECT_EQ(At(a).y, 120);
  EXPECT_EQ(At(b).x, 230);
  EXPECT_EQ(At(b).y, 120);
  EXPECT_TRUE(Selected(a) && Selected(b));
  EXPECT_EQ(UndoText(), u"&Undo Translate Points") << "the Edit menu names the drag";
}

// The point (150, 100) lies on the segment from (50, 100) to (250, 100), so the click hits both.
// The point wins over the selected segment and replaces it; with Shift the segment stays selected
// as well.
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

// The moves stay within 2 pixels of the press, so only time can start the drag: at 499 the press
// is still a press, at 500 the next move turns it into a drag. Each move goes to a new position
// because an identical one would be ignored.
TEST_F(ArrowToolTest, HoldingTheButtonStartsADrag) {
  Point(100, 100);
  ToolMouseMove(0, P(100, 100));
  ToolMouseDown(0, P(100, 100));
  ToolMouseMove(0, P(102, 101));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kPressedOnObject);
  clock_.Advance(499);
  ToolMouseMove(0, P(101, 101));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kPressedOnObject);
  clock_.Advance(1);
  ToolMouseMove(0, P(102, 102));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kDraggingObjects);
  ToolMouseUp(0, P(102, 102));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
}

// The point lies inside both rectangles, so only their size decides the outcome. The drag starts 4
// pixels from it on each axis, which is far enough for the press to begin a marquee and not to
// grab the point.
TEST_F(ArrowToolTest, AMarqueeSelectsFromEightPixels) {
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

// The lines follow y = 140 + (x - 100) / 10 and y = 160 - (x - 100) / 10, which meet at (200,
// 150). At x = 198 they pass at 149.8 and 150.2, so the click is near both; the new point must sit
// on the crossing, not where the click was.
TEST_F(ArrowToolTest, APressOnACrossingMakesTheIntersectionPoint) {
  Construct(Method::kLine, {Point(100, 140), Point(300, 160)});
  Construct(Method::kLine, {Point(100, 160), Point(300, 140)});
  // Remembered so that a changed last object proves the click constructed something.
  GObj* last = CurrentSketch()->lastObject;
  Click(198, 150);
  GObj* made = CurrentSketch()->lastObject;
  ASSERT_NE(made, last);
  EXPECT_EQ(made->constraintIndex, Method::kStraightIntersection);
  EXPECT_NEAR(At(made).x, 200, 1e-9);
  EXPECT_NEAR(At(made).y, 150, 1e-9);
  EXPECT_EQ(Selection(), std::vector<GObj*>{made});
}

// The planted value 77 shows whether a move was processed, since a processed one writes 1 over it.
// Raising the frame counter stands for a motion step, after which objects may have moved under a
// pointer that has not, so the same position has to be tested again.
TEST_F(ArrowToolTest, RepeatedMovesAreProcessedOnlyAfterAMotionStep) {
  GObj* p = Point(100, 100);
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 1);
  SetHoverKind(77);
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 77) << "an identical move does nothing";
  ++CurrentSketch()->motion.frameCounter;
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 1);
  (void)p;
}

// A selected point is deselected on release, not on press, because the press might still become a
// drag. So a can only lose its selection at the second press if that press first finishes the
// first one. The second click, in empty space, then clears b.
TEST_F(ArrowToolTest, APressWhileTheButtonIsDownFirstReleases) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Select({a, b});
  ToolMouseDown(0, P(100, 100));  // a click on a selected point: the release deselects it
  ToolMouseDown(0, P(150, 250));  // the lost release runs first
  EXPECT_FALSE(Selected(a));
  ToolMouseUp(0, P(150, 250));
  EXPECT_TRUE(Selection().empty());
}

// The click leaves a gesture made with the translate arrow, then the tool changes before the
// double click arrives. The double click is taken as a first press: it selects the point at once
// and waits for a release, after which the drag mode reads 1 for the rotate arrow.
TEST_F(ArrowToolTest, ADoubleClickAfterAToolChangeActsAsAPress) {
  GObj* a = Point(100, 100);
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
  // Hover texts reach the host from an idle task, so idle turns must run after the move before
  // anything can be read. The limit of 10 keeps a task that stays queued from hanging the test,
  // and the last text received is the one on show.
  const auto shownAt = [&](int x, int y) {
    host.statusTexts.clear();
    ToolMouseMove(0, P(x, y));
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
  // One pixel aside from the previous hover: at (100, 100) the move would be identical and
  // ignored, and the hint would not follow the new selection.
  EXPECT_EQ(shownAt(101, 100), u"Drag or Deselect this Point");
  EXPECT_EQ(shownAt(199, 250), u"Click to construct the intersection");
  // Over empty space the status line falls back to the selection phrase, which comes from the
  // census, so the census must be taken after the selection changes and before the hover.
  TakeSelectionCensus();
  EXPECT_EQ(shownAt(150, 20), u"Selected: Point 1");
  EXPECT_EQ(CurrentHoverKind(), 0);
}

// --- the other tools, buttons, plot ends and double clicks, with the handlers recorded ---

std::vector<std::string>* gHandled = nullptr;
int gEditorOpens = 0;  // the text tool's next double click opens an editor
int gDataTable = 0;
// The handlers are lambdas without captures and reach the log through this global. It must be set
// before one of them runs; ToolHandlersTest points it at its own vector.
void Handled(std::string what) { gHandled->push_back(std::move(what)); }

// Starts from an empty table, unlike RecordingLinks, so that a tool's events end up in the log and
// not in real handlers. Most entries only log, while the few that return a value steer the
// dispatcher.
ToolHandlerOps RecordingHandlers() {
  ToolHandlerOps ops{};
  ops.EditorPress = [](uint8_t, uint32_t) { Handled("editor press"); };
  ops.TextPress = [](uint8_t, uint32_t) { Handled("text press"); };
  ops.TextHover = [](uint8_t, uint32_t) { Handled("text hover"); };
  ops.TextMove = [](InteractionState, uint8_t, uint32_t) { Handled("text move"); };
  ops.TextEnd = [](InteractionState, int release, uint8_t) { Handled(release ? "text release" : "text cancel"); };
  ops.TextDoubleClick = [](uint8_t, uint32_t) {
    Handled("text double click");
    // Hands out the flag once and clears it, so a test that sets it to 1 gets 1 from the first
    // double click and 0 from a second.
    return std::exchange(gEditorOpens, 0);
  };
  // Places a balloon over everything from x = 350 rightwards. Tests that press at 100 to 300 miss
  // it, and one at (360, 100) hits it.
  ops.InfoBalloonAt = [](uint32_t point, int) { return UnpackPoint(point).x >= 350 ? 1 : 0; };
  ops.InfoPress = [](GObj* object, int event) {
    Handled("info press " + std::to_string(event) + (object ? " on object" : ""));
  };
  ops.InfoHover = [](GObj*, uint32_t) { Handled("info hover"); };
  ops.InfoMove = [](uint8_t, uint32_t) { Handled("info move"); };
  ops.InfoEnd = [](int release, uint8_t) { Handled(release ? "info release" : "info cancel"); };
  ops.MarkerHover = [](uint8_t, uint32_t) { Handled("marker hover"); };
  ops.ResetTickMarkCount = [] { Handled("tick marks reset"); };
  ops.BeginCustomToolTracking = [](Sketch*) {
    Handled("custom tracking");
    // An arbitrary value that the tool selection test looks for, to show that this result is
    // passed back to the caller.
    return 7;
  };
  ops.OpenParameterDialog = [](GObj*) { Handled("parameter dialog"); };
  ops.EditCalculation = [](int function) { Handled(function ? "edit function" : "edit calculation"); };
  ops.ChangeTableRows = [](GObj*, int removeLast) {
    Handled(removeLast ? "remove row" : "add row");
    return 1;
  };
  ops.IsDataTable = [](const GObj*) { return gDataTable; };
  return ops;
}

// Copies the installed links and replaces two, so the other commands keep working while a beep or
// the label dialog becomes a log entry.
CommandLinkOps RecordingLinks() {
  CommandLinkOps ops = InstalledCommandLinkOps();
  ops.Beep = [] { Handled("beep"); };
  ops.RunLabelProperties = [](void*) {
    Handled("label properties");
    return 1;
  };
  return ops;
}

// Lets an object stand for one of another class (with that class's row a copy of its own) for the scope.
class StandIn {
 public:
  // The old class and genus are saved, and the row installed, before the body changes the object.
  // The destructor undoes this in reverse: its body restores the object first and row_ goes
  // afterwards, so the object never carries the borrowed class without its row.
  StandIn(GObj* object, uint32_t objectClass, GenusIndex genus, GObjClass row)
      : object_(object), class_(object->classIndex), genus_(object->genus), row_(objectClass, row) {
    object->classIndex = objectClass;
    object->genus = genus;
  }
  ~StandIn() {
    object_->classIndex = class_;
    object_->genus = genus_;
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  GObj* object_;
  uint32_t class_;
  GenusIndex genus_;
  GObjClassRowInstaller row_;
};

// Adds logging to the arrow fixture. The log pointer is cleared in the destructor body and the
// installers end before the base destructor aborts a pending gesture, so that abort does not reach
// the recording handlers with a null log.
class ToolHandlersTest : public ArrowToolTest {
 protected:
  ToolHandlersTest() {
    gHandled = &handled_;
    gEditorOpens = 0;
    gDataTable = 0;
  }
  ~ToolHandlersTest() override { gHandled = nullptr; }
  // Hover, press, a pressed move and a release.
  static void Gesture(int x0, int y0, int x1, int y1, uint8_t flags = 0) {
    ToolMouseMove(flags, P(x0, y0));
    ToolMouseDown(flags, P(x0, y0));
    ToolMouseMove(flags, P(x1, y1));
    ToolMouseUp(flags, P(x1, y1));
  }

  std::vector<std::string> handled_;
  ToolHandlerOpsInstaller handlers_{RecordingHandlers()};
  CommandLinkOpsInstaller links_{RecordingLinks()};
};

TEST_F(ToolHandlersTest, TheOtherToolsGetTheirPressesHoversMovesAndEnds) {
  struct Case {
    int32_t tool;
    uint8_t flags;
    std::vector<std::string> handled;
  };
  const Case cases[] = {
      {ToolType::kText, 0, {"text hover", "text press", "text hover"}},
      {ToolType::kInformation, 0, {"info hover", "info press 1 on object", "info move", "info release", "info hover"}},
      {ToolType::kInformation,
       kEventShift,
       {"info hover", "info press 2 on object", "info move", "info release", "info hover"}},
      {ToolType::kMarker, 0, {"marker hover", "marker hover", "marker hover"}},
  };
  Point(100, 100);
  for (const Case& c : cases) {
    handled_.clear();
    // Stores the type directly, since SelectTool would add "tick marks reset" to the log for the
    // marker.
    StoreToolType(c.tool);
    // For the information tool a plain press arrives as event 1 and a Shift press as event 2, and
    // the release is followed by a fresh hover.
    Gesture(100, 100, 130, 100, c.flags);
    EXPECT_EQ(handled_, c.handled) << "tool " << c.tool;
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  }
}

TEST_F(ToolHandlersTest, ACaptionBeingEditedTakesThePressAndTheHoverSaysWhereAClickGoes) {
  vmrtest::RecordingHost host;
  TextServiceOps text = InstalledTextServiceOps();
  text.TextEditorRect = [](Rect16* rect) {
    *rect = {100, 100, 200, 140};
    return 1;
  };
  TextServiceOpsInstaller editor(text);
  struct Case {
    int x, y;
    int32_t hoverKind;
    std::u16string shown;
  };
  const Case cases[] = {
      {150, 120, 12, u"(nothing)"},  // inside the box the text is edited
      {96, 98, 12, u"(nothing)"},    // the box grows by 5 pixels left and right, 3 above and below
      {94, 120, 0, u"Click to stop editing text"},
      {203, 140, 0, u"Drag to change this caption\u2019s margin"},
      {300, 250, 0, u"Click to stop editing text"},
  };
  // A non-null editor marks a caption as being edited. It is set back to null below, before the
  // host it points to goes out of scope and before the fixture's teardown.
  CurrentSketch()->textEditor = &host;
  for (const Case& c : cases) {
    host.statusTexts.clear();
    ToolMouseMove(0, P(c.x, c.y));
    for (int i = 0; i < 10 && RunIdleTasks(); ++i) {
    }
    EXPECT_EQ(CurrentHoverKind(), c.hoverKind) << c.x << "," << c.y;
    const std::u16string shown = host.statusTexts.empty() ? u"(nothing)" : host.statusTexts.back();
    // With hover kind 12 the shown column is not compared; it is enough that the hint to stop
    // editing is absent. The other rows must match exactly. At x = 94 the pointer is 6 pixels left
    // of the box, just past the 5-pixel border, while x = 203 is 3 pixels past the right edge and
    // reaches the margin.
    if (c.hoverKind) {
      EXPECT_NE(shown, u"Click to stop editing text") << c.x << "," << c.y;
    } else {
      EXPECT_EQ(shown, c.shown) << c.x << "," << c.y;
    }
  }
  // The arrow tool is current, yet the press inside the box goes to the editor, and the release
  // adds no entry.
  ToolMouseDown(0, P(150, 120));
  ToolMouseUp(0, P(150, 120));
  CurrentSketch()->textEditor = nullptr;
  EXPECT_EQ(handled_, std::vector<std::string>{"editor press"});
}

// Notes, for each context menu opened, whether it is the object menu (it carries the colour submenu).
class ContextMenuHost : public vmrtest::RecordingHost {
 public:
  // Notes the menu before handing over to the base host, whose answer is returned unchanged, so
  // recording does not affect which command is chosen.
  int TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t point, uint32_t* command) override {
    bool object = false;
    for (const MenuItem& item : menu->items) object = object || item.kind == MenuItemKind::kPopup;
    menus.push_back(object ? "object menu" : "empty menu");
    return RecordingHost::TrackPopupMenuAtSketchPoint(menu, point, command);
  }
  std::vector<std::string> menus;
};

TEST_F(ToolHandlersTest, ARightClickSelectsWhatItHitsAndOpensTheMenuForIt) {
  ContextMenuHost host;
  CommandLayerScope layer;
  MenuSupportScope menus;
  ASSERT_EQ(ApplyMenuDescription(nullptr), kMenuBuilt);
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  Select({b});
  ToolMouseDown(kEventContext, P(100, 100));
  EXPECT_EQ(Selection(), std::vector<GObj*>{a}) << "without Shift the hit replaces the selection";
  ToolMouseDown(kEventContext | kEventShift, P(200, 100));
  EXPECT_TRUE(Selected(a) && Selected(b)) << "with Shift it is added";
  ToolMouseDown(kEventContext, P(150, 250));
  EXPECT_EQ(Selection().size(), 2u) << "empty space keeps the selection";
  ToolMouseDown(kEventContext, P(360, 100));  // on an information balloon
  // Four presses give three menus: the one on the balloon opens none. The press in empty space
  // gets the empty menu although two objects are selected.
  EXPECT_EQ(host.menus, (std::vector<std::string>{"object menu", "object menu", "empty menu"}));
  // These presses get no release, so the button must not count as down, or the next press would be
  // taken for one that follows a lost release.
  EXPECT_FALSE(CurrentInteraction().buttonDown);
}

// The sketch itself serves as the custom tool. Choosing the text tool lets go of it and logs
// nothing; only the marker resets the tick marks, so the log holds two entries for three choices.
TEST_F(ToolHandlersTest, ChoosingToolsResetsTickMarksAndSelectsCustomTools) {
  Sketch* tool = CurrentSketch();
  EXPECT_EQ(SelectCustomToolTool(tool), 7) << "the custom tool's tracking gives the result";
  EXPECT_EQ(CurrentToolType(), ToolType::kCustomTool);
  EXPECT_EQ(CustomToolInUse(), tool);
  EXPECT_EQ(CurrentHoverKind(), 8);
  SelectTool(ToolType::kText);
  EXPECT_EQ(CustomToolInUse(), nullptr);
  SelectTool(ToolType::kMarker);
  EXPECT_EQ(handled_, (std::vector<std::string>{"custom tracking", "tick marks reset"}));
}

// All presses share one position, so only the memo and the order of presses matter. The third
// press asks about another refusal and replaces the memory; the fourth reports none, which breaks
// the chain, so the fifth counts as a first refusal again.
TEST_F(ToolHandlersTest, ARefusalIsShownOnlyWhenTheSamePressIsRepeated) {
  Click(150, 250);
  EXPECT_FALSE(NoteRepeatedRefusal(RepeatMemo::kFixedUnitAxis)) << "the first press only remembers it";
  Click(150, 250);
  EXPECT_TRUE(NoteRepeatedRefusal(RepeatMemo::kFixedUnitAxis));
  Click(150, 250);
  EXPECT_FALSE(NoteRepeatedRefusal(RepeatMemo::kMergedText)) << "another refusal";
  Click(150, 250);
  Click(150, 250);  // a press without refusal between
  EXPECT_FALSE(NoteRepeatedRefusal(RepeatMemo::kMergedText));
}

TEST_F(ToolHandlersTest, AButtonActsOnlyWhenReleasedOverIt) {
  std::vector<GObj*> performed;
  // A static local can be used by the lambda below without a capture. It is assigned in a separate
  // statement because its initialiser runs once per process, and a repeated run needs the address
  // of the new vector.
  static std::vector<GObj*>* gPerformed = nullptr;
  gPerformed = &performed;
  MotionServiceOps motion = InstalledMotionServiceOps();
  motion.PressButton = [](GObj* button) { gPerformed->push_back(button); };
  MotionServiceOpsInstaller recording(motion);
  vmrtest::FixtureBoxes boxes;
  // The box runs from x = 80 to 140. Presses at 100 hit the face, 83 and 84 fall on the strip at
  // its left, and 160 is off the button altogether.
  GObj* button = vmrtest::MakeFixtureButton({80, 90, 140, 110}, 0x0000FF);
  DragFrom(100, 100, 100, 100);
  EXPECT_EQ(performed, std::vector<GObj*>{button});
  ToolMouseDown(0, P(100, 100));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kButtonPress);
  EXPECT_TRUE(button->hotFlags & kHotFlagInverted) << "the pressed look";
  ToolMouseMove(0, P(160, 100));
  EXPECT_FALSE(button->hotFlags & kHotFlagInverted) << "off the button";
  ToolMouseUp(0, P(160, 100));
  ToolMouseDown(0, P(100, 100));
  AbortInteraction();
  EXPECT_FALSE(button->hotFlags & kHotFlagInverted);
  EXPECT_EQ(performed.size(), 1u) << "a release off the button and a cancel press nothing";
  EXPECT_TRUE(Selection().empty()) << "pressing a button selects nothing";
  // Beside its face, on its strip, a click selects the button and presses nothing.
  Click(83, 100);
  EXPECT_EQ(Selection(), std::vector<GObj*>{button});
  EXPECT_EQ(performed.size(), 1u);
  ToolMouseDown(0, P(100, 100));
  ToolMouseMove(0, P(84, 100));
  EXPECT_FALSE(button->hotFlags & kHotFlagInverted) << "moved off the face onto the strip";
  ToolMouseUp(0, P(84, 100));
  EXPECT_EQ(performed.size(), 1u);
  gPerformed = nullptr;
}

// The drag record is returned by pointer and used until the drag ends, so it lives outside the
// lambda that hands it out. The steps outlast a run for the same reason and are cleared at the
// start of the test.
struct EndDragLog {
  EndHandleDrag drag;
  std::vector<std::string> steps;
};
EndDragLog gEndDrag;

TEST_F(ToolHandlersTest, APlotEndIsDraggedByItsHandle) {
  gEndDrag.steps.clear();
  gEndDrag.drag = {[](EndHandleDrag*, int16_t x, int16_t y) {
                     gEndDrag.steps.push_back("move " + std::to_string(x) + "," + std::to_string(y));
                   },
                   [](EndHandleDrag*) { gEndDrag.steps.push_back("end"); }};
  GObjClass row = GObjClassOf(ObjClass::kPoint);
  // Only x up to 101 counts as the handle, here end 2. The later move to x = 120 is past it and
  // still reaches the drag, so once begun the drag no longer depends on this hit test.
  row.EndHandleAt = [](const GObj*, int16_t x, int16_t) { return x <= 101 ? 2 : 0; };
  row.BeginEndHandleDrag = [](GObj*, int end, int16_t x, int16_t y) {
    gEndDrag.steps.push_back("begin " + std::to_string(end) + " at " + std::to_string(x) + "," + std::to_string(y));
    return &gEndDrag.drag;
  };
  GObj* plot = Point(100, 100);
  StandIn standIn(plot, ObjClass::kPlot, Genus::kFunctionPlot, row);
  ToolMouseMove(0, P(100, 100));
  EXPECT_EQ(CurrentHoverKind(), 2) << "over the handle";
  ToolMouseDown(0, P(100, 100));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kDraggingPlotEnd);
  ToolMouseMove(0, P(120, 90));
  ToolMouseUp(0, P(120, 90));
  EXPECT_EQ(gEndDrag.steps, (std::vector<std::string>{"begin 2 at 100,100", "move 120,90", "end"}));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  EXPECT_EQ(At(plot).x, 100) << "the object itself is not dragged";
}

TEST_F(ToolHandlersTest, ADoubleClickOpensWhatTheObjectIsEditedWith) {
  struct Case {
    uint32_t objectClass;
    GenusIndex genus;
    uint8_t flags;
    int dataTable;
    int editorOpens;
    std::vector<std::string> handled;
  };
  // Class and genus together choose the editor: the same calculation class leads to three
  // different ones, and a caption with a measure's genus opens none. When the text handler answers
  // 1 it is called a second time, hence the doubled entry.
  const Case cases[] = {
      {ObjClass::kCalculation, Genus::kParameter, 0, 0, 0, {"parameter dialog"}},
      {ObjClass::kCalculation, Genus::kFunction, 0, 0, 0, {"edit function"}},
      {ObjClass::kCalculation, Genus::kValueMeasurement, 0, 0, 0, {"edit calculation"}},
      {ObjClass::kTable, Genus::kTable, 0, 1, 0, {"add row"}},
      {ObjClass::kTable, Genus::kTable, kEventShift, 1, 0, {"beep"}},  // fewer than 4 rows
      {ObjClass::kTable, Genus::kTable, 0, 0, 0, {"beep"}},            // not made by Add Table Data
      {ObjClass::kCaption, Genus::kCaption, 0, 0, 1, {"text double click", "text double click"}},
      {ObjClass::kCaption, Genus::kCaption, 0, 0, 0, {"text double click"}},
      {ObjClass::kCaption, Genus::kAnalyticMeasure, 0, 0, 0, {}},
  };
  GObj* object = Point(100, 100);
  for (const Case& c : cases) {
    // Lives for one round, so the object is a plain point again before the next case dresses it
    // up. The borrowed row is the point's, which keeps it hit at (100, 100) whatever class it
    // claims.
    StandIn standIn(object, c.objectClass, c.genus, GObjClassOf(ObjClass::kPoint));
    gDataTable = c.dataTable;
    gEditorOpens = c.editorOpens;
    handled_.clear();
    // Without this the click would deselect an object left selected by the round before, and the
    // check for calculations would start from the wrong state.
    DeselectAll();
    Click(100, 100, c.flags);
    ToolDoubleClick(c.flags | kEventDoubleClickPress, P(100, 100));
    ToolMouseUp(c.flags, P(100, 100));
    EXPECT_EQ(handled_, c.handled) << "class " << c.objectClass << " genus " << ToU32(c.genus);
    if (c.objectClass == ObjClass::kCalculation) {
      EXPECT_TRUE(Selected(object));
    }
  }
}

// The return value tells whether the pointer is over the window during a drag; the target is
// separate and may be null with a result of 1. Leaving the window must also take the highlight off
// the last target.
TEST_F(ToolHandlersTest, ADragOverHighlightsThePointUnderItAndTheTickFollowsIt) {
  GObj* a = Point(100, 100);
  GObj* target = nullptr;
  ASSERT_EQ(BeginOleDragOver(CurrentSketch()), 1);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kOleDragOver);
  EXPECT_EQ(HitTestOleDragOver(P(100, 100), 0, &target), 1);
  EXPECT_EQ(target, nullptr) << "no target unless one is wanted";
  EXPECT_EQ(HitTestOleDragOver(P(100, 100), 1, &target), 1);
  EXPECT_EQ(target, a);
  EXPECT_TRUE(a->hotFlags & kHotFlagHot);
  EXPECT_EQ(HitTestOleDragOver(P(450, 100), 1, &target), 0) << "outside the window";
  EXPECT_FALSE(a->hotFlags & kHotFlagHot);
  EXPECT_EQ(HitTestOleDragOver(P(200, 150), 1, &target), 1);
  EXPECT_EQ(target, nullptr);
  // The point moves under the pointer held still: the tick's test finds it.
  SetPointPosition(a, 200, 150, 1, nullptr, 0);
  // Takes no position: it tests the last one again, (200, 150), where the point has just been put.
  EXPECT_EQ(RepeatOleDragOverHit(), 1);
  EXPECT_EQ(OleDragOverTarget(), a);
  EXPECT_TRUE(a->hotFlags & kHotFlagHot);
  AbortInteraction();
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kOleDragOver) << "an abort leaves the drag alone";
  EndOleDragOver();
  EXPECT_FALSE(a->hotFlags & kHotFlagHot);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  EXPECT_EQ(HitTestOleDragOver(P(200, 150), 1, &target), 0) << "only while the drag is over";
  // Another interaction refuses it.
  ToolMouseDown(0, P(200, 150));
  // The point now lies at (200, 150), so the press is on an object and still pending. The refusal
  // must leave that press as it was; the fixture's teardown aborts it.
  EXPECT_EQ(BeginOleDragOver(CurrentSketch()), 0);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kPressedOnObject);
}

// A shown label "A" of a point at (100, 100) covers (108, 105) to (118, 120) on the fake port.
class LabelDoubleClickTest : public ToolHandlersTest {
 protected:
  LabelDoubleClickTest() { sketch_.sketch()->preferences.italicLabels = 0; }
  // Frees the label text while the text services and the port still exist, since members are
  // destroyed after this body and the sketch later still.
  ~LabelDoubleClickTest() override {
    for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) FreeLabelTextRecord(&o->label);
  }

  TextServicesScope text_;
  vmrtest::FakeTextPort port_;
};

TEST_F(LabelDoubleClickTest, ADoubleClickOnALabelOpensItsProperties) {
  GObj* p = Point(100, 100);
  SetGivenLabel(p, u"A", 0);
  ASSERT_EQ(UpdateObjectLabel(p, 1, nullptr, 1), 0);
  // The position (113, 112) is inside the label's box and well off the point itself, so the double
  // click is on the label. The second round differs only in the double click at x = 140, past the
  // box's right edge at 118: an earlier click on the label is not enough.
  Click(113, 112);
  ToolDoubleClick(kEventDoubleClickPress, P(113, 112));
  ToolMouseUp(0, P(113, 112));
  EXPECT_EQ(handled_, std::vector<std::string>{"label properties"});
  handled_.clear();
  Click(113, 112);
  ToolDoubleClick(kEventDoubleClickPress, P(140, 112));  // off the label: a press in empty space
  ToolMouseUp(0, P(140, 112));
  EXPECT_TRUE(handled_.empty());
}

}  // namespace arrow_tool_test
