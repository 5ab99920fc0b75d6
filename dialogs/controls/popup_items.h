#pragma once
// Painted menu items for popups of bars and dialogs: the colour swatch item and its painter, the menus'
// check mark, and the widget that shows a painted item in a menu.
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

class QMenu;
class QPainter;
class QWidgetAction;

// Item sizes in pixels.
constexpr int kPaletteItemWidth = 40;
constexpr int kPaletteItemHeight = 16;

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
QWidgetAction* MakeSwatchAction(QMenu* menu, int id, uint32_t colour, bool checked);
// Notes id as the item chosen in a menu of painted items and closes the menu.
void MarkPopupChosen(QMenu* menu, int id);
// The id of the item chosen in a menu of painted items, after exec returned triggered; 0 when none.
int PopupChosenId(QMenu* menu, QAction* triggered);
