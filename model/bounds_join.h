#pragma once
// Joining many rectangles in a pass: the bounds a recompute pass widens the dirty rectangle by, the bounds of
// a locus's samples.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "model/rect16.h"

// A rectangle being joined, held as two vectors of the four edges so that joining a rectangle is one load
// and two lane-wise operations: low keeps the least of each edge (left and top are read from it), high the
// greatest (right and bottom). It lives in registers through a pass; the caller's rectangle is widened once.
// Joining rectangles into kEmptyRect16 this way gives what RectUnion gives for the same non-empty rectangles.
class BoundsJoin {
 public:
  [[gnu::always_inline]] void Add(const Rect16& r) {
    Lanes v;
    std::memcpy(&v, &r, sizeof v);
    low_ = v < low_ ? v : low_;
    high_ = v > high_ ? v : high_;
  }
  // Widens the rectangle to include the joined one (an empty join leaves it unchanged).
  // The edges are read from copies of the whole lanes, so that a join made in a loop stays in registers.
  void WidenRect(Rect16* rect) const {
    const Lanes low = low_;
    const Lanes high = high_;
    rect->left = std::min<int16_t>(rect->left, low[0]);
    rect->top = std::min<int16_t>(rect->top, low[1]);
    rect->right = std::max<int16_t>(rect->right, high[2]);
    rect->bottom = std::max<int16_t>(rect->bottom, high[3]);
  }

 private:
  using Lanes = int16_t __attribute__((vector_size(8)));
  static_assert(sizeof(Lanes) == sizeof(Rect16));
  Lanes low_ = {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
  Lanes high_ = {-0x8000, -0x8000, -0x8000, -0x8000};
};
