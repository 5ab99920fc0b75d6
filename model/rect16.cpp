/*
 * Tests 16-bit rectangles, segments and polygons for overlap, containment and crossing. Rectangle
 * edges count as inside, so two rectangles that merely touch overlap. The
 * segment-against-rectangle test builds on the others: it looks for an end point inside first and
 * only then crosses the segment with the four edges.
 */
#include "model/rect16.h"

#include <algorithm>

namespace {

bool PointInRect(const Rect16& r, Point16 p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

bool RectIntersect(const Rect16& a, Rect16& b) {
  Rect16 r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  // One shared edge is enough: spans 0..10 and 10..20 leave 10..10, which is not empty.
  if (RectIsEmpty(r)) {
    b = kEmptyRect16;
    return false;
  }
  b = r;
  return true;
}

bool RectsOverlap(const Rect16& a, const Rect16& b) {
  return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
         std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}

bool PointInPolygon(Point16 point, const Point16* vertices, int count) {
  if (vertices == nullptr || count <= 0) return false;
  bool inside = false;
  const double px = point.x, py = point.y;
  Point16 prev = vertices[count - 1];
  for (int i = 0; i < count; ++i) {
    const Point16 cur = vertices[i];
    // Half-open in y, so a vertex where the outline passes through the point's height counts once.
    // A horizontal edge never spans, which keeps the divisor below from being zero.
    const bool spans = (py >= cur.y && py < prev.y) || (py >= prev.y && py < cur.y);
    if (spans && double(prev.x - cur.x) * (py - cur.y) / double(prev.y - cur.y) > px - cur.x) inside = !inside;
    prev = cur;
  }
  return inside;
}

bool SegmentsCross(Point16 p0, Point16 p1, Point16 q0, Point16 q1) {
  // Differences of 16-bit values need 17 bits, their products 34: work in 64 bits.
  const int64_t px = int64_t(p1.x) - p0.x, py = int64_t(p1.y) - p0.y;
  const int64_t qx = int64_t(q1.x) - q0.x, qy = int64_t(q1.y) - q0.y;
  const int64_t ox = int64_t(q0.x) - p0.x, oy = int64_t(q0.y) - p0.y;
  const int64_t h = qx * py - qy * px;
  if (h == 0) return false;
  // l / h is the position along Q and m / h the one along P, each 0 to 1 at a crossing.
  // (0,0)-(10,10) with (0,10)-(10,0) gives h = 200, l = 100, m = 100: the middle of both.
  const int64_t l = px * oy - py * ox;
  const int64_t m = qx * oy - qy * ox;
  if (h > 0) return l >= 0 && l <= h && m >= 0 && m <= h;
  return l <= 0 && l >= h && m <= 0 && m >= h;
}

bool SegmentMeetsRect(const Rect16& r, Point16 a, Point16 b) {
  if (RectIsEmpty(r)) return false;
  if (PointInRect(r, a) || PointInRect(r, b)) return true;
  const Point16 topLeft = {r.left, r.top}, topRight = {r.right, r.top};
  const Point16 bottomLeft = {r.left, r.bottom}, bottomRight = {r.right, r.bottom};
  return SegmentsCross(a, b, topLeft, topRight) || SegmentsCross(a, b, topLeft, bottomLeft) ||
         SegmentsCross(a, b, topRight, bottomRight) || SegmentsCross(a, b, bottomLeft, bottomRight);
}
