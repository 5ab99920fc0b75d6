#pragma once
// The value kinds of the construction methods (ConstraintRecord::ValueKind) and the MeasurementKind table
// of the 22 measurement kinds: the power of length and the angle flag of each kind's value, the template that
// names it and the operation that computes it from the parents. Lengths come out in the sketch's distance
// unit and angles in its angle unit; angles of points are measured on the screen (y down) and negated, so
// that a counter-clockwise turn is positive.
#include <cstdint>
#include <span>

#include "model/constraint_table.h"
#include "model/gobj.h"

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

// Writes the value and the defined flag of a measurement from its parents (count of them).
using MeasurementComputeOp = void (*)(GObj* object, const GObjHandle* parents, uint32_t count);

struct MeasurementKind {
  uint16_t dimension;            // power of length of the value: 0 none, 1 length, 2 area
  uint16_t angle;                // 1 when the value is an angle
  uint32_t nameCode;             // template of string group 6; kRefinedNameCode: refined by the parent count
  MeasurementComputeOp compute;  // null for calculations and functions
};

// The name code that NameCodeRefinement refines.
constexpr uint16_t kRefinedNameCode = 34;

// The row of a kind 0..21; null for any other number.
const MeasurementKind* MeasurementKindAt(uint32_t kind);

// A row of the name-code refinement table: the construction, the parent count and the code they give.
struct NameCodeRefinement {
  uint32_t constraint;
  uint32_t parentCount;
  uint32_t nameCode;
};
// The name code of a kind for an object of the construction with count parents.
uint16_t MeasurementNameCodeFor(uint32_t kind, ConstraintIndex constraint, uint32_t count);

// The measurement kind of an object's construction: 0..21, the free construction counting as 12 when
// calculation is set (else 17); 22 for constructions that measure nothing.
uint32_t MeasurementKindOf(const GObj* object, bool calculation);

// The compute operation of every measurement construction: the kind's row computes the value; then, unless
// the object's drawing is suppressed (its text is marked stale instead), the value text is refreshed.
void ComputeMeasurement(GObj* object, const GObjHandle* parents);
// The central angle on a circle of parents [circle, A, B] (from A to B) or [circle, A, B, C] (from A
// through B to C), in radians on the screen; 0 when it is undefined.
int ArcAngleOnCircle(const GObjHandle* parents, uint32_t count, double* angle);
// Radians in an angle unit: 0 radians as they are, 1 degrees (never negative), 2 directed degrees; any
// other unit 0.
double AngleInUnit(double radians, int unit);
// The value of a measurement: 1 with *out when it is defined.
int MeasurementValue(const GObj* object, double* out);
