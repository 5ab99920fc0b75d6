#include "platform/picture_decoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cstring>

#include "platform/metafile_reader_module.h"
#include "platform/program_modules.h"
#include "platform/sanitizer_build.h"

// The metafile converter keeps a few bytes of every conversion that it never frees; leak checking builds
// are told so, and leaks of this program's own are still reported.
#ifdef VMR_ADDRESS_SANITIZED
extern "C" const char* __lsan_default_suppressions() { return "leak:emf2svg\n"; }
#endif

namespace {

// The metafile reader module beside the running program, loaded when a metafile is first read and kept; null
// when it cannot be had.
const MetafileReaderModule* MetafileReader() {
  static const MetafileReaderModule* const module = []() -> const MetafileReaderModule* {
    const auto entry = reinterpret_cast<decltype(&VmrMetafileReaderModule)>(
        ProgramModuleEntry(kMetafileReaderModuleName, kMetafileReaderModuleEntry));
    return entry ? entry() : nullptr;
  }();
  return module;
}

// The largest pixel buffer a reader may allocate, in megabytes: the pixel limit at four bytes a pixel.
constexpr int kAllocationLimitMb = static_cast<int>(kMaxPicturePixels * 4 / (1024 * 1024));

constexpr uint32_t kEmfHeaderType = 1;
constexpr uint32_t kEmfEndType = 14;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kEmfHeaderSize = 88;
// Pixels a frame of 0.01 mm units spans at 96 pixels an inch.
constexpr double kFrameUnitsPerPixel = 2540.0 / 96.0;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t Le32Signed(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

bool LooksLikeEnhancedMetafile(const uint8_t* bytes, size_t length) {
  return length >= 44 && Le32(bytes) == kEmfHeaderType && Le32(bytes + 40) == kEmfSignature;
}

// A placeable metafile starts with its key; a plain one with its type (1 memory, 2 disk), header size 9 and
// version 0x100 or 0x300.
bool LooksLikeWindowsMetafile(const uint8_t* bytes, size_t length) {
  if (length >= 4 && Le32(bytes) == 0x9AC6CDD7) return true;
  if (length < 6) return false;
  const uint16_t type = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  const uint16_t headerWords = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  const uint16_t version = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  return (type == 1 || type == 2) && headerWords == 9 && (version == 0x100 || version == 0x300);
}

// JPEG data ends with its end-of-image marker (trailing bytes after it are allowed): a file cut short has
// none after its last scan, which the reader would fill with grey.
bool JpegHasEnd(const uint8_t* bytes, size_t length) {
  for (size_t i = length; i >= 2; --i) {
    if (bytes[i - 2] == 0xFF && bytes[i - 1] == 0xD9) return true;
  }
  return false;
}

DecodedPicture Failure(PictureDecodeError error) { return {QImage(), error}; }

// The size a PNG declares in its header chunk, read before any reader sees the data (a header whose
// checksum is wrong still declares it); false for anything else.
bool PngDeclaredSize(const uint8_t* bytes, size_t length, int64_t* width, int64_t* height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (length < 24 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
  const auto be32 = [](const uint8_t* p) {
    return int64_t{uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]};
  };
  *width = be32(bytes + 16);
  *height = be32(bytes + 20);
  return true;
}

// The size a Windows bitmap declares in its header, read before any reader sees the data (the installed reader
// refuses a header beyond its own limit as if it were no bitmap); false for anything else, and for an empty
// size. A bitmap stored top down declares a negative height.
bool BmpDeclaredSize(const uint8_t* bytes, size_t length, int64_t* width, int64_t* height) {
  if (length < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t header = Le32(bytes + 14);
  if (header == 12) {
    *width = int64_t{bytes[18]} | int64_t{bytes[19]} << 8;
    *height = int64_t{bytes[20]} | int64_t{bytes[21]} << 8;
    return true;
  }
  if (header < 40) return false;
  *width = Le32Signed(bytes + 18);
  const int64_t stored = Le32Signed(bytes + 22);
  *height = stored < 0 ? -stored : stored;
  // An empty or negative width is the reader's to judge.
  return *width >= 1 && *height >= 1;
}

// Walks the records of a metafile: each of at least 8 bytes, a multiple of 4, inside the data, up to the
// end record.
bool EnhancedMetafileRecordsSound(const uint8_t* bytes, size_t length) {
  size_t offset = 0;
  while (length - offset >= 8) {
    const uint32_t type = Le32(bytes + offset);
    const uint32_t size = Le32(bytes + offset + 4);
    if (size < 8 || size % 4 != 0 || size > length - offset) return false;
    if (offset == 0 && (type != kEmfHeaderType || size < kEmfHeaderSize)) return false;
    if (type == kEmfEndType) return true;
    offset += size;
  }
  return false;
}

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

DecodedPicture DecodeEnhancedMetafile(const uint8_t* bytes, size_t length) {
  if (!bytes || !LooksLikeEnhancedMetafile(bytes, length)) return Failure(PictureDecodeError::kNotAnImage);
  if (length < kEmfHeaderSize || !EnhancedMetafileRecordsSound(bytes, length))
    return Failure(PictureDecodeError::kDamaged);
  // The size: the bounds in device pixels, else the frame.
  int64_t width = int64_t{Le32Signed(bytes + 16)} - Le32Signed(bytes + 8) + 1;
  int64_t height = int64_t{Le32Signed(bytes + 20)} - Le32Signed(bytes + 12) + 1;
  if (width <= 1 || height <= 1) {
    width =
        static_cast<int64_t>((int64_t{Le32Signed(bytes + 32)} - Le32Signed(bytes + 24)) / kFrameUnitsPerPixel + 0.5);
    height =
        static_cast<int64_t>((int64_t{Le32Signed(bytes + 36)} - Le32Signed(bytes + 28)) / kFrameUnitsPerPixel + 0.5);
  }
  if (width < 1 || height < 1) return Failure(PictureDecodeError::kDamaged);
  if (!PictureSizeAllowed(width, height)) return Failure(PictureDecodeError::kTooLarge);

  const MetafileReaderModule* reader = MetafileReader();
  if (!reader) return Failure(PictureDecodeError::kUnsupported);
  char* svg = nullptr;
  size_t svgLength = 0;
  QByteArray svgBytes;
  if (reader->toSvg(reinterpret_cast<const char*>(bytes), length, static_cast<double>(width),
                    static_cast<double>(height), &svg, &svgLength)) {
    svgBytes = QByteArray(svg, static_cast<qsizetype>(svgLength));
    reader->release(svg);
  }
  if (svgBytes.isEmpty()) return Failure(PictureDecodeError::kDamaged);
  QSvgRenderer renderer(svgBytes);
  if (!renderer.isValid()) return Failure(PictureDecodeError::kDamaged);
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return Failure(PictureDecodeError::kTooLarge);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, static_cast<double>(width), static_cast<double>(height)));
  }
  return {image.convertToFormat(QImage::Format_ARGB32), PictureDecodeError::kNone};
}

DecodedPicture DecodePictureBytes(const uint8_t* bytes, size_t length) {
  if (!bytes || length == 0) return Failure(PictureDecodeError::kNotAnImage);
  if (LooksLikeEnhancedMetafile(bytes, length)) return DecodeEnhancedMetafile(bytes, length);
  if (LooksLikeWindowsMetafile(bytes, length)) return Failure(PictureDecodeError::kUnsupported);

  int64_t declaredWidth = 0, declaredHeight = 0;
  if ((PngDeclaredSize(bytes, length, &declaredWidth, &declaredHeight) ||
       BmpDeclaredSize(bytes, length, &declaredWidth, &declaredHeight)) &&
      !PictureSizeAllowed(declaredWidth, declaredHeight))
    return Failure(PictureDecodeError::kTooLarge);

  // The reader sees only these bytes.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return Failure(PictureDecodeError::kDamaged);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kAllocationLimitMb);
  if (!reader.canRead()) return Failure(PictureDecodeError::kNotAnImage);
  const QByteArray format = reader.format();
  const QSize size = reader.size();
  if (size.isValid() && !PictureSizeAllowed(size.width(), size.height())) return Failure(PictureDecodeError::kTooLarge);
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    // A reader that stops at the allocation limit says so only through its error text; a size it could
    // not tell before is checked here.
    if (!size.isValid() && reader.error() == QImageReader::InvalidDataError &&
        reader.errorString().contains(QStringLiteral("limit"), Qt::CaseInsensitive))
      return Failure(PictureDecodeError::kTooLarge);
    return Failure(PictureDecodeError::kDamaged);
  }
  if (!PictureSizeAllowed(image.width(), image.height())) return Failure(PictureDecodeError::kTooLarge);
  if (format == "jpeg" && !JpegHasEnd(bytes, length)) return Failure(PictureDecodeError::kDamaged);
  return {image.convertToFormat(QImage::Format_ARGB32), PictureDecodeError::kNone};
}
