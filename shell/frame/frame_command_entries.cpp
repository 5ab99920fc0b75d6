/*
 * Holds the record of functions through which the frame reaches menus, commands and the text
 * editor without calling them directly. The record starts with neutral functions that find nothing
 * and do nothing. MenuCommandEntries builds the working set, InstallFrameCommandEntries puts a set
 * in place, and callers go through CommandEntries at the time of each request.
 */
#include "shell/frame/frame_command_entries.h"

#include <QGuiApplication>

#include "interact/commands/command_slots.h"
#include "interact/commands/edit_commands.h"
#include "interact/menus/menu_item_services.h"
#include "interact/menus/menu_support.h"
#include "model/sketch.h"
#include "text/objects/in_place_edit.h"

namespace {

// The answer is -1 and not 0 because the message filter takes a slot of 0 or more as a match.
int NoSlot(int) { return -1; }
int Disabled(int) { return 0; }
void NoRun(int) {}
int Refused(int) { return 0; }
int NoTransforms() { return 0; }
int NoColour(uint32_t*) { return 0; }
void NoTextColour(uint32_t, int) {}
int NoEditor() { return 0; }
void NoEditorKey(int, int) {}
void NoToggle(int, int, int) {}

// The values are positional and must follow the field order of FrameCommandEntries. Several fields
// share a signature, so two swapped entries would still compile.
constexpr FrameCommandEntries kNeutral = {NoSlot,       Disabled, NoRun,        NoSlot,      NoSlot,
                                          NoSlot,       Refused,  NoTransforms, NoRun,       NoColour,
                                          NoTextColour, NoRun,    NoEditor,     NoEditorKey, NoToggle};
// constinit has the record initialised at compile time, so the neutral functions are there before
// any dynamic initialiser runs.
constinit OperationRecord<FrameCommandEntries> gEntries{kNeutral};
const OperationRecordListing kEntriesListed{gEntries};

}  // namespace

FrameCommandEntries InstallFrameCommandEntries(const FrameCommandEntries& entries) { return gEntries.Install(entries); }

const FrameCommandEntries& CommandEntries() { return gEntries.Active(); }

FrameCommandEntries MenuCommandEntries() {
  FrameCommandEntries entries = {};
  entries.FindSlotOfKind = FindSlotOfKind;
  entries.IsSlotEnabled = [](int slot) {
    SlotState state{};
    // A slot whose state cannot be had counts as disabled.
    return GetSlotState(slot, &state) ? state.enabled : 0;
  };
  entries.ExecuteCommandSlot = ExecuteCommandSlot;
  entries.FindMenuShortcutByLetter = [](int letter) {
    // Asks for the keys held at this moment, not those of the last event handled, since the caller
    // passes no Shift state.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    const uint32_t id = FindMenuShortcutByLetter(letter, shift ? 1 : 0);
    // An identifier of 0 means no item has the shortcut, and becomes -1 before any slot is worked
    // out.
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
  // The caption being edited and the current text format.
  entries.CurrentTextColour = CurrentTextColourOf;
  entries.ApplyTextColour = [](uint32_t rgb, int shift) {
    // Unpacks 0x00BBGGRR from the low byte up: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    const ColourRecord colour = {static_cast<uint8_t>(rgb & 0xFF), static_cast<uint8_t>(rgb >> 8 & 0xFF),
                                 static_cast<uint8_t>(rgb >> 16 & 0xFF), 0};
    EditLinks().RecolourText(&colour, shift);
  };
  entries.CaptionBeingEdited = [] { return CurrentTextEditor() && IsEditingCaptionText() ? 1 : 0; };
  entries.SendEditorKey = [](int key, int shift) { RouteEditorKey(key, shift); };
  entries.ToggleTextStyleWord = [](int value, int word, int shift) { ToggleTextStyleWord(value, word, shift); };
  return entries;
}
