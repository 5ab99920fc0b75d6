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
// -30000. NaN gives 0.
inline int16_t ToSketchCoord(double v) {
  if (v >= 30000.0) return 30000;
  if (v <= -30000.0) return -30000;
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::floor(v + 0.5));
}

bool RectIsEmpty(const Rect16& r);
// a grows to include b; an empty b leaves a unchanged.
void RectUnion(Rect16& a, const Rect16& b);
// b becomes a ∩ b; when that is empty b becomes kEmptyRect16 and false is returned.
bool RectIntersect(const Rect16& a, Rect16& b);
bool RectsOverlap(const Rect16& a, const Rect16& b);

// Crossing-number test of a point against the polygon of count vertices (closed from the last vertex back
// to the first).
bool PointInPolygon(Point16 point, const Point16* vertices, int count);
// Whether the segments P0P1 and Q0Q1 cross, end points included; parallel segments never cross.
bool SegmentsCross(Point16 p0, Point16 p1, Point16 q0, Point16 q1);
// Whether the segment ab has an end inside r or crosses one of its edges.
bool SegmentMeetsRect(const Rect16& r, Point16 a, Point16 b);
