// Exact derivatives of random typed functions checked against central differences: wherever a central
// difference is defined and stable between step sizes, the exact derivative must be defined and agree.
// A derivative too complex to make (134) may happen; a wrong value never. A failure prints the typed text
// and the derivative written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/derivatives/term_rewriting.h"
#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "foundation/list_heap.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"

namespace vmrtest {
namespace derivative_differential_test {

constexpr uint32_t kSeed = 66105;
constexpr int kFunctions = 1000;
constexpr double kPoints[] = {-2.7, -1.3, -0.6, -0.15, 0.35, 0.9, 1.7, 2.6, 4.1};

// Random typed functions over x, the calls f0(..) and f1(..) of two typed functions and the value v2.
class TypedFunctionMaker {
 public:
  explicit TypedFunctionMaker(uint32_t seed) : random_(seed) {}

  std::string Make() { return Expression(3); }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Leaf() {
    static const char* const kLeaves[] = {"x", "x", "x", "2", "3", "7", "0.5", "1.5", "2.3", "pi", "e", "v2"};
    return kLeaves[Pick(12)];
  }
  std::string Exponent() {
    static const char* const kExponents[] = {"2",       "3",       "4",       "(-1)", "(-2)", "(1 / 3)", "(2 / 5)",
                                             "(1 / 2)", "(3 / 2)", "(5 / 3)", "0.5",  "1.5",  "2.5",     "0.3"};
    return kExponents[Pick(14)];
  }
  std::string Expression(int depth) {
    if (depth == 0) return Leaf();
    static const char* const kFunctions[] = {"sin",  "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                             "sqrt", "ln",  "log", "sgn",    "round",  "trunc"};
    // Spaced, so that "x / 2" does not read as one word.
    static const char* const kOperators[] = {" + ", " - ", " * ", " / "};
    switch (Pick(9)) {
      case 0:
        return Leaf();
      case 1:
      case 2:
      case 3:
        return "(" + Expression(depth - 1) + kOperators[Pick(4)] + Expression(depth - 1) + ")";
      case 4:
        return "(" + Expression(depth - 1) + ")^" + Exponent();
      case 5:
        return "-(" + Expression(depth - 1) + ")";
      case 6:
        return std::string("f") + std::to_string(Pick(2)) + "(" + Expression(depth - 1) + ")";
      default:
        return std::string(kFunctions[Pick(13)]) + "(" + Expression(depth - 1) + ")";
    }
  }

  std::mt19937 random_;
};

class DerivativeDifferential : public CalculationTest {
 protected:
  DerivativeDifferential() { SetUnits(0, 0); }

  // The function's value at x when it is defined and finite.
  static std::optional<double> ValueAt(GObj* f, double x) {
    double value = 0;
    if (!EvaluateFunctionAt(f, &value, x) || !std::isfinite(value)) return std::nullopt;
    return value;
  }
  static std::optional<double> CentralDifference(GObj* f, double x, double h) {
    const std::optional<double> above = ValueAt(f, x + h), below = ValueAt(f, x - h);
    if (!above || !below || std::fabs(*above) > 1e6 || std::fabs(*below) > 1e6) return std::nullopt;
    return (*above - *below) / (2 * h);
  }
  // The slope at x when the function is defined there and its central differences agree at three step
  // sizes and with the one-sided differences (no jump, kink or cusp within reach).
  static std::optional<double> StableSlope(GObj* f, double x) {
    const std::optional<double> value = ValueAt(f, x);
    const std::optional<double> wide = CentralDifference(f, x, 1e-3), coarse = CentralDifference(f, x, 1e-4),
                                fine = CentralDifference(f, x, 1e-5);
    const std::optional<double> above = ValueAt(f, x + 1e-5), below = ValueAt(f, x - 1e-5);
    if (!value || !wide || !coarse || !fine || !above || !below) return std::nullopt;
    const double scale = std::max(1.0, std::fabs(*fine));
    const double forward = (*above - *value) / 1e-5, backward = (*value - *below) / 1e-5;
    if (std::fabs(*wide - *coarse) > 1e-5 * scale || std::fabs(*coarse - *fine) > 1e-7 * scale ||
        std::fabs(forward - backward) > 1e-3 * scale)
      return std::nullopt;
    return fine;
  }
};

struct ExactDerivative {
  Expression expression{};
  ListOffset parents = 0;
  ~ExactDerivative() {
    FreeExpression(&expression);
    ListHeapFree(&parents);
  }
  std::optional<double> At(double x) const {
    uint32_t count = 0;
    const uint32_t* handles = ListElements(parents, &count);
    double value = 0;
    if (!EvaluateTokenStream(&expression, handles, count, &x, &value)) return std::nullopt;
    return value;
  }
};

TEST_F(DerivativeDifferential, ExactDerivativesAgreeWithCentralDifferencesWhereverThoseAreStable) {
  GObj* parameter = Make("1.7", {});
  GObj* g = Make("x^2+1", {}, ExpressionKind::kYOfX);
  GObj* h = Make("sin(x)*x", {}, ExpressionKind::kYOfX);
  ASSERT_TRUE(parameter && g && h);
  TypedFunctionMaker maker(kSeed);
  int exact = 0, tooComplex = 0, compared = 0;
  for (int n = 0; n < kFunctions; ++n) {
    const std::string typed = maker.Make();
    GObj* f = Make(typed, {g, h, parameter}, ExpressionKind::kYOfX);
    ASSERT_NE(f, nullptr) << typed;
    EditTokenList edit{};
    ListOffset parents = 0;
    const ResultCode result = DifferentiateFunctionToEditTokens(f, 1, &edit, &parents, nullptr);
    if (result == kDerivativeTooComplex) {
      ++tooComplex;
      continue;
    }
    ASSERT_EQ(result, kResultOk) << typed;
    ExactDerivative d;
    const int32_t converted = EditTokensToExpression(&edit, parents, &d.expression, &d.parents, f, nullptr);
    const std::string written = EditText(edit.tokens, edit.count);
    std::free(edit.tokens);
    ListHeapFree(&parents);
    ASSERT_EQ(converted, ConversionResult::kConverted) << typed << "\n -> " << written;
    ++exact;
    for (double x : kPoints) {
      const std::optional<double> fine = StableSlope(f, x);
      if (!fine) continue;
      ++compared;
      const std::optional<double> value = d.At(x);
      ASSERT_TRUE(value.has_value()) << typed << " at " << x << "\n -> " << written;
      EXPECT_NEAR(*value, *fine, 1e-6 * std::max(1.0, std::fabs(*fine))) << typed << " at " << x << "\n -> " << written;
    }
  }
  // The test compares a good many values and differentiates nearly every function exactly.
  EXPECT_GT(compared, kFunctions);
  EXPECT_LT(tooComplex, kFunctions / 20);
  EXPECT_EQ(exact + tooComplex, kFunctions);
}

}  // namespace derivative_differential_test
}  // namespace vmrtest
