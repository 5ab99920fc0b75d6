/*
 * Checks the plane geometry of lines, from building a record to intersecting, projecting, picking
 * and clipping. A line runs from its start at parameter 0 to its end at parameter 1, and its kind
 * says whether it stops at those points. Most tests walk a table of cases and build records with
 * Line; the functions return whether there is a result, or the parameter, and write the rest
 * through pointers. Coordinates are those of the screen, with y growing downwards, which decides
 * the signs of sides and angles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "model/geometry_math.h"
#include "tests/model/geometry_test_support.h"

namespace line_math_test {

using vmrtest::Line;
using vmrtest::Show;

// The slope is dy / dx, here 6 / 3 = 2, and turning the line round changes the signs of both
// differences but not the slope.
TEST(MakeLineTest, FillsDifferencesAndKeepsTheSlopeOfVerticalLines) {
  LineRecord l = Line({1, 2}, {4, 8});
  EXPECT_EQ(l.dx, 3);
  EXPECT_EQ(l.dy, 6);
  EXPECT_EQ(l.slope, 2);
  // Both points must be read before the record is written. If the new start were stored first, the
  // old start would be lost and both ends would become (4, 8).
  MakeLine(l.end, l.start, &l);  // from the record's own fields
  EXPECT_EQ(l.start.x, 4);
  EXPECT_EQ(l.end.y, 2);
  EXPECT_EQ(l.dx, -3);
  EXPECT_EQ(l.slope, 2);
  // A vertical line has no slope, and the field keeps its previous value, here 123. The slope
  // therefore says something about the line only when dx is not zero.
  l.slope = 123;
  MakeLine({5, 0}, {5, 9}, &l);
  EXPECT_EQ(l.slope, 123);
}

// A parameter slightly outside its limit is accepted and set to the limit: 1.0000000000000004
// becomes 1 and -5e-16 becomes 0, while a miss of about 1e-15 is rejected. A ray has just the
// lower limit; lines and axes have none, so their parameters come back unadjusted.
TEST(IntersectLinesTest, BoundsEachParameterByItsOwnKindWithTheEndSlack) {
  // a runs along y = 0 from (0, 0) to (1, 0); b is vertical at x = at, from y = -1 to 1, so tA = at.
  struct {
    double at;
    int kindA;
    bool found;
    double tA;
  } cases[] = {
      {0.5, kSegmentKind, true, 0.5},
      {1.0000000000000002, kSegmentKind, true, 1},
      {1.0000000000000004, kSegmentKind, true, 1},
      {1.000000000000001, kSegmentKind, false, 0},
      {1.000000000000001, kRayKind, true, 1.000000000000001},
      {-1e-16, kRayKind, true, 0},
      {-1e-16, kSegmentKind, true, 0},
      {-5e-16, kRayKind, true, 0},
      {-1e-15, kRayKind, false, 0},
      {-1e-15, kLineKind, true, -1e-15},
      {-7, kAxisKind, true, -7},
  };
  for (const auto& c : cases) {
    const LineRecord a = Line({0, 0}, {1, 0});
    const LineRecord b = Line({c.at, -1}, {c.at, 1});
    PointD p{};
    double params[2] = {};
    // The kind of b comes before the kind of a, opposite to the order of the lines. The parameters
    // follow the lines: first a, then b, which is crossed halfway between y = -1 and y = 1.
    const bool found = IntersectLines(a, b, kSegmentKind, c.kindA, &p, params);
    ASSERT_EQ(found, c.found) << c.at << " kind " << c.kindA;
    if (!found) continue;
    EXPECT_EQ(params[0], c.tA) << c.at;
    EXPECT_EQ(params[1], 0.5) << c.at;
    EXPECT_EQ(p.x, c.tA) << c.at;  // the point is taken on a with the adjusted parameter
    EXPECT_EQ(p.y, 0) << c.at;
  }
}

TEST(IntersectLinesTest, GivesTheCrossingOfGeneralLinesAndRejectsParallels) {
  // The lines y = x / 2 and x + y = 3 meet at (2, 1): halfway along a and two thirds along b. With
  // the arguments exchanged below, the two parameters change places as well.
  const LineRecord a = Line({0, 0}, {4, 2}), b = Line({0, 3}, {3, 0});
  PointD p{};
  double params[2] = {};
  ASSERT_TRUE(IntersectLines(a, b, kSegmentKind, kSegmentKind, &p, params));
  EXPECT_NEAR(p.x, 2, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);
  EXPECT_NEAR(params[0], 0.5, 1e-15);
  EXPECT_NEAR(params[1], 2.0 / 3, 1e-15);
  ASSERT_TRUE(IntersectLines(b, a, kSegmentKind, kSegmentKind, &p, params));
  EXPECT_NEAR(params[0], 2.0 / 3, 1e-15);
  EXPECT_NEAR(params[1], 0.5, 1e-15);

  // The kind of b bounds b: a segment b that stops short of a misses, the same b as a line does not.
  const LineRecord shortB = Line({0, 3}, {1, 2});
  EXPECT_FALSE(IntersectLines(a, shortB, kSegmentKind, kLineKind, &p, params));
  EXPECT_TRUE(IntersectLines(a, shortB, kLineKind, kSegmentKind, &p, params));

  EXPECT_FALSE(IntersectLines(a, Line({0, 1}, {4, 3}), kLineKind, kLineKind, &p, params));
  // Nearly equal directions count as parallel: over a run of 4, a difference of 2e-9 in dy gives
  // no crossing, whereas 1e-8 in the next check does.
  EXPECT_FALSE(IntersectLines(a, Line({0, 1}, {4, 3.000000002}), kLineKind, kLineKind, &p, params));
  EXPECT_TRUE(IntersectLines(a, Line({0, 1}, {4, 3.00000001}), kLineKind, kLineKind, &p, params));
}

// A start point can be shared whatever the kind, but an end point counts just when its line is a
// segment, since rays and lines run on past it. The same pair of records can thus match as
// segments and fail as rays.
TEST(MatchSharedEndpointTest, StartsAlwaysMeetEndsOnlyOfSegments) {
  const PointD s = {0, 0}, u = {5, 0}, v = {0, 7};
  struct {
    LineRecord a;
    int kindA;
    LineRecord b;
    int kindB;
    bool match;
    PointD farB, shared, farA;
  } cases[] = {
      {Line(s, u), kRayKind, Line(s, v), kLineKind, true, v, s, u},
      {Line(u, s), kSegmentKind, Line(s, v), kRayKind, true, v, s, u},
      {Line(u, s), kRayKind, Line(s, v), kRayKind, false, {}, {}, {}},
      {Line(s, u), kRayKind, Line(v, s), kSegmentKind, true, v, s, u},
      {Line(s, u), kRayKind, Line(v, s), kRayKind, false, {}, {}, {}},
      {Line(u, s), kSegmentKind, Line(v, s), kSegmentKind, true, v, s, u},
      {Line(u, s), kSegmentKind, Line(v, s), kLineKind, false, {}, {}, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    PointD farB{}, shared{}, farA{};
    ASSERT_EQ(MatchSharedEndpoint(c.a, c.kindA, c.b, c.kindB, &farB, &shared, &farA), c.match) << "case " << i;
    // Without a match there are no expected points to compare.
    if (!c.match) continue;
    EXPECT_TRUE(PointsEqual(farB, c.farB)) << "case " << i << " " << Show(farB);
    EXPECT_TRUE(PointsEqual(shared, c.shared)) << "case " << i << " " << Show(shared);
    EXPECT_TRUE(PointsEqual(farA, c.farA)) << "case " << i << " " << Show(farA);
  }
}

// The positive side is the one with larger y, so (5, 5) gives 1. The angle is measured from the
// direction a to b and keeps its quadrant: (-5, -5) gives a quarter of pi minus pi. Tiny products
// count as zero: (20, 0.00003) has side 0, although its angle is still 0.0000015.
TEST(ProjectPointOnLineTest, GivesSideParameterAndDirectedScreenAngle) {
  const PointD a = {0, 0}, b = {10, 0};
  const double r = std::sqrt(0.5);
  struct {
    PointD p;
    int side;
    double t, cos, sin, angle;
  } cases[] = {
      {{5, 5}, 1, 0.5, r, r, std::atan(1.0)},
      {{-5, -5}, -1, -0.5, -r, -r, std::atan(1.0) - kPi},
      {{-5, 5}, 1, -0.5, -r, r, std::atan(-1.0) + kPi},
      {{-5, 0}, 0, -0.5, -1, 0, kPi},  // straight back: the program's half turn exactly
      {{0, 5}, 1, 0, 0, 1, kHalfPi},
      {{0.00003, -5}, -1, 0.000003, 0.000006, -1, -kHalfPi},  // the dot product counts as zero
      {{20, 0.00003}, 0, 2, 1, 0.0000015, 0.0000015},
  };
  for (const auto& c : cases) {
    int side = 9;
    double t = 0, cosOut = 0, sinOut = 0, angle = 0;
    // The end b is passed before the start a; exchanging them would reverse the direction and with
    // it the signs of side and cosine.
    ASSERT_TRUE(ProjectPointOnLine(c.p, &cosOut, &side, &t, b, a, &angle, &sinOut)) << Show(c.p);
    EXPECT_EQ(side, c.side) << Show(c.p);
    EXPECT_NEAR(t, c.t, 1e-12) << Show(c.p);
    EXPECT_NEAR(cosOut, c.cos, 1e-9) << Show(c.p);
    EXPECT_NEAR(sinOut, c.sin, 1e-9) << Show(c.p);
    EXPECT_NEAR(angle, c.angle, 1e-9) << Show(c.p);
  }
  double angle = 0;
  int side = 0;
  // Two points that nearly coincide give no direction. This applies to a and b, and in the next
  // check to the point and a. Outputs that are not wanted may be null.
  EXPECT_FALSE(ProjectPointOnLine({5, 5}, nullptr, nullptr, nullptr, {0.01, 0.01}, a, &angle, nullptr));
  EXPECT_FALSE(ProjectPointOnLine({0.001, 0.001}, nullptr, nullptr, nullptr, b, a, &angle, nullptr));
  // On the line at b: degenerate only when the side is asked for.
  EXPECT_FALSE(ProjectPointOnLine({10.001, 0}, nullptr, &side, nullptr, b, a, &angle, nullptr));
  EXPECT_TRUE(ProjectPointOnLine({10.001, 0}, nullptr, nullptr, nullptr, b, a, &angle, nullptr));
  EXPECT_TRUE(ProjectPointOnLine({5, 0}, nullptr, &side, nullptr, b, a, &angle, nullptr));
  EXPECT_EQ(side, 0);
}

// The result is the parameter along d, and the foot is origin + t * d. For (3, 7) the offset (2,
// 6) gives 8 / 16 = 0.5 and the foot (3, 1). The low flag raises a negative t to 0 and the high
// flag cuts t to 1; the foot follows the clamped value.
TEST(ProjectPointOnDirectionTest, ClampsEachEndOnRequest) {
  const PointD origin = {1, 1}, d = {4, 0};
  struct {
    PointD p;
    bool low, high;
    double t;
    PointD foot;
  } cases[] = {
      {{3, 7}, true, true, 0.5, {3, 1}}, {{-3, 2}, false, true, -1, {-3, 1}}, {{-3, 2}, true, false, 0, {1, 1}},
      {{9, -2}, true, false, 2, {9, 1}}, {{9, -2}, false, true, 1, {5, 1}},
  };
  for (const auto& c : cases) {
    PointD foot{};
    EXPECT_EQ(ProjectPointOnDirection(c.p, &foot, origin, c.low, c.high, d), c.t) << Show(c.p);
    EXPECT_TRUE(PointsEqual(foot, c.foot)) << Show(c.p) << " " << Show(foot);
  }
  PointD foot{};
  // A zero direction would mean dividing by zero; the answer is then 0 with the origin as foot.
  EXPECT_EQ(ProjectPointOnDirection({3, 7}, &foot, origin, false, false, {0, 0}), 0);
  EXPECT_TRUE(PointsEqual(foot, origin));
}

// The distance must be below a limit that grows with the width. With pick radius 3, the cases fit
// the limits 3, 4, 4 and 5 for widths 0, 1, 2 and 3: distance 4 misses at width 2 and hits at
// width 3.
TEST(IsPointNearLineTest, UsesPickRadiusPlusHalfTheWidthRoundedDown) {
  const LineRecord l = Line({0, 0}, {10, 0});
  struct {
    int width;
    Point16 p;
    bool near;
  } cases[] = {
      {1, {5, 3}, true},  {1, {5, -3}, true}, {1, {5, 4}, false},   // pick 3 + 1: the limit is strict
      {2, {5, 4}, false}, {3, {5, 4}, true},  {3, {40, -4}, true},  // a line, not a segment
      {0, {5, 3}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPointNearLine(c.width, l, c.p, 3), c.near) << "width " << c.width << " at " << c.p.x << "," << c.p.y;
  // Vertical lines have no slope to compute with. At x = 2, the distances are 4 and 3, and y = 100
  // lies far past the end at 20 without mattering.
  EXPECT_TRUE(IsPointNearLine(1, Line({2, 0}, {2, 20}), {6, 100}, 3) == false);
  EXPECT_TRUE(IsPointNearLine(1, Line({2, 0}, {2, 20}), {5, 100}, 3));
}

TEST(RayExitPointOnRectTest, LeavesThroughTheEdgeOnTheThroughPointsSide) {
  const Rect16 big = {-20000, -20000, 20000, 20000}, small = {0, 0, 10, 10};
  struct {
    Rect16 rect;
    PointD start, through;
    bool onRect;
    Point16 exit;
  } cases[] = {
      {big, {0, 0}, {1, 1}, true, {20000, 20000}},
      {big, {0, 0}, {1, 2}, true, {10000, 20000}},  // the side point lies below: the bottom edge
      {big, {0, 0}, {-2, 1}, true, {-20000, 10000}},
      {big, {100, 0}, {99, -3}, true, {-6567, -20000}},  // x = 100 - 20000/3
      {big, {7.4, 3}, {7.4, -1}, true, {7, -20000}},
      {big, {7, 3.6}, {-1, 3.6}, true, {-20000, 4}},
      {small, {20, 20}, {30, 20}, false, {10, 20}},
      {small, {5, 5}, {6, 5.5}, true, {10, 8}},  // 7.5 rounds up
  };
  for (const auto& c : cases) {
    // The slope is passed separately, although the record has it too. For the vertical case it is
    // the zero left by the empty record, so the exit has to come from dx and dy.
    const LineRecord l = Line(c.start, c.through);
    Point16 exit = {-1, -1};
    // The exit is checked even when the result is false: from (20, 20) heading right, the line
    // meets x = 10 at y = 20, which is off the rectangle but is still written.
    EXPECT_EQ(RayExitPointOnRect(l.slope, c.rect, l, c.through, &exit), c.onRect) << Show(c.start) << Show(c.through);
    EXPECT_EQ(exit.x, c.exit.x) << Show(c.start) << Show(c.through);
    EXPECT_EQ(exit.y, c.exit.y) << Show(c.start) << Show(c.through);
  }
  Point16 untouched = {-1, -1};
  // Start and through point coincide, so there is no direction and the output must stay untouched.
  const LineRecord l = Line({3, 3}, {3, 3});
  EXPECT_FALSE(RayExitPointOnRect(0, big, l, {3, 3}, &untouched));
  EXPECT_EQ(untouched.x, -1);
}

// The through point gives just the direction, so a hit may lie beyond it, as (10, 5) does for a
// line through (6, 5). Crossings must lie strictly ahead of the start. The polygon is closed from
// its last corner to its first: the hit at (0, 5) lies on that closing edge.
TEST(IntersectLineWithPolygonTest, FirstCrossingAheadOfTheStart) {
  const PointD square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const Rect16 bounds = {0, 0, 10, 10};
  struct {
    PointD start, through;
    std::optional<PointD> hit;
  } cases[] = {
      {{-5, 5}, {0, 5}, PointD{0, 5}},   {{5, 5}, {6, 5}, PointD{10, 5}},     // from inside
      {{0, 5}, {1, 5}, PointD{10, 5}},                                        // a crossing at the start does not count
      {{5, -5}, {5, 0}, PointD{5, 0}},   {{-4, 12}, {-3, 11}, PointD{0, 8}},  // the nearer of two crossings
      {{20, 5}, {30, 5}, std::nullopt},                                       // heading away
      {{-5, 20}, {0, 20}, std::nullopt},                                      // passes below the bounds
  };
  for (const auto& c : cases) {
    PointD p{};
    const bool found = IntersectLineWithPolygon(Line(c.start, c.through), square, 4, bounds, &p);
    ASSERT_EQ(found, c.hit.has_value()) << Show(c.start) << Show(c.through);
    if (!found) continue;
    EXPECT_NEAR(p.x, c.hit->x, 1e-12) << Show(c.start) << Show(c.through);
    EXPECT_NEAR(p.y, c.hit->y, 1e-12) << Show(c.start) << Show(c.through);
  }
}

}  // namespace line_math_test
