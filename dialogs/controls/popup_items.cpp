/*
 * Draws colour swatches as menu items and records which one was clicked. MakeSwatchAction puts a
 * PopupItemWidget inside a QWidgetAction: the widget's painter callback reads the action's state
 * at paint time, and its click callback stores the id as a property of the menu, triggers the
 * action and closes the menu. PopupChosenId reads that property back when the action returned by
 * the menu carries no id.
 */
#include "dialogs/controls/popup_items.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

namespace {

constexpr int kSilver = 0xC0;
constexpr char kChosenProperty[] = "vmrChosen";

// Red sits in the low byte, so 0x0000FF is pure red; passing the value straight to QColor would
// swap red and blue.
QColor ColourOf(uint32_t rgb) { return QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF)); }

}  // namespace

void PaintMenuCheckMark(QPainter* painter, const QPoint& at, const QColor& colour) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(colour, 1));
  // The second pass repeats the stroke one pixel lower, which makes it two pixels thick.
  for (int thick = 0; thick < 2; ++thick) {
    painter->drawLine(at + QPoint(2, 4 + thick), at + QPoint(4, 6 + thick));
    painter->drawLine(at + QPoint(4, 6 + thick), at + QPoint(9, 1 + thick));
  }
  painter->restore();
}

// Grayed, a channel of 0 becomes 384 / 3 = 128 and one of 255 becomes 639 / 3 = 213, so a result
// fits its byte and cannot spill into the next channel.
uint32_t PaletteItemFill(uint32_t colour, bool grayed) {
  if (!grayed) return colour & 0xFFFFFF;
  uint32_t result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t channel = (colour >> shift & 0xFF);
    result |= ((channel + 2 * kSilver) / 3) << shift;
  }
  return result;
}

void PaintPaletteItem(QPainter* painter, const QRect& item, uint32_t colour, const PaletteItemLook& look,
                      const QPalette& palette) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->fillRect(item, palette.color(QPalette::Window));
  if (look.checked)
    PaintMenuCheckMark(painter, QPoint(item.left(), item.top() + 3), palette.color(QPalette::WindowText));
  // The swatch runs from (left + 12, top + 1) up to, not including, (right - 4, bottom - 1) of the item's
  // outer edges.
  const QRect swatch(QPoint(item.left() + 12, item.top() + 1), QPoint(item.right() - 4, item.bottom() - 1));
  painter->fillRect(swatch, ColourOf(PaletteItemFill(colour, look.grayed)));
  painter->setPen(QPen(look.grayed ? QColor(kSilver, kSilver, kSilver) : QColor(Qt::black), 1));
  painter->setBrush(Qt::NoBrush);
  const int width = look.selected ? 3 : 1;
  // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, hence the
  // extra -1; further outlines step inwards, so a thicker border stays within the swatch.
  for (int i = 0; i < width; ++i) painter->drawRect(swatch.adjusted(i, i, -1 - i, -1 - i));
  painter->restore();
}

PopupItemWidget::PopupItemWidget(QSize size, Painter painter, std::function<void()> chosen, QWidget* parent)
    : QWidget(parent), size_(size), painter_(std::move(painter)), chosen_(std::move(chosen)) {
  setFixedSize(size);
  setMouseTracking(true);
}

void PopupItemWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter_(&painter, rect(), selected_, isEnabled());
}

void PopupItemWidget::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  selected_ = true;
  update();
}

void PopupItemWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  selected_ = false;
  update();
}

void PopupItemWidget::mouseReleaseEvent(QMouseEvent* event) {
  // The click counts on release, and only if the pointer is still inside, so dragging off the item
  // abandons it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && chosen_)
    chosen_();
}

QWidgetAction* MakeSwatchAction(QMenu* menu, int id, uint32_t colour, bool checked) {
  auto* action = new QWidgetAction(menu);
  action->setData(id);
  action->setCheckable(true);
  action->setChecked(checked);
  colour &= 0xFFFFFF;
  auto* item = new PopupItemWidget(
      QSize(kPaletteItemWidth, kPaletteItemHeight),
      [colour, action, menu](QPainter* painter, const QRect& rect, bool selected, bool enabled) {
        PaintPaletteItem(painter, rect, colour, {!enabled || !action->isEnabled(), selected, action->isChecked()},
                         menu->palette());
      },
      [menu, action, id] {
        if (!action->isEnabled()) return;
        // The id must be stored before the menu closes, because the caller reads it once exec has
        // returned.
        menu->setProperty(kChosenProperty, id);
        action->trigger();
        menu->close();
      },
      menu);
  // The action takes ownership of the widget here.
  action->setDefaultWidget(item);
  // The swatch follows the action's grey and check states.
  QObject::connect(action, &QAction::changed, item, [item] { item->update(); });
  return action;
}

void MarkPopupChosen(QMenu* menu, int id) {
  menu->setProperty(kChosenProperty, id);
  menu->close();
}

int PopupChosenId(QMenu* menu, QAction* triggered) {
  // An id of 0 counts as no id and falls through to the property, which reads as 0 if it was never
  // set.
  if (triggered && triggered->data().toInt()) return triggered->data().toInt();
  return menu->property(kChosenProperty).toInt();
}
