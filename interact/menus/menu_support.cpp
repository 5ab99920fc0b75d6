#include "interact/menus/menu_support.h"

#include <QString>
#include <Qt>
#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/menu_item_services.h"
#include "model/sketch_document.h"
#include "render/colour_utils.h"
#include "resources/string_table.h"

namespace {

// --- the description's vocabulary ---
constexpr uint16_t kItemSeparator = 0;
constexpr uint16_t kItemRecord = 1;
constexpr uint16_t kItemCommand = 0x8000;
[[maybe_unused]] constexpr uint16_t kItemLeftOut = 0x2000;
constexpr uint16_t kFirstTitleTag = 1;
constexpr uint16_t kLastTitleTag = 22;
constexpr uint16_t kFirstPayloadTag = 256;
constexpr uint16_t kColourMenuTag = 260;

// Kinds the building treats apart.
constexpr int kTextStyleKind = 97;
constexpr int kTextPaletteKind = 98;
constexpr int kCustomTransformListKind = 137;
constexpr int kSelectParentsKind = 48;
constexpr int kSelectChildrenKind = 49;
constexpr int kPreferencesKind = 79;
constexpr int kPropertiesKind = 80;
constexpr int kThickLineKind = 92;
constexpr int kFirstMarkerEndKind = 139;
constexpr int kLastCheckedMarkerEndKind = 142;
// The kinds the built-in menus do not show, offered by the context menu in this order.
constexpr int kContextOnlyKinds[] = {129, 130, 131, 132, 133, 134, 127, 128, 139, 140, 141, 142, 143, 144};

// Slot owners.
constexpr uint32_t kMenuOwner = 0;
constexpr uint32_t kToolBarOwner = 1;
constexpr uint32_t kTextStyleOwner = 2;

// Texts.
constexpr int kShortcutLetterGroup = 3;
constexpr int kShortcutLetterIndex = 0;
constexpr int kAboutTextIndex = 86;       // group 1: "&About Velmorand…"
constexpr int kTextStyleTextIndex = 190;  // group 1: "Te&xt Style…"
constexpr int kHelpTitleGroup = 24;
constexpr uint32_t kWindowTitleId = 12901;
constexpr uint32_t kCascadeTextId = 12902;
constexpr uint32_t kTileTextId = 12903;
constexpr uint32_t kTextPopupTitleId = 213;
constexpr uint32_t kFirstTextMenuTextId = 21301;
// The Text popup's items: Bold, Italic, Underline, separator, Increase Size, Decrease Size; the main window's
// text style commands.
constexpr uint32_t kTextMenuIds[] = {32882, 32884, 32883, 0, 32892, 32893};
constexpr size_t kMaxItemText = 255;

// The base menu's popups that a description's records are merged into; new top-level menus go after them.
constexpr int kFirstNewTopPosition = 3;

// --- the built-in description, as records ---
struct BuiltInRecord {
  const char* name;
  uint16_t titleTag;
  bool colourMenu;
  // Items: a menu code, kSep for a separator, or kSub + the index of a nested record in the table.
  std::vector<int> items;
};
constexpr int kSep = -1;
constexpr int kSub = 1000;

const std::vector<BuiltInRecord>& BuiltInRecords() {
  static const std::vector<BuiltInRecord> records = {
      {"?", 0, false, {kSub + 1, kSub + 2, kSub + 4, kSub + 8, kSub + 9, kSub + 10, kSub + 11, kSub + 12}},
      {"File", 1, false, {22, 16, kSep, 139, kSep, 17, 18, 89, kSep, 94, kSep, 95, 96, 97, kSep, 15}},
      {"Edit", 2, false, {23, 24, kSep, 98,  99,   100, 101, kSep, kSub + 3, kSep, 46,
                          47, 48, kSep, 138, kSep, 25,  107, kSep, 75,       kSep, 74}},
      {"Action Buttons", 9, false, {49, 50, 51, 90, 118, kSep, 52, 53}},
      {"Display", 3, false, {kSub + 5, kSub + 6, kSub + 7, 87, kSep, 20, 21, kSep, 67,  115, kSep,
                             27,       65,       kSep,     26, 28,   29, 66, kSep, 108, 92,  76}},
      {"Point Style", 22, false, {131, 132, 133, 134}},
      {"Line Style", 14, false, {130, 82, 83, 129, kSep, 127, 81, 128}},
      {"Color", 20, true, {kSep, 91, 106}},
      {"Construct", 4, false, {0, 1, 2, kSep, 3, 64, 63, 4, 5, 6, kSep, 7, 8, 102, 103, kSep, 9, kSep, 19}},
      {"Transform", 5, false, {68, 69, 70, 71, 73, 72, kSep, 10, 11, 12, 13, kSep, 105, kSep, 135, 136, 137}},
      {"Measure", 6, false, {32, 33, 34, 35, 36, 37, 38, 39, 41, 42, 117, kSep, 44, 77, 78, 109, 110, 45}},
      {"Number", 21, false, {111, kSep, 43, kSep, 112, 113, 114, kSep, 93, kSep, 104, 140}},
      {"Graph", 7, false, {54, 55, kSub + 13, kSep, 56, 144, 57, kSep, 141, 58, 142, kSep, 59, 143}},
      {"Graph Form", 10, false, {60, 61, 62, kSep, 116}},
  };
  return records;
}
constexpr uint16_t kBuiltInMenuCount = 13;
constexpr uint16_t kBuiltInSlotCount = 176;

void PutU16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value & 0xff));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

void WriteBuiltInRecord(const std::vector<BuiltInRecord>& records, size_t index, std::vector<uint8_t>* out) {
  const BuiltInRecord& record = records[index];
  const size_t start = out->size();
  PutU16(out, 0);  // the length, filled in below
  PutU16(out, static_cast<uint16_t>(record.items.size()));
  PutU16(out, 0);
  PutU16(out, 0);
  const size_t nameLength = std::strlen(record.name);
  out->insert(out->end(), record.name, record.name + nameLength + 1);
  if (nameLength % 2 == 0) out->push_back(0);
  if (record.titleTag) PutU16(out, record.titleTag);
  if (record.colourMenu) {
    PutU16(out, kColourMenuTag);
    PutU16(out, 0);  // no payload
  }
  PutU16(out, 0);
  for (int item : record.items) {
    if (item == kSep) {
      PutU16(out, kItemSeparator);
    } else if (item >= kSub) {
      PutU16(out, kItemRecord);
      WriteBuiltInRecord(records, static_cast<size_t>(item - kSub), out);
    } else {
      PutU16(out, static_cast<uint16_t>(kItemCommand | item));
    }
  }
  const size_t length = out->size() - start;
  (*out)[start] = static_cast<uint8_t>(length & 0xff);
  (*out)[start + 1] = static_cast<uint8_t>((length >> 8) & 0xff);
}

// --- reading a description: everything is checked before anything is built ---
struct ParsedRecord;
enum class ParsedItemType : uint8_t { kSeparator, kRecord, kCommand, kLeftOut };
struct ParsedItem {
  ParsedItemType type;
  int code;                              // kCommand: the menu code
  std::unique_ptr<ParsedRecord> record;  // kRecord
};
struct ParsedRecord {
  std::u16string title;
  bool colourMenu = false;
  std::vector<ParsedItem> items;
};

class DescriptionReader {
 public:
  DescriptionReader(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}

  bool U16(uint16_t* value) {
    if (!bytes_ || at_ > size_ || size_ - at_ < 2) return false;
    *value = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool Skip(uint32_t n) {
    if (!bytes_ || at_ > size_ || size_ - at_ < n) return false;
    at_ += n;
    return true;
  }
  // The NUL-terminated name and its padding; false when no NUL lies within the bytes.
  bool Name(std::u16string* name) {
    if (!bytes_ || at_ >= size_) return false;
    const auto* start = bytes_ + at_;
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, size_ - at_));
    if (!end) return false;
    const auto length = static_cast<uint32_t>(end - start);
    *name = QString::fromUtf8(reinterpret_cast<const char*>(start), static_cast<qsizetype>(length)).toStdU16String();
    return Skip(length + 1 + (length % 2 == 0 ? 1 : 0));
  }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
  uint32_t at_ = 0;
};

struct ParseCounts {
  int commands = 0;
  int records = 0;
};

bool ParseRecord(DescriptionReader* in, int depth, ParseCounts* counts, ParsedRecord* record) {
  if (depth >= kMaxMenuDepth) return false;
  ++counts->records;
  uint16_t length = 0, count = 0;
  if (!in->U16(&length) || !in->U16(&count) || !in->Skip(4)) return false;
  if (!in->Name(&record->title)) return false;
  for (;;) {
    uint16_t tag = 0;
    if (!in->U16(&tag)) return false;
    if (tag == 0) break;
    if (tag >= kFirstTitleTag && tag <= kLastTitleTag) {
      record->title = GroupString(kMenuTitleGroup, tag - 1);
    } else if (tag >= kFirstPayloadTag) {
      uint16_t payload = 0;
      if (!in->U16(&payload) || !in->Skip(payload)) return false;
      if (tag == kColourMenuTag) record->colourMenu = true;
    }
  }
  record->items.reserve(std::min<int>(count, 256));
  for (int i = 0; i < count; ++i) {
    uint16_t value = 0;
    if (!in->U16(&value)) return false;
    ParsedItem item{ParsedItemType::kLeftOut, 0, nullptr};
    if (value == kItemSeparator) {
      item.type = ParsedItemType::kSeparator;
    } else if (value == kItemRecord) {
      item.type = ParsedItemType::kRecord;
      item.record = std::make_unique<ParsedRecord>();
      if (!ParseRecord(in, depth + 1, counts, item.record.get())) return false;
    } else if (value & kItemCommand) {
      item.type = ParsedItemType::kCommand;
      item.code = value & 0x7fff;
      ++counts->commands;
    }
    // Values with kItemLeftOut, and any other value, are items left out.
    record->items.push_back(std::move(item));
  }
  return true;
}

// The description's slot count and top record; false when it is malformed.
bool ParseDescription(const uint8_t* bytes, uint32_t size, int* slotCount, ParsedRecord* top) {
  DescriptionReader in(bytes, size);
  uint16_t zero = 0, menus = 0, slotsAsked = 0, trailer = 0;
  if (!in.U16(&zero) || !in.U16(&menus) || !in.U16(&slotsAsked)) return false;
  if (slotsAsked > kMaxMenuSlots) return false;
  ParseCounts counts;
  if (!ParseRecord(&in, 0, &counts, top)) return false;
  if (!in.U16(&trailer) || trailer != static_cast<uint16_t>(menus + slotsAsked)) return false;
  if (counts.commands > slotsAsked) return false;
  *slotCount = slotsAsked;
  return true;
}

// --- run-time state ---
enum class MenuSource : uint8_t { kNone, kBuiltIn, kLoaded, kDocument };

struct MenuSupportState {
  PopupMenu* bar = nullptr;
  PopupMenu* colourMenu = nullptr;         // a popup of the bar
  PopupMenu* contextColourMenu = nullptr;  // owned here
  PopupMenu* extraPopup = nullptr;         // owned here: the context menu's kinds the menus do not show
  PopupMenu* transformListMenu = nullptr;
  int transformListPosition = -1;
  std::vector<MenuShortcut> shortcuts;
  std::vector<MenuAccelerator> frameAccelerators;
  std::vector<MenuAccelerator> accelerators;
  std::vector<uint8_t> loadedDescription;
  MenuSource inForce = MenuSource::kNone;
  std::vector<uint8_t> inForceBytes;  // the description in force when it came from a document
  bool sawTextStyle = false;
  int result = kMenuBuilt;
};
MenuSupportState gMenus;

std::u16string ResourceText(uint32_t id) { return std::u16string(FindResourceString(id)); }

void LoadBaseMenu(PopupMenu* bar) {
  for (int title = 0; title < 3; ++title) {
    PopupMenu* popup = CreatePopupMenu();
    if (!popup) continue;
    AppendSeparator(popup);
    AppendSubmenuItem(bar, popup, GroupString(kMenuTitleGroup, title));
  }
  if (PopupMenu* window = CreatePopupMenu()) {
    AppendCommandItem(window, kWindowCascadeId, ResourceText(kCascadeTextId));
    AppendCommandItem(window, kWindowTileId, ResourceText(kTileTextId));
    AppendSubmenuItem(bar, window, ResourceText(kWindowTitleId));
  }
  if (PopupMenu* help = CreatePopupMenu()) {
    AppendSeparator(help);
    AppendCommandItem(help, kAppAboutId, GroupString(kCommandTextGroup, kAboutTextIndex));
    AppendSubmenuItem(bar, help, GroupString(kHelpTitleGroup, 0));
  }
}

// Puts the bar back to the base menu: everything a build inserted goes.
void RestoreBaseMenu() {
  gMenus.colourMenu = nullptr;
  DestroyPopupMenu(gMenus.contextColourMenu);
  gMenus.contextColourMenu = nullptr;
  DestroyPopupMenu(gMenus.extraPopup);
  gMenus.extraPopup = nullptr;
  gMenus.transformListMenu = nullptr;
  gMenus.transformListPosition = -1;
  gMenus.shortcuts.clear();
  gMenus.accelerators = gMenus.frameAccelerators;
  gMenus.sawTextStyle = false;
  if (!gMenus.bar) return;
  std::vector<MenuItem> items;
  items.swap(gMenus.bar->items);
  for (MenuItem& item : items) DestroyPopupMenu(item.submenu);
  LoadBaseMenu(gMenus.bar);
  NotifyMenuChanged(gMenus.bar);
}

// --- shortcuts ---
bool IsAltCharacter(char16_t c) {
  switch (c) {
    case u'=':
    case u'?':
    case u'/':
    case u'`':
    case u'+':
    case u'-':
    case u']':
    case u'[':
      return true;
    default:
      return false;
  }
}

bool IsArrow(char16_t c) { return c >= kArrowLeft && c <= kArrowDown; }

char16_t ShortcutCharacterOfKind(int kind) {
  if (kind == kSelectParentsKind) return kArrowUp;
  if (kind == kSelectChildrenKind) return kArrowDown;
  const std::u16string letters = GroupString(kShortcutLetterGroup, kShortcutLetterIndex);
  if (kind < 0 || kind >= static_cast<int>(letters.size()) || letters[kind] == u' ') return 0;
  return letters[kind];
}

void AddShortcut(uint32_t id, int kind) {
  const char16_t c = ShortcutCharacterOfKind(kind);
  if (!c) return;
  MenuShortcut entry{id, c, false, false, false, false, false};
  if (c >= u'A' && c <= u'Z') {
    entry.ctrl = true;
  } else if (c >= u'a' && c <= u'z') {
    entry.ctrl = entry.shift = true;
  } else if (IsAltCharacter(c) || IsArrow(c)) {
    entry.alt = true;
  }
  const int category = CommandKindCategory(kind);
  entry.hasShiftVariant = category >= 5 && category <= 7;
  gMenus.shortcuts.push_back(entry);
  if (entry.hasShiftVariant) {
    MenuShortcut variant = entry;
    variant.shift = !entry.shift;
    variant.isShiftVariant = true;
    gMenus.shortcuts.push_back(variant);
  }
}

std::u16string LabelOf(const MenuShortcut& entry) {
  const char16_t c = entry.character;
  if (IsArrow(c)) {
    static const char16_t* const kArrowNames[] = {u"Left", u"Up", u"Right", u"Down"};
    return std::u16string(u"Alt+") + kArrowNames[c - kArrowLeft];
  }
  if (entry.alt) return std::u16string(u"Alt+") + c;
  if (c == u'8') return u"Del";
  const char16_t upper = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  if ((c >= u'a' && c <= u'z') || entry.isShiftVariant) return std::u16string(u"Shift+Ctrl+") + upper;
  return std::u16string(u"Ctrl+") + c;
}

void PutAccelerator(std::vector<MenuAccelerator>* table, int key, uint32_t modifiers, uint32_t id) {
  for (MenuAccelerator& accelerator : *table) {
    if (accelerator.key == key && accelerator.modifiers == modifiers) {
      accelerator.id = id;
      return;
    }
  }
  table->push_back({key, modifiers, id});
}

void MergeMenuAccelerators() {
  std::vector<MenuAccelerator> table = gMenus.frameAccelerators;
  // Ctrl+1 to Ctrl+9 run the first nine items of the Transform menu's numbered list.
  for (int i = 0; i < kNumberedListAccelerators; ++i)
    PutAccelerator(&table, Qt::Key_1 + i, Qt::ControlModifier, kFirstNumberedListId + static_cast<uint32_t>(i));
  for (const MenuShortcut& entry : gMenus.shortcuts) {
    const char16_t c = entry.character;
    if (c == u'8') {
      PutAccelerator(&table, Qt::Key_Delete, Qt::ControlModifier, entry.id);
    } else if (c >= u'A' && c <= u'Z') {
      uint32_t modifiers = Qt::ControlModifier;
      if (entry.isShiftVariant) modifiers |= Qt::ShiftModifier;
      PutAccelerator(&table, Qt::Key_A + (c - u'A'), modifiers, entry.id);
    } else if (IsArrow(c)) {
      static constexpr int kArrowKeys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
      PutAccelerator(&table, kArrowKeys[c - kArrowLeft], Qt::AltModifier, entry.id);
    } else if ((entry.alt && IsAltCharacter(c)) || (c >= u'a' && c <= u'z')) {
      // Found by the frame's key handling instead (FindMenuShortcutByKey, FindMenuShortcutByLetter).
    } else {
      PutAccelerator(&table, c, Qt::ControlModifier, entry.id);
    }
  }
  gMenus.accelerators = std::move(table);
}

// --- building ---
std::u16string InitialItemText(int kind, uint32_t id) {
  std::u16string text;
  const int handler = CommandKindUpdateHandler(kind);
  if (handler == UpdateHandler::kPackedText || handler == UpdateHandler::kCurrentSketchPackedText)
    text = GroupString(kCommandTextGroup, PackedTextIndex(CommandKindWord(kind)));
  const std::u16string label = MenuShortcutLabel(id, ShiftCommandState());
  if (!label.empty()) text += u'\t' + label;
  return text;
}

PopupMenu* MakeTextPopup() {
  PopupMenu* popup = CreatePopupMenu();
  if (!popup) return nullptr;
  for (size_t i = 0; i < std::size(kTextMenuIds); ++i) {
    if (kTextMenuIds[i] == 0)
      AppendSeparator(popup);
    else
      AppendCommandItem(popup, kTextMenuIds[i],
                        ResourceText(kFirstTextMenuTextId + static_cast<uint32_t>(i) - (i > 3 ? 1 : 0)));
  }
  return popup;
}

PopupMenu* MakeColourSwatches() {
  PopupMenu* popup = CreatePopupMenu();
  if (!popup) return nullptr;
  const auto& colours = CustomColours();
  for (int i = 0; i < kColourItemCount; ++i) {
    MenuItem swatch;
    swatch.id = kFirstColourItemId + static_cast<uint32_t>(i);
    swatch.flags = kMenuItemOwnerDrawn;
    swatch.data = colours[static_cast<size_t>(i)];
    InsertMenuItem(popup, -1, swatch);
  }
  return popup;
}

// A command item: bound to a slot and inserted (the custom-transform list only binds); false when nothing
// could be inserted.
bool AddCommandItem(PopupMenu* menu, int code) {
  int kind = kNoCommandKind;
  if (!KindOfMenuCode(code, &kind)) {
    gMenus.result = kMenuBuiltWithItemsLeftOut;
    return true;
  }
  const int position = MenuItemCount(menu);
  if (kind == kCustomTransformListKind) {
    if (BindCommandSlot(kMenuOwner, MenuHandleOf(menu), static_cast<uint32_t>(position), kind) == kNoSlot) return false;
    gMenus.transformListMenu = menu;
    gMenus.transformListPosition = position;
    return true;
  }
  const uint32_t owner = kind == kTextStyleKind ? kTextStyleOwner : kMenuOwner;
  const int slot = BindCommandSlot(owner, MenuHandleOf(menu), static_cast<uint32_t>(position), kind);
  if (slot == kNoSlot) return false;
  const uint32_t id = kFirstMenuItemId + static_cast<uint32_t>(slot);
  AddShortcut(id, kind);
  if (kind == kTextStyleKind || kind == kTextPaletteKind) gMenus.sawTextStyle = true;
  if (kind == kTextStyleKind) {
    PopupMenu* text = MakeTextPopup();
    if (!text) return false;
    if (!AppendSubmenuItem(menu, text, ResourceText(kTextPopupTitleId), id)) {
      DestroyPopupMenu(text);
      return false;
    }
    return true;
  }
  return AppendCommandItem(menu, id, InitialItemText(kind, id)) != 0;
}

// Fills a popup with a record's items; false when an insertion failed (the parent then stops inserting).
bool FillPopup(PopupMenu* menu, const ParsedRecord& record) {
  bool inserting = true;
  for (const ParsedItem& item : record.items) {
    switch (item.type) {
      case ParsedItemType::kSeparator:
        if (inserting) inserting = AppendSeparator(menu) != 0;
        break;
      case ParsedItemType::kLeftOut:
        gMenus.result = kMenuBuiltWithItemsLeftOut;
        break;
      case ParsedItemType::kCommand:
        if (inserting) {
          inserting = AddCommandItem(menu, item.code);
        } else {
          int kind = kNoCommandKind;
          if (!KindOfMenuCode(item.code, &kind)) gMenus.result = kMenuBuiltWithItemsLeftOut;
        }
        break;
      case ParsedItemType::kRecord: {
        if (!inserting) break;
        const ParsedRecord& nested = *item.record;
        const int found = FindMenuItemByText(menu, nested.title);
        MenuItem* existing = MenuItemAt(menu, found);
        PopupMenu* popup = existing && existing->kind == MenuItemKind::kPopup ? existing->submenu : nullptr;
        if (!popup) {
          popup = nested.colourMenu && !gMenus.colourMenu ? MakeColourSwatches() : CreatePopupMenu();
          if (!popup || !AppendSubmenuItem(menu, popup, nested.title)) {
            DestroyPopupMenu(popup);
            inserting = false;
            break;
          }
          if (nested.colourMenu && !gMenus.colourMenu) {
            gMenus.colourMenu = popup;
            gMenus.contextColourMenu = MakeColourSwatches();
          }
        }
        inserting = FillPopup(popup, nested);
        break;
      }
    }
  }
  return inserting;
}

void FillBar(const ParsedRecord& top) {
  PopupMenu* bar = gMenus.bar;
  int nextTop = kFirstNewTopPosition;
  for (const ParsedItem& item : top.items) {
    if (item.type == ParsedItemType::kLeftOut) {
      gMenus.result = kMenuBuiltWithItemsLeftOut;
      continue;
    }
    if (item.type != ParsedItemType::kRecord) continue;  // the bar holds menus only
    const ParsedRecord& record = *item.record;
    const int found = FindMenuItemByText(bar, record.title);
    MenuItem* existing = MenuItemAt(bar, found);
    PopupMenu* popup = existing && existing->kind == MenuItemKind::kPopup ? existing->submenu : nullptr;
    if (popup) {
      if (popup->items.size() == 1 && popup->items[0].kind == MenuItemKind::kSeparator) RemoveMenuItem(popup, 0, true);
    } else {
      const bool colour = record.colourMenu && !gMenus.colourMenu;
      popup = colour ? MakeColourSwatches() : CreatePopupMenu();
      MenuItem entry;
      entry.kind = MenuItemKind::kPopup;
      entry.text = record.title;
      entry.submenu = popup;
      if (!popup || !InsertMenuItem(bar, nextTop, entry)) {
        DestroyPopupMenu(popup);
        continue;
      }
      ++nextTop;
      if (colour) {
        gMenus.colourMenu = popup;
        gMenus.contextColourMenu = MakeColourSwatches();
      }
    }
    FillPopup(popup, record);
  }
}

// --- actions the menus run ---
ResultCode CloseWindowAction(uint32_t) {
  Host().CloseActiveWindow();
  return kResultOk;
}
// The main window's print commands.
constexpr uint32_t kPrintCommand = 57607;
constexpr uint32_t kPrintPreviewCommand = 57609;
constexpr uint32_t kPrintSetupCommand = 57606;

ResultCode PrintAction(uint32_t) {
  Host().SendMainWindowCommand(kPrintCommand);
  return kResultOk;
}
ResultCode PrintPreviewAction(uint32_t) {
  Host().SendMainWindowCommand(kPrintPreviewCommand);
  return kResultOk;
}
ResultCode PageSetupAction(uint32_t) {
  Host().SendMainWindowCommand(kPrintSetupCommand);
  return kResultOk;
}

}  // namespace

// --- start and end ---
void InitMenuSupport() {
  if (gMenus.bar) return;
  gMenus.bar = CreatePopupMenu();
  if (gMenus.bar) LoadBaseMenu(gMenus.bar);
  gMenus.accelerators = gMenus.frameAccelerators;
  gMenus.inForce = MenuSource::kNone;
}

void FreeMenuSupport() {
  RestoreBaseMenu();
  DestroyPopupMenu(gMenus.bar);
  gMenus = MenuSupportState{};
}

PopupMenu* MenuBar() { return gMenus.bar; }

// --- building ---
const std::vector<uint8_t>& BuiltInMenuDescription() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    PutU16(&out, 0);
    PutU16(&out, kBuiltInMenuCount);
    PutU16(&out, kBuiltInSlotCount);
    WriteBuiltInRecord(BuiltInRecords(), 0, &out);
    PutU16(&out, kBuiltInMenuCount + kBuiltInSlotCount);
    return out;
  }();
  return bytes;
}

int BuildMenuBar(const uint8_t* bytes, uint32_t size) {
  InitMenuSupport();
  int slotCount = 0;
  ParsedRecord top;
  const bool wellFormed = ParseDescription(bytes, size, &slotCount, &top);
  FreeCommandSlots();
  RestoreBaseMenu();
  if (!wellFormed) {
    gMenus.inForce = MenuSource::kNone;
    return kMenuMalformed;
  }
  if (!AllocateCommandSlots(slotCount)) {
    gMenus.inForce = MenuSource::kNone;
    return kMenuNoSlots;
  }
  gMenus.result = kMenuBuilt;
  FillBar(top);
  MergeMenuAccelerators();
  if (gMenus.sawTextStyle) BindCommandSlot(kToolBarOwner, 0, 0, kTextStyleKind);
  NotifyMenuChanged(gMenus.bar);
  return gMenus.result;
}

void SetLoadedMenuDescription(const std::vector<uint8_t>& bytes) { gMenus.loadedDescription = bytes; }

int BuiltInMenusInForce() { return gMenus.inForce == MenuSource::kBuiltIn ? 1 : 0; }

int ApplyMenuDescription(SketchDocument* document) {
  struct Candidate {
    MenuSource source;
    const uint8_t* bytes;
    uint32_t size;
  };
  Candidate candidates[3];
  int count = 0;
  uint32_t documentSize = 0;
  if (const uint8_t* bytes = document ? FirstDocumentMenu(document, &documentSize) : nullptr)
    candidates[count++] = {MenuSource::kDocument, bytes, documentSize};
  if (!gMenus.loadedDescription.empty())
    candidates[count++] = {MenuSource::kLoaded, gMenus.loadedDescription.data(),
                           static_cast<uint32_t>(gMenus.loadedDescription.size())};
  const std::vector<uint8_t>& builtIn = BuiltInMenuDescription();
  candidates[count++] = {MenuSource::kBuiltIn, builtIn.data(), static_cast<uint32_t>(builtIn.size())};
  int result = kMenuMalformed;
  for (int i = 0; i < count; ++i) {
    const Candidate& c = candidates[i];
    if (c.source == gMenus.inForce &&
        (c.source != MenuSource::kDocument ||
         (gMenus.inForceBytes.size() == c.size && std::equal(c.bytes, c.bytes + c.size, gMenus.inForceBytes.begin()))))
      return kMenuAlreadyInForce;
    result = BuildMenuBar(c.bytes, c.size);
    if (result <= kMenuBuiltWithItemsLeftOut) {
      gMenus.inForce = c.source;
      if (c.source == MenuSource::kDocument)
        gMenus.inForceBytes.assign(c.bytes, c.bytes + c.size);
      else
        gMenus.inForceBytes.clear();
      return result;
    }
  }
  return result;
}

// --- the built menus ---
PopupMenu* ColourMenu() { return gMenus.colourMenu; }
PopupMenu* ContextColourMenu() { return gMenus.contextColourMenu; }

int CustomTransformListAnchor(PopupMenu** menu, int* position) {
  if (!gMenus.transformListMenu) return 0;
  if (menu) *menu = gMenus.transformListMenu;
  if (position) *position = gMenus.transformListPosition;
  return 1;
}

std::u16string MenuShortcutLabel(uint32_t id, int shiftHeld) {
  const MenuShortcut* chosen = nullptr;
  for (const MenuShortcut& entry : gMenus.shortcuts) {
    if (entry.id != id) continue;
    if (!entry.hasShiftVariant || entry.shift == (shiftHeld != 0)) {
      chosen = &entry;
      break;
    }
  }
  return chosen ? LabelOf(*chosen) : std::u16string();
}

void SetFrameAccelerators(const std::vector<MenuAccelerator>& accelerators) {
  gMenus.frameAccelerators = accelerators;
  MergeMenuAccelerators();
}

const std::vector<MenuAccelerator>& MenuAccelerators() { return gMenus.accelerators; }

uint32_t FindMenuShortcutByLetter(int letter, int shiftHeld) {
  if (letter < 'A' || letter > 'Z') return 0;
  const char16_t wanted = shiftHeld ? static_cast<char16_t>(letter - 'A' + 'a') : static_cast<char16_t>(letter);
  for (auto it = gMenus.shortcuts.rbegin(); it != gMenus.shortcuts.rend(); ++it)
    if (it->character == wanted && it->ctrl && it->shift == (shiftHeld != 0)) return it->id;
  return 0;
}

uint32_t FindMenuShortcutByKey(int key) {
  for (const MenuShortcut& entry : gMenus.shortcuts)
    if (entry.alt && entry.character == key) return entry.id;
  return 0;
}

// --- items ---
int AppendMenuItemText(PopupMenu* menu, uint32_t flags, uint32_t id, const std::u16string& text) {
  if (!menu) return 0;
  std::u16string doubled;
  for (char16_t c : text) {
    doubled += c;
    if (c == u'&') doubled += u'&';
  }
  if (doubled.size() > kMaxItemText) doubled.resize(kMaxItemText);
  MenuItem item;
  item.id = id;
  item.text = std::move(doubled);
  item.flags = flags;
  return InsertMenuItem(menu, -1, item);
}

int SlotOfMenuIdentifier(uint32_t id) {
  const auto slot = static_cast<uint16_t>(id + 0x7000);
  return slot <= kLastSlotIndex ? slot : kNoSlot;
}

// --- the context menu ---
namespace {

struct ContextBuild {
  PopupMenu* menu = nullptr;
  std::vector<int> boundSlots;  // bound for the menu's lifetime
  int restKind = -1;
  int restPosition = -1;
  const PopupMenu* lastSource = nullptr;
  bool separatorNext = false;
};

int KindOfItem(const MenuItem& item) {
  if (item.kind != MenuItemKind::kCommand) return -1;
  const int slot = SlotOfMenuIdentifier(item.id);
  return slot == kNoSlot ? -1 : SlotKind(slot);
}

// The kind to rest the pointer on: Preferences or Properties, or a checked marker end.
void FindRestKind(const PopupMenu* menu, int* restKind) {
  for (const MenuItem& item : menu->items) {
    if (item.submenu) FindRestKind(item.submenu, restKind);
    const int kind = KindOfItem(item);
    if (kind == kPreferencesKind || kind == kPropertiesKind ||
        (item.checked && kind >= kFirstMarkerEndKind && kind <= kLastCheckedMarkerEndKind))
      *restKind = kind;
  }
}

// The colour menu as a submenu of the context menu: the swatches of its context copy, then the colour
// menu's own command items bound anew, enabled or greyed as the colour menu was last set.
void CopyColourMenu(ContextBuild* build, const std::u16string& title) {
  PopupMenu* copy = CreatePopupMenu();
  if (!copy) return;
  auto copyItem = [&](const MenuItem& item) {
    MenuItem entry = item;
    entry.submenu = nullptr;
    if (item.kind == MenuItemKind::kCommand && item.id >= kFirstMenuItemId) {
      const int kind = KindOfItem(item);
      const int slot =
          kind >= 0 ? BindCommandSlot(kMenuOwner, MenuHandleOf(copy), static_cast<uint32_t>(MenuItemCount(copy)), kind)
                    : kNoSlot;
      if (slot == kNoSlot) return;
      build->boundSlots.push_back(slot);
      entry.id = kFirstMenuItemId + static_cast<uint32_t>(slot);
    }
    InsertMenuItem(copy, -1, entry);
  };
  if (gMenus.contextColourMenu)
    for (const MenuItem& item : gMenus.contextColourMenu->items) copyItem(item);
  for (const MenuItem& item : gMenus.colourMenu->items)
    if (item.kind != MenuItemKind::kPopup && !(item.flags & kMenuItemOwnerDrawn)) copyItem(item);
  if (!AppendSubmenuItem(build->menu, copy, title)) DestroyPopupMenu(copy);
}

// Whether an item is the Text popup, which stands for the Text Style command of its slot.
bool IsTextStylePopup(const MenuItem& item) {
  if (item.kind != MenuItemKind::kPopup || item.id < kFirstMenuItemId) return false;
  const int slot = SlotOfMenuIdentifier(item.id);
  return slot != kNoSlot && SlotKind(slot) == kTextStyleKind;
}

void CopyPopup(ContextBuild* build, const PopupMenu* source, int objectClick, int emptySpaceClick) {
  for (const MenuItem& item : source->items) {
    const bool textStyle = IsTextStylePopup(item);
    if (item.kind == MenuItemKind::kPopup && !textStyle) {
      if (item.submenu == gMenus.colourMenu) {
        if (objectClick) {
          if (!build->menu->items.empty()) AppendSeparator(build->menu);
          CopyColourMenu(build, item.text);
          build->lastSource = source;
        }
        continue;
      }
      CopyPopup(build, item.submenu, objectClick, emptySpaceClick);
      continue;
    }
    if ((item.kind != MenuItemKind::kCommand && !textStyle) || !item.enabled) continue;
    const int slot = SlotOfMenuIdentifier(item.id);
    if (slot == kNoSlot || item.id < kFirstMenuItemId || !IsSlotInContextMenu(slot, emptySpaceClick, objectClick))
      continue;
    const int kind = SlotKind(slot);
    if (!build->menu->items.empty() && (build->separatorNext || build->lastSource != source))
      AppendSeparator(build->menu);
    const int position = MenuItemCount(build->menu);
    const int copySlot = BindCommandSlot(kMenuOwner, MenuHandleOf(build->menu), static_cast<uint32_t>(position), kind);
    if (copySlot == kNoSlot) continue;
    build->boundSlots.push_back(copySlot);
    MenuItem entry = item;
    entry.id = kFirstMenuItemId + static_cast<uint32_t>(copySlot);
    if (textStyle) {
      // The Text popup is offered as the command itself, a plain item with the kind's text.
      entry.kind = MenuItemKind::kCommand;
      entry.submenu = nullptr;
      entry.text = GroupString(kCommandTextGroup, kTextStyleTextIndex);
    }
    InsertMenuItem(build->menu, -1, entry);
    if (kind == build->restKind && build->restPosition < 0) build->restPosition = position;
    build->lastSource = source;
    build->separatorNext = kind == kThickLineKind || kind == kLastCheckedMarkerEndKind;
  }
}

void BuildExtraPopup() {
  if (gMenus.extraPopup) return;
  gMenus.extraPopup = CreatePopupMenu();
  if (!gMenus.extraPopup) return;
  for (int kind : kContextOnlyKinds) {
    if (FindSlotOfKind(kind) != kNoSlot) continue;
    const int slot = BindCommandSlot(kMenuOwner, MenuHandleOf(gMenus.extraPopup),
                                     static_cast<uint32_t>(MenuItemCount(gMenus.extraPopup)), kind);
    if (slot == kNoSlot) continue;
    const uint32_t id = kFirstMenuItemId + static_cast<uint32_t>(slot);
    AppendCommandItem(gMenus.extraPopup, id, InitialItemText(kind, id));
  }
}

}  // namespace

int ShowContextMenu(int objectClick, int emptySpaceClick) {
  if (!gMenus.bar) return 0;
  BuildExtraPopup();
  FlushCommandRefresh();
  ContextBuild build;
  build.menu = CreatePopupMenu();
  if (!build.menu) return 0;
  FindRestKind(gMenus.bar, &build.restKind);
  if (gMenus.extraPopup) FindRestKind(gMenus.extraPopup, &build.restKind);
  for (const MenuItem& item : gMenus.bar->items)
    if (item.submenu) CopyPopup(&build, item.submenu, objectClick, emptySpaceClick);
  if (gMenus.extraPopup) CopyPopup(&build, gMenus.extraPopup, objectClick, emptySpaceClick);
  int chosen = 0;
  if (!build.menu->items.empty()) {
    build.menu->restPosition = build.restPosition;
    const uint32_t pointer = Host().GetCursorInSketch();
    const auto x = static_cast<int16_t>(pointer & 0xffff), y = static_cast<int16_t>(pointer >> 16);
    const uint32_t at = static_cast<uint16_t>(x - 1) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    uint32_t command = 0;
    if (Host().TrackPopupMenuAtSketchPoint(build.menu, at, &command) && command != 0) {
      chosen = 1;
      const int slot = SlotOfMenuIdentifier(command);
      if (command >= kFirstMenuItemId && slot != kNoSlot)
        RunMenuItemSlot(static_cast<uint16_t>(slot));
      else
        Host().SendMainWindowCommand(command);
    }
  }
  DestroyPopupMenu(build.menu);
  for (auto it = build.boundSlots.rbegin(); it != build.boundSlots.rend(); ++it) UnbindCommandSlot(*it);
  return chosen;
}

// --- installation ---
MenuSupportScope::MenuSupportScope() {
  InitMenuSupport();
  actions_.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kClose, CloseWindowAction));
  actions_.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kPrint, PrintAction));
  actions_.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kPrintPreview, PrintPreviewAction));
  actions_.push_back(std::make_unique<CommandActionRegistrar>(CommandActionIndex::kPageSetup, PageSetupAction));
}

MenuSupportScope::~MenuSupportScope() {
  while (!actions_.empty()) actions_.pop_back();
  FreeMenuSupport();
}
