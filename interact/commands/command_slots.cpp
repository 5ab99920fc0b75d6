#include "interact/commands/command_slots.h"

#include <cstdlib>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_links.h"
#include "interact/commands/transform_commands.h"
#include "interact/menus/census_services.h"
#include "interact/menus/selection_census.h"
#include "interact/tools/interaction_state.h"
#include "interact/tools/keyboard_input.h"
#include "model/engine_state.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/style_defaults_undo.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"

namespace {

constexpr int kSlotLimit = kLastSlotIndex + 1;
// Kind slot references: none, search the category chain, or slot n as n + 2.
constexpr uint16_t kNoSlotReference = 0;
constexpr uint16_t kSearchReference = 1;
// The categories whose commands read the selection census, and the one that reads it unless a caption is
// being edited.
constexpr uint32_t kCensusCategoryMask = (1u << 1) | (1u << 7) | (1u << 8);
constexpr int kCaptionCensusCategory = 14;
// The categories the Shift key changes, in the order they are marked.
constexpr int kShiftCategories[] = {6, 7, 3, 12, 5};
// Activities that go on while a command runs: motions, pause, caption editing and information balloons.
constexpr uint32_t kActivitiesKeptByCommands = 30;
constexpr uint32_t kCaptionEditingActivity = 8;

// The command slots and the refresh state of the program (one menu bar, one set of tool-bar buttons).
struct CommandState {
  CommandSlot* slots = nullptr;
  uint16_t size = 0;
  uint16_t freeHead = 0;
  uint16_t categoryHeads[kCommandCategoryCount] = {};
  uint32_t dirtyMask = 0;
  IdleTask refreshTask = {};
  uint16_t kindSlots[kCommandKindCount] = {};
};
CommandState gCommands;

bool ValidSlot(int slot) { return slot >= 0 && slot < gCommands.size; }
bool ValidKind(int kind) { return kind >= 0 && kind < kCommandKindCount; }

int RefreshTaskTurn(IdleTask*, int) { return RefreshDirtyCommands(); }

int CountFreeSlots() {
  int count = 0;
  for (uint16_t link = gCommands.freeHead; link != 0 && count <= gCommands.size; link = gCommands.slots[link - 1].next)
    ++count;
  return count;
}

// The first slot of the kind in its category chain, or kNoSlot.
int SearchSlotOfKind(int kind) {
  const int category = CommandKindCategory(kind);
  for (uint16_t link = gCommands.categoryHeads[category]; link != 0; link = gCommands.slots[link - 1].next) {
    if (gCommands.slots[link - 1].kind == static_cast<uint32_t>(kind)) return link - 1;
  }
  return kNoSlot;
}

// The pre-work of a category: the front sketch is made current by the caller; the census when the
// category's commands read it.
void PrepareCategory(int category) {
  const uint32_t bit = 1u << category;
  bool census = (kCensusCategoryMask & bit) != 0;
  if (category == kCaptionCensusCategory)
    census = !(CensusTextServices().CaptionEditState(CurrentSketch()) & kCaptionBeingEdited);
  if (census) TakeSelectionCensus();
}

// Tells the user interface what changed between the cached state and a new one.
void NotifyChange(int slot, const CommandSlot& cached, int text, int style, int enabled) {
  if (style != 0 || cached.style != 0 || cached.text != static_cast<uint16_t>(text)) {
    CommandLinks().NotifySlotChanged(slot, 1);
  } else if ((cached.enabled != 0) != (enabled != 0)) {
    CommandLinks().NotifySlotChanged(slot, 0);
  }
}

}  // namespace

int AllocateCommandSlots(int n) {
  if (n <= 0) return 1;
  if (!gCommands.slots) {
    if (n > kSlotLimit) return 0;
    auto* slots = static_cast<CommandSlot*>(EngineAlloc(sizeof(CommandSlot) * static_cast<size_t>(n), AllocZeroFill));
    if (!slots) return 0;
    for (int i = 0; i < n; ++i) slots[i].next = static_cast<uint16_t>(i + 1 < n ? i + 2 : 0);
    gCommands.slots = slots;
    gCommands.size = static_cast<uint16_t>(n);
    gCommands.freeHead = 1;
    for (uint16_t& head : gCommands.categoryHeads) head = 0;
    return 1;
  }
  const int shortfall = n - CountFreeSlots();
  if (shortfall <= 0) return 1;
  const int oldSize = gCommands.size;
  const int newSize = oldSize + shortfall;
  if (newSize > kSlotLimit) return 0;
  void* block = gCommands.slots;
  if (!EngineRealloc(1, &block, sizeof(CommandSlot) * static_cast<size_t>(newSize))) return 0;
  gCommands.slots = static_cast<CommandSlot*>(block);
  for (int i = oldSize; i < newSize; ++i) {
    gCommands.slots[i] = CommandSlot{};
    gCommands.slots[i].next = static_cast<uint16_t>(i + 1 < newSize ? i + 2 : gCommands.freeHead);
  }
  gCommands.freeHead = static_cast<uint16_t>(oldSize + 1);
  gCommands.size = static_cast<uint16_t>(newSize);
  return 1;
}

int BindCommandSlot(uint32_t owner, uint32_t menuHandle, uint32_t itemId, int kind) {
  if (!ValidKind(kind)) return kNoSlot;
  if (gCommands.freeHead == 0 && !AllocateCommandSlots(1)) return kNoSlot;
  const int slot = gCommands.freeHead - 1;
  CommandSlot& s = gCommands.slots[slot];
  gCommands.freeHead = s.next;
  const int category = CommandKindCategory(kind);
  s = CommandSlot{};
  s.owner = owner;
  s.menuHandle = menuHandle;
  s.itemId = itemId;
  s.kind = static_cast<uint32_t>(kind);
  s.style = kStyleUnnotified;
  s.next = gCommands.categoryHeads[category];
  gCommands.categoryHeads[category] = static_cast<uint16_t>(slot + 1);
  if (gCommands.kindSlots[kind] <= kSearchReference) gCommands.kindSlots[kind] = static_cast<uint16_t>(slot + 2);
  MarkCommandsDirty(category);
  return slot;
}

void UnbindCommandSlot(int slot) {
  if (!ValidSlot(slot)) return;
  CommandSlot& s = gCommands.slots[slot];
  if (!ValidKind(static_cast<int>(s.kind))) return;
  const int kind = static_cast<int>(s.kind);
  // Only a slot found in its category chain is bound: a free slot is left alone.
  uint16_t* link = &gCommands.categoryHeads[CommandKindCategory(kind)];
  while (*link != 0 && *link != slot + 1) link = &gCommands.slots[*link - 1].next;
  if (*link == 0) return;
  *link = s.next;
  if (gCommands.kindSlots[kind] == slot + 2) gCommands.kindSlots[kind] = kSearchReference;
  s.next = gCommands.freeHead;
  gCommands.freeHead = static_cast<uint16_t>(slot + 1);
}

void FreeCommandSlots() {
  std::free(gCommands.slots);
  gCommands.slots = nullptr;
  gCommands.size = 0;
  gCommands.freeHead = 0;
  for (uint16_t& head : gCommands.categoryHeads) head = 0;
  for (uint16_t& reference : gCommands.kindSlots) reference = kNoSlotReference;
}

int FindSlotOfKind(int kind) {
  if (!ValidKind(kind)) return kNoSlot;
  uint16_t& reference = gCommands.kindSlots[kind];
  if (reference >= 2) return reference - 2;
  if (reference == kSearchReference) {
    const int slot = SearchSlotOfKind(kind);
    reference = slot == kNoSlot ? kNoSlotReference : static_cast<uint16_t>(slot + 2);
    return slot;
  }
  return kNoSlot;
}

int CommandSlotCount() { return gCommands.size; }

const CommandSlot* CommandSlotAt(int slot) { return ValidSlot(slot) ? &gCommands.slots[slot] : nullptr; }

uint32_t MarkCommandsDirty(int category) {
  if (category < 0 || category >= kCommandCategoryCount) return 0;
  const uint32_t bit = 1u << category;
  if (!(gCommands.dirtyMask & bit)) MarkCommandMaskDirty(bit);
  return bit;
}

void MarkCommandMaskDirty(uint32_t mask) {
  mask &= (1u << kCommandCategoryCount) - 1;
  if ((gCommands.dirtyMask & mask) == mask) return;
  gCommands.dirtyMask |= mask;
  if (!gCommands.refreshTask.active) AddIdleTask(&gCommands.refreshTask, RefreshTaskTurn, kCommandRefreshPriority);
}

uint32_t DirtyCommandMask() { return gCommands.dirtyMask; }

int CommandRefreshPending() { return gCommands.refreshTask.active ? 1 : 0; }

void SetShiftCommandState(int held) {
  held = held ? 1 : 0;
  if (ShiftCommandState() == held) return;
  SetCensusShiftFlag(held);
  for (int category : kShiftCategories) MarkCommandsDirty(category);
}

int ShiftCommandState() { return CurrentSelectionCensus().flags[CensusFlag::kShift] ? 1 : 0; }

void FlushCommandRefresh() {
  if (gCommands.dirtyMask != 0 && gCommands.refreshTask.active) RunIdleTaskToCompletion(&gCommands.refreshTask);
}

int RefreshDirtyCommands() {
  if (gCommands.dirtyMask == 0) return 0;
  int category = 0;
  while (!(gCommands.dirtyMask & (1u << category))) ++category;
  gCommands.dirtyMask &= ~(1u << category);
  if (gCommands.categoryHeads[category] != 0) {
    CurrentSketchScope front(ActiveSketch());
    PrepareCategory(category);
    // By index: a handler may bind slots and so move the array.
    for (uint16_t link = gCommands.categoryHeads[category]; link != 0; link = gCommands.slots[link - 1].next)
      RefreshSlot(link - 1);
  }
  return gCommands.dirtyMask != 0 ? 1 : 0;
}

void CancelCommandRefresh() {
  gCommands.dirtyMask = 0;
  RemoveIdleTask(&gCommands.refreshTask);
}

void RefreshSlot(int slot) {
  if (!ValidSlot(slot)) return;
  const CommandSlot cached = gCommands.slots[slot];
  const int kind = static_cast<int>(cached.kind);
  CommandUpdateState state = {static_cast<int32_t>(cached.enabled), cached.text, cached.style, cached.action,
                              cached.parameter};
  const CommandUpdateHandler handler = UpdateHandlerAt(CommandKindUpdateHandler(kind));
  // The enabled state follows the selection as the update handler reads it, also for an action not
  // registered in this build (running it then does nothing).
  const int enabled = handler ? handler(slot, CommandKindWord(kind), &state) : 0;
  if (!ValidSlot(slot)) return;
  // The new state is stored first: the user interface reads it from the slot.
  CommandSlot& s = gCommands.slots[slot];
  s.text = static_cast<uint16_t>(state.textIndex);
  s.style = static_cast<uint16_t>(state.style);
  s.action = static_cast<uint16_t>(state.action);
  s.parameter = state.parameter;
  s.enabled = enabled ? 1 : 0;
  NotifyChange(slot, cached, state.textIndex, state.style, enabled);
}

void RefreshSlotNow(int slot) {
  if (!ValidSlot(slot)) return;
  CurrentSketchScope front(ActiveSketch());
  PrepareCategory(CommandKindCategory(static_cast<int>(gCommands.slots[slot].kind)));
  RefreshSlot(slot);
}

int RefreshSlotEnabled(int slot) {
  RefreshSlotNow(slot);
  return ValidSlot(slot) ? static_cast<int>(gCommands.slots[slot].enabled) : 0;
}

void SetSlotState(int slot, int text, int enabled, int action, uint32_t parameter) {
  if (!ValidSlot(slot)) return;
  const CommandSlot cached = gCommands.slots[slot];
  CommandSlot& s = gCommands.slots[slot];
  s.text = static_cast<uint16_t>(text);
  s.style = 0;
  s.enabled = enabled ? 1 : 0;
  s.action = static_cast<uint16_t>(action);
  s.parameter = parameter;
  NotifyChange(slot, cached, text, 0, enabled);
}

bool GetSlotState(int slot, SlotState* state) {
  if (!ValidSlot(slot)) return false;
  const CommandSlot& s = gCommands.slots[slot];
  *state = {s.text, s.style, static_cast<int>(s.enabled), s.parameter};
  return true;
}

int SlotKind(int slot) { return ValidSlot(slot) ? static_cast<int>(gCommands.slots[slot].kind) : -1; }

int IsSlotInContextMenu(int slot, int emptySpaceWanted, int objectWanted) {
  if (!ValidSlot(slot)) return 0;
  const CommandSlot& s = gCommands.slots[slot];
  if (!s.enabled) return 0;
  const uint8_t flags = CommandKindFlags(static_cast<int>(s.kind));
  bool emptySpace = false, object = false;
  if (flags & kKindMenuFromParameter) {
    emptySpace = (s.parameter & 0x80000000u) != 0;
    object = (s.parameter & 0x40000000u) != 0;
  } else {
    emptySpace = (flags & kKindInEmptySpaceMenu) != 0;
    object = (flags & kKindInObjectMenu) != 0;
  }
  return (emptySpaceWanted && emptySpace) || (objectWanted && object) ? 1 : 0;
}

int IsKindAllowedNow(int kind) {
  const uint8_t flags = CommandKindFlags(kind);
  if (!(flags & kKindRunsWithoutReserve) && RestoreMemoryReserve()) return 0;
  if (flags & kKindRunsDuringInteraction) return 1;
  switch (CurrentInteractionState()) {
    case InteractionState::kIdle:
      return 1;
    case InteractionState::kTrackingHover:
      InteractionServices().CancelTrackingCallback(nullptr);
      StoreInteractionState(InteractionState::kIdle);
      return 1;
    default:
      return 0;
  }
}

void ExecuteCommandSlot(int slot) {
  if (!ValidSlot(slot)) return;
  FinishKeyboardRuns();
  const int kind = static_cast<int>(gCommands.slots[slot].kind);
  if (!(CommandKindFlags(kind) & kKindKeepsCaptionEditing) &&
      (MotionServices().ActivityWord() & kCaptionEditingActivity)) {
    CurrentSketchScope front(ActiveSketch());
    CommandLinks().CloseCaptionEditor(CurrentSketch(), 1);
  }
  if (!IsKindAllowedNow(kind) || !ValidSlot(slot)) return;
  const int actionIndex = gCommands.slots[slot].action;
  const CommandAction action = CommandActionAt(actionIndex);
  if (!action) return;
  // The automatic labels a command's new objects took, and the defaults it changed on the way (the next fill
  // colour a new interior draws), go back with its step: undone, the next objects are named and coloured as
  // they would have been.
  Sketch* sketch = CurrentSketch();
  LabelCounterTable counters{};
  if (sketch) CopyLabelAlphabetTable(counters, sketch->labels.counters);
  const StyleDefaults defaults = StyleDefaultsNow();
  // A transformation dialog's preview is no part of what the command works on.
  const TransformPreviewPause previewPaused;
  UndoEntry* const stepBefore = sketch ? sketch->undoPosition : nullptr;
  action(gCommands.slots[slot].parameter);
  if (actionIndex != CommandActionIndex::kUndoRedo && sketch && CurrentSketch() == sketch && sketch->undoPosition &&
      sketch->undoPosition != stepBefore && !sketch->redoPosition) {
    AddLabelCountersToLastUndoEntry(counters);
    AddStyleDefaultsToLastUndoEntry(defaults);
  }
}

int ExecuteCommandKind(int kind) {
  if (kind == kNoCommandKind) {
    CommandLinks().OpenHelp();
    return 1;
  }
  const int slot = FindSlotOfKind(kind);
  if (slot == kNoSlot) return 0;
  CurrentSketchScope front(ActiveSketch());
  MotionServices().StopOtherActivities(kActivitiesKeptByCommands);
  if (!RefreshSlotEnabled(slot) || !IsKindAllowedNow(kind)) return 0;
  // A command whose action is not built in runs nothing, and says so.
  if (!CommandActionAt(gCommands.slots[slot].action)) return 0;
  ExecuteCommandSlot(slot);
  RenderServices().FlushSketchViews(0);
  return 1;
}

void RunMenuItemSlot(uint16_t slot) {
  FlushCommandRefresh();
  if (!ValidSlot(slot) || !gCommands.slots[slot].enabled) return;
  Sketch* sketch = ActiveSketch();
  CurrentSketchScope front(sketch);
  MotionServices().StopOtherActivities(kActivitiesKeptByCommands);
  FlushCommandRefresh();
  if (ValidSlot(slot) && gCommands.slots[slot].enabled) ExecuteCommandSlot(slot);
  if (sketch) CommandLinks().RefreshPointerHover();
  RenderServices().FlushSketchViews(0);
}

int MapAppCommand(int command) {
  // Help, (28 has no kind), new, open, close, save, print, undo, redo, copy, cut, paste.
  static constexpr int kKinds[] = {kNoCommandKind, -1, 23, 16, 100, 18, 109, 24, 25, 111, 110, 112};
  if (command < kFirstAppCommand || command > kLastAppCommand) return -1;
  return kKinds[command - kFirstAppCommand];
}

int AppCommandToKind(uint32_t parameter) { return MapAppCommand(static_cast<int>((parameter >> 16) & 0xfff)); }
