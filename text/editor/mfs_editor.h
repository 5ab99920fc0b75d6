#pragma once
// The formatted-text editor: a tree edited in place inside a text box drawn in the sketch. The editor owns
// the tree while it is open and keeps the caret and selection (caret positions of the tree), the blinking
// XOR caret, the current format (what the format bar shows), the typing format (words the next typed text
// takes), an undo history and the state of a pointer gesture. Every change of the tree goes through the
// range operations of text/mfs/mfs_query.h; the commands that change the text are in text/editor/editor_commands.h.
//
// Its owner opens one editor at a time per sketch, hands it keys, typing, pointer steps and commands, draws it
// from the paint pass and blinks its caret on the sketch tick.
#include <cstdint>
#include <type_traits>

#include "foundation/text_style.h"
#include "model/rect16.h"
#include "platform/time_stamp.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

struct MfsEditor;

// What the owner supplies; every field may be null.
struct MfsEditorCallbacks {
  // Runs on each pointer step of a gesture (the owner's idle turn).
  void (*idleStep)(MfsEditor* editor);
  // The tree or the selection changed: the owner lays the box out again and invalidates it.
  void (*redraw)(MfsEditor* editor);
  // The current format changed.
  void (*formatChanged)(MfsEditor* editor, const TextStyle* format);
  // May adjust a tree about to be pasted (*tree may be replaced); 0 refuses the paste (the tree is freed).
  int (*pasteFilter)(MfsEditor* editor, MfsNode** tree);
  // May adjust a tree extracted for the clipboard (*tree may be replaced); 0 refuses the copy.
  int (*copyFilter)(MfsEditor* editor, MfsNode** tree);
  // The editor closes; commit tells whether the edit is kept.
  void (*close)(MfsEditor* editor, int commit);
  void* user;
};

// Undo steps the editor keeps; the oldest falls off.
constexpr int32_t kEditorUndoLimit = 100;

// A tree with its selection, as an undo step keeps it.
struct MfsEditorState {
  MfsNode* tree;
  int32_t from, to;
};

// A pointer gesture in progress (between its press and its release or cancel).
enum EditorGesture : int32_t { kEditorNoGesture, kEditorSelecting, kEditorWrapDragging };

struct MfsEditorTracking {
  int32_t gesture;             // EditorGesture
  TimeStamp pressed;           // when the press came
  uint32_t pressPoint;         // packed: x low 16 bits, y high 16 bits
  int32_t extending;           // the button stayed down past the hold time: moves extend from the first hit
  int32_t wordMode;            // a double click: the selection grows by whole words
  int32_t anchor;              // the end that stays while the selection follows the pointer
  int32_t wordStart, wordEnd;  // the first word found in word mode
  int32_t grabOffset;          // wrap drag: pointer x - left - width at the press
  int32_t lastWidth;           // wrap drag: the width set last
};

struct MfsEditor {
  MfsDrawContext context;  // x and y are the tree's left baseline point
  Rect16 box;              // sketch coordinates
  MfsNode* tree;
  int32_t newStep;   // the next edit begins a new undo step
  int32_t from, to;  // the selection, from <= to; equal for a caret
  TextStyle currentFormat;
  int32_t activeEnd;              // 1: "to" moves under Shift-extension, 0: "from" does
  TimeStamp doubleClickDeadline;  // 0 when none
  uint32_t lastPress;             // packed point of the press a double click is measured from
  int32_t verticalMemory;         // Up and Down remember their point and caret
  uint32_t verticalPoint;
  int32_t verticalCaret;
  int32_t pressSide;  // the last press fell on the trailing half of the character before its caret
  int32_t suspendCount;
  int32_t highlightMode;  // 0: nodes wholly inside the selection are highlighted as one box
  int32_t caretShown;
  uint32_t caretTop, caretBottom;  // packed points of the caret line drawn
  TimeStamp blinkDeadline;         // 0 when the caret does not blink
  MfsEditorCallbacks callbacks;
  // Undo history: history[0, undoCount) are the undo steps (oldest first), history[undoCount, undoCount +
  // redoCount) the redo steps (nearest first).
  MfsEditorState history[kEditorUndoLimit];
  int32_t undoCount, redoCount;
  TextStyle typingFormat;
  MfsEditorTracking tracking;
};

static_assert(std::is_trivially_copyable_v<MfsEditor>, "the editor is a plain record from engine memory");

// --- opening and closing ---

// A new editor over the tree (laid out when dirty) in the box: the origin at the box's left and its top plus
// the tree's ascent, a caret at 0, the current format announced and the caret shown. The context's port is
// the view's, its style the text's format. Null when memory is short or there is no tree (the tree stays the
// caller's).
MfsEditor* OpenMfsEditor(MfsNode* tree, const MfsDrawContext* context, const Rect16& box,
                         const MfsEditorCallbacks* callbacks);
// Hides the caret, runs the close callback, frees the undo history and the record and returns the tree, which
// the caller owns from then on. Null for a null editor.
MfsNode* CloseMfsEditor(MfsEditor* editor, int commit);

// --- selection ---

// Sets the selection (the ends are ordered and clamped): nothing when it is unchanged; the caret is hidden
// from an old caret and shown at a new one, the redraw callback runs when either selection is a range, the
// current format is announced, and the next edit begins a new undo step.
void SetEditorSelection(int32_t from, MfsEditor* editor, int32_t to);
void SelectAllInEditor(MfsEditor* editor);

// --- the caret ---

// Shows the caret line (XOR on the view) at an empty selection, clearing the typing format and starting the
// blink; nothing with a range.
void ShowEditorCaret(MfsEditor* editor);
// Erases a shown caret and stops the blink; nothing with a range.
void HideEditorCaret(MfsEditor* editor);
// On every sketch tick: a caret whose blink time came is drawn or erased, and blinks again 500 ms later.
void BlinkCaret(MfsEditor* editor);

// --- drawing ---

// Draws the editor at its box: the selected range highlighted, the tree, and the caret when it is shown.
// Draws within the context's clip when it has one.
void DrawEditor(MfsEditor* editor);

// --- formats ---

// The style of the selection; for a caret the style of the character before it (at 0 the one after it,
// for an empty tree the context's) with the typing format over it.
void ComputeEditorFormat(TextStyle* format, MfsEditor* editor);
// Recomputes the current format and hands it to the format callback.
void AnnounceEditorFormat(MfsEditor* editor);

// --- undo ---

// Called by every edit with step 0 before it changes the tree: when the edit begins a new step (after a
// caret move, an Undo or a Redo), the tree and selection are kept as an undo step (the oldest dropped beyond
// kEditorUndoLimit) and the command refresh is queued; the redo steps are dropped. Step 1 only marks the next
// edit as a new step (nothing while snapshots are suspended). 1 when a step was kept.
int TakeEditorSnapshot(MfsEditor* editor, int step);
// Undo (redo 0) goes back one step, Redo forward: the tree and selection are exchanged with the step's, the
// box redrawn, the caret shown at an empty selection, the command refresh queued and the format announced. 0
// when there is no step that way.
int SwapEditorUndoState(MfsEditor* editor, int redo);
int CanSwapEditorUndo(const MfsEditor* editor, int redo);
// Counts up (on) or down: while above 0 a selection change does not begin a new step.
void SuspendEditorSnapshots(MfsEditor* editor, int on);

// --- pointer gestures ---
// A gesture begins with a press step, gets move steps while the button is held and ends with a release or a
// cancel step. The owner's tracking callback turns its press, move, release and end codes into these.

// A press in the text (extend: Shift held). A second press within 500 ms and 4 pixels of a press released
// within 250 ms, on an empty selection, selects whole words; a press held 250 ms extends the selection from its
// caret as the pointer moves.
void TrackEditorMouse(MfsEditor* editor, uint32_t point, int extend);
// A press on the box's width handle at x: moves set the paragraph's wrap width (growing when a line cannot
// break narrower).
void DragEditorWrapWidth(MfsEditor* editor, int32_t pressX);
void MoveEditorPointer(MfsEditor* editor, uint32_t point);
void ReleaseEditorPointer(MfsEditor* editor, uint32_t point);
void CancelEditorPointer(MfsEditor* editor);

// Packed sketch points: x in the low 16 bits, y in the high 16 bits, both signed.
inline uint32_t PackEditorPoint(int32_t x, int32_t y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }
inline int16_t EditorPointX(uint32_t point) { return int16_t(point & 0xFFFF); }
inline int16_t EditorPointY(uint32_t point) { return int16_t(point >> 16); }

// --- for the editor's own files ---

// The origin from the box (left, top + ascent), the tree laid out first when it is dirty.
void PlaceEditorOrigin(MfsEditor* editor);
// Runs the redraw callback.
void RedrawEditor(MfsEditor* editor);
// Sounds the host's beep (a refused command).
void EditorBeep();
