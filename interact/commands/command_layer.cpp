/*
 * Plugs the command layer into the operation records and the action table for as long as a
 * CommandLayerScope lives. Its constructor first builds Saved, whose members install the records,
 * and then appends one registrar per command action to a single list, partly here and partly
 * through the Register functions. Calls then arrive either through a record field or through an
 * action that receives one integer parameter. The destructor clears the command state while the
 * records are still installed, removes the actions from the back of the list, and lets Saved go
 * last.
 */
#include "interact/commands/command_layer.h"

#include <vector>

#include "calc/parametric_colour.h"
#include "interact/commands/calculate_command.h"
#include "interact/commands/caption_commands.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer_internal.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/construction_recipes.h"
#include "interact/commands/edit_commands.h"
#include "interact/commands/label_multiple.h"
#include "interact/menus/census_services.h"
#include "interact/menus/menu_items.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/marker_points.h"
#include "interact/tools/tool_handlers.h"
#include "kinds/geometry/point_merge.h"
#include "kinds/geometry/point_split.h"
#include "kinds/geometry/tick_marks.h"
#include "kinds/geometry/transformations.h"
#include "text/labels/label_undo.h"
#include "text/objects/text_objects.h"

namespace {

ResultCode Mark(uint32_t slot) {
  MarkCommand(static_cast<int>(slot));
  return kResultOk;
}

ResultCode Split(uint32_t operation) { return SplitCommand(static_cast<int>(operation)); }

// A merge may name the objects it joins: the labels it hands out go with its step.
ResultCode Merge(uint32_t operation) {
  // Created before MergeCommand so that it spans the whole merge. Its label changes join the last
  // undo entry only when the merge succeeded and MadeStep holds; otherwise that entry is left as
  // it is.
  LabelChangeRecorder labels;
  const ResultCode result = MergeCommand(static_cast<int>(operation));
  if (result == kResultOk && labels.MadeStep()) labels.AddToLastUndoEntry();
  return result;
}

// What the edit commands ask of the text code: a text object takes a colour through its text format.
EditCommandLinks TextEditLinks() {
  // Starts from the links already installed, so replacing one field keeps the others working.
  EditCommandLinks links = InstalledEditCommandLinks();
  links.SetObjectStyle = SetTextObjectColour;
  return links;
}

EngineStartOps CommandLayerStartSteps() {
  EngineStartOps ops = InstalledEngineStartOps();
  ops.FreeCommandSlots = FreeCommandSlots;
  return ops;
}

}  // namespace

InteractionServiceOps CommandLayerInteractionOps() {
  // Built from an empty record, not from the installed one as in CommandLayerStartSteps, so
  // nothing installed earlier carries over into fields left unset here.
  InteractionServiceOps ops = {};
  ops.MarkCommandsDirty = [](int category) { MarkCommandsDirty(category); };
  ops.MarkCommandMaskDirty = MarkCommandMaskDirty;
  ops.ShiftVariantsInForce = ShiftCommandState;
  ops.AnimateObjectFade = AnimateObjectFade;
  ops.EraseTracesCommand = EraseTracesCommand;
  ops.ArrangeSelectionForMarking = ArrangeSelectionForMarking;
  return ops;
}

// Members are initialised in the order declared and destroyed in reverse. A builder that copies
// the installed record therefore sees it as it stands just before its own installer runs, and
// moving a member can change what is copied.
struct CommandLayerScope::Saved {
  InteractionServiceOpsInstaller interaction{CommandLayerInteractionOps()};
  CensusKindServiceOpsInstaller censusKinds{CensusKindOwnerOps()};
  CensusTextServiceOpsInstaller censusText{CensusTextOwnerOps()};
  EngineStartOpsInstaller startSteps{CommandLayerStartSteps()};
  EditCommandLinksInstaller editLinks{TextEditLinks()};
  HotObjectOpsInstaller hotObjects{DropTargetHotObjectOps()};
  CommandLinkOpsInstaller labelDialog{LabelDialogLinks()};
  ToolHandlerOpsInstaller handlers{CalculationHandlers()};
  ActionRegistrations actions;

  // A double click on a calculation or function edits its definition.
  static ToolHandlerOps CalculationHandlers() {
    ToolHandlerOps ops = InstalledToolHandlerOps();
    // A nonzero function gives kEdit together with kFunction, and zero gives kEdit alone.
    ops.EditCalculation = [](int function) {
      CalculateCommand(CalculateBit::kEdit | (function ? CalculateBit::kFunction : 0));
    };
    return ops;
  }

  // The Label command over several objects asks for their first label.
  static CommandLinkOps LabelDialogLinks() {
    CommandLinkOps ops = InstalledCommandLinkOps();
    ops.RunLabelDialog = [] { LabelMultipleObjectsCommand(); };
    return ops;
  }
};

CommandLayerScope::CommandLayerScope() : saved_(std::make_unique<Saved>()) {
  saved_->actions.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kMark, Mark));
  saved_->actions.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kSplit, Split));
  saved_->actions.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kMerge, Merge));
  saved_->actions.push_back(
      std::make_unique<CommandActionRegistrar>(CommandActionIndex::kMarkerEnds, SetTickMarkStyle));
  saved_->actions.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kEquations, EquationsCommand));
  saved_->actions.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kCalculate, CalculateCommand));
  saved_->actions.push_back(
      std::make_unique<CommandActionRegistrar>(CommandActionIndex::kPlotFunction, PlotFunctionCommand));
  saved_->actions.push_back(
      std::make_unique<CommandActionRegistrar>(CommandActionIndex::kParametricColor, ParametricColorCommand));
  saved_->actions.push_back(
      std::make_unique<CommandActionRegistrar>(CommandActionIndex::kMergeTextToPoint, MergeTextToPointCommand));
  // These append to the same list, so their registrars come off before the ones added above.
  RegisterOwnActions(&saved_->actions);
  RegisterConstructionActions(&saved_->actions);
  RegisterEditActions(&saved_->actions);
  RegisterMenuItemActions(&saved_->actions);
}

CommandLayerScope::~CommandLayerScope() {
  // The slots and the pending refresh go with the layer; the actions come off in reverse order.
  CancelCommandRefresh();
  // Freeing the slots and resetting the states below may ask for another refresh, which is why the
  // cancel is repeated after them: none may stay pending once the actions are gone.
  FreeCommandSlots();
  SetShiftCommandState(0);
  SetArcInteriorVariant(1);
  CancelCommandRefresh();
  ForgetLastCollectionCode();
  while (!saved_->actions.empty()) saved_->actions.pop_back();
}
