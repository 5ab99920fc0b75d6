/*
 * Keeps the toolbox as a flat array of 16-bit words, four to an item: a header, then the root
 * group, with each group followed directly by its entries. Outside callers name a button by (g,
 * i), both counted from 1 over shown entries, with g 0 for the root. Installing a layout validates
 * it, selects the arrow and then presses the default button. Presses go through one function that
 * selects the tool first and records the pressed address only if that succeeds, and the queries
 * read the same words back.
 */
#include "interact/tools/toolbox.h"

#include "foundation/host_services.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "model/sketch.h"

namespace {

// Header words.
constexpr size_t kHeaderDefault = 1;
constexpr size_t kHeaderPressedGroup = 2;
constexpr size_t kHeaderPressedItem = 3;
// Item words.
constexpr size_t kItemType = 0;
// The tool type for a tool, the number of entries for a group, the custom index for a custom tool.
constexpr size_t kItemValue = 1;
// For a group, the number of its shown entries; for a tool, any non-zero value means shown.
// Validation writes it, so what a supplied layout holds here does not matter.
constexpr size_t kItemShown = 2;
// For a group, the position from 1 among its shown entries of the one last pressed.
constexpr size_t kItemCurrent = 3;
constexpr size_t kWordsPerItem = 4;
constexpr size_t kRootItem = 1;
constexpr uint16_t kMinGroupEntries = 2;
constexpr uint16_t kMaxGroupEntries = 100;

// The built-in layout: header, the root group of nine entries and the entries of its three groups.
constexpr uint16_t kDefaultLayout[] = {
    0, 3,  0, 0,  // header: the default item is the first arrow
    2, 9,  0, 0,  // root
    2, 3,  0, 0,  // arrow variants
    1, 1,  0, 0,  //
    1, 2,  0, 0,  //
    1, 3,  0, 0,  //
    1, 4,  0, 0,  // point
    1, 5,  0, 0,  // compass
    2, 3,  0, 0,  // straight objects
    1, 6,  0, 0,  //
    1, 7,  0, 0,  //
    1, 8,  0, 0,  //
    2, 3,  0, 0,  // polygon variants
    1, 11, 0, 0,  //
    1, 10, 0, 0,  //
    1, 9,  0, 0,  //
    1, 13, 0, 0,  // text
    1, 17, 0, 0,  // marker
    1, 12, 0, 0,  // Information
    1, 14, 0, 0,  // custom tools
};
// Twenty items of four two-byte words make 160 bytes; adding or removing an item means changing
// this number and the entry count of its group.
static_assert(sizeof(kDefaultLayout) == 160);

// The layout the program runs with.
std::unique_ptr<ToolboxLayout> gInstalled;

// A view over the words of one layout that owns nothing and does not check indexes, so apart from
// validation it needs a layout that has passed ValidateLayout. Item 0 is the header, which lets
// the lookups use 0 for "no item".
class Items {
 public:
  explicit Items(std::vector<uint16_t>& words) : words_(words) {}
  size_t count() const { return words_.size() / kWordsPerItem; }
  uint16_t& at(size_t item, size_t word) { return words_[item * kWordsPerItem + word]; }
  uint16_t& header(size_t word) { return words_[word]; }

  bool IsShown(size_t item) {
    const uint16_t type = at(item, kItemType);
    return (type == ToolboxItem::kTool || type == ToolboxItem::kGroup) && at(item, kItemShown) != 0;
  }
  // The item after an item and all its entries (valid layouts only).
  size_t Next(size_t item) {
    // In the built-in layout Next(2) starts at item 3, steps over the three arrows and returns 6,
    // the point tool.
    if (at(item, kItemType) != ToolboxItem::kGroup) return item + 1;
    size_t entry = item + 1;
    for (uint16_t n = 0; n < at(item, kItemValue); ++n) entry = Next(entry);
    return entry;
  }
  // The item at shown position i (1-based) of a group; 0 when there is none.
  size_t ShownEntry(size_t group, int i) {
    if (i < 1) return 0;
    size_t entry = group + 1;
    int position = 0;
    for (uint16_t n = 0; n < at(group, kItemValue); ++n) {
      // A hidden entry takes no position but must still be stepped over with everything in it. In
      // the built-in layout position 4 of the root is item 8, because the three arrows inside item
      // 2 are not counted.
      if (IsShown(entry) && ++position == i) return entry;
      entry = Next(entry);
    }
    return 0;
  }
  // The group item of address g; 0 when g names no shown group.
  size_t Group(int g) {
    if (g == 0) return kRootItem;
    const size_t item = ShownEntry(kRootItem, g);
    return item && at(item, kItemType) == ToolboxItem::kGroup ? item : 0;
  }
  // The item of address (g, i); 0 when none.
  size_t Button(int g, int i) {
    const size_t group = Group(g);
    return group ? ShownEntry(group, i) : 0;
  }
  // The item a button shows: its own, or for a group its current entry's.
  size_t Face(size_t item) {
    // Groups may nest, so this descends until it meets an item that is no group. If the remembered
    // position no longer names a shown entry, the first shown one stands in, and a group with none
    // yields 0, which ends the loop.
    while (item && at(item, kItemType) == ToolboxItem::kGroup) {
      size_t entry = ShownEntry(item, at(item, kItemCurrent));
      if (!entry) entry = ShownEntry(item, 1);
      item = entry;
    }
    return item;
  }
  int32_t ToolTypeOf(size_t item) {
    const size_t face = Face(item);
    if (!face) return 0;
    return at(face, kItemType) == ToolboxItem::kCustomTool ? ToolType::kCustomTool : int32_t(at(face, kItemValue));
  }

 private:
  std::vector<uint16_t>& words_;
};

bool ToolTypeShown(uint16_t type) {
  return (type >= ToolType::kArrowTranslate && type <= ToolType::kCustomToolsButton) || type == ToolType::kMarker;
}

struct Validation {
  Items items;
  bool dropped = false;
};

// Validates the group at *item and moves *item past it and its entries.
ResultCode ValidateGroup(Validation* v, size_t* item) {
  Items& items = v->items;
  const size_t group = *item;
  if (group >= items.count() || items.at(group, kItemType) != ToolboxItem::kGroup) return kResultBadToolboxLayout;
  const uint16_t entries = items.at(group, kItemValue);
  if (entries < kMinGroupEntries || entries > kMaxGroupEntries) return kResultBadToolboxLayout;
  items.at(group, kItemCurrent) = 1;
  items.at(group, kItemShown) = 0;
  size_t entry = group + 1;
  for (uint16_t n = 0; n < entries; ++n) {
    // An entry count can promise more items than the array holds, so this must come before the
    // type is read.
    if (entry >= items.count()) return kResultBadToolboxLayout;
    switch (items.at(entry, kItemType)) {
      case ToolboxItem::kTool: {
        const uint16_t type = items.at(entry, kItemValue);
        const bool shown = ToolTypeShown(type);
        items.at(entry, kItemShown) = shown ? type : 0;
        if (shown) {
          ++items.at(group, kItemShown);
        } else {
          v->dropped = true;
        }
        ++entry;
        break;
      }
      case ToolboxItem::kGroup: {
        const size_t nested = entry;
        if (const ResultCode result = ValidateGroup(v, &entry); result != kResultOk) return result;
        // A nested group with nothing to show is left out of its parent's count, matching IsShown,
        // so positions and counts agree.
        if (items.at(nested, kItemShown) != 0) ++items.at(group, kItemShown);
        break;
      }
      case ToolboxItem::kCustomTool:
        items.at(entry, kItemShown) = 0;
        v->dropped = true;
        ++entry;
        break;
      default:
        return kResultBadToolboxLayout;
    }
  }
  *item = entry;
  return kResultOk;
}

// Needs at least the header and the root item before either can be read. Hidden entries are only a
// notice to the caller, but a root with nothing shown is an error.
ResultCode ValidateLayout(ToolboxLayout* layout) {
  if (layout->words.size() < 2 * kWordsPerItem || layout->words[0] != 0) return kResultBadToolboxLayout;
  Validation v{Items(layout->words)};
  size_t item = kRootItem;
  if (const ResultCode result = ValidateGroup(&v, &item); result != kResultOk) return result;
  if (v.items.at(kRootItem, kItemShown) == 0) return kResultEmptyToolboxLayout;
  return v.dropped ? kResultToolboxEntriesDropped : kResultOk;
}

void SetPressed(Items& items, int g, int i) {
  items.header(kHeaderPressedGroup) = uint16_t(g);
  items.header(kHeaderPressedItem) = uint16_t(i);
}

void ClearPressedAndSelectArrow(Items& items) {
  SetPressed(items, kToolboxNone, kToolboxNone);
  SelectTool(ToolType::kArrowTranslate);
  Host().PostToolPaletteRefresh();
}

// Presses the button at (g, i), or releases all buttons and selects the arrow when i is
// kToolboxNone. fallBack decides what follows a refused tool: non-zero goes straight to the arrow,
// zero tries the default button first.
void Press(int g, int i, int fallBack) {
  if (!gInstalled) return;
  Items items(gInstalled->words);
  // Pressing the same button again does nothing only while its tool is still the current one; if
  // the tool was changed by another route, the press goes on and selects it again.
  if (g == items.header(kHeaderPressedGroup) && i == items.header(kHeaderPressedItem)) {
    if (g == kToolboxNone) {
      if (CurrentToolType() == ToolType::kArrowTranslate) return;
    } else if (items.ToolTypeOf(items.Button(g, i)) == CurrentToolType()) {
      return;
    }
  }
  if (i == kToolboxNone) {
    ClearPressedAndSelectArrow(items);
    return;
  }
  const size_t group = items.Group(g);
  const size_t item = group ? items.ShownEntry(group, i) : 0;
  if (!item) return;
  switch (items.at(item, kItemType)) {
    // Pressing a group on the root presses the entry it currently shows: with entry 2 current in
    // group 4, (0, 4) becomes (4, 2).
    case ToolboxItem::kGroup:
      // Only root entries have an address of their own.
      if (g == 0) Press(i, items.at(item, kItemCurrent), fallBack);
      return;
    case ToolboxItem::kTool:
      // SyncToolboxWithTool presses with fallBack set, so a second refusal ends at the arrow
      // instead of bringing the two functions round in a loop.
      if (!SelectTool(int32_t(items.at(item, kItemValue)))) {
        if (fallBack) {
          Press(kToolboxNone, kToolboxNone, 0);
        } else {
          SyncToolboxWithTool();
        }
        return;
      }
      break;
    default:
      break;
  }
  SetPressed(items, g, i);
  // Remembering the entry makes it the face of its group, so the root button shows the variant
  // last used.
  items.at(group, kItemCurrent) = uint16_t(i);
  if (g != 0) items.at(kRootItem, kItemCurrent) = uint16_t(g);
  Host().PostToolPaletteRefresh();
}

}  // namespace

std::unique_ptr<ToolboxLayout> NewDefaultToolboxLayout() {
  auto layout = std::make_unique<ToolboxLayout>();
  layout->words.assign(std::begin(kDefaultLayout), std::end(kDefaultLayout));
  return layout;
}

// Takes ownership of the layout and hands the former one to *previous. A rejected layout is
// destroyed, and neither the installed one nor *previous is touched. A null layout removes the
// toolbox.
ResultCode InstallToolboxLayout(std::unique_ptr<ToolboxLayout> layout, std::unique_ptr<ToolboxLayout>* previous) {
  if (!layout) {
    *previous = std::move(gInstalled);
    SelectTool(ToolType::kArrowTranslate);
    return kResultOk;
  }
  const ResultCode result = ValidateLayout(layout.get());
  if (result != kResultOk && result != kResultToolboxEntriesDropped) return result;
  *previous = std::move(gInstalled);
  // No layout is installed while the arrow is selected, so a toolbox function called from there
  // returns at its null check.
  SelectTool(ToolType::kArrowTranslate);
  Items items(layout->words);
  // Clears any pressed address the layout brought along, so that the following sync starts from no
  // pressed button.
  SetPressed(items, kToolboxNone, kToolboxNone);
  gInstalled = std::move(layout);
  SyncToolboxWithTool();
  return result;
}

const ToolboxLayout* InstalledToolboxLayout() { return gInstalled.get(); }

int GetToolboxGroupCount(int g) {
  if (!gInstalled) return 0;
  Items items(gInstalled->words);
  const size_t group = items.Group(g);
  return group ? items.at(group, kItemShown) : 0;
}

int GetToolboxButton(int i, int g, ToolboxButtonState* state) {
  if (!gInstalled) return 0;
  Items items(gInstalled->words);
  const size_t item = items.Button(g, i);
  if (!item) return 0;
  const int pressedGroup = items.header(kHeaderPressedGroup);
  const int pressedItem = items.header(kHeaderPressedItem);
  // The root button of a group counts as pressed along with its entry: after a press of (4, 2),
  // both (4, 2) and (0, 4) report it.
  state->pressed = (g == pressedGroup && i == pressedItem) || (g == 0 && i == pressedGroup);
  const bool group = items.at(item, kItemType) == ToolboxItem::kGroup;
  // A group needs more than one shown entry to offer variants, while a single item offers them by
  // lying inside a group.
  state->hasVariants = group ? items.at(item, kItemShown) > 1 : g != 0;
  const size_t face = items.Face(item);
  state->toolType = items.ToolTypeOf(item);
  state->customIndex =
      face && items.at(face, kItemType) == ToolboxItem::kCustomTool ? int32_t(items.at(face, kItemValue)) : -1;
  return 1;
}

void GetPressedToolboxButton(int* g, int* i) {
  *g = *i = kToolboxNone;
  if (!gInstalled) return;
  Items items(gInstalled->words);
  *g = items.header(kHeaderPressedGroup);
  *i = items.header(kHeaderPressedItem);
}

void PressToolboxButton(int g, int i, int fallBack) { Press(g, i, fallBack); }

// Makes the active sketch current for the length of the press, since selecting a tool may act on
// the current sketch.
void PressToolboxButtonInFront(int g, int i) {
  CurrentSketchScope front(ActiveSketch());
  Press(g, i, 0);
}

// Chooses by layout, not by the current tool: the default item if it is shown, else the first
// shown tool, else no button and the arrow. In the built-in layout the default is item 3, found as
// entry 1 of root group 1, so this presses (1, 1). Only the root and the groups directly on it are
// searched.
void SyncToolboxWithTool() {
  if (!gInstalled) return;
  Items items(gInstalled->words);
  const size_t defaultItem = items.header(kHeaderDefault);
  int firstG = -1;
  int firstI = 0;
  auto visit = [&](size_t item, int g, int i) {
    // Zero is a valid group address, so a negative firstG marks that no tool has been found yet.
    if (items.at(item, kItemType) == ToolboxItem::kTool && firstG < 0) {
      firstG = g;
      firstI = i;
    }
    return item == defaultItem;
  };
  const int rootCount = items.at(kRootItem, kItemShown);
  for (int i = 1; i <= rootCount; ++i) {
    const size_t item = items.ShownEntry(kRootItem, i);
    if (!item) break;
    if (visit(item, 0, i)) return Press(0, i, 1);
    if (items.at(item, kItemType) != ToolboxItem::kGroup) continue;
    for (int j = 1; j <= items.at(item, kItemShown); ++j) {
      const size_t entry = items.ShownEntry(item, j);
      if (entry && visit(entry, i, j)) return Press(i, j, 1);
    }
  }
  if (firstG >= 0) return Press(firstG, firstI, 1);
  if (items.header(kHeaderPressedGroup) == kToolboxNone && items.header(kHeaderPressedItem) == kToolboxNone &&
      CurrentToolType() == ToolType::kArrowTranslate)
    return;
  ClearPressedAndSelectArrow(items);
}

// Prefers a root button already showing the type over the entry inside its group. In the built-in
// layout as first installed, type 6 is found at (0, 4) but type 7 at (4, 2). When nothing matches
// it returns 0 and leaves *g and *i alone.
int FindToolboxButton(int32_t type, int* g, int* i) {
  if (!gInstalled) return 0;
  Items items(gInstalled->words);
  const int rootCount = items.at(kRootItem, kItemShown);
  for (int k = 1; k <= rootCount; ++k) {
    const size_t item = items.ShownEntry(kRootItem, k);
    if (!item) break;
    if (items.ToolTypeOf(item) == type) {
      *g = 0;
      *i = k;
      return 1;
    }
    // The only entry of a one-entry group is its face, which was compared just above.
    if (items.at(item, kItemType) != ToolboxItem::kGroup || items.at(item, kItemShown) < 2) continue;
    for (int j = 1; j <= items.at(item, kItemShown); ++j) {
      if (items.ToolTypeOf(items.ShownEntry(item, j)) == type) {
        *g = k;
        *i = j;
        return 1;
      }
    }
  }
  return 0;
}

// Acts only while the pressed button shows the custom tools type, and then goes back to the
// default button; other presses stay.
void ResyncCustomToolButton() {
  if (!gInstalled) return;
  Items items(gInstalled->words);
  const size_t pressed = items.Button(items.header(kHeaderPressedGroup), items.header(kHeaderPressedItem));
  if (pressed && items.ToolTypeOf(pressed) == ToolType::kCustomToolsButton) SyncToolboxWithTool();
}

// Steps to the neighbouring button, inside the pressed group when within is set and the button
// lies in one, otherwise along the root. Returns 0 when no button is pressed, and 1 once a press
// was tried, even if its tool was refused.
int CycleToolboxButton(int within, int next) {
  if (!gInstalled) return 0;
  Items items(gInstalled->words);
  const int pressedGroup = items.header(kHeaderPressedGroup);
  if (pressedGroup == kToolboxNone) return 0;
  const bool inGroup = within && pressedGroup != 0;
  const int count = GetToolboxGroupCount(inGroup ? pressedGroup : 0);
  if (count < 1) return 0;
  const int current = inGroup || pressedGroup == 0 ? items.header(kHeaderPressedItem) : pressedGroup;
  // Positions run from 1 and wrap at both ends: with nine buttons, next from 9 gives 9 % 9 + 1 =
  // 1, and back from 1 gives (1 + 9 - 2) % 9 + 1 = 9.
  const int step = next ? current % count + 1 : (current + count - 2) % count + 1;
  PressToolboxButtonInFront(inGroup ? pressedGroup : 0, step);
  return 1;
}

// Compares the pressed address and the tool before and after the sync, and returns non-zero if
// either changed.
int SyncToolboxButtonWithTool() {
  int g = kToolboxNone;
  int i = kToolboxNone;
  GetPressedToolboxButton(&g, &i);
  const int32_t tool = CurrentToolType();
  SyncToolboxWithTool();
  int afterG = kToolboxNone;
  int afterI = kToolboxNone;
  GetPressedToolboxButton(&afterG, &afterI);
  return afterG != g || afterI != i || CurrentToolType() != tool;
}
