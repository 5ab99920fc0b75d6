#include "model/engine_defaults.h"

namespace {

constexpr double kCentimetresPerInch = 2.54;

constexpr EngineDefaults kBuiltInDefaults = {
    .preferences = kBuiltInPreferences,
    .style = {.lineWeight = 1, .lineStyle = 2, .pointStyle = 1},
    .colours = {},
    .strokeExtent = 12,
};

constinit EngineDefaults gDefaults = kBuiltInDefaults;

}  // namespace

double PixelsPerDistanceUnit(const PreferencesRecord& record, int32_t unit) {
  double resolution = record.screenResolution;
  return unit == 1 ? resolution / kCentimetresPerInch : unit == 2 ? resolution : 1.0;
}

const EngineDefaults& EngineDefaultsRecord() { return gDefaults; }

EngineDefaults InstallEngineDefaults(const EngineDefaults& defaults) {
  EngineDefaults previous = gDefaults;
  gDefaults = defaults;
  return previous;
}

PreferencesRecord InstallLivePreferences(const PreferencesRecord& preferences) {
  PreferencesRecord previous = gDefaults.preferences;
  gDefaults.preferences = preferences;
  return previous;
}
