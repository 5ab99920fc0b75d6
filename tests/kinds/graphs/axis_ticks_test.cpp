// The tick walk of an axis, the window of label extents and the numbers of tick labels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "model/methods.h"
#include "tests/kinds/kinds_fixture.h"

namespace axis_ticks_test {

using vmrtest::KindsTest;
using AxisTicksTest = KindsTest;

TEST(TickNumbers, PrintedWithoutTrailingZerosAndWithAPlainExponent) {
  struct Case {
    double value;
    int digits;
    bool scientific;
    const char* mantissa;
    const char* exponent;
  } cases[] = {
      {1500, 6, true, "1.5", "3"},  {0.00025, 6, true, "2.5", "-4"},    {3.0, 6, false, "3", ""},
      {0.25, 6, false, "0.25", ""}, {1234567, 6, false, "1234567", ""}, {1234567, 3, true, "1.235", "6"},
      {1, 3, true, "1", "0"},
  };
  for (const Case& c : cases) {
    std::string m, e;
    PrintTickNumber(c.value, c.digits, c.scientific, &m, &e);
    EXPECT_EQ(m, c.mantissa) << c.value;
    EXPECT_EQ(e, c.exponent) << c.value;
  }
}

TEST(TickNumbers, PiFractionsAreReducedAndBelowSeventyThree) {
  // The step is derived from f, so their ratio stays 144 however pi is rounded here.
  const double pi = 3.1415926535898;
  const double f = 300 * pi, step = f / 144;  // 300 pixels per unit: a minor step of pi/144
  int64_t n = 0, d = 0;
  // A tick index i stands for i / 144 of pi: 12 / 144 reduces to 1/12, -36 / 144 to -1/4 with the
  // sign in the numerator, and 108 / 144 to 3/4. An answer of 0 means the label can't be written
  // as such a fraction, as for 1/144.
  ASSERT_EQ(PiFraction(f, step, 12, &n, &d), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(d, 12);
  ASSERT_EQ(PiFraction(f, step, -36, &n, &d), 1);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(d, 4);
  ASSERT_EQ(PiFraction(f, step, 108, &n, &d), 1);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(PiFraction(f, step, 1, &n, &d), 0);  // 1/144
  EXPECT_EQ(PiFraction(f, step, 0, &n, &d), 0);
  EXPECT_EQ(PiFraction(f, 2 * f, 3, &n, &d), 0);  // steps beyond a pi unit are whole multiples
}

TEST_F(AxisTicksTest, LabelWindowRecentresAndKeepsWhatStaysInside) {
  GObj* axis = Construct(Method::kAxisByUnitPoint, {Point(0, 0), Point(30, 0)});
  // The window holds 60 numbers and starts centred on 0, covering -30 to 29. A number outside it
  // moves the base to that number less 30.
  EXPECT_EQ(AxisGeometryOf(axis).labelCacheBase, -30);
  TickLabelCacheEntry(axis, 69);  // outside the window: it moves to 39..98
  EXPECT_EQ(AxisGeometryOf(axis).labelCacheBase, 39);
  LabelExtent& eighty = TickLabelCacheEntry(axis, 80);
  eighty.width = 11;
  eighty.valid = 1;
  // 100 lies beyond 98, so the window moves to 70..129 and the entry for 80 goes from slot 80 - 39
  // = 41 to slot 80 - 70 = 10. The reference taken before still names slot 41, which now belongs
  // to 111, so the checks below look 80 up again by number.
  LabelExtent& hundred = TickLabelCacheEntry(axis, 100);
  EXPECT_EQ(AxisGeometryOf(axis).labelCacheBase, 70);
  EXPECT_EQ(&hundred, &AxisGeometryOf(axis).labelExtentCache[30]);
  EXPECT_EQ(TickLabelCacheEntry(axis, 80).valid, 1);  // moved with the window
  EXPECT_EQ(TickLabelCacheEntry(axis, 80).width, 11);
  // 99 was outside the former window, so its slot must come up invalid and not keep what an
  // earlier number left there.
  EXPECT_EQ(TickLabelCacheEntry(axis, 99).valid, 0);
  EXPECT_EQ(AxisGeometryOf(axis).labelCacheBase, 70);
}

TEST_F(AxisTicksTest, WalkCoversTheVisibleRangeInMinorSteps) {
  GObj* axis = Construct(Method::kAxisByUnitPoint, {Point(100, 50), Point(130, 50)});  // minor step 6
  TickWalk walk{};
  // The first index divided by 25 in whole numbers gives 0; the remainder, 16, is the label phase
  // checked below.
  EXPECT_EQ(BeginAxisTickWalk(axis, 0, 400, &walk), 16 / 25);
  EXPECT_EQ(walk.cross, 50);
  EXPECT_EQ(walk.firstIndex, 16);  // floor(100 / 6)
  // Indices fall from left to right: 16 lies at 100 - 96 = 4 and -50 at 100 + 300 = 400, the right
  // end of the range, which makes 66 steps.
  EXPECT_EQ(walk.stepCount, 16 - (-50));
  // Five minor steps of 6 pixels make one unit of 30, and 16 leaves a remainder of 1 when divided
  // by 5.
  EXPECT_EQ(walk.majorPhase, 1);
  EXPECT_EQ(walk.labelPhase, 16);
  // Ticks start 5 pixels before the axis line at 50.
  EXPECT_EQ(walk.tickFrom, 45);
  EXPECT_EQ(walk.polarGrid, 0u);
}

}  // namespace axis_ticks_test
