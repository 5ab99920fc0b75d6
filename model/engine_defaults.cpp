#include "model/engine_defaults.h"

namespace {

constexpr EngineDefaults kBuiltInDefaults = {
    .documentPreferences = {},
    .style = {.lineWeight = 1, .lineStyle = 2, .pointStyle = 1},
    .colours = {},
    .distanceUnit = 0,
    .pixelsPerUnit = 100.0,
    .pickRadius = 2,
    .pointLocusSampleLimit = 0,
    .functionPlotSampleLimit = 0,
    .newInteriorOpacity = 1.0f,
    .screenResolution = 96,
    .strokeExtent = 12,
    .slowBackgroundSketches = 1,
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
  const double resolution = gDefaults.screenResolution;
  if (unit == 1) return resolution / 2.54;
  if (unit == 2) return resolution;
  return 1.0;
}
