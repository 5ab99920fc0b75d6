/*
 * Keeps the one operation record through which commands reach menus, palettes and editors,
 * starting from neutral answers until an owner installs its own. The label properties step calls
 * through that record and then settles undo: cancelling gives the label changes back, while OK
 * leaves them in a single undo step.
 */
#include "interact/commands/command_links.h"

#include "model/gobj.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"

namespace {

constexpr int kSelectAllText = 115;  // "Select &All"

// Designated initialisers must follow the declaration order of the struct, so a new field goes at
// the same place in both.
constexpr CommandLinkOps kNeutralCommandLinks = {
    .NotifySlotChanged = [](int, int) {},
    .SelectAllEntry =
        [](int* text, GenusIndex* genus) {
          *text = kSelectAllText;
          *genus = Genus::kObject;
        },
    .ToolboxVisible = [] { return 0; },
    .ShowToolbox = [](int) {},
    .SyncToolboxButton = [] { return 0; },
    .TextPaletteVisible = [] { return 0; },
    .ShowTextPalette = [](int) {},
    .OpenHelp = [] {},
    .Beep = [] {},
    .OpenLink = [](const std::u16string&, int) -> ResultCode { return kResultFailed; },
    .DocumentHasFile = [](SketchDocument*) { return 1; },
    .CustomToolStepping = [] { return 0; },
    .EndCustomToolStepping = [] {},
    .ConfirmDeleteWhileStepping = [] { return 1; },
    .CloseCaptionEditor = [](Sketch*, int) {},
    .AbandonParameterTyping = [](Sketch*) { return 0; },
    .CaptionEditorUndoState =
        [](Sketch*, int* canRedo) {
          *canRedo = 0;
          return 0;
        },
    .SelectAllCaptionText = [](Sketch*) {},
    .DeleteCaptionSelection = [](Sketch*) {},
    .CloseInfoBalloons = [] {},
    .FinishInkStroke = [] {},
    .RunLabelProperties = [](void*) { return 1; },
    .RunLabelDialog = [] {},
    .RefreshPointerHover = [] {},
};

// Constant initialisation puts the neutral record in place before any dynamic initialiser runs,
// whatever the order of the source files.
constinit OperationRecord<CommandLinkOps> gCommandLinks{kNeutralCommandLinks};
const OperationRecordListing kCommandLinksListed{gCommandLinks};

}  // namespace

const CommandLinkOps& CommandLinks() { return gCommandLinks.Active(); }
CommandLinkOps InstallCommandLinkOps(const CommandLinkOps& ops) { return gCommandLinks.Install(ops); }
const CommandLinkOps& InstalledCommandLinkOps() { return gCommandLinks.Given(); }

int RunLabelPropertiesStep(GObj* object, bool show) {
  if (!object) return 0;
  // Constructed before the label is shown, so that this change too can be given back.
  LabelChangeRecorder labels;
  if (show && !IsLabelShown(object)) UpdateObjectLabel(object, 1, nullptr, 1);
  // The neutral operation returns 1, so without an installed dialog this continues as after OK.
  if (!CommandLinks().RunLabelProperties(object)) {
    labels.GiveBack();
    return 0;
  }
  if (labels.MadeStep()) {
    labels.AddToLastUndoEntry();
  } else {
    // The genus is read after the dialog closes, so the object must outlive it.
    labels.RecordAsStep({kUndoChange, UndoGenusCode(object->genus, false)});
  }
  return 1;
}
