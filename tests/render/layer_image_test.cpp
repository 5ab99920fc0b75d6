// Layer images: dirty rectangles, growing, shifting and fading on the pixel bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "render/layer_image.h"

namespace layer_image_test {

// A layer at a logical place whose every pixel holds a value made from its logical position.
struct PatternLayer {
  LayerImage layer{};
  PatternLayer(int32_t x, int32_t y, int32_t width, int32_t height) {
    CreateLayerImage(x, y, x + width, y + height, &layer);
    for (int32_t row = 0; row < height; ++row)
      for (int32_t col = 0; col < width; ++col) Pixel(col, row) = Mark(x + col, y + row);
    layer.Dirty = layer.Rect;
  }
  ~PatternLayer() { DestroyLayerImage(&layer); }
  static uint32_t Mark(int32_t lx, int32_t ly) { return 0xFF000000u | uint32_t((lx + 500) << 12) | uint32_t(ly + 500); }
  uint32_t& Pixel(int32_t col, int32_t row) {
    return reinterpret_cast<uint32_t*>(layer.Pixels->Pixels + size_t(row) * layer.Pixels->Stride)[col];
  }
  // Every pixel is transparent or holds the mark of its logical position; counts the kept ones.
  int KeptPixels() {
    int kept = 0;
    for (int32_t row = 0; row < layer.Pixels->Height; ++row)
      for (int32_t col = 0; col < layer.Pixels->Width; ++col) {
        uint32_t p = Pixel(col, row);
        if (p == 0) continue;
        EXPECT_EQ(p, Mark(layer.Rect.x + col, layer.Rect.y + row)) << col << "," << row;
        ++kept;
      }
    return kept;
  }
};

TEST(LayerImageTest, DirtyUnionIgnoresEmptyAndCopiesIntoEmpty) {
  LayerImage layer{};
  UnionLayerDirtyRect({5, 5, 0, 10}, &layer);
  EXPECT_TRUE(RectXYWHIsEmpty(layer.Dirty));
  UnionLayerDirtyRect({5, 6, 7, 8}, &layer);
  EXPECT_EQ((std::vector<int>{layer.Dirty.x, layer.Dirty.y, layer.Dirty.width, layer.Dirty.height}),
            (std::vector<int>{5, 6, 7, 8}));
  UnionLayerDirtyRect({-5, 10, 2, 20}, &layer);
  EXPECT_EQ((std::vector<int>{layer.Dirty.x, layer.Dirty.y, layer.Dirty.width, layer.Dirty.height}),
            (std::vector<int>{-5, 6, 17, 24}));
}

TEST(LayerImageTest, ShiftingDownOneRowMovesRowsUpAndClearsTheBottomRow) {
  PatternLayer p(0, 0, 4, 3);
  uint32_t secondRowFirst = p.Pixel(0, 1);
  ShiftLayerImage(&p.layer, 0, 1);
  EXPECT_EQ(p.layer.Rect.y, 1);
  EXPECT_EQ(p.Pixel(0, 0), secondRowFirst);
  for (int col = 0; col < 4; ++col) EXPECT_EQ(p.Pixel(col, 2), 0u);
  EXPECT_EQ(p.KeptPixels(), 8);
}

TEST(LayerImageTest, ShiftKeepsEveryRemainingPixelAtItsLogicalPlace) {
  struct Case {
    int dx, dy, kept;
  } cases[] = {{3, -2, 5 * 4}, {-5, 4, 3 * 2}, {1, 0, 7 * 6}, {-7, -5, 1}};
  for (const Case& c : cases) {
    PatternLayer p(-20, 30, 8, 6);
    ShiftLayerImage(&p.layer, c.dx, c.dy);
    EXPECT_EQ(p.layer.Rect.x, -20 + c.dx);
    EXPECT_EQ(p.layer.Rect.y, 30 + c.dy);
    EXPECT_EQ(p.KeptPixels(), c.kept) << c.dx << "," << c.dy;
  }
}

TEST(LayerImageTest, AShiftOfTheImageSizeOrMoreClearsTheLayer) {
  for (auto [dx, dy] : {std::pair{8, 0}, {0, -6}, {-100, 3}}) {
    PatternLayer p(0, 0, 8, 6);
    ShiftLayerImage(&p.layer, dx, dy);
    EXPECT_EQ(p.KeptPixels(), 0);
    EXPECT_TRUE(RectXYWHIsEmpty(p.layer.Dirty));
  }
}

TEST(LayerImageTest, FadingScalesEveryByteOfTheDirtyPartOnly) {
  PatternLayer p(0, 0, 4, 2);
  p.Pixel(0, 0) = 0xFFFFFFFF;
  p.Pixel(1, 0) = 0x80100000;
  p.Pixel(3, 1) = 0xFFFFFFFF;
  p.layer.Dirty = {0, 0, 2, 1};
  FadeLayerImage(&p.layer, 0.9375);
  EXPECT_EQ(p.Pixel(0, 0), 0xEFEFEFEFu) << "255 becomes 239 in every channel";
  EXPECT_EQ(p.Pixel(1, 0), 0x780F0000u) << "zero bytes stay zero";
  EXPECT_EQ(p.Pixel(3, 1), 0xFFFFFFFFu) << "outside the dirty part";
}

TEST(LayerImageTest, GrowingTheClientAreaKeepsTheTraces) {
  PatternLayer p(-10, -10, 40, 30);
  RectXYWH dirty = p.layer.Dirty;
  CreateLayerImage(-10, -10, 60, 20, &p.layer);  // wider to the right
  EXPECT_EQ((std::vector<int>{p.layer.Rect.x, p.layer.Rect.y, p.layer.Rect.width, p.layer.Rect.height}),
            (std::vector<int>{-10, -10, 70, 30}));
  EXPECT_EQ(p.KeptPixels(), 40 * 30);
  EXPECT_EQ(p.layer.Dirty.width, dirty.width);
  BitmapWithPixels* before = p.layer.Pixels;
  CreateLayerImage(0, 0, 20, 10, &p.layer);
  EXPECT_EQ(p.layer.Pixels, before) << "an area the layer covers changes nothing";
}

}  // namespace layer_image_test
