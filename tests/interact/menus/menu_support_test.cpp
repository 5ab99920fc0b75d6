/*
 * Builds menus from byte descriptions, good and broken, and checks the resulting tree, its command
 * slots, shortcuts and context menus. The helpers at the top write descriptions from nothing or
 * patch a copy of the built-in one. BuildMenuBar takes such bytes directly, whereas
 * ApplyMenuDescription takes them from a document and falls back on the built-in menus when there
 * are none or they are malformed. Items and slots refer to each other: an item's identifier gives
 * its slot, and the slot records the popup and position of its item.
 */
#include <gtest/gtest.h>

#include <Qt>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/menu_support.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace menu_support_test {

// --- descriptions ---
void PutU16(std::vector<uint8_t>* out, uint16_t value) {
  // The low byte goes first, so 0x1234 is stored as 34 12, whatever the byte order of the machine.
  out->push_back(static_cast<uint8_t>(value & 0xff));
  out->push_back(static_cast<uint8_t>(value >> 8));
}
// Reads two bytes without a bounds check, so at + 1 must lie inside the vector.
uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
void SetU16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<uint8_t>(value & 0xff);
  (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}
// The byte offset of the first u16 with the value (the built-in's names are plain ASCII, so a command code
// is found only where it is one).
size_t FindU16(const std::vector<uint8_t>& bytes, uint16_t value) {
  // Tries each byte offset, odd ones too. The i + 1 bound keeps the two-byte read inside, and an
  // empty vector falls straight through to npos.
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (GetU16(bytes, i) == value) return i;
  return std::string::npos;
}
// A record header: length 0 (never read), the item count, the zero word and the padded name.
void PutRecordHeader(std::vector<uint8_t>* out, uint16_t items, const char* name) {
  // Four words come before the name, the last of them always 0 here.
  PutU16(out, 0);
  PutU16(out, items);
  PutU16(out, 0);
  PutU16(out, 0);
  const size_t length = std::strlen(name);
  out->insert(out->end(), name, name + length + 1);
  // The name and its NUL must fill whole words. "X" takes two bytes and needs no padding; a name
  // of four letters takes five and gets a sixth.
  if (length % 2 == 0) out->push_back(0);
}
// Six bytes: a zero word, the number of menu records at offset 2 and the number of slots at offset
// 4. The cases further down call these two A and N.
std::vector<uint8_t> Header(uint16_t menus, uint16_t slotCount) {
  std::vector<uint8_t> out;
  PutU16(&out, 0);
  PutU16(&out, menus);
  PutU16(&out, slotCount);
  return out;
}

// The built-in description with its trailer moved by delta.
std::vector<uint8_t> WithTrailer(int delta) {
  std::vector<uint8_t> bytes = BuiltInMenuDescription();
  // The last word must equal A + N, which is 13 + 176 = 189 in the built-in description. A delta
  // of -1 makes it 188 and leaves everything else valid.
  SetU16(&bytes, bytes.size() - 2, static_cast<uint16_t>(GetU16(bytes, bytes.size() - 2) + delta));
  return bytes;
}
// The built-in description asking for n slots (the trailer kept right).
std::vector<uint8_t> WithSlotCount(uint16_t n) {
  std::vector<uint8_t> bytes = BuiltInMenuDescription();
  SetU16(&bytes, 4, n);
  // The trailer is worked out again from the new count, so a rejection can only be due to the
  // count itself. The sum is kept to 16 bits: 13 + 65,535 becomes 12.
  SetU16(&bytes, bytes.size() - 2, static_cast<uint16_t>(GetU16(bytes, 2) + n));
  return bytes;
}
std::vector<uint8_t> Truncated(size_t size) {
  std::vector<uint8_t> bytes = BuiltInMenuDescription();
  bytes.resize(size);
  return bytes;
}
// The bytes stop right after the last letter, so a reader looking for the NUL has to stop at the
// end of the data.
std::vector<uint8_t> NameWithoutNul() {
  std::vector<uint8_t> bytes = Header(0, 0);
  PutU16(&bytes, 0);
  PutU16(&bytes, 0);
  PutU16(&bytes, 0);
  PutU16(&bytes, 0);
  const char name[] = {'M', 'e', 'n', 'u'};
  bytes.insert(bytes.end(), name, name + sizeof name);
  return bytes;
}
std::vector<uint8_t> PayloadPastTheEnd() {
  std::vector<uint8_t> bytes = Header(0, 0);
  PutRecordHeader(&bytes, 0, "?");
  // Only four bytes follow these two words, fewer than either number, so a payload of such a size
  // runs past the end.
  PutU16(&bytes, 300);
  PutU16(&bytes, 100);
  PutU16(&bytes, 0);
  PutU16(&bytes, 0);
  return bytes;
}
std::vector<uint8_t> DeepNesting(int depth) {
  std::vector<uint8_t> bytes = Header(static_cast<uint16_t>(depth), 0);
  for (int i = 0; i < depth; ++i) {
    // Each record holds one item, the next record, except the innermost, which holds none. For a
    // depth of 3 the item counts are 1, 1 and 0.
    PutRecordHeader(&bytes, i + 1 < depth ? 1 : 0, "X");
    PutU16(&bytes, 0);                     // no tags
    if (i + 1 < depth) PutU16(&bytes, 1);  // the nested record follows
  }
  // With no slots the trailer is the record count alone, so the nesting is the only thing a reader
  // can object to.
  PutU16(&bytes, static_cast<uint16_t>(depth));
  return bytes;
}

std::vector<std::u16string> Titles(const PopupMenu* menu) {
  std::vector<std::u16string> titles;
  // A separator has no text and shows up as an empty string, which keeps the titles in step with
  // the positions.
  for (const MenuItem& item : menu->items) titles.push_back(item.text);
  return titles;
}
// These menus remain when there is no usable description; the description adds the five between
// Display and Window.
const std::vector<std::u16string> kBaseTitles = {u"&File", u"&Edit", u"&Display", u"&Window", u"&Help"};
const std::vector<std::u16string> kBuiltInTitles = {u"&File",    u"&Edit",   u"&Display", u"&Construct", u"&Transform",
                                                    u"&Measure", u"&Number", u"&Graph",   u"&Window",    u"&Help"};

PopupMenu* Popup(const std::u16string& title) {
  const int at = FindMenuItemByText(MenuBar(), title);
  // Null means that the title is missing or that its item opens no popup.
  return at < 0 ? nullptr : MenuItemAt(MenuBar(), at)->submenu;
}

// Every command item bound to a slot: identifier 0x9000 + slot, the slot bound with the item's popup.
void ExpectItemsBoundToTheirSlots(PopupMenu* menu, int* commandItems) {
  for (int i = 0; i < MenuItemCount(menu); ++i) {
    const MenuItem* item = MenuItemAt(menu, i);
    // Submenus are checked first and add to the same counter. A fatal assertion in there returns
    // from that call only, and the caller goes on.
    if (item->submenu) ExpectItemsBoundToTheirSlots(item->submenu, commandItems);
    // Separators and popups are passed over, as are commands whose identifier lies outside the
    // slot range, such as the colour swatches.
    if (item->kind != MenuItemKind::kCommand || SlotOfMenuIdentifier(item->id) == kNoSlot) continue;
    ++*commandItems;
    const int slot = SlotOfMenuIdentifier(item->id);
    ASSERT_NE(slot, kNoSlot) << std::hex << item->id;
    const CommandSlot* record = CommandSlotAt(slot);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->menuHandle, MenuHandleOf(menu));
    // Despite its name, itemId is compared with the item's position in the popup and not with its
    // identifier.
    EXPECT_EQ(record->itemId, static_cast<uint32_t>(i));
  }
}

// The item identifier of the slot bound to a kind.
uint32_t IdOfKind(int kind) {
  const int slot = FindSlotOfKind(kind);
  // 0 stands for an unbound kind; it cannot be mistaken for an item, since slot identifiers start
  // at kFirstMenuItemId.
  return slot == kNoSlot ? 0 : kFirstMenuItemId + static_cast<uint32_t>(slot);
}

// A global because the lambda below captures nothing; the fixture's constructor sets it back to
// zero for each test.
int gMenuChanges = 0;
MenuViewOps CountingViews() {
  MenuViewOps ops = {};
  ops.MenuChanged = [](PopupMenu*) { ++gMenuChanges; };
  return ops;
}

class MenuSupportTest : public InteractTest {
 protected:
  // The body runs after the members are built, so changes reported during their construction are
  // not counted.
  MenuSupportTest() { gMenuChanges = 0; }
  ~MenuSupportTest() override {
    // Runs before the members are destroyed, so the command layer and the menus still exist while
    // the document goes away.
    if (document_) DestroySketchDocument(document_);
  }
  SketchDocument* DocumentWith(const std::vector<uint8_t>& bytes) {
    // The document is made on the first call and used again afterwards. Each call adds another
    // menu to it, so a test that calls this repeatedly has to remove the earlier one itself.
    if (!document_ && NewSketchDocument(nullptr, &document_) != kResultOk) return nullptr;
    if (AddDocumentMenu(document_, bytes.data(), static_cast<uint32_t>(bytes.size())) != kResultOk) return nullptr;
    return document_;
  }

  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  MenuSupportScope menus_;
  MenuViewOpsInstaller views_{CountingViews()};
  SketchDocument* document_ = nullptr;
};

TEST_F(MenuSupportTest, TheBuiltInDescriptionBuildsTheTenMenusWithEveryCommandBound) {
  const std::vector<uint8_t>& builtIn = BuiltInMenuDescription();
  EXPECT_EQ(GetU16(builtIn, 2), 13);
  EXPECT_EQ(GetU16(builtIn, 4), 176);
  EXPECT_EQ(GetU16(builtIn, builtIn.size() - 2), 189);
  // Before a description is applied, the bar holds only the base menus.
  EXPECT_EQ(Titles(MenuBar()), kBaseTitles);

  ASSERT_EQ(ApplyMenuDescription(nullptr), kMenuBuilt);
  EXPECT_EQ(Titles(MenuBar()), kBuiltInTitles);
  int commandItems = 0;
  ExpectItemsBoundToTheirSlots(MenuBar(), &commandItems);
  // A lower bound that shows the walk really met the items; without it, an empty tree would pass
  // the checks inside the walk.
  EXPECT_GT(commandItems, 100);
  EXPECT_EQ(CommandSlotCount(), 176) << "the description's slots, enough for every item";

  // The merged popups lost their placeholder; nested popups sit where their records are.
  EXPECT_EQ(MenuItemAt(Popup(u"&File"), 0)->kind, MenuItemKind::kCommand);
  const std::vector<std::u16string> display = Titles(Popup(u"&Display"));
  ASSERT_GE(display.size(), 4u);
  EXPECT_EQ(display[0], u"&Point Style");
  EXPECT_EQ(display[1], u"Li&ne Style");
  EXPECT_EQ(display[2], u"&Color");
  EXPECT_EQ(display[3], u"Te&xt") << "Text Style is the Text popup";
  EXPECT_EQ(
      Titles(MenuItemAt(Popup(u"&Display"), 3)->submenu),
      (std::vector<std::u16string>{u"&Bold", u"&Italic", u"&Underline", u"", u"In&crease Size", u"&Decrease Size"}));
  EXPECT_NE(FindMenuItemByText(Popup(u"&Graph"), u"G&rid Form"), -1);
  EXPECT_NE(FindMenuItemByText(Popup(u"&Edit"), u"Action &Buttons"), -1);

  // The colour menu: 16 swatches first, then a separator and its two commands; a copy for the context menu.
  PopupMenu* colour = ColourMenu();
  ASSERT_NE(colour, nullptr);
  // Sixteen swatches, one separator and two commands make 19. The context menu's copy below holds
  // the swatches alone.
  ASSERT_EQ(MenuItemCount(colour), 19);
  for (int i = 0; i < kColourItemCount; ++i) {
    EXPECT_EQ(MenuItemAt(colour, i)->id, kFirstColourItemId + static_cast<uint32_t>(i));
    EXPECT_TRUE(MenuItemAt(colour, i)->flags & kMenuItemOwnerDrawn);
  }
  ASSERT_NE(ContextColourMenu(), nullptr);
  EXPECT_EQ(MenuItemCount(ContextColourMenu()), kColourItemCount);

  // The custom-transform list binds its slot at the end of Transform without an item.
  PopupMenu* listMenu = nullptr;
  int position = -1;
  ASSERT_EQ(CustomTransformListAnchor(&listMenu, &position), 1);
  EXPECT_EQ(listMenu, Popup(u"&Transform"));
  // A position equal to the item count is one past the last item, so the list is added at the end.
  EXPECT_EQ(position, MenuItemCount(listMenu));
  const int listSlot = FindSlotOfKind(137);
  ASSERT_NE(listSlot, kNoSlot);
  EXPECT_EQ(CommandSlotAt(listSlot)->menuHandle, MenuHandleOf(listMenu));
  PopupMenu* owner = nullptr;
  // Kind 137 has a slot bound to the Transform popup, yet no item carries its identifier: the slot
  // stands for the whole list.
  EXPECT_EQ(FindMenuItemById(MenuBar(), IdOfKind(137), &owner, nullptr), 0);

  // Again without a document description: those menus are in force, nothing is rebuilt.
  const int changes = gMenuChanges;
  const PopupMenu* file = Popup(u"&File");
  EXPECT_EQ(ApplyMenuDescription(nullptr), kMenuAlreadyInForce);
  EXPECT_EQ(gMenuChanges, changes);
  EXPECT_EQ(Popup(u"&File"), file);
}

TEST_F(MenuSupportTest, MalformedDescriptionsGiveFourTheBaseMenuAndThenTheBuiltInMenus) {
  const size_t full = BuiltInMenuDescription().size();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each row breaks one rule. 8,193 slots is one more than the identifiers 0x9000 to 0xAFFF can
  // number, and 100 slots are too few for a description with more than 100 command items.
  const Case cases[] = {
      {"trailer A + N - 1", WithTrailer(-1)},    {"trailer missing", Truncated(full - 2)},
      {"half the trailer", Truncated(full - 1)}, {"cut in the middle", Truncated(full / 2)},
      {"cut in the header", Truncated(5)},       {"nothing", {}},
      {"a name without NUL", NameWithoutNul()},  {"a tag payload past the end", PayloadPastTheEnd()},
      {"1,000-deep nesting", DeepNesting(1000)}, {"N = 65,535", WithSlotCount(65535)},
      {"N = 8,193", WithSlotCount(8193)},        {"more command items than N", WithSlotCount(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied into a block of exactly its size, so that a read past it is caught under ASan.
    std::vector<uint8_t> exact(c.bytes);
    // An empty vector's data() may be any pointer, so null is passed explicitly for the empty
    // case.
    EXPECT_EQ(BuildMenuBar(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size())),
              kMenuMalformed);
    EXPECT_EQ(Titles(MenuBar()), kBaseTitles);
    // The empty description is tried only directly; the document route below needs bytes to store.
    if (exact.empty()) continue;
    SketchDocument* document = DocumentWith(exact);
    ASSERT_NE(document, nullptr);
    // A malformed description inside a document still counts as built, because the built-in menus
    // take its place.
    EXPECT_EQ(ApplyMenuDescription(document), kMenuBuilt);
    EXPECT_EQ(BuiltInMenusInForce(), 1);
    EXPECT_EQ(Titles(MenuBar()), kBuiltInTitles);
    // The rejected menu is removed so that the next round's description is the only one in the
    // document. The bar then goes back to the base menus, so the next round does not start with
    // the built-in ones in force.
    RemoveDocumentItem(kDocumentMenus, document, 0, 1);
    BuildMenuBar(nullptr, 0);
  }
  // The deepest nesting the built-in needs, and a little more, is accepted.
  EXPECT_EQ(BuildMenuBar(DeepNesting(kMaxMenuDepth).data(), static_cast<uint32_t>(DeepNesting(kMaxMenuDepth).size())),
            kMenuBuilt);
  EXPECT_EQ(
      BuildMenuBar(WithSlotCount(kMaxMenuSlots).data(), static_cast<uint32_t>(WithSlotCount(kMaxMenuSlots).size())),
      kMenuBuilt);
}

TEST_F(MenuSupportTest, ADocumentsItemWithoutAKindIsLeftOutAndTheOthersStillRun) {
  std::vector<uint8_t> bytes = BuiltInMenuDescription();
  // A command code is 0x8000 plus the kind, so kind 3 is stored as 0x8003. It is replaced by
  // 0x8091, for 145, which has no kind. The length stays the same, so the description itself
  // remains well formed.
  const size_t segment = FindU16(bytes, 0x8000 | 3);
  ASSERT_NE(segment, std::string::npos);
  SetU16(&bytes, segment, 0x8000 | 145);
  SketchDocument* document = DocumentWith(bytes);
  ASSERT_NE(document, nullptr);

  EXPECT_EQ(ApplyMenuDescription(document), kMenuBuiltWithItemsLeftOut);
  EXPECT_EQ(BuiltInMenusInForce(), 0);
  EXPECT_EQ(Titles(MenuBar()), kBuiltInTitles);
  EXPECT_EQ(FindSlotOfKind(3), kNoSlot) << "Segment is left out";
  EXPECT_EQ(MenuItemCount(Popup(u"&Construct")), 18);
  // Select All still runs through its item.
  ActivateCurrentSketch();
  GObj* a = Point(1, 2);
  const uint32_t select = IdOfKind(47);
  ASSERT_NE(select, 0u);
  // Brings the command states up to date with the new point before the item is run.
  FlushCommandRefresh();
  // Takes the slot number and not the menu identifier, hence the conversion.
  RunMenuItemSlot(static_cast<uint16_t>(SlotOfMenuIdentifier(select)));
  // An object outside the selection list has kGObjUnlinked in this field, so another value shows
  // that it was selected.
  EXPECT_NE(a->nextSelected, kGObjUnlinked) << "Select All ran";
  EXPECT_EQ(FindMenuShortcutByLetter('A', 0), select) << "Select All keeps Ctrl+A";

  // The same document again: its menus are in force already.
  EXPECT_EQ(ApplyMenuDescription(document), kMenuAlreadyInForce);
  // Without it, the built-in menus come back.
  EXPECT_EQ(ApplyMenuDescription(nullptr), kMenuBuilt);
  EXPECT_EQ(BuiltInMenusInForce(), 1);
  EXPECT_NE(FindSlotOfKind(3), kNoSlot);
}

TEST_F(MenuSupportTest, ShortcutsShowTheirLabelsAndMergeIntoTheAccelerators) {
  // The frame's own accelerators are set before the menus are applied, so that the merge meets
  // both cases: Ctrl+L collides with a menu shortcut and F1 does not.
  SetFrameAccelerators({{Qt::Key_F1, 0, 0xE146}, {Qt::Key_L, Qt::ControlModifier, 0xE000}});
  ASSERT_EQ(ApplyMenuDescription(nullptr), kMenuBuilt);
  struct Case {
    int kind;
    const char16_t* label;
  };
  // The last row is a kind without a shortcut: its label is empty and its item text must hold no
  // tab.
  const Case cases[] = {{3, u"Ctrl+L"},  {2, u"Shift+Ctrl+I"}, {113, u"Del"}, {27, u"Alt+`"},
                        {48, u"Alt+Up"}, {49, u"Alt+Down"},    {0, u""}};
  for (const Case& c : cases) {
    const uint32_t id = IdOfKind(c.kind);
    ASSERT_NE(id, 0u) << c.kind;
    EXPECT_EQ(MenuShortcutLabel(id, 0), c.label) << c.kind;
    PopupMenu* owner = nullptr;
    int position = -1;
    ASSERT_EQ(FindMenuItemById(MenuBar(), id, &owner, &position), 1);
    const std::u16string& text = MenuItemAt(owner, position)->text;
    // The label is the part of the item text after the tab, so the label function and the visible
    // text are held to the same answer.
    const size_t tab = text.find(u'\t');
    EXPECT_EQ(tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1), c.label) << c.kind;
  }

  // Returns 0 when no entry has exactly this key and these modifiers.
  const auto accelerator = [](int key, uint32_t modifiers) -> uint32_t {
    for (const MenuAccelerator& a : MenuAccelerators())
      if (a.key == key && a.modifiers == modifiers) return a.id;
    return 0;
  };
  EXPECT_EQ(accelerator(Qt::Key_L, Qt::ControlModifier), IdOfKind(3)) << "the menu's entry replaces the frame's";
  EXPECT_EQ(accelerator(Qt::Key_F1, 0), 0xE146u) << "the frame's own stay";
  EXPECT_EQ(accelerator(Qt::Key_Up, Qt::AltModifier), IdOfKind(48));
  // The label reads just Del, but the entry in the table is tied to Ctrl with the Delete key.
  EXPECT_EQ(accelerator(Qt::Key_Delete, Qt::ControlModifier), IdOfKind(113));
  EXPECT_EQ(accelerator(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier), 0u)
      << "lower-case letters are found by the frame's key handling";
  EXPECT_EQ(accelerator('`', Qt::AltModifier), 0u);

  struct Lookup {
    int letter;
    int shift;
    uint32_t id;
  };
  const Lookup lookups[] = {{'L', 0, IdOfKind(3)}, {'I', 1, IdOfKind(2)}, {'I', 0, 0}, {'l', 0, 0}, {'8', 0, 0}};
  for (const Lookup& l : lookups) EXPECT_EQ(FindMenuShortcutByLetter(l.letter, l.shift), l.id) << l.letter;
  EXPECT_EQ(FindMenuShortcutByKey('`'), IdOfKind(27));
  EXPECT_EQ(FindMenuShortcutByKey(']'), IdOfKind(29));
  // Letters and other keys are looked up separately, so a letter is not found by key even though
  // it has a shortcut.
  EXPECT_EQ(FindMenuShortcutByKey('L'), 0u);
}

TEST_F(MenuSupportTest, ShiftHeldUndoShowsUndoAllAndCtrlShiftZRunsItsSlot) {
  ActivateCurrentSketch();
  ASSERT_EQ(ApplyMenuDescription(nullptr), kMenuBuilt);
  const int undo = FindSlotOfKind(24);
  ASSERT_NE(undo, kNoSlot);
  // One slot has two shortcuts, told apart by the second argument of MenuShortcutLabel: 0 asks for
  // the plain one and 1 for the one with Shift.
  const uint32_t id = kFirstMenuItemId + static_cast<uint32_t>(undo);
  EXPECT_EQ(MenuShortcutLabel(id, 0), u"Ctrl+Z");
  EXPECT_EQ(MenuShortcutLabel(id, 1), u"Shift+Ctrl+Z");

  SetShiftCommandState(1);
  // Setting the shift state alone is not relied on to change the slot; the refresh works out its
  // text again.
  RefreshSlotNow(undo);
  SlotState state{};
  ASSERT_TRUE(GetSlotState(undo, &state));
  EXPECT_EQ(GroupString(kCommandTextGroup, state.text), u"&Undo All");
  // Put back at once so that the held shift does not affect what follows.
  SetShiftCommandState(0);

  uint32_t shifted = 0, plain = 0;
  for (const MenuAccelerator& a : MenuAccelerators()) {
    if (a.key == Qt::Key_Z && a.modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) shifted = a.id;
    if (a.key == Qt::Key_Z && a.modifiers == Qt::ControlModifier) plain = a.id;
  }
  // Both key combinations lead to the same identifier, so the choice between Undo and Undo All is
  // left to the shift state.
  EXPECT_EQ(shifted, id);
  EXPECT_EQ(plain, id);
}

TEST_F(MenuSupportTest, MenuIdentifiersMapBackToSlotsWithinTheSlotRange) {
  struct Case {
    uint32_t id;
    int slot;
  };
  // 0xAFFF minus 0x9000 is 0x1FFF, or 8,191, the last slot. The identifiers just outside on either
  // side, and 0, give kNoSlot.
  const Case cases[] = {{0x9000, 0}, {0x9001, 1}, {0xAFFF, 8191}, {0xB000, kNoSlot}, {0x8FFF, kNoSlot}, {0, kNoSlot}};
  for (const Case& c : cases) EXPECT_EQ(SlotOfMenuIdentifier(c.id), c.slot) << std::hex << c.id;
}

TEST_F(MenuSupportTest, AppendedTextsDoubleTheirAmpersandsAndStopAt255Characters) {
  PopupMenu* menu = CreatePopupMenu();
  ASSERT_EQ(AppendMenuItemText(menu, 0, 3201, u"Rock & Roll"), 1);
  // Doubling turns this text into 254 x, two ampersands and a y, 257 characters in all. The cut at
  // 255 falls between the two ampersands, so a single one is left at the end.
  ASSERT_EQ(AppendMenuItemText(menu, kMenuItemRadioCheck, 3202, std::u16string(254, u'x') + u"&y"), 1);
  EXPECT_EQ(MenuItemAt(menu, 0)->text, u"Rock && Roll");
  EXPECT_EQ(MenuItemAt(menu, 1)->text, std::u16string(254, u'x') + u"&");
  EXPECT_EQ(MenuItemAt(menu, 1)->flags, static_cast<uint32_t>(kMenuItemRadioCheck));
  // This popup was never attached to the bar, so the test that created it has to destroy it.
  DestroyPopupMenu(menu);
  EXPECT_EQ(AppendMenuItemText(nullptr, 0, 1, u"x"), 0);
}

// The context menu as the host was asked to show it.
class MenuCapturingHost : public RecordingHost {
 public:
  // Everything is noted while the menu is being shown, because the slots of the copied items are
  // freed once it closes and their kinds could not be read afterwards.
  int TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t point, uint32_t* command) override {
    kinds.clear();
    for (const MenuItem& item : menu->items) {
      const int slot = SlotOfMenuIdentifier(item.id);
      // -1 stands for a separator, -2 for a submenu and -3 for a command without a slot; other
      // values are command kinds. One entry per item keeps the indexes equal to menu positions.
      kinds.push_back(item.kind == MenuItemKind::kSeparator ? -1
                      : item.kind == MenuItemKind::kPopup   ? -2
                                                            : (slot == kNoSlot ? -3 : SlotKind(slot)));
    }
    restKind = menu->restPosition >= 0 ? kinds[static_cast<size_t>(menu->restPosition)] : -1;
    // The choice is stored before the base call, so the base host can answer with it. With
    // chooseKind at -1 nothing is chosen here.
    if (chooseKind >= 0)
      for (const MenuItem& item : menu->items)
        if (item.kind == MenuItemKind::kCommand && SlotKind(SlotOfMenuIdentifier(item.id)) == chooseKind)
          chosenCommand = item.id;
    return RecordingHost::TrackPopupMenuAtSketchPoint(menu, point, command);
  }
  void CloseActiveWindow() override { ++closed; }
  void SendMainWindowCommand(uint32_t command) override { sent.push_back(command); }

  std::vector<int> kinds;
  int restKind = -1;
  int chooseKind = -1;
  int closed = 0;
  std::vector<uint32_t> sent;
};

int gPreferencesRuns = 0;

TEST_F(MenuSupportTest, TheContextMenuCopiesTheItemsOfItsClickAndFreesItsSlotsAfterwards) {
  ActivateCurrentSketch();
  MenuCapturingHost host;
  gPreferencesRuns = 0;
  // Puts a counting function in place of the Preferences action, so the test sees whether the
  // chosen item ran.
  CommandActionRegistrar preferences(CommandActionIndex::kPreferences, [](uint32_t) -> ResultCode {
    ++gPreferencesRuns;
    return kResultOk;
  });
  host.chooseKind = 79;
  ASSERT_EQ(ApplyMenuDescription(nullptr), kMenuBuilt);
  const int slotCount = CommandSlotCount();

  // Empty space: Undo/Redo-like kinds that belong there and are enabled; no colour submenu.
  EXPECT_EQ(ShowContextMenu(0, 1), 1);
  ASSERT_EQ(host.popups.size(), 1u);
  EXPECT_FALSE(host.kinds.empty());
  for (int kind : host.kinds) EXPECT_NE(kind, -2) << "no colour menu for empty space";
  for (size_t i = 0; i < host.kinds.size(); ++i) {
    // The negative markers are not kinds and have no flags to look up.
    if (host.kinds[i] < 0) continue;
    EXPECT_TRUE(CommandKindFlags(host.kinds[i]) & (kKindInEmptySpaceMenu | kKindMenuFromParameter)) << host.kinds[i];
  }
  EXPECT_NE(host.kinds.front(), -1) << "no separator leads";
  EXPECT_NE(host.kinds.back(), -1) << "no separator trails";
  EXPECT_EQ(host.restKind, 79) << "Preferences is under the pointer";
  EXPECT_EQ(gPreferencesRuns, 1) << "the chosen copy ran before its slot was freed";

  // An object: the colour menu comes as a submenu.
  host.chooseKind = -1;
  // The earlier choice is cleared along with chooseKind, or the host would answer with the
  // identifier from the first menu.
  host.chosenCommand = 0;
  GObj* a = Point(0, 0);
  Select({a});
  FlushCommandRefresh();
  EXPECT_EQ(ShowContextMenu(1, 0), 0);
  EXPECT_NE(std::find(host.kinds.begin(), host.kinds.end(), -2), host.kinds.end());
  for (size_t i = 0; i < host.kinds.size(); ++i) {
    if (host.kinds[i] < 0) continue;
    EXPECT_TRUE(CommandKindFlags(host.kinds[i]) & (kKindInObjectMenu | kKindMenuFromParameter)) << host.kinds[i];
  }
  // Items that do not belong are skipped while copying, which could leave two separators side by
  // side. Starting at 1 keeps i - 1 in range.
  for (size_t i = 1; i < host.kinds.size(); ++i) EXPECT_FALSE(host.kinds[i] == -1 && host.kinds[i - 1] == -1);

  // The temporary slots are free again (the extra popup keeps its own).
  const int afterFirst = CommandSlotCount();
  // If the first menu had kept its slots, this second one would need new ones and the count would
  // grow.
  ShowContextMenu(1, 0);
  EXPECT_EQ(CommandSlotCount(), afterFirst) << "the second menu reuses the freed slots";
  EXPECT_GE(afterFirst, slotCount);
}

TEST_F(MenuSupportTest, PrintCommandsGoToTheMainWindow) {
  // Nothing hands the host to the actions; building it is enough for it to receive their calls.
  MenuCapturingHost host;
  struct Case {
    int action;
    uint32_t command;
  };
  const Case cases[] = {{CommandActionIndex::kPrint, 57607},
                        {CommandActionIndex::kPrintPreview, 57609},
                        {CommandActionIndex::kPageSetup, 57606}};
  for (const Case& c : cases) {
    CommandAction action = CommandActionAt(c.action);
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_EQ(action(0), kResultOk);
    // back() needs a non-empty vector. The last entry is compared because the record grows from
    // case to case and is not cleared.
    ASSERT_FALSE(host.sent.empty());
    EXPECT_EQ(host.sent.back(), c.command);
  }
  ASSERT_NE(CommandActionAt(CommandActionIndex::kClose), nullptr);
  CommandActionAt(CommandActionIndex::kClose)(0);
  EXPECT_EQ(host.closed, 1);
}

}  // namespace menu_support_test
}  // namespace vmrtest
