#pragma once
// The units values are evaluated and shown in: the angle unit (0 radians, 1 degrees, 2 directed degrees) and
// the distance unit (0 pixels, 1 centimetres, 2 inches) of the preferences in force on the current sketch,
// the application's defaults without one. Every conversion of stored radians and pixels goes through here.

#include "model/sketch.h"  // PreferencesInForce

// The angle and distance unit in force.
int CurrentAngleUnit();
int CurrentDistanceUnit();

// A value in the current angle unit in radians (the argument of sin, cos and tan).
double AngleUnitToRadians(double value);
// Radians in the current angle unit, keeping the sign (a stored angle, the result of Arcsin, Arccos, Arctan).
double RadiansToCurrentAngleUnit(double radians);
// Pixels in the current distance unit.
double PixelsToCurrentDistanceUnit(double pixels);
// A length typed in a distance unit (0 pixels, 1 cm, 2 inches) in pixels.
double DistanceUnitToPixels(int unit, double value);
