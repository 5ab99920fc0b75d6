#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "model/geometry_math.h"
#include "tests/model/geometry_test_support.h"

namespace circle_intersection_test {

using vmrtest::Line;
using vmrtest::Show;

// Reference answers worked out another way: in long double, the line parametrically and the circle
// crossings from the radical line.
using Ref = std::optional<PointD>;

// The crossing of the line start + t (end - start) with the circle that has the smaller t (first) or the
// larger.
Ref ReferenceLineCircle(PointD s, PointD e, PointD c, double r, bool first) {
  const long double dx = (long double)e.x - s.x, dy = (long double)e.y - s.y;
  const long double ox = (long double)s.x - c.x, oy = (long double)s.y - c.y;
  const long double a = dx * dx + dy * dy, b = 2 * (dx * ox + dy * oy), cc = ox * ox + oy * oy - (long double)r * r;
  const long double disc = b * b - 4 * a * cc;
  if (disc < 0) return std::nullopt;
  const long double t = (-b + (first ? -1 : 1) * std::sqrt(disc)) / (2 * a);
  return PointD{double(s.x + t * dx), double(s.y + t * dy)};
}

// The crossing of two circles on the left (left) or the right of the direction from a to b on the screen.
Ref ReferenceCircles(PointD a, double ra, PointD b, double rb, bool left) {
  const long double ux = (long double)b.x - a.x, uy = (long double)b.y - a.y;
  const long double d = std::sqrt(ux * ux + uy * uy);
  if (d == 0 || d > (long double)ra + rb || d < std::fabs((long double)ra - rb)) return std::nullopt;
  const long double along = (d * d + (long double)ra * ra - (long double)rb * rb) / (2 * d);
  const long double h = std::sqrt(std::max((long double)0, (long double)ra * ra - along * along));
  const long double mx = a.x + along * ux / d, my = a.y + along * uy / d;
  // With y growing downwards, (uy, -ux) points to the left of u.
  const long double side = left ? 1 : -1;
  return PointD{double(mx + side * h * uy / d), double(my - side * h * ux / d)};
}

void ExpectSame(bool found, PointD got, const Ref& expected, const std::string& what) {
  ASSERT_EQ(found, expected.has_value()) << what << (found ? " found " + Show(got) : std::string(" found none"));
  if (!found) return;
  EXPECT_NEAR(got.x, expected->x, 1e-9) << what;
  EXPECT_NEAR(got.y, expected->y, 1e-9) << what;
}

CircleShape Circle(PointD centre, double r) { return {centre, r, 3, 0, 0, 0}; }

TEST(IntersectLineCircleTest, MatchesTheReferenceForEveryLineFormAndBothDirections) {
  const PointD o = {0, 0};
  struct {
    PointD s, e, c;
    double r;
    Ref first;  // the crossing nearer the start; the other one comes from the reference
  } cases[] = {
      {{-10, 3}, {10, 3}, o, 5, PointD{-4, 3}},             // shallow
      {{-10, -5}, {10, 5}, o, 5, std::nullopt},             // shallow, slope 1/2
      {{3, -10}, {3, 10}, o, 5, PointD{3, -4}},             // vertical
      {{-6, -8}, {6, 8}, o, 5, PointD{-3, -4}},             // steep, through the centre
      {{7, 1}, {-1, 2}, {2, 1}, 3.5, std::nullopt},         // going left
      {{-10, 7}, {10, 7}, o, 5, std::nullopt},              // misses
      {{100, -50}, {103, 40}, {110, 3}, 12, std::nullopt},  // nearly vertical, off the origin
  };
  for (const auto& c : cases) {
    const CircleShape circle = Circle(c.c, c.r);
    const LineRecord forward = Line(c.s, c.e), backward = Line(c.e, c.s);
    for (int sign : {1, -1}) {
      const Ref expected = ReferenceLineCircle(c.s, c.e, c.c, c.r, sign == 1);
      if (sign == 1 && c.first) {
        ASSERT_TRUE(expected);
        EXPECT_NEAR(expected->x, c.first->x, 1e-12);
        EXPECT_NEAR(expected->y, c.first->y, 1e-12);
      }
      const std::string what = Show(c.s) + "->" + Show(c.e) + " sign " + std::to_string(sign);
      PointD got{};
      double params[2] = {};
      ExpectSame(IntersectLineCircle(forward, circle, kLineKind, sign, &got, params), got, expected, what);
      if (expected) {
        // The parameter locates the point on the line, the angle about the centre turns counter-clockwise
        // on the screen.
        EXPECT_NEAR(c.s.x + params[0] * forward.dx, got.x, 1e-9) << what;
        EXPECT_NEAR(c.s.y + params[0] * forward.dy, got.y, 1e-9) << what;
        EXPECT_GE(params[1], 0) << what;
        EXPECT_LT(params[1], kTwoPi) << what;
        EXPECT_NEAR(c.c.x + c.r * std::cos(params[1]), got.x, 1e-9) << what;
        EXPECT_NEAR(c.c.y - c.r * std::sin(params[1]), got.y, 1e-9) << what;
      }
      // The same line the other way round meets the crossings in the opposite order.
      ExpectSame(IntersectLineCircle(backward, circle, kAxisKind, -sign, &got, nullptr), got, expected,
                 what + " reversed");
    }
  }
}

TEST(IntersectLineCircleTest, TangentWithinTheRadiusToleranceGivesOnePointForBothSigns) {
  const CircleShape circle = Circle({0, 0}, 5);
  struct {
    PointD s, e;
    bool meets;
    PointD touch;
  } cases[] = {
      {{-10, 5.0001}, {10, 5.0001}, true, {0, 5.0001}},
      {{-10, -4.9999}, {10, -4.9999}, true, {0, -4.9999}},
      {{5.00015, -10}, {5.00015, 10}, true, {5.00015, 0}},
      {{-4.9999, 10}, {-4.9999, -10}, true, {-4.9999, 0}},
      {{-10, 5.0003}, {10, 5.0003}, false, {}},
      {{5.0003, -10}, {5.0003, 10}, false, {}},
  };
  for (const auto& c : cases) {
    for (int sign : {1, -1}) {
      PointD got{};
      const bool found = IntersectLineCircle(Line(c.s, c.e), circle, kLineKind, sign, &got, nullptr);
      ASSERT_EQ(found, c.meets) << Show(c.s) << " sign " << sign;
      if (!found) continue;
      EXPECT_NEAR(got.x, c.touch.x, 1e-9) << Show(c.s) << " sign " << sign;
      EXPECT_NEAR(got.y, c.touch.y, 1e-9) << Show(c.s) << " sign " << sign;
    }
  }
}

TEST(IntersectLineCircleTest, RaysAndSegmentsKeepOnlyTheChosenCrossingWithinTheirEnds) {
  const CircleShape circle = Circle({0, 0}, 5);
  struct {
    PointD s, e;
    int kind, sign;
    Ref expected;
  } cases[] = {
      {{-10, 3}, {0, 3}, kSegmentKind, 1, PointD{-4, 3}},
      {{-10, 3}, {0, 3}, kSegmentKind, -1, std::nullopt},  // the far crossing lies beyond the end
      {{0, 3}, {10, 3}, kRayKind, 1, std::nullopt},        // the near one lies behind the start
      {{0, 3}, {10, 3}, kRayKind, -1, PointD{4, 3}},
      {{0, 3}, {10, 3}, kLineKind, 1, PointD{-4, 3}},
      // The ends reach 0.00005 pixels further along the line.
      {{-10, 3}, {-4.00001, 3}, kSegmentKind, 1, PointD{-4, 3}},
      {{-10, 3}, {-4.0001, 3}, kSegmentKind, 1, std::nullopt},
      {{-3.99996, 3}, {10, 3}, kRayKind, 1, PointD{-4, 3}},
      {{-3.9999, 3}, {10, 3}, kRayKind, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    PointD got{};
    const std::string what =
        Show(c.s) + "->" + Show(c.e) + " kind " + std::to_string(c.kind) + " sign " + std::to_string(c.sign);
    ExpectSame(IntersectLineCircle(Line(c.s, c.e), circle, c.kind, c.sign, &got, nullptr), got, c.expected, what);
  }
}

TEST(IntersectLineCircleTest, ArcsTurnTheChoiceByTheirOrientationAndKeepTheirSweep) {
  // The lower half on the screen: from the right (code 0) through the bottom (2) to the left (4).
  const CircleShape lowerArc = {{0, 0}, 5, ObjClass::kArc, 1, 0, 4};
  const CircleShape reversedArc = {{0, 0}, 5, ObjClass::kArc, -1, 0, 4};
  const CircleShape lowerSector = {{0, 0}, 5, ObjClass::kArcInterior, -1, 0, 4};
  const LineRecord below = Line({-10, 3}, {10, 3}), above = Line({-10, -3}, {10, -3});
  struct {
    const CircleShape* arc;
    const LineRecord* line;
    int sign;
    Ref expected;
  } cases[] = {
      {&lowerArc, &below, 1, PointD{-4, 3}},    {&lowerArc, &below, -1, PointD{4, 3}},
      {&reversedArc, &below, 1, PointD{4, 3}},  {&reversedArc, &below, -1, PointD{-4, 3}},
      {&lowerSector, &below, 1, PointD{-4, 3}},  // sectors choose as circles do
      {&lowerArc, &above, 1, std::nullopt},     {&lowerArc, &above, -1, std::nullopt},
  };
  for (const auto& c : cases) {
    PointD got{};
    ExpectSame(IntersectLineCircle(*c.line, *c.arc, kLineKind, c.sign, &got, nullptr), got, c.expected,
               "orientation " + std::to_string(c.arc->orientation) + " sign " + std::to_string(c.sign));
  }
}

TEST(IntersectCirclesTest, MatchesTheReferenceInBothArgumentOrders) {
  struct {
    PointD a;
    double ra;
    PointD b;
    double rb;
    Ref left;  // the known crossing on the left of a -> b
  } cases[] = {
      {{0, 0}, 5, {8, 0}, 5, PointD{4, -3}},      {{0, 0}, 5, {0, 6}, 5, PointD{4, 3}},
      {{0, 0}, 3, {5, 0}, 2, PointD{3, 0}},  // touching from outside
      {{0, 0}, 5, {2, 0}, 3, PointD{5, 0}},  // touching from inside
      {{10, 20}, 13, {-6, 32}, 15, std::nullopt}, {{1.5, -2.25}, 0.75, {2.1, -1.6}, 0.6, std::nullopt},
      {{0, 0}, 1, {5, 0}, 1, std::nullopt},  // apart
      {{0, 0}, 5, {1, 0}, 1, std::nullopt},  // nested
      {{3, 4}, 2, {3, 4}, 2, std::nullopt},  // the same circle
  };
  for (const auto& c : cases) {
    const CircleShape a = Circle(c.a, c.ra), b = Circle(c.b, c.rb);
    for (bool left : {true, false}) {
      const Ref expected = ReferenceCircles(c.a, c.ra, c.b, c.rb, left);
      if (left && c.left) {
        ASSERT_TRUE(expected);
        EXPECT_NEAR(expected->x, c.left->x, 1e-12);
        EXPECT_NEAR(expected->y, c.left->y, 1e-12);
      }
      const std::string what = Show(c.a) + " " + Show(c.b) + (left ? " left" : " right");
      PointD got{};
      ExpectSame(IntersectCircles(a, b, left ? 1 : -1, &got), got, expected, what);
      // Seen from b the same point lies on the other side.
      ExpectSame(IntersectCircles(b, a, left ? -1 : 1, &got), got, expected, what + " swapped");
    }
  }
}

TEST(IntersectCirclesTest, ArcsKeepTheirSweepAndArithmeticErrorsGiveNone) {
  const CircleShape other = Circle({8, 0}, 5);  // meets the circle about the origin at (4, -3) and (4, 3)
  const CircleShape lowerArc = {{0, 0}, 5, ObjClass::kArc, 1, 0, 4};
  const CircleShape lowerSector = {{0, 0}, 5, ObjClass::kArcInterior, 1, 0, 4};
  PointD got{};
  EXPECT_FALSE(IntersectCircles(lowerArc, other, 1, &got));
  ASSERT_TRUE(IntersectCircles(lowerArc, other, -1, &got));
  EXPECT_NEAR(got.y, 3, 1e-12);
  EXPECT_FALSE(IntersectCircles(other, lowerArc, -1, &got));
  EXPECT_TRUE(IntersectCircles(lowerSector, other, 1, &got));  // sweeps bound arcs only

  // Radii this large overflow the products although the crossings themselves are representable.
  EXPECT_FALSE(IntersectCircles(Circle({0, 0}, 1e200), Circle({1, 0}, 1e200), 1, &got));
}

}  // namespace circle_intersection_test
