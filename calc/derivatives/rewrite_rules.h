#pragma once
// The rule programs of the term-rewriting differentiator. A program is a series of rules, each a 16-bit
// context mask, a pattern, kThen, a replacement and kEnd; a rule whose first pattern word is kEnd ends the
// program. A pattern is read against the postfix tokens from the root backwards (a binary node meets its
// right operand before its left one); for the operator and derivative programs the root is already matched
// and reading starts at its operand, the default program's patterns start with the root. What a pattern
// does not consume stays in front of the match; the tokens from the first consumed one to the root are
// replaced by the replacement, written in postfix order. Words below 0x8000 are tokens in both.
#include <cstdint>

namespace RewriteWord {
// --- patterns ---
inline constexpr uint16_t kCaptureA = 0x8000;  // any operand, captured as A, B, C
inline constexpr uint16_t kCaptureB = 0x8001;
inline constexpr uint16_t kCaptureC = 0x8002;
inline constexpr uint16_t kSameA = 0x8003;  // an operand identical to A, B, C (also: a copy of it, below)
inline constexpr uint16_t kSameB = 0x8004;
inline constexpr uint16_t kSameC = 0x8005;
inline constexpr uint16_t kConstant0 = 0x8009;  // a constant (not the variable), its value captured as c0, c1, c2
inline constexpr uint16_t kConstant1 = 0x800a;
inline constexpr uint16_t kConstant2 = 0x800b;
inline constexpr uint16_t kPlainConstant0 = 0x800c;  // the same without pi and e (also: the constant c0, below)
inline constexpr uint16_t kPlainConstant1 = 0x800d;
inline constexpr uint16_t kPlainConstant2 = 0x800e;
inline constexpr uint16_t kAnyOperand = 0x8014;        // any operand, not captured
inline constexpr uint16_t kOne = 0x8017;               // the constant 1 (pattern and replacement)
inline constexpr uint16_t kZero = 0x8016;              // the constant 0 (pattern and replacement)
inline constexpr uint16_t kTwo = 0x8018;               // the constant 2 (pattern and replacement)
inline constexpr uint16_t kTen = 0x8019;               // the constant 10 (pattern and replacement)
inline constexpr uint16_t kE = 0x801b;                 // the constant e (pattern and replacement)
inline constexpr uint16_t kNegativeConstant = 0x801f;  // a negative constant other than pi and e, as c0
// Tests that consume nothing.
inline constexpr uint16_t kBinomialExponent = 0x8021;  // c0 is an integer n with 1 < n < 15
inline constexpr uint16_t kIntegralNext = 0x8022;      // the next token is a constant with an integral value
inline constexpr uint16_t kNotPowerNext = 0x8023;
inline constexpr uint16_t kNotAddNext = 0x8024;
inline constexpr uint16_t kSettledNonZeroNext = 0x8025;  // the next operand is not 0 and no rule applies to it
inline constexpr uint16_t kNotMultiplyNext = 0x8026;
inline constexpr uint16_t kReferenceNext = 0x8027;      // the next token is a value reference
inline constexpr uint16_t kOptionalAdd = 0x8028;        // the next token, when it is that operator, is consumed
inline constexpr uint16_t kOptionalMultiply = 0x8029;   // and remembered
inline constexpr uint16_t kTypedCall = 0x802a;          // a call of a function with a typed definition: the call is
inline constexpr uint16_t kUntypedCall = 0x802b;        // consumed and remembered, its argument captured as A
inline constexpr uint16_t kTermsOutOfOrder = 0x802d;    // the terms captured as A and B are out of order
inline constexpr uint16_t kFactorsOutOfOrder = 0x802e;  // the factors captured as A and B are out of order
inline constexpr uint16_t kCommonFactor = 0x802f;       // the denominator A and the numerator B share a factor
inline constexpr uint16_t kReduceByGcd = 0x8031;        // integers c0 and c1 have a common divisor: both divided
inline constexpr uint16_t kReciprocal = 0x8032;         // 1 / c0 is an integer other than 0, 1, -1: c0 becomes it
inline constexpr uint16_t kFactorA = 0x8033;            // a factor captured as A, B for kFactorsOutOfOrder
inline constexpr uint16_t kFactorB = 0x8034;
inline constexpr uint16_t kTermA = 0x8035;  // a term captured as A, B for kTermsOutOfOrder
inline constexpr uint16_t kTermB = 0x8036;
inline constexpr uint16_t kLengthConstant = 0x803b;  // consumed
inline constexpr uint16_t kAngleConstant = 0x803c;
// Tests of this program's own: the next token is an odd or even integral constant; powers of one base with
// the exponents B and C (or c0 and 1) combine into one power that reads alike for a negative base; the next
// operand does not hold the variable (consumes nothing).
inline constexpr uint16_t kOddIntegerNext = 0x8040;
inline constexpr uint16_t kEvenIntegerNext = 0x8041;
inline constexpr uint16_t kExponentsCombine = 0x8042;
inline constexpr uint16_t kExponentC0PlusOneCombines = 0x8043;
inline constexpr uint16_t kFreeOfVariableNext = 0x8044;
// No rule applies anywhere in the next operand any more (consumes nothing): a derivative is taken of a
// settled operand only, so that removable forms such as c / (sin(x) / (a - x)) are gone before it is split.
inline constexpr uint16_t kSettledOperandNext = 0x8045;
// The next operand is made of constants only and has a value, taken as c0 (consumes nothing).
inline constexpr uint16_t kConstantValueNext = 0x8046;

// --- replacements ---
inline constexpr uint16_t kCopyA = kSameA;  // a copy of A, B, C
inline constexpr uint16_t kCopyB = kSameB;
inline constexpr uint16_t kCopyC = kSameC;
inline constexpr uint16_t kWriteC0 = 0x801c;  // the constant c0, c1, c2
inline constexpr uint16_t kWriteC1 = kPlainConstant1;
inline constexpr uint16_t kWriteC2 = kPlainConstant2;
inline constexpr uint16_t kSum10 = 0x800f;         // the constant c1 + c0
inline constexpr uint16_t kProduct10 = 0x8010;     // c1 x c0
inline constexpr uint16_t kDifference10 = 0x8011;  // c1 - c0
inline constexpr uint16_t kQuotient10 = 0x8012;    // c1 / c0
inline constexpr uint16_t kPower10 = 0x8013;       // c1 ^ c0
inline constexpr uint16_t kMinusOne = 0x8015;
inline constexpr uint16_t kPointZeroFive = 0x801a;
inline constexpr uint16_t kC0PlusOne = 0x801d;
inline constexpr uint16_t kNegatedC0 = 0x801e;
inline constexpr uint16_t kOptionalOperator = 0x8037;  // the remembered optional operator, if any
inline constexpr uint16_t kRememberedCall = 0x8038;
inline constexpr uint16_t kInlineCall = 0x802c;      // the remembered call's definition with A substituted
inline constexpr uint16_t kExpandBinomial = 0x8039;  // (B + A) ^ c0 written out as a sum
inline constexpr uint16_t kCancelCommonFactor = 0x803a;
// The constant the root's built-in function gives for c0.
inline constexpr uint16_t kFunctionOfC0 = 0x8047;

// --- structure ---
inline constexpr uint16_t kEnd = 0x803d;
inline constexpr uint16_t kThen = 0x803e;
}  // namespace RewriteWord

// Context masks: a rule applies when (mask AND mode) = mode.
namespace RewriteContext {
inline constexpr uint16_t kPost = 0x0b;  // after the node's operands were simplified
inline constexpr uint16_t kBoth = 0x0f;  // before and after
inline constexpr uint16_t kPre = 0x07;   // before the operands are visited
inline constexpr uint16_t kLeaf = 0x01;  // at a token without operands
}  // namespace RewriteContext

// The mode word of a visit.
namespace RewriteMode {
inline constexpr uint16_t kExact = 0x1;
inline constexpr uint16_t kPreVisit = 0x4;
inline constexpr uint16_t kPostVisit = 0x8;
}  // namespace RewriteMode

// The programs, by the root token they serve; kDefault serves every other root.
namespace RewriteProgram {
inline constexpr int kNegate = 0;
inline constexpr int kAdd = 1;
inline constexpr int kMultiply = 2;
inline constexpr int kPower = 3;
inline constexpr int kDerivative = 4;
inline constexpr int kDivide = 5;
inline constexpr int kSubtract = 6;
inline constexpr int kParentheses = 7;
inline constexpr int kDefault = 8;
inline constexpr int kCount = 9;
}  // namespace RewriteProgram

struct RewriteRules {
  const uint16_t* programs[RewriteProgram::kCount];
};

// The rules of differentiation and simplification.
const RewriteRules& DifferentiationRules();
