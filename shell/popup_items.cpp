/*
 * Builds and paints the colour and symbol popups. Each item is a PopupItemWidget that tracks the
 * pointer, hands its state to a painter function and calls a chosen function on a left click. The
 * chosen function leaves the item's id in a property on the menu before closing it, and
 * PopupChosenId reads that property after the menu has run. Popups start with the property at 0,
 * which stands for no choice.
 */
#include "shell/popup_items.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "foundation/string_groups.h"
#include "platform/symbol_face.h"
#include "render/colour_utils.h"
#include "render/symbols.h"

const std::array<int, 32> kSymbolPopupCodes = {258, 256, 257, 94,  126, 187, 186, 185, 179, 163, 184,
                                               259, 177, 183, 215, 165, 242, 229, 213, 174, 222, 92,
                                               36,  34,  97,  98,  103, 68,  100, 101, 113, 106};

namespace {

constexpr int kSilver = 0xC0;
constexpr int kSymbolsPerColumn = 8;
constexpr int kSymbolPixelSize = 14;
constexpr char kChosenProperty[] = "vmrChosen";

// The lowest byte is red and the third is blue, so 0x0000FF gives pure red.
QColor ColourOf(uint32_t rgb) { return QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF)); }

void MarkChosen(QMenu* menu, int id) {
  menu->setProperty(kChosenProperty, id);
  menu->close();
}

}  // namespace

// The tick is two strokes drawn twice, the second time one pixel lower, for a thickness of two
// pixels. Antialiasing is off to keep the edges sharp.
void PaintMenuCheckMark(QPainter* painter, const QPoint& at, const QColor& colour) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(colour, 1));
  for (int thick = 0; thick < 2; ++thick) {
    painter->drawLine(at + QPoint(2, 4 + thick), at + QPoint(4, 6 + thick));
    painter->drawLine(at + QPoint(4, 6 + thick), at + QPoint(9, 1 + thick));
  }
  painter->restore();
}

// Grayed pure red, 0x0000FF, becomes 0x8080D5: red is (255 + 384) / 3 = 213, and the other two
// channels are 384 / 3 = 128. The top byte is dropped either way.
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
  if (look.checked) PaintMenuCheckMark(painter, QPoint(item.left(), item.top() + 3), palette.color(QPalette::WindowText));
  // The swatch runs from (left + 12, top + 1) up to, not including, (right - 4, bottom - 1) of the item's
  // outer edges.
  const QRect swatch(QPoint(item.left() + 12, item.top() + 1), QPoint(item.right() - 4, item.bottom() - 1));
  painter->fillRect(swatch, ColourOf(PaletteItemFill(colour, look.grayed)));
  painter->setPen(QPen(look.grayed ? QColor(kSilver, kSilver, kSilver) : QColor(Qt::black), 1));
  painter->setBrush(Qt::NoBrush);
  const int width = look.selected ? 3 : 1;
  // A one-pixel pen draws a rectangle one pixel wider and taller than its size, hence the extra
  // -1. Each further ring lies inside the one before, so a thick outline never leaves the swatch.
  for (int i = 0; i < width; ++i) painter->drawRect(swatch.adjusted(i, i, -1 - i, -1 - i));
  painter->restore();
}

void PaintSymbolItem(QPainter* painter, const QRect& item, int code, bool selected, const QPalette& palette) {
  painter->save();
  painter->fillRect(item, palette.color(selected ? QPalette::Highlight : QPalette::Window));
  if (code >= 0 && code <= kSymbolCodeCount) {
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    // 0xFFFF stands for no character; if the lookup leaves it there, only the background is
    // painted.
    char32_t character = 0xFFFF;
    QFont font = painter->font();
    if (code > 255) {
      // The program's own symbols are shown by the characters they stand for.
      character = GetSymbolCode(code);
      font.setPixelSize(kSymbolPixelSize);
    } else {
      character = SymbolFaceCharacter(code);
      QFont symbol;
      symbol.setFamilies(QStringList{QString::fromStdU16String(SymbolFaceName())});
      symbol.setPixelSize(kSymbolPixelSize);
      font = SymbolFaceStandIn(symbol);
    }
    if (character != 0xFFFF) {
      painter->setFont(font);
      const QRect box(item.left() + 10 - 4, item.top(), item.width() - 10 + 4, item.height());
      painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUcs4(&character, 1));
    }
  }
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
  // The release has to fall inside the item, so pressing, dragging away and letting go chooses
  // nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && chosen_)
    chosen_();
}

// Pairs a checkable action with the widget that draws it. The painter reads the action's state at
// each paint, so a later change of check or grey shows without rebuilding the item.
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
        // The id is stored before the trigger, so that code run by the action can already read it
        // from the menu.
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

QMenu* MakeColourPopup(QWidget* parent, bool checkMode, uint32_t current) {
  auto* menu = new QMenu(parent);
  menu->setProperty(kChosenProperty, 0);
  const std::array<Colorref, 16>& colours = CustomColours();
  for (int i = 0; i < int(colours.size()); ++i) {
    const uint32_t colour = colours[size_t(i)] & 0xFFFFFF;
    // Both sides are cut to 24 bits, so a differing top byte doesn't prevent a match. If the table
    // holds the current colour twice, both swatches are checked.
    const bool checked = checkMode && colour == (current & 0xFFFFFF);
    menu->addAction(MakeSwatchAction(menu, kCommandPaletteFirst + i, colour, checked));
  }
  menu->addSeparator();
  QAction* other = menu->addAction(QString::fromStdU16String(GroupString(1, 205)));
  other->setData(kCommandOtherColour);
  return menu;
}

// All the symbols sit in one grid widget under a single action that carries no id. The action
// can't tell which symbol was clicked, so each item records its own id through MarkChosen.
QMenu* MakeSymbolPopup(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setProperty(kChosenProperty, 0);
  auto* grid = new QWidget(menu);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < int(kSymbolPopupCodes.size()); ++i) {
    const int code = kSymbolPopupCodes[size_t(i)];
    auto* item = new PopupItemWidget(
        QSize(kSymbolItemSize, kSymbolItemSize),
        [code, menu](QPainter* painter, const QRect& rect, bool selected, bool) {
          PaintSymbolItem(painter, rect, code, selected, menu->palette());
        },
        [menu, code] { MarkChosen(menu, kCommandSymbolFirst + code); }, grid);
    item->setObjectName(QStringLiteral("symbol%1").arg(code));
    // The remainder is the row and the quotient the column, so the codes run downwards: entry 10,
    // code 184, lands in row 2 of column 1 and has id 2184.
    layout->addWidget(item, i % kSymbolsPerColumn, i / kSymbolsPerColumn);
  }
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(grid);
  menu->addAction(action);
  return menu;
}

// An action with a non-zero id, such as the one for other colours, answers for itself. Otherwise
// the id comes from the menu's property, which covers the symbol items.
int PopupChosenId(QMenu* menu, QAction* triggered) {
  if (triggered && triggered->data().toInt()) return triggered->data().toInt();
  return menu->property(kChosenProperty).toInt();
}
