/*
 * Tests pictures held as bitmaps with a one-pixel border: building them from images and clipboard
 * DIBs, keying out a colour, rendering through a map, packing to a DIB, and encoding and decoding.
 * Most tests make a small QImage, turn it into a holder with FromImage and read single pixels back
 * with BitmapPixel. Because of the border, pixel (x, y) of a picture stands at (x + 1, y + 1) of
 * its bitmap. Held owns each holder it is given until the end of its scope.
 */
#include "render/picture_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/dib_block.h"
#include "model/rect16.h"

namespace picture_image_test {

// Frees a holder when the test ends.
struct Held {
  // Freed by the destructor, so a holder belongs to one Held only; a copy would free it a second
  // time.
  PictureHolder* holder;
  ~Held() { FreePictureHolder(holder); }
  PictureImage* operator->() const { return *holder; }
};

// Coordinates count the border, and the raw 32-bit word is returned with its alpha on top.
uint32_t BitmapPixel(const PictureImage* image, int x, int y) {
  return reinterpret_cast<const uint32_t*>(image->bitmap.constScanLine(y))[x];
}

Held FromImage(const QImage& image) { return {PictureImageFromImage(1, image.convertToFormat(QImage::Format_ARGB32))}; }

TEST(PictureImages, TheBorderRepeatsTheEdgePixels) {
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(0xC0123456);
  Held picture = FromImage(one);
  ASSERT_NE(picture.holder, nullptr);
  EXPECT_EQ(picture->bitmap.size(), QSize(3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(BitmapPixel(*picture.holder, x, y), 0xC0123456u) << x << "," << y;

  QImage two(2, 2, QImage::Format_ARGB32);
  const uint32_t colours[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  // Numbers the pixels row by row: i = 2 is column 0 of row 1. With the border the bitmap is 4 ×
  // 4, and the picture fills 1 to 2 each way.
  for (int i = 0; i < 4; ++i) two.setPixel(i % 2, i / 2, colours[i]);
  Held square = FromImage(two);
  ASSERT_NE(square.holder, nullptr);
  // Corners copy the nearest picture corner, edges the adjacent edge pixel.
  EXPECT_EQ(BitmapPixel(*square.holder, 0, 0), colours[0]);
  EXPECT_EQ(BitmapPixel(*square.holder, 3, 0), colours[1]);
  EXPECT_EQ(BitmapPixel(*square.holder, 3, 3), colours[3]);
  EXPECT_EQ(BitmapPixel(*square.holder, 0, 3), colours[2]);
  EXPECT_EQ(BitmapPixel(*square.holder, 2, 0), colours[1]);
  EXPECT_EQ(BitmapPixel(*square.holder, 0, 2), colours[2]);
}

// A 24-bit DIB of 2 × 2 pixels, rows in the given order: red over blue.
std::vector<uint8_t> TwoByTwoDib(bool topDown) {
  BitmapInfoHeader header{};
  header.size = 40;
  header.width = 2;
  // A negative height marks rows stored from the top down; otherwise the first stored row is the
  // bottom one.
  header.height = topDown ? -2 : 2;
  header.planes = 1;
  header.bitCount = 24;
  // A row of 2 × 3 = 6 bytes is padded to 8, as DIB rows end on a multiple of four bytes.
  std::vector<uint8_t> dib(40 + 2 * 8, 0);
  std::memcpy(dib.data(), &header, sizeof header);
  const uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};
  const uint8_t* rows[2] = {topDown ? red : blue, topDown ? blue : red};
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 2; ++x) std::memcpy(&dib[40 + 8 * r + 3 * x], rows[r], 3);
  return dib;
}

TEST(PictureImages, ClipboardDibsKeepTheirOrientationAndBecomeOpaque) {
  for (bool topDown : {false, true}) {
    std::vector<uint8_t> dib = TwoByTwoDib(topDown);
    Held picture{BitmapFromClipboardDib(dib.data(), dib.size())};
    ASSERT_NE(picture.holder, nullptr) << topDown;
    // The height is positive for both orders and leaves out the border.
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(BitmapPixel(*picture.holder, 1, 1), 0xFFFF0000u) << "red on top, top-down " << topDown;
    EXPECT_EQ(BitmapPixel(*picture.holder, 1, 2), 0xFF0000FFu) << "blue below, top-down " << topDown;
  }
  std::vector<uint8_t> cut = TwoByTwoDib(false);
  // Leaves the header and 5 of the 16 pixel bytes, which must give null and not a partial picture.
  cut.resize(45);
  EXPECT_EQ(BitmapFromClipboardDib(cut.data(), cut.size()), nullptr);
}

TEST(PictureImages, KeyingMatchesTheTopFiveBitsAndSparesTransparentPictures) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, 0xFFF9F9F9);  // white less 6 in every channel
  image.setPixel(1, 0, 0xFFF0F0F0);  // differs in the fifth bit
  Held opaque = FromImage(image);
  const Colorref white = 0xFFFFFF;
  // The top five bits of 0xF9 and 0xFF are both 31, so the first pixel is keyed; those of 0xF0 are
  // 30, so the second stays.
  MakeColourTransparent(&white, *opaque.holder);
  EXPECT_EQ(BitmapPixel(*opaque.holder, 1, 1) >> 24, 0u);
  EXPECT_EQ(BitmapPixel(*opaque.holder, 0, 1) >> 24, 0u) << "the border is keyed too";
  EXPECT_EQ(BitmapPixel(*opaque.holder, 2, 1) >> 24, 0xFFu);

  // One half-transparent pixel is enough to keep the whole picture from being keyed, even its
  // opaque near-white pixel.
  image.setPixel(1, 0, 0x80F0F0F0);
  Held transparent = FromImage(image);
  MakeColourTransparent(&white, *transparent.holder);
  EXPECT_EQ(BitmapPixel(*transparent.holder, 1, 1) >> 24, 0xFFu) << "a transparent picture is left alone";
  // A null colour is accepted. Nothing is expected afterwards, so the call only has to return.
  MakeColourTransparent(nullptr, *opaque.holder);
}

TEST(PictureImages, TransformedRenderingsStopAbove2056Pixels) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(0xFF808080);
  Held picture = FromImage(image);
  const AffineMap scale{2, 0, 0, 0, 2, 0};
  EXPECT_EQ(RenderPictureToBitmap(Rect16{0, 0, 2057, 8}, picture.holder, &scale), nullptr);
  // The map doubles the 4 × 4 picture to fill the 8 × 8 rectangle. One even grey keeps the
  // expected pixel independent of how the scaling blends neighbours.
  Held rendered{RenderPictureToBitmap(Rect16{0, 0, 8, 8}, picture.holder, &scale)};
  ASSERT_NE(rendered.holder, nullptr);
  EXPECT_EQ(BitmapPixel(*rendered.holder, 4, 4), 0xFF808080u);
}

TEST(PictureImages, PackedDibsCompositeOverTheBackgroundExactly) {
  // B, G, R, A: a transparent pixel, an opaque one, a half one; the background grey 0x7F7F7F.
  const uint8_t pixels[12] = {10, 20, 30, 0, 10, 20, 30, 255, 0, 0, 255, 128};
  const Colorref grey = 0x7F7F7F;
  GlobalBlock dib = PackedDibFromPixels(1, grey, 3, 12, pixels);
  ASSERT_NE(dib, nullptr);
  BitmapInfoHeader header{};
  std::memcpy(&header, dib, sizeof header);
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.bitCount, 32);
  EXPECT_EQ(header.height, 1);
  uint32_t out[3];
  std::memcpy(out, static_cast<uint8_t*>(dib) + 40, sizeof out);
  EXPECT_EQ(out[0], 0xFF7F7F7Fu);
  EXPECT_EQ(out[1], 0xFF1E140Au);
  // With alpha 128, red is (255 × 128 + 127 × 127) / 255 = 191, or 0xBF; green and blue are 127 ×
  // 127 / 255 = 63, or 0x3F. The result itself is opaque.
  EXPECT_EQ(out[2], 0xFFBF3F3Fu);
  FreeGlobalBlock(&dib);

  // Rows are stored bottom-up.
  const uint8_t column[8] = {1, 1, 1, 255, 2, 2, 2, 255};
  dib = PackedDibFromPixels(2, grey, 1, 4, column);
  // The second source row is stored first, and the first follows 4 bytes later.
  EXPECT_EQ(static_cast<uint8_t*>(dib)[40], 2);
  EXPECT_EQ(static_cast<uint8_t*>(dib)[44], 1);
  FreeGlobalBlock(&dib);
}

TEST(PictureImages, EncodedBytesAreMadeOnceAndDecodeToTheSamePixels) {
  QImage image(5, 3, QImage::Format_ARGB32);
  image.fill(0x40A0B0C0);
  image.setPixel(4, 2, 0xFF010203);
  Held picture = FromImage(image);
  uint32_t size = 0;
  GlobalBlock bytes = CachedPictureBytes(picture.holder, &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_GT(size, 8u);
  uint32_t again = 0;
  // The same pointer comes back because the holder keeps the bytes, so the test does not free
  // them.
  EXPECT_EQ(CachedPictureBytes(picture.holder, &again), bytes);
  // Starts as a failure, so that kNone below shows the decoder set it.
  PictureDecodeError error = PictureDecodeError::kDamaged;
  Held decoded{BitmapFromGlobalMemory(static_cast<const uint8_t*>(bytes), size, 1, &error)};
  ASSERT_NE(decoded.holder, nullptr);
  EXPECT_EQ(error, PictureDecodeError::kNone);
  // Two separate holders compare equal by their pixels; one changed pixel below makes them differ.
  EXPECT_EQ(PictureHolderImagesEqual(picture.holder, decoded.holder), 1);
  image.setPixel(0, 0, 0);
  Held other = FromImage(image);
  EXPECT_EQ(PictureHolderImagesEqual(picture.holder, other.holder), 0);
}

}  // namespace picture_image_test
