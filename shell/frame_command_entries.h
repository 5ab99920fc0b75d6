#pragma once
// What the main frame and the document windows ask of the run-time menus and the command table: the slot
// that runs a command kind, whether a slot is enabled, running a slot, the shortcuts of run-time items, the
// command kind of a slot and the custom transforms. The program installs the whole record; a field left
// null answers "none" (no slot, no shortcut, no custom transforms).
#include <cstdint>

#include "foundation/operation_record.h"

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
};

FrameCommandEntries InstallFrameCommandEntries(const FrameCommandEntries& entries);
const FrameCommandEntries& CommandEntries();
using FrameCommandEntriesInstaller = OperationInstaller<FrameCommandEntries, InstallFrameCommandEntries>;
