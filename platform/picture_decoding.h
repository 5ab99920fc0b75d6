#pragma once
// Decoding the image bytes that documents, the clipboard and drops hand the program: image files through
// the installed image readers and enhanced metafiles through an SVG rendering. The size is read before any
// pixel is: a picture wider or taller than kMaxPictureSide pixels, or of more than kMaxPicturePixels pixels,
// is refused without being decoded. Every failure names its reason.
#include <QImage>
#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{64} * 1024 * 1024;

enum class PictureDecodeError : int32_t {
  kNone = 0,
  kNotAnImage = 1,   // the bytes are not an image of any kind the program knows
  kUnsupported = 2,  // an image of a kind the program cannot read (Windows metafiles among them)
  kTooLarge = 3,     // beyond the size limits
  kDamaged = 4,      // an image whose bytes are damaged or cut short
};

// The picture's pixels in QImage::Format_ARGB32, or the reason there are none.
struct DecodedPicture {
  QImage image;
  PictureDecodeError error;
};

// Whether a width and height lie within the limits (both at least 1).
bool PictureSizeAllowed(int64_t width, int64_t height);

// Image-file bytes (PNG, JPEG, BMP, GIF and whatever readers are installed), or an enhanced metafile.
DecodedPicture DecodePictureBytes(const uint8_t* bytes, size_t length);
// The bits of an enhanced metafile rendered at its own size in pixels (its bounds).
DecodedPicture DecodeEnhancedMetafile(const uint8_t* bytes, size_t length);
