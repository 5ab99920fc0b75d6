/*
 * Holds the one live defaults record, starting from constant built-in values; the install
 * functions swap all of it or just its preferences and return the old value, so a caller can put
 * it back.
 */
#include "model/engine_defaults.h"

namespace {

constexpr double kCentimetresPerInch = 2.54;

constexpr EngineDefaults kBuiltInDefaults = {
    .preferences = kBuiltInPreferences,
    .style = {.lineWeight = 1, .lineStyle = 2, .pointStyle = 1},
    .colours = {},
    .strokeExtent = 12,
    .parametricCurveRange = {0.0, 1.0},
};

constinit EngineDefaults gDefaults = kBuiltInDefaults;

}  // namespace

const EngineDefaults& EngineDefaultsRecord() { return gDefaults; }

EngineDefaults InstallEngineDefaults(const EngineDefaults& defaults) {
  EngineDefaults previous = gDefaults;
  gDefaults = defaults;
  return previous;
}

double DistanceUnitPixelLength(int unit) {
  const double resolution = gDefaults.preferences.screenResolution;
  // At the built-in 96 pixels per inch, a centimetre is 96 / 2.54, about 37.8 pixels.
  if (unit == 1) return resolution / kCentimetresPerInch;
  if (unit == 2) return resolution;
  return 1.0;
}

PreferencesRecord InstallLivePreferences(const PreferencesRecord& preferences) {
  PreferencesRecord previous = gDefaults.preferences;
  gDefaults.preferences = preferences;
  return previous;
}
