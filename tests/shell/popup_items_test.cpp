// The painter of the symbol popup's items.
#include "shell/popup_items.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// Paints single items into an off-screen image with a fixed palette and reads the pixels back to
// check the background, a blank strip at the left and whether a glyph appears beyond it.
const QColor kMenu(0xF0, 0xF0, 0xF0);

QPalette MenuPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kMenu);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 0x80));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  return palette;
}

// The bounds are inclusive because QRect's bottom() and right() give the last row and column
// inside: a width of 5 from x = 0 scans columns 0 to 4.
bool AnyPixelOtherThan(const QImage& image, const QRect& area, const QColor& colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) != colour) return true;
    }
  }
  return false;
}

TEST(PopupItems, ASymbolItemDrawsItsGlyphOverTheMenuOrHighlightColour) {
  const struct {
    int code;
    bool selected;
    QColor background;
    // False where background alone is expected: 261 and -1 draw no glyph, yet a selected -1 still
    // gets the highlight.
    bool glyph;
  } cases[] = {
      {97, false, kMenu, true},   {97, true, QColor(0, 0, 0x80), true},  {258, false, kMenu, true},
      {261, false, kMenu, false}, {-1, true, QColor(0, 0, 0x80), false},
  };
  for (const auto& c : cases) {
    QImage image(kSymbolItemSize, kSymbolItemSize, QImage::Format_RGB32);
    // Magenta matches neither background, so a pixel left unpainted shows up in the checks below.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    PaintSymbolItem(&painter, image.rect(), c.code, c.selected, MenuPalette());
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), c.background) << c.code;
    // The glyph stands right of the item's first pixels.
    EXPECT_FALSE(AnyPixelOtherThan(image, QRect(0, 0, 5, kSymbolItemSize), c.background)) << c.code;
    EXPECT_EQ(AnyPixelOtherThan(image, QRect(5, 0, kSymbolItemSize - 5, kSymbolItemSize), c.background), c.glyph)
        << c.code;
  }
}

}  // namespace
