/*
 * Pins down the scalar helpers of the geometry code: direction codes, snapping to 15 degrees, unit
 * conversion, fractional parts, greatest common divisors and the rounded pi constants. Tables of
 * inputs and expected results drive most tests. Many comparisons are exact on purpose, so a change
 * in rounding or in a constant's last digits fails here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "model/geometry_math.h"
#include "tests/model/geometry_test_support.h"

namespace angle_math_test {

using vmrtest::Show;

TEST(PseudoAngleTest, CodesRunClockwiseOnTheScreenFromTheRight) {
  // An eighth of a turn spans one unit of code. Between the axes it comes from a ratio of the
  // offsets: (4, 1) gives 1 / 4, (1, 4) gives 2 - 1 / 4, and (13, 7) about (10, 5) gives 2 / 3.
  struct {
    PointD p, centre;
    double code;
  } cases[] = {
      {{1, 0}, {0, 0}, 0},    {{0, 1}, {0, 0}, 2},         {{-1, 0}, {0, 0}, 4},
      {{0, -1}, {0, 0}, 6},   {{1, 1}, {0, 0}, 1},         {{-1, 1}, {0, 0}, 3},
      {{-1, -1}, {0, 0}, 5},  {{1, -1}, {0, 0}, 7},        {{4, 1}, {0, 0}, 0.25},
      {{1, 4}, {0, 0}, 1.75}, {{13, 7}, {10, 5}, 2.0 / 3}, {{10, 5}, {10, 5}, 0},  // on the centre
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(PseudoAngle(c.p, c.centre), c.code) << Show(c.p);

  // Monotone in the direction over a whole turn, always in [0, 8).
  double previous = -1;
  // Half-degree steps; previous starts below zero so that code 0 at the first step passes the
  // strict comparison.
  for (int i = 0; i < 720; ++i) {
    const double a = i * (6.283185307179586 / 720);
    const double code = PseudoAngle({1000 * std::cos(a), 1000 * std::sin(a)}, {0, 0});
    EXPECT_GT(code, previous) << i;
    EXPECT_LT(code, 8) << i;
    previous = code;
  }
}

TEST(SnapDirection15Test, TurnsToTheNearestFifteenDegreesAtTheSameDistance) {
  const double r15 = 15 * 3.141592653589793 / 180;
  // On the axes the offset along the axis is kept, not the distance: (10, 1) goes to (10, 0),
  // although it lies about 10.05 from the centre. Elsewhere the distance stays: 0.35 radians is
  // about 20 degrees and turns to 15, and -2.1 is about -120.3 and turns to -120.
  struct {
    PointD p, centre, expected;
  } cases[] = {
      {{10, 1}, {0, 0}, {10, 0}},
      {{-10, -1}, {0, 0}, {-10, 0}},
      {{-10, 1}, {0, 0}, {-10, 0}},
      {{1, 10}, {0, 0}, {0, 10}},  // straight down keeps its y
      {{102, 120}, {100, 100}, {100, 120}},
      {{10 * std::cos(0.35), 10 * std::sin(0.35)}, {0, 0}, {10 * std::cos(r15), 10 * std::sin(r15)}},
      {{2 + 5 * std::cos(-2.1), 3 + 5 * std::sin(-2.1)},
       {2, 3},
       {2 + 5 * std::cos(-8 * r15), 3 + 5 * std::sin(-8 * r15)}},
      {{4, 4}, {4, 4}, {4, 4}},
  };
  for (const auto& c : cases) {
    // Snapping works in place, so a copy keeps the original point for the failure message.
    PointD p = c.p;
    SnapDirection15(&p, c.centre);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9) << Show(c.p);
    EXPECT_NEAR(p.y, c.expected.y, 1e-9) << Show(c.p);
  }
}

TEST(AngleUnitsTest, ConvertByUnitAndDirection) {
  EXPECT_EQ(AngleToRadians(0, 2.5), 2.5);
  // The factor is 3.1415926535898 / 180, whose last digits differ from those of a full-precision
  // pi / 180; the exact comparison depends on it.
  EXPECT_EQ(AngleToRadians(1, 180), 180 * 0.017453292519943334);
  EXPECT_EQ(AngleToRadians(2, -90), -90 * 0.017453292519943334);
  EXPECT_EQ(AngleToRadians(3, 90), 0);
  // Only unit 1 without direction drops the sign, so -1 radian becomes +57.29 degrees; unit 2
  // keeps it either way, and an unknown unit gives 0.
  struct {
    int unit;
    bool directed;
    double value, expected;
  } cases[] = {
      {0, false, -1.5, -1.5},
      {1, false, -1, 57.295779513082195},
      {1, true, -1, -57.295779513082195},
      {2, false, -1, -57.295779513082195},
      {2, true, 0.5, 0.5 * 57.295779513082195},
      {7, true, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RadiansToAngleUnit(c.unit, c.value, c.directed), c.expected) << c.unit << " " << c.directed;
  EXPECT_EQ(ToDistanceUnit(0, 37.8, 75.6), 75.6);
  EXPECT_EQ(ToDistanceUnit(1, 37.8, 75.6), 2);
}

TEST(FractionalPartTest, StaysBelowOneForTinyNegatives) {
  // Subtracting the floor from -1e-20 rounds to exactly 1, which must come back as 0 to keep the
  // result below one. At 1e17 a double has no fractional bits left.
  struct {
    double x, expected;
  } cases[] = {
      {2.25, 0.25}, {-0.25, 0.75}, {-3, 0}, {0, 0}, {-1e-20, 0}, {-2.5, 0.5}, {1e17, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FractionalPart(c.x), c.expected) << c.x;
}

TEST(GreatestCommonDivisorTest, EuclidWithTruncatingRemainders) {
  // The sign follows from the remainders: for 12 and -18 they run 12, -6, 0, which leaves -6. A
  // zero operand gives 0, not the other number. INT_MIN % -1 overflows in C++, so that pair must
  // be answered without computing the remainder.
  struct {
    int a, b, expected;
  } cases[] = {
      {12, 18, 6},   {18, 12, 6},       {-12, 18, 6},
      {12, -18, -6}, {7, 13, 1},        {0, 5, 0},
      {5, 0, 0},     {INT_MIN, -1, -1}, {INT_MIN, INT_MIN, INT_MIN},
      {-6, -4, -2},
  };
  for (const auto& c : cases) EXPECT_EQ(GreatestCommonDivisor(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

TEST(GeometryConstantsTest, TurnsAreTheThirteenDecimalValues) {
  EXPECT_EQ(kPi, 3.1415926535898);
  EXPECT_EQ(kTwoPi, 6.2831853071796);
  EXPECT_NE(kPi, 3.141592653589793);
  // Unlike the other two, this constant has full double precision, so twice kHalfPi is not equal
  // to kPi.
  EXPECT_EQ(kHalfPi, 1.5707963267948966);
}

}  // namespace angle_math_test
