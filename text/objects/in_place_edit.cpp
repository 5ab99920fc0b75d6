#include "text/objects/in_place_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/deferred_tasks.h"
#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "foundation/listener_list.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/style_defaults_undo.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "render/box_renderers.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/view_paint.h"
#include "text/editor/editor_commands.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_query.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/live_references.h"
#include "text/objects/live_values.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/styles/current_text_format.h"
#include "text/styles/object_styles.h"
#include "text/styles/text_style_ops.h"
#include "text/typed_letters.h"

namespace {

// The editing frame: the box grown by these on each side.
constexpr int32_t kFrameMarginX = 5;
constexpr int32_t kFrameMarginY = 3;
// A caption without wrap width is given its width plus this while it is edited, at least kMinimumWrap.
constexpr int32_t kEditingWrapSlack = 5;
constexpr int32_t kMinimumWrap = 20;
// A one-line caption's wrap width grows by this while it is edited.
constexpr int32_t kOneLineWrapGrowth = 220;
// The caret is kept this far inside the visible rectangle.
constexpr int32_t kCaretScrollMargin = 10;
// The command categories refreshed as editing begins, when the format changes, when the default style
// changes and when the format bar shows.
constexpr uint32_t kBeginEditingCategories = 0x40 | 0x20 | 0x80 | 0x2;
constexpr uint32_t kFormatCategory = 0x4000;
constexpr uint32_t kStyleCategory = 0x10;
constexpr uint32_t kFormatBarCategory = 0x8000;
// The undo label of a caption text change.
constexpr UndoLabel kCaptionTextLabel{kUndoEditCaption, kUndoNoGenus};

// A reference flies in from where it was clicked: a frame every kFlyInMilliseconds, the highlight widened by
// kFlyInMargin; the distance between the two centres over kFlyInScale, held within the limits, sets the
// frame count (2 to 10).
constexpr int32_t kFlyInMilliseconds = 50;
constexpr int32_t kFlyInMargin = 5;
constexpr int32_t kFlyInPointBox = 2;
constexpr int32_t kFlyInCaretMargin = 10;
constexpr double kFlyInScale = 1000.0;
constexpr double kFlyInLeast = 0.1, kFlyInMost = 0.5;
// The alert shown when references are pasted into another sketch than the one they were copied from.
constexpr ResultCode kAlertForeignReferences = 127;

constexpr InPlaceEditLinkOps kNeutralLinks = {
    .DeleteSelection = [] { return 0; },
    .CommitProvisionalObjects = [](ListOffset*) { return 0; },
    .ShowTextPalette = [](int) {},
    .ParameterValueText = [](GObj*) -> MfsNode* { return nullptr; },
    .SetParameterFromText = [](GObj*, const MfsNode*) { return 0; },
    .IsTabbableParameter = [](const GObj*, const Rect16&, const Rect16&) { return 0; },
    .ParameterTabDistance = [](const Rect16*, const Rect16&, const Rect16&) { return int32_t{0}; },
    .ParameterTabBefore = [](const Rect16&, const Rect16&) { return 0; },
    .NextEditableParameter = [](GObj*) -> GObj* { return nullptr; },
};
constinit OperationRecord<InPlaceEditLinkOps> gLinks{kNeutralLinks};
const OperationRecordListing kLinksListed{gLinks};

// The editing state: one editor at a time in the program.
struct EditState {
  InPlaceEditMode mode = kEditNothing;
  GObj* object = nullptr;
  MfsEditor* editor = nullptr;
  Sketch* sketch = nullptr;
  int32_t minimumHeight = 0;
  int32_t newCaption = 0;
  ListOffset references = 0;   // the caption's working reference list (a copy of its parents)
  ListOffset provisional = 0;  // provisional objects made while editing
  int32_t formatBar = 0;
  OverlayHandler overlay{};
  // An input method's composition: its range in the editor's carets while one is typed.
  bool composing = false;
  int32_t compositionFrom = 0, compositionTo = 0;
  // The defaults when the caption's editing began: a style given to its whole text, which also becomes the
  // default of new captions, goes back with the editing's undo step.
  StyleDefaults defaultsBefore{};
};
EditState gEdit;

// A reference flying in: the rectangle drawn moves from the source to the target as the fraction grows.
struct FlyIn {
  OverlayHandler overlay{};  // first: the overlay callback finds its record through it
  IdleTask task{};
  Rect16 source{}, target{};
  double fraction = 0, step = 0;
  bool done = false;  // finished: freed once the idle list has let go of its task
};
std::vector<std::unique_ptr<FlyIn>> gFlyIns;

// The references last copied from a caption: the sketch they belong to and the objects they named, by
// position in the copied text's numbering (a handle that went stale names nothing).
struct CopiedReferences {
  Sketch* sketch = nullptr;
  std::vector<uint32_t> objects;
};
CopiedReferences gCopied;
// Alert 127 is shown once per run.
bool gForeignPasteAlerted = false;
// A value box being brought in line with the editor (its re-measure may build the text anew).
bool gSyncingParameter = false;

Rect16 FrameOf(const Rect16& box) {
  return {SaturateMfsPosition(int64_t{box.left} - kFrameMarginX), SaturateMfsPosition(int64_t{box.top} - kFrameMarginY),
          SaturateMfsPosition(int64_t{box.right} + kFrameMarginX),
          SaturateMfsPosition(int64_t{box.bottom} + kFrameMarginY)};
}

void InvalidateFrame(const MfsEditor* editor) {
  const Rect16 frame = FrameOf(editor->box);
  InvalidateRectArea(&frame);
}

int32_t CaretCountOf(const MfsEditor* editor) {
  return editor && editor->tree ? std::max(editor->tree->caretCount, 0) : 0;
}

// The style common to the whole text, merged into the object's format and its style words (which the
// document keeps and the style commands read).
void AdoptCommonStyle(GObj* object, MfsNode* tree, MfsDrawContext* context) {
  if (!tree || tree->caretCount <= 0) return;
  TextStyle common{};
  GetStyleOfRange(tree, &common, context, 0, tree->caretCount, 0);
  TextStyle& format = TextObjectPartOf(object)->format;
  for (int i = 0; i < kTextStyleWordCount; ++i) {
    if (common.word[i] <= 0) continue;
    format.word[i] = common.word[i];
    object->textStyle[i] = static_cast<uint16_t>(common.word[i]);
  }
}

// A caption's style words and text format on both sides of its editing: closing the editor gives the caption
// the style its whole text has in common, which the editing's undo step gives back.
struct CaptionStyleChange {
  GObjHandle object;
  uint16_t wordsBefore[kTextStyleWordCount];
  uint16_t wordsAfter[kTextStyleWordCount];
  TextStyle formatBefore;
  TextStyle formatAfter;
};

void ExchangeCaptionStyle(void* data, int undo) {
  CaptionStyleChange change{};
  std::memcpy(&change, data, sizeof change);
  GObj* object = GObjOfHandle(change.object);
  if (!object || !HasTextObjectPart(object)) return;
  InvalidateObject(object);
  std::memcpy(object->textStyle, undo ? change.wordsBefore : change.wordsAfter, sizeof change.wordsBefore);
  TextObjectPartOf(object)->format = undo ? change.formatBefore : change.formatAfter;
  if (MfsNode* tree = TextObjectPartOf(object)->tree) MarkMfsSubtreeDirty(tree);
  FitTextObjectBounds(object);
  InvalidateObject(object);
}

void ShowAndSelect(GObj* object) {
  SetGObjHidden(object, kShown, 0);
  InvalidateObject(object);
  SelectGObj(object);
}

void EndComposition() {
  if (!gEdit.composing) return;
  gEdit.composing = false;
  if (gEdit.editor) {
    SuspendEditorSnapshots(gEdit.editor, 0);
    TakeEditorSnapshot(gEdit.editor, 1);
  }
}

// Replaces the editor's selection by the text (count 0 deletes it).
void ReplaceSelection(MfsEditor* editor, const char16_t* characters, int32_t count) {
  if (count > 0) {
    InsertPlainText(count, characters, editor);
    return;
  }
  int32_t from = editor->from, to = editor->to;
  if (from < to) DeleteEditorRange(&to, editor, &from);
}

// --- the caption text record ---

ResultCode ApplyCaptionTextRecord(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < sizeof(CaptionTextRecord)) return kResultOk;
  return ToggleCaptionTextUndo(payload);
}

void DiscardCaptionTextRecord(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size >= sizeof(CaptionTextRecord)) FreeCaptionTextUndo(payload);
}

// --- the seams this file fills ---

int EditorRect(Rect16* rect) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor) return 0;
  *rect = editor->box;
  return 1;
}

void BlinkCurrentCaret() {
  if (MfsEditor* editor = CurrentTextEditor()) BlinkCaret(editor);
}

void SwapCaptionEditorUndo(Sketch* sketch, int undo) {
  if (!sketch || sketch->textEditor != gEdit.editor || !gEdit.editor) return;
  FinishEditorComposition();
  if (!SwapEditorUndoState(gEdit.editor, undo ? 0 : 1)) Host().Beep();
  ScrollCaretIntoView();
}

int CurrentFormatOf(TextStyle* format) { return GetCurrentTextFormat(format); }
void SetFormatOf(const TextStyle* change, int shift, int step) {
  // Without an editor the selected objects take the change with its size step.
  MfsEditor* editor = CurrentTextEditor();
  if (!editor && CurrentSketch() && change) return ApplyTextFormatToSelection(change, step, shift);
  if (!editor || !change || step == 0) return SetCurrentTextFormat(change, shift, 0);
  // The edited text steps from the size of its selection; a selection of mixed sizes keeps them.
  TextStyle stepped = *change;
  int size = editor->currentFormat.word[kStyleSize];
  if (size > 0) {
    for (int i = 0; i < std::abs(step); ++i) size = StepFontSize(size, step > 0 ? 1 : -1);
    stepped.word[kStyleSize] = static_cast<int16_t>(size);
  }
  SetCurrentTextFormat(&stepped, shift, 0);
}

// --- the fly-in of a clicked reference ---

Rect16 FlyInRect(const FlyIn& fly) {
  const double f = fly.fraction;
  const auto at = [f](int16_t from, int16_t to, int32_t grow) {
    return SaturateMfsPosition(std::lround((1 - f) * from + f * to) + grow);
  };
  return {at(fly.source.left, fly.target.left, -kFlyInMargin), at(fly.source.top, fly.target.top, -kFlyInMargin),
          at(fly.source.right, fly.target.right, kFlyInMargin), at(fly.source.bottom, fly.target.bottom, kFlyInMargin)};
}

bool FlyInShown(const FlyIn& fly) { return fly.fraction > 0 && fly.fraction <= 1; }

void InvalidateFlyIn(const FlyIn& fly) {
  if (!FlyInShown(fly)) return;
  // The highlight's stroke reaches a pixel past the rectangle.
  const Rect16 r = FlyInRect(fly);
  const Rect16 area{SaturateMfsPosition(r.left - 2), SaturateMfsPosition(r.top - 2), SaturateMfsPosition(r.right + 2),
                    SaturateMfsPosition(r.bottom + 2)};
  CurrentSketchScope scope(fly.overlay.sketch);
  InvalidateRectArea(&area);
}

int DrawFlyIn(OverlayHandler* handler, const Rect16*, DrawPort* port) {
  const auto* fly = reinterpret_cast<const FlyIn*>(handler);
  if (port && FlyInShown(*fly)) DrawTextBoxHighlight(FlyInRect(*fly), port, 1);
  return 0;
}

void FreeFlyIn(FlyIn* fly) {
  RemoveOverlayHandler(&fly->overlay);
  if (fly->task.active) RemoveIdleTask(&fly->task);
  std::erase_if(gFlyIns, [fly](const std::unique_ptr<FlyIn>& f) { return f.get() == fly; });
}

int StepFlyIn(IdleTask* task, int flag) {
  FlyIn* fly = nullptr;
  for (const auto& f : gFlyIns)
    if (&f->task == task) fly = f.get();
  if (!fly) return 0;
  InvalidateFlyIn(*fly);
  fly->fraction += fly->step;
  if (flag || fly->fraction > 1) {
    // The idle list unlinks the task as it reports it is done; the record goes at the next fly-in. The caret
    // shows again once the last reference has landed.
    fly->done = true;
    RemoveOverlayHandler(&fly->overlay);
    if (ReferenceFlyInCount() == 0) {
      CurrentSketchScope scope(fly->overlay.sketch);
      if (MfsEditor* editor = CurrentTextEditor(); editor && !editor->caretShown) ShowEditorCaret(editor);
    }
    RenderServices().FlushSketchViews(0);
    return 0;
  }
  InvalidateFlyIn(*fly);
  RenderServices().FlushSketchViews(0);
  return 1;
}

void StartFlyIn(GObj* object, Point16 point, MfsEditor* editor, bool replacedRange) {
  std::vector<FlyIn*> finished;
  for (const auto& f : gFlyIns)
    if (f->done && !f->task.active) finished.push_back(f.get());
  for (FlyIn* f : finished) FreeFlyIn(f);
  auto fly = std::make_unique<FlyIn>();
  if (GenusIsA(object->genus, Genus::kText) || GenusIsA(object->genus, Genus::kActionButton)) {
    fly->source = object->bounds;
  } else {
    fly->source = {SaturateMfsPosition(point.x - kFlyInPointBox), SaturateMfsPosition(point.y - kFlyInPointBox),
                   SaturateMfsPosition(point.x + kFlyInPointBox), SaturateMfsPosition(point.y + kFlyInPointBox)};
  }
  Rect16 line{};
  // A reference that replaced a selected range flies to the whole box; one put in at the caret to its line.
  if (!replacedRange && EditorCaretLine(&line)) {
    fly->target = {
        SaturateMfsPosition(line.left - kFlyInCaretMargin), SaturateMfsPosition(line.top - kFlyInCaretMargin),
        SaturateMfsPosition(line.right + kFlyInCaretMargin), SaturateMfsPosition(line.bottom + kFlyInCaretMargin)};
  } else {
    fly->target = editor->box;
  }
  const double dx = (double(fly->target.left) + fly->target.right - fly->source.left - fly->source.right) / 2;
  const double dy = (double(fly->target.top) + fly->target.bottom - fly->source.top - fly->source.bottom) / 2;
  const double m = std::clamp(std::hypot(dx, dy) / kFlyInScale, kFlyInLeast, kFlyInMost);
  fly->step = 1 / (20 * m);
  fly->fraction = -fly->step;
  // The caret waits while the reference flies.
  HideEditorCaret(editor);
  fly->overlay.callback = DrawFlyIn;
  fly->overlay.sketch = CurrentSketch();
  PushOverlayHandler(&fly->overlay);
  AddIdleTask(&fly->task, StepFlyIn, 0);
  fly->task.interval = kFlyInMilliseconds;
  GetTimeStamp(&fly->task.deadline);
  AddMilliseconds(&fly->task.deadline, kFlyInMilliseconds);
  gFlyIns.push_back(std::move(fly));
}

// --- references copied and pasted ---

void ForgetCopiedReferences();

void CopiedSketchGone(void* sender, void*, int event) {
  if (sender && event == 1) {
    gCopied.sketch = nullptr;
    gCopied.objects.clear();
  }
}

void ForgetCopiedReferences() {
  if (gCopied.sketch) RemoveListener(&gCopied.sketch->listeners, CopiedSketchGone, &gCopied);
  gCopied.sketch = nullptr;
  gCopied.objects.clear();
}

struct ReferenceCollect {
  std::vector<uint32_t>* objects;
};

// The copy filter: remembers the objects the copied text's references name (by their number in the
// caption's working list), so that a paste into a caption of the same sketch keeps them.
int RememberCopiedReferences(MfsEditor*, MfsNode** tree) {
  ForgetCopiedReferences();
  Sketch* sketch = gEdit.sketch;
  if (!sketch || !tree || !*tree || gEdit.mode != kEditCaptionText) return 1;
  uint32_t count = 0;
  if (gEdit.references) ListCount(gEdit.references, &count);
  std::vector<uint32_t> objects(count, 0);
  for (uint32_t i = 0; i < count; ++i) objects[i] = ListElementAt(gEdit.references, i);
  if (!AddListener(&sketch->listeners, CopiedSketchGone, &gCopied)) return 1;
  gCopied.sketch = sketch;
  gCopied.objects = std::move(objects);
  return 1;
}

// The paste filter: the pasted references are numbered against the caption's working list, the objects they
// name joining it; a reference to an object not remembered, or gone, is broken. Text copied in another
// sketch keeps only its references' last displays (alert 127, once per run).
int RenumberPastedReferences(MfsEditor*, MfsNode** tree) {
  if (!tree || !*tree || gEdit.mode != kEditCaptionText) return 1;
  Sketch* sketch = CurrentSketch();
  ListOffset remembered = 0;
  if (gCopied.sketch && gCopied.sketch != sketch) {
    bool references = false;
    WalkChoiceNodes(
        *tree, [](MfsNode* choice, void* user) { *static_cast<bool*>(user) |= ReferenceIndexOf(choice) != 0; },
        &references);
    if (references && !gForeignPasteAlerted) {
      gForeignPasteAlerted = true;
      ShowAlert(kAlertForeignReferences, 0);
    }
  } else if (gCopied.sketch == sketch) {
    for (uint32_t handle : gCopied.objects) ListHeapAppend(&remembered, handle);
  }
  int count = 0;
  RenumberReferences(remembered, &count, *tree, &gEdit.references);
  ListHeapFree(&remembered);
  return 1;
}

}  // namespace

InPlaceEditLinkOps InstallInPlaceEditLinkOps(const InPlaceEditLinkOps& ops) { return gLinks.Install(ops); }
const InPlaceEditLinkOps& InPlaceEditLinks() { return gLinks.Active(); }
const InPlaceEditLinkOps& InstalledInPlaceEditLinkOps() { return gLinks.Given(); }

// --- state ---

MfsEditor* CurrentTextEditor() {
  const Sketch* sketch = CurrentSketch();
  if (!sketch || !gEdit.editor || sketch != gEdit.sketch || sketch->textEditor != gEdit.editor) return nullptr;
  return gEdit.editor;
}

GObj* EditedTextObject() { return gEdit.editor ? gEdit.object : nullptr; }
InPlaceEditMode CurrentEditMode() { return gEdit.mode; }
int IsEditingCaptionText() { return gEdit.editor && gEdit.mode == kEditCaptionText ? 1 : 0; }

// --- opening and closing ---

namespace {

// The value box of a parameter that shows its value for editing, or null.
MfsNode* EditableValueBox(const GObj* object) {
  if (!object || object->classIndex != ObjClass::kCalculation || !HasTextObjectPart(object)) return nullptr;
  MfsNode* box = DisplayListNode(object, kValueDisplayBoxEntry);
  return box && box->type == kMfsLiveValue ? box : nullptr;
}

}  // namespace

MfsNode* PrepareValueBox(GObj* object) {
  if (!object || object->classIndex != ObjClass::kCalculation || !HasTextObjectPart(object)) return nullptr;
  MfsNode* box = EditableValueBox(object);
  // A text whose displays were dropped (a label changed) is built anew once it is wanted; a box that is
  // there but not laid out since it changed has no place to give until it is drawn again.
  if (!box) {
    RecomputeAndInvalidate(object);
    box = EditableValueBox(object);
  }
  return box && box->layoutState == kMfsClean ? box : nullptr;
}

namespace {

// The parts of starting to edit that both modes share (steps 5 and 6).
void EnterEditingState(Sketch* sketch, MfsEditor* editor) {
  DeselectAll();
  MotionServices().SetActivityBits(kActivityCaptionEditing);
  sketch->textEditor = editor;
}

void ShowEditingOverlay(Sketch* sketch, MfsEditor* editor) {
  gEdit.overlay.callback = DrawEditingOverlay;
  gEdit.overlay.sketch = sketch;
  PushOverlayHandler(&gEdit.overlay);
  RedrawInPlaceEditor(editor);
  InstallSketchTick(sketch);
  InteractionServices().MarkCommandMaskDirty(kBeginEditingCategories);
}

ResultCode BeginParameterEditing(GObj* object, Sketch* sketch) {
  // The editor takes the value box's place: a box not laid out since it changed has none to give.
  const MfsNode* valueBox = EditableValueBox(object);
  if (!valueBox || valueBox->layoutState != kMfsClean) return kEditCannotPrepare;
  if (gEdit.editor) CloseSketchTextEditor(gEdit.sketch, 1);
  // 1. The box: the value box less its margins; the value as text.
  Rect16 box{};
  if (!GetLiveReferenceRect(kValueDisplayBoxEntry, object, &box)) return kEditCannotPrepare;
  box = {SaturateMfsPosition(box.left + kBoxedValueMarginX), SaturateMfsPosition(box.top + kBoxedValueMarginY),
         SaturateMfsPosition(box.right - kBoxedValueMarginX), SaturateMfsPosition(box.bottom - kBoxedValueMarginY)};
  MfsNode* tree = InPlaceEditLinks().ParameterValueText(object);
  if (!tree) return kEditCannotPrepare;
  // 2. The context: the object's format over the view's port.
  DrawPort* port = nullptr;
  Host().GetCurrentSketchPort(&port);
  MfsDrawContext context = MakeMfsDrawContext(port, &TextObjectPartOf(object)->format, box.left, box.top);
  LayoutMfsTree(tree, &context);
  box.right = SaturateMfsPosition(int64_t{box.left} + tree->width + tree->overhang);
  box.bottom = SaturateMfsPosition(int64_t{box.top} + tree->ascent + tree->descent);
  // 4. The editor.
  MfsEditorCallbacks callbacks{};
  callbacks.idleStep = EditorIdleStep;
  callbacks.redraw = RedrawInPlaceEditor;
  callbacks.formatChanged = AnnounceEditorFormatChange;
  callbacks.close = EndTextEditing;
  MfsEditor* editor = OpenMfsEditor(tree, &context, box, &callbacks);
  if (!editor) {
    FreeMfsNode(tree);
    return kEditCannotOpen;
  }
  // 5. The editing state; the value box hides its value (the first redraw sizes it to the editor).
  gEdit = {};
  gEdit.mode = kEditParameterValue;
  gEdit.object = object;
  gEdit.editor = editor;
  gEdit.sketch = sketch;
  EnterEditingState(sketch, editor);
  // 6. The overlay, the first drawing and the tick that blinks the caret.
  ShowEditingOverlay(sketch, editor);
  return kResultOk;
}

// Parameter mode's end: the value box shows its value again; a kept text sets the value (a beep when it is
// no number); the parameter is measured again and selected.
void EndParameterEditing(MfsEditor* editor, int commit) {
  GObj* object = gEdit.object;
  MfsNode* tree = editor->tree;
  editor->tree = nullptr;
  if (MfsNode* box = EditableValueBox(object)) {
    BoxedValueOf(box)->flags &= static_cast<uint16_t>(~kBoxedValueHidden);
    MarkMfsDirty(box);
  }
  gEdit = {};
  if (commit && (!tree || !InPlaceEditLinks().SetParameterFromText(object, tree))) Host().Beep();
  FreeMfsNode(tree);
  RemeasureTextObject(object);
  InvalidateObject(object);
  SelectGObj(object);
}

}  // namespace

ResultCode BeginTextEditing(GObj* object, int32_t minimumHeight, int newCaption, int mode) {
  Sketch* sketch = CurrentSketch();
  if (gEdit.editor && gEdit.object == object) return kResultOk;
  if (sketch && mode == kEditParameterValue) return BeginParameterEditing(object, sketch);
  if (!sketch || !object || mode != kEditCaptionText || object->classIndex != ObjClass::kCaption ||
      !HasTextObjectPart(object))
    return kEditCannotPrepare;
  if (gEdit.editor) CloseSketchTextEditor(gEdit.sketch, 1);

  // 1. The box at the text's top-left corner, a copy of the text and of the parent list.
  TextObjectPart* part = TextObjectPartOf(object);
  MfsNode* tree = part->tree ? CopyMfsTree(part->tree) : NewMfsNode(kMfsPlaceholder, nullptr, 0);
  if (!tree) return kEditCannotPrepare;
  ListOffset references = 0;
  if (object->parents && !ListHeapCopyList(object->parents, &references)) {
    FreeMfsNode(tree);
    return kEditCannotPrepare;
  }
  Rect16 box{};
  box.left = SaturateMfsPosition(int64_t{object->bounds.left} + DrawingMetrics.TextMarginX);
  box.top = SaturateMfsPosition(int64_t{object->bounds.top} + DrawingMetrics.TextMarginY);

  // 2. The context: the object's format over the view's port.
  DrawPort* port = nullptr;
  Host().GetCurrentSketchPort(&port);
  MfsDrawContext context = MakeMfsDrawContext(port, &part->format, box.left, box.top);
  LayoutMfsTree(tree, &context);

  // 3. A wrap width for the time of editing.
  const ParagraphInfo info = GetParagraphInfo(tree);
  bool wrapped = true;
  if (info.wrapWidth <= 0) {
    int32_t width = std::max<int32_t>(tree->width + tree->overhang + kEditingWrapSlack, kMinimumWrap);
    // A one-line caption opened again has room to grow, as one with a wrap width of its own has: closing the
    // editor took a one-line caption's wrap away, and its own width would wrap new words a few to a line.
    if (!newCaption && info.lineCount < 2) width += kOneLineWrapGrowth;
    wrapped = SetParagraphWrap(&tree, 1, width);
  } else if (!newCaption && info.lineCount < 2) {
    wrapped = SetParagraphWrap(&tree, 1, info.wrapWidth + kOneLineWrapGrowth);
  }
  if (!wrapped) {
    FreeMfsNode(tree);
    ListHeapFree(&references);
    return kEditCannotPrepare;
  }
  LayoutMfsTree(tree, &context);
  box.right = SaturateMfsPosition(int64_t{box.left} + tree->width + tree->overhang);
  box.bottom = SaturateMfsPosition(int64_t{box.top} + tree->ascent + tree->descent);

  // 4. The editor.
  MfsEditorCallbacks callbacks{};
  callbacks.idleStep = EditorIdleStep;
  callbacks.redraw = RedrawInPlaceEditor;
  callbacks.formatChanged = AnnounceEditorFormatChange;
  callbacks.pasteFilter = RenumberPastedReferences;
  callbacks.copyFilter = RememberCopiedReferences;
  callbacks.close = EndTextEditing;
  MfsEditor* editor = OpenMfsEditor(tree, &context, box, &callbacks);
  if (!editor) {
    FreeMfsNode(tree);
    ListHeapFree(&references);
    return kEditCannotOpen;
  }

  // 5. The editing state.
  gEdit = {};
  gEdit.mode = kEditCaptionText;
  gEdit.object = object;
  gEdit.editor = editor;
  gEdit.sketch = sketch;
  gEdit.minimumHeight = minimumHeight;
  gEdit.newCaption = newCaption ? 1 : 0;
  gEdit.references = references;
  gEdit.formatBar = 1;
  gEdit.defaultsBefore = StyleDefaultsNow();
  EnterEditingState(sketch, editor);
  // The objects a click may insert a reference to.
  MarkReferenceTargets(object);
  InvalidateObject(object);
  SetGObjHidden(object, kHiddenByConstruction, 0);
  if (PreferencesInForce().textPaletteWhenEditing) {
    InPlaceEditLinks().ShowTextPalette(1);
    InteractionServices().MarkCommandMaskDirty(kFormatBarCategory);
  }

  // 6. The overlay, the first drawing and the tick that blinks the caret.
  ShowEditingOverlay(sketch, editor);
  return kResultOk;
}

void EndTextEditing(MfsEditor* editor, int commit) {
  if (!editor || editor != gEdit.editor) return;
  EndComposition();
  GObj* object = gEdit.object;
  Sketch* sketch = gEdit.sketch;
  CurrentSketchScope scope(sketch);

  // 1. The overlay and the frame go; the text is normalised and laid out.
  RemoveOverlayHandler(&gEdit.overlay);
  MotionServices().ClearActivityBits(kActivityCaptionEditing);
  InvalidateFrame(editor);
  InvalidateObject(object);
  if (gEdit.mode == kEditParameterValue) {
    if (sketch && sketch->textEditor == editor) sketch->textEditor = nullptr;
    EndParameterEditing(editor, commit);
    return;
  }
  ClearMark(MarkSlotIndex::kFlagMarkCalculation);
  MfsNode* tree = editor->tree;
  editor->tree = nullptr;
  // The sketch has no editor from here on: the commands run below act on objects, not on the text.
  if (sketch && sketch->textEditor == editor) sketch->textEditor = nullptr;
  MfsDrawContext context = editor->context;
  if (tree) tree = NormalizeMfsTree(tree, &context.text.Style);
  if (!tree) tree = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  if (tree) LayoutMfsTree(tree, &context);

  // 3. The temporary wrap goes; the references are gathered.
  const int32_t shift = tree ? UnwrapParagraphShift(tree, &context, true) : 0;
  if (gEdit.provisional) InPlaceEditLinks().CommitProvisionalObjects(&gEdit.provisional);
  const bool empty = !tree || tree->caretCount <= 0;
  ListOffset list = 0;
  if (empty) {
    ListHeapFree(&gEdit.references);
  } else {
    CompactReferenceList(&gEdit.references, &list, tree);
  }
  uint32_t referenceCount = 0;
  if (gEdit.references) ListCount(gEdit.references, &referenceCount);
  if (gEdit.references && referenceCount == 0) ListHeapFree(&gEdit.references);

  // The caption's own style before its text is laid down, for the editing's undo step.
  bool stepMade = false;
  CaptionStyleChange style{};
  if (object && HasTextObjectPart(object)) {
    style.object = object->handle;
    std::memcpy(style.wordsBefore, object->textStyle, sizeof style.wordsBefore);
    style.formatBefore = TextObjectPartOf(object)->format;
  }
  if (!gEdit.newCaption && !empty) {
    CaptionTextChange change{tree, gEdit.references, list, static_cast<int16_t>(std::clamp(shift, -30000, 30000))};
    gEdit.references = 0;
    stepMade = RecordCaptionTextUndo(&change, object) == kResultOk;
  } else if (!gEdit.newCaption) {
    FreeMfsNode(tree);
    ShowAndSelect(object);
    InPlaceEditLinks().DeleteSelection();
    object = nullptr;
  } else if (empty) {
    FreeMfsNode(tree);
    DeselectGObj(object);
    DestroyGObj(object, 1, 1);
    object = nullptr;
  } else {
    TextObjectPart* part = TextObjectPartOf(object);
    if (gEdit.references) {
      ListOffset parents = gEdit.references;
      gEdit.references = 0;
      if (SetGObjParents(object, parents)) {
        object->constraintIndex = Method::kTextWithReferences;
        object->genus = Genus::kLinkedText;
        MoveAfterParents(object);
      } else {
        ListHeapFree(&list);
      }
    }
    FreeMfsNode(part->tree);
    part->tree = tree;
    ListHeapFree(&part->displayList);
    part->displayList = list;
    object->bounds.left = SaturateMfsPosition(int64_t{object->bounds.left} + shift);
    object->bounds.right = SaturateMfsPosition(int64_t{object->bounds.right} + shift);
    if (!CommitCreationUndo(kCreatedNew, object, 1))
      object = nullptr;
    else
      stepMade = true;
  }
  if (object) {
    TextObjectPart* part = TextObjectPartOf(object);
    MfsDrawContext own = MakeMfsDrawContext(context.text.Port, &part->format, 0, 0);
    AdoptCommonStyle(object, part->tree, &own);
    if (part->tree) MarkMfsSubtreeDirty(part->tree);
    if (object->constraintIndex == Method::kTextWithReferences) RefreshLiveReferences(object);
    FitTextObjectBounds(object);
    ShowAndSelect(object);
    // Undoing the editing gives the caption its style back, and the default a style given to its whole text
    // became.
    std::memcpy(style.wordsAfter, object->textStyle, sizeof style.wordsAfter);
    style.formatAfter = part->format;
    if (stepMade && !gEdit.newCaption && style.object &&
        (std::memcmp(style.wordsBefore, style.wordsAfter, sizeof style.wordsBefore) != 0 ||
         std::memcmp(&style.formatBefore, &style.formatAfter, sizeof style.formatBefore) != 0))
      AppendUndoBlockToLastEntry(sizeof style, &style, ExchangeCaptionStyle);
  }
  if (stepMade) AddStyleDefaultsToLastUndoEntry(gEdit.defaultsBefore);
  InPlaceEditLinks().ShowTextPalette(0);
  InteractionServices().MarkCommandMaskDirty(kFormatCategory);
  ListHeapFree(&gEdit.references);

  gEdit = {};
}

void CloseSketchTextEditor(Sketch* sketch, int keep) {
  if (!sketch || !gEdit.editor || sketch->textEditor != gEdit.editor) return;
  CurrentSketchScope scope(sketch);
  MfsNode* left = CloseMfsEditor(gEdit.editor, keep);
  FreeMfsNode(left);
}

// --- the editor's callbacks ---

void EditorIdleStep(MfsEditor*) {
  const int ran = RunIdleTasksAdaptive();
  if (ran) RenderServices().FlushSketchViews(0);
}

void RedrawInPlaceEditor(MfsEditor* editor) {
  if (!editor || !editor->tree) return;
  InvalidateFrame(editor);
  PlaceEditorOrigin(editor);
  const MfsNode* tree = editor->tree;
  const int64_t height = int64_t{tree->ascent} + tree->descent;
  if (editor == gEdit.editor) {
    editor->box.bottom = SaturateMfsPosition(editor->box.top + std::max<int64_t>(height, gEdit.minimumHeight));
    if (height >= gEdit.minimumHeight) gEdit.minimumHeight = 0;
  } else {
    editor->box.bottom = SaturateMfsPosition(editor->box.top + height);
  }
  editor->box.right = SaturateMfsPosition(int64_t{editor->box.left} + tree->width + tree->overhang + 1);
  if (editor == gEdit.editor && gEdit.mode == kEditParameterValue) SyncEditedParameterFrame(gEdit.object);
  InvalidateFrame(editor);
  RenderServices().FlushSketchViews(0);
}

void AnnounceEditorFormatChange(MfsEditor*, const TextStyle*) {
  InteractionServices().MarkCommandMaskDirty(kFormatCategory);
}

namespace {

struct HighlightWalk {
  DrawPort* port;
  const MfsEditor* editor;
};

void HighlightReference(MfsNode* choice, void* user) {
  auto* walk = static_cast<HighlightWalk*>(user);
  if (ReferenceIndexOf(choice) == 0) return;
  Rect16 box{};
  if (!NodeBoxInRoot(choice, &box)) return;
  const int32_t x = walk->editor->context.text.X, y = walk->editor->context.text.Y;
  const Rect16 rect{SaturateMfsPosition(int64_t{box.left} + x), SaturateMfsPosition(int64_t{box.top} + y),
                    SaturateMfsPosition(int64_t{box.right} + x), SaturateMfsPosition(int64_t{box.bottom} + y)};
  DrawTextBoxHighlight(rect, walk->port, 1);
}

}  // namespace

int DrawEditingOverlay(OverlayHandler*, const Rect16*, DrawPort* port) {
  MfsEditor* editor = gEdit.editor;
  if (!editor || !editor->tree || !port) return 0;
  DrawPort* own = editor->context.text.Port;
  editor->context.text.Port = port;
  PlaceEditorOrigin(editor);
  if (gEdit.mode == kEditCaptionText) {
    const Rect16 frame = FrameOf(editor->box);
    DrawHandleBox(PortRect{frame.left, frame.top, frame.right, frame.bottom}, port, 1);
    HighlightWalk walk{port, editor};
    WalkChoiceNodes(editor->tree, HighlightReference, &walk);
  }
  // The caret line is drawn by inverting on the view; the paint draws the text and the selection only.
  const int32_t caretShown = editor->caretShown;
  editor->caretShown = 0;
  DrawEditor(editor);
  editor->caretShown = caretShown;
  editor->context.text.Port = own;
  return 1;
}

// --- keys, typing and the pointer ---

void RouteEditorKey(int32_t code, int extend) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor) return;
  FinishEditorComposition();
  if (gEdit.mode == kEditParameterValue &&
      (code == kEditorKeyEscape || code == kEditorKeyEnter || code == kEditorKeyTab)) {
    GObj* edited = gEdit.object;
    Sketch* sketch = gEdit.sketch;
    CloseSketchTextEditor(sketch, code == kEditorKeyEscape ? 0 : 1);
    if (code != kEditorKeyTab) return;
    GObj* next = InPlaceEditLinks().NextEditableParameter(edited);
    if (next && next != edited && BeginTextEditing(next, 0, 0, kEditParameterValue) == kResultOk) {
      if (MfsEditor* opened = CurrentTextEditor()) HandleEditorKey(opened, kEditorKeySelectAll, 0);
    }
    return;
  }
  if (code == kEditorKeyEscape) {
    CloseSketchTextEditor(gEdit.sketch, 1);
    return;
  }
  HandleEditorKey(editor, code, extend);
  ScrollCaretIntoView();
}

void InsertTypedText(const char16_t* characters, int32_t count) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor || !characters || count <= 0) return;
  if (gEdit.composing) {
    CommitEditorComposition(characters, count);
    return;
  }
  char16_t letter = characters[0];
  if (gEdit.mode == kEditParameterValue && count == 1 && SubstituteGreekLetter(&letter)) characters = &letter;
  InsertPlainText(count, characters, editor);
  ScrollCaretIntoView();
}

void ScrollCaretIntoView() {
  MfsEditor* editor = CurrentTextEditor();
  Sketch* sketch = CurrentSketch();
  if (!editor || !sketch || editor->from != editor->to || !editor->tree) return;
  Rect16 line{};
  if (!EditorCaretLine(&line)) return;
  const Rect16 visible = sketch->windowRect;
  const auto shiftOf = [](int32_t low, int32_t high, int32_t visibleLow, int32_t visibleHigh) {
    low -= kCaretScrollMargin;
    high += kCaretScrollMargin;
    if (low < visibleLow) return low - visibleLow;
    if (high > visibleHigh) return std::min(high - visibleHigh, low - visibleLow);
    return 0;
  };
  const int32_t dx = shiftOf(line.left, line.right, visible.left, visible.right);
  const int32_t dy = shiftOf(line.top, line.bottom, visible.top, visible.bottom);
  if (dx == 0 && dy == 0) return;
  Host().ScrollSketchTo(PackEditorPoint(visible.left + dx, visible.top + dy));
}

bool HitEditingFrameEdge(uint32_t point, int* onCorner) {
  MfsEditor* editor = CurrentTextEditor();
  if (onCorner) *onCorner = 0;
  if (!editor) return false;
  const int32_t x = EditorPointX(point), y = EditorPointY(point);
  const Rect16& box = editor->box;
  const bool inside = x >= box.left - kFrameMarginX && x <= box.right + kFrameMarginX && y >= box.top - kFrameMarginY &&
                      y <= box.bottom + kFrameMarginY;
  if (onCorner)
    *onCorner = x >= box.right && x <= box.right + kFrameMarginX && y >= box.bottom - 2 && y <= box.bottom + 3;
  return inside;
}

int InsertReferenceAtCaret(uint32_t option, GObj* object, const Point16* point) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor || !object || gEdit.mode != kEditCaptionText) return 0;
  FinishEditorComposition();
  MfsNode* node = NewReferenceNode(&gEdit.references, object, option);
  const bool replacesRange = editor->from != editor->to;
  if (!node || !PasteTreeIntoEditor(node, editor)) return 0;
  if (point) StartFlyIn(object, *point, editor, replacesRange);
  return 1;
}

int ReferenceFlyInCount() {
  return static_cast<int>(std::count_if(gFlyIns.begin(), gFlyIns.end(), [](const auto& f) { return !f->done; }));
}

int EditSelectedText() {
  Sketch* sketch = CurrentSketch();
  if (!sketch || CurrentTextEditor()) return 0;
  GObj* only = sketch->selectionHead;
  if (!only || only->nextSelected || !PrepareValueBox(only)) return 0;
  if (BeginTextEditing(only, 0, 0, kEditParameterValue) != kResultOk) return 0;
  MfsEditor* editor = CurrentTextEditor();
  if (!editor) return 0;
  HandleEditorKey(editor, kEditorKeySelectAll, 0);
  return 1;
}

void SyncEditedParameterFrame(GObj* object) {
  if (gSyncingParameter || !object || !gEdit.editor || gEdit.mode != kEditParameterValue || gEdit.object != object)
    return;
  gSyncingParameter = true;
  SyncEditorFrame(object, gEdit.editor->tree);
  gSyncingParameter = false;
}

ListOffset* EditingProvisionalObjects() { return gEdit.editor ? &gEdit.provisional : nullptr; }

// --- an input method's composition ---

bool EditorComposing() { return gEdit.composing && CurrentTextEditor(); }

void SetEditorComposition(const char16_t* characters, int32_t count) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor) return;
  if (!gEdit.composing) {
    if (count <= 0) return;
    // The text before the composition is one undo step; the composition itself keeps none.
    TakeEditorSnapshot(editor, 1);
    TakeEditorSnapshot(editor, 0);
    SuspendEditorSnapshots(editor, 1);
    gEdit.composing = true;
  } else {
    SetEditorSelection(gEdit.compositionFrom, editor, gEdit.compositionTo);
  }
  const int32_t start = editor->from;
  ReplaceSelection(editor, characters, count);
  gEdit.compositionFrom = start;
  gEdit.compositionTo = editor->to;
  if (count <= 0) {
    EndComposition();
    return;
  }
  SetEditorSelection(gEdit.compositionFrom, editor, gEdit.compositionTo);
  ScrollCaretIntoView();
}

void CommitEditorComposition(const char16_t* characters, int32_t count) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor) return;
  if (gEdit.composing) {
    SetEditorSelection(gEdit.compositionFrom, editor, gEdit.compositionTo);
    ReplaceSelection(editor, characters, count);
    EndComposition();
    ScrollCaretIntoView();
    return;
  }
  InsertTypedText(characters, count);
}

void FinishEditorComposition() {
  MfsEditor* editor = gEdit.editor;
  if (!gEdit.composing || !editor) return;
  const int32_t end = gEdit.compositionTo;
  EndComposition();
  SetEditorSelection(end, editor, end);
}

bool EditorCaretLine(Rect16* line) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor || !editor->tree || !line) return false;
  PlaceEditorOrigin(editor);
  int32_t topX = 0, topY = 0, bottomX = 0, bottomY = 0;
  CaretRectangle(editor->tree, &editor->context, editor->to, &topX, &topY, &bottomX, &bottomY);
  *line = {SaturateMfsPosition(std::min(topX, bottomX)), SaturateMfsPosition(std::min(topY, bottomY)),
           SaturateMfsPosition(std::max(topX, bottomX)), SaturateMfsPosition(std::max(topY, bottomY))};
  return true;
}

// --- the current text format ---

int GetCurrentTextFormat(TextStyle* format) {
  if (!format) return 0;
  if (MfsEditor* editor = CurrentTextEditor()) {
    *format = editor->currentFormat;
    return 1;
  }
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  bool found = false;
  for (GObj* object = sketch->selectionHead; object; object = object->nextSelected) {
    if (!HasTextObjectPart(object)) continue;
    const TextStyle& own = TextObjectPartOf(object)->format;
    if (!found) {
      *format = own;
      found = true;
    } else if (std::memcmp(format, &own, sizeof own) != 0) {
      return 0;
    }
  }
  return found ? 1 : 0;
}

void SetCurrentTextFormat(const TextStyle* format, int keepDefault, int) {
  MfsEditor* editor = CurrentTextEditor();
  Sketch* sketch = CurrentSketch();
  if (!format || !sketch) return;
  if (!editor) {
    ApplyTextFormatToSelection(format, 0, keepDefault);
    return;
  }
  if (gEdit.mode != kEditCaptionText) return;
  FinishEditorComposition();
  const bool whole = editor->from == editor->to || (editor->from == 0 && editor->to == CaretCountOf(editor));
  ApplyFormatToEditor(format, editor);
  // The document's default caption style takes the change.
  if (!keepDefault && whole) SetDefaultStyle(TextKind::kCaption, format);
  InteractionServices().MarkCommandMaskDirty(kStyleCategory);
}

void ToggleTextStyleWord(int32_t value, int32_t word, int keepDefault) {
  if (word < 0 || word >= kTextStyleWordCount) return;
  TextStyle current{};
  if (!GetCurrentTextFormat(&current)) return;
  TextStyle change{};
  change.word[word] = static_cast<int16_t>(current.word[word] == value ? 1 : value);
  SetCurrentTextFormat(&change, keepDefault, 0);
}

void SetCurrentTextColour(uint32_t rgb, int) {
  MfsEditor* editor = CurrentTextEditor();
  if (!editor) return;
  FinishEditorComposition();
  TextStyle change{};
  change.word[kStyleRed] = static_cast<int16_t>((rgb & 0xFF) + 1);
  change.word[kStyleGreen] = static_cast<int16_t>(((rgb >> 8) & 0xFF) + 1);
  change.word[kStyleBlue] = static_cast<int16_t>(((rgb >> 16) & 0xFF) + 1);
  ApplyFormatToEditor(&change, editor);
}

int CurrentTextColourOf(uint32_t* rgb) {
  TextStyle format{};
  if (!rgb || !GetCurrentTextFormat(&format) || format.word[kStyleRed] <= 0) return 0;
  const auto channel = [&](int word) { return uint32_t(std::clamp<int>(format.word[word] - 1, 0, 255)); };
  *rgb = channel(kStyleRed) | channel(kStyleGreen) << 8 | channel(kStyleBlue) << 16;
  return 1;
}

// --- captions made and changed ---

GObjBlueprint CaptionBlueprint(ConstraintIndex method, GenusIndex genus) {
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = method;
  blueprint.hiddenState = kShown;
  blueprint.classIndex = ObjClass::kCaption;
  blueprint.genus = genus;
  blueprint.layerOrderKey = kLayerOrderUnassigned;
  blueprint.fillOpacity = 1.0f;
  return blueprint;
}

GObj* NewFreeCaption(TextContent* content) {
  uint16_t status = 0;
  return CreateGObjFromSpec(CaptionBlueprint(Method::kFree, Genus::kCaption), content, 0, 0, nullptr, 1, 0, &status, 0);
}

ResultCode CreateCaptionAt(Point16 point, int32_t width, int32_t minimumHeight) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultOutOfMemory;
  TextContent content{};
  content.tree = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  if (!content.tree) return kResultOutOfMemory;
  const uint16_t* words = sketch->preferences.textStyles[TextKind::kCaption];
  for (int i = 0; i < kTextStyleWordCount; ++i) content.format.word[i] = static_cast<int16_t>(words[i]);
  content.x = point.x;
  content.y = point.y;
  GObj* object = NewFreeCaption(&content);
  if (!object) return kResultOutOfMemory;
  object->defined = 1;
  if (width == 0) {
    const Rect16& window = sketch->windowRect;
    width = std::max<int32_t>(std::min<int32_t>((window.right - window.left) / 3, window.right - point.x - 20),
                              kMinimumWrap);
  }
  TextObjectPart* part = TextObjectPartOf(object);
  if (!SetParagraphWrap(&part->tree, 0, width)) {
    DestroyGObj(object, 1, 1);
    return kResultOutOfMemory;
  }
  FitTextObjectBounds(object);
  const ResultCode result = BeginTextEditing(object, minimumHeight, 1, kEditCaptionText);
  if (result != kResultOk) DestroyGObj(object, 1, 1);
  return result;
}

ResultCode RecordCaptionTextUndo(CaptionTextChange* change, GObj* object) {
  if (!change) return kResultOk;
  const CaptionTextChange given = *change;
  *change = {};
  CaptionTextRecord record{0, given.tree ? MfsNodeHandle(given.tree) : 0, given.parents, given.references, given.shift,
                           0};
  if (!object || !HasTextObjectPart(object) || (given.tree && !record.tree)) {
    // Nothing can name the new text: it is dropped.
    FreeMfsNode(given.tree);
    ListOffset parents = given.parents, references = given.references;
    ListHeapFree(&parents);
    ListHeapFree(&references);
    return object ? kResultOutOfMemory : kResultOk;
  }
  record.object = object->handle;
  uint8_t* cursor = nullptr;
  UndoEntry* entry = UndoLog().NewUndoEntry(kCaptionTextLabel, 1, sizeof record, &cursor);
  if (!entry) {
    // Without an entry the text still changes, only without undo: the record is applied and what it then
    // keeps (the old text) is freed.
    ToggleCaptionTextUndo(reinterpret_cast<uint8_t*>(&record));
    FreeCaptionTextUndo(reinterpret_cast<uint8_t*>(&record));
    ShowAlert(kResultOutOfMemory, 0);
    return kResultOutOfMemory;
  }
  WriteUndoRecordHeader(kUndoEditCaption, sizeof record, &cursor);
  std::memcpy(cursor, &record, sizeof record);
  UndoLog().CommitUndoEntry(entry, 1);
  return kResultOk;
}

ResultCode ToggleCaptionTextUndo(uint8_t* payload) {
  CaptionTextRecord record{};
  std::memcpy(&record, payload, sizeof record);
  GObj* object = GObjOfHandle(record.object);
  if (!object || !HasTextObjectPart(object)) return kResultOk;
  TextObjectPart* part = TextObjectPartOf(object);
  // 1. The trees change places; the bounds move by the shift.
  InvalidateObject(object);
  MfsNode* kept = part->tree;
  part->tree = MfsNodeOfHandle(record.tree);
  record.tree = kept ? MfsNodeHandle(kept) : 0;
  object->bounds.left = SaturateMfsPosition(int64_t{object->bounds.left} + record.shift);
  object->bounds.right = SaturateMfsPosition(int64_t{object->bounds.right} + record.shift);
  record.shift = static_cast<int16_t>(-record.shift);
  // 2. The parents change places.
  UnlinkFromParents(object);
  const ListOffset previousParents = object->parents;
  object->parents = record.parents;
  if (object->parents && JoinChildrenOfParents(object)) {
    object->constraintIndex = Method::kTextWithReferences;
    object->genus = Genus::kLinkedText;
    MoveAfterParents(object);
  } else {
    object->parents = 0;
    ListHeapFree(&record.parents);
    object->constraintIndex = Method::kFree;
    object->genus = Genus::kCaption;
  }
  record.parents = previousParents;
  // 3. The reference lists change places.
  std::swap(part->displayList, record.references);
  // 4. The text is laid out again and the dependants follow.
  if (part->tree) MarkMfsSubtreeDirty(part->tree);
  if (object->constraintIndex == Method::kTextWithReferences) RefreshLiveReferences(object);
  RemeasureTextObject(object);
  FitTextObjectBounds(object);
  InvalidateObject(object);
  RecomputeDependents(object);
  std::memcpy(payload, &record, sizeof record);
  return kResultOk;
}

void FreeCaptionTextUndo(uint8_t* payload) {
  CaptionTextRecord record{};
  std::memcpy(&record, payload, sizeof record);
  FreeMfsNode(MfsNodeOfHandle(record.tree));
  ListHeapFree(&record.parents);
  ListHeapFree(&record.references);
  record.tree = 0;
  std::memcpy(payload, &record, sizeof record);
}

// --- the scope ---

struct InPlaceEditScope::Saved {
  UndoRecordOps previousRecord = UndoRecordOpsOf(kUndoEditCaption);
  TextServiceOpsInstaller text{WithEditor()};
  UndoServicesInstaller undo{WithEditorUndo()};
  CurrentTextFormatOpsInstaller format{WithFormats()};

  static TextServiceOps WithEditor() {
    TextServiceOps ops = InstalledTextServiceOps();
    ops.TextEditorRect = EditorRect;
    ops.BlinkCaret = BlinkCurrentCaret;
    return ops;
  }
  static UndoServices WithEditorUndo() {
    UndoServices services = InstalledUndoServices();
    services.SwapEditorUndoState = SwapCaptionEditorUndo;
    return services;
  }
  static CurrentTextFormatOps WithFormats() {
    CurrentTextFormatOps ops = InstalledCurrentTextFormatOps();
    ops.GetCurrentTextFormat = CurrentFormatOf;
    ops.SetCurrentTextFormat = SetFormatOf;
    return ops;
  }
};

InPlaceEditScope::InPlaceEditScope() : saved_(new Saved) {
  RegisterUndoRecordOps(kUndoEditCaption, {ApplyCaptionTextRecord, DiscardCaptionTextRecord});
  gForeignPasteAlerted = false;
}

InPlaceEditScope::~InPlaceEditScope() {
  while (!gFlyIns.empty()) FreeFlyIn(gFlyIns.back().get());
  ForgetCopiedReferences();
  gForeignPasteAlerted = false;
  RegisterUndoRecordOps(kUndoEditCaption, saved_->previousRecord);
  delete saved_;
}
