/*
 * Checks how a value is given a place from 0 to 1 along a range, and how such places become packed
 * colours. The first test covers the place alone in the clamp, wrap and bounce modes; the other
 * two go on to colours made from one value or from three.
 */
#include "calc/parametric_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parametric_colour_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Red sits in the low byte, then green, then blue, so Rgb(255, 0, 127) is 0x7F00FF.
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

// Wrap keeps the fraction of a length and bounce runs backwards on odd lengths: 12.5 over 0 to 10
// is 1.25 lengths, so it wraps to 0.25 and bounces to 1 - 0.25 = 0.75. Whole lengths land on an
// end, the far one for odd counts: 10 and 30 give 1, 20 gives 0.
TEST(ColourScaleTest, TheValuesPlaceAlongTheRangeByMode) {
  struct Case {
    uint32_t mode;
    double start, value, end;
    double t;
  } cases[] = {
      {kColourScaleClamp, 0, 10, 10, 1},
      {kColourScaleClamp, 0, 5, 10, 0.5},
      {kColourScaleClamp, 0, -3, 10, 0},
      {kColourScaleClamp, 0, 30, 10, 1},
      {kColourScaleWrap, 0, 10, 10, 1},
      {kColourScaleWrap, 0, 20, 10, 0},
      {kColourScaleWrap, 0, 30, 10, 1},
      {kColourScaleWrap, 0, 12.5, 10, 0.25},
      {kColourScaleWrap, 0, -10, 10, 1},
      {kColourScaleBounce, 0, 12.5, 10, 0.75},
      {kColourScaleBounce, 0, 10, 10, 1},
      {kColourScaleBounce, 0, 20, 10, 0},
      {kColourScaleBounce, 0, 7.5, 10, 0.75},
      {kColourScaleBounce, 0, 1e300, 1e-300, 0},
      {kColourScaleBounce, 0, 4294967297.25, 1, 0.75},  // an odd length count beyond any int
      // A range whose ends are equal, or a value with no finite place, has the start's place (clamp: far
      // above it, the end's).
      {kColourScaleClamp, 5, 5, 5, 0},
      {kColourScaleWrap, 5, 7, 5, 0},
      {kColourScaleBounce, 0, kNaN, 10, 0},
      {kColourScaleClamp, 0, kInfinity, 10, 1},
      {kColourScaleClamp, 0, -kInfinity, 10, 0},
      {kColourScaleWrap, 0, kInfinity, 10, 0},
  };
  for (const Case& c : cases) {
    // No expected place is -1, so a call that leaves t unwritten fails.
    double t = -1;
    ColorScalePosition(c.start, c.value, &t, c.mode, c.end);
    EXPECT_DOUBLE_EQ(t, c.t) << "mode " << c.mode << " value " << c.value << " over " << c.start << ".." << c.end;
  }
}

TEST(ColourScaleTest, OneValueGivesASpectrumOrGreyColour) {
  struct Case {
    double value;
    int spectrum;
    uint32_t rgb;
  } cases[] = {
      {0, 1, Rgb(233, 0, 255)},  // violet
      {10, 1, Rgb(255, 0, 0)},   // red
      {5, 0, Rgb(127, 127, 127)},
      {10, 0, Rgb(255, 255, 255)},
  };
  for (const Case& c : cases) {
    uint32_t rgb = 0;
    EXPECT_EQ(SpectrumColorForValue(0, 10, c.value, kColourScaleClamp, c.spectrum, &rgb), 1);
    EXPECT_EQ(rgb, c.rgb) << c.value << " spectrum " << c.spectrum;
  }
}

TEST(ColourScaleTest, ThreeValuesGiveRedGreenBlueOrHueSaturationBrightness) {
  struct Case {
    double first, second, third;
    int hsb;
    uint32_t rgb;
  } cases[] = {
      {1, 0, 0.5, 0, Rgb(255, 0, 127)},     {1, 1, 1, 1, Rgb(255, 0, 0)},  // hue 1 comes round to red
      {0, 1, 1, 1, Rgb(255, 0, 0)},         {1.0 / 3, 1, 1, 1, Rgb(0, 255, 0)},
      {0.5, 0, 0.5, 1, Rgb(127, 127, 127)},  // no saturation: grey of the brightness
  };
  for (const Case& c : cases) {
    uint32_t rgb = 0;
    // The range is 0 to 1, so the inputs are their own places; 0.5 gives 127 because 127.5 is cut,
    // not rounded.
    EXPECT_EQ(ColorFromThreeValues(kColourScaleClamp, c.first, c.second, c.third, 0, 1, c.hsb, &rgb), 1);
    EXPECT_EQ(rgb, c.rgb) << c.first << ", " << c.second << ", " << c.third << " hsb " << c.hsb;
  }
}

}  // namespace parametric_colour_test
