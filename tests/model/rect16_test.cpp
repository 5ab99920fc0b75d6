/*
 * Pins down the integer rectangle geometry of a sketch with tables of inputs and expected results
 * and, for rounding, a sweep over the range. It starts with the rounding of doubles to 16-bit
 * coordinates, goes on to union and intersection of rectangles, and ends with point and segment
 * tests. Rectangle edges are inclusive, and coordinates run from -30000 to 30000, limits that the
 * extreme rows use in full.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/rect16.h"

namespace rect16_test {

// Compares the four edges exactly, so two different empty rectangles are not equal here; a failed
// intersection has to yield kEmptyRect16 itself.
bool SameRect(const Rect16& a, const Rect16& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const Rect16& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

TEST(SketchCoord, RoundsHalfUpAndClampsAtThirtyThousand) {
  const double inf = std::numeric_limits<double>::infinity();
  // Halves go up, not away from zero: -1.5 becomes floor(-1.0) = -1, while -1.51 becomes
  // floor(-1.01) = -2. Infinities land on the clamps, and NaN must give 0.
  struct {
    double v;
    int16_t expected;
  } cases[] = {
      {0.5, 1},           {-0.5, 0},          {1.49, 1},      {-1.5, -1},        {-1.51, -2},
      {29999.4, 29999},   {29999.6, 30000},   {30000, 30000}, {1e9, 30000},      {inf, 30000},
      {-29999.5, -29999}, {-30000.2, -30000}, {-inf, -30000}, {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToSketchCoord(c.v), c.expected) << c.v;
}

// Every coordinate is floor(v + 0.5) inside the clamps: whole numbers, halves and the doubles on either side of
// each, both signs, over the whole range and a little past it.
TEST(SketchCoord, IsTheFloorOfTheValuePlusAHalfAcrossTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  int checked = 0;
  for (int n = -30002; n <= 30002; ++n) {
    for (double base : {double(n), n + 0.5, n + 0.25}) {
      for (double v : {std::nextafter(base, -inf), base, std::nextafter(base, inf)}) {
        const double floored = std::floor(v + 0.5);
        const int16_t expected = v >= 30000 ? 30000 : v <= -30000 ? -30000 : static_cast<int16_t>(floored);
        if (ToSketchCoord(v) != expected) ADD_FAILURE() << "at " << v << ": " << ToSketchCoord(v);
        ++checked;
      }
    }
  }
  // n takes 2 * 30002 + 1 = 60005 values, each with three bases and three neighbours; a sweep cut
  // short would fail here.
  EXPECT_EQ(checked, 60005 * 9);
  // The sum is rounded too: 0.49999999999999994 + 0.5 comes out as exactly 1.0 in double
  // arithmetic, so the expected coordinate is 1, not 0.
  for (double v : {-0.0, 0.49999999999999994, -0.49999999999999994, 1e-300, -1e-300})
    EXPECT_EQ(ToSketchCoord(v), static_cast<int16_t>(std::floor(v + 0.5))) << v;
}

TEST(Rect16Ops, UnionGrowsAndIgnoresEmptyRectangles) {
  // The third row's b has right 40 below left 50. Plain minima and maxima would stretch a to
  // (0,0,40,40), so emptiness has to be taken into account first.
  struct {
    Rect16 a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, -3, 20, 4}, {0, -3, 20, 10}},
      {{0, 0, 10, 10}, kEmptyRect16, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {50, 50, 40, 40}, {0, 0, 10, 10}},  // any empty b, not only the canonical one
      {kEmptyRect16, {-4, 2, 7, 9}, {-4, 2, 7, 9}},
      {{-30000, -30000, 30000, 30000}, {1, 1, 2, 2}, {-30000, -30000, 30000, 30000}},
  };
  for (const auto& c : cases) {
    Rect16 a = c.a;
    RectUnion(a, c.b);
    EXPECT_TRUE(SameRect(a, c.expected)) << Show(c.a) << " u " << Show(c.b) << " = " << Show(a);
  }
}

TEST(Rect16Ops, IntersectAndOverlapTreatEdgesAsInclusive) {
  struct {
    Rect16 a, b;
    bool overlaps;
    Rect16 meet;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 10, 20, 20}, true, {10, 10, 10, 10}},  // a shared corner pixel
      {{0, 0, 10, 10}, {11, 0, 20, 10}, false, kEmptyRect16},
      {{0, 0, 10, 10}, {0, -5, 10, -1}, false, kEmptyRect16},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlaps) << Show(c.a) << " " << Show(c.b);
    EXPECT_EQ(RectsOverlap(c.b, c.a), c.overlaps) << Show(c.b) << " " << Show(c.a);
    // RectIntersect writes the common part over its second argument, so each row works on a copy;
    // without overlap it leaves kEmptyRect16 there.
    Rect16 b = c.b;
    EXPECT_EQ(RectIntersect(c.a, b), c.overlaps) << Show(c.a) << " " << Show(c.b);
    EXPECT_TRUE(SameRect(b, c.meet)) << Show(c.a) << " n " << Show(c.b) << " = " << Show(b);
  }
  EXPECT_TRUE(RectIsEmpty(kEmptyRect16));
  EXPECT_TRUE(RectIsEmpty({0, 0, -1, 5}));
  EXPECT_FALSE(RectIsEmpty({3, 3, 3, 3}));
}

TEST(PointInPolygonTest, CountsCrossingsOfConvexAndConcaveOutlines) {
  const Point16 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // An L: the top-right quarter of the 20 x 20 square is cut away.
  const Point16 ell[] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {0, 20}};
  // Differences between these corners reach 60000, so a product of two is 3.6e9, beyond a signed
  // 32-bit integer.
  const Point16 huge[] = {{-30000, -30000}, {30000, -30000}, {30000, 30000}, {-30000, 30000}};
  // A point on the left edge counts as inside, one on the right or bottom edge as outside: see
  // (0,5), (10,5) and (5,10) on the square.
  struct {
    const Point16* poly;
    int count;
    Point16 p;
    bool inside;
  } cases[] = {
      {square, 4, {5, 5}, true},   {square, 4, {11, 5}, false},      {square, 4, {-1, 5}, false},
      {square, 4, {5, 10}, false}, {square, 4, {0, 5}, true},        {square, 4, {10, 5}, false},
      {ell, 6, {5, 5}, true},      {ell, 6, {15, 5}, false},         {ell, 6, {15, 15}, true},
      {ell, 6, {5, 15}, true},     {huge, 4, {29999, -29999}, true}, {huge, 4, {0, 30000}, false},
      {square, 0, {5, 5}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PointInPolygon(c.p, c.poly, c.count), c.inside) << c.p.x << "," << c.p.y << " n=" << c.count;
}

TEST(SegmentsCrossTest, IncludesEndsAndExcludesParallels) {
  // The last row's directions are (60000,59999) and its negative, so their cross product is zero:
  // parallel lines only one step apart.
  struct {
    Point16 p0, p1, q0, q1;
    bool cross;
  } cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {{0, 0}, {10, 0}, {5, 0}, {5, 8}, true},    // one end on the other segment
      {{0, 0}, {10, 0}, {10, 0}, {10, 5}, true},  // shared end point
      {{0, 0}, {10, 0}, {11, -5}, {11, 5}, false},
      {{0, 0}, {10, 0}, {5, 1}, {5, 8}, false},
      {{0, 0}, {10, 0}, {2, 0}, {8, 0}, false},  // collinear overlap counts as parallel
      {{-30000, -30000}, {30000, 30000}, {-30000, 30000}, {30000, -30000}, true},
      {{-30000, -30000}, {30000, 29999}, {30000, 30000}, {-30000, -29999}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SegmentsCross(c.p0, c.p1, c.q0, c.q1), c.cross) << c.p0.x << "," << c.p0.y << " " << c.q0.x;
    EXPECT_EQ(SegmentsCross(c.q1, c.q0, c.p0, c.p1), c.cross) << "swapped " << c.p0.x << "," << c.p0.y;
  }
}

TEST(SegmentMeetsRectTest, EndsInsideOrCrossingAnEdge) {
  const Rect16 r = {0, 0, 10, 10};
  // Rows with both ends outside depend on the edges: from (-1,12) to (12,-1) x + y is 11 and the
  // line cuts through, whereas a sum of 21 passes beyond the corner (10,10), where it is 20.
  struct {
    Point16 a, b;
    bool meets;
  } cases[] = {
      {{5, 5}, {50, 50}, true},   {{-5, 5}, {15, 5}, true},    {{5, -5}, {5, 15}, true},   {{-5, -4}, {4, 5}, true},
      {{-5, 5}, {-1, 5}, false},  {{-5, 11}, {15, 11}, false}, {{10, 10}, {20, 20}, true}, {{-5, 0}, {15, 0}, true},
      {{-1, 12}, {12, -1}, true}, {{-1, 22}, {22, -1}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SegmentMeetsRect(r, c.a, c.b), c.meets) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    EXPECT_EQ(SegmentMeetsRect(r, c.b, c.a), c.meets) << c.b.x << "," << c.b.y << " " << c.a.x << "," << c.a.y;
  }
  EXPECT_FALSE(SegmentMeetsRect(kEmptyRect16, {-30000, 0}, {30000, 0}));
}

}  // namespace rect16_test
