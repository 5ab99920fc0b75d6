#pragma once
// Command slots: each menu item or tool-bar button is bound to a command kind through a slot, which caches
// what the kind's update handler last computed (text, style, enabled state, action and parameter). Slots are
// chained by the kinds' dirty categories. Engine operations that change what commands depend on mark
// categories dirty; an idle task of priority 20 re-evaluates one category per run, lowest first, and tells
// the user interface only about the slots whose state changed. Running a command runs the slot's cached
// action with its cached parameter after a last check that the kind may run now.
#include <cstdint>

#include "interact/commands/command_kinds.h"

// One bound menu item or tool-bar button.
struct CommandSlot {
  uint32_t owner;  // 1 a tool-bar button, 0 a menu item
  uint32_t menuHandle;
  uint32_t itemId;     // menu items use kFirstMenuItemId + the slot index
  uint32_t parameter;  // the update handler's last parameter
  uint32_t kind;
  uint16_t next;  // 1 + the index of the next slot of the category chain (or of the free list); 0 ends
  uint16_t action;
  uint16_t style;  // kStyleUnnotified right after binding, so that the first refresh notifies
  uint16_t text;
  uint32_t enabled;
};

constexpr int kCommandCategoryCount = 17;
constexpr uint16_t kStyleUnnotified = 0xffff;
// Menu items are identified by kFirstMenuItemId + slot index; no slot is handed out above kLastSlotIndex,
// so identifiers stay inside 0x9000..0xAFFF.
constexpr uint32_t kFirstMenuItemId = 0x9000;
constexpr int kLastSlotIndex = 8191;
// The result of a lookup that finds no slot.
constexpr int kNoSlot = -1;
// The priority of the command refresh among the idle tasks.
constexpr int32_t kCommandRefreshPriority = 20;

// --- slots ---
// Makes sure n free slots exist. 1, or 0 when memory is short or the array would pass kLastSlotIndex.
int AllocateCommandSlots(int n);
// Binds an item to a kind in the first free slot (growing the array by one when none is free); the slot's
// index, or kNoSlot when the kind is not one or no slot can be had.
int BindCommandSlot(uint32_t owner, uint32_t menuHandle, uint32_t itemId, int kind);
// Unlinks the slot from its category chain and puts it on the free list.
void UnbindCommandSlot(int slot);
// Frees the array and clears the free list, the category chains and every kind's slot reference.
void FreeCommandSlots();
// The slot bound to the kind, or kNoSlot.
int FindSlotOfKind(int kind);
// The number of slots in the array.
int CommandSlotCount();
// The slot's record, or null for an index outside the array.
const CommandSlot* CommandSlotAt(int slot);

// --- dirty categories and the refresh ---
// Marks a category dirty and queues the refresh task; the category's bit.
uint32_t MarkCommandsDirty(int category);
// Marks several categories (bit c = category c); nothing happens only when all of them are dirty already.
void MarkCommandMaskDirty(uint32_t mask);
// The dirty categories, bit c = category c.
uint32_t DirtyCommandMask();
// 1 while the refresh task waits in the idle list.
int CommandRefreshPending();
// The Shift state the command texts follow; a change marks categories 6, 7, 3, 12 and 5 dirty.
void SetShiftCommandState(int held);
int ShiftCommandState();
// Runs a pending refresh to completion at once.
void FlushCommandRefresh();
// The refresh task's turn: refreshes the lowest dirty category; 1 while more categories are dirty.
int RefreshDirtyCommands();
// Drops every dirty mark and takes the refresh task out of the idle list.
void CancelCommandRefresh();

// Runs the kind's update handler for the slot and stores its outputs; tells the user interface when the
// text, the style or the enabled state changed.
void RefreshSlot(int slot);
// RefreshSlot with the category's pre-work done first and the current sketch put back afterwards; the
// second form answers the enabled state.
void RefreshSlotNow(int slot);
int RefreshSlotEnabled(int slot);
// Stores a state computed later (deferred checks), notifying as RefreshSlot does; the style becomes 0.
void SetSlotState(int slot, int text, int enabled, int action, uint32_t parameter);
// The cached state; false for an index outside the array.
struct SlotState {
  int text;
  int style;
  int enabled;
  uint32_t parameter;
};
bool GetSlotState(int slot, SlotState* state);
// The slot's kind; -1 outside the array.
int SlotKind(int slot);
// Whether an enabled slot belongs in a context menu clicked on empty space or on an object.
int IsSlotInContextMenu(int slot, int emptySpaceWanted, int objectWanted);

// --- running commands ---
// 1 when the kind may run now: the memory reserve, the pointer interaction in progress and the kind's flags
// decide; a hover tracking callback is ended first.
int IsKindAllowedNow(int kind);
// Ends caption editing unless the kind keeps it, then runs the slot's action when the kind may run.
void ExecuteCommandSlot(int slot);
// Runs a kind as its menu item or accelerator would: 1 when it ran. Kind 148 opens the help.
int ExecuteCommandKind(int kind);
// Runs a slot as choosing its menu item does (the host's menu-command service).
void RunMenuItemSlot(uint16_t slot);

// --- application commands (the keyboard's browser, undo and clipboard keys) ---
constexpr int kFirstAppCommand = 27;
constexpr int kLastAppCommand = 38;
// The kind an application command 27..38 runs, or -1.
int MapAppCommand(int command);
// The same for a message parameter holding the command in bits 16..27.
int AppCommandToKind(uint32_t parameter);
