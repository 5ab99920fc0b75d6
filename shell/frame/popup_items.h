#pragma once
// The main frame's popups: the colour popup of swatch items and the symbol popup of symbol items, with the
// symbol items' painter.
#include <QPalette>
#include <QRect>

#include <array>
#include <cstdint>

#include "dialogs/controls/popup_items.h"
#include "shell/frame/main_frame.h"

class QMenu;
class QPainter;
class QWidget;

// The symbol items' size in pixels.
constexpr int kSymbolItemSize = 20;
// The first command id of the symbol items: id = 2000 + symbol code.
constexpr int kCommandSymbolFirst = 2000;

// The 32 symbol codes of the symbol popup, in order (eight per column).
extern const std::array<int, 32> kSymbolPopupCodes;

// Paints a symbol item: the highlight behind when selected (else the menu colour), the glyph in the
// highlight-text (else menu-text) colour 10 pixels right of the item's left. Codes above 260 draw nothing.
void PaintSymbolItem(QPainter* painter, const QRect& item, int code, bool selected, const QPalette& palette);

// The colour popup: the 16 palette colours of the custom colour table (ids 32859..32874) as swatches,
// checkMode marking the one equal to current, a separator and "&Other…" (id 32875).
QMenu* MakeColourPopup(QWidget* parent, bool checkMode, uint32_t current);
// The symbol popup: 32 symbol items, eight per column, ids 2000 + code.
QMenu* MakeSymbolPopup(QWidget* parent);
// (PopupChosenId gives the id of the item chosen in either.)
