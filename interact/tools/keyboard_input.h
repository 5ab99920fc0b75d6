#pragma once
// Keyboard input in the sketch. The sketch view translates keys into engine key codes and hands typed
// characters on; this decides what they do: the arrow keys move the selection (or, with Shift, step the
// toolbox), Backspace and Delete delete, Enter edits or presses the selected object (with Shift it stacks the
// selected texts into a column), Tab steps through the objects, the page keys turn pages, and typed
// characters go to the in-place editor or to the selected plots, parameters, iterations, tables and buttons.
//
// Moving with the arrow keys and stacking run on the idle turns as small state machines: a nudge follows
// the arrow keys the host reports held, stepping once per sketch tick after two 300 ms pauses, as one drag
// and one undo entry; a stack moves its texts in 10 steps 50 ms apart (or at once when it widens a gap).
#include <cstdint>

#include "platform/operation_record.h"
#include "text/editor/editor_key_codes.h"

struct GObj;
struct Sketch;

// Engine key codes of the sketch view: the formatted-text editor's key codes, which an open editor receives as
// they are.
namespace KeyCode {
enum : int {
  kEscape = kEditorKeyEscape,
  kLeft = kEditorKeyLeft,
  kRight = kEditorKeyRight,
  kUp = kEditorKeyUp,
  kDown = kEditorKeyDown,
  kBackspace = kEditorKeyBackspace,
  kDelete = kEditorKeyDelete,
  kEnter = kEditorKeyEnter,
  kTab = kEditorKeyTab,
  kHome = kEditorKeyHome,
  kEnd = kEditorKeyEnd,
  kAltLeft = kEditorKeyAlignLeft,
  kAltRight = kEditorKeyAlignRight,
  kAltUp = kEditorKeyAlignCentreUp,
  kAltDown = kEditorKeyAlignCentreDown,
  kCtrlRight = kEditorKeyWordEnd,
  kCtrlLeft = kEditorKeyWordStart,
  kPageUp = kEditorKeyPageUp,
  kPageDown = kEditorKeyPageDown,
};
}  // namespace KeyCode
// Bit of the modifier argument: Shift held.
constexpr int kKeyShift = 0x01;

// What the keys ask of the in-place editor, the toolbox and the kinds that take typed characters, through
// one operation record their owners install whole. A field left null answers as written beside it.
struct KeyboardLinkOps {
  // 1 when the sketch's in-place editor edits a value (a parameter) rather than a caption. Neutral: 0.
  int (*EditorEditsValue)(Sketch* sketch);
  // Hands a key code to the sketch's in-place editor (extend: Shift held). Neutral: nothing.
  void (*RouteEditorKey)(Sketch* sketch, int code, int extend);
  // Inserts a typed character at the editor's caret and scrolls the caret into view. Neutral: nothing.
  void (*InsertEditorCharacter)(Sketch* sketch, char16_t character);
  // Starts editing the selected text object in place; 1 when editing started. Neutral: 0.
  int (*EditSelectedText)();
  // Presses the visible action buttons whose shortcut is the character; 1 when one was pressed. Neutral: 0.
  int (*PressButtonByKey)(char16_t character);
  // The selected iteration rules: mode 2 draws new random seeds, mode 0 changes the depth of the noted
  // iterations by delta; 1 when something changed. Neutral: 0.
  int (*AdjustSelectedIterations)(int mode, int delta);
  // Changes the selected parameters by their step, up (+1) or down (-1); 1 when one changed. Neutral: 0.
  int (*NudgeSelectedParameters)(int direction);
  // Multiplies a plot's or locus's sample count and recomputes its dependants when it changed; 1 then.
  // Neutral: 0.
  int (*ScalePlotSamples)(GObj* plot, double factor);
  // Adds a row to a data table (delta +1) or removes its last row (-1); 0 when it refused. Neutral: 0.
  int (*ChangeTableRows)(GObj* table, int delta);
};
const KeyboardLinkOps& KeyboardLinks();
KeyboardLinkOps InstallKeyboardLinkOps(const KeyboardLinkOps& ops);
const KeyboardLinkOps& InstalledKeyboardLinkOps();
using KeyboardLinkOpsInstaller = OperationInstaller<KeyboardLinkOps, InstallKeyboardLinkOps>;

// A key (modifiers: kKeyShift; code: KeyCode), with the front sketch current; true when it was used.
bool HandleKeyCommand(int modifiers, int code);
// A typed character, with the front sketch current; true when it was used.
bool TypeCharacter(char16_t character);
// Ends a hover tracking callback or a construction whose button is up; true when the pointer is idle after.
bool EndInteractionForKey();
// Whether the command kind's menu item or button is enabled and the kind may run now (a pending command
// refresh runs first).
bool IsCommandKindEnabled(int kind);
// Starts moving the selection with the arrow key, one pixel at once; a press while a move runs moves one
// pixel more in its own direction. True when it started (or one runs already).
bool NudgeSelection(int code);
// Stacks the selected texts, measurements, calculations and buttons under the first selected one.
bool StackSelectedTexts();
// Tab: selects the next object in tab order (keep: the current selection stays).
bool SelectNextInTabOrder(int keep);

// How one tab group chooses among its objects.
struct CandidateOps {
  int (*filter)(const GObj* object, int group);
  // Lower is better; previous is null for the first pick.
  int64_t (*score)(const GObj* previous, const GObj* object, int group);
  // Non-zero to prefer object over best at the same score.
  int (*tieBreak)(const GObj* previous, const GObj* object, const GObj* best, int group);
};
// Chooses among the current sketch's objects the group's filter accepts. Mode 0: the best from none. Mode 1:
// the one after *object in the nearest-first order from the best (wrapping to the best). Mode 2: links the
// whole order through the chain links, the best in *object. *object is null when no object qualifies.
void PickBestCandidate(const CandidateOps& ops, int group, int mode, GObj** object);

// The nudge or the stack in progress (at most one of each in the program).
bool NudgeRunning();
bool StackingRunning();
// Brings a running stack to its last step and commits it, and ends a running nudge.
void FinishKeyboardRuns();
