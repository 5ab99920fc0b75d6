// The rule programs of differentiation and simplification, one rule a line, in the order they are tried.
// In the comments L o R is a binary node with left operand L and right operand R, X the part of an operand
// that the pattern leaves in front of the match, [op] the optional operator and c, c0, c1, c2 constants.
#include "calc/derivatives/rewrite_rules.h"

#include "calc/derivatives/postfix_tree.h"
#include "calc/expression.h"

namespace {

using namespace RewriteWord;
using namespace RewriteContext;

constexpr uint16_t kAdd = PostfixToken::kAdd;
constexpr uint16_t kSub = PostfixToken::kSubtract;
constexpr uint16_t kMul = PostfixToken::kMultiply;
constexpr uint16_t kDiv = PostfixToken::kDivide;
constexpr uint16_t kPow = PostfixToken::kPower;
constexpr uint16_t kNeg = PostfixToken::kNegate;
constexpr uint16_t kX = PostfixToken::kVariable;
constexpr uint16_t kD = PostfixToken::kDerivative;
constexpr uint16_t kSin = kFunctionToken | BuiltinFunction::kSin;
constexpr uint16_t kCos = kFunctionToken | BuiltinFunction::kCos;
constexpr uint16_t kTan = kFunctionToken | BuiltinFunction::kTan;
constexpr uint16_t kArcsin = kFunctionToken | BuiltinFunction::kArcsin;
constexpr uint16_t kArccos = kFunctionToken | BuiltinFunction::kArccos;
constexpr uint16_t kArctan = kFunctionToken | BuiltinFunction::kArctan;
constexpr uint16_t kAbs = kFunctionToken | BuiltinFunction::kAbs;
constexpr uint16_t kSqrt = kFunctionToken | BuiltinFunction::kSqrt;
constexpr uint16_t kLn = kFunctionToken | BuiltinFunction::kLn;
constexpr uint16_t kLog = kFunctionToken | BuiltinFunction::kLog;
constexpr uint16_t kSgn = kFunctionToken | BuiltinFunction::kSgn;
constexpr uint16_t kRound = kFunctionToken | BuiltinFunction::kRound;
constexpr uint16_t kTrunc = kFunctionToken | BuiltinFunction::kTrunc;
constexpr uint16_t kOpt = kOptionalOperator;
constexpr uint16_t kSettled = kSettledOperandNext;

// clang-format off
constexpr uint16_t kNegateProgram[] = {
    // -(-A) => A
    kPost, kNeg, kCaptureA, kThen, kCopyA, kEnd,
    // -c0 => the constant -c0
    kPost, kPlainConstant0, kThen, kNegatedC0, kEnd,
    // -(X + A) => (-X) + (-A)
    kPost, kAdd, kCaptureA, kCaptureB, kThen, kCopyB, kNeg, kCopyA, kNeg, kAdd, kEnd,
    // -A => A x (-1)
    kPost, kCaptureA, kThen, kCopyA, kMinusOne, kMul, kEnd,
    0, kEnd,
};

constexpr uint16_t kAddProgram[] = {
    // c1 + c0 => (c1 + c0); (X + c1) + c0 => X + (c1 + c0)
    kPost, kPlainConstant0, kOptionalAdd, kPlainConstant1, kThen, kSum10, kOpt, kEnd,
    // 0 + A => A
    kPost, kCaptureA, kZero, kThen, kCopyA, kEnd,
    // L + 0 => L
    kPost, kZero, kCaptureA, kThen, kCopyA, kEnd,
    // [X +] A + A => [X +] A x 2
    kPost, kCaptureA, kOptionalAdd, kSameA, kThen, kCopyA, kTwo, kMul, kOpt, kEnd,
    // [X +] A x c0 + A => [X +] A x (c0 + 1)
    kPost, kCaptureA, kOptionalAdd, kMul, kPlainConstant0, kSameA, kThen, kCopyA, kC0PlusOne, kMul, kOpt, kEnd,
    // [X +] A + A x c0 => [X +] A x (c0 + 1)
    kPost, kMul, kPlainConstant0, kCaptureA, kOptionalAdd, kSameA, kThen, kCopyA, kC0PlusOne, kMul, kOpt, kEnd,
    // [X +] A x c1 + A x c0 => [X +] A x (c1 + c0)
    kPost, kMul, kPlainConstant0, kCaptureA, kOptionalAdd, kMul, kPlainConstant1, kSameA, kThen,
        kCopyA, kSum10, kMul, kOpt, kEnd,
    // [X +] c2 / c1 + c0, integers => [X +] (c1 x c0 + c2) / c1
    kPost, kIntegralNext, kPlainConstant0, kOptionalAdd, kDiv, kIntegralNext, kPlainConstant1, kIntegralNext,
        kPlainConstant2, kThen, kProduct10, kWriteC2, kAdd, kWriteC1, kDiv, kOpt, kEnd,
    // [Y +] X / c1 + c2 / c0, integers => [Y +] (X x c0 + c2 x c1) / (c1 x c0)
    kPost, kDiv, kIntegralNext, kPlainConstant0, kIntegralNext, kPlainConstant2, kOptionalAdd, kDiv, kIntegralNext,
        kPlainConstant1, kIntegralNext, kCaptureA, kThen,
        kCopyA, kWriteC0, kMul, kWriteC2, kWriteC1, kMul, kAdd, kProduct10, kDiv, kOpt, kEnd,
    // X + (B + A) => (X + B) + A
    kPost, kAdd, kCaptureA, kCaptureB, kThen, kCopyB, kAdd, kCopyA, kAdd, kEnd,
    // [X +] C / A + B / A => [X +] (C + B) / A
    kPost, kDiv, kCaptureA, kCaptureB, kOptionalAdd, kDiv, kSameA, kCaptureC, kThen,
        kCopyC, kCopyB, kAdd, kCopyA, kDiv, kOpt, kEnd,
    // [X +] A + B => [X +] B + A when the terms are out of order (A no sum)
    kPost, kTermB, kOptionalAdd, kNotAddNext, kTermA, kTermsOutOfOrder, kThen, kCopyB, kOpt, kCopyA, kAdd, kEnd,
    0, kEnd,
};

constexpr uint16_t kMultiplyProgram[] = {
    // c1 x c0 => (c1 x c0); (X x c1) x c0 => X x (c1 x c0)
    kPost, kPlainConstant0, kOptionalMultiply, kPlainConstant1, kThen, kProduct10, kOpt, kEnd,
    // L x 0 => 0
    kBoth, kZero, kAnyOperand, kThen, kZero, kEnd,
    // 0 x R => 0
    kBoth, kAnyOperand, kZero, kThen, kZero, kEnd,
    // A x 1 => A
    kPost, kOne, kCaptureA, kThen, kCopyA, kEnd,
    // X x (B x A) => (X x B) x A
    kPost, kMul, kCaptureA, kCaptureB, kThen, kCopyB, kMul, kCopyA, kMul, kEnd,
    // [X x] A x A => [X x] A ^ 2
    kPost, kCaptureA, kOptionalMultiply, kSameA, kThen, kCopyA, kTwo, kPow, kOpt, kEnd,
    // [X x] A ^ c0 x A => [X x] A ^ (c0 + 1)
    kPost, kCaptureA, kOptionalMultiply, kPow, kPlainConstant0, kSameA, kExponentC0PlusOneCombines, kThen,
        kCopyA, kC0PlusOne, kPow, kOpt, kEnd,
    // [X x] A ^ C x A ^ B => [X x] A ^ (B + C)
    kPost, kPow, kCaptureB, kCaptureA, kOptionalMultiply, kPow, kCaptureC, kSameA, kExponentsCombine, kThen,
        kCopyA, kCopyB, kCopyC, kAdd, kPow, kOpt, kEnd,
    // [X x] A x A ^ c0 => [X x] A ^ (c0 + 1)
    kPost, kPow, kPlainConstant0, kCaptureA, kOptionalMultiply, kSameA, kExponentC0PlusOneCombines, kThen,
        kCopyA, kC0PlusOne, kPow, kOpt, kEnd,
    // A x (C + B) => B x A + C x A
    kPost, kAdd, kCaptureB, kCaptureC, kCaptureA, kThen, kCopyB, kCopyA, kMul, kCopyC, kCopyA, kMul, kAdd, kEnd,
    // (C + B) x A => B x A + C x A
    kPost, kCaptureA, kAdd, kCaptureB, kCaptureC, kThen, kCopyB, kCopyA, kMul, kCopyC, kCopyA, kMul, kAdd, kEnd,
    // (X / B) x A => (X x A) / B
    kPost, kCaptureA, kDiv, kCaptureB, kThen, kCopyA, kMul, kCopyB, kDiv, kEnd,
    // X x (A / B) => (X x A) / B
    kPost, kDiv, kCaptureB, kCaptureA, kThen, kCopyA, kMul, kCopyB, kDiv, kEnd,
    // [X x] A x B => [X x] B x A when the factors are out of order (A no product)
    kPost, kFactorB, kOptionalMultiply, kNotMultiplyNext, kFactorA, kFactorsOutOfOrder, kThen,
        kCopyB, kOpt, kCopyA, kMul, kEnd,
    0, kEnd,
};

constexpr uint16_t kPowerProgram[] = {
    // A ^ c0, c0 negative => 1 / A ^ (-c0)
    kBoth, kNegativeConstant, kCaptureA, kThen, kOne, kCopyA, kNegatedC0, kPow, kDiv, kEnd,
    // c1 ^ c0 => (c1 ^ c0)
    kPost, kPlainConstant0, kPlainConstant1, kThen, kPower10, kEnd,
    // A ^ 1 => A
    kPost, kOne, kCaptureA, kThen, kCopyA, kEnd,
    // L ^ 0 => 1
    kBoth, kZero, kAnyOperand, kThen, kOne, kEnd,
    // 1 ^ R => 1
    kBoth, kAnyOperand, kOne, kThen, kOne, kEnd,
    // (C x B) ^ A => C ^ A x B ^ A, for an integral constant A only
    kPost, kIntegralNext, kCaptureA, kMul, kCaptureB, kCaptureC, kThen,
        kCopyC, kCopyA, kPow, kCopyB, kCopyA, kPow, kMul, kEnd,
    // (C ^ B) ^ A => C ^ (B x A), for an integral constant A or an odd integral constant B; already before the
    // operands are visited, so that a power of a sum is not written out before its exponents join
    kBoth, kIntegralNext, kCaptureA, kPow, kCaptureB, kCaptureC, kThen, kCopyC, kCopyB, kCopyA, kMul, kPow, kEnd,
    kBoth, kCaptureA, kPow, kOddIntegerNext, kCaptureB, kCaptureC, kThen, kCopyC, kCopyB, kCopyA, kMul, kPow, kEnd,
    // B ^ (A x c0), c0 negative => 1 / B ^ (A x (-c0))
    kPost, kMul, kNegativeConstant, kCaptureA, kCaptureB, kThen,
        kOne, kCopyB, kCopyA, kNegatedC0, kMul, kPow, kDiv, kEnd,
    // (B + A) ^ n, 1 < n < 15 => the binomial sum
    kPost, kPlainConstant0, kBinomialExponent, kAdd, kCaptureA, kCaptureB, kThen, kExpandBinomial, kEnd,
    0, kEnd,
};

constexpr uint16_t kDerivativeProgram[] = {
    // D(c) => 0 for anything without the variable (a constant written as an expression included)
    kBoth, kFreeOfVariableNext, kAnyOperand, kThen, kZero, kEnd,
    // D(f(A)), f without a typed definition => (f(A + 0.05) - f(A - 0.05)) / (2 x 0.05) x D(A)
    kPre, kUntypedCall, kThen, kCopyA, kPointZeroFive, kAdd, kRememberedCall, kCopyA, kPointZeroFive, kSub,
        kRememberedCall, kSub, kTwo, kPointZeroFive, kMul, kDiv, kCopyA, kD, kMul, kEnd,
    // D(B + A) => D(B) + D(A)
    kPost, kSettled, kAdd, kCaptureA, kCaptureB, kThen, kCopyB, kD, kCopyA, kD, kAdd, kEnd,
    // D(B x A) => A x D(B) + B x D(A)
    kPost, kSettled, kMul, kCaptureA, kCaptureB, kThen, kCopyA, kCopyB, kD, kMul, kCopyB, kCopyA, kD, kMul, kAdd, kEnd,
    // D(x ^ c0) => c0 x x ^ (c0 - 1)
    kPost, kSettled, kPow, kConstant0, kX, kThen, kWriteC0, kX, kWriteC0, kOne, kSub, kPow, kMul, kEnd,
    // D(B ^ A), A without the variable => A x B ^ (A - 1) x D(B)
    kPost, kSettled, kPow, kFreeOfVariableNext, kCaptureA, kCaptureB, kThen, kCopyA, kCopyB, kCopyA, kOne, kSub,
        kPow, kMul, kCopyB, kD, kMul, kEnd,
    // D(B ^ A) => (D(B) / B x A + ln(B) x D(A)) x B ^ A
    kPost, kSettled, kPow, kCaptureA, kCaptureB, kThen, kCopyB, kD, kCopyB, kDiv, kCopyA, kMul, kCopyB, kLn, kCopyA, kD,
        kMul, kAdd, kCopyB, kCopyA, kPow, kMul, kEnd,
    // D(X / c0) => D(X) / c0
    kPost, kSettled, kDiv, kConstant0, kCaptureA, kThen, kCopyA, kD, kWriteC0, kDiv, kEnd,
    // D(A / B) => (B x D(A) + (-(D(B) x A))) / B ^ 2
    kPost, kSettled, kDiv, kCaptureB, kCaptureA, kThen, kCopyB, kCopyA, kD, kMul, kCopyB, kD, kCopyA, kMul, kNeg, kAdd,
        kCopyB, kTwo, kPow, kDiv, kEnd,
    // D(x) => 1
    kPost, kSettled, kX, kThen, kOne, kEnd,
    // D(c) => 0 for a constant, a length, an angle and a value reference
    kPost, kSettled, kConstant0, kThen, kZero, kEnd,
    kPost, kSettled, kLengthConstant, kThen, kZero, kEnd,
    kPost, kSettled, kAngleConstant, kThen, kZero, kEnd,
    kPost, kSettled, kReferenceNext, kAnyOperand, kThen, kZero, kEnd,
    // The built-in functions and negation.
    kPost, kSettled, kCos, kCaptureA, kThen, kCopyA, kD, kCopyA, kSin, kNeg, kMul, kEnd,
    kPost, kSettled, kSin, kCaptureA, kThen, kCopyA, kD, kCopyA, kCos, kMul, kEnd,
    kPost, kSettled, kTan, kCaptureA, kThen, kCopyA, kD, kCopyA, kCos, kTwo, kPow, kDiv, kEnd,
    kPost, kSettled, kAbs, kCaptureA, kThen, kCopyA, kD, kCopyA, kSgn, kMul, kEnd,
    kPost, kSettled, kLn, kCaptureA, kThen, kCopyA, kD, kCopyA, kDiv, kEnd,
    kPost, kSettled, kLog, kCaptureA, kThen, kCopyA, kD, kCopyA, kTen, kLn, kMul, kDiv, kEnd,
    kPost, kSettled, kNeg, kCaptureA, kThen, kCopyA, kD, kNeg, kEnd,
    kPost, kSettled, kArcsin, kCaptureA, kThen, kCopyA, kD, kOne, kCopyA, kTwo, kPow, kSub, kSqrt, kDiv, kEnd,
    kPost, kSettled, kArccos, kCaptureA, kThen, kCopyA, kD, kOne, kCopyA, kTwo, kPow, kSub, kSqrt, kDiv, kNeg, kEnd,
    kPost, kSettled, kArctan, kCaptureA, kThen, kCopyA, kD, kOne, kCopyA, kTwo, kPow, kAdd, kDiv, kEnd,
    kPost, kSettled, kSqrt, kCaptureA, kThen, kCopyA, kD, kCopyA, kSqrt, kTwo, kMul, kDiv, kEnd,
    // D(round A), D(sgn A), D(trunc A) => 0
    kBoth, kRound, kAnyOperand, kThen, kZero, kEnd,
    kBoth, kSgn, kAnyOperand, kThen, kZero, kEnd,
    kBoth, kTrunc, kAnyOperand, kThen, kZero, kEnd,
    0, kEnd,
};

constexpr uint16_t kDivideProgram[] = {
    // A / 1 => A
    kPost, kOne, kCaptureA, kThen, kCopyA, kEnd,
    // 0 / A => 0 when A is not 0 and no rule applies to it
    kPost, kSettledNonZeroNext, kAnyOperand, kZero, kThen, kZero, kEnd,
    // (X / B) / C => X / (B x C)
    kPost, kCaptureC, kDiv, kCaptureB, kThen, kCopyB, kCopyC, kMul, kDiv, kEnd,
    // X / (B / C) => (X x C) / B
    kPost, kDiv, kCaptureC, kCaptureB, kThen, kCopyC, kMul, kCopyB, kDiv, kEnd,
    // X / c0, c0 negative => (-X) / (-c0)
    kPost, kNegativeConstant, kCaptureA, kThen, kCopyA, kNeg, kNegatedC0, kDiv, kEnd,
    // X / (A x c0), c0 negative => (-X) / (A x (-c0))
    kPost, kMul, kNegativeConstant, kCaptureA, kCaptureB, kThen, kCopyB, kNeg, kCopyA, kNegatedC0, kMul, kDiv, kEnd,
    // c1 / c0 => (c1 / g) / (c0 / g)
    kPost, kPlainConstant0, kPlainConstant1, kReduceByGcd, kThen, kWriteC1, kWriteC0, kDiv, kEnd,
    // c1 / (A x c0) => (c1 / g) / (A x (c0 / g))
    kPost, kMul, kPlainConstant0, kCaptureA, kPlainConstant1, kReduceByGcd, kThen,
        kWriteC1, kCopyA, kWriteC0, kMul, kDiv, kEnd,
    // (X x c1) / (A x c0) => (X x (c1 / g)) / (A x (c0 / g))
    kPost, kMul, kPlainConstant0, kCaptureA, kMul, kPlainConstant1, kReduceByGcd, kThen,
        kWriteC1, kMul, kCopyA, kWriteC0, kMul, kDiv, kEnd,
    // (X x c1) / c0 => (X x (c1 / g)) / (c0 / g)
    kPost, kPlainConstant0, kMul, kPlainConstant1, kReduceByGcd, kThen, kWriteC1, kMul, kWriteC0, kDiv, kEnd,
    // B / A sharing a factor => the factor cancelled
    kPost, kCaptureA, kCaptureB, kCommonFactor, kThen, kCancelCommonFactor, kEnd,
    0, kEnd,
};

constexpr uint16_t kSubtractProgram[] = {
    // c1 - c0 => (c1 - c0)
    kPost, kPlainConstant0, kPlainConstant1, kThen, kDifference10, kEnd,
    // A - 0 => A
    kPost, kZero, kCaptureA, kThen, kCopyA, kEnd,
    // A - A => 0
    kBoth, kCaptureA, kSameA, kThen, kZero, kEnd,
    // 0 - A => -A
    kPost, kCaptureA, kZero, kThen, kCopyA, kNeg, kEnd,
    // B - A => B + (-A)
    kPost, kCaptureA, kCaptureB, kThen, kCopyB, kCopyA, kNeg, kAdd, kEnd,
    0, kEnd,
};

constexpr uint16_t kParenthesesProgram[] = {
    // (A) => A
    kPre, kCaptureA, kThen, kCopyA, kEnd,
    0, kEnd,
};

constexpr uint16_t kDefaultProgram[] = {
    // f(A), f with a typed definition => its definition with A for its variable
    kPost, kTypedCall, kThen, kInlineCall, kEnd,
    // ln(B ^ A) => ln(B) x A for an odd integral A, ln(abs(B)) x A for an even one
    kPost, kLn, kPow, kOddIntegerNext, kCaptureA, kCaptureB, kThen, kCopyB, kLn, kCopyA, kMul, kEnd,
    kPost, kLn, kPow, kEvenIntegerNext, kCaptureA, kCaptureB, kThen, kCopyB, kAbs, kLn, kCopyA, kMul, kEnd,
    // log(10) => 1; ln(e) => 1
    kPost, kLog, kTen, kThen, kOne, kEnd,
    kPost, kLn, kE, kThen, kOne, kEnd,
    // abs(c0) => -c0 for a negative c0, else c0
    kPost, kAbs, kNegativeConstant, kThen, kNegatedC0, kEnd,
    kPost, kAbs, kConstant0, kThen, kWriteC0, kEnd,
    // round(c), trunc(c), sgn(c) of a constant expression => its integer value
    kPost, kRound, kConstantValueNext, kAnyOperand, kThen, kFunctionOfC0, kEnd,
    kPost, kTrunc, kConstantValueNext, kAnyOperand, kThen, kFunctionOfC0, kEnd,
    kPost, kSgn, kConstantValueNext, kAnyOperand, kThen, kFunctionOfC0, kEnd,
    // sqrt(A) => A ^ (1 / 2)
    kPost, kSqrt, kCaptureA, kThen, kCopyA, kOne, kTwo, kDiv, kPow, kEnd,
    // a constant whose reciprocal is an integer n => 1 / n
    kLeaf, kPlainConstant0, kReciprocal, kThen, kOne, kWriteC0, kDiv, kEnd,
    0, kEnd,
};
// clang-format on

constexpr RewriteRules kDifferentiationRules = {{
    kNegateProgram,
    kAddProgram,
    kMultiplyProgram,
    kPowerProgram,
    kDerivativeProgram,
    kDivideProgram,
    kSubtractProgram,
    kParenthesesProgram,
    kDefaultProgram,
}};

}  // namespace

const RewriteRules& DifferentiationRules() { return kDifferentiationRules; }
