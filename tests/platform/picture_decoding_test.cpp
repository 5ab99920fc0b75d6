/*
 * Checks that picture bytes decode either to an image of the right size and pixels or to a null
 * image with the right error. The inputs are built in memory: Encoded writes real image files
 * through Qt, while PngHeaderDeclaring and Metafile set single header fields so that one property
 * at a time can be wrong. They all go through Decode, and the size limits behind the kTooLarge
 * cases are also tested directly.
 */
#include "platform/picture_decoding.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <vector>

namespace picture_decoding_test {

using Bytes = std::vector<uint8_t>;

// A failed write is reported as a test failure but does not stop the caller, which then gets
// whatever bytes were written. The format needs a Qt image plugin that can write it.
Bytes Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  EXPECT_TRUE(writer.write(image));
  return Bytes(bytes.begin(), bytes.end());
}

// Stores the low byte first: 0x10000 becomes 00 00 01 00. The vector is not grown, so at + 3 must
// lie inside it.
void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Crc32(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG signature and an IHDR chunk declaring the size, then an IDAT header and nothing more: 60 bytes
// that describe a picture far larger than what they hold.
Bytes PngHeaderDeclaring(uint32_t width, uint32_t height) {
  QImage one(1, 1, QImage::Format_ARGB32);
  one.fill(0xFF102030);
  Bytes png = Encoded(one, "png");
  // PNG numbers are stored high byte first. The width starts at byte 16, after the 8-byte
  // signature and the chunk's 4-byte length and 4-byte type; the height follows at 20.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // Without a matching checksum the header could be refused as damaged before its size is looked
  // at. It covers 4 bytes of type and 13 of data from byte 12, so it is stored at 12 + 17 = 29.
  const uint32_t crc = Crc32(png.data() + 12, 17);  // the chunk's type and data
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  png.resize(60);
  return png;
}

// An enhanced metafile of a header record (bounds 0, 0 to w - 1, h - 1) and the end record.
Bytes Metafile(int32_t width, int32_t height) {
  Bytes emf(88 + 20, 0);
  PutLe32(emf, 0, 1);
  PutLe32(emf, 4, 88);
  // Bounds are inclusive, so a width of 12 is stored as 11. Left and top keep the zeros the vector
  // was filled with.
  PutLe32(emf, 16, static_cast<uint32_t>(width - 1));
  PutLe32(emf, 20, static_cast<uint32_t>(height - 1));
  // The frame is in hundredths of a millimetre at 96 pixels to the inch: 12 pixels give 12 × 2540
  // / 96 = 317, rounded down.
  PutLe32(emf, 32, static_cast<uint32_t>(width * 2540 / 96));
  PutLe32(emf, 36, static_cast<uint32_t>(height * 2540 / 96));
  PutLe32(emf, 40, 0x464D4520);
  PutLe32(emf, 44, 0x10000);
  PutLe32(emf, 48, static_cast<uint32_t>(emf.size()));
  PutLe32(emf, 52, 2);
  // The end record follows the 88-byte header directly. Its length, at offset 92, is what the
  // damaged cases overwrite.
  PutLe32(emf, 88, 14);
  PutLe32(emf, 92, 20);
  return emf;
}

DecodedPicture Decode(const Bytes& bytes) { return DecodePictureBytes(bytes.data(), bytes.size()); }

TEST(PictureDecoding, ImageFilesDecodeToTheirPixels) {
  QImage source(3, 2, QImage::Format_ARGB32);
  source.fill(0x80FF0000);
  // The odd pixel sits in the last column of the last row, so an image decoded upside down or
  // mirrored would fail the pixel check.
  source.setPixel(2, 1, 0xFF00FF00);
  for (const char* format : {"png", "bmp"}) {
    DecodedPicture decoded = Decode(Encoded(source, format));
    ASSERT_EQ(decoded.error, PictureDecodeError::kNone) << format;
    EXPECT_EQ(decoded.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(decoded.image.size(), QSize(3, 2));
    EXPECT_EQ(decoded.image.pixel(2, 1), 0xFF00FF00u) << format;
  }
}

TEST(PictureDecoding, HostileAndForeignBytesAreRefusedWithTheirReasons) {
  QImage photo(40, 30, QImage::Format_RGB32);
  photo.fill(0xFF336699);
  Bytes jpeg = Encoded(photo, "jpeg");
  // The first half keeps the start of the file, so the bytes are still recognised as a JPEG whose
  // data ends early.
  jpeg.resize(jpeg.size() / 2);
  Bytes badLengths = Metafile(10, 10);
  PutLe32(badLengths, 92, 4000);  // the end record runs past the data
  Bytes oddLength = Metafile(10, 10);
  // 88 + 18 = 106 still lies within the 108 bytes, so only the multiple-of-4 rule can refuse this
  // length.
  PutLe32(oddLength, 92, 18);
  Bytes hugeMetafile = Metafile(20000, 20000);
  const Bytes windowsMetafile = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  struct Case {
    const char* name;
    Bytes bytes;
    PictureDecodeError error;
  };
  const Case cases[] = {
      {"60-byte PNG declaring 100000 x 100000", PngHeaderDeclaring(100000, 100000), PictureDecodeError::kTooLarge},
      {"PNG declaring 16385 x 1", PngHeaderDeclaring(16385, 1), PictureDecodeError::kTooLarge},
      {"PNG declaring 8193 x 8193 (over the pixel count)", PngHeaderDeclaring(8193, 8193),
       PictureDecodeError::kTooLarge},
      {"truncated JPEG", jpeg, PictureDecodeError::kDamaged},
      {"metafile with a record past its end", badLengths, PictureDecodeError::kDamaged},
      {"metafile with a record length not a multiple of 4", oddLength, PictureDecodeError::kDamaged},
      {"metafile beyond the size limit", hugeMetafile, PictureDecodeError::kTooLarge},
      {"Windows metafile", windowsMetafile, PictureDecodeError::kUnsupported},
      {"text", text, PictureDecodeError::kNotAnImage},
      {"nothing", {}, PictureDecodeError::kNotAnImage},
  };
  for (const Case& c : cases) {
    DecodedPicture decoded = Decode(c.bytes);
    EXPECT_EQ(decoded.error, c.error) << c.name;
    EXPECT_TRUE(decoded.image.isNull()) << c.name;
  }
}

// The stored bounds 0 to 11 and 0 to 6 are inclusive, so the image must come out 12 by 7, not 11
// by 6.
TEST(PictureDecoding, AnEnhancedMetafileRendersAtItsBoundsSize) {
  DecodedPicture decoded = Decode(Metafile(12, 7));
  ASSERT_EQ(decoded.error, PictureDecodeError::kNone);
  EXPECT_EQ(decoded.image.size(), QSize(12, 7));
}

// 16384 × 4096 = 67,108,864 pixels is the largest count accepted here, and one more row is too
// many. By the same count 8193 × 8193 = 67,125,249 is refused above although each side is allowed.
TEST(PictureDecoding, TheLimitsCoverEachSideAndTheWholeCount) {
  EXPECT_TRUE(PictureSizeAllowed(16384, 4096));
  EXPECT_FALSE(PictureSizeAllowed(16384, 4097));
  EXPECT_FALSE(PictureSizeAllowed(16385, 1));
  EXPECT_FALSE(PictureSizeAllowed(0, 5));
}

}  // namespace picture_decoding_test
