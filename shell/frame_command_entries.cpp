/*
 * Keeps the active record of function pointers through which the frame code looks up and runs menu
 * commands without calling the menu code directly. InstallFrameCommandEntries puts a record in
 * place and CommandEntries reads the active one. MenuCommandEntries only builds a record over the
 * menu and command functions, so it has no effect until a caller installs it.
 */
#include "shell/frame_command_entries.h"

#include <QGuiApplication>

#include "interact/command_slots.h"
#include "interact/edit_commands.h"
#include "interact/menu_item_services.h"
#include "interact/menu_support.h"

namespace {

// The answer is -1 because 0 is a valid slot: callers test for slot >= 0.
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
const OperationRecordListing kEntriesListed{gEntries};

}  // namespace

FrameCommandEntries InstallFrameCommandEntries(const FrameCommandEntries& entries) { return gEntries.Install(entries); }

const FrameCommandEntries& CommandEntries() { return gEntries.Active(); }

FrameCommandEntries MenuCommandEntries() {
  FrameCommandEntries entries = {};
  entries.FindSlotOfKind = FindSlotOfKind;
  // A slot whose state can't be read counts as disabled.
  entries.IsSlotEnabled = [](int slot) {
    SlotState state{};
    return GetSlotState(slot, &state) ? state.enabled : 0;
  };
  entries.ExecuteCommandSlot = ExecuteCommandSlot;
  entries.FindMenuShortcutByLetter = [](int letter) {
    // Shift is asked of the window system at the moment of the call, not taken from the last event
    // handled.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const uint32_t id = FindMenuShortcutByLetter(letter, shift ? 1 : 0);
    // The lookup answers identifier 0 for no match, which has to become -1 here, since 0 would
    // name the first slot.
    return id ? SlotOfMenuIdentifier(id) : -1;
  };
  entries.FindMenuShortcutByKey = [](int key) {
    const uint32_t id = FindMenuShortcutByKey(key);
    return id ? SlotOfMenuIdentifier(id) : -1;
  };
  entries.CommandKindOfSlot = SlotKind;
  entries.ExecuteCommandKind = ExecuteCommandKind;
  // The numbered custom-transform list of the built menus.
  entries.CustomTransformCount = NumberedListItemCount;
  entries.ApplyCustomTransformByIndex = RunNumberedListItem;
  // The colour swatches of the Color menu and of the context menu recolour the selection.
  entries.ApplyPaletteColour = [](int entry) {
    PaletteColorCommand(entry, (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) ? 1 : 0);
  };
  return entries;
}
