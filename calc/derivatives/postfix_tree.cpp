/*
 * Recovers the tree of a postfix expression in one pass over a stack of operand starts, with
 * PostfixArity telling how many entries each token replaces by one.
 */
#include "calc/derivatives/postfix_tree.h"

int PostfixArity(uint16_t token) {
  const uint16_t operand = token & kTokenOperandMask;
  switch (token & kTokenClassMask) {
    case kOperatorToken:
      if (operand <= ExpressionOperator::kPower) return 2;
      return operand == ExpressionOperator::kNegate || operand == ExpressionOperator::kParentheses ? 1 : -1;
    case kFunctionToken:
      return operand <= BuiltinFunction::kDerivative ? 1 : -1;
    case kFunctionCallToken:
      return 1;
    case kConstantToken:
    case kAngleConstantToken:
    case kLengthConstantToken:
    case kValueReferenceToken:
      return 0;
    default:
      return -1;
  }
}

bool ComputeOperandStarts(const uint16_t* tokens, int32_t count, int32_t* starts, int32_t* stack) {
  int32_t depth = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int arity = PostfixArity(tokens[i]);
    if (arity < 0 || arity > depth) return false;
    // An operator's operand begins where its first operand does: x 2 + gives the starts 0, 1, 0.
    const int32_t start = arity == 0 ? i : stack[depth - arity];
    depth -= arity;
    stack[depth++] = start;
    starts[i] = start;
  }
  // Empty input or a leftover operand fails here.
  return depth == 1;
}
