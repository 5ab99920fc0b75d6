/*
 * Checks unit conversion from two sides: which preferences decide the current units, and what each
 * unit does to a number. Engine defaults are copied, changed and put in force by an installer that
 * lives as long as the test. The fixture's sketch then carries units of its own, which take over
 * from those defaults.
 */
#include <gtest/gtest.h>

#include "calc/units.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"

namespace units_test {

TEST(SketchUnits, ComeFromThePreferencesInForce) {
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.preferences.documentPreferences.angleUnit = 1;
  defaults.preferences.documentPreferences.distanceUnit = 2;
  EngineDefaultsInstaller installed(defaults);
  {
    CurrentSketchScope none(nullptr);
    EXPECT_EQ(CurrentAngleUnit(), 1);
    EXPECT_EQ(CurrentDistanceUnit(), 2);
  }
  // The sketch gets 2 and 1 where the defaults hold 1 and 2, so a value read from the wrong source
  // cannot pass by chance.
  vmrtest::FixtureSketch fx;
  fx.sketch()->preferences.angleUnit = 2;
  fx.sketch()->preferences.distanceUnit = 1;
  EXPECT_EQ(CurrentAngleUnit(), 2);
  EXPECT_EQ(CurrentDistanceUnit(), 1);
  fx.sketch()->pendingDefaults = 1;  // while it is set, the application's defaults are in force
  EXPECT_EQ(CurrentAngleUnit(), 1);
  EXPECT_EQ(CurrentDistanceUnit(), 2);
  fx.sketch()->pendingDefaults = 0;
}

TEST(SketchUnits, ConvertAnglesAndDistances) {
  vmrtest::FixtureSketch fx;
  EngineDefaults defaults = EngineDefaultsRecord();
  // At 120 pixels an inch, 240 pixels are 240 / 120 = 2 in unit 2 and 240 / (120 / 2.54) = 5.08 in
  // unit 1.
  defaults.preferences.screenResolution = 120;
  EngineDefaultsInstaller installed(defaults);
  struct {
    int angleUnit, distanceUnit;
    double toRadians, fromRadians, fromPixels;  // of 90, of -1.5 and of 240
  } cases[] = {
      {0, 0, 90, -1.5, 240},
      {1, 1, 90 * 0.017453292519943334, -1.5 * 57.295779513082195, 240 / (120 / 2.54)},
      {2, 2, 90 * 0.017453292519943334, -1.5 * 57.295779513082195, 2},
      {7, 7, 0, 0, 240},  // units no preference can hold: angles give 0, distances count as pixels
  };
  for (const auto& c : cases) {
    fx.sketch()->preferences.angleUnit = c.angleUnit;
    fx.sketch()->preferences.distanceUnit = c.distanceUnit;
    EXPECT_EQ(AngleUnitToRadians(90), c.toRadians) << c.angleUnit;
    EXPECT_EQ(RadiansToCurrentAngleUnit(-1.5), c.fromRadians) << c.angleUnit;
    EXPECT_EQ(PixelsToCurrentDistanceUnit(240), c.fromPixels) << c.distanceUnit;
  }
  // These calls name their unit, so the 7 that the last case left in the sketch does not matter.
  EXPECT_EQ(DistanceUnitToPixels(0, 3), 3);
  EXPECT_EQ(DistanceUnitToPixels(1, 3), 3 * (120 / 2.54));
  EXPECT_EQ(DistanceUnitToPixels(2, 3), 360);
  EXPECT_EQ(DistanceUnitPixelLength(0), 1);
  EXPECT_EQ(DistanceUnitPixelLength(5), 1);
}

}  // namespace units_test
