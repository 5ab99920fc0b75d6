#pragma once
// Parameters (calculations whose genus is Parameter, Distance Parameter or Angle Parameter): their animation
// settings and their value. The settings are the parameter word and five reals of the calculation part; the
// reals are kept raw, angles in radians and distances in pixels, and read and written in the sketch's units.
// A parameter's value is its expression, a plain number written in the sketch's unit of its kind.
#include <cstdint>

#include "calc/calculation_object.h"
#include "model/genus_table.h"

// 1 when the object's genus is a parameter genus or lies below one.
int IsParameter(const GObj* object);

// A parameter's animation settings: the flags (direction in kParameterDirectionMask, kParameterDiscrete) and
// the five reals.
struct ParameterAnimationSettings {
  uint16_t flags;
  double minimum;
  double maximum;
  double speed;     // amount per duration
  double duration;  // seconds
  double step;      // the + and - keys' step
};
// The directions of the flags.
constexpr int kParameterIncreasing = 0;
constexpr int kParameterDecreasing = 1;
constexpr int kParameterRandom = 3;

enum class ParameterUnits {
  kSketch,  // angles in the sketch's angle unit, distances in its distance unit
  kRaw,     // as kept: angles in radians, distances in pixels
};
// The settings of a parameter; 0 (nothing written) for an object that is no parameter of the calculation
// class.
int GetParameterAnimation(const GObj* parameter, ParameterUnits units, ParameterAnimationSettings* out);
// Stores settings given in the sketch's units: the domain ordered (equal ends give minimum = value - 1) and
// kept within [-1e6, 1e6]; a negative speed turns increasing into decreasing and back and is made positive,
// at most 500000, and 0 becomes 1; the duration is kept within [0.001, 3600]; the step is stored as its
// magnitude, 1 for 0. Objects that are no parameter of the calculation class are left alone.
void SetParameterAnimation(int direction, GObj* parameter, int continuous, double minimum, double maximum, double speed,
                           double duration, double step);

// Gives a parameter its default settings: an angle parameter increases continuously once round (0 to 360
// at 45 a second in degrees, the same in radians), a distance parameter goes to and fro from 0 to 100 and
// any other parameter from -100 to 100 at 1 a second, all in the sketch's units. The step is
// 10^-precision for a precision of 0 or more, else 1. Objects that are no parameter are left alone.
void ResetParameterAnimation(GObj* parameter, int32_t precision);

// The edit tokens of a value as a parameter of the genus writes it: the shortest decimal form of 16
// significant digits (with a point whatever the locale), the sketch's distance or angle unit after the
// mantissa of a distance or angle parameter, and an exponent as x 10 ^ n. *count the tokens written. 0
// (nothing written) when the value is not finite or the capacity is below the text's length + 5.
int NumberToEditTokens(int32_t capacity, GenusIndex genus, double value, uint16_t* tokens, int32_t* count);
// The edit tokens of the longest value.
constexpr int32_t kParameterTokenCapacity = 39;

// Gives a parameter a new value without recording undo: its expression is replaced by the value's tokens,
// its change stamp bumped, its genus taken from the expression's units and the parameter recomputed. 1 on
// success; 0 (the parameter unchanged) for an object that is no parameter, a value that is not finite, or
// when memory is short.
int SetParameterValue(GObj* parameter, double value);
// The same with undo: the parameter is redefined by its new value as one undo step (named Edit and its
// genus). Without undoable it is SetParameterValue above.
int SetParameterValue(GObj* parameter, int undoable, double value);

// 1 when a calculation's compiled expression is a plain number: one constant, or three constants read as
// a x 10 ^ n, each constant possibly negated. The calculator tells a plain number from a calculation by it.
int IsPlainNumberExpression(const GObj* calculation);

// Makes a calculation a parameter of the kind its expression's first token gives: a plain number, a
// distance or an angle. A precision of 0 or more is stored (at most 5); the animation settings are reset
// when the genus changed or reset is set.
void SetParameterKind(int32_t precision, GObj* parameter, int reset);
