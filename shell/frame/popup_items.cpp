/*
 * Fills the two popups and paints the symbol cells. The colour popup turns the custom colour table
 * into swatch actions; the symbol popup puts a grid of item widgets into one widget action, and
 * each item calls PaintSymbolItem to draw itself and marks its own command on the menu when
 * chosen. Both identify a choice by a command id: a base plus the table index for colours, a base
 * plus the symbol code for symbols.
 */
#include "shell/frame/popup_items.h"

#include <QGridLayout>
#include <QMenu>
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

constexpr int kSymbolsPerColumn = 8;
constexpr int kSymbolPixelSize = 14;

}  // namespace

void PaintSymbolItem(QPainter* painter, const QRect& item, int code, bool selected, const QPalette& palette) {
  painter->save();
  painter->fillRect(item, palette.color(selected ? QPalette::Highlight : QPalette::Window));
  if (code >= 0 && code <= kSymbolCodeCount) {
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
    // 0xFFFF stands for "no character": if the lookup leaves or returns it, only the background is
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
      // The box starts 6 pixels in and is 6 narrower, so its right edge stays the item's: a
      // 20-pixel item leaves 14 for the glyph.
      const QRect box(item.left() + 10 - 4, item.top(), item.width() - 10 + 4, item.height());
      painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUcs4(&character, 1));
    }
  }
  painter->restore();
}

QMenu* MakeColourPopup(QWidget* parent, bool checkMode, uint32_t current) {
  auto* menu = new QMenu(parent);
  const std::array<Colorref, 16>& colours = CustomColours();
  for (int i = 0; i < int(colours.size()); ++i) {
    // Only the low 24 bits count, here and in current, so a difference in the top byte does not
    // stop a match.
    const uint32_t colour = colours[size_t(i)] & 0xFFFFFF;
    const bool checked = checkMode && colour == (current & 0xFFFFFF);
    menu->addAction(MakeSwatchAction(menu, kCommandPaletteFirst + i, colour, checked));
  }
  menu->addSeparator();
  QAction* other = menu->addAction(QString::fromStdU16String(GroupString(1, 205)));
  other->setData(kCommandOtherColour);
  return menu;
}

QMenu* MakeSymbolPopup(QWidget* parent) {
  auto* menu = new QMenu(parent);
  auto* grid = new QWidget(menu);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < int(kSymbolPopupCodes.size()); ++i) {
    const int code = kSymbolPopupCodes[size_t(i)];
    // The lambdas keep a plain pointer to the menu; that holds because the menu owns the grid and
    // the grid owns the items.
    auto* item = new PopupItemWidget(
        QSize(kSymbolItemSize, kSymbolItemSize),
        [code, menu](QPainter* painter, const QRect& rect, bool selected, bool) {
          PaintSymbolItem(painter, rect, code, selected, menu->palette());
        },
        [menu, code] { MarkPopupChosen(menu, kCommandSymbolFirst + code); }, grid);
    item->setObjectName(QStringLiteral("symbol%1").arg(code));
    // Cells fill downwards first: item 9 lands in row 1, column 1, and 32 items make four columns.
    layout->addWidget(item, i % kSymbolsPerColumn, i / kSymbolsPerColumn);
  }
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(grid);
  menu->addAction(action);
  return menu;
}
