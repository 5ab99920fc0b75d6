/*
 * Computes rectangle overlaps and unions through 64-bit edges, and builds bitmaps whose QImage
 * looks at a separately allocated pixel block. MakePixelBitmap allocates the record, then the
 * pixels, then wraps them through BitmapFromScan0; a failure after the first step goes through
 * DestroyPixelBitmap, which copes with a half-built record.
 */
#include "render/pixel_buffer.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <new>

#include "foundation/engine_memory.h"

namespace {

// Keeps a block's byte count within what a 32-bit stride and a QImage can address.
constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;

// Widened before adding, since x + width can pass the 32-bit range.
int64_t RightOf(const RectXYWH& r) { return int64_t(r.x) + r.width; }
int64_t BottomOf(const RectXYWH& r) { return int64_t(r.y) + r.height; }

// Sizes come from the unclamped edges, and each of the four results is then clamped separately.
RectXYWH FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp(left), clamp(top), clamp(right - left), clamp(bottom - top)};
}

}  // namespace

bool RectXYWHIsEmpty(const RectXYWH& r) { return r.width <= 0 || r.height <= 0; }

// Spans 0..10 and 20..30 give left 20 and right 10, so the width is -10 and the result counts as
// empty.
bool IntersectRects(const RectXYWH& a, const RectXYWH& b, RectXYWH* out) {
  *out = FromEdges(std::max(a.x, b.x), std::max(a.y, b.y), std::min(RightOf(a), RightOf(b)),
                   std::min(BottomOf(a), BottomOf(b)));
  return !RectXYWHIsEmpty(*out);
}

bool IntersectRectInPlace(const RectXYWH& a, RectXYWH* b) {
  RectXYWH copy = *b;
  return IntersectRects(a, copy, b);
}

bool UnionRects(const RectXYWH& a, const RectXYWH& b, RectXYWH* out) {
  *out = FromEdges(std::min(a.x, b.x), std::min(a.y, b.y), std::max(RightOf(a), RightOf(b)),
                   std::max(BottomOf(a), BottomOf(b)));
  return !RectXYWHIsEmpty(*out);
}

BitmapWithPixels* MakePixelBitmap(int32_t width, int32_t height) {
  // A 16384 × 16384 bitmap takes exactly 2^30 bytes and still passes.
  if (width <= 0 || height <= 0 || int64_t(width) * height * 4 > kMaxPixelBytes) return nullptr;
  // Zero filling leaves Image and Pixels null, which the failure path below relies on.
  auto* bitmap = static_cast<BitmapWithPixels*>(EngineAlloc(sizeof(BitmapWithPixels), AllocZeroFill));
  if (!bitmap) return nullptr;
  size_t bytes = size_t(width) * size_t(height) * 4;
  bitmap->Pixels = static_cast<uint8_t*>(EngineAlloc(bytes, AllocZeroFill));
  bitmap->Width = width;
  bitmap->Height = height;
  bitmap->Stride = width * 4;
  if (bitmap->Pixels) bitmap->Image = BitmapFromScan0(bitmap->Pixels, 0, width, height, bitmap->Stride);
  // Catches both failures, as Image also stays null when the pixels could not be allocated.
  if (!bitmap->Image) {
    DestroyPixelBitmap(bitmap);
    return nullptr;
  }
  return bitmap;
}

void DestroyPixelBitmap(BitmapWithPixels* bitmap) {
  if (!bitmap) return;
  delete bitmap->Image;  // before the memory it looks at
  std::free(bitmap->Pixels);
  std::free(bitmap);
}

QImage* BitmapFromScan0(uint8_t* scan0, int premultiplied, int32_t width, int32_t height, int32_t stride) {
  // A stride longer than the row is accepted; a negative one is refused.
  if (!scan0 || width <= 0 || height <= 0 || stride < int64_t(width) * 4) return nullptr;
  QImage::Format format = premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32;
  auto* image = new (std::nothrow) QImage(scan0, width, height, stride, format);
  // QImage reports parameters it cannot use by becoming a null image, so that case is turned into
  // a null pointer.
  if (image && image->isNull()) {
    delete image;
    return nullptr;
  }
  return image;
}
