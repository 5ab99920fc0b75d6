#pragma once
// Unit texts: the unit a value is measured in, from its angle and length exponents and the units of the
// preferences in force (a blank and "cm" with a raised 2, the degree sign, "cm" over "rad").
#include <cstdint>

#include "text/mfs/mfs_node.h"

// The unit text of angle exponent angle and length exponent length, appended to parent when given; null
// when a node could not be made.
MfsNode* UnitText(int32_t angle, int32_t length, MfsNode* parent);
