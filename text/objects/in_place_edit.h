#pragma once
// Editing a caption's text in place: the one open formatted-text editor of the front sketch, opened over a
// copy of the caption's text. This file supplies the editor's callbacks (redraw, idle step, format
// announcement, close), draws the editing frame, routes keys, typing and an input method's composition to
// the editor, serves the current text format of the format bar, and on closing writes the text back to the
// caption with undo (the caption text record, type 14), deletes a caption left empty or drops a new one.
//
// A parameter's value is edited the same way, typed over its value box: Enter or Tab sets it, Escape drops
// it. A click on an object while a caption is edited inserts a live reference to it, which flies in from the
// click to the caret; references copied from a caption keep their objects when pasted into a caption of the
// same sketch.
//
// What editing asks of the tool and command layer (the delete command, the provisional objects made while
// editing, the text palette, the next parameter Tab goes to) and of the parameters (their value as text and
// back, their tab order) comes through InPlaceEditLinkOps, which those layers install.
#include <cstdint>

#include "foundation/list_heap.h"
#include "foundation/text_style.h"
#include "model/object_factory.h"
#include "model/rect16.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "text/editor/mfs_editor.h"

struct DrawPort;
struct GObj;
struct Sketch;

// What is being edited.
enum InPlaceEditMode : int32_t { kEditCaptionText = 0, kEditParameterValue = 1, kEditNothing = 2 };

// BeginTextEditing results.
constexpr ResultCode kEditCannotPrepare = 100;
constexpr ResultCode kEditCannotOpen = 101;

// --- what editing asks of the layers above ---
struct InPlaceEditLinkOps {
  // Deletes the selection with the delete command (undoable). Neutral: refuses (nothing deleted), 0.
  int (*DeleteSelection)();
  // Commits the provisional objects of a list and empties it. Neutral: refuses, 0 (the list is kept).
  int (*CommitProvisionalObjects)(ListOffset* list);
  // Shows (1) or hides the text palette. Neutral: nothing.
  void (*ShowTextPalette)(int show);
  // A parameter's value as text to edit (the caller frees it). Neutral: null (the value cannot be edited).
  MfsNode* (*ParameterValueText)(GObj* parameter);
  // Sets a parameter from its edited value text in one undo step; 0 when the text is no number. Neutral: 0.
  int (*SetParameterFromText)(GObj* parameter, const MfsNode* edited);
  // Whether Tab may move to the parameter whose value box lies at valueRect. Neutral: 0.
  int (*IsTabbableParameter)(const GObj* parameter, const Rect16& valueRect, const Rect16& window);
  // How far a candidate's value box lies from the current one's (null: from the window's top left). Neutral: 0.
  int32_t (*ParameterTabDistance)(const Rect16* current, const Rect16& candidate, const Rect16& window);
  // 1 when value box a comes before b at the same distance. Neutral: 0.
  int (*ParameterTabBefore)(const Rect16& a, const Rect16& b);
  // The parameter Tab moves to from the given one among the current sketch's editable parameters (the
  // nearest-first order from the best, wrapping); null for none. Neutral: null.
  GObj* (*NextEditableParameter)(GObj* current);
};
InPlaceEditLinkOps InstallInPlaceEditLinkOps(const InPlaceEditLinkOps& ops);
const InPlaceEditLinkOps& InPlaceEditLinks();
const InPlaceEditLinkOps& InstalledInPlaceEditLinkOps();
using InPlaceEditLinkOpsInstaller = OperationInstaller<InPlaceEditLinkOps, InstallInPlaceEditLinkOps>;

// --- opening and closing ---

// Opens the editor over the object's text. Caption mode (0): the editing box starts at the bounds' top-left
// moved by the text margins and is at least minimumHeight high until the text reaches it; newCaption marks a
// caption made for this editing. Parameter mode (1): the box is the parameter's value box less its margins,
// the text its value, and the value box hides its value while it is edited; a value box not laid out refuses.
// 0 when editing started or the object is already edited, 100 when its text cannot be prepared, 101 when the
// editor cannot be opened.
ResultCode BeginTextEditing(GObj* object, int32_t minimumHeight, int newCaption, int mode);
// The editor's close callback: writes the text back (see the file comment) and ends the editing state.
void EndTextEditing(MfsEditor* editor, int commit);
// Closes the sketch's open editor, keeping the edit or not (captions keep their text either way; a
// parameter takes its typed value only when kept).
void CloseSketchTextEditor(Sketch* sketch, int keep);
// Enter on the selection: when exactly one object is selected and it is a parameter whose value is shown in
// a box, its value is edited in place with all of it selected; 1 then.
int EditSelectedText();
// Called as a value object's text is built anew: when it is the parameter whose value is being edited, its
// new value box takes the editor's size and hides its value again.
void SyncEditedParameterFrame(GObj* object);
// The value box of a parameter made to be edited in place, laid out (its text built anew when its displays
// were dropped); null for other objects and for a box not laid out since it changed.
MfsNode* PrepareValueBox(GObj* object);
// The provisional objects made while the caption is edited (committed or discarded with the editing).
ListOffset* EditingProvisionalObjects();

// The current sketch's open editor, or null.
MfsEditor* CurrentTextEditor();
// The edited object, or null.
GObj* EditedTextObject();
InPlaceEditMode CurrentEditMode();
// Non-zero while a caption's text is edited.
int IsEditingCaptionText();

// --- the editor's callbacks ---
void EditorIdleStep(MfsEditor* editor);
void RedrawInPlaceEditor(MfsEditor* editor);
void AnnounceEditorFormatChange(MfsEditor* editor, const TextStyle* format);
// The overlay that draws the editing frame, the live references and the editor.
struct OverlayHandler;
int DrawEditingOverlay(OverlayHandler* handler, const Rect16* dirty, DrawPort* port);

// --- keys, typing and the pointer ---

// Caption mode: Escape closes the editor keeping the text. Parameter mode: Escape closes it dropping the typed
// value, Enter keeps it, Tab keeps it and edits the next parameter (NextEditableParameter) with all of its
// value selected. Every other code goes to the editor, then the caret is scrolled into view.
void RouteEditorKey(int32_t code, int extend);
// Inserts typed text at the selection (an input method's composition is committed first); in parameter mode
// a single typed letter may become a Greek one (p: pi, t: theta).
void InsertTypedText(const char16_t* characters, int32_t count);
// Scrolls the view so that the caret line, widened by 10 pixels, is inside the visible rectangle.
void ScrollCaretIntoView();
// True when the point lies inside the editing frame (the box grown by 5 pixels left and right and 3 above
// and below); *onCorner tells whether it lies on the margin corner.
bool HitEditingFrameEdge(uint32_t point, int* onCorner);
// Inserts a live reference to the object with a display option at the selection; 0 when it was refused.
// With a point (where the object was clicked) the reference flies in from there to the caret: a highlight
// drawn every 50 ms from the object (a caption's or button's bounds, else a 4 by 4 box at the point) to the
// caret line, in 2 to 10 frames by the distance.
int InsertReferenceAtCaret(uint32_t option, GObj* object, const Point16* point = nullptr);
// The fly-ins in progress (0 when none).
int ReferenceFlyInCount();

// --- an input method's composition ---
// The composition typed so far replaces the previous one at the selection and stays selected; while one is
// there the editor keeps no undo steps of its own. An empty text takes it away.
void SetEditorComposition(const char16_t* characters, int32_t count);
// Replaces the composition by the committed text as one typed insertion.
void CommitEditorComposition(const char16_t* characters, int32_t count);
// Commits a composition in progress as it stands (a click, a command or closing).
void FinishEditorComposition();
bool EditorComposing();
// The caret line (or the selection's end) of the open editor in sketch coordinates; false without one.
bool EditorCaretLine(Rect16* line);

// --- the current text format ---
// With a caption editor its current format; else the format common to the selected text objects; 0 for none.
int GetCurrentTextFormat(TextStyle* format);
// With a caption editor the change goes to the editor (and, unless keepDefault, becomes the document's
// default caption style when the selection is a caret or the whole text); without one it goes to the
// selected text objects.
void SetCurrentTextFormat(const TextStyle* format, int keepDefault, int context);
// Word i of the current format becomes 1 (plain) when it holds the value, else the value.
void ToggleTextStyleWord(int32_t value, int32_t word, int keepDefault);
// Colours the edited text, or without an editor the selected text objects (0x00BBGGRR).
void SetCurrentTextColour(uint32_t rgb, int context);
// 1 and the colour of the current format, or 0 when it carries none.
int CurrentTextColourOf(uint32_t* rgb);

// --- captions made and changed ---
struct TextContent;
// How a caption of the method and genus is made: shown, opaque, its place in the layer order given when it is
// inserted.
GObjBlueprint CaptionBlueprint(ConstraintIndex method, GenusIndex genus);
// A free caption of the content in the current sketch; null when it cannot be made.
GObj* NewFreeCaption(TextContent* content);
// Makes a caption at the point with the sketch's default caption style, wraps it at the width (0: a third
// of the window, or what is left to the window's right edge less 20 when that is smaller; at least 20) and
// starts editing it as a new caption; 100 when it cannot be made.
ResultCode CreateCaptionAt(Point16 point, int32_t width, int32_t minimumHeight);

// The payload of the caption text record (type 14, 20 bytes).
struct CaptionTextRecord {
  uint32_t object;        // GObjHandle
  uint32_t tree;          // the kept text tree (a node handle)
  ListOffset parents;     // the kept parent list, 0 for none
  ListOffset references;  // the kept live-reference list
  int16_t shift;
  int16_t pad;
};
static_assert(sizeof(CaptionTextRecord) == 20);
// A change of a caption's text as editing ends: the new tree, parents (0: a caption without references) and
// reference list, and the horizontal shift; all handed over.
struct CaptionTextChange {
  MfsNode* tree;
  ListOffset parents;
  ListOffset references;
  int16_t shift;
};
// Records the change as one undo entry and applies it; without memory for the entry the change is applied
// without undo and alert 100 is shown. 0, or 100 in that case.
ResultCode RecordCaptionTextUndo(CaptionTextChange* change, GObj* object);
// Replays a type 14 record (its own inverse).
ResultCode ToggleCaptionTextUndo(uint8_t* record);
void FreeCaptionTextUndo(uint8_t* record);

// Installs the undo record of caption text, the text services of the open editor and the current text
// format for the scope's lifetime.
class InPlaceEditScope {
 public:
  InPlaceEditScope();
  ~InPlaceEditScope();
  InPlaceEditScope(const InPlaceEditScope&) = delete;
  InPlaceEditScope& operator=(const InPlaceEditScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
