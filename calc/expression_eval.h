#pragma once
// Direct evaluation of a postfix Expression, value by value: the arithmetic every evaluator shares (angle
// units, powers of negative bases, rounding, undefined results). A result is undefined when the evaluation
// fails or gives NaN; infinities are values.
#include <cmath>
#include <cstdint>
#include <cstring>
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

// The square as PowerValue(v, 2) gives it, the same bits, mostly without calling pow: v*v wherever pow cannot
// round the square otherwise. The C library's pow errs by less than 0.55 of a unit in the last place, so where
// the exact square lies within 0.45 of a unit of v*v (an exact error term tells) and v*v is no power of two
// (whose lower neighbour is only half a unit away), pow gives v*v too. The rest (about one square in ten,
// near the middle between two reals, and magnitudes whose error term would underflow or overflow) calls pow,
// which rounds a few of them away from v*v.
inline double SquareValue(double v) {
  const double p = v * v;
  const double a = std::fabs(v);
  if (a >= 0x1p-450 && a <= 0x1p500) {
#if defined(__FMA__)
    const double e = std::fma(v, v, -p);
#else
    // Dekker's exact product: v split into halves of 26 bits whose products are exact.
    const double split = 0x1p27 + 1;
    const double t = split * v;
    const double hi = t - (t - v);
    const double lo = v - hi;
    const double e = ((hi * hi - p) + 2 * hi * lo) + lo * lo;
#endif
    uint64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    uint64_t unitBits = bits & 0x7ff0000000000000u;
    double unit;  // p's exponent as a real: 2^52 units in the last place
    std::memcpy(&unit, &unitBits, sizeof unit);
    if ((bits & 0x000fffffffffffffu) != 0 && std::fabs(e) <= 0.45 * 0x1p-52 * unit) return p;
  }
  return PowerValue(v, 2);
}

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
