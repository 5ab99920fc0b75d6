/*
 * Keeps a 4-bytes-per-pixel image at a logical rectangle and edits it by moving, scaling and
 * clearing raw bytes. CreateLayerImage must succeed before OpenLayerGraphics can give something to
 * draw with. Drawing does not mark Dirty by itself: the caller reports it through
 * UnionLayerDirtyRect, and both FadeLayerImage and DrawLayerImage skip whatever lies outside
 * Dirty.
 */
#include "render/layer_image.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/engine_memory.h"
#include "platform/device_context.h"
#include "platform/graphics_context.h"
#include "render/draw_port.h"

namespace {

constexpr RectXYWH kNoRect = {0, 0, 0, 0};

// The far edges are summed in 64 bits, so a rectangle near the end of the int32_t range cannot
// wrap round and seem to fit.
bool Contains(const RectXYWH& outer, const RectXYWH& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && int64_t(inner.x) + inner.width <= int64_t(outer.x) + outer.width &&
         int64_t(inner.y) + inner.height <= int64_t(outer.y) + outer.height;
}

void ClearPixels(BitmapWithPixels* bitmap) {
  if (bitmap) std::memset(bitmap->Pixels, 0, size_t(bitmap->Stride) * size_t(bitmap->Height));
}

// Copies the overlap of two bitmaps placed at logical rectangles, byte for byte.
void CopyOverlap(const BitmapWithPixels* from, const RectXYWH& fromRect, BitmapWithPixels* to, const RectXYWH& toRect) {
  RectXYWH overlap;
  if (!IntersectRects(fromRect, toRect, &overlap)) return;
  for (int32_t row = 0; row < overlap.height; ++row) {
    const uint8_t* source =
        from->Pixels + size_t(overlap.y - fromRect.y + row) * from->Stride + size_t(overlap.x - fromRect.x) * 4;
    uint8_t* target = to->Pixels + size_t(overlap.y - toRect.y + row) * to->Stride + size_t(overlap.x - toRect.x) * 4;
    std::memcpy(target, source, size_t(overlap.width) * 4);
  }
}

}  // namespace

void ClearLayerImage(LayerImage* layer) {
  if (!layer) return;
  ClearPixels(layer->Pixels);
  layer->Dirty = kNoRect;
}

void UnionLayerDirtyRect(const RectXYWH& rect, LayerImage* layer) {
  if (!layer || RectXYWHIsEmpty(rect)) return;
  if (RectXYWHIsEmpty(layer->Dirty)) {
    layer->Dirty = rect;
  } else {
    UnionRects(rect, layer->Dirty, &layer->Dirty);
  }
}

void CreateLayerImage(int32_t left, int32_t top, int32_t right, int32_t bottom, LayerImage* layer) {
  if (!layer) return;
  RectXYWH r = {left, top, int32_t(int64_t(right) - left), int32_t(int64_t(bottom) - top)};
  if (RectXYWHIsEmpty(r)) return;
  if (layer->Pixels && Contains(layer->Rect, r)) return;
  RectXYWH place = r;
  if (layer->Pixels) {
    RectXYWH u;
    UnionRects(r, layer->Rect, &u);
    // The union is taken only if it outgrows neither axis. An old 200x50 and a new 100x80 at the
    // same corner give 200x80, which is accepted; two 100x50 areas 10 rows apart would need
    // 100x60, so only the new area is used.
    if (u.width <= std::max(r.width, layer->Rect.width) && u.height <= std::max(r.height, layer->Rect.height))
      place = u;
  }
  // The new bitmap is made before the old one is touched, so a failure leaves the layer intact,
  // and the old pixels are copied across before they are destroyed.
  BitmapWithPixels* bitmap = MakePixelBitmap(place.width, place.height);
  if (!bitmap) return;
  if (layer->Pixels) CopyOverlap(layer->Pixels, layer->Rect, bitmap, place);
  DestroyPixelBitmap(layer->Pixels);
  layer->Pixels = bitmap;
  layer->Rect = place;
}

void ShiftLayerImage(LayerImage* layer, int32_t dx, int32_t dy) {
  if (!layer) return;
  if (BitmapWithPixels* bitmap = layer->Pixels) {
    // Widened before negating, because the lowest int32_t has no positive counterpart.
    int64_t adx = dx < 0 ? -int64_t(dx) : dx, ady = dy < 0 ? -int64_t(dy) : dy;
    if (adx < bitmap->Width && ady < bitmap->Height) {
      // One overlapping move of the whole block: a pixel at row r, column c goes to row r - dy, column c - dx.
      size_t total = size_t(bitmap->Stride) * size_t(bitmap->Height);
      // The two-dimensional shift becomes one byte distance. With a stride of 400, dx = 3 and dy =
      // -1 give -400 + 12 = -388, so the pixel at row 0, column 5 (byte 20) lands on byte 408,
      // which is row 1, column 2. As both shifts are smaller than the image, the distance stays
      // below total.
      int64_t offset = int64_t(dy) * bitmap->Stride + int64_t(dx) * 4;
      size_t moved = total - size_t(offset < 0 ? -offset : offset);
      if (offset >= 0) {
        std::memmove(bitmap->Pixels, bitmap->Pixels + offset, moved);
        std::memset(bitmap->Pixels + moved, 0, total - moved);
      } else {
        std::memmove(bitmap->Pixels - offset, bitmap->Pixels, moved);
        std::memset(bitmap->Pixels, 0, size_t(-offset));
      }
      // The columns that wrapped round from the neighbouring rows are uncovered too.
      if (dx != 0) {
        // With dx = 3 and a width of 100, columns 97 to 99 now hold the first three pixels of the
        // following row, so they are cleared; a negative dx clears columns at the left instead.
        size_t columnBytes = size_t(adx) * 4;
        size_t start = dx > 0 ? size_t(bitmap->Width - adx) * 4 : 0;
        for (int32_t row = 0; row < bitmap->Height; ++row)
          std::memset(bitmap->Pixels + size_t(row) * bitmap->Stride + start, 0, columnBytes);
      }
    } else {
      // Nothing of the old image lies inside the new place: what it held would show displaced.
      ClearLayerImage(layer);
    }
  }
  // Dirty is not moved: the kept pixels stay at their logical places, so it still describes them.
  // Rect moves even when the layer has no pixels.
  layer->Rect.x += dx;
  layer->Rect.y += dy;
}

void FadeLayerImage(LayerImage* layer, double factor) {
  if (!layer || !layer->Pixels) return;
  RectXYWH c;
  if (!IntersectRects(layer->Dirty, layer->Rect, &c)) return;
  double scaled = factor * 256;
  // The range test also turns NaN into 0 and keeps the conversion to an integer defined. A factor
  // of 0.9 gives 230, which takes a byte of 200 to 200 * 230 / 256 = 179; the truncation lets
  // small values reach 0 instead of lingering.
  uint32_t k = scaled >= 0 && scaled < 4294967296.0 ? uint32_t(uint64_t(scaled) & 0xFF) : 0;
  BitmapWithPixels* bitmap = layer->Pixels;
  for (int32_t row = 0; row < c.height; ++row) {
    uint8_t* p = bitmap->Pixels + size_t(c.y - layer->Rect.y + row) * bitmap->Stride + size_t(c.x - layer->Rect.x) * 4;
    for (size_t i = 0, n = size_t(c.width) * 4; i < n; ++i) {
      if (p[i]) p[i] = uint8_t(p[i] * k / 256);
    }
  }
}

// The result draws into the bitmap the layer holds now. CreateLayerImage may replace and destroy
// that bitmap, so close the graphics object before resizing or destroying the layer.
GdiplusGraphics* OpenLayerGraphics(LayerImage* layer, DeviceContext** dc) {
  *dc = nullptr;
  if (!layer || !layer->Pixels) return nullptr;
  DeviceContext* layerDc = CreateDeviceContext(layer->Pixels->Image);
  if (!layerDc) return nullptr;
  // The graphics object keeps this origin: logical coordinates draw into the image.
  SetWindowOrg(layerDc, layer->Rect.x, layer->Rect.y);
  auto* graphics = static_cast<GdiplusGraphics*>(EngineAlloc(sizeof(GdiplusGraphics), AllocZeroFill));
  // On failure the struct and the device context are both released here, and dc stays null for the
  // caller.
  if (!graphics || GraphicsFromDc(layerDc, &graphics->Handle) != kGraphicsOk) {
    std::free(graphics);
    DeleteDeviceContext(layerDc);
    return nullptr;
  }
  *dc = layerDc;
  return graphics;
}

void CloseLayerGraphics(GdiplusGraphics* graphics, DeviceContext* dc) {
  if (graphics) {
    // The graphics object goes before the device context it was made over.
    DeleteGraphics(graphics->Handle);
    std::free(graphics);
  }
  DeleteDeviceContext(dc);
}

void DrawLayerImage(const LayerImage* layer, GdiplusGraphics* graphics, const RectXYWH& clip) {
  if (!layer || !layer->Pixels || !graphics) return;
  RectXYWH part;
  if (!IntersectRects(layer->Rect, clip, &part) || !IntersectRectInPlace(layer->Dirty, &part)) return;
  GraphicsStatus status = kGraphicsOk;
  QPainter* painter = GraphicsPainter(graphics->Handle, &status);
  if (!painter) {
    graphics->LastStatus = status;
    return;
  }
  // Source and target have the same size, so nothing is scaled; subtracting Rect's origin turns
  // logical coordinates into image ones.
  painter->drawImage(QRect(part.x, part.y, part.width, part.height), *layer->Pixels->Image,
                     QRect(part.x - layer->Rect.x, part.y - layer->Rect.y, part.width, part.height));
}

void DestroyLayerImage(LayerImage* layer) {
  if (!layer) return;
  DestroyPixelBitmap(layer->Pixels);
  layer->Pixels = nullptr;
  layer->Rect = kNoRect;
  layer->Dirty = kNoRect;
}
