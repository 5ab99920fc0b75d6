/*
 * Builds, draws, compares, recolours, crops and exports pictures held as 32-bit bitmaps with a
 * one-pixel border around the picture. Decoded sources (image bytes, a clipboard DIB, a metafile)
 * pass through HolderFromPixels, which allocates with NewPictureImage, paints at offset (1, 1) and
 * fills the border. Code that changes picture pixels afterwards must call ReplicateImageBorder
 * again, or filtered drawing picks up stale edges. The image also caches its encoded file bytes:
 * CachedPictureBytes fills that cache on demand, and a redraw into an existing picture has to drop
 * it. Pixel readers start at bitmap row 1, column 1, while the drawing calls place the bitmap at
 * (-1, -1), so that the picture's own corner lies at the origin.
 */
#include "render/picture_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/dib_block.h"
#include "model/engine_defaults.h"
#include "model/rect16.h"
#include "render/draw_port.h"
#include "render/primitives.h"

namespace {

constexpr int32_t kPixelUnit = 2;
// A bitmap file header holds the two signature bytes, a 4-byte file size, 4 reserved bytes and the
// 4-byte offset of the bits.
constexpr uint32_t kBmpFileHeaderSize = 14;

// Copies bytes into a new block; null when memory is short.
GlobalBlock BlockOf(const void* bytes, size_t length) {
  GlobalBlock block = GlobalAllocFixed(length);
  if (block && length) std::memcpy(block, bytes, length);
  return block;
}

// A null holder and a holder with an empty cell both give null, so callers need a single test.
PictureImage* ImageOf(const PictureHolder* holder) { return holder ? *holder : nullptr; }

// The row index counts the border: picture row 0 is bitmap row 1. scanLine detaches shared pixel
// data first, so writing through the pointer leaves other QImage copies untouched.
uint32_t* PixelRow(QImage& bitmap, int y) { return reinterpret_cast<uint32_t*>(bitmap.scanLine(y)); }

// Draws the pixels into a new picture of the pixels' size (or the size given).
PictureHolder* HolderFromPixels(const QImage& image, int32_t width, int32_t height) {
  PictureHolder* holder = NewPictureImage(width, height);
  if (!holder) return nullptr;
  PictureImage* picture = *holder;
  {
    // The painter lives in its own block so that it has finished with the bitmap before
    // ReplicateImageBorder writes the pixels directly.
    QPainter painter(&picture->bitmap);
    // Source mode stores the image's alpha as it is instead of blending the image with the cleared
    // bitmap.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Scaling is filtered for images with an alpha channel; others are scaled without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, image.hasAlphaChannel());
    painter.drawImage(QRect(1, 1, width, height), image);
  }
  ReplicateImageBorder(picture);
  return holder;
}

}  // namespace

// A size of 10 x 5 gives a 12 x 7 bitmap, bounds 0, 0, 12, 7 and the pixel rectangle 1, 1, 10, 5.
// Each failing step frees what the earlier ones made, so the caller gets a complete picture or
// null.
PictureHolder* NewPictureImage(int32_t width, int32_t height) {
  if (!PictureSizeAllowed(width, height)) return nullptr;
  auto* holder = new (std::nothrow) PictureHolder(nullptr);
  if (!holder) return nullptr;
  auto* picture = new (std::nothrow) PictureImage{};
  if (!picture) {
    delete holder;
    return nullptr;
  }
  picture->bitmap = QImage(width + 2, height + 2, QImage::Format_ARGB32);
  if (picture->bitmap.isNull()) {
    delete picture;
    delete holder;
    return nullptr;
  }
  // A new QImage has uninitialised pixels. Zeroing them makes the picture fully transparent, and
  // its border already matches its edges.
  picture->bitmap.fill(0);
  picture->width = width;
  picture->height = height;
  picture->bounds[2] = static_cast<float>(width + 2);
  picture->bounds[3] = static_cast<float>(height + 2);
  picture->boundsUnit = kPixelUnit;
  picture->pixelRect[0] = picture->pixelRect[1] = 1;
  picture->pixelRect[2] = width;
  picture->pixelRect[3] = height;
  picture->tag = kPictureImageTag;
  *holder = picture;
  return holder;
}

// The size is worked out in 64 bits and narrowed after the limit check, so a scaled-up size cannot
// wrap round into an allowed one.
PictureHolder* PictureImageFromImage(int useImageSize, const QImage& image) {
  if (image.isNull()) return nullptr;
  int64_t width = image.width(), height = image.height();
  if (!useImageSize) {
    const double base = LivePreferences().resolutionBase;
    // Dots per metre times 0.0254 gives dots per inch; the two axes are scaled independently.
    const double dpiX = image.dotsPerMeterX() * 0.0254, dpiY = image.dotsPerMeterY() * 0.0254;
    // Rounded to the nearest pixel: 300 pixels at 11811 dots per metre (about 300 dpi) become 72
    // with a base of 72. Without a usable resolution or base the pixel width stays.
    if (base > 0 && dpiX > 0) width = static_cast<int64_t>(std::floor(width * base / dpiX + 0.5));
    if (base > 0 && dpiY > 0) height = static_cast<int64_t>(std::floor(height * base / dpiY + 0.5));
  }
  if (!PictureSizeAllowed(width, height)) return nullptr;
  return HolderFromPixels(image, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// A failure after successful decoding is reported as kTooLarge, whatever its cause. If the bytes
// cannot be copied, the picture is still returned with encoded size 0, and CachedPictureBytes
// later makes a PNG instead.
PictureHolder* BitmapFromGlobalMemory(const uint8_t* bytes, size_t length, int useImageSize,
                                      PictureDecodeError* error) {
  DecodedPicture decoded = DecodePictureBytes(bytes, length);
  if (error) *error = decoded.error;
  if (decoded.error != PictureDecodeError::kNone) return nullptr;
  PictureHolder* holder = PictureImageFromImage(useImageSize, decoded.image);
  if (!holder) {
    if (error) *error = PictureDecodeError::kTooLarge;
    return nullptr;
  }
  // The bytes it was read from are the picture's encoded form.
  (*holder)->encodedBytes = BlockOf(bytes, length);
  (*holder)->encodedSize = (*holder)->encodedBytes ? static_cast<uint32_t>(length) : 0;
  return holder;
}

// MeasurePackedDib must succeed first: its byte count and bits offset drive both the header and
// the copy below. Bytes beyond the measured count are ignored.
PictureHolder* BitmapFromClipboardDib(const void* dib, size_t available) {
  PackedDibLayout layout{};
  if (!dib || !MeasurePackedDib(dib, available, &layout)) return nullptr;
  // The DIB behind a bitmap file header, read as a bitmap file.
  QByteArray file(static_cast<qsizetype>(kBmpFileHeaderSize), '\0');
  // Both numbers count from the start of the file, so each grows by the 14 header bytes: bits at
  // offset 40 in the DIB lie at 54 in the file.
  const uint32_t fileSize = kBmpFileHeaderSize + layout.byteCount;
  const uint32_t bitsOffset = kBmpFileHeaderSize + layout.bitsOffset;
  file[0] = 'B';
  file[1] = 'M';
  // The file stores numbers with the low byte first: 54 becomes 36 00 00 00 in hexadecimal. The
  // reserved bytes 6 to 9 keep their zeros.
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<char>(fileSize >> (8 * i) & 0xFF);
    file[10 + i] = static_cast<char>(bitsOffset >> (8 * i) & 0xFF);
  }
  file.append(static_cast<const char*>(dib), static_cast<qsizetype>(layout.byteCount));
  DecodedPicture decoded = DecodePictureBytes(reinterpret_cast<const uint8_t*>(file.constData()), file.size());
  if (decoded.error != PictureDecodeError::kNone) return nullptr;
  PictureHolder* holder = HolderFromPixels(decoded.image, decoded.image.width(), decoded.image.height());
  if (!holder) return nullptr;
  // The fourth byte of a 32-bit DIB pixel often carries no alpha and may be 0, which would make
  // the picture invisible.
  MakeImageOpaque(*holder);
  // HolderFromPixels copied the border before the alphas changed, and MakeImageOpaque leaves the
  // border alone, so it is copied once more.
  ReplicateImageBorder(*holder);
  return holder;
}

// The metafile bytes are not kept as the encoded form; CachedPictureBytes makes a PNG when one is
// asked for.
PictureHolder* PictureFromEnhMetafile(const uint8_t* bytes, size_t length, PictureDecodeError* error) {
  DecodedPicture decoded = DecodeEnhancedMetafile(bytes, length);
  if (error) *error = decoded.error;
  if (decoded.error != PictureDecodeError::kNone) return nullptr;
  return HolderFromPixels(decoded.image, decoded.image.width(), decoded.image.height());
}

// Copies the whole bitmap with its border, so no replication is needed. The encoded bytes are not
// copied; the new picture makes its own on demand.
PictureHolder* CopyPictureImage(const PictureHolder* holder) {
  const PictureImage* source = ImageOf(holder);
  if (!source) return nullptr;
  PictureHolder* copy = NewPictureImage(source->width, source->height);
  if (!copy) return nullptr;
  (*copy)->bitmap = source->bitmap.copy();
  if ((*copy)->bitmap.isNull()) {
    FreePictureHolder(copy);
    return nullptr;
  }
  return copy;
}

// affine must not be null; a missing source is answered with null.
PictureHolder* RenderPictureToBitmap(const Rect16& rect, const PictureHolder* holder, const AffineMap* affine) {
  const PictureImage* source = ImageOf(holder);
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (!source || width > kMaxRenderedPictureSide || height > kMaxRenderedPictureSide) return nullptr;
  PictureHolder* target = NewPictureImage(width, height);
  if (!target) return nullptr;
  {
    QPainter painter(&(*target)->bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the rectangle's corner to bitmap pixel (1, 1), inside the border: with rect.left 100,
    // a point mapped to x = 100 lands in column 1.
    painter.translate(1 - rect.left, 1 - rect.top);
    // QTransform takes its terms in the order a, c, b, d, which gives x' = a·x + b·y + tx and y' =
    // c·x + d·y + ty. Combining puts this map before the translation set above.
    painter.setTransform(QTransform(affine->a, affine->c, affine->b, affine->d, affine->tx, affine->ty), true);
    // The clip is in source pixels because the map is already active. It hides the source's
    // border, which is there just to feed the filter at the edges.
    painter.setClipRect(QRectF(0, 0, source->width, source->height));
    painter.drawImage(QPointF(-1, -1), source->bitmap);
  }
  ReplicateImageBorder(*target);
  return target;
}

// The encoded block is a raw allocation that deleting the image would not release, so it goes
// first; the QImage frees its own pixels.
void FreePictureHolder(PictureHolder* holder) {
  if (!holder) return;
  if (PictureImage* picture = *holder) {
    FreeGlobalBlock(&picture->encodedBytes);
    delete picture;
  }
  delete holder;
}

void DrawImageTransformed(const AffineMap* affine, float opacity, PictureHolder* holder, DrawPort* port) {
  PictureImage* picture = ImageOf(holder);
  if (!picture || !affine || !port) return;
  PortModeSwitch mode(port, kPortModeGraphics);
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  // The transform, clip, hint and opacity set below must not leak into later drawing on the port's
  // shared painter; restore undoes them.
  painter->save();
  painter->setTransform(QTransform(affine->a, affine->c, affine->b, affine->d, affine->tx, affine->ty), true);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // Intersecting keeps whatever clip the port already has.
  painter->setClipRect(QRectF(0, 0, picture->width, picture->height), Qt::IntersectClip);
  // Multiplies with the painter's present opacity: 0.5 on top of 0.5 draws at 0.25. Negative
  // values count as 0, and 1 or more changes nothing.
  if (opacity < 1) painter->setOpacity(painter->opacity() * std::max(0.0f, opacity));
  // The target is as large as the bitmap including its border, so the affine map alone decides the
  // scale.
  painter->drawImage(QRectF(-1, -1, picture->bounds[2], picture->bounds[3]), picture->bitmap);
  painter->restore();
}

// Stops at the first picture pixel with alpha below 255. The border is skipped since it just
// repeats edge pixels.
int ImageHasTransparency(const PictureImage* image) {
  if (!image) return 0;
  for (int y = 1; y <= image->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->bitmap.constScanLine(y));
    for (int x = 1; x <= image->width; ++x) {
      if ((row[x] >> 24) < 0xFF) return 1;
    }
  }
  return 0;
}

// The low three bits of each channel are ignored: the colour with red 30, green 20 and blue 10
// (hexadecimal) also matches the pixel 0xFF372716, because both reduce to 0x302010.
void MakeColourTransparent(const Colorref* colour, PictureImage* image) {
  if (!colour || !image || ImageHasTransparency(image)) return;
  // COLORREF 0x00BBGGRR against pixels 0xAARRGGBB.
  const uint32_t key = ((*colour & 0xFF) << 16 | (*colour & 0xFF00) | (*colour >> 16 & 0xFF)) & 0xF8F8F8;
  // Runs over the border too, so border pixels change together with the edge pixels they copy and
  // no replication is needed.
  for (int y = 0; y < image->bitmap.height(); ++y) {
    uint32_t* row = PixelRow(image->bitmap, y);
    for (int x = 0; x < image->bitmap.width(); ++x) {
      // Clears the alpha and leaves the colour channels as they were.
      if ((row[x] & 0xF8F8F8) == key) row[x] &= 0x00FFFFFF;
    }
  }
}

// Touches the picture's pixels but not the border; callers follow it with ReplicateImageBorder.
void MakeImageOpaque(PictureImage* image) {
  if (!image) return;
  for (int y = 1; y <= image->height; ++y) {
    uint32_t* row = PixelRow(image->bitmap, y);
    for (int x = 1; x <= image->width; ++x) row[x] |= 0xFF000000;
  }
}

// Also rewrites the bounds and the pixel rectangle from the present sizes. The bitmap must measure
// width + 2 by height + 2, because the rows and columns written are computed from width and
// height.
void ReplicateImageBorder(PictureImage* image) {
  if (!image || image->bitmap.isNull()) return;
  const int w = image->width, h = image->height;
  image->pixelRect[0] = image->pixelRect[1] = 1;
  image->pixelRect[2] = w;
  image->pixelRect[3] = h;
  image->bounds[0] = image->bounds[1] = 0;
  image->bounds[2] = static_cast<float>(image->bitmap.width());
  image->bounds[3] = static_cast<float>(image->bitmap.height());
  QImage& b = image->bitmap;
  // The first PixelRow call detaches shared pixel data, so the row pointers kept here stay valid
  // during the later calls.
  uint32_t* top = PixelRow(b, 0);
  uint32_t* bottom = PixelRow(b, h + 1);
  std::memcpy(top + 1, PixelRow(b, 1) + 1, sizeof(uint32_t) * static_cast<size_t>(w));
  std::memcpy(bottom + 1, PixelRow(b, h) + 1, sizeof(uint32_t) * static_cast<size_t>(w));
  for (int y = 1; y <= h; ++y) {
    uint32_t* row = PixelRow(b, y);
    row[0] = row[1];
    row[w + 1] = row[w];
  }
  // The corners are outside the reach of the row and column copies above. In a 1 x 1 picture all
  // eight border pixels end up equal to the single picture pixel.
  top[0] = PixelRow(b, 1)[1];
  top[w + 1] = PixelRow(b, 1)[w];
  bottom[w + 1] = PixelRow(b, h)[w];
  bottom[0] = PixelRow(b, h)[1];
}

// Compares raw pixels, alpha included, so two fully transparent pixels with different colour bytes
// differ. A missing picture equals nothing, not even another missing one.
int PictureImagesEqual(const PictureImage* a, const PictureImage* b) {
  if (!a || !b || a->width != b->width || a->height != b->height) return 0;
  for (int y = 1; y <= a->height; ++y) {
    const auto* rowA = reinterpret_cast<const uint32_t*>(a->bitmap.constScanLine(y)) + 1;
    const auto* rowB = reinterpret_cast<const uint32_t*>(b->bitmap.constScanLine(y)) + 1;
    if (std::memcmp(rowA, rowB, sizeof(uint32_t) * static_cast<size_t>(a->width)) != 0) return 0;
  }
  return 1;
}

uint8_t PictureHolderImagesEqual(const PictureHolder* a, const PictureHolder* b) {
  return static_cast<uint8_t>(PictureImagesEqual(ImageOf(a), ImageOf(b)));
}

// Nothing is really locked: the record just points into the bitmap. The address holds until the
// bitmap is replaced, detached or freed, so the caller must not alter the picture meanwhile.
bool LockPictureBits(LockedPicture* locked, PictureHolder* holder) {
  const PictureImage* picture = ImageOf(holder);
  if (!picture || picture->bitmap.isNull()) return false;
  locked->holder = holder;
  locked->stride = static_cast<int32_t>(picture->bitmap.bytesPerLine());
  // Skips the top border row and the 4 bytes of the left border pixel. The stride still spans both
  // border columns: 48 bytes for a picture 10 pixels wide.
  locked->firstRow = picture->bitmap.constScanLine(1) + 4;
  locked->width = picture->width;
  locked->height = picture->height;
  return true;
}

void UnlockPictureBits(LockedPicture* locked) {
  if (locked) *locked = {};
}

// The row number is not checked against the height. It is widened before multiplying, so the
// offset is not limited to 32 bits.
const uint8_t* LockedRowAddress(const LockedPicture* locked, int32_t y) {
  return locked->firstRow + static_cast<ptrdiff_t>(y) * locked->stride;
}

// Each call makes a new block that belongs to the caller, unlike CachedPictureBytes, whose block
// stays with the picture.
GlobalBlock EncodeImageToGlobal(const PictureHolder* holder, uint32_t* size) {
  if (size) *size = 0;
  const PictureImage* picture = ImageOf(holder);
  if (!picture) return nullptr;
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Cuts the border off before writing. A failed write discards any partial output, so the size
    // comes out as 0.
    if (!writer.write(picture->bitmap.copy(1, 1, picture->width, picture->height))) bytes.clear();
  }
  GlobalBlock block = BlockOf(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (block && size) *size = static_cast<uint32_t>(bytes.size());
  return block;
}

// The block returned belongs to the picture and is freed with it; the caller must not free it.
// When encoding yields no block, nothing is cached and the next call tries again.
GlobalBlock CachedPictureBytes(PictureHolder* holder, uint32_t* size) {
  PictureImage* picture = ImageOf(holder);
  if (size) *size = 0;
  if (!picture) return nullptr;
  if (!picture->encodedBytes) {
    uint32_t made = 0;
    picture->encodedBytes = EncodeImageToGlobal(holder, &made);
    picture->encodedSize = picture->encodedBytes ? made : 0;
  }
  if (size) *size = picture->encodedSize;
  return picture->encodedBytes;
}

GlobalBlock PackedDibFromPixels(int32_t rows, Colorref background, int32_t width, int32_t stride,
                                const uint8_t* pixels) {
  if (rows < 0 || width < 0) return nullptr;
  // Widening each factor first keeps the product out of 32-bit arithmetic.
  const size_t pixelBytes = size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(rows);
  GlobalBlock block = GlobalAllocFixed(sizeof(BitmapInfoHeader) + pixelBytes);
  if (!block) return nullptr;
  BitmapInfoHeader header{};
  header.size = sizeof(BitmapInfoHeader);
  header.width = width;
  header.height = rows;
  header.planes = 1;
  header.bitCount = 32;
  header.compression = kCompressionNone;
  std::memcpy(block, &header, sizeof header);
  auto* out = static_cast<uint8_t*>(block) + sizeof header;
  // A Colorref has blue in its third byte; the array is put in the B, G, R order of the pixel
  // bytes, so one index serves both.
  const uint32_t backgroundChannels[3] = {background >> 16 & 0xFF, background >> 8 & 0xFF, background & 0xFF};
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = pixels + static_cast<ptrdiff_t>(y) * stride;
    // A positive height in the header means bottom-up, so rows are flipped: of 3 rows, row 0 goes
    // to position 2.
    uint8_t* row = out + size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(rows - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t alpha = in[4 * x + 3];
      for (int c = 0; c < 3; ++c) {
        // Division by 255 with rounding, using just 256: alpha 128, channel 200 and background 255
        // give v = 58113, then (58113 + 227) / 256 = 227.
        const uint32_t v = alpha * in[4 * x + c] + (255 - alpha) * backgroundChannels[c] + 128;
        row[4 * x + c] = static_cast<uint8_t>((v + v / 256) / 256);
      }
      row[4 * x + 3] = 0xFF;
    }
  }
  return block;
}

// The locked stride carries the conversion past the border pixels between rows, so the DIB holds
// just the picture itself.
GlobalBlock BitmapToPackedDib(PictureHolder* holder, Colorref background) {
  LockedPicture locked{};
  if (!LockPictureBits(&locked, holder)) return nullptr;
  GlobalBlock dib = PackedDibFromPixels(locked.height, background, locked.width, locked.stride, locked.firstRow);
  UnlockPictureBits(&locked);
  return dib;
}

// Target and source must be different pictures, because the target is cleared before the source is
// read. The target keeps its size; source pixels falling outside it are lost.
void RenderPictureClipped(PictureHolder* target, const PictureHolder* source, int32_t count, const PointD* points,
                          PointD origin) {
  if (!target || !*target || !source || !*source || count < 3 || !points) return;
  PictureImage* picture = *target;
  picture->bitmap.fill(Qt::transparent);
  {
    QPainter painter(&picture->bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Source pixel (x, y) lands on bitmap pixel (x + 1 − origin.x, y + 1 − origin.y).
    painter.translate(1 - origin.x, 1 - origin.y);
    // The points are used as given, since the translation above already takes source pixels to
    // target pixels.
    QPolygonF clip;
    clip.reserve(count);
    for (int32_t i = 0; i < count; ++i) clip << QPointF(points[i].x, points[i].y);
    QPainterPath path;
    path.addPolygon(clip);
    path.closeSubpath();
    painter.setClipPath(path);
    painter.drawImage(QPointF(-1, -1), (*source)->bitmap);
  }
  ReplicateImageBorder(picture);
  // The cached bytes describe the former pixels, so they are dropped, and CachedPictureBytes
  // encodes the new ones when asked.
  FreeGlobalBlock(&picture->encodedBytes);
  picture->encodedSize = 0;
}

int CropPictureToPolygon(const PictureHolder* source, PictureHolder** target, int32_t count, const PointD* points,
                         Point16* origin) {
  if (!source || !*source || !target || count < 1 || !points) return 0;
  double minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (int32_t i = 1; i < count; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  // The box grows outwards to whole pixels and is then cut to the source: points from x = 2.3 to
  // 7.6 give left 2, right 8 and width 6.
  const double left = std::max(std::floor(minX), 0.0), top = std::max(std::floor(minY), 0.0);
  const double right = std::min(std::ceil(maxX), double((*source)->width));
  const double bottom = std::min(std::ceil(maxY), double((*source)->height));
  // Written as negations so that a box with NaN edges is refused as well. Target and origin are
  // untouched on this path.
  if (!(right - left > 0) || !(bottom - top > 0)) return 0;
  const auto width = static_cast<int32_t>(right - left), height = static_cast<int32_t>(bottom - top);
  // A target of the right size is reused, so other references to its holder stay valid; otherwise
  // the old holder is freed and must no longer be used.
  if (!*target || !**target || (**target)->width != width || (**target)->height != height) {
    PictureHolder* made = NewPictureImage(width, height);
    FreePictureHolder(*target);
    *target = made;
    if (!made) return 0;
  }
  // left and top are whole numbers, so the source is shifted by full pixels and not resampled.
  RenderPictureClipped(*target, source, count, points, {left, top});
  *origin = {static_cast<int16_t>(left), static_cast<int16_t>(top)};
  return 1;
}

// --- colours and alpha ---

namespace {

// Two opaque pixels divide by 1 + 1, giving half their RGB distance. A pixel with alpha 0 makes
// the divisor at least 257, which keeps the result below 2, so invisible pixels never count as
// another colour.
double ColourDistance(const uint8_t* p, const uint8_t* q) {
  const double dr = p[2] - q[2], dg = p[1] - q[1], db = p[0] - q[0];
  return std::sqrt(dr * dr + dg * dg + db * db) / (256.0 / (p[3] + 1) + 256.0 / (q[3] + 1));
}

// For two opaque pixels this allows an RGB distance of 30: a difference of 31 in one channel gives
// 15.5 and is too far.
constexpr double kDominantReach = 15;

}  // namespace

// Needs two passes, since the reference pixel is known only after the whole picture has been seen.
// *rgb is written on success alone.
bool FindDominantColour(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, uint32_t* rgb) {
  if (!pixels || width <= 0 || height <= 0) return false;
  const uint8_t* best = nullptr;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + std::ptrdiff_t(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + 4 * x;
      // Strict comparisons keep the earliest pixel, in reading order, among equals. High alpha
      // comes first because faint pixels are a poor guide to the colour.
      if (!best || p[3] > best[3] ||
          (p[3] == best[3] && std::max({p[0], p[1], p[2]}) > std::max({best[0], best[1], best[2]})))
        best = p;
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + std::ptrdiff_t(y) * stride;
    for (int32_t x = 0; x < width; ++x)
      if (ColourDistance(row + 4 * x, best) > kDominantReach) return false;
  }
  *rgb = (uint32_t(best[2]) << 16) | (uint32_t(best[1]) << 8) | best[0];
  return true;
}

void TintImagePixels(uint8_t* pixels, int32_t stride, int32_t width, int32_t height, uint32_t rgb) {
  if (!pixels) return;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + std::ptrdiff_t(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = row + 4 * x;
      // Fully zero pixels stay zero, so cleared areas keep no trace of the tint; opaque black has
      // alpha 255 and is tinted.
      if (!p[0] && !p[1] && !p[2] && !p[3]) continue;
      // Bytes lie in memory as B, G, R, A, so the low byte of 0x00RRGGBB comes first.
      p[0] = uint8_t(rgb);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb >> 16);
    }
  }
}

// The colour found serves just as a yes or no: a picture of several colours is returned as a plain
// copy, and the caller is not told which case applied.
PictureHolder* CopyPictureWithPixels(const PictureHolder* source, uint32_t rgb) {
  PictureHolder* copy = CopyPictureImage(source);
  if (!copy || !*copy) return copy;
  PictureImage* picture = *copy;
  uint8_t* bits = picture->bitmap.bits();
  const int32_t stride = static_cast<int32_t>(picture->bitmap.bytesPerLine());
  // One row and one 4-byte pixel in: the picture's first pixel. The border must stay out of the
  // tint here, as ReplicateImageBorder rebuilds it afterwards.
  uint8_t* first = bits + stride + 4;
  uint32_t dominant = 0;
  if (FindDominantColour(first, stride, picture->width, picture->height, &dominant)) {
    TintImagePixels(first, stride, picture->width, picture->height, rgb & 0xFFFFFFu);
    ReplicateImageBorder(picture);
    FreeGlobalBlock(&picture->encodedBytes);
    picture->encodedSize = 0;
  }
  return copy;
}
