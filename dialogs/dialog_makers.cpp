/*
 * Ties each listed dialog kind to the function that builds and runs its dialog, and supplies a
 * common last step for such functions. The table is constant, and a caller walks it through the
 * span from DialogMakers. Owner, callback and data travel untyped, so an entry must pair a kind
 * with a maker that casts them to what that kind carries. The two preferences kinds share one
 * maker.
 */
#include "dialogs/dialog_makers.h"

#include <array>

#include "calc/calc_editor.h"
#include "calc/parametric_colour.h"
#include "calc/table_data.h"
#include "dialogs/commands/colour_dialogs.h"
#include "dialogs/commands/iterate_dialog.h"
#include "dialogs/commands/label_multiple_dialog.h"
#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/commands/table_data_dialogs.h"
#include "dialogs/commands/text_style_dialog.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/documents/document_options_dialog.h"
#include "dialogs/sheets/pref_dialog.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/vmr_dialog.h"
#include "interact/commands/custom_transforms.h"
#include "interact/commands/graph_commands.h"
#include "interact/commands/iterate_command.h"
#include "interact/commands/label_multiple.h"
#include "interact/commands/properties_command.h"
#include "interact/commands/text_style_command.h"
#include "interact/custom_tools/tool_apply.h"
#include "model/document_options.h"
#include "storage/preferences_dialog.h"

namespace {

// Each dialog of a kind enters its maker here as it is built.
constexpr std::array kMakers{
    DialogMakerEntry{kTranslateDialogKind, RunTranslateDialog},
    DialogMakerEntry{kRotateDialogKind, RunRotateDialog},
    DialogMakerEntry{kDilateDialogKind, RunDilateDialog},
    DialogMakerEntry{kPropertiesDialogKind, RunPropertiesSheet},
    DialogMakerEntry{kPreferencesDialogKind, MakePreferencesDialog},
    DialogMakerEntry{kAdvancedPreferencesDialogKind, MakePreferencesDialog},
    DialogMakerEntry{kAddTableDataDialog, RunAddTableDataDialog},
    DialogMakerEntry{kRemoveTableDataDialog, RunRemoveTableDataDialog},
    DialogMakerEntry{kOneValueColourDialog, RunOneValueColourDialog},
    DialogMakerEntry{kThreeValueColourDialog, RunThreeValueColourDialog},
    DialogMakerEntry{kIterateDialogKind, RunIterateDialog},
    DialogMakerEntry{kLabelMultipleDialogKind, RunLabelMultipleDialog},
    DialogMakerEntry{kTextStyleDialogKind, RunFontDialog},
    DialogMakerEntry{kPlotPointsDialog, RunPlotPointsDialog},
    DialogMakerEntry{kPlotValueDialog, RunPlotValueDialog},
    DialogMakerEntry{kPlotCurveDialog, RunPlotCurveDialogMaker},
    DialogMakerEntry{kPlotTableDataDialog, RunPlotTableDataDialogMaker},
    DialogMakerEntry{kParameterDialogKind, MakeParameterDialog},
    DialogMakerEntry{kDocumentOptionsDialog, RunDocumentOptionsDialogMaker},
    DialogMakerEntry{kMissingAssumedObjectsDialog, RunMissingGivensDialog},
    DialogMakerEntry{kEditCustomTransformsDialogKind, RunEditCustomTransformsDialog},
};

}  // namespace

// The array has static storage, so the span stays valid for the whole run of the program.
std::span<const DialogMakerEntry> DialogMakers() { return kMakers; }

// The caller keeps ownership of the dialog, which may therefore live on its stack. A null dialog
// counts as not confirmed, as does an end with anything but OK.
bool RunMadeDialog(CVMRDialog* dialog, uint32_t value) {
  if (!dialog) return false;
  // Set before the modal loop, because Help can be pressed while it runs. The value replaces a
  // topic set by the dialog's constructor, even when it is 0.
  dialog->SetHelpTopicIndex(value);
  return dialog->DoModal() == kIdOk;
}
