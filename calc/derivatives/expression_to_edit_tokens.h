#pragma once
// Writes a postfix Expression back as the infix edit tokens the calculator edits, so that converting them
// (EditTokensToExpression) gives an expression of the same values. Sums and products are written right
// operand first: the differentiator leaves sums in ascending degree and products with their constants last,
// so the text reads in descending degree with coefficients first.
#include <cstdint>

#include "calc/expression.h"
#include "platform/result_codes.h"

// Writes the expression into out->tokens (a new std::malloc block; out->count set), its references 0x6000
// and 0x7000 kept as they are. out->kind says what the expression defines: for a function constant 0 is its
// variable. 0; 100 when memory is short; 134 when the expression holds what edit tokens cannot say (the
// derivative operator, a constant without a finite value, tokens that make no expression). Nothing is made
// on failure.
ResultCode ExpressionToEditTokens(const Expression* expression, EditTokenList* out);

// Appends the number tokens of a finite value to tokens (room for kMaxNumberTokens more): up to 15
// significant digits, plainly or, where a 7-digit rendering would use an exponent, as (m x 10 ^ e) in
// parentheses; a minus sign is the calculator's minus. The tokens written.
constexpr int32_t kMaxNumberTokens = 40;
int32_t WriteNumberTokens(double value, uint16_t* tokens);
