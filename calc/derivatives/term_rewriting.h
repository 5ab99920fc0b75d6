#pragma once
// Symbolic differentiation by term rewriting: a postfix expression holding the derivative operator is
// rewritten by table-driven rules until no rule applies. The same rules simplify the result: constants fold,
// sums and products take a canonical order, powers and quotients combine, and calls of typed functions are
// replaced by their definitions. One differentiation at a time, on the user-interface thread.
#include <cstdint>

#include "calc/derivatives/rewrite_rules.h"
#include "calc/expression.h"
#include "foundation/list_heap.h"
#include "platform/result_codes.h"

struct DelayedProgress;

// Rewrites at one node in one visit before the differentiation counts as too complex.
constexpr int kRewritesPerVisit = 301;
// Passes over the whole expression before it counts as too complex.
constexpr int kRewritePassLimit = 20001;
// Constants the working pool holds at most (a 12-bit token operand; index 0 is the variable).
constexpr int32_t kWorkingConstantLimit = 4095;
// Tokens the working expression may grow to before it counts as too complex.
constexpr int32_t kWorkingTokenLimit = 16384;

// Outcomes of a differentiation (alert codes).
constexpr ResultCode kDerivativeTooComplex = 134;
constexpr ResultCode kDerivativeInterrupted = 136;

// Rewrites the working expression of a function (constant 0 its variable; its 0x6000 and 0x7000 tokens
// index *parents, a list of object handles) until no rule applies; inlining a call appends the called
// function's references to *parents. The delayed progress, when given, is asked for a cancel before each
// node is rewritten. 0 with the rewritten expression (its constant pool compacted); otherwise the
// expression is freed and cleared and the code returned: 136 when cancelled, 100 when memory ran out, 134
// when the rewriting did not settle within the limits or needed too many constants or tokens. The parent
// list is left to the caller in every case. The rules are the differentiation rules unless others are given.
ResultCode DifferentiateExpression(Expression* expression, ListOffset* parents, DelayedProgress* progress,
                                   const RewriteRules* rules = nullptr);
