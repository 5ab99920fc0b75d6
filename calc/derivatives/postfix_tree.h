#pragma once
// The tree shape of a postfix expression: how many operands each token takes and where each operand starts.
#include <cstdint>

#include "calc/expression.h"

// Operands a token takes; -1 for a token that has no place in an expression.
int PostfixArity(uint16_t token);

// Fills starts[i] with the first token of the operand that token i ends; stack needs room for count entries.
// False when the tokens do not make one expression.
bool ComputeOperandStarts(const uint16_t* tokens, int32_t count, int32_t* starts, int32_t* stack);
