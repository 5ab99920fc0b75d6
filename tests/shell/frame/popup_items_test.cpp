// The painter of the symbol popup's items.
#include "shell/frame/popup_items.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/support/widgets/widget_helpers.h"

namespace popup_items_test {

// Paints single symbol items into an off-screen image and reads the pixels back, checking the
// background colour and whether a glyph appears.
const QColor kMenu = vmrtest::kMenuColour;
using vmrtest::AnyPixelOtherThan;
using vmrtest::MenuPalette;

TEST(PopupItems, ASymbolItemDrawsItsGlyphOverTheMenuOrHighlightColour) {
  const struct {
    int code;
    bool selected;
    QColor background;
    // False for 261 and -1, which still get their menu or highlight background.
    bool glyph;
  } cases[] = {
      {97, false, kMenu, true},   {97, true, QColor(0, 0, 0x80), true},  {258, false, kMenu, true},
      {261, false, kMenu, false}, {-1, true, QColor(0, 0, 0x80), false},
  };
  for (const auto& c : cases) {
    QImage image(kSymbolItemSize, kSymbolItemSize, QImage::Format_RGB32);
    // Magenta marks pixels the painter never reached; one left in the first five columns fails the
    // check there.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    PaintSymbolItem(&painter, image.rect(), c.code, c.selected, MenuPalette());
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), c.background) << c.code;
    // The glyph stands right of the item's first pixels.
    EXPECT_FALSE(AnyPixelOtherThan(image, QRect(0, 0, 5, kSymbolItemSize), c.background)) << c.code;
    // Compared both ways, so a stray mark in an item without a glyph fails too.
    EXPECT_EQ(AnyPixelOtherThan(image, QRect(5, 0, kSymbolItemSize - 5, kSymbolItemSize), c.background), c.glyph)
        << c.code;
  }
}

}  // namespace popup_items_test
