#pragma once
// What the main frame and the document windows ask of the run-time menus and the command table: the slot
// that runs a command kind, whether a slot is enabled, running a slot, the shortcuts of run-time items, the
// command kind of a slot, the custom transforms, and the text format and caption editor of the front sketch
// as the colour and symbol popups use them. The program installs the whole record; a field left null
// answers "none" (no slot, no shortcut, no custom transforms, no text colour, no caption being edited) and
// does nothing.
#include <cstdint>

#include "platform/operation_record.h"

struct FrameCommandEntries {
  // The run-time menu slot whose command is of the kind, or -1 when no item runs it.
  int (*FindSlotOfKind)(int kind);
  // Non-zero when the slot's command may run now.
  int (*IsSlotEnabled)(int slot);
  // Runs the slot's command (the caller checked that it is enabled).
  void (*ExecuteCommandSlot)(int slot);
  // The slot of the run-time item whose shortcut is Ctrl + the letter (upper case), or -1.
  int (*FindMenuShortcutByLetter)(int letter);
  // The slot of the run-time item whose shortcut is Alt + the key, or -1.
  int (*FindMenuShortcutByKey)(int key);
  // The command kind a slot runs, or -1.
  int (*CommandKindOfSlot)(int slot);
  // Runs a command kind directly; 0 when it was refused.
  int (*ExecuteCommandKind)(int kind);
  // The number of custom transforms of the current sketch, and applying one of them.
  int (*CustomTransformCount)();
  void (*ApplyCustomTransformByIndex)(int index);
  // The colour the front sketch's current text format carries: 1 and the colour (0x00BBGGRR), or 0 when
  // it carries none.
  int (*CurrentTextColour)(uint32_t* rgb);
  // Applies a text format that carries only the colour to the front sketch (shift: Shift held).
  void (*ApplyTextColour)(uint32_t rgb, int shift);
  // The engine's colour command for the selection with palette entry (0..15).
  void (*ApplyPaletteColour)(int entry);
  // Non-zero while a caption is edited in place in the front sketch.
  int (*CaptionBeingEdited)();
  // Hands an editor key to the front sketch's caption editor (shift: Shift held).
  void (*SendEditorKey)(int key, int shift);
  // Word `word` of the front sketch's current text format becomes plain when it holds the value, else the
  // value (shift: Shift held, the document's default style stays).
  void (*ToggleTextStyleWord)(int value, int word, int shift);
};

FrameCommandEntries InstallFrameCommandEntries(const FrameCommandEntries& entries);
const FrameCommandEntries& CommandEntries();
using FrameCommandEntriesInstaller = OperationInstaller<FrameCommandEntries, InstallFrameCommandEntries>;

// The entries the engine's command slots and run-time menus answer: the slot of a kind, a slot's enabled
// state, running a slot or a kind, a slot's kind, and the run-time shortcuts (Ctrl + letter with the Shift
// state the keyboard has now, Alt + key), the items of the numbered custom-transform list and the colour
// swatches, and the caption editor and current text format of the front sketch.
FrameCommandEntries MenuCommandEntries();
