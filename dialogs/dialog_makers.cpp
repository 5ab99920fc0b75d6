#include "dialogs/dialog_makers.h"

#include <array>

#include "dialogs/pref_dialog.h"
#include "dialogs/prop_dlg.h"
#include "dialogs/text_style_dialog.h"
#include "dialogs/transform_dialogs.h"
#include "dialogs/vmr_dialog.h"
#include "interact/commands/properties_command.h"
#include "interact/commands/text_style_command.h"
#include "storage/preferences_dialog.h"

namespace {

// Each dialog of a kind enters its maker here as it is built.
constexpr std::array kMakers{
    DialogMakerEntry{kTranslateDialogKind, RunTranslateDialog},
    DialogMakerEntry{kRotateDialogKind, RunRotateDialog},
    DialogMakerEntry{kDilateDialogKind, RunDilateDialog},
    DialogMakerEntry{kPropertiesDialogKind, RunPropertiesSheet},
    DialogMakerEntry{kPreferencesDialogKind, MakePreferencesDialog},
    DialogMakerEntry{kTextStyleDialogKind, RunFontDialog},
};

}  // namespace

std::span<const DialogMakerEntry> DialogMakers() { return kMakers; }

bool RunMadeDialog(CVMRDialog* dialog, uint32_t value) {
  if (!dialog) return false;
  dialog->SetHelpTopicIndex(value);
  return dialog->DoModal() == kIdOk;
}
