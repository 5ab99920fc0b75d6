/*
 * Checks how postfix expressions are written as edit tokens, by their text and by their value.
 * Write runs the conversion under test and returns its result code, tokens and text; ReadBack
 * sends such tokens through the opposite conversion and evaluates them. The cases pin parentheses
 * and operand order, the form of numbers, unit and named constant tokens, and refusals. The
 * fixture sets the angle and distance units to 0, because the written unit tokens follow the
 * sketch's preferences.
 */
#include "calc/derivatives/expression_to_edit_tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "calc/derivatives/postfix_tree.h"
#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "model/sketch.h"
#include "tests/calc/calc_test_support.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {
namespace expression_to_edit_tokens_test {

constexpr uint16_t kAdd = PostfixToken::kAdd;
constexpr uint16_t kSub = PostfixToken::kSubtract;
constexpr uint16_t kMul = PostfixToken::kMultiply;
constexpr uint16_t kDiv = PostfixToken::kDivide;
constexpr uint16_t kPow = PostfixToken::kPower;
constexpr uint16_t kNeg = PostfixToken::kNegate;
constexpr uint16_t kX = PostfixToken::kVariable;
// The token for constant i has the index or'ed into it, so C(2) refers to constants[2]. In a
// function constant 0 belongs to the variable, and ordinary numbers start at C(1).
constexpr uint16_t C(int i) { return static_cast<uint16_t>(kConstantToken | i); }

struct Written {
  ResultCode result;
  std::vector<uint16_t> tokens;
  std::string text;
};

// Writes a function's postfix expression (constant 0 the variable) as edit tokens.
Written Write(std::vector<uint16_t> tokens, std::vector<double> constants, int32_t kind = ExpressionKind::kYOfX) {
  // The expression borrows the storage of the two by-value parameters, which live until Write
  // returns, so it is not handed to FreeExpression.
  Expression e{tokens.data(),
               constants.data(),
               static_cast<int32_t>(tokens.size()),
               static_cast<int32_t>(constants.size()),
               {0, 0, 0}};
  EditTokenList out{kind, 0, nullptr};
  Written w{ExpressionToEditTokens(&e, &out), {}, {}};
  // Without tokens the vector and the text stay empty, and the free below accepts a null pointer.
  if (out.tokens) {
    w.tokens.assign(out.tokens, out.tokens + out.count);
    w.text = EditText(out.tokens, out.count);
  }
  std::free(out.tokens);
  return w;
}

// The value at x (none for a calculation) of written edit tokens converted back; {defined, value}.
std::pair<int, double> ReadBack(const std::vector<uint16_t>& written, const double* x) {
  EditTokenList list{ExpressionKind::kYOfX, static_cast<int32_t>(written.size()),
                     static_cast<uint16_t*>(std::malloc(2 * written.size()))};
  std::memcpy(list.tokens, written.data(), 2 * written.size());
  Expression e{};
  ListOffset parents = 0;
  // Starts as undefined, so a failed conversion is reported like an expression without a value at
  // x.
  std::pair<int, double> result{0, 0};
  if (EditTokensToExpression(&list, 0, &e, &parents, nullptr, nullptr) == 0)
    result.first = EvaluateTokenStream(&e, nullptr, 0, x, &result.second);
  FreeExpression(&e);
  std::free(list.tokens);
  return result;
}

class EditTokensFromExpression : public ::testing::Test {
 protected:
  EditTokensFromExpression() {
    sketch_.sketch()->preferences.angleUnit = 0;
    sketch_.sketch()->preferences.distanceUnit = 0;
  }
  FixtureSketch sketch_;
};

// Postfix order carries no parentheses, so the writer has to work them out. x 2 ^ 3 ^ needs
// (x^2)^3, while x 2 3 ^ ^ is what x^2^3 already means, as powers group to the right. Operands may
// also change places: x 3 * is written 3*x, and 2 x + is written x+2.
TEST_F(EditTokensFromExpression, ParenthesesStandWhereTheTextWouldReadOtherwise) {
  const struct {
    std::vector<uint16_t> postfix;
    std::vector<double> constants;
    const char* text;
  } kCases[] = {
      {{kX, C(1), kPow, C(2), kPow}, {0, 2, 3}, "(x^2)^3"},
      {{kX, C(1), C(2), kPow, kPow}, {0, 2, 3}, "x^2^3"},
      {{C(1), C(2), C(3), kDiv, kPow}, {0, -8, 2, 3}, "(-8)^(2/3)"},
      {{kX, kNeg, C(1), kPow}, {0, 2}, "(-x)^2"},
      {{kX, C(1), kPow, kNeg}, {0, 2}, "-x^2"},
      {{kX, C(1), C(2), kSub, kSub}, {0, 1, 2}, "x-(1-2)"},
      {{kX, C(1), kSub, C(2), kSub}, {0, 1, 2}, "x-1-2"},
      {{kX, C(1), C(2), kDiv, kDiv}, {0, 1, 2}, "x/(1/2)"},
      {{kX, C(1), kSub}, {0, 0.005}, "x-0.005"},
      {{C(1), kX, kAdd}, {0, 0.005}, "x+0.005"},
      {{kX, C(1), kMul}, {0, 3}, "3*x"},
      {{C(1), kX, kAdd, C(2), kMul}, {0, 2, 3}, "3*(x+2)"},
      {{kX, C(1), kMul, C(2), kDiv}, {0, 2, 3}, "(2*x)/3"},
      {{kX, C(1), kPow, C(2), kMul, C(3), kAdd}, {0, 2, 3, 1}, "1+3*x^2"},
      {{kX, C(1), kMul}, {0, -3}, "-3*x"},
      {{kX, C(1), kSub}, {0, -3}, "x--3"},
      {{kX, kFunctionToken | BuiltinFunction::kSin}, {0}, "sin(x)"},
      {{C(1), kX, kAdd, kFunctionCallToken | 2}, {0, 1}, "f2(x+1)"},
      {{kValueReferenceToken | 1, kX, kMul}, {0}, "x*v1"},
  };
  for (const auto& c : kCases) {
    const Written w = Write(c.postfix, c.constants);
    EXPECT_EQ(w.result, kResultOk) << c.text;
    EXPECT_EQ(w.text, c.text);
  }
}

TEST_F(EditTokensFromExpression, WhatIsWrittenReadsBackToTheSameValues) {
  // Each written text converts back and gives the expression's own value at x = 2.
  const struct {
    std::vector<uint16_t> postfix;
    std::vector<double> constants;
  } kCases[] = {
      {{C(1), C(2), C(3), kDiv, kPow, kX, kMul}, {0, -8, 2, 3}},
      {{kX, C(1), kPow, C(2), kPow}, {0, 3, 0.5}},
      {{kX, C(1), C(2), kSub, kSub}, {0, 1, 2}},
      {{kX, C(1), C(2), kDiv, kDiv}, {0, 3, 7}},
      {{kX, kNeg, C(1), kPow, kX, kNeg, kMul}, {0, 3}},
      {{C(1), kX, C(2), kMul, kPow}, {0, -2, 3}},
  };
  // At x = 2 a lost parenthesis changes the value: x-(1-2) is 3 but x-1-2 is -1, and x/(3/7) is
  // 14/3 but x/3/7 is 2/21.
  const double x = 2;
  for (const auto& c : kCases) {
    std::vector<uint16_t> tokens = c.postfix;
    std::vector<double> constants = c.constants;
    Expression original{tokens.data(),
                        constants.data(),
                        static_cast<int32_t>(tokens.size()),
                        static_cast<int32_t>(constants.size()),
                        {0, 0, 0}};
    double expected = 0;
    ASSERT_EQ(EvaluateTokenStream(&original, nullptr, 0, &x, &expected), 1);
    const Written w = Write(c.postfix, c.constants);
    ASSERT_EQ(w.result, kResultOk);
    const auto [defined, value] = ReadBack(w.tokens, &x);
    ASSERT_EQ(defined, 1) << w.text;
    EXPECT_DOUBLE_EQ(value, expected) << w.text;
  }
}

// Seven digits decide between the plain and the power-of-ten form, while up to fifteen are
// written. So 1234567 stays plain but 12345678 becomes 1.2345678*10^7, and 0.000099999999 stays
// plain because at seven digits it rounds to 0.0001.
TEST_F(EditTokensFromExpression, NumbersKeepFifteenDigitsInTheFormOfSevenDigitRendering) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {
      {1.23456789, "1.23456789"},
      {0.1 * 3, "0.3"},
      {100, "100"},
      {1234567, "1234567"},
      {0.0001, "0.0001"},
      {-2.5, "-2.5"},
      {1.5e-07, "(1.5*10^-7)"},
      {2e10, "(2*10^10)"},
      {12345678, "(1.2345678*10^7)"},
      {-3.25e-12, "(-3.25*10^-12)"},
      {0.000099999999, "0.000099999999"},
  };
  for (const auto& c : kCases) {
    const Written w = Write({C(1)}, {0, c.value});
    ASSERT_EQ(w.result, kResultOk);
    EXPECT_EQ(w.text, c.text);
    const auto [defined, value] = ReadBack(w.tokens, nullptr);
    ASSERT_EQ(defined, 1) << w.text;
    // The bound is relative, since rounding to fifteen digits may move the last bits: for 0.1 * 3
    // the written 0.3 is off by about 5.6e-17, and 3e-16 is allowed.
    EXPECT_NEAR(value, c.value, 1e-15 * std::fabs(c.value)) << w.text;
  }
}

TEST_F(EditTokensFromExpression, NamedConstantsUnitsAndTheVariableHaveTheirOwnTokens) {
  EXPECT_EQ(Write({C(1), kX, kMul}, {0, kExpressionPi}).tokens,
            (std::vector<uint16_t>{EditToken::kVariable, EditToken::kMultiply, EditToken::kPi}));
  EXPECT_EQ(Write({C(1)}, {0, kExpressionE}).tokens, std::vector<uint16_t>{EditToken::kE});
  // In a calculation constant 0 is a number like any other.
  EXPECT_EQ(Write({C(0)}, {4}, ExpressionKind::kCalculation).tokens, std::vector<uint16_t>{4});
  sketch_.sketch()->preferences.angleUnit = 1;
  // Angle constants are held in radians, and unit 1 writes them in degrees, so pi/6 becomes the
  // digits 3 and 0. The unit token is kAngleUnit + 2, so its offset is not the preference value
  // itself.
  EXPECT_EQ(Write({kAngleConstantToken | 1}, {0, kExpressionPi / 6}).tokens,
            (std::vector<uint16_t>{3, 0, EditToken::kAngleUnit + 2}));
  sketch_.sketch()->preferences.angleUnit = 0;
  EXPECT_EQ(Write({kAngleConstantToken | 1}, {0, 0.5}).tokens,
            (std::vector<uint16_t>{0, EditToken::kDecimalPoint, 5, EditToken::kAngleUnit}));
  EXPECT_EQ(Write({kLengthConstantToken | 1}, {0, 12}).tokens, (std::vector<uint16_t>{1, 2, EditToken::kDistanceUnit}));
}

TEST_F(EditTokensFromExpression, WhatEditTokensCannotSayIsRefused) {
  // The same code, 134, answers four causes: the derivative function, a constant that is not
  // finite, an addition with a single operand, and a constant index of 5 where the expression has
  // one constant.
  EXPECT_EQ(Write({kX, kFunctionToken | BuiltinFunction::kDerivative}, {0}).result, 134);
  EXPECT_EQ(Write({C(1)}, {0, std::numeric_limits<double>::infinity()}).result, 134);
  EXPECT_EQ(Write({kX, kAdd}, {0}).result, 134);
  EXPECT_EQ(Write({C(5)}, {0}).result, 134);
}

}  // namespace expression_to_edit_tokens_test
}  // namespace vmrtest
