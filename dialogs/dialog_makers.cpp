#include "dialogs/dialog_makers.h"

#include <array>

#include "dialogs/prop_dlg.h"
#include "dialogs/vmr_dialog.h"
#include "interact/commands/properties_command.h"

namespace {

// Each dialog of a kind enters its maker here as it is built.
constexpr std::array<DialogMakerEntry, 1> kMakers{{
    {kPropertiesDialogKind, RunPropertiesSheet},
}};

}  // namespace

std::span<const DialogMakerEntry> DialogMakers() { return kMakers; }

bool RunMadeDialog(CVMRDialog* dialog, uint32_t value) {
  if (!dialog) return false;
  dialog->SetHelpTopicIndex(value);
  return dialog->DoModal() == kIdOk;
}
