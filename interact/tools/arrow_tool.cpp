/*
 * Carries out the arrow tool: what a hover announces, and what a press, drag, release or double
 * click does to the selection and the objects. ArrowHover and ArrowPress both pick at the last
 * point and branch on the hit bits. The press stores an interaction state and the data of its
 * gesture in the shared record; ArrowMove and ArrowEndStep switch on that state, and the
 * dispatcher sets it back to idle. A press on an object stays undecided between click and drag
 * until the pointer has gone far enough or the hold time is over. The press memo outlives the
 * release and tells ArrowDoubleClick what the first click hit.
 */
#include "interact/tools/arrow_tool.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/alerts.h"
#include "foundation/deferred_tasks.h"
#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_links.h"
#include "interact/menus/selection_census.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_handlers.h"
#include "kinds/geometry/path_intersections.h"
#include "kinds/graphs/axes.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/traversal.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "render/draw_port.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/sentences/text_templates.h"

namespace {

constexpr int kDragThreshold = 6;
constexpr int32_t kHoldMilliseconds = 500;
constexpr int kMarqueeMinimum = 8;
constexpr ResultCode kAlertFixedUnitLength = 141;
// Hover kinds and hints of the arrow tool.
constexpr int32_t kHoverOverObject = 1;
constexpr int32_t kHoverHandle = 2;
constexpr int32_t kHoverButton = 3;
constexpr int32_t kHintStopButton = 40;
constexpr int32_t kHoverLabel = 11;
constexpr int32_t kHoverXAxisUnit = 32;
constexpr int32_t kHoverYAxisUnit = 33;
constexpr int32_t kHintRescaleAxes = 56;
constexpr int32_t kHintIntersection = 39;
constexpr int32_t kHintSelect = 31;
constexpr int32_t kHintDeselect = 33;
constexpr int32_t kHintSelectNextOver = 35;
constexpr int32_t kHintDeselectOver = 37;

// The hover prompt's provider and what it was computed from.
struct HoverHintState {
  int intersection;
  int otherSelectedUnder;
  // Read when the text is built, which can be an idle turn after the hover; null gives no text.
  GObj* object;
};
HoverHintState gHint = {};

void BuildArrowHint(char16_t** text, const PromptProvider*);
PromptProvider gHintProvider = {BuildArrowHint, 0};

// An unselected object carries the unlinked mark. A null link is only the end of the selection
// list, so the last selected object still counts as selected.
bool IsSelected(const GObj* object) { return object && object->nextSelected != kGObjUnlinked; }

int LabelLevelOf(const GObj* object) { return LabelOf(object)->level; }

// The hint number before the label variant: the second number of each pair stands for objects without a
// real label.
int32_t HintNumber(const HoverHintState& h, GenusIndex* selectionGenus, int* plural, bool* valid) {
  *valid = true;
  if (h.intersection) return kHintIntersection;
  const Sketch* sketch = CurrentSketch();
  // Added to the first number of a pair: hint 31 becomes 32 for an object without a label of its
  // own.
  const int unlabelled = LabelLevelOf(h.object) < kLabelFromParents ? 1 : 0;
  if (!h.otherSelectedUnder && !IsSelected(h.object)) return kHintSelect + unlabelled;
  // At the head of the selection with nothing after it, the object is the only one selected, so
  // the hint need not name the rest.
  if (!h.otherSelectedUnder && sketch && sketch->selectionHead == h.object && !h.object->nextSelected)
    return kHintDeselect + unlabelled;
  // The remaining hints name the genus of the selection, so the census has to be fresh; if it
  // gives no genus there is no hint at all.
  TakeSelectionCensus();
  if (!CensusGenus(selectionGenus, plural)) {
    *valid = false;
    return 0;
  }
  return (h.otherSelectedUnder ? kHintSelectNextOver : kHintDeselectOver) + unlabelled;
}

void BuildArrowHint(char16_t** text, const PromptProvider*) {
  *text = nullptr;
  if (!gHint.object) return;
  GenusIndex genus = Genus::kNone;
  int plural = 0;
  bool valid = true;
  const int32_t hint = HintNumber(gHint, &genus, &plural, &valid);
  if (!valid) return;
  const std::u16string source = GroupString(kHoverHintGroup, hint);
  int length = 0;
  const char16_t* label =
      LabelLevelOf(gHint.object) >= kLabelFromParents ? LabelText(LabelOf(gHint.object), &length) : u"";
  // The status line reads the label as it is shown, without its markup.
  const std::u16string labelText = PlainLabelText(std::u16string_view(label, static_cast<size_t>(length)));
  // The first argument holds a bare pointer into labelText, which therefore has to live until
  // ExpandTemplate is done. The other two are the genus of the object and that of the selection
  // with its plural.
  const TemplateArgument arguments[3] = {
      {6, reinterpret_cast<uintptr_t>(labelText.c_str()), 0},
      {2, static_cast<uintptr_t>(ToU32(gHint.object->genus)), 0},
      {2, static_cast<uintptr_t>(ToU32(genus)), static_cast<uintptr_t>(plural)},
  };
  char16_t expanded[256] = {};
  ExpandTemplate(expanded, arguments, source.c_str(), 3, 256);
  const size_t n = std::char_traits<char16_t>::length(expanded);
  auto* block = static_cast<char16_t*>(EngineAlloc((n + 1) * sizeof(char16_t), 0));
  if (!block) return;
  // One more than the length, to take the terminator along.
  std::copy_n(expanded, n + 1, block);
  *text = block;
}

// Keeps sums in the 16-bit range of a rectangle: 32760 + 10 becomes 32767, where a plain cast
// would wrap to a negative edge.
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

// The marquee overlay: the rectangle filled with the selection colour.
int DrawMarquee(OverlayHandler*, const Rect16*, DrawPort* port) {
  // Reads the rectangle from the shared record, so a move only has to store the new one and
  // invalidate both areas.
  const Rect16& r = CurrentInteraction().rect;
  if (!port || RectIsEmpty(r)) return 0;
  FillRectPenColour(port, r, port->SelectionColour);
  return 0;
}
OverlayHandler gMarqueeOverlay = {DrawMarquee, nullptr, nullptr};

// Makes the intersection point the press snapped to; null when it cannot be made.
GObj* MakeSnappedIntersection() {
  GObj *first = nullptr, *second = nullptr;
  ConstraintIndex constraint{};
  const PointD at = GetSnappedIntersection(&first, &second, &constraint);
  if (!first || !second) return nullptr;
  ListOffset parents = 0;
  if (!ListHeapAllocList(2, &parents, 2)) return nullptr;
  uint32_t count = 0;
  uint32_t* elements = ListElements(parents, &count);
  elements[0] = first->handle;
  elements[1] = second->handle;
  ListOffset data = 0;
  // Only a path intersection needs a data list, made from the snapped position; for other
  // constraints data stays 0. The parent list is not yet in use at this point and is freed when
  // the data cannot be made.
  if (constraint == Method::kPathIntersection && !MakePathIntersectionList(&data, first, second, at)) {
    ListHeapFree(&parents);
    return nullptr;
  }
  uint16_t status = 0;
  GObj* point = NewGObj(kShown, constraint, parents, nullptr, data, 1, 1, &status);
  if (!point) return nullptr;
  RecomputeGObj(point, nullptr, 0);
  RelabelShownPoint(point);
  InvalidateObject(point);
  return point;
}

void BeginMarquee() {
  InteractionRecord& r = MutableInteraction();
  r.rect = kEmptyRect16;
  if (RestoreMemoryReserve()) return;
  uint32_t count = 0;
  ListOffset saved = 0;
  // Keeps what ArrowPress left selected, because SelectInMarquee starts again from this list at
  // each step. If it cannot be collected, no marquee starts and the state stays as it was.
  if (!CollectSelection(0, &count, 1, nullptr, &saved)) return;
  r.savedSelection = saved;
  StoreInteractionState(InteractionState::kMarquee);
  gMarqueeOverlay.sketch = CurrentSketch();
  PushOverlayHandler(&gMarqueeOverlay);
}

void MarqueeMove() {
  InteractionRecord& r = MutableInteraction();
  const Point16 a = UnpackPoint(r.pressPoint), b = UnpackPoint(r.lastPoint);
  // Sorting the corners lets the marquee be drawn in any direction from the press.
  Rect16 rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // The rectangle counts as empty only while both sides are below 8: 3 by 20 already selects, 7 by
  // 7 does not.
  if (rect.right - rect.left < kMarqueeMinimum && rect.bottom - rect.top < kMarqueeMinimum) rect = kEmptyRect16;
  const bool changed =
      rect.left != r.rect.left || rect.top != r.rect.top || rect.right != r.rect.right || rect.bottom != r.rect.bottom;
  if (changed) {
    if (!RectIsEmpty(r.rect)) InvalidateRectArea(&r.rect);
    if (!RectIsEmpty(rect)) InvalidateRectArea(&rect);
    r.rect = rect;
  } else if (!MotionServices().RunningMotionCount()) {
    // Without running motions an unchanged rectangle holds the same objects. While objects move
    // they can enter or leave it, so the selection is then taken again.
    return;
  }
  SelectInMarquee();
}

// Serves release and cancel alike: the selection stays as the last move left it. The area is
// invalidated before the rectangle is emptied, or the drawn marquee would stay on screen.
void EndMarquee() {
  InteractionRecord& r = MutableInteraction();
  if (!RectIsEmpty(r.rect)) InvalidateRectArea(&r.rect);
  ListHeapFree(&r.savedSelection);
  r.savedSelection = 0;
  r.rect = kEmptyRect16;
  RemoveOverlayHandler(&gMarqueeOverlay);
}

// Starts the drag of a press once the pointer has moved far enough or the hold deadline passed.
void StartDrag() {
  InteractionRecord& r = MutableInteraction();
  GObj* chain = nullptr;
  // ArrowPress only added the pressed object to the selection. Dragging an object with nothing
  // selected under the pointer moves it alone, so the others are deselected here; with extend, or
  // over a selected object, the whole selection moves. An axis rescale leaves the selection as it
  // is.
  if (!r.extend && !r.selectedUnder) {
    if (!r.axis) DeselectAll();
    chain = r.pressed;
    // Rescaling an axis moves its unit point; the drag keeps the axis to follow the pointer along it.
    if (r.axis && !GetAxisUnitPoint(r.axis, &chain)) chain = nullptr;
    // Makes a chain of one; a link left from earlier use would draw other objects into the drag.
    if (chain) chain->chainLink = nullptr;
  } else {
    chain = SelectionToChain();
  }
  if (!chain) {
    StoreInteractionState(InteractionState::kIdle);
    return;
  }
  TraversalEntry* entries = nullptr;
  TraversalPair* pairs = nullptr;
  if (!TraverseDependencies(GetArrowDragMode(), chain, &entries, &pairs)) {
    StoreInteractionState(InteractionState::kIdle);
    ShowAlert(kAlertCannotDrag, 0);
    return;
  }
  const Sketch* sketch = CurrentSketch();
  // Selects the pressed object again after the DeselectAll above. It has to happen before
  // BeginDrag, because the undo label takes its genus from the selection.
  if (sketch && !sketch->selectionHead && !r.axis && r.pressed) SelectGObj(r.pressed);
  // The Edit menu names the step: "Translate", "Rotate" or "Dilate" and what moved, or the rescaled axis's
  // coordinate system.
  const UndoLabel label = r.axis ? UndoLabel{kUndoRescaleCoordinates, kUndoNoGenus, 0, nullptr}
                                 : UndoLabel{static_cast<uint16_t>(kUndoTranslate + GetArrowDragMode()),
                                             kUndoGenusFromSelection, 0, nullptr};
  if (!MotionServices().BeginDrag(nullptr, r.axis, r.pressPoint, entries, pairs, &label)) {
    StoreInteractionState(InteractionState::kIdle);
    return;
  }
  // The rescale hint stays up while an axis is dragged.
  if (!r.axis) ResetStatusPrompt(0);
  StoreInteractionState(InteractionState::kDraggingObjects);
  // Applies the distance covered before the drag began, so the objects catch up with the pointer
  // without waiting for another move.
  MotionServices().SetDragPosition(r.lastPoint, 0);
}

void PressedMove() {
  InteractionRecord& r = MutableInteraction();
  const Point16 a = UnpackPoint(r.pressPoint), b = UnpackPoint(r.lastPoint);
  // Strictly more than 6 along either axis: from x 100, 106 is still a click and 107 starts the
  // drag.
  const bool far = std::abs(b.x - a.x) > kDragThreshold || std::abs(b.y - a.y) > kDragThreshold;
  // The deadline is looked at only when a move arrives, so a long hold followed by a tiny move
  // starts a drag, while the hold alone starts none.
  if (!far && !TimeStampReached(r.holdDeadline)) return;
  StartDrag();
}

// A click: the press selected an unselected object already; a click over a selected object toggles.
void ClickRelease() {
  InteractionRecord& r = MutableInteraction();
  if (!r.selectedUnder) return;
  // The pick found another object than the selected one under the pointer. The click then passes
  // the selection on to it, or with extend keeps both; while the double-click guard is set, this
  // step is skipped and the old object is only deselected.
  if (r.pressed != r.selectedUnder && !r.doubleClickGuard) {
    if (r.pressed) SelectGObj(r.pressed);
    if (r.extend) return;
  }
  DeselectGObj(r.selectedUnder);
}

// Tests an object remembered from an earlier event, which may have been hidden or unlinked since,
// so its standing is checked before its shape.
bool UnderPoint(GObj* object, uint32_t point) {
  if (!object || !IsShownObject(object) || object->provisional || object->previous == kGObjUnlinked) return false;
  const Point16 p = UnpackPoint(point);
  const Rect16& b = object->bounds;
  const int reach = PickRadius();
  // A quick rejection by the bounds, widened by the pick radius so that a near miss still reaches
  // the exact test of the class.
  if (p.x < b.left - reach || p.x > b.right + reach || p.y < b.top - reach || p.y > b.bottom + reach) return false;
  HitTestOp hit = GObjClassOf(object->classIndex).HitTest;
  return hit && hit(p.x, p.y, object);
}

// An axis whose unit point can be dragged: one defined by origin and unit point.
bool RescalableAxis(const GObj* axis) {
  GObj* unitPoint = nullptr;
  return axis && axis->classIndex == ObjClass::kAxis && GetAxisUnitPoint(axis, &unitPoint);
}

// A button's pressed look.
bool LooksPressed(const GObj* button) { return button->hotFlags & kHotFlagInverted; }

void ButtonMove() {
  InteractionRecord& r = MutableInteraction();
  GObj* button = static_cast<GObj*>(r.context);
  // The button comes up when the pointer leaves it and goes down again on return; ButtonEnd relies
  // on this look.
  if (button)
    SetButtonPressed(button, UnderPoint(button, r.lastPoint) && IsPointInButton(button, UnpackPoint(r.lastPoint)));
}

void ButtonEnd(int release) {
  InteractionRecord& r = MutableInteraction();
  GObj* button = static_cast<GObj*>(r.context);
  r.context = nullptr;
  if (!button) return;
  // Read before the look is cleared. The button acts only if the press was released while it still
  // looked pressed; leaving it first, or a cancel, just restores it.
  const bool pressed = LooksPressed(button);
  SetButtonPressed(button, false);
  if (release && pressed) MotionServices().PressButton(button);
}

void EndHandleEnd() {
  InteractionRecord& r = MutableInteraction();
  EndHandleDrag* drag = r.endHandleDrag;
  // The record lets go of the drag before End runs, so that a second end step finds nothing to
  // end.
  r.endHandleDrag = nullptr;
  if (drag && drag->End) drag->End(drag);
}

// A double click on a calculation: it becomes the newest selected object and opens its editor.
bool DoubleClickCalculation(GObj* object) {
  UndoFirstClickSelection();
  // Deselecting first lets SelectGObj add the object afresh, even when it was selected already.
  if (IsSelected(object)) DeselectGObj(object);
  SelectGObj(object);
  if (GenusIsA(object->genus, Genus::kParameter) || GenusIsA(object->genus, Genus::kDistanceParameter) ||
      GenusIsA(object->genus, Genus::kAngleParameter)) {
    ToolHandlers().OpenParameterDialog(object);
  } else {
    ToolHandlers().EditCalculation(GenusIsA(object->genus, Genus::kFunction) ? 1 : 0);
  }
  return true;
}

bool DoubleClickTable(GObj* table, uint8_t flags) {
  const bool removeLast = flags & kEventExtend;
  int32_t pairs = 0, rows = 0;
  CountWordsOp count = GObjClassOf(table->classIndex).CountWords;
  if (count) count(table, &pairs, &rows);
  bool done = false;
  // With extend a row is removed, and only when there are at least 4, so a table of 3 rows beeps.
  // Without a count the rows stay 0: removal is refused, while adding is still tried.
  if (ToolHandlers().IsDataTable(table) && (!removeLast || rows >= 4))
    done = ToolHandlers().ChangeTableRows(table, removeLast ? 1 : 0) != 0;
  if (!done) CommandLinks().Beep();
  return true;
}

// A double click on a caption or another text-like object goes to the text tool, a second time when the
// first opened an editor, so that the click also places the caret.
bool DoubleClickText(uint8_t flags, uint32_t point) {
  if (ToolHandlers().TextDoubleClick(flags, point)) ToolHandlers().TextDoubleClick(flags, point);
  return true;
}

}  // namespace

void ArrowHoverHint(int intersection, int otherSelectedUnder, GObj* object) {
  gHint = {intersection, otherSelectedUnder, object};
  const Sketch* sketch = CurrentSketch();
  // Folds what the text depends on into one word, because SetPromptProvider ignores a request with
  // the same argument. A resting pointer thus costs no rebuild, while a new change counter of the
  // sketch normally does. An intersection contributes (1 << 13) * 8 = 65536; no other selected
  // object gives 0 - 1, all bits set.
  const uint32_t word =
      ((static_cast<uint32_t>(LabelShowsByDefault(object)) ^ (static_cast<uint32_t>(intersection) << 13)) * 8) ^
      (sketch ? sketch->changeCounter : 0) ^ static_cast<uint32_t>(otherSelectedUnder - 1) ^
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
  gHintProvider.argument = word;
  SetPromptProvider(&gHintProvider, 0);
}

void ArrowHover(uint8_t flags) {
  const InteractionRecord& r = CurrentInteraction();
  GObj* selected = nullptr;
  uint8_t hit = 0;
  GObj* object = PickObjectAt(r.lastPoint, &selected, 0, &hit, nullptr);
  if (!object) {
    // The status line goes back to the selection phrase.
    SetHoverKind(0);
    ResetStatusPrompt(0);
    ScheduleStatusRefresh(nullptr);
    return;
  }
  if (hit & kPickOnEndHandle) {
    SetHoverKind(kHoverHandle);
    ScheduleStatusPrompt(kHoverHandle);
    return;
  }
  // The class gets its say before the button, label and axis cases. If it does not start tracking,
  // those cases are tried as usual.
  if (HoverHandlerOp handler = GObjClassOf(object->classIndex).HoverHandler) {
    if (BeginTrackingCallback(handler, flags, object)) return;
  }
  if (hit & kPickOnButton) {
    // A running button stops at the next press.
    const bool running = object->classIndex == ObjClass::kButton && ButtonHeadOf(object)->runningCount > 0;
    SetHoverKind(kHoverButton);
    // Only the hint changes for a running button; the hover kind is the same in both cases.
    ScheduleStatusPrompt(running ? kHintStopButton : kHoverButton);
    return;
  }
  if (hit & kPickOnLabel) {
    SetHoverKind(kHoverLabel);
    ScheduleStatusPrompt(kHoverLabel);
    return;
  }
  if (hit & kPickOnAxisUnit) {
    if (RescalableAxis(object)) {
      // The hover kind tells the two axes apart, while one hint serves both.
      SetHoverKind(AxisGeometryOf(object).horizontal ? kHoverXAxisUnit : kHoverYAxisUnit);
      ScheduleStatusPrompt(kHintRescaleAxes);
      return;
    }
    SetHoverKind(0);
    ScheduleStatusRefresh(nullptr);
    return;
  }
  SetHoverKind(kHoverOverObject);
  ArrowHoverHint((hit & kPickAtIntersection) ? 1 : 0, selected && selected != object ? 1 : 0, object);
}

void ArrowPress(uint8_t flags) {
  InteractionRecord& r = MutableInteraction();
  Sketch* sketch = CurrentSketch();
  GObj* selected = nullptr;
  uint8_t hit = 0;
  GObj* object = PickObjectAt(r.lastPoint, &selected, 0, &hit, nullptr);
  // The fields of the last gesture are cleared before any branch, since each branch sets only its
  // own and the move and end steps read them all from the record.
  r.pressPoint = r.lastPoint;
  r.pressed = nullptr;
  r.selectedUnder = nullptr;
  r.axis = nullptr;
  r.extend = 0;
  if (!object) {
    RestoreMemoryReserve();
    // With the doubleClickDeselects preference one click on an empty place keeps the selection,
    // and ArrowDoubleClick clears it instead.
    if (!(flags & kEventExtend) && sketch->selectionHead && !LivePreferences().doubleClickDeselects) DeselectAll();
    BeginMarquee();
    return;
  }
  if (hit & kPickOnLabel) {
    StoreInteractionState(InteractionState::kDraggingLabel);
    r.context = object;
    BeginLabelDrag(&r.labelDrag, object, UnpackPoint(r.lastPoint));
    r.pressMemo.object = object;
    // Tells ArrowDoubleClick that the label was hit, so that it opens the label's properties and
    // not the object's own action.
    r.pressMemo.label = 1;
    return;
  }
  if (hit & kPickOnButton) {
    StoreInteractionState(InteractionState::kButtonPress);
    r.context = object;
    SetButtonPressed(object, true);
    return;
  }
  if (hit & kPickOnEndHandle) {
    const GObjClass& row = GObjClassOf(object->classIndex);
    const Point16 p = UnpackPoint(r.lastPoint);
    const int end = row.EndHandleAt ? row.EndHandleAt(object, p.x, p.y) : 0;
    // An end number of 0 means no end was hit. Without a drag record the state is not changed, and
    // the press does nothing further.
    EndHandleDrag* drag = end && row.BeginEndHandleDrag ? row.BeginEndHandleDrag(object, end, p.x, p.y) : nullptr;
    if (drag) {
      r.endHandleDrag = drag;
      StoreInteractionState(InteractionState::kDraggingPlotEnd);
    }
    return;
  }
  if (hit & kPickOnAxisUnit) {
    if (!RescalableAxis(object)) {
      if (NoteRepeatedRefusal(RepeatMemo::kFixedUnitAxis)) ShowAlert(kAlertFixedUnitLength, 0);
      return;
    }
    StoreInteractionState(InteractionState::kPressedOnObject);
    // Both fields are set: StartDrag uses the axis to find the unit point to move. selectedUnder
    // stays null, so a mere click here changes no selection.
    r.axis = object;
    r.pressed = object;
    r.pressMemo.object = object;
    GetTimeStamp(&r.holdDeadline);
    AddMilliseconds(&r.holdDeadline, kHoldMilliseconds);
    return;
  }
  if (hit & kPickAtIntersection) {
    // The new point is now the pressed object, and a selected path beneath it no longer counts.
    // Otherwise a drag would move the selection instead of the point, and a click would deselect
    // the path.
    selected = nullptr;
    object = MakeSnappedIntersection();
    if (!object) return;
  }
  StoreInteractionState(InteractionState::kPressedOnObject);
  r.extend = flags & kEventExtend;
  r.pressed = object;
  r.selectedUnder = selected;
  // The selection happens at the press and keeps what was selected before. With a selected object
  // under the pointer the decision waits for ClickRelease, since the press may still become a drag
  // of the selection.
  if (!IsSelected(object) && !selected) SelectGObj(object);
  // A double click then acts on the object that was selected, and UndoFirstClickSelection takes
  // back the other one, which the first click selected.
  if (selected && object && selected != object) {
    r.pressMemo.object = selected;
    r.pressMemo.second = object;
  } else {
    r.pressMemo.object = object;
  }
  GetTimeStamp(&r.holdDeadline);
  AddMilliseconds(&r.holdDeadline, kHoldMilliseconds);
}

void ArrowMove(InteractionState state, uint8_t flags) {
  InteractionRecord& r = MutableInteraction();
  switch (state) {
    case InteractionState::kPressedOnObject:
      PressedMove();
      break;
    case InteractionState::kDraggingObjects:
      // The extend flag is read at each move, so pressing or letting go of the key takes effect in
      // the middle of a drag.
      MotionServices().SetDragPosition(r.lastPoint, (flags & kEventExtend) ? 1 : 0);
      break;
    case InteractionState::kDraggingLabel:
      TrackLabelDrag(&r.labelDrag, UnpackPoint(r.lastPoint));
      break;
    case InteractionState::kMarquee:
      MarqueeMove();
      break;
    case InteractionState::kButtonPress:
      ButtonMove();
      break;
    case InteractionState::kDraggingPlotEnd:
      if (r.endHandleDrag && r.endHandleDrag->Move) {
        const Point16 p = UnpackPoint(r.lastPoint);
        r.endHandleDrag->Move(r.endHandleDrag, p.x, p.y);
      }
      break;
    default:
      break;
  }
}

void ArrowEndStep(InteractionState state, int release, uint8_t flags) {
  InteractionRecord& r = MutableInteraction();
  switch (state) {
    case InteractionState::kPressedOnObject:
      // A cancelled press skips the click step, but an object selected at the press stays
      // selected.
      if (release) ClickRelease();
      break;
    case InteractionState::kDraggingObjects:
      // A release first brings the objects to the final pointer position; a cancelled drag ends
      // where the last move put them.
      if (release) MotionServices().SetDragPosition(r.lastPoint, (flags & kEventExtend) ? 1 : 0);
      MotionServices().EndDrag();
      break;
    case InteractionState::kDraggingLabel:
      EndLabelDrag(&r.labelDrag, UnpackPoint(r.lastPoint));
      r.context = nullptr;
      break;
    case InteractionState::kMarquee:
      EndMarquee();
      break;
    case InteractionState::kButtonPress:
      ButtonEnd(release);
      break;
    case InteractionState::kDraggingPlotEnd:
      EndHandleEnd();
      break;
    default:
      break;
  }
}

GObj* UndoFirstClickSelection() {
  InteractionRecord& r = MutableInteraction();
  GObj* second = r.pressMemo.second;
  if (second && IsSelected(second)) DeselectGObj(second);
  // Tells the release of this second click not to pass the selection on again; ToolMouseUp clears
  // it after the end step.
  r.doubleClickGuard = 1;
  return second;
}

// Works on the object the first click recorded, tested again at the present point because the
// second click can land elsewhere. True means handled; false makes ToolDoubleClick treat the click
// as a normal press.
bool ArrowDoubleClick(uint8_t flags) {
  InteractionRecord& r = MutableInteraction();
  GObj* object = r.pressMemo.object;
  if (object && r.pressMemo.label && IsShownObject(object) && HitObjectLabel(object, UnpackPoint(r.lastPoint))) {
    CommandLinks().RunLabelProperties(object);
    return true;
  }
  if (object && !r.pressMemo.label && UnderPoint(object, r.lastPoint)) {
    if (object->classIndex == ObjClass::kCalculation) return DoubleClickCalculation(object);
    if (object->classIndex == ObjClass::kTable) return DoubleClickTable(object, flags);
    if (object->classIndex == ObjClass::kCaption) {
      // These captions have no double-click action here, so the click goes on as a press.
      if (GenusIsA(object->genus, Genus::kAnalyticMeasure) || object->constraintIndex == Method::kTextOnPoint)
        return false;
      return DoubleClickText(flags, r.lastPoint);
    }
    if (object->classIndex == ObjClass::kPoint) {
      // Making a mark should not also change the selection, so the effect of the first click is
      // taken back first; the same holds for the mirror below.
      UndoFirstClickSelection();
      MarkForTransform(MarkSlotIndex::kCentre, object, nullptr, 1);
      return true;
    }
    if (object->classIndex == ObjClass::kStraight || object->classIndex == ObjClass::kAxis) {
      UndoFirstClickSelection();
      MarkForTransform(MarkSlotIndex::kMirror, object, nullptr, 1);
      return true;
    }
    return false;
  }
  // Only when the first click hit nothing; if it hit an object the pointer has since left, the
  // click becomes a normal press.
  if (!object && LivePreferences().doubleClickDeselects) {
    DeselectAll();
    return true;
  }
  return false;
}

void SelectInMarquee() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  InteractionRecord& r = MutableInteraction();
  // Starts over at each step, so objects that the shrinking marquee no longer touches drop out
  // again.
  DeselectAll();
  uint32_t count = 0;
  const uint32_t* saved = ListElements(r.savedSelection, &count);
  for (uint32_t i = 0; saved && i < count; ++i) {
    // The list holds handles, looked up again here, and an object that is gone or hidden is passed
    // over.
    GObj* o = GObjOfHandle(saved[i]);
    if (o && IsShownObject(o)) SelectGObj(o);
  }
  if (RectIsEmpty(r.rect)) return;
  // The margin serves only the rough test of the bounds, so that thick strokes reaching beyond
  // them are not missed; the exact test below uses the rectangle as drawn.
  const int margin = RenderServices().LargestStrokeExtent();
  const Rect16 grown = {Clamp16(r.rect.left - margin), Clamp16(r.rect.top - margin), Clamp16(r.rect.right + margin),
                        Clamp16(r.rect.bottom + margin)};
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    // Objects from the saved selection are already selected by now and are skipped, so none is
    // added twice.
    if (!IsShownObject(o) || IsSelected(o) || !o->selectable || !RectsOverlap(o->bounds, grown)) continue;
    IntersectsRectOp test = GObjClassOf(o->classIndex).IntersectsRect;
    if (test && test(&r.rect, o)) SelectGObj(o);
  }
}
