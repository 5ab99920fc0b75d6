/*
 * Handles two interactions on captions: dragging the width handle, and pressing a live reference
 * in the text to flash the object it names. CaptionHoverHandler decides which one applies, fills
 * gWidth or gPress and hands the pointer to a tracking callback, which then receives the hover,
 * press, move and end codes. Both callbacks return 1 while the interaction goes on and 0 once they
 * have ended it and cleared its state. Width changes are undone through a record whose replay
 * swaps the stored and present geometry. CaptionTrackingScope puts the hover handler and the
 * replay in place and takes them out again.
 */
#include "interact/tools/caption_tracking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "foundation/idle_tasks.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "platform/time_stamp.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/object_opacity.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"

namespace {

// Cursors over the width handle and while it is dragged; the hint of the handle.
constexpr int32_t kHoverCaptionWidth = 27;
constexpr int32_t kHoverDraggingCaptionWidth = 28;
constexpr int32_t kHintCaptionWidth = 57;
constexpr int32_t kHandleSize = 6;
constexpr int32_t kMinimumWrapWidth = 10;

// The one width drag of the program: the caption and the grab offset from its text box's right edge.
struct WidthDrag {
  GObj* caption;
  int32_t grab;
  // False while the pointer only hovers over the handle; EndWidthDrag leaves the caption untouched
  // unless this was set by a press.
  bool pressed;
};
WidthDrag gWidth{};

bool IsWidthCaption(const GObj* object) {
  return object && object->classIndex == ObjClass::kCaption && HasTextObjectPart(object) &&
         (object->constraintIndex == Method::kFree || object->constraintIndex == Method::kTextWithReferences);
}

// A paragraph without a positive wrap width is treated as wrapping at the box's width less both
// side margins, so a first drag starts from what is on screen.
int32_t CurrentWrapWidth(GObj* caption) {
  const MfsNode* paragraph = FindParagraphNode(TextObjectPartOf(caption)->tree);
  const int32_t width = paragraph ? ParagraphWrapWidth(paragraph) : 0;
  if (width > 0) return width;
  return caption->bounds.right - caption->bounds.left - 2 * DrawingMetrics.TextMarginX;
}

// Gives the caption a wrap width and measures it again.
void ApplyWrapWidth(GObj* caption, int32_t width) {
  TextObjectPart* part = TextObjectPartOf(caption);
  // Invalidated here for the area the caption covers now and again at the end for the area after
  // measuring. If the wrap cannot be set, the bounds stay as they are.
  InvalidateObject(caption);
  if (!SetParagraphWrap(&part->tree, 0, width)) return;
  RemeasureTextObject(caption);
  FitTextObjectBounds(caption);
  InvalidateObject(caption);
}

// Called before the first change, with the width in force at the press. The corner is stored too,
// because the end of the drag can shift the box sideways. Without an undo entry the drag still
// goes on, only unrecorded.
void WriteWidthUndo(GObj* caption, int32_t width) {
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({kUndoResizeCaption, kUndoNoGenus}, 1, sizeof(CaptionWidthRecord), &cursor);
  if (!entry) return;
  WriteUndoRecordHeader(kUndoResizeCaption, sizeof(CaptionWidthRecord), &cursor);
  const CaptionWidthRecord record{caption->handle, caption->bounds.left, caption->bounds.top, width};
  std::memcpy(cursor, &record, sizeof record);
  CommitUndoEntry(entry, 0);
}

// The release: the paragraph takes the width its lines need and the box keeps the text's alignment.
void EndWidthDrag() {
  GObj* caption = gWidth.caption;
  const bool pressed = gWidth.pressed;
  // The state is copied out and cleared first, so every way out below leaves no drag behind.
  gWidth = {};
  if (!caption || !pressed) return;
  TextObjectPart* part = TextObjectPartOf(caption);
  InvalidateObject(caption);
  DrawPort* port = AcquireSketchPort(nullptr);
  MfsDrawContext context = MakeMfsDrawContext(port, &part->format, 0, 0);
  const int32_t shift = UnwrapParagraphShift(part->tree, &context, false);
  ReleaseSketchPort(port);
  // Both edges move by the same shift, so the box keeps its width until the text is measured
  // again.
  caption->bounds.left = static_cast<int16_t>(caption->bounds.left + shift);
  caption->bounds.right = static_cast<int16_t>(caption->bounds.right + shift);
  RemeasureTextObject(caption);
  FitTextObjectBounds(caption);
  InvalidateObject(caption);
}

int CaptionWidthTracking(void*, uint32_t* point, uint8_t, int code, Sketch*, int32_t* hoverKind) {
  GObj* caption = gWidth.caption;
  if (!caption) return 0;
  switch (code) {
    case TrackingCode::kHover:
      if (HitCaptionResizeHandle(caption, UnpackPoint(*point))) return 1;
      EndWidthDrag();
      return 0;
    case TrackingCode::kPress: {
      // The point is tested again at the press, since it need not be the one that was hovered
      // over.
      if (!HitCaptionResizeHandle(caption, UnpackPoint(*point))) {
        ResetStatusPrompt(0);
        EndWidthDrag();
        return 0;
      }
      const int32_t width = CurrentWrapWidth(caption);
      WriteWidthUndo(caption, width);
      // The grab keeps the width from jumping at the first move. With left 100, width 200 and a
      // press at x 305 the grab is 5; a move to x 355 then gives 355 - 100 - 5 = 250.
      gWidth.grab = UnpackPoint(*point).x - caption->bounds.left - width;
      gWidth.pressed = true;
      *hoverKind = kHoverDraggingCaptionWidth;
      return 1;
    }
    case TrackingCode::kPressedMove: {
      if (*point == kNoPoint) return 1;
      const int32_t width = std::max(UnpackPoint(*point).x - caption->bounds.left - gWidth.grab, kMinimumWrapWidth);
      if (width != CurrentWrapWidth(caption)) ApplyWrapWidth(caption, width);
      return 1;
    }
    // A release and any other code end the drag alike: the last width applied stays, and going
    // back is left to the undo record.
    default:
      EndWidthDrag();
      return 0;
  }
}

// --- a pressed live reference ---

constexpr int32_t kHoverButton = 3;
constexpr int32_t kHoverReference = 30;
constexpr int32_t kHoverPressedReference = 31;
constexpr int32_t kHintButton = 3;
constexpr int32_t kHintReference = 58;

// One stage of the flash: opacity from 0 (hidden) to 1 (solid), how long it lasts, and whether the
// object is drawn hot. One full round of the table takes 0.85 seconds.
struct FlashStep {
  float level;
  float seconds;
  bool highlighted;
};
constexpr FlashStep kFlashSteps[] = {{0.25f, 0.05f, false}, {0.5f, 0.05f, false},  {0.75f, 0.05f, false},
                                     {1.0f, 0.1f, false},   {1.0f, 0.25f, true},   {0.75f, 0.05f, false},
                                     {0.5f, 0.05f, false},  {0.25f, 0.05f, false}, {0.0f, 0.2f, false}};
constexpr int kFlashStepCount = int(std::size(kFlashSteps));

// The one pressed reference of the program: the caption, the word of its reference, the object it names
// and what the press changed of that object.
struct ReferencePress {
  GObj* caption;
  uint32_t word;
  GObj* object;
  int32_t hiddenState;
  // The press deselects a selected object; this tells EndReferencePress to select it again.
  bool wasSelected;
  bool labelShown;
  bool pressed;
  bool inside;
  int step;
  IdleTask task;
};
ReferencePress gPress{};

bool IsButton(const GObj* object) { return object->classIndex == ObjClass::kButton; }

// Shows one step of the flash and arms the task for the next.
void ShowFlashStep() {
  GObj* object = gPress.object;
  const FlashStep& step = kFlashSteps[gPress.step];
  object->hiddenState = step.level == 0.0f ? kHiddenByConstruction : kShown;
  object->hotFlags =
      static_cast<uint8_t>(step.highlighted ? object->hotFlags | kHotFlagHot : object->hotFlags & ~kHotFlagHot);
  // Maps the level to 22 steps, rounded. Level 0.25 gives 6 and a fade amount of 15, 0.5 gives 11
  // and 10, 0.75 gives 17 and 4. Levels 0 and 1 give 0 and 22, outside the fading range, so the
  // object is simply hidden or solid.
  const int c = static_cast<int>(std::floor(step.level * 22.0f + 0.5f));
  if (c >= 1 && c <= 20) {
    object->hotFlags |= kHotFlagFading;
    SetFadeAmount(21 - c);
  } else {
    object->hotFlags = static_cast<uint8_t>(object->hotFlags & ~kHotFlagFading);
  }
  InvalidateObject(object);
  GetTimeStamp(&gPress.task.deadline);
  AddMilliseconds(&gPress.task.deadline, static_cast<int32_t>(step.seconds * 1000.0f + 0.5f));
}

// Wraps from the last step to the first, so the flash repeats until the press ends. It returns 0
// without rearming when flagged or when no object is pressed.
int FlashTask(IdleTask*, int flag) {
  if (flag || !gPress.object) return 0;
  gPress.step = (gPress.step + 1) % kFlashStepCount;
  ShowFlashStep();
  return 1;
}

void ShowActiveReference(bool inside) {
  if (inside == gPress.inside) return;
  gPress.inside = inside;
  // Stored as the word plus one, so that 0 can mean no highlight; word 0 is stored as 1.
  TextObjectPartOf(gPress.caption)->highlightedReference = inside ? static_cast<int32_t>(gPress.word + 1) : 0;
  gPress.object->hotFlags =
      static_cast<uint8_t>(inside ? gPress.object->hotFlags | kHotFlagHot : gPress.object->hotFlags & ~kHotFlagHot);
  InvalidateObject(gPress.caption);
  InvalidateObject(gPress.object);
}

bool InsideReference(uint32_t packed) {
  Rect16 rect{};
  if (!GetLiveReferenceRect(gPress.word, gPress.caption, &rect)) return false;
  const Point16 p = UnpackPoint(packed);
  // All four edges count as inside. A reference without a rectangle is never hit.
  return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

void EndReferencePress(bool release, uint32_t packed) {
  GObj* object = gPress.object;
  if (!object) {
    gPress = {};
    return;
  }
  // Decided before anything is reset, because the test reads the caption and word from gPress.
  // Only a release inside the reference of a button, after a real press, triggers it.
  const bool press = release && gPress.pressed && IsButton(object) && InsideReference(packed);
  // The task is a member of gPress, so it has to leave the idle list before gPress is cleared
  // below.
  if (gPress.task.active) RemoveIdleTask(&gPress.task);
  if (gPress.pressed) {
    ShowActiveReference(false);
    object->hiddenState = gPress.hiddenState;
    if (gPress.labelShown) UpdateObjectLabel(object, 0, nullptr, 1);
    object->hotFlags = static_cast<uint8_t>(object->hotFlags & ~(kHotFlagFading | kHotFlagHot));
    InvalidateObject(object);
    if (gPress.wasSelected && object->nextSelected == kGObjUnlinked) SelectGObj(object);
  }
  gPress = {};
  // Runs last, when the object has its own visibility and flags back and gPress is already empty.
  if (press) MotionServices().PressButton(object);
}

int ReferencePressTracking(void*, uint32_t* point, uint8_t, int code, Sketch*, int32_t* hoverKind) {
  if (!gPress.object) return 0;
  switch (code) {
    case TrackingCode::kHover: {
      GObj* target = nullptr;
      uint32_t word = 0;
      // Both object and word must match, since one caption can name the same object more than
      // once.
      if (HitCaptionReference(gPress.caption, UnpackPoint(*point), &target, &word) && target == gPress.object &&
          word == gPress.word)
        return 1;
      EndReferencePress(false, *point);
      return 0;
    }
    case TrackingCode::kPress: {
      GObj* object = gPress.object;
      gPress.pressed = true;
      // Saved before the first flash step, which overwrites the object's hidden state.
      gPress.hiddenState = object->hiddenState;
      gPress.wasSelected = object->nextSelected != kGObjUnlinked;
      if (gPress.wasSelected) DeselectGObj(object);
      const GObjClass& row = GObjClassOf(object->classIndex);
      // The label is brought up only if it would not show by default; labelShown then records that
      // EndReferencePress has to take it down again.
      if (row.LabelFollowsObject && row.LabelFollowsObject(object) && LabelOf(object)->level >= kLabelRequest &&
          !LabelShowsByDefault(object)) {
        UpdateObjectLabel(object, 1, nullptr, 1);
        gPress.labelShown = true;
      }
      // Picks the entry that changes the object's look at once: a shown object starts fading out
      // at 0.75, a hidden button starts with the hidden pause, and another hidden object starts
      // fading in at 0.25.
      gPress.step = object->hiddenState == kShown ? 5 : IsButton(object) ? 8 : 0;
      AddIdleTask(&gPress.task, FlashTask, 0);
      ShowFlashStep();
      // Comes after ShowFlashStep because each possible starting step is unhighlighted and clears
      // the hot flag, which this sets again.
      ShowActiveReference(true);
      *hoverKind = IsButton(object) ? kHoverButton : kHoverPressedReference;
      return 1;
    }
    case TrackingCode::kPressedMove:
      if (*point != kNoPoint) ShowActiveReference(InsideReference(*point));
      return 1;
    default:
      EndReferencePress(code == TrackingCode::kRelease, *point);
      return 0;
  }
}

ResultCode ApplyWidthRecord(int, uint32_t, uint32_t size, uint8_t* payload) {
  // A payload shorter than the record is skipped and reported as success, which keeps the copy
  // within bounds.
  if (size < sizeof(CaptionWidthRecord)) return kResultOk;
  return SetCaptionWrapWidth(payload);
}

}  // namespace

ResultCode SetCaptionWrapWidth(uint8_t* payload) {
  CaptionWidthRecord record{};
  std::memcpy(&record, payload, sizeof record);
  GObj* caption = GObjOfHandle(record.object);
  if (!caption || !HasTextObjectPart(caption)) return kResultOk;
  // Taken before anything moves and written over the payload at the end, so replaying the same
  // record again restores this state. A handle without a text caption leaves the payload as it
  // was.
  const CaptionWidthRecord present{record.object, caption->bounds.left, caption->bounds.top, CurrentWrapWidth(caption)};
  InvalidateObject(caption);
  // The box moves as a whole: a stored left of 40 against a present 55 gives dx -15, added to both
  // left and right.
  const int16_t dx = static_cast<int16_t>(record.left - caption->bounds.left);
  const int16_t dy = static_cast<int16_t>(record.top - caption->bounds.top);
  caption->bounds = {static_cast<int16_t>(caption->bounds.left + dx), static_cast<int16_t>(caption->bounds.top + dy),
                     static_cast<int16_t>(caption->bounds.right + dx),
                     static_cast<int16_t>(caption->bounds.bottom + dy)};
  ApplyWrapWidth(caption, std::max(record.wrapWidth, kMinimumWrapWidth));
  std::memcpy(payload, &present, sizeof present);
  return kResultOk;
}

int HitCaptionResizeHandle(const GObj* object, Point16 point) {
  if (!IsWidthCaption(object) || object->nextSelected == kGObjUnlinked || !object->selectable) return 0;
  const Rect16& b = object->bounds;
  // The near edges are excluded and the far ones included: with right at 200 the handle covers x
  // 195 to 200.
  return point.x > b.right - kHandleSize && point.x <= b.right && point.y > b.bottom - kHandleSize &&
                 point.y <= b.bottom
             ? 1
             : 0;
}

int CaptionHoverHandler(GObj* object, void* event) {
  auto* hover = static_cast<HoverEvent*>(event);
  const Point16 p = UnpackPoint(hover->point);
  // The handle is tested before the references, so it wins where a reference lies under the
  // corner.
  if (HitCaptionResizeHandle(object, p)) {
    EndWidthDrag();
    gWidth.caption = object;
    ScheduleStatusPrompt(kHintCaptionWidth);
    hover->hoverKind = kHoverCaptionWidth;
    hover->callback = CaptionWidthTracking;
    return 1;
  }
  GObj* target = nullptr;
  uint32_t word = 0;
  if (HitCaptionReference(object, p, &target, &word)) {
    // Drops an earlier reference first, undoing whatever its press changed, so the new one starts
    // with clean flags and step.
    EndReferencePress(false, hover->point);
    gPress.caption = object;
    gPress.word = word;
    gPress.object = target;
    const bool button = IsButton(target);
    ScheduleStatusPrompt(button ? kHintButton : kHintReference);
    hover->hoverKind = button ? kHoverButton : kHoverReference;
    hover->callback = ReferencePressTracking;
    return 1;
  }
  return 0;
}

struct CaptionTrackingScope::Saved {
  explicit Saved(const GObjClass& merged) : row(ObjClass::kCaption, merged) {}
  GObjClassRowInstaller row;
  // Read while Saved is being built, thus before the constructor registers its own replay; the
  // destructor puts this one back.
  UndoRecordOps previousRecord = UndoRecordOpsOf(kUndoResizeCaption);
};

CaptionTrackingScope::CaptionTrackingScope() {
  GObjClass ops{};
  ops.HoverHandler = CaptionHoverHandler;
  saved_ = new Saved(MergeGObjClassOps(GObjClassOf(ObjClass::kCaption), ops));
  RegisterUndoRecordOps(kUndoResizeCaption, {ApplyWidthRecord, nullptr});
}

CaptionTrackingScope::~CaptionTrackingScope() {
  gWidth = {};
  // Ends a press still in progress as a cancel, so the object gets its look and selection back and
  // no flash task stays behind.
  EndReferencePress(false, kNoPoint);
  RegisterUndoRecordOps(kUndoResizeCaption, saved_->previousRecord);
  delete saved_;
}
