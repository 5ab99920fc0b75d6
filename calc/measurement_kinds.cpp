#include "calc/measurement_kinds.h"

namespace {

// By kind: dimension, angle flag.
constexpr MeasurementKind kMeasurementKinds[kMeasurementKindCount] = {
    {1, 0},  // length
    {1, 0},  // distance
    {1, 0},  // perpendicular distance
    {1, 0},  // perimeter
    {1, 0},  // circumference
    {0, 1},  // angle
    {2, 0},  // area
    {0, 1},  // arc angle
    {1, 0},  // arc length
    {0, 0},  // slope
    {1, 0},  // radius
    {0, 0},  // ratio
    {0, 0},  // calculation
    {0, 0},  // abscissa
    {0, 0},  // ordinate
    {0, 0},  // polar distance
    {0, 1},  // polar angle
    {0, 0},  // function
    {0, 0},  // coordinate distance
    {0, 0},  // slope in a coordinate system
    {0, 0},  // position on a path
    {0, 1},  // marked angle
};

}  // namespace

const MeasurementKind* MeasurementKindAt(uint32_t kind) {
  return kind < static_cast<uint32_t>(kMeasurementKindCount) ? &kMeasurementKinds[kind] : nullptr;
}
