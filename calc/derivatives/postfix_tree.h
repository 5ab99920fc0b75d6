#pragma once
// The tree shape of a postfix expression: how many operands each token takes and where each operand starts.
#include <cstdint>

#include "calc/expression.h"

// Whole tokens of the operators, the variable and the derivative operator.
namespace PostfixToken {
inline constexpr uint16_t kAdd = kOperatorToken | ExpressionOperator::kAdd;
inline constexpr uint16_t kSubtract = kOperatorToken | ExpressionOperator::kSubtract;
inline constexpr uint16_t kMultiply = kOperatorToken | ExpressionOperator::kMultiply;
inline constexpr uint16_t kDivide = kOperatorToken | ExpressionOperator::kDivide;
inline constexpr uint16_t kPower = kOperatorToken | ExpressionOperator::kPower;
inline constexpr uint16_t kNegate = kOperatorToken | ExpressionOperator::kNegate;
inline constexpr uint16_t kParentheses = kOperatorToken | ExpressionOperator::kParentheses;
inline constexpr uint16_t kVariable = kConstantToken;  // constant 0 of a function
inline constexpr uint16_t kDerivative = kFunctionToken | BuiltinFunction::kDerivative;
}  // namespace PostfixToken

// Operands a token takes; -1 for a token that has no place in an expression.
int PostfixArity(uint16_t token);

// Fills starts[i] with the first token of the operand that token i ends; stack needs room for count entries.
// False when the tokens do not make one expression.
bool ComputeOperandStarts(const uint16_t* tokens, int32_t count, int32_t* starts, int32_t* stack);
