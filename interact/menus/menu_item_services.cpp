#include "interact/menus/menu_item_services.h"

#include <algorithm>
#include <string>

#include "foundation/string_groups.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "interact/menus/menu_items.h"
#include "interact/menus/menu_support.h"
#include "interact/menus/menu_tree.h"
#include "model/sketch.h"
#include "render/colour_utils.h"

namespace {

constexpr int kCommandTextGroup = 1;
constexpr uint32_t kToolBarOwner = 1;
constexpr uint32_t kMenuOwner = 0;
// The Arc Interior popup's items: singular and plural texts, identifiers.
constexpr int kArcSectorText = 231;
constexpr int kArcSegmentText = 233;
constexpr int kArcInteriorsText = 18;

constexpr MenuItemServiceOps kNeutralMenuItemServices = {
    .CustomTransformCount = [](const Sketch*) { return 0; },
    .CustomTransformName = [](const Sketch*, int) { return std::u16string(); },
    .ApplyCustomTransform = [](int) {},
    .EnableToolBarButton = [](int, int) {},
};
constinit OperationRecord<MenuItemServiceOps> gMenuItemServices{kNeutralMenuItemServices};
const OperationRecordListing kMenuItemServicesListed{gMenuItemServices};

// What the menu item services remember between calls (one menu bar in the program).
struct MenuItemState {
  // The item carrying the Arc Interior popup: its slot, or kNoSlot.
  int arcSlot = kNoSlot;
  // The numbered list: the popup it was inserted in (its handle), the items inserted (a leading separator
  // counted), the list items among them, the last enabled state.
  uint32_t listMenu = 0;
  int listInserted = 0;
  int listItems = 0;
  int listEnabled = 1;
  // The Color menu: the selection's colour when it has one, whether the menu is enabled.
  int colourGiven = 0;
  uint32_t colour = 0;
  int colourEnabled = 0;
};
MenuItemState gState;

std::u16string CommandText(int index) {
  char16_t text[kMenuItemTextLength + 1] = {};
  LoadGroupString(kCommandTextGroup, index, text, kMenuItemTextLength + 1);
  return text;
}

// The popup and position of the item with the identifier, searched from the slot's popup (or the bar).
bool FindSlotItem(int slot, PopupMenu** owner, int* position) {
  const CommandSlot* s = CommandSlotAt(slot);
  if (!s) return false;
  PopupMenu* root = MenuFromHandle(s->menuHandle);
  if (!root) root = MenuBar();
  return FindMenuItemById(root, kFirstMenuItemId + static_cast<uint32_t>(slot), owner, position) != 0;
}

// Replaces the item at a position by one of the other kind (a popup holding submenu, or a plain command
// item when submenu is null), keeping its identifier, text and states.
void ReplaceItem(PopupMenu* owner, int position, PopupMenu* submenu) {
  const MenuItem* old = MenuItemAt(owner, position);
  if (!old) return;
  MenuItem item = *old;
  item.kind = submenu ? MenuItemKind::kPopup : MenuItemKind::kCommand;
  item.submenu = nullptr;
  RemoveMenuItem(owner, position, true);
  item.submenu = submenu;
  InsertMenuItem(owner, position, item);
}

PopupMenu* MakeArcInteriorPopup(bool plural) {
  PopupMenu* popup = CreatePopupMenu();
  if (!popup) return nullptr;
  const int extra = plural ? 1 : 0;
  AppendCommandItem(popup, kArcSectorItemId, CommandText(kArcSectorText + extra));
  AppendCommandItem(popup, kArcSegmentItemId, CommandText(kArcSegmentText + extra));
  return popup;
}

// Doubles every "&" of a name so that it shows as written, cut to the item length.
std::u16string AsItemText(const std::u16string& name) {
  std::u16string text;
  for (char16_t c : name) {
    if (c == u'&') text.push_back(u'&');
    text.push_back(c);
  }
  if (text.size() > static_cast<size_t>(kMenuItemTextLength)) text.resize(kMenuItemTextLength);
  return text;
}

bool IsStandardColour(uint32_t rgb) {
  for (Colorref colour : CustomColours()) {
    if ((colour & 0xFFFFFF) == (rgb & 0xFFFFFF)) return true;
  }
  return false;
}

void ApplyColourState(PopupMenu* menu) {
  const int count = MenuItemCount(menu);
  if (count == 0) return;
  // The swatch of the selection's colour carries the check mark, "Other…" a colour outside the 16.
  for (int i = 0; i < count; ++i) {
    const MenuItem* item = MenuItemAt(menu, i);
    if (item->flags & kMenuItemOwnerDrawn)
      SetMenuItemChecked(menu, i, gState.colourGiven && (item->data & 0xFFFFFF) == gState.colour);
  }
  const bool other = gState.colourGiven && !IsStandardColour(gState.colour);
  if (!(MenuItemAt(menu, count - 1)->flags & kMenuItemOwnerDrawn)) SetMenuItemChecked(menu, count - 1, other);
  // The swatches follow whether the selection carries a colour; a command of the menu (Parametric…, Other…)
  // keeps the state its own rule gave its slot, which a refresh that finds it unchanged does not set again.
  for (int i = 0; i < count; ++i) {
    const MenuItem* item = MenuItemAt(menu, i);
    SlotState slot = {};
    const bool command = !(item->flags & kMenuItemOwnerDrawn) && GetSlotState(SlotOfMenuIdentifier(item->id), &slot);
    SetMenuItemEnabled(menu, i, command ? slot.enabled != 0 : gState.colourEnabled != 0);
  }
}

void NotifySlot(int slot, int textChanged) {
  const CommandSlot* s = CommandSlotAt(slot);
  SlotState state = {};
  if (!s || !GetSlotState(slot, &state)) return;
  if (state.style == MenuTextStyle::kNumberedList) {
    gState.listEnabled = state.enabled;
    if (gState.listInserted > 0) SetNumberedListEnabled(state.enabled);
    return;
  }
  if (s->owner == kToolBarOwner) {
    MenuItemServices().EnableToolBarButton(slot, state.enabled);
    return;
  }
  UpdateMenuItemFromSlot(slot, state.text, state.style, state.enabled, textChanged);
}

void UpdateColourChecks(int someColour, int agreed, uint32_t rgb) {
  UpdateColorMenuChecks(someColour && agreed, rgb, someColour);
}

}  // namespace

const MenuItemServiceOps& MenuItemServices() { return gMenuItemServices.Active(); }
MenuItemServiceOps InstallMenuItemServiceOps(const MenuItemServiceOps& ops) { return gMenuItemServices.Install(ops); }
const MenuItemServiceOps& InstalledMenuItemServiceOps() { return gMenuItemServices.Given(); }

void UpdateMenuItemFromSlot(int slot, int textIndex, int style, int enabled, int textChanged) {
  // An item leaving the Arc Interior style gets its plain entry back before its new text is set.
  if (style != MenuTextStyle::kArcInterior && gState.arcSlot == slot) AttachArcInteriorMenu(slot, textIndex, 0);
  if (style == MenuTextStyle::kArcInterior) AttachArcInteriorMenu(slot, textIndex, 1);
  PopupMenu* owner = nullptr;
  int position = 0;
  if (!FindSlotItem(slot, &owner, &position)) return;
  const MenuItem* item = MenuItemAt(owner, position);
  // A popup bound to a slot (the Text popup) keeps its text; the Arc Interior popup takes the slot's.
  const bool keepsText = item->kind == MenuItemKind::kPopup && gState.arcSlot != slot;
  if (textChanged && !keepsText) {
    const CommandSlot* s = CommandSlotAt(slot);
    uint32_t parameter = s ? s->parameter : 0;
    std::u16string text = FillMenuItemText(textIndex, style, parameter);
    if (s && s->owner == kMenuOwner && style != MenuTextStyle::kArcInterior) {
      const std::u16string label =
          MenuShortcutLabel(kFirstMenuItemId + static_cast<uint32_t>(slot), ShiftCommandState());
      if (!label.empty()) text += u"\t" + label;
    }
    SetMenuItemText(owner, position, text);
  }
  SetMenuItemEnabled(owner, position, enabled != 0);
  SetMenuItemChecked(owner, position, MenuStyleChecks(style) != 0);
}

void AttachArcInteriorMenu(int slot, int textIndex, int attach) {
  if (!attach) {
    if (gState.arcSlot != slot) return;
    PopupMenu* owner = nullptr;
    int position = 0;
    gState.arcSlot = kNoSlot;
    if (FindSlotItem(slot, &owner, &position)) ReplaceItem(owner, position, nullptr);
    return;
  }
  // Only one item at a time carries the popup.
  if (gState.arcSlot != kNoSlot && gState.arcSlot != slot) AttachArcInteriorMenu(gState.arcSlot, 0, 0);
  PopupMenu* owner = nullptr;
  int position = 0;
  if (!FindSlotItem(slot, &owner, &position)) return;
  PopupMenu* popup = MakeArcInteriorPopup(textIndex == kArcInteriorsText);
  if (!popup) return;
  ReplaceItem(owner, position, popup);
  gState.arcSlot = slot;
}

int ArcInteriorSlot() { return gState.arcSlot; }

void RebuildNumberedListMenu(int n) {
  PopupMenu* menu = nullptr;
  int position = 0;
  const int anchored = CustomTransformListAnchor(&menu, &position);
  // Items inserted into a popup since rebuilt went with it.
  if (!anchored || MenuHandleOf(menu) != gState.listMenu) gState.listInserted = 0;
  for (; gState.listInserted > 0; --gState.listInserted) RemoveMenuItem(menu, position, true);
  gState.listItems = 0;
  gState.listMenu = anchored ? MenuHandleOf(menu) : 0;
  if (!anchored || n <= 0) return;
  Sketch* sketch = CurrentSketch();
  if (MenuItemCount(menu) > 0) {
    MenuItem separator;
    separator.kind = MenuItemKind::kSeparator;
    if (InsertMenuItem(menu, position, separator)) ++gState.listInserted;
  }
  for (int i = 0; i < n && i < kNumberedListLimit; ++i) {
    std::u16string text = AsItemText(MenuItemServices().CustomTransformName(sketch, i));
    if (i < kNumberedListAccelerators) text += u"\tCtrl+" + std::u16string(1, static_cast<char16_t>(u'1' + i));
    MenuItem item;
    item.id = kFirstNumberedListId + static_cast<uint32_t>(i);
    item.text = text;
    if (!InsertMenuItem(menu, position + gState.listInserted, item)) break;
    ++gState.listInserted;
    ++gState.listItems;
  }
  SetNumberedListEnabled(gState.listEnabled);
}

void SetNumberedListEnabled(int enabled) {
  gState.listEnabled = enabled ? 1 : 0;
  PopupMenu* menu = MenuFromHandle(gState.listMenu);
  PopupMenu* anchorMenu = nullptr;
  int position = 0;
  if (!menu || !CustomTransformListAnchor(&anchorMenu, &position) || anchorMenu != menu) return;
  for (int i = 0; i < gState.listInserted; ++i) SetMenuItemEnabled(menu, position + i, enabled != 0);
}

int NumberedListItemCount() { return gState.listItems; }

void RunNumberedListItem(int index) {
  if (index < 0 || index >= gState.listItems) return;
  CurrentSketchScope front(ActiveSketch());
  MenuItemServices().ApplyCustomTransform(index);
}

void UpdateColorMenuChecks(int colourGiven, uint32_t rgb, int enabled) {
  gState.colourGiven = colourGiven ? 1 : 0;
  gState.colour = rgb & 0xFFFFFF;
  gState.colourEnabled = enabled ? 1 : 0;
  ApplyColourState(ColourMenu());
  ApplyColourState(ContextColourMenu());
}

struct MenuItemServicesScope::Saved {
  CommandLinkOpsInstaller links{Links()};
  CommandHostServiceOpsInstaller host{HostOps()};
  static CommandLinkOps Links() {
    CommandLinkOps ops = InstalledCommandLinkOps();
    ops.NotifySlotChanged = NotifySlot;
    return ops;
  }
  static CommandHostServiceOps HostOps() {
    CommandHostServiceOps ops = InstalledCommandHostServiceOps();
    ops.UpdateColorMenuChecks = UpdateColourChecks;
    return ops;
  }
};

MenuItemServicesScope::MenuItemServicesScope() : saved_(std::make_unique<Saved>()) { gState = MenuItemState{}; }
MenuItemServicesScope::~MenuItemServicesScope() {
  saved_.reset();
  gState = MenuItemState{};
}
