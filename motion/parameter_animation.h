#pragma once
// The default animation settings of a parameter (the settings are the parameter word and five reals of its
// calculation part).
#include <cstdint>

#include "calc/calculation_object.h"

// Gives a parameter its default settings: an angle parameter increases continuously once round (0 to 360
// at 45 a second in degrees, the same in radians), a distance parameter goes to and fro from 0 to 100 and
// any other parameter from -100 to 100 at 1 a second. The step is 10^-precision for a precision of 0 or
// more, else 1. Objects that are no calculation are left alone.
void ResetParameterAnimation(GObj* parameter, int32_t precision);
