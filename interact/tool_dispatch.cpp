/*
 * Turns mouse presses, moves, releases and double clicks into steps of a state machine. The entry
 * functions note the pointer in gInteraction, look at the interaction state in force and pass the
 * event to the tracking callback, to the Alt scroll handled here or to the arrow tool. The press
 * chooses a state, moves act on it, and the release runs EndStep and then hovers again at the same
 * point. The tracking callback and its context live in the same shared record, and EndTracking
 * clears them together with the state.
 */
#include "interact/tool_dispatch.h"

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "interact/arrow_tool.h"
#include "interact/command_slots.h"
#include "interact/keyboard_input.h"
#include "interact/picking.h"
#include "interact/selection_census.h"
#include "interact/status_prompts.h"
#include "interact/tool_type.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

// Activity bits the tool layer stops when a tool is chosen.
constexpr uint32_t kActivityToolAction = 0x1;
constexpr uint32_t kActivityCaptionEditing = 0x8;
constexpr uint32_t kActivityInfoBalloon = 0x10;
constexpr uint32_t kActivityInkTracking = 0x20;
// The command-refresh category of the tools.
constexpr int kToolCommandCategory = 10;
// Hover kinds of this layer.
constexpr int32_t kHoverConstruct = 8;
constexpr int32_t kHoverText = 9;
constexpr int32_t kHoverAltPress = 13;
constexpr int32_t kHoverAltScroll = 14;
constexpr int32_t kHoverInformation = 17;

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

bool IsArrowTool(int32_t tool) { return tool >= ToolType::kArrowTranslate && tool <= ToolType::kArrowDilate; }

// The exceptions are tested first; any other number, even one that is no tool, gets the
// construction kind.
int32_t HoverKindOfTool(int32_t tool) {
  if (IsArrowTool(tool) || tool == ToolType::kMarker) return 0;
  if (tool == ToolType::kInformation) return kHoverInformation;
  if (tool == ToolType::kText) return kHoverText;
  return kHoverConstruct;
}

// Ends a tracking callback with code 0 and forgets the pointer.
void EndTracking() {
  InteractionRecord& r = gInteraction;
  if (r.callback) {
    // The callback receives copies, so what it writes to the point or the kind is dropped. It runs
    // before the record is cleared and can still see the tracking state.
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
  const InteractionState state = CurrentInteractionState();
  switch (state) {
    case InteractionState::kIdle:
      return;
    case InteractionState::kAltScroll: {
      // Puts back the state the Alt press interrupted. A cancel then calls EndStep again so that
      // this state gets its own ending; after an interrupted idle the second call returns at once.
      // A release lets the earlier state go on.
      StoreInteractionState(r.savedState);
      if (release) {
        ResetStatusPrompt(0);
        // Must come before lastPoint is forgotten, because the hover picks at that point.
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
      // ArrowEndStep leaves the state alone; the break leads to the store of kIdle below.
      ArrowEndStep(state, release, flags);
      break;
    case InteractionState::kOleDragOver:
      return;
    default:
      break;
  }
  StoreInteractionState(InteractionState::kIdle);
}

void AltScrollMove() {
  InteractionRecord& r = gInteraction;
  const Point16 last = UnpackPoint(r.lastPoint), press = UnpackPoint(r.pressPoint);
  // The origin moves against the pointer, so the sketch follows the hand: with origin 100, press
  // at 40 and pointer at 55, the new x is 85. Measuring from the press instead of the previous
  // move keeps errors from adding up.
  const int x = r.scrollOrigin.x - (last.x - press.x), y = r.scrollOrigin.y - (last.y - press.y);
  Host().ScrollSketchTo(PackPoint(ToSketchCoord(x), ToSketchCoord(y)));
}

// The order gives the priority: a context or Alt flag wins over an object being tracked and ends
// its tracking, tracking wins over the tool, and only then does the arrow tool look for something
// new.
void HoverStep(uint8_t flags) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  InteractionRecord& r = gInteraction;
  if (flags & kEventContext) {
    uint8_t hit = 0;
    GObj* object = PickObjectAt(r.lastPoint, nullptr, 1, &hit, nullptr);
    const bool nothing = !object || (hit & (kPickOnLabel | kPickOnAxisUnit));
    // Kind 4 stands for nothing to pick, where a hit on a label or axis unit counts as nothing, as
    // in the context press. With the extend flag and a selection present it is 5 even over an
    // empty place.
    gHoverKind = nothing && (!sketch->selectionHead || !(flags & kEventExtend)) ? 4 : 5;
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
    // Only a tracked object that another one covers is sent the end code. A callback that answered
    // 0 to the hover has let go itself and gets no further call.
    if (r.callback && top && top != tracked) {
      uint32_t endPoint = r.lastPoint;
      r.callback(r.context, &endPoint, 0, TrackingCode::kEnd, sketch, &kind);
    }
    r.callback = nullptr;
    r.context = nullptr;
    StoreInteractionState(InteractionState::kIdle);
    // This step returns without ArrowHover, so the object now under the pointer is looked for at a
    // later move.
    r.lastPoint = kNoPoint;
    return;
  }
  const int32_t tool = CurrentToolType();
  if (IsArrowTool(tool)) ArrowHover(flags);
}

}  // namespace

const InteractionRecord& CurrentInteraction() { return gInteraction; }
InteractionRecord& MutableInteraction() { return gInteraction; }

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

SelectAllEntry SelectAllEntryOf(int32_t toolType) {
  // A number outside the table gets the row of plain objects instead of reading past the array.
  if (toolType < 0 || toolType >= 18) return kSelectAll[1];
  return kSelectAll[toolType];
}

int SelectTool(int32_t type) {
  for (uint32_t bit : {kActivityInfoBalloon, kActivityToolAction, kActivityCaptionEditing, kActivityInkTracking})
    MotionServices().StopActivity(bit);
  const InteractionState state = CurrentInteractionState();
  // Done before the new type is stored, so the callback still runs under the old tool. It also
  // sets the hover kind to 0, which is why the kind of the new tool is assigned afterwards.
  if (state == InteractionState::kTrackingHover || state == InteractionState::kTrackingPressed) EndTracking();
  StoreToolType(type);
  MarkCommandsDirty(kToolCommandCategory);
  gHoverKind = HoverKindOfTool(type);
  if (IsArrowTool(type)) ScheduleStatusRefresh(nullptr);
  RefreshInstalledPrompt();
  return 1;
}

void SetInteractionState(InteractionState state) {
  // EndTracking stores kIdle on its way, so the requested state has to be stored after it.
  if (CurrentInteractionState() == InteractionState::kTrackingHover && state != InteractionState::kTrackingHover)
    EndTracking();
  StoreInteractionState(state);
}

// Offers the pointer to an object. Tracking starts only when the handler answers nonzero and has
// filled in a callback; otherwise the record stays untouched and the 0 lets ArrowHover try its
// other cases.
int BeginTrackingCallback(HoverHandlerCall handler, uint8_t flags, GObj* object) {
  if (!handler) return 0;
  HoverEvent event = {gInteraction.lastPoint, flags, nullptr, gHoverKind, nullptr};
  if (!handler(object, &event) || !event.callback) return 0;
  gInteraction.callback = event.callback;
  gInteraction.context = object;
  StoreInteractionState(InteractionState::kTrackingHover);
  gHoverKind = event.hoverKind;
  gInteraction.lastPoint = kNoPoint;
  return 1;
}

void CancelTrackingCallback(TrackingCallback callback) {
  const InteractionState state = CurrentInteractionState();
  if (state != InteractionState::kTrackingHover && state != InteractionState::kTrackingPressed) return;
  // Null cancels whatever is tracked; a given callback cancels only itself, so that one object's
  // code does not end the tracking of another.
  if (callback && callback != gInteraction.callback) return;
  EndTracking();
}

int AbortInteraction() {
  FinishKeyboardRuns();
  const InteractionState state = CurrentInteractionState();
  if (state == InteractionState::kTrackingHover || state == InteractionState::kTrackingPressed) {
    CancelTrackingCallback(nullptr);
  } else if (state == InteractionState::kConstructionTracking) {
    // Construction tracking is ended through its activity, not through EndStep, which would only
    // store kIdle.
    MotionServices().StopActivity(kActivityToolAction);
  } else if (state != InteractionState::kOleDragOver && state != InteractionState::kIdle) {
    EndStep(0, 0);
    StoreInteractionState(InteractionState::kIdle);
  }
  // The real release may still arrive; with the flag down ToolMouseUp ignores it.
  gInteraction.buttonDown = false;
  return 0;
}

void ToolMouseDown(uint8_t flags, uint32_t point) {
  // A click ends a nudge and brings texts being stacked to their places.
  FinishKeyboardRuns();
  InteractionRecord& r = gInteraction;
  // An earlier press still open gets its release first, so that its state is closed.
  // ToolDoubleClick comes this way too, because it sets the flag before passing its click on.
  if (r.buttonDown) ToolMouseUp(flags, point);
  r.buttonDown = true;
  Sketch* sketch = CurrentSketch();
  // Remembers where the press happened for ToolDoubleClick. The object fields start empty and are
  // filled by ArrowPress.
  r.pressMemo = {sketch, sketch ? sketch->changeCounter : 0, CurrentToolType(), nullptr, nullptr, 0};
  if (RestoreMemoryReserve()) {
    ShowAlert(kResultOutOfMemory, 0);
    return;
  }
  r.lastPoint = point;
  if (!sketch) return;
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
    MotionServices().StopOtherActivities(0x6);
    GObj* selected = nullptr;
    GObj* object = PickObjectAt(point, &selected, 0, nullptr, nullptr);
    if (object && !(flags & kEventExtend)) DeselectAll();
    uint8_t hit = 0;
    // Picks again once the selection has been cleared, this time for the hit bits that tell a
    // label or axis unit from the object.
    object = PickObjectAt(point, nullptr, 0, &hit, nullptr);
    if (object && !(hit & (kPickOnLabel | kPickOnAxisUnit)) && object->nextSelected == kGObjUnlinked)
      SelectGObj(object);
    FlushViews();
    // The context press is complete here, so the release that follows finds the flag down and does
    // nothing.
    r.buttonDown = false;
    return;
  }
  if (CurrentInteractionState() == InteractionState::kTrackingHover) {
    int32_t kind = gHoverKind;
    uint32_t p = point;
    // The press belongs to the tracked object whatever it answers: a refusal drops the tracking
    // but is not passed on to ArrowPress.
    if (r.callback && r.callback(r.context, &p, flags, TrackingCode::kPress, sketch, &kind)) {
      gHoverKind = kind;
      StoreInteractionState(InteractionState::kTrackingPressed);
    } else {
      r.callback = nullptr;
      r.context = nullptr;
      StoreInteractionState(InteractionState::kIdle);
    }
    r.lastPoint = kNoPoint;
    return;
  }
  const int32_t tool = CurrentToolType();
  if (IsArrowTool(tool) && CurrentInteractionState() == InteractionState::kIdle) ArrowPress(flags);
  FlushViews();
}

void ToolMouseMove(uint8_t flags, uint32_t point) {
  InteractionRecord& r = gInteraction;
  Sketch* sketch = CurrentSketch();
  const uint32_t step = sketch ? sketch->motion.frameCounter : 0;
  const int32_t tool = CurrentToolType();
  auto& memo = r.moveMemo;
  // Repeated moves with nothing changed are skipped. The motion step is part of the test because
  // objects can move under a resting pointer, which then needs a fresh pick.
  if (memo.valid && memo.flags == flags && memo.point == point && memo.motionStep == step && memo.tool == tool) return;
  memo = {true, flags, point, step, tool};
  r.lastPoint = point;
  const InteractionState state = CurrentInteractionState();
  switch (state) {
    case InteractionState::kIdle:
    case InteractionState::kTrackingHover:
      // Idle with the button down means that the press started nothing; hovering waits for the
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
  r.lastPoint = point;
  EndStep(1, flags);
  // Cleared only after EndStep, because ClickRelease reads the guard.
  r.doubleClickGuard = 0;
  FlushViews();
  HoverStep(flags);
}

void ToolDoubleClick(uint8_t flags, uint32_t point) {
  InteractionRecord& r = gInteraction;
  r.buttonDown = true;
  Sketch* sketch = CurrentSketch();
  const int32_t tool = CurrentToolType();
  // Renews only the sketch, counter and tool; the object fields keep what the last press recorded,
  // so a further click can still refer to them.
  const auto refresh = [&] {
    r.pressMemo.sketch = sketch;
    r.pressMemo.changeCounter = sketch ? sketch->changeCounter : 0;
    r.pressMemo.tool = tool;
  };
  // Two clicks in different sketches or with different tools are no double click. The second goes
  // on as an ordinary press, with the double-click flag taken out and the repeated flag set.
  if (sketch != r.pressMemo.sketch || tool != r.pressMemo.tool) {
    ToolMouseDown(static_cast<uint8_t>((flags & ~kEventDoubleClickPress) | kEventRepeated), point);
    refresh();
    return;
  }
  r.lastPoint = point;
  bool handled = false;
  if (IsArrowTool(tool) && CurrentInteractionState() == InteractionState::kIdle) handled = ArrowDoubleClick(flags);
  if (!handled) ToolMouseDown(static_cast<uint8_t>((flags & ~kEventDoubleClickPress) | kEventRepeated), point);
  refresh();
}
