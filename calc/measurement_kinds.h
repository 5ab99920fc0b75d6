#pragma once
// The value kinds of the construction methods (ConstraintRecord::ValueKind) and the MeasurementKind table
// of the 22 measurement kinds: the power of length and the angle flag of each kind's value.
#include <cstdint>

namespace ValueKind {
inline constexpr uint16_t kLength = 0;
inline constexpr uint16_t kDistance = 1;
inline constexpr uint16_t kPerpendicularDistance = 2;
inline constexpr uint16_t kPerimeter = 3;
inline constexpr uint16_t kCircumference = 4;
inline constexpr uint16_t kAngle = 5;
inline constexpr uint16_t kArea = 6;
inline constexpr uint16_t kArcAngle = 7;
inline constexpr uint16_t kArcLength = 8;
inline constexpr uint16_t kSlope = 9;
inline constexpr uint16_t kRadius = 10;
inline constexpr uint16_t kRatio = 11;
inline constexpr uint16_t kCalculation = 12;
inline constexpr uint16_t kAbscissa = 13;
inline constexpr uint16_t kOrdinate = 14;
inline constexpr uint16_t kPolarDistance = 15;
inline constexpr uint16_t kPolarAngle = 16;
inline constexpr uint16_t kFunction = 17;
inline constexpr uint16_t kCoordinateDistance = 18;
inline constexpr uint16_t kCoordinateSlope = 19;
inline constexpr uint16_t kPositionOnPath = 20;
inline constexpr uint16_t kMarkedAngle = 21;
inline constexpr uint16_t kNone = 22;              // constructions that measure nothing
inline constexpr uint16_t kFreeConstruction = 23;  // free objects: a calculation made without parents counts as 12
}  // namespace ValueKind

constexpr int kMeasurementKindCount = 22;

struct MeasurementKind {
  uint16_t dimension;  // power of length of the value: 0 none, 1 length, 2 area
  uint16_t angle;      // 1 when the value is an angle
};

// The row of a kind 0..21; null for any other number.
const MeasurementKind* MeasurementKindAt(uint32_t kind);
