/*
 * Runs the command slots against a live sketch with recording links in place of the user
 * interface. Binding a kind yields a slot and leaves a refresh pending; idle turns or a flush then
 * recompute slot states, and changes reach the log through NotifySlotChanged. Tests therefore
 * flush after binding before they read a state or count notifications. Execution is checked
 * separately, through the interaction state that decides whether a kind may run now.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/idle_tasks.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/tools/interaction_state.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/interact/interact_fixture.h"

namespace vmrtest {
namespace command_slots_test {

// What the command layer told the user interface.
struct LinkLog {
  std::vector<std::pair<int, int>> notified;  // slot, text changed
  std::vector<int> toolbox;                   // ShowToolbox calls
};
// The link operations are lambdas without captures, so they reach the running test's log through
// this pointer. It is null outside a fixture's lifetime.
LinkLog* gLog = nullptr;

CommandLinkOps RecordingLinks() {
  // Operations not assigned below stay zero, so a test that makes the layer call another link must
  // add it here first.
  CommandLinkOps ops = {};
  ops.NotifySlotChanged = [](int slot, int textChanged) { gLog->notified.emplace_back(slot, textChanged); };
  ops.ShowToolbox = [](int show) { gLog->toolbox.push_back(show); };
  return ops;
}

// The log is declared first and so outlives the installed links. The pointer to it is set only
// after the members are built and cleared before they are destroyed, so neither phase may send a
// notification.
class CommandSlotsTest : public InteractTest {
 protected:
  CommandSlotsTest() { gLog = &log_; }
  ~CommandSlotsTest() override { gLog = nullptr; }
  void SetUp() override { ActivateCurrentSketch(); }

  static int Bind(int kind) { return BindCommandSlot(0, 0, kFirstMenuItemId, kind); }
  // The first kind of a category.
  static int KindOfCategory(int category) {
    for (int kind = 0; kind < kCommandKindCount; ++kind)
      if (CommandKindCategory(kind) == category) return kind;
    return -1;
  }

  LinkLog log_;
  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  CommandLinkOpsInstaller links_{RecordingLinks()};
};

TEST_F(CommandSlotsTest, TheKindKeepsItsFirstSlotAndFindsTheSecondAfterTheFirstIsUnbound) {
  const int first = Bind(31);
  const int second = Bind(31);
  ASSERT_NE(first, kNoSlot);
  ASSERT_NE(second, kNoSlot);
  EXPECT_EQ(FindSlotOfKind(31), first);
  UnbindCommandSlot(first);
  EXPECT_EQ(FindSlotOfKind(31), second);
  // The second kind of slot 31 is now the one found, and this repeated call must not disturb it.
  UnbindCommandSlot(first);  // a free slot is not unbound twice
  EXPECT_EQ(FindSlotOfKind(31), second);
  UnbindCommandSlot(second);
  EXPECT_EQ(FindSlotOfKind(31), kNoSlot);
  // The freed slots are taken again before the array grows.
  const int count = CommandSlotCount();
  Bind(3);
  Bind(3);
  EXPECT_EQ(CommandSlotCount(), count);
}

TEST_F(CommandSlotsTest, TheArrayGrowsUpToTheLastMenuIdentifierAndNoFurther) {
  ASSERT_EQ(AllocateCommandSlots(kLastSlotIndex + 1), 1);
  int last = kNoSlot;
  // The remainder keeps the kind within the table for any number of slots. Kinds may repeat, as
  // one kind can own several slots.
  for (int i = 0; i <= kLastSlotIndex; ++i) last = Bind(i % kCommandKindCount);
  EXPECT_EQ(last, kLastSlotIndex);
  EXPECT_EQ(Bind(3), kNoSlot);
  EXPECT_EQ(CommandSlotCount(), kLastSlotIndex + 1);
  EXPECT_EQ(AllocateCommandSlots(1), 0);
  // With the array at its limit, a freed slot is the only room left, so the next binding must
  // return exactly this index.
  UnbindCommandSlot(17);
  EXPECT_EQ(Bind(3), 17);
}

TEST_F(CommandSlotsTest, FreeingTheSlotsLeavesNoChainForAPendingRefresh) {
  Bind(31);
  Bind(81);
  EXPECT_EQ(CommandRefreshPending(), 1);
  // The refresh requested by the bindings is still pending here. The flush that follows must cope
  // with having no slots and notify nobody.
  FreeCommandSlots();
  EXPECT_EQ(FindSlotOfKind(31), kNoSlot);
  FlushCommandRefresh();
  EXPECT_TRUE(log_.notified.empty());
  const int again = Bind(81);
  // Numbering starts again at 0 after the slots are freed.
  EXPECT_EQ(again, 0);
  FlushCommandRefresh();
  EXPECT_EQ(log_.notified, (std::vector<std::pair<int, int>>{{again, 1}}));
}

TEST_F(CommandSlotsTest, ASelectionChangeRefreshesItsCategoriesOneIdleTurnEachLowestFirst) {
  for (int category : {1, 5, 7, 8, 14}) ASSERT_NE(Bind(KindOfCategory(category)), kNoSlot);
  GObj* a = Point(0, 0);
  // Binding has left categories dirty; they are cleared first so that the mask below comes from
  // the selection alone.
  FlushCommandRefresh();
  EXPECT_EQ(CommandRefreshPending(), 0);
  SelectGObj(a);
  EXPECT_EQ(DirtyCommandMask(), kRefreshSelection);
  // Bit n stands for category n. After the first turn has handled category 1, 0x41A0 holds 5, 7, 8
  // and 14; clearing 0x20, 0x80, 0x100 and 0x4000 in turn leaves 0.
  const uint32_t expected[] = {0x41A0, 0x4180, 0x4100, 0x4000, 0};
  for (uint32_t mask : expected) {
    RunIdleTasks();
    EXPECT_EQ(DirtyCommandMask(), mask);
  }
  EXPECT_EQ(CommandRefreshPending(), 0);
}

TEST_F(CommandSlotsTest, ASlotNotifiesOnlyWhenItsStateChanges) {
  const int del = Bind(31);
  FlushCommandRefresh();
  ASSERT_EQ(log_.notified, (std::vector<std::pair<int, int>>{{del, 1}}));  // the first refresh always tells
  GObj* a = Point(0, 0);
  log_.notified.clear();
  // Nothing has been selected yet, so the recomputed state equals the stored one and no
  // notification may follow.
  RefreshSlot(del);
  EXPECT_TRUE(log_.notified.empty());
  SelectGObj(a);
  RefreshSlotNow(del);
  ASSERT_EQ(log_.notified.size(), 1u);
  EXPECT_EQ(log_.notified[0].first, del);
  SlotState state{};
  ASSERT_TRUE(GetSlotState(del, &state));
  EXPECT_EQ(state.enabled, 1);
}

TEST_F(CommandSlotsTest, ADragRefusesDeleteButShowsTheToolbox) {
  GObj* a = Point(0, 0);
  Bind(31);
  Bind(81);
  SelectGObj(a);
  {
    // The drag lasts until the closing brace. Delete returns 0 and leaves the point in the sketch,
    // while the toolbox command still reaches its link; after the scope the same Delete succeeds.
    InteractionStateScope drag(InteractionState::kDraggingObjects);
    EXPECT_EQ(ExecuteCommandKind(31), 0);
    EXPECT_EQ(sketch_.ListOrder(), std::vector<GObj*>{a});
    EXPECT_EQ(ExecuteCommandKind(81), 1);
    EXPECT_EQ(log_.toolbox, std::vector<int>{1});
  }
  EXPECT_EQ(ExecuteCommandKind(31), 1);
  EXPECT_TRUE(sketch_.ListOrder().empty());
}

TEST_F(CommandSlotsTest, ContextMenusOfferEnabledSlotsByTheirKindsFlags) {
  const int del = Bind(31);      // object menu
  const int toolbox = Bind(81);  // empty-space menu
  const int undo = Bind(24);     // neither
  FlushCommandRefresh();
  EXPECT_EQ(IsSlotInContextMenu(del, 0, 1), 0) << "disabled without a selection";
  SelectGObj(Point(0, 0));
  // The offer depends on the slot's stored enabled state, so the selection must be worked through
  // before the cases are read.
  FlushCommandRefresh();
  const struct {
    int slot, emptySpace, object, offered;
  } cases[] = {{del, 0, 1, 1},     {del, 1, 0, 0},     {toolbox, 1, 0, 1},
               {toolbox, 0, 1, 0}, {toolbox, 1, 1, 1}, {undo, 1, 1, 0}};
  // One matching menu is enough: the toolbox slot is offered when both are asked for, though it is
  // refused for the object menu alone.
  for (const auto& c : cases)
    EXPECT_EQ(IsSlotInContextMenu(c.slot, c.emptySpace, c.object), c.offered) << c.slot << " " << c.emptySpace;
}

TEST_F(CommandSlotsTest, AHoverTrackingCallbackEndsBeforeACommandRuns) {
  InteractionStateScope hover(InteractionState::kTrackingHover);
  // This query has a side effect: it ends hover tracking and returns the state to idle before it
  // answers.
  EXPECT_EQ(IsKindAllowedNow(31), 1);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
}

TEST_F(CommandSlotsTest, ShiftChangesTheSaveAsAndUndoTexts) {
  const int saveAs = Bind(19);
  const int undo = Bind(24);
  FlushCommandRefresh();
  SlotState state{};
  ASSERT_TRUE(GetSlotState(undo, &state));
  EXPECT_EQ(state.text, 67);
  EXPECT_EQ(state.enabled, 0);
  // The Shift change reaches the slots only through refreshes, so idle turns are run until none is
  // pending. Undo changes its text from 67 to 196 even though it stays disabled.
  SetShiftCommandState(1);
  while (CommandRefreshPending()) RunIdleTasks();
  ASSERT_TRUE(GetSlotState(saveAs, &state));
  EXPECT_EQ(state.text, 52);
  EXPECT_EQ(state.parameter, 2u);
  ASSERT_TRUE(GetSlotState(undo, &state));
  EXPECT_EQ(state.text, 196);
  EXPECT_EQ(state.enabled, 0);
}

TEST(AppCommandsTest, ApplicationCommandsMapToKinds) {
  // Commands without a kind give -1, including 28, which lies between two mapped ones.
  const std::pair<int, int> cases[] = {{27, 148}, {29, 23}, {34, 24}, {38, 112}, {28, -1}, {26, -1}, {39, -1}};
  for (const auto& [command, kind] : cases) EXPECT_EQ(MapAppCommand(command), kind) << command;
  // The command sits in the high word, where 0x0022 is 34 and maps to kind 24. The top four bits
  // carry other data and must be masked off, so 0xF022 gives the same kind.
  EXPECT_EQ(AppCommandToKind(0x00220000), 24);
  EXPECT_EQ(AppCommandToKind(0xF0220000), 24);
}

}  // namespace command_slots_test
}  // namespace vmrtest
