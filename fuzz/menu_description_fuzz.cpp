// Feeds arbitrary bytes to the menu bar builder as a menu description (as is, and with the built-in
// description's header and trailer around them, so that the records themselves get read), then checks what
// it built: a malformed description leaves the base menu bar, a built one binds every command item to a slot
// of its own popup with identifier 0x9000 + slot, and the built-in description always builds afterwards.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "interact/commands/command_slots.h"
#include "interact/menus/menu_support.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckBound(PopupMenu* menu, int depth, std::set<int>* slotsSeen) {
  Check(depth <= kMaxMenuDepth + 1);
  for (int i = 0; i < MenuItemCount(menu); ++i) {
    const MenuItem* item = MenuItemAt(menu, i);
    if (item->kind == MenuItemKind::kPopup) {
      Check(item->submenu != nullptr && MenuFromHandle(MenuHandleOf(item->submenu)) == item->submenu);
      CheckBound(item->submenu, depth + 1, slotsSeen);
    }
    const int slot = SlotOfMenuIdentifier(item->id);
    if (item->kind != MenuItemKind::kCommand || slot == kNoSlot) continue;
    const CommandSlot* record = CommandSlotAt(slot);
    Check(record != nullptr && record->menuHandle == MenuHandleOf(menu));
    Check(slotsSeen->insert(slot).second);
  }
}

void Build(const uint8_t* data, size_t size) {
  const int result = BuildMenuBar(data, static_cast<uint32_t>(size));
  Check(result == kMenuBuilt || result == kMenuBuiltWithItemsLeftOut || result == kMenuNoSlots ||
        result == kMenuMalformed);
  if (result == kMenuMalformed || result == kMenuNoSlots) {
    Check(MenuItemCount(MenuBar()) == 5);
    return;
  }
  std::set<int> slotsSeen;
  CheckBound(MenuBar(), 0, &slotsSeen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  InitMenuSupport();
  // As is, in a block of exactly its size.
  std::vector<uint8_t> exact(data, data + size);
  Build(exact.empty() ? nullptr : exact.data(), exact.size());
  // As the top record between the built-in header and a trailer that matches it.
  const std::vector<uint8_t>& builtIn = BuiltInMenuDescription();
  std::vector<uint8_t> framed(builtIn.begin(), builtIn.begin() + 6);
  framed.insert(framed.end(), data, data + size);
  const uint16_t trailer =
      static_cast<uint16_t>(builtIn[2] | (builtIn[3] << 8)) + static_cast<uint16_t>(builtIn[4] | (builtIn[5] << 8));
  framed.push_back(static_cast<uint8_t>(trailer & 0xff));
  framed.push_back(static_cast<uint8_t>(trailer >> 8));
  Build(framed.data(), framed.size());
  // The built-in description builds whatever came before.
  Check(BuildMenuBar(builtIn.data(), static_cast<uint32_t>(builtIn.size())) == kMenuBuilt);
  FreeMenuSupport();
  FreeCommandSlots();
  return 0;
}
