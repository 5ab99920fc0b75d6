#pragma once
// The calculator's expression editor: the edit tokens of one expression edited item by item, with a caret
// and a selection between items, self-closing parentheses, the check after every change that tells which
// keys may follow the caret, typed names matched as they are typed, the preview line, and the face of the
// editor in the calculator's expression control (layout, drawing, caret, pointer and the popup item tables).
// There is one editor for the whole program: the calculator is open at most once.
#include <cstdint>

#include "calc/expression.h"
#include "foundation/list_heap.h"
#include "model/rect16.h"
#include "platform/operation_record.h"
#include "platform/time_stamp.h"
#include "text/mfs/mfs_node.h"

struct DrawPort;
struct GObj;

// One edited token with its display text and its place in the expression control.
struct CalcEditItem {
  MfsNode* text;  // made when first needed, freed when the item's meaning changes
  uint16_t token;
  int32_t line;
  int16_t x, y;
};

// The nine words of the key availability, in order.
namespace CalcKey {
inline constexpr int kDigit = 0;
inline constexpr int kPoint = 1;
inline constexpr int kOperator = 2;
inline constexpr int kMinus = 3;
inline constexpr int kClose = 4;
inline constexpr int kValue = 5;  // pi, e, a value reference or a function
inline constexpr int kUnit = 6;
inline constexpr int kAfterFirst = 7;  // the caret is after the first item
inline constexpr int kComplete = 8;
inline constexpr int kCount = 9;
}  // namespace CalcKey

// Codes of CalcEditorKey.
namespace CalcEditKey {
inline constexpr int kLeft = 2;
inline constexpr int kRight = 3;
inline constexpr int kUp = 4;
inline constexpr int kDown = 5;
inline constexpr int kBackspace = 6;
inline constexpr int kDelete = 7;
inline constexpr int kRecheck = 8;
inline constexpr int kRecheckToo = 9;
inline constexpr int kSelectAll = 10;
inline constexpr int kHome = 11;
inline constexpr int kEnd = 12;
}  // namespace CalcEditKey

// Commands of the popup items besides edit tokens.
namespace CalcPopupCommand {
inline constexpr uint16_t kNewParameter = 0x8000;  // values popup
inline constexpr uint16_t kKind = 0x8000;          // + kind 0..3, notation popup
inline constexpr uint16_t kNotation = 0x8010;      // + notation 0 or 1
}  // namespace CalcPopupCommand

// The popups of ShowCalcPopupMenu.
namespace CalcPopup {
inline constexpr int kValues = 0;
inline constexpr int kFunctions = 1;
inline constexpr int kUnits = 2;
inline constexpr int kNotation = 3;
}  // namespace CalcPopup

// One item of the popup being shown: the menu's command identifier, the token or command it stands for, its
// formatted text, whether a separator goes before it and whether it is checked.
struct CalcPopupItem {
  uint32_t command;
  uint16_t token;
  MfsNode* text;
  int32_t separatorBefore;
  int32_t checked;
};

// The longest pending word, and the candidates kept for its hint.
constexpr int kCalcPendingLimit = 19;
constexpr int kCalcHintCandidates = 4;
constexpr int kCalcCandidateLength = 255;
// The first menu command identifier the popup items get (item i: kCalcPopupFirstCommand + i).
constexpr uint32_t kCalcPopupFirstCommand = 1;

struct CalcEditor {
  int32_t kind;  // ExpressionKind
  CalcEditItem* items;
  int32_t count;
  int32_t capacity;
  ListOffset* parents;      // the list that value references and calls index (the owner's parents)
  ListOffset* madeInside;   // the command's list of the parameters made inside the calculator, or null
  GObj* edited;             // the calculation or function the command redefines on OK, or null
  uint16_t droppedToken;    // the reference a click in the sketch gave, for InsertDroppedCalcToken
  const char16_t* heading;  // the function's label (notation 1) or the calculation's name; may be null
  int32_t notation;
  int32_t selStart, selEnd;
  int32_t anchorIsStart;
  int32_t checkResult;
  int32_t errorPosition;
  int32_t keys[CalcKey::kCount];
  int32_t keysChanged;
  int32_t valuesAllowed;
  int32_t redraw;
  char16_t pending[kCalcPendingLimit + 1];
  int32_t pendingCount;
  int32_t verticalGoalKept;
  int32_t goalX, goalY;
  int32_t editing;           // between BeginCalcEditing and EndCalcEditing
  int32_t selectionChanged;  // the next edit marks the calculator's commands dirty
  // typed input and preview
  char16_t candidates[kCalcHintCandidates][kCalcCandidateLength + 1];
  int32_t candidateTyped[kCalcHintCandidates];  // characters of each candidate matched so far
  int32_t candidateCount;
  // The rest of a name inserted before it was typed whole ("i" after "p" gave pi): typing it on completes
  // the name already inserted.
  char16_t nameRest[kCalcCandidateLength + 1];
  int32_t nameRestCount;
  TimeStamp hintTime;  // 0: no hint timer
  ListOffset scratchParents;
  uint32_t stampSum;
  int32_t stampSumKept;
  TimeStamp stampTime;
  // layout and caret
  Rect16 control;
  int32_t lineHeight;
  int32_t maxAscent;
  int32_t firstLine;
  int32_t visibleLines;
  int32_t lineCount;
  int32_t caretTop[2], caretBottom[2];  // x, y of the caret's two ends
  int32_t caretPlaced;
  int32_t caretVisible;
  TimeStamp blinkTime;
  TimeStamp doubleClickTime;  // 0: the last click is no longer a first click
  int32_t lastClickX, lastClickY, lastClickBefore;
  // pointer
  int32_t pointerDown;
  int32_t dragging;
  TimeStamp pressTime;
  int32_t pressAnchor;
  // popup
  CalcPopupItem* popup;
  int32_t popupCount;
  int32_t popupWhich;
  int32_t popupSeparator;
};

// The editor (zero while no editing runs).
CalcEditor& TheCalcEditor();

// --- edit model ---
// Starts editing a copy of the list's tokens with the objects of *parents as the list its references index;
// heading is what the preview names a function or calculation by (not copied). 0 when memory is short.
int BeginCalcEditing(const EditTokenList* list, ListOffset* parents, const char16_t* heading, int32_t notation);
// Ends editing: with a list its tokens and kind become the edited ones, unclosed parentheses closed; the
// notation in *notation when asked. The items are freed in every case.
void EndCalcEditing(EditTokenList* list, int32_t* notation);
// Appends the closing parentheses the list misses; the list becomes empty when it cannot grow.
void CloseCalcParentheses(EditTokenList* list);
void ReplaceCalcSelection(uint16_t token);
void CalcEditorKey(int key, int shift, DrawPort* port);
void SetCalcSelection(int32_t from, int32_t to, DrawPort* port);
// Copies the nine words and the values-allowed word; returns and clears the availability-changed word.
int TakeCalcKeyAvailability(int32_t* keys, int32_t* valuesAllowed);
void RecheckCalcExpression();
int32_t ParenthesisBalance();
// 1 when the editor's expression is complete enough to be taken: it converts, or it converts once its
// missing closing parentheses are added.
int CalcExpressionComplete();

// --- typed input and preview ---
// One typed character: *handled when the editor took it, *inserted when a token went in (in *token).
void CalcEditorTypeChar(char16_t character, DrawPort* port, int keystroke, int* handled, int* inserted,
                        uint16_t* token);
// The token that refers to an object's value (0x6000), or to a function (0x7000); 0 when it cannot be
// referred to.
uint16_t ValueObjectToken(GObj* object);
// The New Parameter… choice: 1 when a parameter was made and its value inserted (*done set too).
int InsertNewParameter(int* done);
// The preview line (a new tree), or null.
MfsNode* BuildCalcPreview();
MfsNode* BuildPendingWordHint();

// --- display, caret, pointer ---
MfsNode* MakeCalcItemText(uint16_t token);
// Lays out and draws into rect (null: the last one). The caret is drawn when shown.
void DrawCalcExpression(const Rect16* rect, DrawPort* port);
int32_t HitTestCalcItems(int32_t x, int32_t y, int* before);
int ScrollCalcToCaret(int32_t index);
void PlaceCalcCaret(int32_t index);
void ShowCalcCaret(DrawPort* port);
void HideCalcCaret(DrawPort* port);
// A press in the control; the drag that may follow goes through CalcEditorMouseMove and CalcEditorMouseUp.
void CalcEditorMouseDown(int32_t x, int32_t y, int shift, DrawPort* port);
void CalcEditorMouseMove(int32_t x, int32_t y, DrawPort* port);
void CalcEditorMouseUp(int32_t x, int32_t y, DrawPort* port);
// The sum of the change stamps of the objects of a list, by which the preview follows the values it shows.
uint32_t CalcStampSum(ListOffset objects);
// Blinks the caret, follows the referenced values and ends the hint; the redraw flag.
int CalcEditorTimerTick(DrawPort* port);

// --- popups ---
// Builds the item table of popup which (CalcPopup); the items in *items and their number, 0 when the popup
// cannot be built (nothing is shown).
int ShowCalcPopupMenu(int which, const CalcPopupItem** items);
GObj* FindPopupMenuObject(uint32_t command);
int InsertPopupMenuChoice(uint32_t command);
void FreeCalcPopupMenu();

// --- the Parameter dialog, reached from the calculator's New Parameter… item ---
struct CalculationSpec;
// The Parameter dialog: RunDialogByKind(null, null, kParameterDialogKind, its kParameterFieldCount field
// descriptors, help topic) runs it; true on OK, the fields then hold what the user chose.
constexpr int kParameterDialogKind = 11;
namespace ParameterField {
enum : int {
  kValue = 0,      // real: the value, in the sketch's unit of its kind
  kName = 1,       // text buffer: the name
  kUnitKind = 2,   // radio group: 0 none, 1 angle, 2 distance; offered (flags 7) for a new parameter only
  kCaption = 3,    // static text: the dialog's title
  kPrecision = 4,  // integer: digits the value shows; after OK, those the typed value had
  kNameFirst = 5,  // check box: 1 when the name takes the focus first (a new parameter), else the value
};
}  // namespace ParameterField
constexpr int kParameterFieldCount = 6;

struct CalcParameterOps {
  // Runs the Parameter dialog on a new parameter's spec and label (room for 256 characters, the next
  // automatic label when empty); on OK makes the parameter with the label the user gave, selects it and
  // hands it back in *parameter. 1 on OK. Neutral: 0 (cancelled).
  int (*RunParameterDialog)(CalculationSpec* spec, char16_t* label, GObj** parameter);
  // The edit tokens of a value as a parameter of the genus writes it. Neutral: 0 (nothing written).
  int (*NumberToEditTokens)(int32_t capacity, int32_t genus, double value, uint16_t* tokens, int32_t* count);
  // Makes a function that is a plain number a parameter of its unit kind. Neutral: nothing.
  void (*SetParameterKind)(GObj* object, int32_t kind);
  // Gives a parameter a new value in the sketch's units, as one undo step when undoable is set. 1 on success.
  // Neutral: 0 (the parameter unchanged).
  int (*SetParameterValue)(GObj* parameter, int undoable, double value);
};
const CalcParameterOps& CalcParameterServices();
// The record as its owner installed it (null where it gave nothing).
const CalcParameterOps& CalcParameterServicesGiven();
CalcParameterOps InstallCalcParameterOps(const CalcParameterOps& ops);
using CalcParameterOpsInstaller = OperationInstaller<CalcParameterOps, InstallCalcParameterOps>;
// The token of the new parameter (0x6000 + its index in the reference list) or 0. The parameter is marked as
// made inside the calculator (appended to the editor's madeInside list), so that a cancelled calculator
// deletes it and a confirmed one makes it in its undo step.
uint16_t NewParameterFromEditor();
// 1 when the tokens are a plain number (a sign, digits, a point and a unit).
int EditTokensArePlainNumber(const EditTokenList* list);
// A click in the sketch's value: replaces the selection with the editor's dropped token (engineData: the
// editor). 1 when the expression changed.
int InsertDroppedCalcToken(void* engineData);
