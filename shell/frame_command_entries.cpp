#include "shell/frame_command_entries.h"

namespace {

int NoSlot(int) { return -1; }
int Disabled(int) { return 0; }
void NoRun(int) {}
int Refused(int) { return 0; }
int NoTransforms() { return 0; }
int NoColour(uint32_t*) { return 0; }
void NoTextColour(uint32_t, int) {}
int NoEditor() { return 0; }
void NoEditorKey(int, int) {}

constexpr FrameCommandEntries kNeutral = {NoSlot,       Disabled, NoRun,        NoSlot, NoSlot,  NoSlot,     Refused,
                                          NoTransforms, NoRun,    NoColour,     NoTextColour, NoRun, NoEditor, NoEditorKey};
constinit OperationRecord<FrameCommandEntries> gEntries{kNeutral};

}  // namespace

FrameCommandEntries InstallFrameCommandEntries(const FrameCommandEntries& entries) { return gEntries.Install(entries); }

const FrameCommandEntries& CommandEntries() { return gEntries.Active(); }
