#pragma once
// The toolbox model: the installed toolbox layout (a tree of tool buttons, some of them groups of tool
// variants), what each button shows and whether it is pressed, pressing a button (which selects its tool),
// finding the button of a tool type and falling back to the default button.
//
// A layout is a table of 16-bit words: a header of four words (0, the flat index of the default item, the
// pressed group, the pressed item), then items of four words each (type, value, shown, current), the first
// being the root group. Items are counted from the header as item 0. Positions count shown items only; a
// button address (g, i) names the i-th shown entry (1-based) of the root (g = 0) or of the g-th shown root
// entry, a group.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/result_codes.h"

struct ToolboxLayout {
  std::vector<uint16_t> words;
};

// Item types of a layout.
namespace ToolboxItem {
enum : uint16_t {
  kTool = 1,        // value: the tool type; shown: the tool type when shown, 0 when hidden
  kGroup = 2,       // value: entries that follow (2..100); shown: shown entries; current: the shown entry it shows
  kCustomTool = 3,  // value: a custom tool's index; never shown
};
}  // namespace ToolboxItem

// The pressed group and item of no pressed button.
constexpr int kToolboxNone = 0xFFFF;

// Installing a layout: the header or a group is malformed; nothing is shown; entries were dropped (the rest
// is installed).
constexpr ResultCode kResultBadToolboxLayout = 39;
constexpr ResultCode kResultEmptyToolboxLayout = 300;
constexpr ResultCode kResultToolboxEntriesDropped = 301;

// The built-in layout (160 bytes): the arrow variants, point, compass, the straight objects, the polygon
// variants, text, marker, Information and the custom-tools button; the default item is the first arrow.
std::unique_ptr<ToolboxLayout> NewDefaultToolboxLayout();

// Validates the layout and, on 0 or kResultToolboxEntriesDropped, installs it: *previous gets the installed
// layout, tool type 1 is selected, the new layout starts with no pressed button and the default button is
// pressed. A failing layout is freed and the installed one stays. A null layout removes the installed one
// (it goes to *previous) and selects tool type 1.
ResultCode InstallToolboxLayout(std::unique_ptr<ToolboxLayout> layout, std::unique_ptr<ToolboxLayout>* previous);
// The installed layout, or null.
const ToolboxLayout* InstalledToolboxLayout();

// Shown entries of group g (0 = the root); 0 without a layout or for an address that names no group.
int GetToolboxGroupCount(int g);

// What button (g, i) shows. A group button shows its current entry and has variants when more than one of
// its entries is shown; a button inside a group always has variants; a custom-tool entry answers tool type 16
// and its index (-1 otherwise).
struct ToolboxButtonState {
  int32_t toolType;
  int pressed;
  int32_t customIndex;
  int hasVariants;
};
// 1 and the button's state when (g, i) names a shown button, else 0.
int GetToolboxButton(int i, int g, ToolboxButtonState* state);
// The pressed button's address; kToolboxNone twice when none is pressed.
void GetPressedToolboxButton(int* g, int* i);

// Presses button (g, i) and selects its tool (a group presses its current entry). kToolboxNone as i clears
// the pressed button and selects tool type 1. When the tool layer refuses the tool: with fallBack the pressed
// button is cleared as above, else the default button is pressed.
void PressToolboxButton(int g, int i, int fallBack);
// The same with the front sketch current.
void PressToolboxButtonInFront(int g, int i);
// Presses the default button (the first shown tool button when the default item is not shown).
void SyncToolboxWithTool();
// The button whose tool type (for a group, its current entry's) is type: (0, i) for a root button, (group
// position, j) for a variant of a group. 1 when found.
int FindToolboxButton(int32_t type, int* g, int* i);
// Presses the default button when the custom-tools button is the pressed one.
void ResyncCustomToolButton();
// Steps the pressed button: within its group (when a group's variant is pressed) or among the root's
// buttons; next or previous, wrapping around. Pressed with the front sketch current. 1 when a button was
// pressed, 0 when none is pressed.
int CycleToolboxButton(int within, int next);
// Presses the default button when that changes the pressed button or the tool; 1 when it did.
int SyncToolboxButtonWithTool();
