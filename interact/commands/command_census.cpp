/*
 * Gathers the action indexes the command kinds can run by walking the kind table and reading each
 * row according to its update handler. The action sits in the row's packed word, in the results of
 * a rule program, or in a fixed list kept here. The merged list is sorted and stripped of repeats,
 * then filtered against the registered actions, so registration has to come first. The dialog
 * kinds are a separate constant list, not derived from the table.
 */
#include "interact/commands/command_census.h"

#include <algorithm>
#include <array>

#include "calc/calc_editor.h"
#include "calc/parametric_colour.h"
#include "calc/table_data.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/custom_transforms.h"
#include "interact/commands/graph_commands.h"
#include "interact/commands/iterate_command.h"
#include "interact/commands/label_multiple.h"
#include "interact/commands/transform_commands.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/menus/rule_programs.h"
#include "model/document_options.h"

namespace {

// The actions of the update handlers that are neither packed words nor rule programs.
void FixedHandlerActions(int handler, std::vector<int>* out) {
  using namespace CommandActionIndex;
  // Handlers 0, 1 and 13 are dealt with by the caller. A handler without a case adds nothing, so
  // its actions would be absent from both lists.
  switch (handler) {
    case 2:
      out->push_back(kUndoRedo);
      break;
    case 3:
      out->insert(out->end(), {kSplit, kMerge, kMergeTextToPoint});
      break;
    case 5:
      out->push_back(kToolbox);
      break;
    case 6:
      out->push_back(kSelectAll);
      break;
    case 7:
      out->insert(out->end(), {kGridForm, kDottedGrid});
      break;
    case 8:
      out->push_back(kGrid);
      break;
    case 9:
      out->push_back(kShowAllHidden);
      break;
    case 10:
      out->push_back(kEraseTraces);
      break;
    case 11:
      out->push_back(kSnap);
      break;
    case 12:
      out->push_back(kTextPalette);
      break;
    case 14:
    case 15:
      out->push_back(kSave);
      break;
    case 16:
      out->push_back(kClose);
      break;
    case 17:
      out->push_back(kPreferences);
      break;
    case 18:
      out->push_back(kPaste);
      break;
    case 19:
      out->push_back(kOrder);
      break;
    case 20:
      out->push_back(kMarkerEnds);
      break;
    case 21:
      out->push_back(kEditCustomTransforms);
      break;
    default:
      break;
  }
}

// The actions of the enabled results of a rule program.
void RuleProgramActions(uint32_t offset, std::vector<int>* out) {
  const uint8_t* area = RuleProgramArea();
  const uint32_t size = RuleProgramAreaSize();
  uint32_t at = offset;
  // A step starts with its length, then its opcode. A length under 2 has no opcode, and a length
  // of 0 would never advance, so either ends the walk, as does a step running past the area.
  while (at < size && area[at] >= 2 && at + area[at] <= size) {
    const uint32_t length = area[at];
    const bool last = area[at + 1] == RuleOp::kResult || area[at + 1] == RuleOp::kStyleItem;
    if (area[at + 1] == RuleOp::kStyleItem) {
      out->push_back(CommandActionIndex::kStyle);
    } else if (length >= 8) {
      // The result fills the step's last 7 bytes. With length 8 at offset 100 it starts at 101,
      // the opcode itself; with length 12 it starts at 105, after the condition's operands.
      const uint8_t* result = area + at + length - 7;
      if (result[0] == RuleOp::kResult && result[3] != 0) out->push_back(result[4]);
    }
    if (last) break;
    at += length;
  }
}

constexpr std::array kDialogKindsAsked = std::to_array<int>({
    kTranslateDialogKind,
    kRotateDialogKind,
    kDilateDialogKind,
    kPlotPointsDialog,
    kPlotValueDialog,
    kPlotCurveDialog,
    kOneValueColourDialog,
    kThreeValueColourDialog,
    kIterateDialogKind,
    kAddTableDataDialog,
    kRemoveTableDataDialog,
    kPlotTableDataDialog,
    kLabelMultipleDialogKind,
    kMissingAssumedObjectsDialog,
    kEditCustomTransformsDialogKind,
    kParameterDialogKind,
    kDocumentOptionsDialog,
});

}  // namespace

std::vector<int> CommandActionsNamed() {
  std::vector<int> actions;
  for (int kind = 0; kind < kCommandKindCount; ++kind) {
    const int handler = CommandKindUpdateHandler(kind);
    if (handler == UpdateHandler::kPackedText || handler == UpdateHandler::kCurrentSketchPackedText) {
      // Word 5894, for example, is 46 * 128 + 6: text 46, action 6.
      actions.push_back(PackedActionIndex(CommandKindWord(kind)));
    } else if (handler == UpdateHandler::kSelectionRules) {
      RuleProgramActions(CommandKindWord(kind), &actions);
    } else {
      FixedHandlerActions(handler, &actions);
    }
  }
  // std::unique drops only neighbouring repeats, so sorting comes first. Repeats are normal: kinds
  // 86 to 92 share the program at 3290.
  std::sort(actions.begin(), actions.end());
  actions.erase(std::unique(actions.begin(), actions.end()), actions.end());
  return actions;
}

std::vector<int> CommandActionsWithoutHandler() {
  std::vector<int> missing;
  for (int action : CommandActionsNamed())
    if (!CommandActionAt(action)) missing.push_back(action);
  return missing;
}

std::span<const int> DialogKindsAsked() {
  // Built once, on the first call; static storage keeps the returned span valid afterwards.
  static const std::array<int, kDialogKindsAsked.size()> sorted = [] {
    std::array<int, kDialogKindsAsked.size()> kinds = kDialogKindsAsked;
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  }();
  return sorted;
}
