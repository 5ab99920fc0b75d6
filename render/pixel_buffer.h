#pragma once
// 32-bit ARGB bitmaps whose pixels live in memory of our own, so that both painting and direct byte access
// (fading, shifting) reach the same pixels, and the rectangle arithmetic in x, y, width, height form that
// the image layers use. Pixels are B, G, R, A bytes in memory (QImage::Format_ARGB32 on little-endian).
#include <cstdint>

class QImage;

struct RectXYWH {
  int32_t x, y, width, height;
};

// Empty when the width or the height is 0 or below.
bool RectXYWHIsEmpty(const RectXYWH& r);
// The overlap of a and b in out; false (out not necessarily empty-shaped) when it is empty.
bool IntersectRects(const RectXYWH& a, const RectXYWH& b, RectXYWH* out);
// b becomes a ∩ b.
bool IntersectRectInPlace(const RectXYWH& a, RectXYWH* b);
// The smallest rectangle around a and b in out; false when it is empty.
bool UnionRects(const RectXYWH& a, const RectXYWH& b, RectXYWH* out);

struct PointXY {
  int32_t x, y;
};

// A bitmap over its own zero-filled pixel block: width × height × 4 bytes, stride width × 4.
struct BitmapWithPixels {
  QImage* Image;  // painted on like any image; shares Pixels
  uint8_t* Pixels;
  int32_t Width, Height, Stride;
};

// None when the size is not positive, too large, or memory is short.
BitmapWithPixels* MakePixelBitmap(int32_t width, int32_t height);
// Null is ignored.
void DestroyPixelBitmap(BitmapWithPixels* bitmap);
// A plain image over caller memory (32 bits per pixel, ARGB, or premultiplied with premultiplied set); the
// caller keeps the memory alive while the image lives. None for a bad size or stride.
QImage* BitmapFromScan0(uint8_t* scan0, int premultiplied, int32_t width, int32_t height, int32_t stride);
