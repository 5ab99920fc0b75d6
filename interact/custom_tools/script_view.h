#pragma once
// The script view's model: which custom tool the view shows, what each of its rows says and in which state
// it is, the matching of the front sketch's selection against the tool's givens, and the step-by-step
// application of the tool into the front sketch, with its undo and warnings. The window itself is reached
// through ScriptViewOps.
#include <cstdint>
#include <string>

#include "model/genus_table.h"
#include "platform/operation_record.h"

struct GObj;
struct MfsNode;
struct Sketch;
struct SketchDocument;

// What the model asks of the script view window. Neutral: there is no window (not visible, no comment).
struct ScriptViewOps {
  int (*IsScriptViewVisible)();
  void (*ShowScriptView)(int show);
  void (*SetScriptViewTitle)(const char16_t* title);
  // Script mode with the rows and the comment shown below them (null: an empty view of no tool).
  void (*SetScriptViewMode)(int script, int32_t rows, const char16_t* comment);
  void (*ResetScriptStepList)(int32_t rows);
  void (*ScrollScriptStepIntoView)(int32_t row);
  void (*UpdateScriptApplyControls)();
  // The comment as the user edited it; 0 when the window has none.
  int (*GetScriptComment)(std::u16string* comment);
};
const ScriptViewOps& ScriptView();
ScriptViewOps InstallScriptViewOps(const ScriptViewOps& ops);
using ScriptViewOpsInstaller = OperationInstaller<ScriptViewOps, InstallScriptViewOps>;

// Stepping states.
namespace ScriptState {
enum : int32_t { kTracking = 0, kStepping = 1, kMatching = 2 };
}  // namespace ScriptState

// Row kinds besides ordinary rows.
constexpr int32_t kScriptRowPlain = 0;
constexpr int32_t kScriptRowBlankBetweenGivens = 1;
constexpr int32_t kScriptRowBlankBeforeSteps = 2;
// Row states.
constexpr int32_t kRowPlain = 0;
constexpr int32_t kRowNext = 1;
constexpr int32_t kRowDone = 2;

struct ScriptRow {
  GObj* object;    // the tool object of the row, or none
  int32_t textId;  // the template item of a heading or given row (group 13), or 0
  int32_t given;   // the given index of a given row, or -1
  int32_t kind;    // kScriptRow...
  int32_t state;   // kRow...
};

// The shown tool and where it lives; the stepping state.
Sketch* ScriptViewTool();
int32_t ScriptStepState();
int32_t ScriptNextGiven();
int32_t ScriptStepPosition();
int32_t ScriptRowCount();

// Shows the tool (none: the empty view) of the owner document (none: a tool-folder tool).
void ShowToolInScriptView(SketchDocument* owner, Sketch* tool);
// Titles the view for the shown tool: "^A Script" with the text, or with the tool's name; else "Script View".
void UpdateScriptViewTitle(const char16_t* text, Sketch* tool);
// Takes the window's comment into the shown tool (the default comment counts as none).
void StoreScriptComment();
// Row 1 to the row count; false outside. With formatted, the row's text (null for blank rows).
bool GetScriptRowInfo(int32_t row, ScriptRow* info, MfsNode** formatted);
// The row of a tool object, or 0.
int32_t RowOfObject(const GObj* object);
// Whether "Apply next step" may be pressed, and otherwise the instruction the view shows.
void GetScriptStepButtonState(std::u16string* text, bool* enabled);
// The custom tool's tracking asks for a given (index -1: it asks no more).
void SetScriptGivenTarget(int32_t index, int mayConstruct);
// Matches the front sketch's selection against the givens (the selection census calls it).
void UpdateMatchProgress();
// "Apply next step" (all 0) and "Apply all remaining steps" (all 1).
void StepCustomTool(int all);
// How often stepping refreshes the step list, the apply controls and the views: every n-th step, n starting
// at 1; while all remaining steps are applied, n grows by one at each refresh once the position reaches
// kStepRefreshSlowsFrom.
constexpr int32_t kStepRefreshSlowsFrom = 100;
struct StepRefreshPacing {
  int32_t every = 1;  // n
  int32_t since = 0;  // steps built since the last refresh
};
// Counts a built step; position is the position after it. True when this step refreshes.
bool CountSteppingRefresh(StepRefreshPacing* pacing, int32_t position, int all);
// Ends stepping: the hidden steps are hidden again in one undoable step, the results selected when asked,
// the pending derivatives made when asked.
void EndToolStepping(int fadeHidden, int selectResults, int createDerivatives);
// An object carrying the stepping mark leaves (0 destroyed, 1 taken out with its descendants, 2 taken out
// alone, as by undo) or comes back (3); 0 keeps its mark.
int ForgetStepObject(int event, GObj* object);
// Asks before a delete while stepping; 1 when the delete may go on.
int ConfirmDeleteWhileStepping();
// The view forgets a tool that is about to be destroyed.
void ForgetScriptViewTool(Sketch* tool);
// A given row dragged onto another: the dragged given moves one place toward the target, swapping with a
// neighbour of its own kind or taking the neighbour's kind (assumed or not). 1 when it moved; rows gets the new
// row count.
int MoveScriptGiven(GObj* dragged, GObj* target, int32_t* rows);
// While stepping, the result built for the tool object (none: no result) is highlighted in the sketch.
void HighlightScriptStepObject(GObj* object);
// Opens the object properties of a tool object with the tool sketch current.
void OpenPropertiesFromScript(GObj* object);
// After an object of the shown tool was edited: the givens are sorted again and the rows rebuilt; with
// markModified the tool's owner learns of the change.
void RefreshScriptViewForObject(GObj* object, int markModified);
// A document's tool makes its document modified; a tool-folder tool warns once that its changes are not saved.
void RequestScriptViewRefresh();

// Installs the script view model into the engine for as long as it lives.
class ScriptViewModelScope {
 public:
  ScriptViewModelScope();
  ~ScriptViewModelScope();
  ScriptViewModelScope(const ScriptViewModelScope&) = delete;
  ScriptViewModelScope& operator=(const ScriptViewModelScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
