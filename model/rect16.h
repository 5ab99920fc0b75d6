#pragma once
// 16-bit sketch rectangles and points: bounds, dirty regions and pick tests. Edges are inclusive in every
// test; a rectangle with right < left or bottom < top is empty.
#include <cmath>
#include <cstdint>

struct Rect16 {
  int16_t left, top, right, bottom;
};

struct Point16 {
  int16_t x, y;
};

// The empty rectangle: every union with it leaves the other rectangle unchanged.
inline constexpr Rect16 kEmptyRect16 = {0x7FFF, 0x7FFF, -0x8000, -0x8000};

// A double as a sketch coordinate: floor(v + 0.5), with v >= 30000 giving 30000 and v <= -30000 giving
// -30000. NaN gives 0. Inside the range the floor is the truncation toward zero, one less where that went up
// (a negative fraction): every object's bounds round through here, a locus's for each of its samples.
inline int16_t ToSketchCoord(double v) {
  if (v > -30000.0 && v < 30000.0) {
    const double r = v + 0.5;
    const auto i = static_cast<int32_t>(r);
    return static_cast<int16_t>(i - (i > r ? 1 : 0));
  }
  if (v >= 30000.0) return 30000;
  if (v <= -30000.0) return -30000;
  return 0;
}

inline bool RectIsEmpty(const Rect16& r) { return r.right < r.left || r.bottom < r.top; }
// a grows to include b; an empty b leaves a unchanged.
inline void RectUnion(Rect16& a, const Rect16& b) {
  if (RectIsEmpty(b)) return;
  a.left = b.left < a.left ? b.left : a.left;
  a.top = b.top < a.top ? b.top : a.top;
  a.right = b.right > a.right ? b.right : a.right;
  a.bottom = b.bottom > a.bottom ? b.bottom : a.bottom;
}
bool RectIntersect(const Rect16& a, Rect16& b);
bool RectsOverlap(const Rect16& a, const Rect16& b);

// Crossing-number test of a point against the polygon of count vertices (closed from the last vertex back
// to the first).
bool PointInPolygon(Point16 point, const Point16* vertices, int count);
// Whether the segments P0P1 and Q0Q1 cross, end points included; parallel segments never cross.
bool SegmentsCross(Point16 p0, Point16 p1, Point16 q0, Point16 q1);
// Whether the segment ab has an end inside r or crosses one of its edges.
bool SegmentMeetsRect(const Rect16& r, Point16 a, Point16 b);
