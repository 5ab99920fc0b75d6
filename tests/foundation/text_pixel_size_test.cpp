/*
 * Checks the pixel size computed for a text style over a table of sizes, levels and zooms, each
 * style being zeroed apart from size and level.
 */
#include "foundation/text_pixel_size.h"

#include <gtest/gtest.h>

namespace text_pixel_size_test {

TEST(TextPixelSize, LevelsAndZoom) {
  struct Case {
    int16_t size, level;
    float zoom;
    int pixels;
  } cases[] = {{12, 0, 0, 12},    {0, 0, 0, 0},  {0, 1, 0, 10},        {20, 1, 0, 13},
               {17, 1, 0, 14},    {10, 2, 0, 6}, {-5, 0, 0, 1},        {0, 0, 2.0f, 24},
               {20, 1, 1.5f, 19}, {1, 5, 0, 1},  {0x7FFF, 0, 0, 2048}, {0x7FFF, 1, 40.0f, 2048}};
  for (const Case& c : cases) {
    TextStyle style = {};
    style.word[kStyleSize] = c.size;
    style.word[kStyleLevel] = c.level;
    SetTextStyleZoom(c.zoom);
    EXPECT_EQ(TextStylePixelSize(style), c.pixels) << c.size << " " << c.level << " " << c.zoom;
  }
  // The zoom is set apart from the style, so it is put back to 0 for later tests.
  SetTextStyleZoom(0.0f);
}

}  // namespace text_pixel_size_test
