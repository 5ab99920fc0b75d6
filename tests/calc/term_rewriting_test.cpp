#include "calc/derivatives/term_rewriting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "calc/derivatives/postfix_tree.h"
#include "calc/derivatives/rewrite_rules.h"
#include "calc/expression_eval.h"
#include "foundation/list_heap.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/heap_failures.h"

namespace vmrtest {
namespace term_rewriting_test {

using namespace RewriteWord;
using namespace RewriteContext;

constexpr uint16_t kAdd = PostfixToken::kAdd;
constexpr uint16_t kNeg = PostfixToken::kNegate;
constexpr uint16_t kPow = PostfixToken::kPower;
constexpr uint16_t kPar = PostfixToken::kParentheses;
constexpr uint16_t kX = PostfixToken::kVariable;
constexpr uint16_t kD = PostfixToken::kDerivative;

// An expression from postfix tokens and constants (constant 0 the variable's slot), in blocks of the C heap
// (not counted by the engine heap's failure hook).
Expression Postfix(const std::vector<uint16_t>& tokens, const std::vector<double>& constants = {0}) {
  Expression e{};
  e.tokens = static_cast<uint16_t*>(std::malloc(2 * tokens.size()));
  e.constants = static_cast<double*>(std::malloc(8 * constants.size()));
  std::memcpy(e.tokens, tokens.data(), 2 * tokens.size());
  std::memcpy(e.constants, constants.data(), 8 * constants.size());
  e.tokenCount = static_cast<int32_t>(tokens.size());
  e.constantCount = static_cast<int32_t>(constants.size());
  return e;
}

class TermRewriting : public CalculationTest {
 protected:
  TermRewriting() { SetUnits(0, 0); }
  ~TermRewriting() override { ListHeapFree(&parents_); }

  // D of the typed function f(x) (kept for its calls) as postfix text, or the failure code.
  std::string Differentiate(const std::string& typed) {
    GObj* f = Make(typed, {}, ExpressionKind::kYOfX);
    if (!f) return "not typed";
    ListHeapFree(&parents_);
    ListHeapAppend(&parents_, f->handle);
    Expression e = Postfix({kX, kFunctionCallToken, kD});
    const ResultCode result = DifferentiateExpression(&e, &parents_, nullptr);
    if (result != kResultOk) return "failed " + std::to_string(result);
    std::string text = PostfixText(e, true);
    FreeExpression(&e);
    return text;
  }

  ListOffset parents_ = 0;
};

// The canonical forms the rules leave, read as postfix.
TEST_F(TermRewriting, RulesLeaveCanonicalForms) {
  const struct {
    const char* typed;
    const char* postfix;
  } kCases[] = {
      {"x^2", "x 2 mul"},
      {"x^3+x", "1 x 2 pow 3 mul add"},
      {"sin(x)", "x cos"},
      {"sqrt(x)", "x -1 2 div pow 2 div"},
      {"5", "0"},
      {"pi*x", "3.1415926535898"},
      {"(x+1)^3", "3 x 6 mul add x 2 pow 3 mul add"},
      {"((x+2)^4)^4", "2 x add 15 pow 16 mul"},
      {"trunc(2.7)*x+sgn(-3)*x^2", "2 x -2 mul add"},
      {"(round(sin(0.5))*x)^(2/5)", "0"},
      {"(x+1)^15",
       "15 x 210 mul add x 2 pow 1365 mul add x 3 pow 5460 mul add x 4 pow 15015 mul add x 5 pow "
       "30030 mul add x 6 pow 45045 mul add x 7 pow 51480 mul add x 8 pow 45045 mul add x 9 pow 30030 "
       "mul add x 10 pow 15015 mul add x 11 pow 5460 mul add x 12 pow 1365 mul add x 13 pow 210 mul add "
       "x 14 pow 15 mul add"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Differentiate(c.typed), c.postfix) << c.typed;
}

TEST_F(TermRewriting, AConstantWhoseReciprocalIsAnIntegerBecomesAFraction) {
  // x * 0.25 and x * 0.3: D leaves the constants, the first written 1 / 4.
  EXPECT_EQ(Differentiate("0.25*x"), "1 4 div");
  EXPECT_EQ(Differentiate("0.3*x"), "0.3");
}

// Without the derivative operator the rules only simplify.
TEST_F(TermRewriting, APowerOfASumExpandsUpToTheFourteenthPower) {
  for (const auto& [exponent, postfix] :
       {std::pair{3.0, "1 x 3 mul add x 2 pow 3 mul add x 3 pow add"}, std::pair{15.0, "1 x add 15 pow"}}) {
    Expression e = Postfix({kX, kConstantToken | 1, kAdd, kConstantToken | 2, kPow}, {0, 1, exponent});
    ASSERT_EQ(DifferentiateExpression(&e, &parents_, nullptr), kResultOk);
    EXPECT_EQ(PostfixText(e, true), postfix);
    FreeExpression(&e);
  }
}

// Powers, logarithms and folds are rewritten only where the result reads alike for negative bases, and a
// fold that has no finite value is not made.
TEST_F(TermRewriting, RewritesKeepTheValuesOfNegativeBases) {
  const struct {
    const char* typed;
    const char* postfix;
    double x;
  } kCases[] = {
      {"x^(1/3)*x^(1/5)", "x 1 5 div pow x 1 3 div pow mul", -1},  // x^(8/15) has no value at -1
      {"x^(1/3)*x^(2/3)", "x", -1},
      {"(x*(-1))^(1/2)", "x -1 mul 1 2 div pow", -4},
      {"(x^2)^(1/2)", "x 2 pow 1 2 div pow", -3},
      {"(x^3)^(1/3)", "x", -3},
      {"(x^(1/3))^3", "x", -3},
      {"ln(x^2)", "x abs ln 2 mul", -2},
      {"ln(x^3)", "x ln 3 mul", 2},
      {"(-8)^0.5+x", "-8 1 2 div pow x add", 1},
      {"10^400+x", "10 400 pow x add", 1},
  };
  for (const auto& c : kCases) {
    Conversion typed(c.typed, ExpressionKind::kYOfX);
    ASSERT_EQ(typed.code, 0) << c.typed;
    double before = 0;
    const int definedBefore = EvaluateTokenStream(&typed.expression, nullptr, 0, &c.x, &before);
    ASSERT_EQ(DifferentiateExpression(&typed.expression, &parents_, nullptr), kResultOk) << c.typed;
    EXPECT_EQ(PostfixText(typed.expression, true), c.postfix) << c.typed;
    double after = 0;
    EXPECT_EQ(EvaluateTokenStream(&typed.expression, nullptr, 0, &c.x, &after), definedBefore) << c.typed;
    if (definedBefore) {
      EXPECT_DOUBLE_EQ(after, before) << c.typed;
    }
  }
}

TEST_F(TermRewriting, ACallOfAFunctionDefinedByDataBecomesACentralDifference) {
  GObj* data = Make("", {}, ExpressionKind::kYOfX);
  ListHeapAppend(&parents_, data->handle);
  Expression e = Postfix({kX, kFunctionCallToken, kD});
  ASSERT_EQ(DifferentiateExpression(&e, &parents_, nullptr), kResultOk);
  EXPECT_EQ(PostfixText(e, true), "-1 20 div x add f0 -20 mul 1 20 div x add f0 20 mul add 2 div");
  FreeExpression(&e);
}

// Rules that apply without end stop at the limits: 301 rewrites at one node in one visit, 20001 passes.
TEST_F(TermRewriting, RewritingThatDoesNotSettleIsTooComplex) {
  // -(-A) => -A before the operands are visited: a chain of n negations takes n - 1 rewrites at the root.
  constexpr uint16_t kStrip[] = {kPre, kNeg, kCaptureA, kThen, kCopyA, kNeg, kEnd, 0, kEnd};
  constexpr uint16_t kNone[] = {0, kEnd};
  RewriteRules strip{{kStrip, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}};
  for (int rewrites : {kRewritesPerVisit, kRewritesPerVisit + 1}) {
    std::vector<uint16_t> tokens{kX};
    tokens.insert(tokens.end(), static_cast<size_t>(rewrites + 1), kNeg);
    Expression e = Postfix(tokens);
    const ResultCode result = DifferentiateExpression(&e, &parents_, nullptr, &strip);
    if (rewrites == kRewritesPerVisit) {
      ASSERT_EQ(result, kResultOk);
      EXPECT_EQ(PostfixText(e, true), "x neg");
    } else {
      EXPECT_EQ(result, kDerivativeTooComplex);
      EXPECT_EQ(e.tokens, nullptr);
      EXPECT_EQ(e.tokenCount, 0);
    }
    FreeExpression(&e);
  }

  // A + B => B + A forever.
  constexpr uint16_t kSwap[] = {kPost, kCaptureA, kCaptureB, kThen, kCopyA, kCopyB, kAdd, kEnd, 0, kEnd};
  RewriteRules swap{{kNone, kSwap, kNone, kNone, kNone, kNone, kNone, kNone, kNone}};
  Expression sum = Postfix({kX, kConstantToken | 1, kAdd}, {0, 2});
  EXPECT_EQ(DifferentiateExpression(&sum, &parents_, nullptr, &swap), kDerivativeTooComplex);

  // -A => (A) after the operands, (A) => -A before them: one rewrite in every pass, for ever.
  constexpr uint16_t kToMarker[] = {kPost, kCaptureA, kThen, kCopyA, kPar, kEnd, 0, kEnd};
  constexpr uint16_t kToNegate[] = {kPre, kCaptureA, kThen, kCopyA, kNeg, kEnd, 0, kEnd};
  RewriteRules flip{{kToMarker, kNone, kNone, kNone, kNone, kNone, kNone, kToNegate, kNone}};
  Expression negation = Postfix({kX, kNeg});
  EXPECT_EQ(DifferentiateExpression(&negation, &parents_, nullptr, &flip), kDerivativeTooComplex);
}

TEST_F(TermRewriting, AShortageOfMemoryAtAnyStepGivesOneHundredAndLeavesNothing) {
  GObj* f = Make("x^3*sin(x)+x", {}, ExpressionKind::kYOfX);
  ListHeapAppend(&parents_, f->handle);
  const HeapFailureSweep sweep = SweepHeapFailures(400, [&](int) {
    Expression e = Postfix({kX, kFunctionCallToken, kD});
    const ResultCode result = DifferentiateExpression(&e, &parents_, nullptr);
    if (result == kResultOk) {
      EXPECT_EQ(PostfixText(e, true), "1 x sin x 2 pow mul 3 mul add x cos x 3 pow mul add");
    } else {
      EXPECT_EQ(result, kResultOutOfMemory);
      EXPECT_EQ(e.tokens, nullptr);
    }
    FreeExpression(&e);
    return result == kResultOk;
  });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_GT(sweep.failedRuns, 3);
}

}  // namespace term_rewriting_test
}  // namespace vmrtest
