/*
 * Keeps the menus as a tree of popups in which a submenu item owns the popup it opens, and tells
 * the shell about changes through one installed set of callbacks. The append functions all end in
 * InsertMenuItem, which tidies the item and refuses cycles, while the state setters share
 * ChangeItem, which reports real changes only. A popup gets its handle at creation and gives it up
 * at destruction, so a stored number leads back to a popup only while that popup lives.
 */
#include "interact/menus/menu_tree.h"

#include <new>

namespace {

constexpr MenuViewOps kNeutralMenuViews = {
    .MenuChanged = [](PopupMenu*) {},
    .MenuItemChanged = [](PopupMenu*, int) {},
    .MenuDestroyed = [](PopupMenu*) {},
};

// Initialised at compile time, so start-up code of other translation units can already call
// MenuViews().
constinit OperationRecord<MenuViewOps> gMenuViews{kNeutralMenuViews};
const OperationRecordListing kMenuViewsListed{gMenuViews};

// A popup contains itself, so this one walk catches both inserting a popup into itself and
// inserting an ancestor.
bool Contains(const PopupMenu* menu, const PopupMenu* wanted) {
  if (menu == wanted) return true;
  for (const MenuItem& item : menu->items)
    if (item.submenu && Contains(item.submenu, wanted)) return true;
  return false;
}

// The change callback returns whether it altered the item. The result 1 says only that the item
// exists, so setting a state it already has also gives 1, without a report.
template <typename Change>
int ChangeItem(PopupMenu* menu, int position, Change change) {
  MenuItem* item = MenuItemAt(menu, position);
  if (!item) return 0;
  if (change(*item)) MenuViews().MenuItemChanged(menu, position);
  return 1;
}

}  // namespace

const MenuViewOps& MenuViews() { return gMenuViews.Active(); }
MenuViewOps InstallMenuViewOps(const MenuViewOps& ops) { return gMenuViews.Install(ops); }
const MenuViewOps& InstalledMenuViewOps() { return gMenuViews.Given(); }

void NotifyMenuChanged(PopupMenu* menu) {
  if (menu) MenuViews().MenuChanged(menu);
}

PopupMenu* CreatePopupMenu() {
  auto* menu = new (std::nothrow) PopupMenu;
  if (!menu) return nullptr;
  menu->handle = NewObjectHandle(menu);
  // A popup without a handle is given up at once, so callers get either a usable popup or null.
  if (menu->handle == kNoHandle) {
    delete menu;
    return nullptr;
  }
  return menu;
}

void DestroyPopupMenu(PopupMenu* menu) {
  if (!menu) return;
  // The shell hears of the parent before its submenus, while the items and the handle are still
  // intact.
  MenuViews().MenuDestroyed(menu);
  for (MenuItem& item : menu->items) DestroyPopupMenu(item.submenu);
  ReleaseObjectHandle(menu->handle);
  delete menu;
}

PopupMenu* MenuFromHandle(uint32_t handle) {
  // Handles name many kinds of records: a popup is known by its own handle field naming it back.
  auto* menu = static_cast<PopupMenu*>(HandleTarget(handle));
  return menu && menu->handle == handle ? menu : nullptr;
}

uint32_t MenuHandleOf(const PopupMenu* menu) { return menu ? menu->handle : kNoHandle; }

int MenuItemCount(const PopupMenu* menu) { return menu ? static_cast<int>(menu->items.size()) : 0; }

MenuItem* MenuItemAt(PopupMenu* menu, int position) {
  if (!menu || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  return &menu->items[position];
}

const MenuItem* MenuItemAt(const PopupMenu* menu, int position) {
  if (!menu || position < 0 || position >= static_cast<int>(menu->items.size())) return nullptr;
  return &menu->items[position];
}

int InsertMenuItem(PopupMenu* menu, int position, const MenuItem& item) {
  if (!menu) return 0;
  // A cycle would make DestroyPopupMenu and the searches recurse without end. On 0 the submenu
  // still belongs to the caller.
  if (item.kind == MenuItemKind::kPopup && (!item.submenu || Contains(item.submenu, menu))) return 0;
  MenuItem copy = item;
  // Destruction follows submenu without looking at the kind, so a leftover pointer on a command
  // item would destroy a popup it does not own.
  if (copy.kind != MenuItemKind::kPopup) copy.submenu = nullptr;
  if (copy.kind == MenuItemKind::kSeparator) {
    copy.id = 0;
    copy.text.clear();
  }
  const int count = static_cast<int>(menu->items.size());
  // With 3 items, positions -1, 3 and 7 all insert at 3, the end.
  if (position < 0 || position > count) position = count;
  menu->items.insert(menu->items.begin() + position, std::move(copy));
  MenuViews().MenuChanged(menu);
  return 1;
}

int AppendCommandItem(PopupMenu* menu, uint32_t id, const std::u16string& text, bool enabled) {
  MenuItem item;
  item.kind = MenuItemKind::kCommand;
  item.id = id;
  item.text = text;
  item.enabled = enabled;
  return InsertMenuItem(menu, -1, item);
}

int AppendSeparator(PopupMenu* menu) {
  MenuItem item;
  item.kind = MenuItemKind::kSeparator;
  return InsertMenuItem(menu, -1, item);
}

int AppendSubmenuItem(PopupMenu* menu, PopupMenu* submenu, const std::u16string& text, uint32_t id) {
  MenuItem item;
  item.kind = MenuItemKind::kPopup;
  item.id = id;
  item.text = text;
  item.submenu = submenu;
  return InsertMenuItem(menu, -1, item);
}

int RemoveMenuItem(PopupMenu* menu, int position, bool destroySubmenu, PopupMenu** detached) {
  if (detached) *detached = nullptr;
  MenuItem* item = MenuItemAt(menu, position);
  if (!item) return 0;
  // Read before the erase, which ends the item's life.
  PopupMenu* submenu = item->submenu;
  menu->items.erase(menu->items.begin() + position);
  if (submenu) {
    if (destroySubmenu)
      DestroyPopupMenu(submenu);
    else if (detached)
      *detached = submenu;
  }
  MenuViews().MenuChanged(menu);
  return 1;
}

void ClearMenu(PopupMenu* menu) {
  if (!menu || menu->items.empty()) return;
  // The items are moved out first, so the popup already reads as empty when MenuDestroyed is
  // reported for its submenus.
  std::vector<MenuItem> items;
  items.swap(menu->items);
  for (MenuItem& item : items) DestroyPopupMenu(item.submenu);
  MenuViews().MenuChanged(menu);
}

int FindMenuItemById(PopupMenu* root, uint32_t id, PopupMenu** owner, int* position) {
  if (!root || id == 0) return 0;
  for (size_t i = 0; i < root->items.size(); ++i) {
    MenuItem& item = root->items[i];
    // The item is tested before its submenu, so a submenu item carrying the identifier wins over a
    // command inside it.
    if (item.kind != MenuItemKind::kSeparator && item.id == id) {
      if (owner) *owner = root;
      if (position) *position = static_cast<int>(i);
      return 1;
    }
    if (item.submenu && FindMenuItemById(item.submenu, id, owner, position)) return 1;
  }
  return 0;
}

// Looks at this popup only, not its submenus, and compares the whole text including "&" marks and
// the shortcut label.
int FindMenuItemByText(const PopupMenu* menu, const std::u16string& text) {
  if (!menu) return -1;
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (menu->items[i].kind != MenuItemKind::kSeparator && menu->items[i].text == text) return static_cast<int>(i);
  return -1;
}

int SetMenuItemText(PopupMenu* menu, int position, const std::u16string& text) {
  return ChangeItem(menu, position, [&](MenuItem& item) {
    if (item.text == text) return false;
    item.text = text;
    return true;
  });
}

int SetMenuItemEnabled(PopupMenu* menu, int position, bool enabled) {
  return ChangeItem(menu, position, [&](MenuItem& item) {
    if (item.enabled == enabled) return false;
    item.enabled = enabled;
    return true;
  });
}

int SetMenuItemChecked(PopupMenu* menu, int position, bool checked) {
  return ChangeItem(menu, position, [&](MenuItem& item) {
    if (item.checked == checked) return false;
    item.checked = checked;
    return true;
  });
}

int SetMenuItemEnabledById(uint32_t id, bool enabled) {
  PopupMenu* owner = nullptr;
  int position = 0;
  // Without a menu bar the search gets null and the result is 0, so this may be called before the
  // menus exist.
  return FindMenuItemById(MenuBar(), id, &owner, &position) ? SetMenuItemEnabled(owner, position, enabled) : 0;
}

int SetMenuItemCheckedById(uint32_t id, bool checked) {
  PopupMenu* owner = nullptr;
  int position = 0;
  return FindMenuItemById(MenuBar(), id, &owner, &position) ? SetMenuItemChecked(owner, position, checked) : 0;
}
