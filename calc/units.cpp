/*
 * Converts angles and lengths by reading the preferences in force at each call, so a converted
 * value goes stale once the unit changes.
 */
#include "calc/units.h"

#include "model/engine_defaults.h"
#include "model/geometry_math.h"
#include "model/sketch.h"

int CurrentAngleUnit() { return PreferencesInForce().angleUnit; }
int CurrentDistanceUnit() { return PreferencesInForce().distanceUnit; }

double AngleUnitToRadians(double value) { return AngleToRadians(CurrentAngleUnit(), value); }

double RadiansToCurrentAngleUnit(double radians) { return RadiansToAngleUnit(CurrentAngleUnit(), radians, true); }

double PixelsToCurrentDistanceUnit(double pixels) {
  const int unit = CurrentDistanceUnit();
  return ToDistanceUnit(unit, DistanceUnitPixelLength(unit), pixels);
}

// Unit 0 is pixels, so the value passes through without a pixel length.
double DistanceUnitToPixels(int unit, double value) {
  return unit == 0 ? value : value * DistanceUnitPixelLength(unit);
}
