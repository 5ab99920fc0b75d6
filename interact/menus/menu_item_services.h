#pragma once
// What the user sees of the command slots in the built menus: each slot's change reaches its menu item
// (text filled by style with the shortcut label after a tab, grey and check states), the tool-bar button of
// a tool-bar slot, the Arc Interior popup, the numbered list of custom transformations and the check
// marks of the Color menu.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/operation_record.h"

struct Sketch;

// What the menu items ask of the custom transformations and the tool bar, installed whole by their owners.
// A field left null, or a record nobody installed, answers as written beside it.
struct MenuItemServiceOps {
  // The number of custom transformations the sketch offers. Neutral: 0.
  int (*CustomTransformCount)(const Sketch* sketch);
  // The name of custom transformation index of the sketch. Neutral: empty.
  std::u16string (*CustomTransformName)(const Sketch* sketch, int index);
  // Applies custom transformation index to the current sketch. Neutral: nothing.
  void (*ApplyCustomTransform)(int index);
  // Enables or greys the tool-bar button of a tool-bar slot. Neutral: nothing.
  void (*EnableToolBarButton)(int slot, int enabled);
};
const MenuItemServiceOps& MenuItemServices();
MenuItemServiceOps InstallMenuItemServiceOps(const MenuItemServiceOps& ops);
const MenuItemServiceOps& InstalledMenuItemServiceOps();
using MenuItemServiceOpsInstaller = OperationInstaller<MenuItemServiceOps, InstallMenuItemServiceOps>;

// The Arc Interior popup's items.
constexpr uint32_t kArcSectorItemId = 32895;
constexpr uint32_t kArcSegmentItemId = 33896;
// The numbered list's items: identifiers from 3201 on, at most 256 of them.
constexpr uint32_t kFirstNumberedListId = 3201;
constexpr int kNumberedListLimit = 256;
// The first nine items answer Ctrl+1 to Ctrl+9.
constexpr int kNumberedListAccelerators = 9;

// Brings the slot's menu item in line with its state: when textChanged, the command text filled by style
// (with the shortcut label after a tab for a menu slot, except for the Arc Interior style); then greyed when
// disabled and checked for the checked styles. An item leaving the Arc Interior style gets its plain entry
// back first; one entering it gets the popup.
void UpdateMenuItemFromSlot(int slot, int textIndex, int style, int enabled, int textChanged);
// Puts the Arc Interior popup ("Arc Sector", "Arc Segment"; plural for the plural Interior text) in place of
// the slot's item keeping its text and identifier (attach 1), or the plain item back (attach 0). Only one
// item at a time carries the popup; the slot carrying it, or kNoSlot.
void AttachArcInteriorMenu(int slot, int textIndex, int attach);
int ArcInteriorSlot();

// The numbered list of the current sketch's custom transformations at the list's place in the built
// menus: the previous items go; for n > 0 a separator when the popup has items, then n items 3201 + i named
// after transformation i, the first nine labelled Ctrl+1..9; the remembered enabled state is applied.
void RebuildNumberedListMenu(int n);
void SetNumberedListEnabled(int enabled);
// The list items inserted (the separator not counted).
int NumberedListItemCount();
// With the front sketch current, applies custom transformation index when the list has that many items.
void RunNumberedListItem(int index);

// Remembers the selection's colour (colourGiven 0: none, or mixed) and whether the Color menu is enabled;
// checks the menu's last item ("Other…") when a colour is given that is none of the 16 standard colours and
// unchecks it otherwise; enables or greys every item of the Color menu and of its context-menu copy.
void UpdateColorMenuChecks(int colourGiven, uint32_t rgb, int enabled);

// Connects the command slots and the selection census to the menus for the scope's lifetime.
class MenuItemServicesScope {
 public:
  MenuItemServicesScope();
  ~MenuItemServicesScope();
  MenuItemServicesScope(const MenuItemServicesScope&) = delete;
  MenuItemServicesScope& operator=(const MenuItemServicesScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
