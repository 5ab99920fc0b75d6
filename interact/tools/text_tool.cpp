/*
 * Handles the text tool's presses, hovers and drags, which toggle labels, open texts and values
 * for editing or draw the rectangle of a new caption. TextToolPress tries an open editor, a shown
 * label, an object with a text and empty ground, in that order, and the interaction state it
 * stores decides what later moves and the release do. While caption text is edited, a press on an
 * object is followed through gClick and ends as a reference in the text. TextToolScope connects
 * these functions to the tool, keyboard, census and command tables.
 */
#include "interact/tools/text_tool.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/deferred_tasks.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "interact/commands/caption_commands.h"
#include "interact/commands/command_links.h"
#include "interact/commands/edit_commands.h"
#include "interact/menus/census_services.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/marker_stroke.h"
#include "interact/tools/picking.h"
#include "interact/tools/provisional_objects.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_handlers.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_groups.h"
#include "platform/time_stamp.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "text/editor/editor_commands.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"

namespace {

// Hover kinds and status hints of the text tool (hints are items of string group 16).
constexpr int32_t kHoverText = 9;
constexpr int32_t kHoverLabelToggle = 10;
constexpr int32_t kHoverLabel = 11;
constexpr int32_t kHoverEditText = 12;
constexpr int32_t kHintMakeCaption = 9;
constexpr int32_t kHintToggleLabel = 10;
constexpr int32_t kHintLabel = 11;
constexpr int32_t kHintEditText = 27;
constexpr int32_t kHintCannotEdit = 30;
// The alert of a refused text edit ("Text Tool").
constexpr ResultCode kAlertTextTool = 131;
// The command categories a label shown or hidden on a selected object refreshes.
constexpr int kSelectionCategory = 1;
constexpr int kLabelCategory = 14;
// The caption rectangle: the press becomes a drag past this distance or after the hold time; a rectangle
// smaller than kRectangleMinimum both ways counts as empty.
constexpr int32_t kDragDistance = 6;
constexpr int32_t kHoldMilliseconds = 500;
constexpr int32_t kRectangleMinimum = 8;
// A dragged width up to this is an automatic width.
constexpr int32_t kAutomaticWidthLimit = 20;
// The mark bit of objects a caption may refer to.
constexpr uint32_t kReferableMark = 0x02;
// The display option of a reference to a marker made by a stroke from a caption being edited.
constexpr uint32_t kMarkerReferenceOption = 11;
// The hover kind while a press on an object is tracked for a reference.
constexpr int32_t kHoverReferenceClick = 12;

void Hover(int32_t kind, int32_t hint) {
  SetHoverKind(kind);
  ScheduleStatusPrompt(hint);
}

// --- the caption rectangle ---

int DrawCaptionRectangle(OverlayHandler*, const Rect16*, DrawPort* port) {
  const Rect16& r = CurrentInteraction().rect;
  if (!port || RectIsEmpty(r)) return 0;
  FillRectPenColour(port, r, port->SelectionColour);
  return 0;
}
OverlayHandler gRectangleOverlay = {DrawCaptionRectangle, nullptr, nullptr};

void BeginCaptionRectangle() {
  InteractionRecord& r = MutableInteraction();
  StoreInteractionState(InteractionState::kTextRectangle);
  // Starting empty means the first tracked rectangle has no old area to repaint.
  r.rect = kEmptyRect16;
  // The overlay is one static record, so its sketch is set anew for each rectangle.
  gRectangleOverlay.sketch = CurrentSketch();
  PushOverlayHandler(&gRectangleOverlay);
}

void TrackCaptionRectangle(uint32_t point) {
  InteractionRecord& r = MutableInteraction();
  const Point16 a = UnpackPoint(r.pressPoint), b = UnpackPoint(point);
  // Sorting the corners lets the drag run in any direction from the press point.
  Rect16 rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // Both sides must be short for the rectangle to count as empty: 7 by 7 does, 7 by 8 does not.
  if (rect.right - rect.left < kRectangleMinimum && rect.bottom - rect.top < kRectangleMinimum) rect = kEmptyRect16;
  // An unchanged rectangle causes no repaint; a changed one repaints the old area as well as the
  // new, or the old outline would remain on the sheet.
  if (std::memcmp(&rect, &r.rect, sizeof rect) == 0) return;
  if (!RectIsEmpty(r.rect)) InvalidateRectArea(&r.rect);
  if (!RectIsEmpty(rect)) InvalidateRectArea(&rect);
  r.rect = rect;
}

// --- the editor's pointer gesture ---

int TrackEditorGesture(void*, uint32_t* point, uint8_t, int code, Sketch*, int32_t*) {
  MfsEditor* editor = CurrentTextEditor();
  // Answering 0 ends the gesture when the editor has gone in the meantime.
  if (!editor) return 0;
  switch (code) {
    case TrackingCode::kPressedMove:
      MoveEditorPointer(editor, *point);
      return 1;
    case TrackingCode::kRelease:
      ReleaseEditorPointer(editor, *point);
      ScrollCaretIntoView();
      return 0;
    case TrackingCode::kEnd:
      CancelEditorPointer(editor);
      return 0;
    default:
      return 1;
  }
}

// --- a click on an object while a caption is edited: a reference to it ---

// The press tracked: the object pressed, the marker stroke begun on it and whether it has found a target.
struct ReferenceClick {
  GObj* object = nullptr;
  // Owned by this record until a release passes it to FinishMarkerStroke.
  MarkerStroke* stroke = nullptr;
  // Once set it stays set until the click ends, so a press that became a stroke cannot turn back
  // into a plain click.
  bool stroking = false;
  // Mirrors the hot flag this click put on the object, so the flag is changed and the object
  // repainted only on a real change.
  bool highlighted = false;
};
ReferenceClick gClick;

void HighlightClicked(bool on) {
  GObj* object = gClick.object;
  if (!object || gClick.highlighted == on) return;
  gClick.highlighted = on;
  if (on) {
    object->hotFlags |= kHotFlagHot;
  } else {
    object->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
  }
  InvalidateObject(object);
}

// Whether the pointer is over the pressed object: its body, or the label it shows.
bool OverClicked(uint8_t flags, uint32_t point) {
  GObj* object = gClick.object;
  if (!object) return false;
  // The same pick and flags that accepted the press: a caption counts as hit only while Shift is
  // held.
  if (PickLinkableText(flags, point) == object) return true;
  return object->hiddenState == kShown && IsLabelShown(object) && PickLabelAt(point) == object;
}

void EndReferenceClick() {
  // The highlight goes first because it needs the object, which the reset of gClick forgets.
  HighlightClicked(false);
  FreeMarkerStroke(gClick.stroke);
  gClick = {};
}

int TrackReferenceClick(void*, uint32_t* point, uint8_t flags, int code, Sketch*, int32_t*) {
  if (!gClick.object) return 0;
  switch (code) {
    case TrackingCode::kPressedMove:
      if (*point == kNoPoint) return 1;
      if (gClick.stroke && StepMarkerStroke(*point, gClick.stroke)) gClick.stroking = true;
      // The highlight shows whether a release here would insert the reference; a stroke no longer
      // depends on being over the object.
      if (!gClick.stroking) HighlightClicked(OverClicked(flags, *point));
      return 1;
    case TrackingCode::kRelease: {
      const Point16 at = UnpackPoint(*point);
      if (gClick.stroking) {
        // The marker the stroke made becomes the reference, when the caption may refer to it.
        ListOffset* made = EditingProvisionalObjects();
        // Marks the end of what the edit has listed so far, so that a failed stroke discards only
        // its own objects.
        const uint32_t from = made ? ProvisionalListCount(*made) : 0;
        MarkerStroke* stroke = gClick.stroke;
        // Ownership leaves the record before the stroke is finished or freed; otherwise
        // EndReferenceClick below would free it a second time.
        gClick.stroke = nullptr;
        GObj* marker = nullptr;
        int finished = 0;
        if (made) {
          finished = FinishMarkerStroke(stroke, made, &marker);
        } else {
          FreeMarkerStroke(stroke);
        }
        HighlightClicked(false);
        // A stroke that failed, made no marker or made one this caption may not refer to is taken
        // back with a beep.
        if (!finished || !marker || !CanReferTo(marker, EditedTextObject())) {
          if (made) DiscardProvisionalObjects(from, made);
          Host().Beep();
        } else {
          InsertReferenceAtCaret(kMarkerReferenceOption, marker, &at);
        }
      } else {
        GObj* object = gClick.object;
        // Letting go away from the object inserts nothing, which lets the user call off the click.
        const bool over = *point != kNoPoint && OverClicked(flags, *point);
        HighlightClicked(false);
        if (over) InsertReferenceAtCaret(0, object, &at);
      }
      EndReferenceClick();
      ScrollCaretIntoView();
      return 0;
    }
    case TrackingCode::kEnd:
      EndReferenceClick();
      return 0;
    default:
      return 1;
  }
}

// --- a parameter's value box under the pointer ---

// The parameter whose value box the pointer entered, and whether the press on it went to its editor.
struct ValuePress {
  GObj* object = nullptr;
  // Set only once the editor is open and has been given the press, so moves and releases are not
  // fed to an editor this press did not start.
  bool pressed = false;
};
ValuePress gValuePress;

int TrackValueBox(void* context, uint32_t* point, uint8_t flags, int code, Sketch*, int32_t* hoverKind) {
  auto* object = static_cast<GObj*>(context);
  switch (code) {
    case TrackingCode::kHover:
      // The pointer stays claimed only while it is over the value itself, not the rest of the
      // text.
      return *point != kNoPoint && HitCalculationReference(object, UnpackPoint(*point), nullptr) ? 1 : 0;
    case TrackingCode::kPress: {
      MfsEditor* editor = nullptr;
      if (BeginTextEditing(object, 0, 0, kEditParameterValue) == kResultOk) editor = CurrentTextEditor();
      // Without an editor the press is given up and gValuePress stays unset.
      if (!editor) return 0;
      TrackEditorMouse(editor, *point, (flags & kEventExtend) ? 1 : 0);
      gValuePress = {object, true};
      *hoverKind = kHoverEditText;
      return 1;
    }
    case TrackingCode::kPressedMove:
      if (MfsEditor* editor = CurrentTextEditor(); editor && gValuePress.pressed && *point != kNoPoint)
        MoveEditorPointer(editor, *point);
      return 1;
    // Release, end and codes not named above all finish here: a release completes the editor's
    // pointer action, the others cancel it, and both clear the record.
    default:
      if (MfsEditor* editor = CurrentTextEditor(); editor && gValuePress.pressed) {
        if (code == TrackingCode::kRelease) {
          ReleaseEditorPointer(editor, *point);
          ScrollCaretIntoView();
        } else {
          CancelEditorPointer(editor);
        }
      }
      gValuePress = {};
      return 0;
  }
}

// --- Tab from one parameter's value to the next ---

bool ValueBoxOf(const GObj* object, Rect16* rect) {
  // A calculation has a value box only if its text holds the live reference for the editable
  // value; others are passed over by Tab.
  return object && object->classIndex == ObjClass::kCalculation &&
         GetLiveReferenceRect(kEditableValueWord, object, rect);
}

// Admits parameters the editing links accept as tabbable, judged by the value box and the window
// rectangle of the current sketch.
int EditableParameterFilter(const GObj* object, int) {
  Rect16 box{};
  const Sketch* sketch = CurrentSketch();
  return sketch && ValueBoxOf(object, &box) && InPlaceEditLinks().IsTabbableParameter(object, box, sketch->windowRect)
             ? 1
             : 0;
}

int64_t EditableParameterScore(const GObj* previous, const GObj* object, int) {
  Rect16 box{}, from{};
  ValueBoxOf(object, &box);
  const Rect16 window = CurrentSketch() ? CurrentSketch()->windowRect : kEmptyRect16;
  const bool current = previous && ValueBoxOf(previous, &from);
  // Without a previous parameter, or with one lacking a value box, the distance is asked with a
  // null start.
  return InPlaceEditLinks().ParameterTabDistance(current ? &from : nullptr, box, window);
}

// Decides between two parameters of equal distance by their value boxes alone.
int EditableParameterTieBreak(const GObj*, const GObj* object, const GObj* best, int) {
  Rect16 a{}, b{};
  ValueBoxOf(object, &a);
  ValueBoxOf(best, &b);
  return InPlaceEditLinks().ParameterTabBefore(a, b);
}

constexpr CandidateOps kEditableParameters = {EditableParameterFilter, EditableParameterScore,
                                              EditableParameterTieBreak};

GObj* NextEditableParameter(GObj* current) {
  // The current parameter goes in through the same variable that receives the result.
  GObj* next = current;
  PickBestCandidate(kEditableParameters, 0, 1, &next);
  return next;
}

int PickLinkablePreFilter(GObj* object, const PickArguments*, uint32_t) {
  // Genera numbered up to and including kCaption pass without the mark; PickLinkableText sorts the
  // captions among the hits afterwards.
  return (object->markBits & kReferableMark) || ToU32(object->genus) <= ToU32(Genus::kCaption) ? 1 : 0;
}

// --- what the keys, commands and clipboard ask of the caption editor ---

MfsEditor* EditorOf(Sketch* sketch) {
  if (!sketch) return nullptr;
  // The editor is looked up for the current sketch, so the sketch asked about is made current just
  // for the lookup.
  CurrentSketchScope scope(sketch);
  return CurrentTextEditor();
}

uint32_t CaptionEditState(const Sketch* sketch) {
  MfsEditor* editor = EditorOf(const_cast<Sketch*>(sketch));
  if (!editor) return 0;
  uint32_t bits = kCaptionBeingEdited;
  if (CurrentEditMode() == kEditCaptionText) bits |= kCaptionTextBeingEdited;
  // Equal ends are a bare caret, which does not count as a selection.
  if (editor->from < editor->to) bits |= kCaptionSelectionNotEmpty;
  return bits;
}

int EditorUndoState(Sketch* sketch, int* canRedo) {
  MfsEditor* editor = EditorOf(sketch);
  // The second argument picks the direction: 1 asks about redo, 0 about undo. Without an editor
  // both answers are 0.
  if (canRedo) *canRedo = editor ? CanSwapEditorUndo(editor, 1) : 0;
  return editor ? CanSwapEditorUndo(editor, 0) : 0;
}

// The selection as formatted text (UTF-16 markup in a block the caller frees); the range is removed with
// cut.
int CopyEditorRange(int cut, char16_t** mfs) {
  *mfs = nullptr;
  MfsEditor* editor = CurrentTextEditor();
  if (!editor || editor->from == editor->to) return 0;
  FinishEditorComposition();
  char* markup = nullptr;
  uint32_t length = 0;
  ClipboardTextRecord texts{};
  const bool made =
      cut ? CutSelectionAsMfs(editor, &markup, &length, &texts) : CopySelectionAsMfs(editor, &markup, &length, &texts);
  // Only the markup is wanted here, so the plain texts that come with it are freed at once,
  // whether or not the copy succeeded.
  std::free(texts.utf8);
  std::free(texts.alternative);
  if (!made || !markup) return 0;
  // The length includes one closing byte, which is left out: 6 converts 5 bytes, and 0 stays 0
  // instead of wrapping.
  const std::u16string text = QString::fromUtf8(markup, length ? qsizetype(length) - 1 : 0).toStdU16String();
  std::free(markup);
  auto* block = static_cast<char16_t*>(EngineAlloc((text.size() + 1) * sizeof(char16_t), 0));
  if (!block) return 0;
  // The closing zero is copied too: a text of 5 units takes 12 bytes.
  std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  *mfs = block;
  return 1;
}

void InsertEditorText(const char16_t* text, int mfs) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor || !text) return;
  FinishEditorComposition();
  const std::u16string_view view(text);
  if (mfs) {
    const QByteArray markup = QString::fromUtf16(view.data(), qsizetype(view.size())).toUtf8();
    // Markup goes in as UTF-8 with its length in bytes, plain text as UTF-16 with its length in
    // units, so the flag and the length have to match the buffer.
    PasteIntoEditor(markup.constData(), editor, static_cast<int32_t>(markup.size()), true);
  } else {
    PasteIntoEditor(view.data(), editor, static_cast<int32_t>(view.size()), false);
  }
  ScrollCaretIntoView();
}

void RecolourText(const ColourRecord* colour, int keepDefaults) {
  if (CurrentTextEditor()) {
    // With an editor open the colour goes to its text and the selected objects keep theirs.
    SetCurrentTextColour(ColourRecordRgb(*colour), 0);
    return;
  }
  SetSelectionColor(colour, keepDefaults);
}

}  // namespace

GObj* PickLinkableText(uint8_t flags, uint32_t point) {
  const PickFilter filter{PickLinkablePreFilter, nullptr, 0, Genus::kNone};
  GObj* object = PickObjectAt(point, nullptr, 0, nullptr, &filter);
  if (!object || object->classIndex != ObjClass::kCaption) return object;
  // A caption is a target only with Shift held and the mark set. Otherwise the answer is null,
  // which makes a press there close the editor, as one on empty ground does.
  return (flags & kEventShift) && (object->markBits & kReferableMark) ? object : nullptr;
}

void EditorPress(uint8_t flags, uint32_t point) {
  MfsEditor* editor = CurrentTextEditor();
  Sketch* sketch = CurrentSketch();
  if (!editor || !sketch) return;
  FinishEditorComposition();
  InteractionRecord& r = MutableInteraction();
  int corner = 0;
  // The editor's own frame comes before objects, so a press on it reaches the editor even where an
  // object lies underneath. A non-zero corner starts a drag of the wrap width; other hits go to
  // mouse tracking.
  if (HitEditingFrameEdge(point, &corner)) {
    if (corner) {
      DragEditorWrapWidth(editor, EditorPointX(point));
    } else {
      TrackEditorMouse(editor, point, (flags & kEventExtend) ? 1 : 0);
    }
    // Both kinds of press continue in the same callback, which passes moves and the release to the
    // editor.
    r.callback = TrackEditorGesture;
    r.context = editor;
    StoreInteractionState(InteractionState::kTrackingPressed);
    return;
  }
  GObj* object = PickLinkableText(flags, point);
  if (!object) {
    // A press with nothing to refer to under it closes the editor and does nothing else.
    CloseSketchTextEditor(sketch, 1);
    return;
  }
  // A non-zero answer means the click is being tracked and its callback is already set; only the
  // context and state are left to fill in.
  if (const int32_t kind = TrackTextObjectClick(flags, object, point)) {
    r.context = object;
    StoreInteractionState(InteractionState::kTrackingPressed);
    SetHoverKind(kind);
    return;
  }
  // Either the reference has already gone in or the edit takes no references, as with a
  // parameter's value. There is no gesture to follow, so the button counts as released.
  SetHoverKind(0);
  r.buttonDown = false;
}

int32_t TrackTextObjectClick(uint8_t flags, GObj* object, uint32_t point) {
  // Only caption text can take references; a value being edited answers 0 here.
  if (!object || !IsEditingCaptionText()) return 0;
  const Point16 at = UnpackPoint(point);
  // 1. Shift with two or more display options: the chosen one goes in at once.
  if (flags & kEventShift) {
    int32_t option = -1;
    // Taken before the popup opens, so that the reference goes to the sketch that was pressed.
    Sketch* sketch = CurrentSketch();
    if (ChooseReferenceDisplay(&option, object, point)) {
      // The popup's own event loop may leave another sketch current.
      CurrentSketchScope scope(sketch);
      if (option >= 0) InsertReferenceAtCaret(static_cast<uint32_t>(option), object, &at);
      ScrollCaretIntoView();
      // A true answer from the chooser ends the click even if no option was picked; a false one
      // falls through to the tracked press.
      return 0;
    }
  }
  // 2. The press is tracked: a click inserts a reference to the object, a stroke one to the marker it makes.
  EndReferenceClick();
  gClick.object = object;
  // Each tracked press begins a stroke; it stays a plain click until StepMarkerStroke reports a
  // target.
  BeginMarkerStroke(0, object, &gClick.stroke, point);
  HighlightClicked(true);
  InteractionRecord& r = MutableInteraction();
  r.callback = TrackReferenceClick;
  return kHoverReferenceClick;
}

int CalculationHoverHandler(GObj* object, void* event) {
  auto* hover = static_cast<HoverEvent*>(event);
  // The value box must be prepared before it can be tested for a hit, here as in TextToolPress.
  if (!PrepareValueBox(object) || !HitCalculationReference(object, UnpackPoint(hover->point), nullptr)) return 0;
  hover->hoverKind = kHoverEditText;
  hover->callback = TrackValueBox;
  return 1;
}

namespace {

// The step the last click on an object made by showing or hiding its label, and the log's depth before it.
struct LabelClick {
  Sketch* sketch = nullptr;
  // Compared with the sketch's undo position later, to tell whether the label step is still the
  // newest one.
  UndoEntry* step = nullptr;
  uint32_t depth = 0;
};
LabelClick gLabelClick;

// A click on an object shows or hides its label: one step, "Change" and the object's genus.
void ToggleLabelAsStep(Sketch* sketch, GObj* object) {
  // The depth is read before the change, so that grouping down to it takes in the label step.
  gLabelClick = {sketch, nullptr, UndoDepth()};
  // The recorder has to exist before the label changes, since it gathers the change that
  // RecordAsStep then logs.
  LabelChangeRecorder labels;
  UpdateObjectLabel(object, IsLabelShown(object) ? 0 : 1, nullptr, 1);
  // The step is remembered only if one was recorded; without it a double click starts from the
  // depth at that time.
  if (labels.RecordAsStep({kUndoChange, UndoGenusCode(object->genus, false)})) gLabelClick.step = sketch->undoPosition;
}

}  // namespace

// Answers 1 only where the press opened an editor and was passed on to it, and 0 in the other
// cases. A double click arrives after its first press has already been handled here as a single
// one, which is why several branches treat it as a continuation.
int TextToolPress(uint8_t flags, uint32_t point, int doubleClick) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  InteractionRecord& r = MutableInteraction();
  // 1. A caption is being edited.
  if (CurrentTextEditor()) {
    EditorPress(flags, point);
    return 0;
  }
  // 2. A shown label.
  if (GObj* labelled = PickLabelAt(point)) {
    if (doubleClick) {
      // The sheet takes over from the press, so the button is marked as up before it opens and no
      // drag follows.
      r.buttonDown = false;
      CommandLinks().RunLabelProperties(labelled);
      return 0;
    }
    StoreInteractionState(InteractionState::kDraggingLabel);
    r.context = labelled;
    BeginLabelDrag(&r.labelDrag, labelled, UnpackPoint(point));
    return 0;
  }
  // 3. An object with a text.
  uint8_t hit = 0;
  GObj* object = PickObjectAt(point, nullptr, 1, &hit, nullptr);
  // With hit flags asked for, the pick also reports shown labels and axis unit positions; these
  // are not bodies and count as empty ground here.
  const bool onBody = object && !(hit & (kPickOnLabel | kPickOnAxisUnit));
  const uint32_t kind = onBody ? GObjClassOf(object->classIndex).TextKind : TextKind::kNone;
  // Tables and objects without a text fall through to step 4, so a caption can be started on top
  // of them.
  if (onBody && kind != TextKind::kTable && kind != TextKind::kNone) {
    const GObjClass& row = GObjClassOf(object->classIndex);
    const bool hasLabels = row.LabelFollowsObject && row.LabelFollowsObject(object);
    // The first press of a double click has toggled the label already; toggling again would undo
    // it.
    if (hasLabels && !doubleClick) {
      ToggleLabelAsStep(sketch, object);
      // Commands depend on the label only if the object is selected; an unselected one leaves them
      // as they were.
      if (object->nextSelected != kGObjUnlinked) {
        InteractionServices().MarkCommandsDirty(kSelectionCategory);
        InteractionServices().MarkCommandsDirty(kLabelCategory);
      }
    }
    switch (kind) {
      case TextKind::kGeometric:
      case TextKind::kAxis:
        if (doubleClick && hasLabels) {
          // The click the double click began with and what the sheet then does are one step.
          const uint32_t depth =
              gLabelClick.sketch == sketch && gLabelClick.step && gLabelClick.step == sketch->undoPosition
                  ? gLabelClick.depth
                  : UndoDepth();
          // Used up here, so a later double click cannot reach back to the same step.
          gLabelClick = {};
          InteractionServices().MarkCommandsDirty(kSelectionCategory);
          r.buttonDown = false;
          RunLabelPropertiesStep(object, true);
          GroupUndoEntriesUnderNewest(depth);
        }
        return 0;
      case TextKind::kCaption:
        // The text of these measures cannot be edited; the alert is shown only when
        // NoteRepeatedRefusal says so.
        if (GenusIsA(object->genus, Genus::kAnalyticMeasure)) {
          if (NoteRepeatedRefusal(RepeatMemo::kMeasurementCaption)) ShowAlert(kAlertTextTool, 0);
          r.buttonDown = false;
          return 0;
        }
        // A text merged with a point is not edited in place; repeated tries offer to separate it
        // instead.
        if (object->constraintIndex == Method::kTextOnPoint) {
          if (NoteRepeatedRefusal(RepeatMemo::kMergedText)) OfferUnmergeTextFromPoint(object);
          r.buttonDown = false;
          return 0;
        }
        if (BeginTextEditing(object, 0, 0, kEditCaptionText) == kResultOk && CurrentTextEditor()) {
          // The editor is open now, so the same press is run again as an editor press and places
          // the caret where the user clicked.
          EditorPress(flags, point);
          return 1;
        }
        return 0;
      case TextKind::kValue:
        if (!doubleClick) {
          // A press on a parameter's value box edits the value from the press on.
          if (PrepareValueBox(object) && HitCalculationReference(object, UnpackPoint(point), nullptr) &&
              BeginTextEditing(object, 0, 0, kEditParameterValue) == kResultOk && CurrentTextEditor()) {
            EditorPress(flags, point);
            return 1;
          }
          return 0;
        }
        r.buttonDown = false;
        // Measurements and functions have a label sheet to open; other values get the alert.
        if (GenusIsA(object->genus, Genus::kMeasurement) || GenusIsA(object->genus, Genus::kFunction)) {
          CommandLinks().RunLabelProperties(object);
        } else {
          ShowAlert(kAlertTextTool, 0);
        }
        return 0;
      case TextKind::kButton:
        if (doubleClick) {
          r.buttonDown = false;
          CommandLinks().RunLabelProperties(object);
        }
        return 0;
      // Text kinds not named above are treated like empty ground.
      default:
        break;
    }
  }
  // 4. Nothing with a text: a press may become a caption rectangle; a double click makes a caption.
  if (!doubleClick) {
    // Nothing is created yet: TextToolMove turns the press into a rectangle once it has moved or
    // been held long enough.
    StoreInteractionState(InteractionState::kTextPressed);
    r.pressPoint = point;
    GetTimeStamp(&r.holdDeadline);
    AddMilliseconds(&r.holdDeadline, kHoldMilliseconds);
    return 0;
  }
  // Zero width and height leave the size to the caption, as no rectangle was drawn.
  if (CreateCaptionAt(UnpackPoint(point), 0, 0) == kResultOk && CurrentTextEditor()) {
    EditorPress(flags, point);
    return 1;
  }
  return 0;
}

void TextToolHover(uint8_t flags, uint32_t point) {
  // The tests follow the order of TextToolPress, so that the cursor and hint announce what a press
  // would do.
  if (PickLabelAt(point)) {
    Hover(kHoverLabel, kHintLabel);
    return;
  }
  uint8_t hit = 0;
  GObj* object = PickObjectAt(point, nullptr, 1, &hit, nullptr);
  if (!object || (hit & (kPickOnLabel | kPickOnAxisUnit))) {
    Hover(kHoverText, kHintMakeCaption);
    return;
  }
  const GObjClass& row = GObjClassOf(object->classIndex);
  switch (row.TextKind) {
    case TextKind::kGeometric:
    case TextKind::kAxis:
      Hover(kHoverLabelToggle, kHintToggleLabel);
      return;
    case TextKind::kCaption:
      // The class's own handler is asked first; if it takes the pointer, it also sets the cursor
      // and the ones below are skipped.
      if (row.HoverHandler && BeginTrackingCallback(row.HoverHandler, flags, object)) return;
      // The same two cases that TextToolPress refuses to edit.
      if (GenusIsA(object->genus, Genus::kAnalyticMeasure) || object->constraintIndex == Method::kTextOnPoint) {
        Hover(kHoverText, kHintCannotEdit);
      } else {
        Hover(kHoverEditText, kHintEditText);
      }
      return;
    case TextKind::kValue:
      if (GenusIsA(object->genus, Genus::kMeasurement) || GenusIsA(object->genus, Genus::kFunction)) {
        Hover(kHoverEditText, kHintEditText);
      } else {
        Hover(kHoverText, kHintCannotEdit);
      }
      return;
    case TextKind::kButton:
      Hover(kHoverEditText, kHintEditText);
      return;
    default:
      Hover(kHoverText, kHintMakeCaption);
      return;
  }
}

void TextToolMove(InteractionState state, uint8_t, uint32_t point) {
  const InteractionRecord& r = CurrentInteraction();
  if (state == InteractionState::kTextPressed) {
    const Point16 a = UnpackPoint(r.pressPoint), b = UnpackPoint(point);
    // Either axis is enough, and the limit itself does not count: from x 100, 106 is still a press
    // and 107 a drag.
    const bool moved = std::abs(b.x - a.x) > kDragDistance || std::abs(b.y - a.y) > kDragDistance;
    if (!moved && !TimeStampReached(r.holdDeadline)) return;
    // This stores the rectangle state, so later moves skip the distance and time test; the move
    // that got here is tracked at once below.
    BeginCaptionRectangle();
  }
  TrackCaptionRectangle(point);
}

void TextToolEnd(InteractionState state, int release, uint8_t) {
  InteractionRecord& r = MutableInteraction();
  // A press that did not become a rectangle has no overlay or area to clear.
  if (state != InteractionState::kTextRectangle) return;
  // Copied because the record is emptied before the caption is made from it.
  const Rect16 rect = r.rect;
  if (!RectIsEmpty(rect)) InvalidateRectArea(&rect);
  RemoveOverlayHandler(&gRectangleOverlay);
  r.rect = kEmptyRect16;
  // A cancelled drag or one too small to count still removes the overlay above but makes no
  // caption.
  if (!release || RectIsEmpty(rect)) return;
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  // The origin is moved in from the rectangle's corner by the text margins, less 3 across and 1
  // down.
  const Point16 at{static_cast<int16_t>(rect.left + DrawingMetrics.TextMarginX - 3),
                   static_cast<int16_t>(rect.top + DrawingMetrics.TextMarginY - 1)};
  // A drag of 120 by 30 asks for a width of 109 and a height of 24; one 20 wide or narrower passes
  // 0, an automatic width.
  CreateCaptionAt(at, width > kAutomaticWidthLimit ? width - 11 : 0, height - 6);
}

// --- the scope ---

struct TextToolScope::Saved {
  // Merging puts the hover handler on top of the calculation row as it stands.
  GObjClassRowInstaller calculationRow{ObjClass::kCalculation, CalculationRow()};
  ToolHandlerOpsInstaller handlers{Handlers()};
  KeyboardLinkOpsInstaller keys{Keys()};
  CensusTextServiceOpsInstaller census{Census()};
  CommandLinkOpsInstaller commands{Commands()};
  EditCommandLinksInstaller edit{Edit()};
  InPlaceEditLinkOpsInstaller editing{Editing()};

  static GObjClass CalculationRow() {
    GObjClass ops{};
    ops.HoverHandler = CalculationHoverHandler;
    return MergeGObjClassOps(GObjClassOf(ObjClass::kCalculation), ops);
  }
  static ToolHandlerOps Handlers() {
    ToolHandlerOps ops = InstalledToolHandlerOps();
    ops.EditorPress = EditorPress;
    ops.TextPress = [](uint8_t flags, uint32_t point) { TextToolPress(flags, point, 0); };
    ops.TextHover = TextToolHover;
    ops.TextMove = TextToolMove;
    ops.TextEnd = TextToolEnd;
    ops.TextDoubleClick = [](uint8_t flags, uint32_t point) { return TextToolPress(flags, point, 1); };
    return ops;
  }
  static KeyboardLinkOps Keys() {
    KeyboardLinkOps ops = InstalledKeyboardLinkOps();
    ops.RouteEditorKey = [](Sketch* sketch, int code, int extend) {
      // The key may be meant for a sketch other than the current one, while the editor functions
      // work on the current sketch, so it is switched for the call.
      CurrentSketchScope scope(sketch);
      RouteEditorKey(code, extend);
    };
    ops.InsertEditorCharacter = [](Sketch* sketch, char16_t character) {
      CurrentSketchScope scope(sketch);
      InsertTypedText(&character, 1);
    };
    ops.EditorEditsValue = [](Sketch* sketch) {
      return EditorOf(sketch) && CurrentEditMode() == kEditParameterValue ? 1 : 0;
    };
    ops.EditSelectedText = EditSelectedText;
    return ops;
  }
  static CensusTextServiceOps Census() {
    CensusTextServiceOps ops = InstalledCensusTextServiceOps();
    ops.CaptionEditState = CaptionEditState;
    return ops;
  }
  static CommandLinkOps Commands() {
    CommandLinkOps ops = InstalledCommandLinkOps();
    ops.CloseCaptionEditor = CloseSketchTextEditor;
    ops.AbandonParameterTyping = [](Sketch* sketch) {
      // Only answers whether a parameter's value is being typed; it closes nothing itself.
      return EditorOf(sketch) && CurrentEditMode() == kEditParameterValue ? 1 : 0;
    };
    ops.CaptionEditorUndoState = EditorUndoState;
    ops.SelectAllCaptionText = [](Sketch* sketch) {
      if (MfsEditor* editor = EditorOf(sketch)) {
        CurrentSketchScope scope(sketch);
        FinishEditorComposition();
        SelectAllInEditor(editor);
      }
    };
    ops.DeleteCaptionSelection = [](Sketch* sketch) {
      MfsEditor* editor = EditorOf(sketch);
      if (!editor) return;
      CurrentSketchScope scope(sketch);
      FinishEditorComposition();
      // Tested after the composition is finished; with a bare caret the key is not sent, as it
      // would act on text that was not selected.
      if (editor->from < editor->to) HandleEditorKey(editor, kEditorKeyDelete, 0);
    };
    return ops;
  }
  static EditCommandLinks Edit() {
    EditCommandLinks links = InstalledEditCommandLinks();
    links.CopyEditorRange = CopyEditorRange;
    links.InsertEditorText = InsertEditorText;
    links.EditorTextColour = CurrentTextColourOf;
    links.RecolourText = RecolourText;
    return links;
  }
  static InPlaceEditLinkOps Editing() {
    InPlaceEditLinkOps ops = InstalledInPlaceEditLinkOps();
    ops.DeleteSelection = [] {
      ClearCommand();
      return 1;
    };
    ops.CommitProvisionalObjects = CommitProvisionalObjects;
    // The link is looked up at each call, so a palette function installed later is still reached.
    ops.ShowTextPalette = [](int show) { CommandLinks().ShowTextPalette(show); };
    ops.NextEditableParameter = NextEditableParameter;
    return ops;
  }
};

TextToolScope::TextToolScope() : saved_(std::make_unique<Saved>()) {}
TextToolScope::~TextToolScope() {
  // The body runs before saved_ is destroyed, so a tracked click loses its highlight and stroke
  // while the tables are still installed.
  EndReferenceClick();
  gValuePress = {};
}
