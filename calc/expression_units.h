#pragma once
// Unit analysis: the powers of angle and length of an expression's value and whether its units combine,
// from which a calculation's genus is chosen.
#include "calc/expression.h"
#include "foundation/list_heap.h"

// Writes the expression's units. parents is the list its references index; variableUnits, when given, are
// the units of a function's independent variable. The units of every function the expression calls are
// rewritten with what that call finds. Nesting deeper than kExpressionNestingLimit (a cycle of calls
// included) flags the result as mismatched.
void ComputeExpressionUnits(Expression* expression, ListOffset parents, const UnitDimensions* variableUnits);
