/*
 * Clears and tests a group of floating-point exception flags, leaving out inexact, which ordinary
 * rounding raises.
 */
#include "model/math_error.h"

#include <cfenv>

namespace {

constexpr int kErrorFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

}  // namespace

void ClearMathError() { std::feclearexcept(kErrorFlags); }

bool MathErrorRaised() { return std::fetestexcept(kErrorFlags) != 0; }
