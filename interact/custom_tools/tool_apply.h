#pragma once
// Applying a custom tool: the current selection is matched against the tool's givens, the assumed givens are
// found by label, and the tool's steps are built once, or once for every extra object that fits one given
// again. Everything built is one undo step named after the tool. The same matching enables and captions the
// tool's menu item; the custom tool's interactive tracking (the user clicks the givens one by one) builds the
// steps the same way as the givens arrive.
#include <cstdint>
#include <vector>

#include "interact/custom_tools/tool_build.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;

// "That tool assumes objects this sketch lacks": the Missing Assumed Objects message tells the user, so the
// code itself shows no alert.
constexpr ResultCode kResultAssumedGivensMissing = 206;

// The host's dialog kind of the Document Options and the custom-tool and custom-transform dialogs; the
// Missing Assumed Objects message is shown there with its formatted text as the data.
constexpr int kMissingAssumedObjectsDialog = 20;

// The longest undo name, terminator aside.
constexpr int kToolUndoNameLength = 255;
// The most givens a tool may have to be matched against a selection.
constexpr int32_t kMostMatchedGivens = 99;

// Matches the current sketch's selection against the tool's givens. The number of runs (0: no match); on
// request the matched objects by given index (assumed givens' slots null), the index of the given the
// extra objects fit (-1 none) and the extras in selection-walk order (newest first).
int MatchToolGivens(Sketch* tool, std::vector<GObj*>* matched, int32_t* extraIndex, std::vector<GObj*>* extras);
// "^A" for one run, "^A (^Bx)" for n, with the tool's name; "Construction" without a tool. At most 255
// characters and a terminator.
void BuildToolUndoName(int runs, Sketch* tool, char16_t* buffer);
// Applies the tool to the current selection: 0, 100, 101 (nothing to do), 202 or 206 (assumed givens
// missing; the message was shown and nothing built).
ResultCode ApplyCustomTool(Sketch* tool);
// One undo entry for the collected entries of an application: the created objects, the reused ones that had
// to be shown, and a selection record of the other reused ones.
void RecordToolApplicationUndo(const std::vector<ToolBuildEntry>& entries, const char16_t* name);
// The Missing Assumed Objects message for the assumed givens the build's map has no counterpart for.
void ShowMissingGivensDialog(Sketch* tool, const ToolBuild& build);

// The custom tool's status prompt: item n of the custom-tool prompt group; for item 0 the given the user is
// to click next and its number among the givens that are not assumed.
void BuildCustomToolPrompt(char16_t** text, int32_t prompt, GenusIndex genus);

// Installs the custom tool's tracking and applying into the engine for as long as it lives.
class CustomToolsScope {
 public:
  CustomToolsScope();
  ~CustomToolsScope();
  CustomToolsScope(const CustomToolsScope&) = delete;
  CustomToolsScope& operator=(const CustomToolsScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
