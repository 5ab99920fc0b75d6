#pragma once
// The font menu: one item per face of the font table, its recent fonts above them, and the command that
// applies a face chosen from it to the selected text.
#include <functional>

class FontTable;
class QAction;
class QMenu;

// Command id of font-table position p: kFontCommandBase + p, up to kFontCommandLast (at most 1000 faces).
constexpr int kFontCommandBase = 32899;
constexpr int kFontCommandLast = 33899;
// The highest id the font commands answer to.
constexpr int kFontCommandRangeLast = 33900;

// Builds the font menu in menu: the faces from position 1 on are appended while their id is at most
// kFontCommandLast; with recent fonts, a disabled "Recent Fonts" item and a separator come before the
// faces (the first time) and the recent fonts before that separator. The item of position current is
// checked. choose(id) runs when an item is chosen. Each item keeps its command id as its data.
void BuildFontMenu(QMenu* menu, QAction* anchor, int current, const FontTable& table,
                   const std::function<void(int id)>& choose);

// With the front sketch current: applies face (position + 1) of a font command to the selected text and
// records the position among the recent fonts (shift: Shift held). False for an id that names no face.
bool ApplyFontCommand(int id, int shift, const FontTable& table);
