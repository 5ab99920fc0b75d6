#pragma once
// Direct evaluation of a postfix Expression, value by value: the arithmetic every evaluator shares (angle
// units, powers of negative bases, rounding, undefined results). A result is undefined when the evaluation
// fails or gives NaN; infinities are values.
#include <cstdint>

#include "calc/expression.h"
#include "model/gobj_handle.h"

struct GObj;

// The power (-b)^y of a negative base b for an exponent y that is a fraction n/d with an odd denominator d up
// to 11: 1 with the power in *out, negated for an odd n; 0 when no such fraction fits.
int PowerOfNegativeBase(double* out, double exponent, double base);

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
