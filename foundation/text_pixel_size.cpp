/*
 * Turns a style's size and level words into pixels, scaled by one zoom shared by the whole
 * program.
 */
#include "foundation/text_pixel_size.h"

#include <algorithm>
#include <cmath>

namespace {
float gTextStyleZoom = 0.0f;
}  // namespace

float TextStyleZoom() { return gTextStyleZoom; }
void SetTextStyleZoom(float zoom) { gTextStyleZoom = zoom; }

int TextStylePixelSize(const TextStyle& style) {
  // Fonts never get more than kMaxTextPixelSize pixels, whatever the size word or the zoom.
  int size = style.word[kStyleSize];
  int level = style.word[kStyleLevel];
  bool zoomed = gTextStyleZoom > 0.0f;
  if (size == 0) {
    if (level == 0 && !zoomed) return 0;
    size = 12;
  }
  if (level == 0 && !zoomed) return size < 1 ? 1 : std::min(size, kMaxTextPixelSize);
  double e = size;
  // This shrink comes on top of the per-level one: size 24 at level 1 gives 19.2, then 15.36, so
  // 15.
  if (level >= 1 && size > 17) e *= 0.8;
  if (zoomed) e *= gTextStyleZoom;
  for (int i = 0; i < level && i < 64; ++i) e *= 0.8;
  e = std::floor(e + 0.5);
  // Capped before the cast, since a huge zoom could exceed int.
  if (!(e < kMaxTextPixelSize)) return kMaxTextPixelSize;
  int pixels = int(e);
  return pixels < 1 ? 1 : pixels;
}
