#include "dialogs/dialog_makers.h"

#include <array>

#include "dialogs/pref_dialog.h"
#include "dialogs/vmr_dialog.h"
#include "storage/preferences_dialog.h"

namespace {

// Each dialog of a kind enters its maker here as it is built.
constexpr std::array<DialogMakerEntry, 2> kMakers{{
    {kPreferencesDialogKind, MakePreferencesDialog},
    {kAdvancedPreferencesDialogKind, MakePreferencesDialog},
}};

}  // namespace

std::span<const DialogMakerEntry> DialogMakers() { return kMakers; }

bool RunMadeDialog(CVMRDialog* dialog, uint32_t value) {
  if (!dialog) return false;
  dialog->SetHelpTopicIndex(value);
  return dialog->DoModal() == kIdOk;
}
