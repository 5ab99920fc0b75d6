/*
 * Holds the table of main-window services that dialogs call, filled with neutral functions until
 * the shell installs its own.
 */
#include "dialogs/dialog_frame.h"

namespace {

QWidget* NoMainWindow() { return nullptr; }
int NoColourPopup(int, int, int, uint32_t, uint32_t*) { return 0; }
std::u16string GeneralFace() { return {}; }
const std::u16string* NoFontMapText(char16_t, int) { return nullptr; }
QWidget* NoOpenDialog() { return nullptr; }
void KeepNoOpenDialog(QWidget*) {}
void KeepNoModalFlag(int) {}

// The entries follow the member order of DialogFrameOps. The null one is OpenHelpTopic, so callers
// must check HelpTopicsAvailable before calling it.
constexpr DialogFrameOps kNeutral = {NoMainWindow, NoColourPopup, GeneralFace,      GeneralFace,    NoFontMapText,
                                     nullptr,      NoOpenDialog,  KeepNoOpenDialog, KeepNoModalFlag};
constinit OperationRecord<DialogFrameOps> gFrame{kNeutral};
const OperationRecordListing kFrameListed{gFrame};

}  // namespace

DialogFrameOps InstallDialogFrameOps(const DialogFrameOps& ops) { return gFrame.Install(ops); }

const DialogFrameOps& DialogFrame() { return gFrame.Active(); }

bool HelpTopicsAvailable() { return DialogFrame().OpenHelpTopic != nullptr; }
