/*
 * Routes mouse presses, moves, releases and double clicks to the tool in force, and keeps the
 * interaction state that says who owns the pointer between them. A move in idle runs HoverStep,
 * which may hand the pointer to a tracking callback. A press picks its receiver in a fixed order:
 * Alt scrolling, context menu, tracking callback, caption editor, then the tool. A release goes
 * through EndStep, which finishes the state the press began. All of this shares gInteraction and
 * gHoverKind, and handlers read the pointer from lastPoint, so it must be stored before they run.
 */
#include "interact/tools/tool_dispatch.h"

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/menu_support.h"
#include "interact/menus/selection_census.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/arrow_tool.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_handlers.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

// The command-refresh category of the tools.
constexpr int kToolCommandCategory = 10;
// Hover kinds of this layer.
constexpr int32_t kHoverConstruct = 8;
constexpr int32_t kHoverText = 9;
constexpr int32_t kHoverAltPress = 13;
constexpr int32_t kHoverAltScroll = 14;
constexpr int32_t kHoverInformation = 17;
constexpr int32_t kHoverEditText = 12;
constexpr int32_t kHoverOverBalloon = 21;
// The two hint values go only to ScheduleStatusPrompt and are not stored in gHoverKind; the hover
// kinds above serve as prompt numbers too.
constexpr int32_t kHintStopEditing = 28;
constexpr int32_t kHintCaptionMargin = 57;

// The points start as kNoPoint, so that no position counts as known before the first event.
InteractionRecord FreshRecord() {
  InteractionRecord r{};
  r.lastPoint = r.pressPoint = kNoPoint;
  r.rect = kEmptyRect16;
  return r;
}
InteractionRecord gInteraction = FreshRecord();
int32_t gHoverKind = 0;

// Rows 0 and 15, which no tool uses, equal row 1.
constexpr SelectAllEntry kSelectAll[18] = {
    {115, Genus::kObject}, {115, Genus::kObject},  {115, Genus::kObject},  {115, Genus::kObject},
    {116, Genus::kPoint},  {120, Genus::kCircle},  {117, Genus::kSegment}, {118, Genus::kRay},
    {119, Genus::kLine},   {122, Genus::kPolygon}, {122, Genus::kPolygon}, {122, Genus::kPolygon},
    {115, Genus::kObject}, {121, Genus::kText},    {115, Genus::kObject},  {115, Genus::kObject},
    {115, Genus::kObject}, {123, Genus::kMarker},
};

// These range tests depend on the order of the ToolType values: a type numbered between the two
// ends counts as one of the group, so a new tool must be placed with care.
bool IsArrowTool(int32_t tool) { return tool >= ToolType::kArrowTranslate && tool <= ToolType::kArrowDilate; }
bool IsBuiltInConstructionTool(int32_t tool) { return tool >= ToolType::kPoint && tool <= ToolType::kPolygonInterior; }
bool IsConstructionTool(int32_t tool) { return IsBuiltInConstructionTool(tool) || tool == ToolType::kCustomTool; }

// The construction kind is the fallback, so a type not named here gets it as well.
int32_t HoverKindOfTool(int32_t tool) {
  if (IsArrowTool(tool) || tool == ToolType::kMarker) return 0;
  if (tool == ToolType::kInformation) return kHoverInformation;
  if (tool == ToolType::kText) return kHoverText;
  return kHoverConstruct;
}

// Ends a tracking callback with code 0 and forgets the pointer.
void EndTracking() {
  // The callback runs while its context is still in the record, and its answer and kind are
  // ignored. The point it gets may be kNoPoint, since starting a tracking or pressing forgets the
  // position until the next move, so a callback must not rely on it at kEnd.
  InteractionRecord& r = gInteraction;
  if (r.callback) {
    int32_t kind = 0;
    uint32_t point = r.lastPoint;
    r.callback(r.context, &point, 0, TrackingCode::kEnd, CurrentSketch(), &kind);
  }
  r.callback = nullptr;
  r.context = nullptr;
  StoreInteractionState(InteractionState::kIdle);
  gHoverKind = 0;
  r.lastPoint = kNoPoint;
}

void FlushViews() { RenderServices().FlushSketchViews(0); }

void HoverStep(uint8_t flags);

// The end step of the state in force; with release the pointer came up, otherwise the interaction is
// cancelled.
void EndStep(int release, uint8_t flags) {
  InteractionRecord& r = gInteraction;
  // The state is read once, before any handler runs, so a handler that stores another state does
  // not change which case applies.
  const InteractionState state = CurrentInteractionState();
  switch (state) {
    case InteractionState::kIdle:
      SetConstructionDoubleClickMark(false);
      return;
    // ConstructionRelease runs before the double-click mark is cleared, so the mark set by
    // ToolDoubleClick still holds during the release. Without a release only the mark is cleared.
    case InteractionState::kConstructionTracking:
      // The construction leaves the state as it needs: tracking on, or idle when it ended.
      if (release) ConstructionRelease(flags, r.lastPoint);
      SetConstructionDoubleClickMark(false);
      return;
    case InteractionState::kAltScroll: {
      // The state that the scroll interrupted comes back first. On release it simply goes on, for
      // example a construction half drawn; on a cancel the nested EndStep ends that state too.
      StoreInteractionState(r.savedState);
      if (release) {
        ResetStatusPrompt(0);
        // HoverStep needs the point, so it is forgotten only afterwards.
        HoverStep(flags);
        r.lastPoint = kNoPoint;
        return;
      }
      EndStep(0, flags);
      return;
    }
    case InteractionState::kTrackingHover:
      EndTracking();
      return;
    case InteractionState::kTrackingPressed: {
      if (r.callback) {
        int32_t kind = gHoverKind;
        uint32_t point = r.lastPoint;
        // The callback learns from the code whether to finish (kRelease) or give up (kEnd). What
        // it writes to kind is dropped here, unlike during pressed moves.
        r.callback(r.context, &point, flags, release ? TrackingCode::kRelease : TrackingCode::kEnd, CurrentSketch(),
                   &kind);
      }
      r.callback = nullptr;
      r.context = nullptr;
      break;
    }
    case InteractionState::kPressedOnObject:
    case InteractionState::kDraggingObjects:
    case InteractionState::kDraggingLabel:
    case InteractionState::kButtonPress:
    case InteractionState::kDraggingPlotEnd:
    case InteractionState::kMarquee:
      ArrowEndStep(state, release, flags);
      break;
    case InteractionState::kTextPressed:
    case InteractionState::kTextRectangle:
      ToolHandlers().TextEnd(state, release, flags);
      break;
    case InteractionState::kBalloonPress:
      ToolHandlers().InfoEnd(release, flags);
      break;
    // A drag from outside is not ended by the mouse button, so its state stays.
    case InteractionState::kOleDragOver:
      return;
    default:
      break;
  }
  // Cases that break end here in idle, whatever state their handler left; cases that return have
  // settled the state themselves.
  StoreInteractionState(InteractionState::kIdle);
}

// The hover while a caption is edited in place: inside its box grown by 5 pixels left and right and 3
// above and below the text is edited, on the box's margin corner the margin is dragged, outside a click
// stops the editing.
void EditorHover(const Rect16& box, Point16 p) {
  // The corner is tested first because it overlaps the grown box. With right 100 and bottom 50 it
  // covers x 100 to 105 and y 48 to 53, so (103, 51) drags the margin although the wider test
  // would accept it as text.
  const bool corner = p.x >= box.right && p.x <= box.right + 5 && p.y >= box.bottom - 2 && p.y <= box.bottom + 3;
  if (corner) {
    gHoverKind = 0;
    ScheduleStatusPrompt(kHintCaptionMargin);
    return;
  }
  if (p.x >= box.left - 5 && p.x <= box.right + 5 && p.y >= box.top - 3 && p.y <= box.bottom + 3) {
    gHoverKind = kHoverEditText;
    ResetStatusPrompt(0);
    return;
  }
  gHoverKind = 0;
  ScheduleStatusPrompt(kHintStopEditing);
}

// A press handed to the tracking callback that owns the pointer (state 5).
void PressTracking(uint8_t flags, uint32_t point) {
  InteractionRecord& r = gInteraction;
  int32_t kind = gHoverKind;
  uint32_t p = point;
  // A nonzero answer lets the callback keep the pointer until the release. On a refusal the
  // callback is dropped without a kEnd call.
  if (r.callback && r.callback(r.context, &p, flags, TrackingCode::kPress, CurrentSketch(), &kind)) {
    gHoverKind = kind;
    StoreInteractionState(InteractionState::kTrackingPressed);
  } else {
    r.callback = nullptr;
    r.context = nullptr;
    StoreInteractionState(InteractionState::kIdle);
  }
  r.lastPoint = kNoPoint;
}

void AltScrollMove() {
  InteractionRecord& r = gInteraction;
  const Point16 last = UnpackPoint(r.lastPoint), press = UnpackPoint(r.pressPoint);
  // The travel is measured from the press and not from the previous move, so steps cannot add up
  // errors. With origin 200, press at 50 and pointer at 80, the new origin is 200 - 30 = 170, and
  // the drawing follows the pointer.
  const int x = r.scrollOrigin.x - (last.x - press.x), y = r.scrollOrigin.y - (last.y - press.y);
  Host().ScrollSketchTo(PackPoint(ToSketchCoord(x), ToSketchCoord(y)));
}

void HoverStep(uint8_t flags) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  InteractionRecord& r = gInteraction;
  // The order of the tests matters: the context and Alt modifiers override a tracked object, which
  // in turn goes before the open editor and the tool.
  if (flags & kEventContext) {
    uint8_t hit = 0;
    GObj* object = PickObjectAt(r.lastPoint, nullptr, 1, &hit, nullptr);
    // A hit on a label or an axis unit counts as empty space. Kind 4 stands for that, and 5 for an
    // object, or for Shift held while something is selected; ToolMouseDown chooses its context
    // menu by the same rule.
    const bool nothing = !object || (hit & (kPickOnLabel | kPickOnAxisUnit));
    gHoverKind = nothing && (!sketch->selectionHead || !(flags & kEventExtend)) ? 4 : 5;
    if (ToolHandlers().InfoBalloonAt(r.lastPoint, 0)) gHoverKind = kHoverOverBalloon;
    ScheduleStatusPrompt(gHoverKind);
    if (CurrentInteractionState() == InteractionState::kTrackingHover) EndTracking();
    return;
  }
  if (flags & kEventAlt) {
    gHoverKind = kHoverAltPress;
    ScheduleStatusPrompt(gHoverKind);
    if (CurrentInteractionState() == InteractionState::kTrackingHover) EndTracking();
    return;
  }
  if (CurrentInteractionState() == InteractionState::kTrackingHover) {
    // The tracked object keeps the pointer while no other object covers it.
    GObj* tracked = static_cast<GObj*>(r.context);
    GObj* top = PickObjectAt(r.lastPoint, nullptr, 1, nullptr, nullptr);
    int32_t kind = gHoverKind;
    uint32_t point = r.lastPoint;
    const int keep = r.callback && (!top || top == tracked)
                         ? r.callback(r.context, &point, flags, TrackingCode::kHover, sketch, &kind)
                         : 0;
    if (keep) {
      gHoverKind = kind;
      return;
    }
    // Only a callback that lost the pointer to another object is told kEnd here; one that gave the
    // pointer up by answering 0 already knows.
    if (r.callback && top && top != tracked) {
      uint32_t endPoint = r.lastPoint;
      r.callback(r.context, &endPoint, 0, TrackingCode::kEnd, sketch, &kind);
    }
    r.callback = nullptr;
    r.context = nullptr;
    StoreInteractionState(InteractionState::kIdle);
    // The tool's own hover does not run in this step; it starts with the next move that
    // ToolMouseMove lets through.
    r.lastPoint = kNoPoint;
    return;
  }
  Rect16 editorBox{};
  // Both conditions are needed: if the editor has no rectangle to report, the tool's hover runs as
  // usual.
  if (sketch->textEditor && TextServices().TextEditorRect(&editorBox)) {
    EditorHover(editorBox, UnpackPoint(r.lastPoint));
    return;
  }
  const int32_t tool = CurrentToolType();
  if (IsArrowTool(tool)) {
    ArrowHover(flags);
  } else if (tool == ToolType::kInformation) {
    ToolHandlers().InfoHover(PickObjectAt(r.lastPoint, nullptr, 1, nullptr, nullptr), r.lastPoint);
    ScheduleStatusPrompt(gHoverKind);
  } else if (tool == ToolType::kText) {
    ToolHandlers().TextHover(flags, r.lastPoint);
  } else if (tool == ToolType::kMarker) {
    ToolHandlers().MarkerHover(flags, r.lastPoint);
  } else if (IsConstructionTool(tool) || tool == ToolType::kCustomToolsButton) {
    ConstructionMove(flags, r.lastPoint);
  }
}

}  // namespace

const InteractionRecord& CurrentInteraction() { return gInteraction; }
InteractionRecord& MutableInteraction() { return gInteraction; }
// The move memo goes as well, otherwise a pointer coming back to the same point would be taken for
// a repeated move and ignored.
void ForgetPointerPosition() {
  gInteraction.lastPoint = kNoPoint;
  gInteraction.moveMemo.valid = false;
}

int32_t CurrentHoverKind() { return gHoverKind; }
void SetHoverKind(int32_t kind) { gHoverKind = kind; }

int GetArrowDragMode() {
  switch (CurrentToolType()) {
    case ToolType::kArrowRotate:
      return 1;
    case ToolType::kArrowDilate:
      return 2;
    default:
      return 0;
  }
}

// A type out of range, such as -1 or 18, gets row 1, the entry for all objects.
SelectAllEntry SelectAllEntryOf(int32_t toolType) {
  if (toolType < 0 || toolType >= 18) return kSelectAll[1];
  return kSelectAll[toolType];
}

int SelectTool(int32_t type) {
  for (uint32_t bit : {kActivityInfoBalloon, kActivityToolAction, kActivityCaptionEditing, kActivityInkTracking})
    MotionServices().StopActivity(bit);
  // The state is read after the activities are stopped, since stopping them may change it.
  const InteractionState state = CurrentInteractionState();
  if (state == InteractionState::kTrackingHover || state == InteractionState::kTrackingPressed) EndTracking();
  StoreToolType(type);
  gInteraction.customTool = nullptr;
  MarkCommandsDirty(kToolCommandCategory);
  // Set after EndTracking, which resets the hover kind to 0.
  gHoverKind = HoverKindOfTool(type);
  if (IsArrowTool(type)) ScheduleStatusRefresh(nullptr);
  if (type == ToolType::kMarker) ToolHandlers().ResetTickMarkCount();
  RefreshInstalledPrompt();
  // Built-in construction tools start tracking at once, and the result is theirs; the other types
  // answer 1.
  if (IsBuiltInConstructionTool(type)) return BeginToolTracking();
  return 1;
}

int SelectCustomToolTool(Sketch* tool) {
  FlushPendingStatusPrompt();
  MarkCommandsDirty(kToolCommandCategory);
  // Unlike SelectTool, this ends each activity by its own command, and only those whose bit was
  // set in this single reading.
  const uint32_t activities = MotionServices().ActivityWord();
  if (activities & kActivityCaptionEditing) {
    if (Sketch* front = ActiveSketch()) CommandLinks().CloseCaptionEditor(front, 1);
  }
  if (activities & kActivityInfoBalloon) CommandLinks().CloseInfoBalloons();
  if (activities & kActivityInkTracking) {
    // The tracking callback is ended before the stroke is finished, and the activity bit is
    // cleared last.
    CancelTrackingCallback(nullptr);
    CommandLinks().FinishInkStroke();
    MotionServices().ClearActivityBits(kActivityInkTracking);
  }
  const InteractionState state = CurrentInteractionState();
  if (state == InteractionState::kTrackingHover || state == InteractionState::kTrackingPressed) EndTracking();
  StoreToolType(ToolType::kCustomTool);
  gInteraction.customTool = tool;
  gHoverKind = kHoverConstruct;
  RefreshInstalledPrompt();
  return ToolHandlers().BeginCustomToolTracking(tool);
}

Sketch* CustomToolInUse() { return gInteraction.customTool; }

// Each press moves repeatMemo to previousRepeatMemo and clears it, so this is true only when the
// press before noted the same refusal. Noted on two presses in a row, it gives false, then true; a
// press between them that notes nothing starts the count again, and so does a double click.
bool NoteRepeatedRefusal(int32_t refusal) {
  gInteraction.repeatMemo = refusal;
  return gInteraction.previousRepeatMemo == refusal;
}

// Leaving the tracking hover goes through EndTracking, so the callback is told kEnd; the new state
// is stored afterwards because EndTracking stores idle.
void SetInteractionState(InteractionState state) {
  if (CurrentInteractionState() == InteractionState::kTrackingHover && state != InteractionState::kTrackingHover)
    EndTracking();
  StoreInteractionState(state);
}

int BeginTrackingCallback(HoverHandlerCall handler, uint8_t flags, GObj* object) {
  if (!handler) return 0;
  HoverEvent event = {gInteraction.lastPoint, flags, nullptr, gHoverKind, nullptr};
  // The handler must both accept and supply a callback; otherwise nothing in the record changes.
  if (!handler(object, &event) || !event.callback) return 0;
  gInteraction.callback = event.callback;
  // HoverStep casts the context back to GObj to compare it with the object under the pointer, so
  // it must be the tracked object itself.
  gInteraction.context = object;
  StoreInteractionState(InteractionState::kTrackingHover);
  gHoverKind = event.hoverKind;
  gInteraction.lastPoint = kNoPoint;
  return 1;
}

void CancelTrackingCallback(TrackingCallback callback) {
  const InteractionState state = CurrentInteractionState();
  if (state != InteractionState::kTrackingHover && state != InteractionState::kTrackingPressed) return;
  // A null callback cancels whichever is tracking; a given one cancels only its own, so one owner
  // cannot end another's tracking.
  if (callback && callback != gInteraction.callback) return;
  EndTracking();
}

// Cancels what is going on without a release, and answers 0 in each case. An outside drag is left
// alone.
int AbortInteraction() {
  FinishKeyboardRuns();
  const InteractionState state = CurrentInteractionState();
  if (state == InteractionState::kTrackingHover || state == InteractionState::kTrackingPressed) {
    CancelTrackingCallback(nullptr);
  } else if (state == InteractionState::kConstructionTracking) {
    MotionServices().StopActivity(kActivityToolAction);
  } else if (state != InteractionState::kOleDragOver && state != InteractionState::kIdle) {
    EndStep(0, 0);
    StoreInteractionState(InteractionState::kIdle);
  }
  // With this cleared, ToolMouseUp ignores the release still to come.
  gInteraction.buttonDown = false;
  return 0;
}

void ToolMouseDown(uint8_t flags, uint32_t point) {
  // A click ends a nudge and brings texts being stacked to their places.
  FinishKeyboardRuns();
  InteractionRecord& r = gInteraction;
  // If the release of the last press never arrived, it is made up here, so that its state is ended
  // before a new one begins.
  if (r.buttonDown) ToolMouseUp(flags, point);
  r.buttonDown = true;
  Sketch* sketch = CurrentSketch();
  // ToolDoubleClick compares this with the sketch and tool it finds, to tell whether both clicks
  // belong together.
  r.pressMemo = {sketch, sketch ? sketch->changeCounter : 0, CurrentToolType(), nullptr, nullptr, 0};
  if (RestoreMemoryReserve()) {
    ShowAlert(kResultOutOfMemory, 0);
    return;
  }
  r.previousRepeatMemo = r.repeatMemo;
  r.repeatMemo = RepeatMemo::kNone;
  r.lastPoint = point;
  if (!sketch) return;
  // Tested before the states, so the sketch can be scrolled in the middle of a construction or
  // while a caption is edited; savedState lets that go on afterwards.
  if (flags & kEventAlt) {
    r.pressPoint = point;
    r.scrollOrigin = {sketch->windowRect.left, sketch->windowRect.top};
    r.savedState = CurrentInteractionState();
    StoreInteractionState(InteractionState::kAltScroll);
    gHoverKind = kHoverAltScroll;
    ScheduleStatusPrompt(gHoverKind);
    return;
  }
  if (flags & kEventContext) {
    if (ToolHandlers().InfoBalloonAt(point, 1)) {
      r.buttonDown = false;
      return;
    }
    MotionServices().StopOtherActivities(0x6);
    GObj* selected = nullptr;
    GObj* object = PickObjectAt(point, &selected, 0, nullptr, nullptr);
    // A press on an object without Shift replaces the selection, while one on empty space leaves
    // it as it was.
    if (object && !(flags & kEventExtend)) DeselectAll();
    uint8_t hit = 0;
    object = PickObjectAt(point, nullptr, 0, &hit, nullptr);
    const bool onObject = object && !(hit & (kPickOnLabel | kPickOnAxisUnit));
    // Only an object not yet linked into the selection is added, so a press on a selected one does
    // not add it twice.
    if (onObject && object->nextSelected == kGObjUnlinked) SelectGObj(object);
    // The views and commands are brought up to date before the menu opens, so both show the new
    // selection.
    FlushViews();
    FlushCommandRefresh();
    r.buttonDown = false;
    // The object menu also for a Shift click beside a selection, as the context hover tells.
    const bool objectMenu = onObject || (sketch->selectionHead && (flags & kEventExtend));
    ShowContextMenu(objectMenu ? 1 : 0, objectMenu ? 0 : 1);
    return;
  }
  // A tracked object gets the press before the caption editor and the tool do.
  if (CurrentInteractionState() == InteractionState::kTrackingHover) {
    PressTracking(flags, point);
    return;
  }
  if (sketch->textEditor) {
    ToolHandlers().EditorPress(flags, point);
    FlushViews();
    return;
  }
  const int32_t tool = CurrentToolType();
  if (IsArrowTool(tool) && CurrentInteractionState() == InteractionState::kIdle) {
    ArrowPress(flags);
  } else if (tool == ToolType::kInformation) {
    GObj* object = PickObjectAt(point, nullptr, 1, nullptr, nullptr);
    ToolHandlers().InfoPress(object, (flags & kEventExtend) ? 2 : 1);
    StoreInteractionState(InteractionState::kBalloonPress);
  } else if (tool == ToolType::kText) {
    ToolHandlers().TextPress(flags, point);
  } else if (tool == ToolType::kMarker) {
    // A press may come with no move before it, so the hover is run here to find what lies under
    // the pointer. If that starts a tracking, the same press goes straight to it.
    HoverStep(flags);
    if (CurrentInteractionState() == InteractionState::kTrackingHover) {
      PressTracking(flags, point);
      return;
    }
  } else if (IsConstructionTool(tool)) {
    ConstructionPress(flags, point);
  }
  FlushViews();
}

void ToolMouseMove(uint8_t flags, uint32_t point) {
  InteractionRecord& r = gInteraction;
  Sketch* sketch = CurrentSketch();
  const uint32_t step = sketch ? sketch->motion.frameCounter : 0;
  const int32_t tool = CurrentToolType();
  auto& memo = r.moveMemo;
  // A repeated move is dropped, unless the sketch moved under a still pointer: the same point with
  // the frame counter gone from 7 to 8 is handled again.
  if (memo.valid && memo.sketch == sketch && memo.flags == flags && memo.point == point && memo.motionStep == step &&
      memo.tool == tool)
    return;
  memo = {true, sketch, flags, point, step, tool};
  r.lastPoint = point;
  const InteractionState state = CurrentInteractionState();
  switch (state) {
    case InteractionState::kIdle:
    case InteractionState::kTrackingHover:
      // With the button down in these states nothing is being dragged, so hovering waits for the
      // release.
      if (!r.buttonDown) HoverStep(flags);
      break;
    case InteractionState::kAltScroll:
      AltScrollMove();
      break;
    case InteractionState::kTrackingPressed: {
      int32_t kind = gHoverKind;
      uint32_t p = point;
      if (r.callback) r.callback(r.context, &p, flags, TrackingCode::kPressedMove, sketch, &kind);
      gHoverKind = kind;
      break;
    }
    case InteractionState::kTextPressed:
    case InteractionState::kTextRectangle:
      ToolHandlers().TextMove(state, flags, point);
      break;
    case InteractionState::kBalloonPress:
      ToolHandlers().InfoMove(flags, point);
      break;
    case InteractionState::kConstructionTracking:
      ConstructionMove(flags, point);
      break;
    // The states not named above, such as kMarquee and kDraggingObjects, go to the arrow tool.
    default:
      ArrowMove(state, flags);
      break;
  }
  FlushViews();
}

void ToolMouseUp(uint8_t flags, uint32_t point) {
  InteractionRecord& r = gInteraction;
  if (!r.buttonDown) return;
  r.buttonDown = false;
  if (!CurrentSketch()) return;
  // EndStep and the handlers it calls take the release point from here.
  r.lastPoint = point;
  EndStep(1, flags);
  r.doubleClickGuard = 0;
  FlushViews();
  // Shows what is under the pointer at once, without waiting for a move.
  HoverStep(flags);
}

void ToolPointerLeft() {
  InteractionRecord& r = gInteraction;
  // A drag goes on outside the window, so nothing is forgotten while the button is down.
  if (r.buttonDown) return;
  const InteractionState state = CurrentInteractionState();
  if (state == InteractionState::kTrackingHover) {
    EndTracking();
  } else if (state != InteractionState::kIdle) {
    // States such as a construction in progress keep their pointer position and prompt.
    return;
  }
  const Sketch* sketch = CurrentSketch();
  if (IsArrowTool(CurrentToolType()) && sketch && !sketch->textEditor) {
    gHoverKind = 0;
    ResetStatusPrompt(0);
    ScheduleStatusRefresh(nullptr);
  }
  ForgetPointerPosition();
}

void ToolDoubleClick(uint8_t flags, uint32_t point) {
  InteractionRecord& r = gInteraction;
  r.repeatMemo = RepeatMemo::kNone;
  r.buttonDown = true;
  Sketch* sketch = CurrentSketch();
  const int32_t tool = CurrentToolType();
  // Run after the click is handled, so that the stored change counter includes the changes the
  // click itself made.
  const auto refresh = [&] {
    r.pressMemo.sketch = sketch;
    r.pressMemo.changeCounter = sketch ? sketch->changeCounter : 0;
    r.pressMemo.tool = tool;
  };
  // If the first click changed the sketch or the tool, this is not a double click for the present
  // tool. It is handled as a plain press, marked as repeated.
  if (sketch != r.pressMemo.sketch || tool != r.pressMemo.tool) {
    ToolMouseDown(static_cast<uint8_t>((flags & ~kEventDoubleClickPress) | kEventRepeated), point);
    refresh();
    return;
  }
  r.lastPoint = point;
  bool handled = false;
  if (tool == ToolType::kText) {
    ToolHandlers().TextDoubleClick(flags, point);
    handled = true;
  } else if (IsArrowTool(tool) && CurrentInteractionState() == InteractionState::kIdle) {
    handled = ArrowDoubleClick(flags);
  } else if (CurrentInteractionState() == InteractionState::kConstructionTracking && tool >= ToolType::kPolygon &&
             tool <= ToolType::kPolygonInterior) {
    handled = FinishPolygonByDoubleClick();
  } else if (IsConstructionTool(tool)) {
    // No press is made here: the mark only tells the construction code, and EndStep clears it at
    // the release.
    SetConstructionDoubleClickMark(true);
    handled = true;
  }
  if (!handled) ToolMouseDown(static_cast<uint8_t>((flags & ~kEventDoubleClickPress) | kEventRepeated), point);
  refresh();
}
