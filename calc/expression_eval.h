#pragma once
// Direct evaluation of a postfix Expression, value by value: the arithmetic every evaluator shares (angle
// units, powers of negative bases, rounding, undefined results). A result is undefined when the evaluation
// fails or gives NaN; infinities are values.
#include <cmath>
#include <cstdint>
#include <limits>

#include "calc/expression.h"
#include "model/gobj_handle.h"

struct GObj;

// The power (-b)^y of a negative base b for an exponent y that is a fraction n/d with an odd denominator d up
// to 11: 1 with the power in *out, negated for an odd n; 0 when no such fraction fits.
int PowerOfNegativeBase(double* out, double exponent, double base);

// The power both evaluators compute: pow(base, exponent), through PowerOfNegativeBase for a negative base and
// a non-integral exponent; NaN when that has no value or an operand is NaN (pow would make 1 of pow(NaN, 0)).
double PowerValue(double base, double exponent);

inline bool IsPositiveZero(double value) { return value == 0 && !std::signbit(value); }

// Addition: adding +0 on either side leaves the other operand as it is, -0 included (IEEE makes -0 + 0 and
// 0 + -0 both +0). So the compiler's removal of x + 0 and 0 + x changes no value, and every evaluator adds
// alike.
inline double AddValues(double left, double right) {
  return IsPositiveZero(right) ? left : IsPositiveZero(left) ? right : left + right;
}

// The arithmetic of an operator token (add .. negate; right is not read by negate); NaN for any other
// operator and where the result has no value.
double ApplyExpressionOperator(uint16_t op, double left, double right);

// The built-in functions on values in radians, NaN where they have no value (sqrt, ln and log of a negative
// number). Both evaluators take them from here; Function is a BuiltinFunction below the derivative.
template <uint16_t Function>
inline double BuiltinValue(double v) {
  using namespace BuiltinFunction;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if constexpr (Function == kSin) return std::sin(v);
  if constexpr (Function == kCos) return std::cos(v);
  if constexpr (Function == kTan) return std::tan(v);
  if constexpr (Function == kArcsin) return std::asin(v);
  if constexpr (Function == kArccos) return std::acos(v);
  if constexpr (Function == kArctan) return std::atan(v);
  if constexpr (Function == kAbs) return std::fabs(v);
  if constexpr (Function == kSqrt) return v < 0 ? kNaN : std::sqrt(v);
  if constexpr (Function == kLn) return v < 0 ? kNaN : std::log(v);
  if constexpr (Function == kLog) return v < 0 ? kNaN : std::log10(v);
  if constexpr (Function == kSgn) return v > 0 ? 1 : v < 0 ? -1 : v;
  if constexpr (Function == kRound) return std::floor(v);  // the floor; round adds 0.5 before it
  if constexpr (Function == kTrunc) return v < 0 ? -std::floor(-v) : std::floor(v);
  static_assert(Function <= kTrunc, "no value of the derivative operator");
}

// A built-in function of a value in the current angle unit, its inverse trigonometric results in that unit
// and round as floor(v + 0.5); NaN where it has no value and for the derivative operator.
double ApplyBuiltinFunction(uint16_t function, double value);

// Evaluates the expression with the parents its references index (parentCount handles) and the value of the
// independent variable (argument, or none); 1 with the value in *out, 0 when undefined.
int EvaluateTokenStream(const Expression* expression, const GObjHandle* parents, uint32_t parentCount,
                        const double* argument, double* out);

// The compute step of a calculation: its definition's expression over its own parents without an argument.
// 1 with the value in *value; 0 when undefined (also for an object without a typed definition).
int ComputeCalculation(const GObj* calculation, double* value);

// A function object's value at an argument: 1 with the value in *out, 0 when undefined. A function defined
// by data instead of an expression has no value here.
int EvaluateFunctionAt(const GObj* function, double* out, double argument);
