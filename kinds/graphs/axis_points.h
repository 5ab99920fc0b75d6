#pragma once
// The points of coordinate systems: the second unit points of square and rectangular grids, points plotted
// at rectangular or polar coordinates, and values plotted on an axis.
#include <span>

#include "kinds/geometric_kinds.h"
#include "model/gobj.h"

// Items of string group 12 that say why a plotted value has no point.
inline constexpr int kValueOutOfRangeText = 16;
inline constexpr int kValueAtDiscontinuityText = 17;
inline constexpr int kValueNotRealText = 18;

// For a value plotted on an axis: the item of string group 12 that explains why the point does not exist.
int WhyPointOnPathUndefined(const GObj* point);

// What InstallGeometricKinds installs for these points.
std::span<const MethodOps> AxisPointMethodOps();
