/*
 * Checks how GetEmfPictureSize turns the frame in an enhanced-metafile header into a width and
 * height in pixels. The headers are built in memory, field by field, so no metafile is needed. One
 * test runs a table of screen and printer headers at several resolutions, and the other damages a
 * good header in one place at a time and expects a refusal.
 */
#include "foundation/os_layer.h"

#include <gtest/gtest.h>

namespace os_layer_test {

// An enhanced-metafile header record with the fields the size helper reads.
std::vector<uint8_t> EmfHeader(int32_t frameRight, int32_t frameBottom, int32_t devicePixelsX, int32_t devicePixelsY,
                               int32_t millimetresX, int32_t millimetresY) {
  std::vector<uint8_t> bytes(108, 0);
  auto put = [&bytes](size_t offset, int32_t value) {
    // Writes the least significant byte first whatever the host's byte order. The cast to unsigned
    // lets a negative value, such as the -5 pixels below, be shifted as a plain bit pattern.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  };
  put(0, 1);    // header record
  put(4, 108);  // record size
  put(24, 0);   // frame, 0.01 mm
  put(28, 0);
  put(32, frameRight);
  put(36, frameBottom);
  put(40, 0x464D4520);  // " EMF"
  put(72, devicePixelsX);
  put(76, devicePixelsY);
  put(80, millimetresX);
  put(84, millimetresY);
  return bytes;
}

TEST(EmfPictureSize, ScalesTheFrameFromTheRecordingDeviceToTheResolution) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    int32_t resolution;
    int keepDeviceUnits;
    int32_t width, height;
  } cases[] = {
      // Screen reference: 320 x 240 mm counts as 96 pixels per inch whatever the pixel count says.
      {"screen", EmfHeader(10000, 5000, 1024, 768, 320, 240), 96, 0, 320, 160},
      {"screen at 192", EmfHeader(10000, 5000, 1024, 768, 320, 240), 192, 0, 640, 320},
      // A 300 pixels-per-inch A4 printer; one inch of frame.
      {"printer", EmfHeader(2540, 5080, 2480, 3508, 210, 297), 96, 0, 96, 192},
      {"printer device units", EmfHeader(2540, 5080, 2480, 3508, 210, 297), 96, 1, 300, 600},
  };
  // The screen frame is 100 mm wide, and 1024 pixels over 320 mm give 3.2 per mm, so 320 pixels at
  // 96 and twice that at 192. The printer's 25.4 mm at 2480 / 210 pixels per mm give 300 device
  // pixels, or 96 once scaled to 96 per inch.
  for (const Case& c : cases) {
    int32_t width = -1, height = -1;
    ASSERT_EQ(GetEmfPictureSize(c.header.data(), c.header.size(), &height, c.resolution, c.keepDeviceUnits, &width), 1)
        << c.name;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

TEST(EmfPictureSize, UnreadableHeadersGiveZero) {
  std::vector<uint8_t> good = EmfHeader(100, 100, 1024, 768, 320, 240);
  std::vector<uint8_t> notHeader = good;
  notHeader[0] = 2;
  std::vector<uint8_t> badSignature = good;
  badSignature[40] = 'X';
  std::vector<uint8_t> zeroMillimetres = EmfHeader(100, 100, 1024, 768, 0, 240);
  // Uses the printer's millimetres, because 320 x 240 mm falls under the special screen rule.
  std::vector<uint8_t> negativePixels = EmfHeader(100, 100, -5, 768, 210, 297);
  int32_t width = 7, height = 7;
  // The last field, at offset 84, ends at byte 88, so 87 bytes cut it short.
  EXPECT_EQ(GetEmfPictureSize(good.data(), 87, &height, 96, 0, &width), 0);
  EXPECT_EQ(GetEmfPictureSize(nullptr, 0, &height, 96, 0, &width), 0);
  for (const auto* header : {&notHeader, &badSignature, &zeroMillimetres, &negativePixels}) {
    EXPECT_EQ(GetEmfPictureSize(header->data(), header->size(), &height, 96, 0, &width), 0);
  }
  // Both still hold their starting 7: a refused header must leave the outputs unwritten.
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 7);
}

}  // namespace os_layer_test
