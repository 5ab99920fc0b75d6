#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/measurement_display.h"
#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_layer_internal.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/tools/interaction_state.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/tick_marks.h"
#include "model/engine_state.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/heap_failures.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_tables.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace command_actions_test {

// These numbers are the key to a command: binding, slot lookup and execution all take the kind. A
// test for another kind needs its constant bound in a SetUp before it can run the command.
constexpr int kSegmentKind = 3;
constexpr int kTraceKind = 28;
constexpr int kDeleteKind = 31;
constexpr int kUndoKind = 24;
constexpr int kQuitKind = 15;
constexpr int kLibraryKind = 17;
constexpr int kHideKind = 21;
constexpr int kShowHiddenKind = 22;
constexpr int kSelectAllKind = 47;
constexpr int kSelectParentsKind = 48;
constexpr int kSelectChildrenKind = 49;
constexpr int kSplitMergeKind = 26;
constexpr int kBringToFrontKind = 127;
constexpr int kSendToBackKind = 128;
constexpr int kCropPictureKind = 138;
constexpr int kFunctionFromDrawingKind = 145;
// The marker ends: crossbar, open, hollow and solid arrow, forward and backward.
constexpr int kFirstMarkerEndKind = 139;
constexpr int kMarkKind = 14;

// A host that answers the collection-code question with a set code and records the code it was offered.
class LibraryHost : public RecordingHost {
 public:
  // The offered code is recorded before the answer is decided, so a cancelled question is recorded
  // too; on a cancel the caller's string is left untouched.
  bool AskCollectionCode(std::u16string* code) override {
    offered.push_back(*code);
    if (!answerCode) return false;
    *code = typed;
    return true;
  }
  std::vector<std::u16string> offered;
  std::u16string typed;
  bool answerCode = true;
};

// The links the commands opened, and the result they get.
struct OpenedLinks {
  std::vector<std::u16string> links;
  ResultCode result = kResultOk;
};
// The link operation is a plain function pointer, so its lambda can't capture the test's local
// record and reaches it through this pointer. It has to be set before the command runs and cleared
// before the record goes out of scope.
OpenedLinks* gOpened = nullptr;

class CommandActionsTest : public InteractTest {
 protected:
  // The slots share one menu position and item id, because the tests find them by kind and don't
  // use the menu.
  void SetUp() override {
    ActivateCurrentSketch();
    for (int kind : {kSegmentKind, kTraceKind, kDeleteKind, kUndoKind, kQuitKind, kLibraryKind, kHideKind,
                     kShowHiddenKind, kSelectAllKind, kSelectParentsKind, kSelectChildrenKind, kBringToFrontKind,
                     kSendToBackKind, kSplitMergeKind, kCropPictureKind, kFunctionFromDrawingKind})
      BindCommandSlot(0, 0, kFirstMenuItemId, kind);
    // The six marker ends are consecutive kinds: offsets 0 to 3 are the end styles and 4 and 5 the
    // two directions, so tests address them as an offset from the first.
    for (int kind = kFirstMarkerEndKind; kind < kFirstMarkerEndKind + 6; ++kind)
      BindCommandSlot(0, 0, kFirstMenuItemId, kind);
    BindCommandSlot(0, 0, kFirstMenuItemId, kMarkKind);
  }

  // The selection list starts at the object selected last, so each one is inserted at the front to
  // get the order of selection back. Selecting a, b, c links c, b, a and returns a, b, c.
  static std::vector<GObj*> Selection(const Sketch* sketch) {
    std::vector<GObj*> selected;
    for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) selected.insert(selected.begin(), o);
    return selected;
  }

  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
};

// Each point is joined to the next and the last back to the first, giving ab, bc and ca in that
// order. The three segments are one undo step, so a single undo leaves just the points.
TEST_F(CommandActionsTest, SegmentJoinsThreePointsInARingInOneStep) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(0, 40);
  Select({a, b, c});
  ASSERT_EQ(ExecuteCommandKind(kSegmentKind), 1);
  std::vector<std::vector<GObj*>> made;
  for (GObj* o : sketch_.ListOrder())
    if (o->constraintIndex == Method::kSegment) made.push_back(Parents(o));
  EXPECT_EQ(made, (std::vector<std::vector<GObj*>>{{a, b}, {b, c}, {c, a}}));
  EXPECT_EQ(UndoDepth(), 1);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(sketch_.ListOrder(), (std::vector<GObj*>{a, b, c}));
}

// Closing the ring with two points would give ab and ba, the same segment twice, so two points
// make a single one and the list holds three objects.
TEST_F(CommandActionsTest, SegmentBetweenTwoPointsMakesOne) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  Select({a, b});
  ASSERT_EQ(ExecuteCommandKind(kSegmentKind), 1);
  const std::vector<GObj*> list = sketch_.ListOrder();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(Parents(list[2]), (std::vector<GObj*>{a, b})) << "from the point selected first";
}

// The command doesn't flip each object by itself. If some selected object is untraced, all are
// turned on; when all are traced, all are turned off. Here bc starts on and ab off, so the first
// run leaves both on.
TEST_F(CommandActionsTest, TraceTurnsAMixedSelectionOnThenOff) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(0, 40);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* bc = Construct(Method::kSegment, {b, c});
  bc->traced = 1;
  Select({ab, bc});
  ASSERT_EQ(ExecuteCommandKind(kTraceKind), 1);
  EXPECT_EQ(ab->traced, 1);
  EXPECT_EQ(bc->traced, 1);
  ASSERT_EQ(ExecuteCommandKind(kTraceKind), 1);
  EXPECT_EQ(ab->traced, 0);
  EXPECT_EQ(bc->traced, 0);
}

// The segment can't exist without its parent, so it is deleted with the point though it wasn't
// selected. The deletion is one step: after a single undo there is no entry left to undo.
TEST_F(CommandActionsTest, DeletingAPointTakesItsSegmentAndUndoBringsBothBack) {
  GObj* a = Point(5, 7);
  GObj* b = Point(30, 0);
  GObj* c = Point(0, 40);
  GObj* ab = Construct(Method::kSegment, {a, b});
  Select({a});
  ASSERT_EQ(ExecuteCommandKind(kDeleteKind), 1);
  EXPECT_EQ(sketch_.ListOrder(), (std::vector<GObj*>{b, c}));
  ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
  ResultCode none = kResultOk;
  EXPECT_EQ(GetUndoEntry(1, &none), nullptr);
  // Undone objects come back at the end of the list, parents first.
  EXPECT_EQ(sketch_.ListOrder(), (std::vector<GObj*>{b, c, a, ab}));
  // The old pointers are used again on purpose: undo brings back the same objects with their
  // geometry and parents, not copies.
  EXPECT_EQ(PointGeometryOf(a).position.x, 5);
  EXPECT_EQ(PointGeometryOf(a).position.y, 7);
  EXPECT_EQ(Parents(ab), (std::vector<GObj*>{a, b}));
}

TEST_F(CommandActionsTest, TheMarkerEndsFollowTheSelectedTickMarksAndChangeThemInOneStep) {
  const TickMarkData defaults = TickMarkDefaults();
  GObj* ab = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  std::vector<GObj*> ticks;
  for (int32_t style : {0, 2, 2}) {
    GObj* tick = Construct(Method::kTickMark, {ab});
    // The list's size before each insertion places the marks at 0.25, 0.5 and 0.75 along the
    // segment. The first has style 0, without arrows, and the other two share style 2.
    TickMarkData data = {0.25 * double(ticks.size() + 1), 1, style, 0, 0};
    GObjClassOf(ObjClass::kTickMark).InitData(tick, &data);
    RecomputeGObj(tick, nullptr, 0);
    ticks.push_back(tick);
  }
  // The check marks: the common end style and, of the arrows, the common direction.
  const auto checked = [](int kind) {
    // The slot's state follows the selection only when refreshed, so it is refreshed before being
    // read. The result is -1 for a disabled item, 10 for a checked one and 0 for an unchecked one.
    RefreshSlotNow(FindSlotOfKind(kind));
    SlotState state{};
    GetSlotState(FindSlotOfKind(kind), &state);
    return state.enabled ? state.style : -1;
  };
  Select({ticks[1], ticks[2]});
  EXPECT_EQ(checked(kFirstMarkerEndKind + 2), 10);
  EXPECT_EQ(checked(kFirstMarkerEndKind), 0);
  EXPECT_EQ(checked(kFirstMarkerEndKind + 5), 10) << "forward: not reversed";
  // Styles 0 and 2 together have no common end style, so the item for style 2 loses its check mark
  // but stays enabled.
  Select({ticks[0], ticks[1], ticks[2]});
  EXPECT_EQ(checked(kFirstMarkerEndKind + 2), 0);
  Select({ticks[0]});
  EXPECT_EQ(checked(kFirstMarkerEndKind + 4), -1) << "no arrows to turn";
  // A segment is not a tick mark, so with it alone selected even the first end style is disabled.
  Select({ab});
  EXPECT_EQ(checked(kFirstMarkerEndKind), -1);

  // The item at offset 3 gives style 3 to all three marks, whatever they had. It is one undo step,
  // and undoing it returns each mark to its own former style rather than to a common one.
  Select({ticks[0], ticks[1], ticks[2]});
  ASSERT_EQ(ExecuteCommandKind(kFirstMarkerEndKind + 3), 1);
  for (GObj* tick : ticks) EXPECT_EQ(TickMarkDataOf(tick).style, 3);
  EXPECT_EQ(UndoDepth(), 1);
  ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
  EXPECT_EQ(TickMarkDataOf(ticks[0]).style, 0);
  EXPECT_EQ(TickMarkDataOf(ticks[1]).style, 2);
  // The defaults read at the start are put back, so the style change can't reach later tests
  // through them.
  SetTickMarkDefaults(defaults);
}

// The marker's second parent is the vertex of the angle, so b at (100, 100) is what the mark
// reports at index 0. The general Mark command turns into Mark Angle because a marker is selected,
// which its parameter shows before it is run.
TEST_F(CommandActionsTest, MarkAngleOnAMarkerMarksItForRotations) {
  GObj* a = Point(110, 100);
  GObj* b = Point(100, 100);
  GObj* marker = Construct(Method::kSimpleAngleMarker, {a, b, Point(100, 90)});
  ASSERT_TRUE(marker->defined);
  Select({marker});
  EXPECT_EQ(Run(kMarkKind).parameter, uint32_t(MarkSlotIndex::kAngleMarker)) << "Mark Angle";
  ASSERT_EQ(ExecuteCommandKind(kMarkKind), 1);
  EXPECT_TRUE(IsMarkSet(MarkSlotIndex::kAngleMarker));
  EXPECT_EQ(GetMarkedObject(MarkSlotIndex::kAngleMarker, 0), b);
}

// The command is refused at two levels: the disabled slot runs nothing and gives 0, and the action
// called directly, past the slot, fails as well.
TEST_F(CommandActionsTest, NothingSelectedLeavesDeleteDisabled) {
  Point(0, 0);
  EXPECT_EQ(ExecuteCommandKind(kDeleteKind), 0);
  EXPECT_EQ(DeleteSelection(), kResultFailed);
  EXPECT_EQ(sketch_.ListOrder().size(), 1u);
}

// One press does one thing, tried in order: bring the toolbox's button in line, clear the
// selection, erase traces. So a toolbox change keeps the selection, and traces are erased just
// when nothing was selected. During an object drag the key does nothing.
TEST_F(CommandActionsTest, EscapeDoesTheFirstThingThatApplies) {
  struct Case {
    InteractionState state;
    int toolboxChanged;  // the toolbox's pressed button had to follow the tool
    bool selected;
    bool selectionKept;
    int erased;
  };
  const Case cases[] = {
      {InteractionState::kIdle, 0, true, false, 0},          {InteractionState::kIdle, 0, false, false, 1},
      {InteractionState::kIdle, 1, true, true, 0},           {InteractionState::kDraggingObjects, 0, true, true, 0},
      {InteractionState::kTrackingHover, 0, true, false, 0},
  };
  static int erased = 0;
  static int toolboxChanged = 0;
  // The installed operations are copied and one is replaced, so that the rest of the interaction
  // services keep working while the erasing is counted.
  InteractionServiceOps interaction = CommandLayerInteractionOps();
  interaction.EraseTracesCommand = [](int) { ++erased; };
  InteractionServiceOpsInstaller traces(interaction);
  CommandLinkOps links = {};
  links.SyncToolboxButton = [] { return toolboxChanged; };
  CommandLinkOpsInstaller toolbox(links);
  GObj* a = Point(0, 0);
  for (const Case& c : cases) {
    erased = 0;
    toolboxChanged = c.toolboxChanged;
    if (c.selected) {
      Select({a});
    } else {
      DeselectAll();
    }
    {
      // The interaction state is set for the key press alone; the next case's selecting and
      // deselecting happen outside it.
      InteractionStateScope state(c.state);
      EscapeKeyCommand();
    }
    EXPECT_EQ(sketch_.sketch()->selectionHead != nullptr, c.selected && c.selectionKept) << int(c.state);
    EXPECT_EQ(erased, c.erased) << int(c.state);
  }
  EXPECT_EQ(sketch_.ListOrder(), std::vector<GObj*>{a});
}

// The item follows the selection; running it does nothing and reports that nothing ran.
TEST_F(CommandActionsTest, AnUnregisteredActionRunsNothing) {
  GObj* a = Point(0, 0);
  Select({a});
  // The action is empty while this registrar lives. The slot's enabled state comes from the
  // selection, so the item still reads as enabled although running it gives 0.
  CommandActionRegistrar none(CommandActionIndex::kDelete, nullptr);
  EXPECT_EQ(RefreshSlotEnabled(FindSlotOfKind(kDeleteKind)), 1);
  EXPECT_EQ(ExecuteCommandKind(kDeleteKind), 0);
  EXPECT_EQ(sketch_.ListOrder(), std::vector<GObj*>{a});
}

// Quitting just leaves a request, with separate flags for saving and closing. The request is held
// outside the sketch, so it is cleared here or a later test would find it pending.
TEST_F(CommandActionsTest, QuitAsksTheApplicationToSaveAndEnd) {
  ASSERT_EQ(ExecuteCommandKind(kQuitKind), 1);
  int32_t save = 0, close = 0;
  EXPECT_TRUE(GetPendingQuit(&save, &close));
  EXPECT_EQ(save, 1);
  EXPECT_EQ(close, 1);
  ClearPendingQuit();
}

// The whole code must stay within one path segment, so the slash is escaped too: the space becomes
// %20, the slash %2F and the question mark %3F, while ü is escaped byte by byte from its UTF-8
// form as %C3%BC.
TEST_F(CommandActionsTest, TheOnlineLibraryOpensTheCodeAsOnePathSegment) {
  struct Case {
    ResultCode opened;
    bool kept;  // the code is offered the next time: only after the collection opened
    int alerts;
  };
  const Case cases[] = {{kResultOk, true, 0}, {kResultCancelled, false, 0}, {kResultFailed, false, 1}};
  for (const Case& c : cases) {
    // The last code is remembered between runs, so it is dropped first; otherwise the first
    // question could be offered a code from an earlier case.
    ForgetLastCollectionCode();
    LibraryHost host;
    host.typed = u"a b/\u00fc?";
    OpenedLinks opened;
    opened.result = c.opened;
    gOpened = &opened;
    CommandLinkOps links = {};
    links.OpenLink = [](const std::u16string& link, int) {
      gOpened->links.push_back(link);
      return gOpened->result;
    };
    CommandLinkOpsInstaller installed(links);
    ASSERT_EQ(ExecuteCommandKind(kLibraryKind), 1);
    // The second run is there to see what is offered: the typed code if the first opening
    // succeeded, an empty one if it was cancelled or failed. Each failed run shows an alert, so
    // two runs count double; a cancelled one shows none.
    ASSERT_EQ(ExecuteCommandKind(kLibraryKind), 1);
    gOpened = nullptr;
    ASSERT_EQ(opened.links.size(), 2u);
    EXPECT_EQ(opened.links[0], u"rdb://library.velmorand.org/trelvaxin/a%20b%2F%C3%BC%3F_index.rdb");
    EXPECT_EQ(host.offered, (std::vector<std::u16string>{u"", c.kept ? host.typed : u""}));
    EXPECT_EQ(host.dialogs.size(), static_cast<size_t>(2 * c.alerts));
  }
  ForgetLastCollectionCode();
}

// Hiding clears the selection and counts both objects as hidden. Showing them selects them again,
// and the command is then disabled as nothing is left to show.
TEST_F(CommandActionsTest, HideThenShowAllHiddenBringsTheObjectsBackSelected) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  Select({a, b});
  ASSERT_EQ(ExecuteCommandKind(kHideKind), 1);
  EXPECT_EQ(a->hiddenState, kHiddenByUser);
  EXPECT_EQ(b->hiddenState, kHiddenByUser);
  EXPECT_EQ(sketch_.sketch()->selectionHead, nullptr);
  EXPECT_EQ(sketch_.sketch()->hiddenCount, 2);
  ASSERT_EQ(ExecuteCommandKind(kShowHiddenKind), 1);
  EXPECT_EQ(a->hiddenState, kShown);
  EXPECT_EQ(b->hiddenState, kShown);
  EXPECT_EQ(Selection(sketch_.sketch()), (std::vector<GObj*>{a, b}));
  EXPECT_EQ(ExecuteCommandKind(kShowHiddenKind), 0) << "nothing is hidden any more";
  // Hide and Show All Hidden are separate steps, so the first undo hides the points again and the
  // second undoes the hiding itself.
  ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
  EXPECT_EQ(a->hiddenState, kHiddenByUser);
  ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
  EXPECT_EQ(a->hiddenState, kShown);
}

TEST_F(CommandActionsTest, SelectAllTakesTheObjectsOfTheToolsGenus) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* ab = Construct(Method::kSegment, {a, b});
  // The point is hidden directly, without a command, to show that selecting all passes over hidden
  // objects.
  GObj* hidden = Point(5, 5);
  hidden->hiddenState = kHiddenByUser;
  ASSERT_EQ(ExecuteCommandKind(kSelectAllKind), 1);
  EXPECT_EQ(Selection(sketch_.sketch()), (std::vector<GObj*>{a, b, ab}));
  DeselectAll();
  CommandLinkOps links = {};
  // The operation also supplies the genus to select. With segments asked for, the two points stay
  // out and just ab is taken, whereas without the operation the first run took every shown object.
  links.SelectAllEntry = [](int* text, GenusIndex* genus) {
    *text = 117;
    *genus = Genus::kSegment;
  };
  CommandLinkOpsInstaller segments(links);
  ASSERT_EQ(ExecuteCommandKind(kSelectAllKind), 1);
  EXPECT_EQ(Selection(sketch_.sketch()), std::vector<GObj*>{ab});
}

// An object is replaced by its relatives where it has some and otherwise stays selected: from a
// and c the children command gives ab in place of a and keeps c. The order of that result is left
// open, so the test looks for the members.
TEST_F(CommandActionsTest, SelectParentsAndChildrenReplaceEachObjectThatHasThem) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(0, 40);
  GObj* ab = Construct(Method::kSegment, {a, b});
  Select({ab});
  ASSERT_EQ(ExecuteCommandKind(kSelectParentsKind), 1);
  EXPECT_EQ(Selection(sketch_.sketch()), (std::vector<GObj*>{a, b}));
  Select({a, c});
  ASSERT_EQ(ExecuteCommandKind(kSelectChildrenKind), 1);
  const std::vector<GObj*> selected = Selection(sketch_.sketch());
  EXPECT_EQ(selected.size(), 2u);
  EXPECT_NE(std::find(selected.begin(), selected.end(), c), selected.end()) << "c has no children and stays";
  EXPECT_NE(std::find(selected.begin(), selected.end(), ab), selected.end());
}

// The ring lists interiors from back to front, and the order key grows towards the front. A
// command that would change nothing is disabled: both interiors selected leave none to pass, and
// the upper one is already in front.
TEST_F(CommandActionsTest, SendToBackMovesTheSelectedInteriorsBehindTheOthers) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(0, 40);
  GObj* lower = sketch_.AddInterior(0, {a, b, c});
  GObj* upper = sketch_.AddInterior(1, {a, b, c});
  // The ordering reads only the ring and the keys: the interiors count as drawn.
  lower->defined = upper->defined = 1;
  ASSERT_EQ(sketch_.RingOrder(1), (std::vector<GObj*>{lower, upper}));
  Select({lower, upper});
  EXPECT_EQ(ExecuteCommandKind(kSendToBackKind), 0) << "nothing unselected to move behind";
  Select({upper});
  EXPECT_EQ(ExecuteCommandKind(kBringToFrontKind), 0) << "already in front";
  ASSERT_EQ(ExecuteCommandKind(kSendToBackKind), 1);
  EXPECT_EQ(sketch_.RingOrder(1), (std::vector<GObj*>{upper, lower}));
  EXPECT_LT(upper->layerOrderKey, lower->layerOrderKey);
  EXPECT_EQ(ExecuteCommandKind(kSendToBackKind), 0);
  EXPECT_EQ(ExecuteCommandKind(kBringToFrontKind), 1);
  EXPECT_EQ(sketch_.RingOrder(1), (std::vector<GObj*>{lower, upper}));
}

// The point selected last survives the merge: with b selected before a, b goes and its segment bd
// starts at a. Splitting leaves a to the segment ac and gives bd a new point, so the list grows by
// one and b itself need not return.
TEST_F(CommandActionsTest, SplitMergeMergesTwoPointsAndSplitsThemAgain) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* ac = Construct(Method::kSegment, {a, Point(0, 50)});
  GObj* bd = Construct(Method::kSegment, {b, Point(100, 50)});
  Select({b, a});
  ASSERT_EQ(ExecuteCommandKind(kSplitMergeKind), 1);
  const std::vector<GObj*> merged = sketch_.ListOrder();
  EXPECT_EQ(std::find(merged.begin(), merged.end(), b), merged.end());
  EXPECT_EQ(Parents(bd)[0], a);
  Select({a});
  ASSERT_EQ(ExecuteCommandKind(kSplitMergeKind), 1);
  EXPECT_EQ(Parents(ac)[0], a);
  EXPECT_NE(Parents(bd)[0], a);
  EXPECT_EQ(sketch_.ListOrder().size(), merged.size() + 1);
}

TEST_F(CommandActionsTest, PageKeysStepThroughTheActiveDocumentAndBeepAtItsEnds) {
  SketchDocument* document = nullptr;
  ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  Sketch* pages[3] = {};
  for (Sketch*& page : pages) ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
  // The counter is static because the beep operation can't capture; it is reset here since a
  // static keeps its value if the test is repeated in one run.
  static int beeps = 0;
  beeps = 0;
  CommandLinkOps links = {};
  links.Beep = [] { ++beeps; };
  CommandLinkOpsInstaller installed(links);
  {
    // The scope ends before the document is destroyed, so that none of its pages is still the
    // current sketch at that point.
    CurrentSketchScope front(pages[0]);
    ActivateCurrentSketch();
    // Key 0 steps forward, 1 back, 2 goes to the last page and 3 to the first. From page 0 the
    // pages are 1, 2, 2, 0, 0, 1, 0, so the third and fifth keys don't move and each must beep
    // once.
    const std::pair<int, int> steps[] = {{0, 1}, {2, 2}, {0, 2}, {3, 0}, {1, 0}, {0, 1}, {1, 0}};
    int expectedBeeps = 0;
    for (const auto& [type, index] : steps) {
      const int before = FrontPageIndex(document);
      PageKeyCommand(type);
      if (index == before) ++expectedBeeps;
      EXPECT_EQ(FrontPageIndex(document), index) << "key " << type;
      EXPECT_EQ(beeps, expectedBeeps) << "key " << type;
    }
  }
  DestroySketchDocument(document);
}

// Pictures as the commands see them: a class row that draws selected (so that a new picture is selected),
// pictures of 100 by 80 pixels with their top-left corner at a point, and a crop that exists where the
// picture's and the polygon's bounds meet. The measurement and calculation kinds make the functions defined
// by pictures.
class PictureCommandsTest : public CommandActionsTest {
 protected:
  PictureCommandsTest() {
    // Members are initialised before this body runs, so pictureComputes_ is already in place for
    // these three methods when their operations are replaced.
    RegisterConstraintOperations(Method::kPictureAtCorner, ComputeCornerPicture, nullptr);
    RegisterConstraintOperations(Method::kCroppedPicture, ComputeCrop, nullptr);
    // The pictures here are stand-ins without images: a function made from one keeps the state its parents give
    // it instead of sampling (the calculations' tests read real pictures).
    RegisterConstraintOperations(
        Method::kDataDefinedFunction, [](GObj*, const GObjHandle*) {}, nullptr);
  }

  // The installed class row is copied and a single entry changed, so pictures keep the rest of
  // their class behaviour.
  static GObjClass PictureRow() {
    GObjClass row = GObjClassOf(ObjClass::kPicture);
    row.DrawSelected = DoNothing;
    return row;
  }
  // Without a corner the picture is undefined and its old bounds stay as they were. With one, the
  // bounds follow it: a corner at (10, 10) gives 10, 10, 110, 90.
  static void ComputeCornerPicture(GObj* picture, const GObjHandle* parents) {
    const GObj* corner = GObjOfHandle(parents[0]);
    picture->defined = corner != nullptr;
    if (!corner) return;
    const auto x = static_cast<int16_t>(PointGeometryOf(corner).position.x);
    const auto y = static_cast<int16_t>(PointGeometryOf(corner).position.y);
    picture->bounds = {x, y, static_cast<int16_t>(x + 100), static_cast<int16_t>(y + 80)};
  }
  static void ComputeCrop(GObj* crop, const GObjHandle* parents) {
    const GObj* picture = GObjOfHandle(parents[0]);
    const GObj* polygon = GObjOfHandle(parents[1]);
    // Both parents must exist and be defined before their bounds are compared, as an undefined
    // object's bounds mean nothing here. A defined crop takes the picture's whole bounds, since
    // the tests look at whether it exists and not at its shape.
    crop->defined =
        picture && polygon && picture->defined && polygon->defined && RectsOverlap(picture->bounds, polygon->bounds);
    if (crop->defined) crop->bounds = picture->bounds;
  }
  GObj* Picture(double x, double y) {
    GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kPictureAtCorner, Genus::kPicture, {Point(x, y)});
    RecomputeGObj(picture, nullptr, 0);
    return picture;
  }
  // A triangle from (x, y), made by the factory so that it has its vertex blocks.
  GObj* Triangle(double x, double y) {
    // The legs are 20 long. From (50, 40) the triangle lies inside a picture with its corner at
    // the origin, which is 100 by 80; from (300, 40) it misses it altogether. If the factory
    // fails, the null is returned for the caller to notice.
    ListOffset vertices = 0;
    for (GObj* p : {Point(x, y), Point(x + 20, y), Point(x, y + 20)}) ListHeapAppend(&vertices, p->handle);
    uint16_t status = 0;
    GObj* polygon = NewGObj(kShown, Method::kPolygon, vertices, nullptr, 0, 1, 0, &status);
    if (polygon) RecomputeGObj(polygon, nullptr, 0);
    return polygon;
  }
  // A marked coordinate system (the functions measure pictures in it).
  GObj* MarkedSystem() {
    GObj* system = sketch_.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kCoordinateSystem);
    MarkForTransform(MarkSlotIndex::kCoordinateSystem, system, nullptr, 0);
    return system;
  }

  // The objects and the undo log go while the kinds that free them are still installed (the sketch outlives
  // this fixture's scopes).
  void TearDown() override {
    Sketch* sketch = sketch_.sketch();
    CurrentSketchScope current(sketch);
    DeselectAll();
    DiscardUndoLog();
    // Going from the last object backwards frees objects before the earlier ones they were built
    // on. The link to the previous object is read first, because the object holding it is gone
    // after the call.
    for (GObj* object = sketch->lastObject; object;) {
      GObj* before = object->previous;
      DestroyGObj(object, 0, 1);
      object = before;
    }
    // The list ends are cleared so that the sketch, which is destroyed later, doesn't walk through
    // objects already freed.
    sketch->firstObject = sketch->lastObject = nullptr;
  }

  GObjClassRowInstaller pictures_{ObjClass::kPicture, PictureRow()};
  ScopedMethodOps pictureComputes_{Method::kPictureAtCorner, Method::kCroppedPicture, Method::kDataDefinedFunction};
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
};

// A question appears when the bounds don't meet and Shift isn't held; Shift counts as a Yes given
// in advance. A crop that comes out undefined is still made, but then its source stays visible and
// nothing is selected, so the user doesn't lose sight of the picture.
TEST_F(PictureCommandsTest, CropAsksOnlyWhenThePictureMissesThePolygonAndHidesTheSourceOfAShownCrop) {
  struct Case {
    const char* name;
    bool overlapping;
    bool shift;
    bool answer;  // Yes to the question
    bool asked;
    bool made;
  };
  const Case cases[] = {
      {"overlapping", true, false, true, false, true},
      {"overlapping with Shift", true, true, true, false, true},
      {"apart, answered No", false, false, false, true, false},
      {"apart, answered Yes", false, false, true, true, true},
      {"apart with Shift", false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.answer = c.answer;
    GObj* picture = Picture(0, 0);
    GObj* polygon = Triangle(c.overlapping ? 50 : 300, 40);
    // The polygon is selected first: the command puts the picture first all the same.
    Select({polygon, picture});
    const int depth = UndoDepth();
    SetShiftCommandState(c.shift ? 1 : 0);
    // The result is 1 in the declined case as well: the command ran and asked, even though it made
    // nothing.
    ASSERT_EQ(ExecuteCommandKind(kCropPictureKind), 1);
    SetShiftCommandState(0);
    ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(host.questions[0].title, u"Picture Problem");
      EXPECT_EQ(host.questions[0].buttonFlags, HostServices::kButtonsYesNo);
    }
    const std::vector<GObj*> crops = Made(Method::kCroppedPicture);
    // A No must leave no trace: the selection is the same and in the same order, and no undo step
    // is added.
    if (!c.made) {
      EXPECT_TRUE(crops.empty());
      EXPECT_EQ(Selection(sketch_.sketch()), (std::vector<GObj*>{polygon, picture}));
      EXPECT_EQ(UndoDepth(), depth);
      continue;
    }
    ASSERT_EQ(crops.size(), 1u);
    GObj* crop = crops[0];
    EXPECT_EQ(Parents(crop), (std::vector<GObj*>{picture, polygon}));
    EXPECT_EQ(crop->classIndex, ObjClass::kPicture);
    EXPECT_EQ(crop->defined, c.overlapping ? 1 : 0);
    EXPECT_EQ(picture->hiddenState, c.overlapping ? kHiddenByConstruction : kShown);
    EXPECT_EQ(Selection(sketch_.sketch()), c.overlapping ? std::vector<GObj*>{crop} : std::vector<GObj*>{});
    EXPECT_EQ(UndoDepth(), depth + 1);
    // One step takes back the crop and the hiding of its source.
    ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
    EXPECT_TRUE(Made(Method::kCroppedPicture).empty());
    EXPECT_EQ(picture->hiddenState, kShown);
  }
}

// Two pictures, a picture alone, and a third object beside a proper pair are all refused by the
// slot, so no crop is attempted and no question comes up.
TEST_F(PictureCommandsTest, CropNeedsOnePictureAndOnePolygon) {
  GObj* picture = Picture(0, 0);
  GObj* other = Picture(10, 10);
  GObj* polygon = Triangle(50, 40);
  const std::vector<std::vector<GObj*>> selections = {{picture, other}, {picture}, {picture, polygon, other}};
  for (const std::vector<GObj*>& selection : selections) {
    DeselectAll();
    for (GObj* o : selection) SelectGObj(o);
    EXPECT_EQ(ExecuteCommandKind(kCropPictureKind), 0);
  }
  EXPECT_TRUE(Made(Method::kCroppedPicture).empty());
}

TEST_F(PictureCommandsTest, FunctionFromDrawingAsksAboutASolidBorderAndMakesOneLabelledFunction) {
  struct Case {
    const char* name;
    int solidBorder;
    bool answer;
    bool made;
  };
  const Case cases[] = {
      {"shaped border", 0, false, true},
      {"solid border, answered Yes", 1, true, true},
      {"solid border, answered No", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.answer = c.answer;
    // Static, because the border operation is a plain function and can't capture the case; it is
    // set anew for each one.
    static int solid = 0;
    solid = c.solidBorder;
    PictureServiceOps pictures = InstalledPictureServiceOps();
    pictures.BorderIsSolidRectangle = [](const GObj*) { return solid; };
    PictureServiceOpsInstaller border(pictures);
    // Each case marks a coordinate system of its own. The function takes the one marked last as
    // its second parent, after the picture, which the check on the parents relies on.
    GObj* system = MarkedSystem();
    GObj* picture = Picture(0, 0);
    Select({picture});
    const int depth = UndoDepth();
    ASSERT_EQ(ExecuteCommandKind(kFunctionFromDrawingKind), 1);
    ASSERT_EQ(host.questions.size(), c.solidBorder ? 1u : 0u);
    if (c.solidBorder) {
      EXPECT_EQ(host.questions[0].title, u"Data-Defined Function");
    }
    const std::vector<GObj*> functions = Made(Method::kDataDefinedFunction);
    // Declining the question about the solid border adds no undo step and keeps the picture
    // selected.
    if (!c.made) {
      EXPECT_TRUE(functions.empty());
      EXPECT_EQ(UndoDepth(), depth);
      EXPECT_EQ(Selection(sketch_.sketch()), std::vector<GObj*>{picture});
      continue;
    }
    ASSERT_EQ(functions.size(), 1u);
    GObj* function = functions[0];
    EXPECT_EQ(function->classIndex, ObjClass::kCalculation);
    EXPECT_EQ(function->genus, Genus::kDataDefinedFunction);
    EXPECT_EQ(Parents(function), (std::vector<GObj*>{picture, system}));
    EXPECT_EQ(CalculationPartOf(function)->edit.count, 0) << "defined by data, not by an equation";
    EXPECT_EQ(LabelOf(function)->level, kLabelAutomatic);
    int length = 0;
    LabelText(LabelOf(function), &length);
    EXPECT_GT(length, 0);
    EXPECT_EQ(UndoDepth(), depth + 1);
    ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
    EXPECT_TRUE(Made(Method::kDataDefinedFunction).empty());
  }
}

// The functions are left in the sketch, so the second is made from the same picture and system
// while the first still exists, and the count must be i + 1. The picture is selected again each
// round because the command leaves its new function selected.
TEST_F(PictureCommandsTest, EachFunctionFromDrawingTakesTheNextLabel) {
  MarkedSystem();
  GObj* picture = Picture(0, 0);
  std::vector<std::u16string> labels;
  for (int i = 0; i < 2; ++i) {
    Select({picture});
    ASSERT_EQ(ExecuteCommandKind(kFunctionFromDrawingKind), 1);
    const std::vector<GObj*> functions = Made(Method::kDataDefinedFunction);
    ASSERT_EQ(functions.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(Selection(sketch_.sketch()), std::vector<GObj*>{functions.back()});
    int length = 0;
    const char16_t* text = LabelText(LabelOf(functions.back()), &length);
    labels.emplace_back(text, static_cast<size_t>(length));
  }
  EXPECT_NE(labels[0], labels[1]);
  EXPECT_FALSE(labels[0].empty());
}

TEST_F(PictureCommandsTest, ACommandShortOfMemoryLeavesTheSketchAsItWas) {
  MarkedSystem();
  GObj* picture = Picture(0, 0);
  GObj* polygon = Triangle(50, 40);
  struct Case {
    int kind;
    ConstraintIndex method;
    std::vector<GObj*> selection;
  };
  const Case cases[] = {{kCropPictureKind, Method::kCroppedPicture, {picture, polygon}},
                        {kFunctionFromDrawingKind, Method::kDataDefinedFunction, {picture}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int depth = UndoDepth();
    // The selection has to be restored before each run: without it the next run would find the
    // command disabled and would test nothing.
    const auto reselect = [&] {
      DeselectAll();
      for (GObj* o : c.selection) SelectGObj(o);
    };
    reselect();
    // The first function runs the command and reports whether the object was made; the second
    // checks the sketch after a run and prepares the next. A failed run must leave no object, a
    // visible picture and the old undo depth, so a crop can't have hidden its source halfway.
    const HeapFailureSweep sweep = SweepHeapFailures(
        400,
        [&](int) {
          ExecuteCommandKind(c.kind);
          return !Made(c.method).empty();
        },
        [&](int, bool succeeded) {
          if (succeeded) return;
          EXPECT_TRUE(Made(c.method).empty());
          EXPECT_EQ(picture->hiddenState, kShown);
          EXPECT_EQ(UndoDepth(), depth);
          // The next run starts with the reserve the shortage spent, as a command would after an idle turn.
          AllocateMemoryReserve();
          reselect();
        });
    EXPECT_TRUE(sweep.succeeded);
    // At least one run must have failed, otherwise the sweep proved nothing about shortages; at
    // least one must have succeeded, so that there is a step to undo below.
    EXPECT_GT(sweep.failedRuns, 0);
    ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
    EXPECT_EQ(picture->hiddenState, kShown);
  }
}

// The derivative command over functions typed as edit tokens, with the calculation kinds installed and the
// objects freed as for the picture commands.
class DerivativeCommandTest : public PictureCommandsTest {
 protected:
  static constexpr int kDefineDerivativeKind = 116;

  void SetUp() override {
    CommandActionsTest::SetUp();
    BindCommandSlot(0, 0, kFirstMenuItemId, kDefineDerivativeKind);
  }
  // A function of x made by the factory from its edit tokens.
  static GObj* Function(const std::vector<uint16_t>& tokens) {
    CalculationSpec spec{};
    if (!InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return nullptr;
    // The record starts with a token list of its own, which is freed before the test's list takes
    // its place. The new block comes from malloc, to match the free used on the old one, and holds
    // two bytes for each token; the count must be set along with it.
    std::free(spec.tokens);
    spec.tokens = static_cast<uint16_t*>(std::malloc(2 * tokens.size()));
    std::memcpy(spec.tokens, tokens.data(), 2 * tokens.size());
    spec.count = static_cast<int32_t>(tokens.size());
    uint16_t status = 0;
    GObj* f = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, &status);
    if (f) RecomputeGObj(f, nullptr, 0);
    return f;
  }
  static std::vector<uint16_t> TokensOf(const GObj* object) {
    const EditTokenList& edit = CalculationPartOf(object)->edit;
    return {edit.tokens, edit.tokens + edit.count};
  }

  TextServicesScope text_;  // the derivatives' labels go with them
  RecordingHost host_;
};

// The rule for powers is applied and simplified: x^2 gives 2*x, with the exponent 1 left out, and
// x^3 gives 3*x^2. The derivatives are selected in the order of their functions, and both belong
// to one undo step.
TEST_F(DerivativeCommandTest, TheCommandMakesTheDerivativeOfEachSelectedFunctionInOneUndoStep) {
  GObj* square = Function({EditToken::kVariable, EditToken::kPower, 2});
  GObj* cube = Function({EditToken::kVariable, EditToken::kPower, 3});
  ASSERT_TRUE(square && cube);
  Select({square, cube});
  const int depth = UndoDepth();
  ASSERT_EQ(ExecuteCommandKind(kDefineDerivativeKind), 1);
  const std::vector<GObj*> derivatives = Made(Method::kDerivative);
  ASSERT_EQ(derivatives.size(), 2u);
  EXPECT_EQ(Selection(sketch_.sketch()), derivatives);
  EXPECT_EQ(ParentObjectAt(derivatives[0], 0), square);
  EXPECT_EQ(TokensOf(derivatives[0]), (std::vector<uint16_t>{2, EditToken::kMultiply, EditToken::kVariable}));
  EXPECT_EQ(TokensOf(derivatives[1]),
            (std::vector<uint16_t>{3, EditToken::kMultiply, EditToken::kVariable, EditToken::kPower, 2}));
  EXPECT_EQ(UndoDepth(), depth + 1);
  ASSERT_EQ(ExecuteCommandKind(kUndoKind), 1);
  EXPECT_TRUE(Made(Method::kDerivative).empty());
}

// A shortage can end in two ways: no derivative at all, or one that stays approximate because the
// exact form couldn't be worked out. The sweep counts just an exact derivative as success, so it
// goes on past the approximate ones.
TEST_F(DerivativeCommandTest, AShortageOfMemoryMakesNoDerivativeOrLeavesItApproximate) {
  GObj* f = Function({EditToken::kVariable, EditToken::kPower, 3, EditToken::kAdd, EditToken::kVariable});
  ASSERT_NE(f, nullptr);
  const int depth = UndoDepth();
  Select({f});
  const HeapFailureSweep sweep = SweepHeapFailures(
      400,
      [&](int) {
        ExecuteCommandKind(kDefineDerivativeKind);
        const std::vector<GObj*> made = Made(Method::kDerivative);
        return made.size() == 1 && made[0]->genus == Genus::kExactDerivative;
      },
      [&](int, bool succeeded) {
        if (succeeded) return;
        // A derivative made is one undo step; an exact differentiation that failed left it approximate.
        const std::vector<GObj*> made = Made(Method::kDerivative);
        EXPECT_EQ(UndoDepth(), depth + static_cast<int>(made.size()));
        for (GObj* d : made) EXPECT_EQ(d->genus, Genus::kApproximateDerivative);
        // An approximate derivative is undone before the next run. Left in place, it would raise
        // the undo depth and be counted among the next run's objects.
        if (!made.empty()) ExecuteCommandKind(kUndoKind);
        AllocateMemoryReserve();
        Select({f});
      });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_GT(sweep.failedRuns, 0);
}

}  // namespace command_actions_test
}  // namespace vmrtest
