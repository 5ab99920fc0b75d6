#pragma once
// The owner-drawn items of the main frame's popups: the colour swatches of the colour popup and the
// symbol items of the symbol popup, their painters, and the popups built from them.
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "shell/main_frame.h"

class QMenu;
class QPainter;

// Item sizes in pixels.
constexpr int kPaletteItemWidth = 40;
constexpr int kPaletteItemHeight = 16;
constexpr int kSymbolItemSize = 20;
// The first command id of the symbol items: id = 2000 + symbol code.
constexpr int kCommandSymbolFirst = 2000;

// The 32 symbol codes of the symbol popup, in order (eight per column).
extern const std::array<int, 32> kSymbolPopupCodes;

// The menus' check mark, kMenuCheckMarkWidth by 10 pixels from at.
constexpr int kMenuCheckMarkWidth = 12;
void PaintMenuCheckMark(QPainter* painter, const QPoint& at, const QColor& colour);

struct PaletteItemLook {
  bool grayed = false;    // the colour blended two thirds towards silver, a silver outline
  bool selected = false;  // a 3-pixel outline
  bool checked = false;   // the check mark at the item's left
};
// Paints a palette item over item: the menu colour behind, the swatch from (left + 12, top + 1) to
// (right - 4, bottom - 1) in colour (0x00BBGGRR) with its outline, the check mark 3 pixels down.
void PaintPaletteItem(QPainter* painter, const QRect& item, uint32_t colour, const PaletteItemLook& look,
                      const QPalette& palette);
// The swatch colour of a palette item as painted: grayed, each channel (c + 2 * 0xC0) / 3.
uint32_t PaletteItemFill(uint32_t colour, bool grayed);
// Paints a symbol item: the highlight behind when selected (else the menu colour), the glyph in the
// highlight-text (else menu-text) colour 10 pixels right of the item's left. Codes above 260 draw nothing.
void PaintSymbolItem(QPainter* painter, const QRect& item, int code, bool selected, const QPalette& palette);

// A menu item drawn by its painter; it follows the pointer (selected while under it) and chooses its
// action when clicked.
class PopupItemWidget : public QWidget {
 public:
  using Painter = std::function<void(QPainter* painter, const QRect& item, bool selected, bool enabled)>;
  PopupItemWidget(QSize size, Painter painter, std::function<void()> chosen, QWidget* parent = nullptr);
  QSize sizeHint() const override { return size_; }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(class QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(class QMouseEvent* event) override;

 private:
  QSize size_;
  Painter painter_;
  std::function<void()> chosen_;
  bool selected_ = false;
};

// A colour swatch item of a menu: the action (its data id, checkable) shows colour (0x00BBGGRR) as a palette
// item, grey while the action is disabled and checked while it is; choosing it triggers the action and
// closes the menu (PopupChosenId answers id).
class QWidgetAction;
QWidgetAction* MakeSwatchAction(QMenu* menu, int id, uint32_t colour, bool checked);

// The colour popup: the 16 palette colours of the custom colour table (ids 32859..32874) as swatches,
// checkMode marking the one equal to current, a separator and "&Other…" (id 32875).
QMenu* MakeColourPopup(QWidget* parent, bool checkMode, uint32_t current);
// The symbol popup: 32 symbol items, eight per column, ids 2000 + code.
QMenu* MakeSymbolPopup(QWidget* parent);
// The id of the item chosen in a popup made above, after exec returned triggered; 0 when none.
int PopupChosenId(QMenu* menu, QAction* triggered);
