#pragma once
// The run-time menus: the menu bar is built from a menu description (a compact byte format naming menus,
// their titles, nested submenus, separators and commands by menu code), binding one command slot to every
// command item so that the command refresh keeps texts and states current. The same pass collects the
// keyboard shortcuts and merges them into the accelerator table the shell reads. The sketch view's context
// menu is assembled on demand from the built menus.
//
// Menu description (little-endian):
//   u16 0; u16 A (number of menu records); u16 N (number of command slots);
//   the top record (the menu bar) with every other record nested in it; u16 trailer equal to A + N.
//   Record: u16 byte length (written, never trusted); u16 item count; u32 0; the name as NUL-terminated
//   UTF-8, plus one zero byte when the name's length without its NUL is even; title tags (u16 each, ending
//   with 0): 1..22 takes string group 2 index tag - 1 as the title, 256 and above are followed by a u16
//   payload length and the payload, 260 marks the colour menu, 23..255 are ignored; then the items (u16
//   each): 0 separator, 1 a nested record follows, 0x8000 | menu code a command, a value with 0x2000 and
//   without 0x8000 an item left out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interact/commands/command_actions.h"
#include "interact/menus/menu_tree.h"

struct SketchDocument;

// Results of BuildMenuBar and ApplyMenuDescription.
constexpr int kMenuBuilt = 0;
constexpr int kMenuAlreadyInForce = 1;  // ApplyMenuDescription: those menus are shown already
constexpr int kMenuBuiltWithItemsLeftOut = 2;
constexpr int kMenuNoSlots = 3;
constexpr int kMenuMalformed = 4;

// Limits of a description read from outside: slots asked for, records nested in records.
constexpr int kMaxMenuSlots = 8192;
constexpr int kMaxMenuDepth = 8;

// Identifiers of the fixed menu items.
constexpr uint32_t kFirstColourItemId = 32859;  // the 16 colour swatches: 32859..32874
constexpr int kColourItemCount = 16;
constexpr uint32_t kWindowCascadeId = 57650;
constexpr uint32_t kWindowTileId = 57651;
constexpr uint32_t kAppAboutId = 57664;

// --- start and end ---
// Loads the base menu bar (File, Edit and Display with one placeholder separator each, Window with Cascade
// and Tile, Help with a separator and About) and empties the run-time state. Calling it again changes
// nothing.
void InitMenuSupport();
// Destroys the menu bar, the run-time popups and the shortcut pool, and unbinds nothing (the command slots
// are freed by their own owner).
void FreeMenuSupport();

// --- building ---
// Every build starts from the base menu bar again: items inserted into the built popups at run time (the
// numbered lists) go with it. Each command item is bound to a command slot with menuHandle the handle of
// its popup and itemId its position there when it was inserted; its identifier is 0x9000 + slot.
// The built-in description (A 13, N 176, trailer 189).
const std::vector<uint8_t>& BuiltInMenuDescription();
// Builds the menu bar from a description: kMenuBuilt, kMenuBuiltWithItemsLeftOut, kMenuNoSlots, or
// kMenuMalformed (the bar is the base menu again). The description is checked whole before anything is
// inserted.
int BuildMenuBar(const uint8_t* bytes, uint32_t size);
// The menus for a document (null: none): its first non-empty menu description, then the program's loaded
// description (SetLoadedMenuDescription), then the built-in one, each tried until one gives 2 or less. When
// the menus in force came from the same description (the built-in one, or the same bytes), nothing is
// rebuilt and the result is kMenuAlreadyInForce.
int ApplyMenuDescription(SketchDocument* document);
// The program's own description, tried between a document's and the built-in one; empty for none.
void SetLoadedMenuDescription(const std::vector<uint8_t>& bytes);
// 1 while the menus in force were built from the built-in description.
int BuiltInMenusInForce();

// --- the built menus ---
// The colour menu of the bar ("&Color", its 16 swatches first) and its copy for the context menu; null
// before a description with a colour menu was built.
PopupMenu* ColourMenu();
PopupMenu* ContextColourMenu();
// Where the numbered custom-transform list goes: 1 and the popup and position (the list's items are
// inserted from there on), or 0 when the built menus have no such list. The list's slot is bound with the
// same popup (its handle) and position (its itemId).
int CustomTransformListAnchor(PopupMenu** menu, int* position);

// --- shortcuts ---
struct MenuShortcut {
  uint32_t id;         // the command identifier, 0x9000 + slot
  char16_t character;  // 'A'..'Z' Ctrl; 'a'..'z' Shift+Ctrl; '8' Delete; the Alt set and kArrow* Alt
  bool hasShiftVariant;
  bool isShiftVariant;
  bool ctrl;
  bool alt;
  bool shift;
};
// Characters standing for the arrow keys in MenuShortcut::character.
constexpr char16_t kArrowLeft = 0x25, kArrowUp = 0x26, kArrowRight = 0x27, kArrowDown = 0x28;
// The shortcut label of a command identifier ("Ctrl+L", "Shift+Ctrl+I", "Del", "Alt+Up"), chosen by the
// entry whose Shift flag matches shiftHeld where the item has a Shift variant; empty when it has none.
std::u16string MenuShortcutLabel(uint32_t id, int shiftHeld);

// An accelerator: a key (a Qt key code) with Qt modifier bits, running a command identifier.
struct MenuAccelerator {
  int key;
  uint32_t modifiers;
  uint32_t id;
};
// The frame's own accelerators (the shell sets them once); the menus' shortcuts are merged into a copy.
void SetFrameAccelerators(const std::vector<MenuAccelerator>& accelerators);
// The accelerator table in force: the frame's with the menus' shortcuts merged in.
const std::vector<MenuAccelerator>& MenuAccelerators();
// The command identifier of a Ctrl shortcut that is no accelerator: letter 'A'..'Z' only; an entry matches
// when its character is the letter (lower case with shiftHeld), it has Ctrl and its Shift flag equals
// shiftHeld; the newest entries first. 0 when none.
uint32_t FindMenuShortcutByLetter(int letter, int shiftHeld);
// The command identifier of an Alt shortcut whose character is key; 0 when none.
uint32_t FindMenuShortcutByKey(int key);

// --- items ---
// Appends a command item with every "&" doubled, the text cut at 255 characters; flags are MenuItemFlag
// bits. 1, or 0 for a null popup.
int AppendMenuItemText(PopupMenu* menu, uint32_t flags, uint32_t id, const std::u16string& text);
// The command slot of a menu identifier (the inverse of 0x9000 + slot): identifier + 0x7000 taken as 16
// bits, or kNoSlot (command_slots.h) when that is above 8191.
int SlotOfMenuIdentifier(uint32_t id);

// --- the context menu ---
// Opens the sketch view's context menu at the pointer for a click on an object or on empty space, built
// from the enabled items of the menus that belong there, and runs the chosen item. 1 when an item was
// chosen.
int ShowContextMenu(int objectClick, int emptySpaceClick);

// The menu support for the scope's lifetime: InitMenuSupport, and the command actions the menus run (Close
// asks the host to close the active window; Print, Print Preview and Page Setup go to the main window as its
// commands 57607, 57609 and 57606); the actions are put back and FreeMenuSupport runs at the end.
class MenuSupportScope {
 public:
  MenuSupportScope();
  ~MenuSupportScope();
  MenuSupportScope(const MenuSupportScope&) = delete;
  MenuSupportScope& operator=(const MenuSupportScope&) = delete;

 private:
  std::vector<std::unique_ptr<CommandActionRegistrar>> actions_;
};
