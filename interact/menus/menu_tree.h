#pragma once
// The program's menus as data. The engine builds, changes and reads its menus here (the menu bar, its
// popups, the colour menu, the context menu); the shell shows them, mirroring each popup into a Qt menu and
// following the changes it is told about through MenuViewOps.
//
// A popup is a PopupMenu: an ordered list of items. An item is a command (an identifier the shell hands back
// when the item is chosen), a separator, or a submenu (a popup owned by the item). Each popup also has a
// 32-bit handle (foundation/object_handles.h), which records that keep a menu in a 32-bit word (the command
// slots' menuHandle) store; MenuFromHandle finds the popup again, and a destroyed popup's handle finds none.
//
// Ownership: a popup created with CreatePopupMenu belongs to its creator until it is inserted as a submenu
// item, after which the item owns it: removing the item (with destroy) or destroying the parent destroys it.
// The menu bar (MenuBar()) is owned by the menu support (interact/menus/menu_support.h) between InitMenuSupport
// and FreeMenuSupport.
//
// Changes made through the functions below tell the shell: the structure functions (insert, remove, clear)
// report MenuChanged for the popup, the state setters report MenuItemChanged for the one item, and only when
// the state really changed. Code that edits a popup's items directly must call NotifyMenuChanged itself.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/object_handles.h"
#include "platform/operation_record.h"

struct PopupMenu;

enum class MenuItemKind : uint8_t {
  kCommand = 0,    // chosen, it hands back its identifier
  kSeparator = 1,  // a line between items
  kPopup = 2,      // opens its submenu
};

// Bits of MenuItem::flags.
enum MenuItemFlag : uint32_t {
  kMenuItemOwnerDrawn = 0x01,  // drawn by the shell: a colour swatch whose colour is MenuItem::data
  kMenuItemRadioCheck = 0x02,  // its check mark is drawn as a bullet (one of a group)
};

struct MenuItem {
  MenuItemKind kind = MenuItemKind::kCommand;
  // The command identifier handed back when the item is chosen: 0x9000 + slot for items bound to a command
  // slot (interact/commands/command_slots.h), other fixed numbers for the colour swatches (32859..32874), the
  // framework's window and help commands and the numbered lists. A submenu item bound to a slot (the Text
  // popup) carries its slot's identifier too, so that the slot's enabled state can find it. 0 for
  // separators.
  uint32_t id = 0;
  // The text as shown: "&" marks the mnemonic letter, "&&" shows one "&", and a tab separates the shortcut
  // label ("Ctrl+L") from the text. Empty for separators.
  std::u16string text;
  bool enabled = true;
  bool checked = false;
  uint32_t flags = 0;            // MenuItemFlag bits
  uint32_t data = 0;             // owner-drawn items: the swatch colour, 0x00BBGGRR
  PopupMenu* submenu = nullptr;  // kPopup: the owned submenu
};

struct PopupMenu {
  ObjectHandle handle = kNoHandle;  // names the popup in 32-bit words; MenuFromHandle finds it
  std::u16string title;             // the popup's own title where it has one (the bar's popups take their item's text)
  std::vector<MenuItem> items;
  // The item the pointer should rest on when the popup opens at the pointer (the context menu), or -1.
  int restPosition = -1;
};

// --- popups ---
// A new empty popup with a handle of its own; null when memory is short.
PopupMenu* CreatePopupMenu();
// Destroys a popup, its submenus and their handles; null is ignored. The popup must not be a submenu item
// of another popup any more (remove it first) and must not be the menu bar.
void DestroyPopupMenu(PopupMenu* menu);
// The popup a handle names, or null (0, a destroyed popup, any other number).
PopupMenu* MenuFromHandle(uint32_t handle);
// The popup's handle; 0 for null.
uint32_t MenuHandleOf(const PopupMenu* menu);

// --- items ---
// The number of items; 0 for null.
int MenuItemCount(const PopupMenu* menu);
// The item at a position, or null outside 0..count-1 (or for a null popup).
MenuItem* MenuItemAt(PopupMenu* menu, int position);
const MenuItem* MenuItemAt(const PopupMenu* menu, int position);
// Inserts an item before position (a position outside 0..count appends). For a kPopup item the popup takes
// the submenu over. 1, or 0 for a null popup, a kPopup item without a submenu or a submenu that is the popup
// itself.
int InsertMenuItem(PopupMenu* menu, int position, const MenuItem& item);
// Appends a command item, a separator and a submenu item; 1 or 0 as InsertMenuItem.
int AppendCommandItem(PopupMenu* menu, uint32_t id, const std::u16string& text, bool enabled = true);
int AppendSeparator(PopupMenu* menu);
int AppendSubmenuItem(PopupMenu* menu, PopupMenu* submenu, const std::u16string& text, uint32_t id = 0);
// Removes the item at a position; with destroySubmenu a kPopup item's submenu is destroyed, otherwise it is
// handed back in *detached (when given) and belongs to the caller. 1, or 0 for no such item.
int RemoveMenuItem(PopupMenu* menu, int position, bool destroySubmenu, PopupMenu** detached = nullptr);
// Removes every item (submenus destroyed).
void ClearMenu(PopupMenu* menu);
// Searches the popup and its submenus, depth first in order, for the first item with the identifier: 1 and
// the popup holding it and its position (either out may be null), or 0 (always for identifier 0).
int FindMenuItemById(PopupMenu* root, uint32_t id, PopupMenu** owner, int* position);
// The position of the first item whose text equals text, or -1.
int FindMenuItemByText(const PopupMenu* menu, const std::u16string& text);

// --- item state (each tells the shell only when the state changed) ---
// 1 when the item exists, else 0.
int SetMenuItemText(PopupMenu* menu, int position, const std::u16string& text);
int SetMenuItemEnabled(PopupMenu* menu, int position, bool enabled);
int SetMenuItemChecked(PopupMenu* menu, int position, bool checked);
int SetMenuItemEnabledById(uint32_t id, bool enabled);
int SetMenuItemCheckedById(uint32_t id, bool checked);

// --- the menu bar ---
// The program's menu bar: its items are the bar's popups ("&File", "&Edit" ...). Null outside
// InitMenuSupport .. FreeMenuSupport.
PopupMenu* MenuBar();

// --- telling the shell ---
struct MenuViewOps {
  // The popup's items were inserted, removed or replaced (the shell rebuilds its mirror of the popup; for
  // the menu bar, the bar). Neutral: nothing.
  void (*MenuChanged)(PopupMenu* menu);
  // The text, enabled or checked state of one item changed. Neutral: nothing.
  void (*MenuItemChanged)(PopupMenu* menu, int position);
  // The popup is about to be destroyed (the shell drops its mirror). Neutral: nothing.
  void (*MenuDestroyed)(PopupMenu* menu);
};
const MenuViewOps& MenuViews();
MenuViewOps InstallMenuViewOps(const MenuViewOps& ops);
const MenuViewOps& InstalledMenuViewOps();
using MenuViewOpsInstaller = OperationInstaller<MenuViewOps, InstallMenuViewOps>;

// Reports MenuChanged for a popup edited directly.
void NotifyMenuChanged(PopupMenu* menu);
