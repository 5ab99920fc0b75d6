/*
 * Evaluates postfix expressions and compares the results with exact doubles, both for texts that
 * go through the converter and for token streams written by hand. Evaluation yields a flag and a
 * value: the flag is 0 for an undefined result, while an infinity still counts as defined.
 * EvaluateText takes the parents that a text refers to, and DefineFromText gives a calculation or
 * function its expression so that others can call it. Results depend on the sketch's unit
 * preferences, which the case tables set before each evaluation. Further tests cover caching of
 * calls, the limits on nesting and stack depth, and cycles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "tests/calc/calc_test_support.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_values.h"

namespace expression_eval_test {

using namespace vmrtest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();  // marks an undefined result below

// These numbers are written straight into the sketch's unit preferences, so their order has to
// agree with the one the evaluator uses.
constexpr int kRadians = 0, kDegrees = 1, kDirectedDegrees = 2;
constexpr int kPixels = 0, kCentimetres = 1, kInches = 2;

// Whether unit is an angle or a distance unit depends on the flag passed to ExpectCases; the
// numbers of the two sets overlap.
struct Case {
  int unit;
  const char* text;
  double expected;  // kUndefined: the result is undefined
};

// Sets one preference for each case, the angle unit or the distance unit, and leaves the other as
// it is. The last case's unit stays set in the sketch afterwards.
void ExpectCases(ValueSketch& fx, std::initializer_list<Case> cases, bool angle) {
  for (const Case& c : cases) {
    (angle ? fx.sketch()->preferences.angleUnit : fx.sketch()->preferences.distanceUnit) = c.unit;
    const auto [defined, value] = EvaluateText(c.text);
    // NaN equals nothing, not even itself, so an undefined case is recognised with isnan and
    // checked by the flag alone.
    if (std::isnan(c.expected)) {
      EXPECT_EQ(defined, 0) << c.text << " in unit " << c.unit << " gave " << value;
    } else {
      EXPECT_EQ(defined, 1) << c.text << " in unit " << c.unit;
      EXPECT_EQ(value, c.expected) << c.text << " in unit " << c.unit;
    }
  }
}

// The expected angles use the engine's own factors, not the closest ones. Arcsin(1) is
// 1.5707963267948966 in radians, and times 57.295779513082195 that gives 89.9999999999998 degrees
// rather than 90. The comparisons are exact, so rounding these constants would break the test.
TEST(ExpressionEvaluation, ArithmeticAndFunctionsGiveTheseExactDoubles) {
  ValueSketch fx;
  // Halves round upwards, so round(2.5) is 3 but round(-2.5) is -2. A negative base has a power
  // when the exponent is a fraction with a small odd denominator: (-8)^(1/3) is -2, and an even
  // numerator as in 2/3 makes the result positive. NaN makes the result undefined even where the C
  // library would return a number.
  ExpectCases(fx,
              {
                  {kDegrees, "sin(30)", 0.500000000000001},
                  {kDegrees, "Arcsin(1)", 89.9999999999998},
                  {kDirectedDegrees, "Arcsin(-1)", -89.9999999999998},
                  {kDegrees, "Arctan(-1)", std::atan(-1.0) * 57.295779513082195},  // signed in degrees too
                  {kRadians, "Arcsin(1)", 1.5707963267948966},
                  {kRadians, "cos(pi)", std::cos(3.1415926535898)},
                  {kDegrees, "12.5deg", 0.21816615649929166 * 57.295779513082195},
                  {kRadians, "12.5deg", 0.21816615649929166},
                  {kDegrees, "Arcsin(2)", kUndefined},
                  {kRadians, "round(-2.5)", -2},
                  {kRadians, "round(2.5)", 3},
                  {kRadians, "trunc(-2.5)", -2},
                  {kRadians, "trunc(2.5)", 2},
                  {kRadians, "sgn(0)", 0},
                  {kRadians, "sgn(-3)", -1},
                  {kRadians, "abs(-3)", 3},
                  {kRadians, "(-8)^(1/3)", -2},
                  {kRadians, "(-8)^(2/3)", 3.9999999999999996},
                  {kRadians, "(-8)^(-1/3)", -0.5},
                  {kRadians, "(-27)^(1/3)", -3},
                  {kRadians, "(-2)^3", -8},
                  {kRadians, "(-2)^0.3", kUndefined},  // 3/10: no odd denominator up to 11
                  {kRadians, "(-8)^0.5", kUndefined},
                  {kRadians, "sqrt(-1)", kUndefined},
                  {kRadians, "ln(-1)", kUndefined},
                  {kRadians, "log(-1)", kUndefined},
                  {kRadians, "0/0", kUndefined},
                  {kRadians, "sqrt(0)", 0},
                  {kRadians, "ln(0)", -kInf},
                  {kRadians, "log(0)", -kInf},
                  {kRadians, "log(1000)", 3},
                  {kRadians, "1/0", kInf},
                  {kRadians, "-1/0", -kInf},
                  {kRadians, "1^Arcsin(2)", kUndefined},  // a NaN exponent, though C's pow(1, NaN) is 1
                  {kRadians, "Arcsin(2)^0", kUndefined},
              },
              true);
}

// Lengths with a suffix are held in pixels and divided by the size of the sketch unit on
// evaluation. At 96 pixels per inch, 3in is 288 pixels, which gives 3 in inches and 288 / (96 /
// 2.54), about 7.62, in centimetres. A plain number is not converted. The expected values repeat
// the multiplication and division so that they round the same way.
TEST(ExpressionEvaluation, ConstantsAndValuesComeInTheSketchUnits) {
  ValueSketch fx;
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.preferences.screenResolution = 96;
  EngineDefaultsInstaller installed(defaults);
  ExpectCases(fx,
              {
                  {kPixels, "3in", 288},
                  {kInches, "3in", 3},
                  {kCentimetres, "2.54cm", 2.54 * (96 / 2.54) / (96 / 2.54)},
                  {kCentimetres, "3in", 288 / (96 / 2.54)},
                  {kInches, "48px", 0.5},
                  {kInches, "2", 2},
              },
              false);
}

// The exponent is passed before the base. The call returns 1 when the exponent matches a usable
// fraction, and the numerator's parity then decides the sign: 1/3 of -8 gives -2, while 1e300 is
// even and gives +1 for -1. Parity must come from the double itself, as such exponents overflow
// integer types.
TEST(PowerOfNegativeBase, TakesTheParityOfTheNumeratorFromTheDouble) {
  struct {
    double exponent, base;
    int result;
    double value;
  } cases[] = {
      {1.0 / 3, -8, 1, -2},
      {1e300, -1, 1, 1},                         // an even numerator far beyond any integer type
      {3e300 + 0, -1, 1, 1},                     // still even: every double this large is
      {std::nextafter(1.0 / 5, 1), -32, 1, -2},  // within the tolerance of 1/5
      {0.3, -2, 0, 0},
      {kInf, -2, 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), -2, 0, 0},
  };
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(PowerOfNegativeBase(&value, c.exponent, c.base), c.result) << c.exponent;
    // The value is compared only on success. The comparison allows a few units in the last place,
    // because an exponent just beside 1/5 need not give exactly -2.
    if (c.result) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.exponent;
    }
  }
}

// The square's shortcut gives exactly what the power through the C library gives, also where the library
// rounds the square one unit away from v*v (the near-halves below) and where the shortcut's error term would
// underflow or overflow.
TEST(SquareValue, HasTheBitsOfThePowerOfTwo) {
  const double kMax = std::numeric_limits<double>::max();
  std::vector<double> inputs = {0.0,
                                -0.0,
                                1,
                                -1,
                                2,
                                0.5,
                                3,
                                kInf,
                                -kInf,
                                kUndefined,
                                kMax,
                                -kMax,
                                1.4e154,  // the square overflows
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                0x1p-450,
                                std::nextafter(0x1p-450, 0.0),
                                0x1p500,
                                std::nextafter(0x1p500, kInf),
                                -95167.9,
                                -2352.65,
                                -1949.95,
                                0x1.cacca7ff9b1b4p+5,
                                -0x1.dd754ec578b7ap-106,
                                0x1.07693646039f1p-510,
                                -0x1.2e7dd8f7192d5p+252};
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937_64 random(61);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t bits = random();
    double v;
    // Random bits read as a double spread over the whole exponent range and also produce
    // subnormals, infinities and NaNs, which evenly drawn numbers would hardly reach.
    std::memcpy(&v, &bits, sizeof v);
    inputs.push_back(v);
    // Adds ordinary values with three decimals: the remainder lies in 0 to 200000000, so the
    // result runs from -100000 to 100000 in steps of 0.001.
    inputs.push_back(static_cast<double>(static_cast<int64_t>(bits % 200000001) - 100000000) / 1000);
  }
  for (double v : inputs) {
    const double square = SquareValue(v), power = PowerValue(v, 2);
    // NaNs may differ in sign and payload, so only being NaN is compared. Other results are
    // compared byte by byte, which also tells 0 from -0.
    if (std::isnan(power)) {
      ASSERT_TRUE(std::isnan(square)) << v;
    } else {
      ASSERT_EQ(std::memcmp(&square, &power, sizeof square), 0)
          << std::hexfloat << v << ": " << square << " against " << power;
    }
  }
}

// One undefined parent makes the whole result undefined, whereas an infinite parent value passes
// through as a defined result.
TEST(ExpressionEvaluation, ParentValuesAndUndefinedParents) {
  ValueSketch fx;
  GObj* length = fx.AddMeasurement(Method::kMeasureLength, 3);
  GObj* undefined = fx.AddMeasurement(Method::kMeasureLength, kUndefined);
  GObj* infinite = fx.AddMeasurement(Method::kMeasureRatio, kInf);
  EXPECT_EQ(EvaluateText("v0*2", {length}), std::make_pair(1, 6.0));
  EXPECT_EQ(EvaluateText("v0+v1", {length, undefined}).first, 0);
  EXPECT_EQ(EvaluateText("v0", {infinite}), std::make_pair(1, kInf));

  // A calculation's compute step reads its own parents.
  GObj* calculation = fx.AddCalculation(Method::kCalculation, ExpressionKind::kCalculation);
  // In this text v1 is length and v0 is undefined. The first computation therefore fails, and once
  // undefined holds a valid 1 the result is 3^2 + 1 = 10. The definition is not made again in
  // between, so parent values have to be read at each computation.
  ASSERT_EQ(DefineFromText(calculation, "v1^2+v0", {undefined, length}), ConversionResult::kConverted);
  double value = 0;
  EXPECT_EQ(ComputeCalculation(calculation, &value), 0);
  ValueDataOf(undefined).valid = 1;
  ValueDataOf(undefined).value = 1;
  EXPECT_EQ(ComputeCalculation(calculation, &value), 1);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(ComputeCalculation(length, &value), 0);  // no definition
}

// An index inside a function refers to that function's own parents, not to the caller's. f(3) is 9
// + 10 = 19, and g(3) is f(4) * 2 = 26 * 2 = 52, although g has only f as a parent and doesn't
// know a.
TEST(ExpressionEvaluation, FunctionsEvaluateWithTheirOwnParents) {
  ValueSketch fx;
  GObj* a = fx.AddMeasurement(Method::kMeasureLength, 10);
  GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ASSERT_EQ(DefineFromText(f, "x^2+v0", {a}), ConversionResult::kConverted);
  GObj* g = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ASSERT_EQ(DefineFromText(g, "f0(x+1)*2", {f}), ConversionResult::kConverted);
  double value = 0;
  EXPECT_EQ(EvaluateFunctionAt(f, &value, 3), 1);
  EXPECT_EQ(value, 19);
  EXPECT_EQ(EvaluateFunctionAt(g, &value, 3), 1);
  EXPECT_EQ(value, 52);
  // f(2) is 4 + 10 = 14, and g(0) is f(1) * 2 = 22.
  EXPECT_EQ(EvaluateText("f0(2)-f1(0)", {f, g}), std::make_pair(1, 14.0 - 22.0));

  GObj* byData = fx.AddCalculation(Method::kDataDefinedFunction, ExpressionKind::kYOfX);
  GObj* calculation = fx.AddCalculation(Method::kCalculation, ExpressionKind::kCalculation);
  ASSERT_EQ(DefineFromText(calculation, "5", {}), ConversionResult::kConverted);
  // This function was given no expression, so calling it is undefined, and so is a larger
  // expression that contains the call.
  EXPECT_EQ(EvaluateFunctionAt(byData, &value, 3), 0);
  EXPECT_EQ(EvaluateFunctionAt(calculation, &value, 3), 0);  // not a function
  EXPECT_EQ(EvaluateFunctionAt(a, &value, 3), 0);
  EXPECT_EQ(EvaluateText("1+f0(2)", {byData}).first, 0);
}

// Each evaluation of f reads a's value once, so valueReads counts how often the body really ran.
TEST(ExpressionEvaluation, RepeatedCallsAtOneArgumentEvaluateOnce) {
  ValueSketch fx;
  GObj* a = fx.AddMeasurement(Method::kMeasureLength, 10);
  GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ASSERT_EQ(DefineFromText(f, "x+v0", {a}), ConversionResult::kConverted);
  // Reset after the definition, so that any reads made while defining f are not counted.
  ValueDataOf(a).valueReads = 0;
  EXPECT_EQ(EvaluateText("f0(2)+f0(2)*f0(2)", {f}), std::make_pair(1, 12.0 + 144));
  EXPECT_EQ(ValueDataOf(a).valueReads, 1);
  // Six arguments: five are kept, the sixth evaluated each time.
  ValueDataOf(a).valueReads = 0;
  EXPECT_EQ(EvaluateText("f0(1)+f0(2)+f0(3)+f0(4)+f0(5)+f0(6)+f0(6)+f0(1)", {f}).first, 1);
  // Arguments 1 to 5 cost one read each, 6 costs two because it is not kept, and the final f0(1)
  // costs none: 5 + 2 = 7.
  EXPECT_EQ(ValueDataOf(a).valueReads, 7);
}

// A chain of functions, each calling the one before: f1(x) = x + 1, f(k)(x) = f(k-1)(x) + 1.
std::vector<GObj*> FunctionChain(ValueSketch& fx, int length) {
  std::vector<GObj*> chain;
  for (int k = 0; k < length; ++k) {
    GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
    if (chain.empty()) {
      EXPECT_EQ(DefineFromText(f, "x+1"), ConversionResult::kConverted);
    } else {
      EXPECT_EQ(DefineFromText(f, "f0(x)+1", {chain.back()}), ConversionResult::kConverted);
    }
    chain.push_back(f);
  }
  return chain;
}

// The limit counts the outermost function as a level. A chain of exactly kExpressionNestingLimit
// functions is defined and one more is not, so depth ends in an undefined result rather than in
// unbounded recursion.
TEST(ExpressionEvaluation, NestingThroughFunctionsIsBounded) {
  ValueSketch fx;
  const std::vector<GObj*> chain = FunctionChain(fx, 300);
  struct {
    int length;
    int defined;
  } cases[] = {{200, 1}, {kExpressionNestingLimit, 1}, {kExpressionNestingLimit + 1, 0}, {300, 0}};
  for (const auto& c : cases) {
    double value = 0;
    EXPECT_EQ(EvaluateFunctionAt(chain[c.length - 1], &value, 0), c.defined) << c.length;
    if (c.defined) {
      EXPECT_EQ(value, c.length) << c.length;
    }
  }
  // A calculation calling the chain is one level more.
  EXPECT_EQ(EvaluateText("f0(0)", {chain[kExpressionNestingLimit - 2]}), std::make_pair(1, 255.0));
  EXPECT_EQ(EvaluateText("f0(0)", {chain[kExpressionNestingLimit - 1]}).first, 0);
}

// f is defined on g before g has an expression, and defining g on f then closes the cycle, which
// the definitions accept; the evaluation is what has to stop. Both bodies make two calls with
// different arguments, so following every call down to the nesting limit would double the work at
// each level.
TEST(ExpressionEvaluation, ACycleOfCallsIsUndefined) {
  ValueSketch fx;
  GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  GObj* g = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ASSERT_EQ(DefineFromText(f, "f0(x)*f0(x+1)+1", {g}), ConversionResult::kConverted);
  ASSERT_EQ(DefineFromText(g, "f0(x)+f0(2x)", {f}), ConversionResult::kConverted);
  double value = 0;
  EXPECT_EQ(EvaluateFunctionAt(f, &value, 1), 0);
  EXPECT_EQ(EvaluateText("f0(1)", {g}).first, 0);
}

// An expression written token by token.
struct HandMade {
  std::vector<uint16_t> tokens;
  std::vector<double> constants;
  Expression expression() {
    return {tokens.data(),
            constants.data(),
            static_cast<int32_t>(tokens.size()),
            static_cast<int32_t>(constants.size()),
            {}};
  }
};

// All constants are pushed before the first addition, so the stack's depth peaks at exactly the
// number of values. One less addition than values leaves a single result, so the overflow is the
// only reason for the second run to fail.
TEST(ExpressionEvaluation, TheStackHoldsTwentyFiveValues) {
  for (int values : {kExpressionStackLimit, kExpressionStackLimit + 1}) {
    HandMade made{{}, {1}};
    for (int i = 0; i < values; ++i) made.tokens.push_back(kConstantToken);
    for (int i = 1; i < values; ++i) made.tokens.push_back(kOperatorToken | ExpressionOperator::kAdd);
    Expression e = made.expression();
    double value = 0;
    EXPECT_EQ(EvaluateTokenStream(&e, nullptr, 0, nullptr, &value), values <= kExpressionStackLimit ? 1 : 0);
  }
}

// Every stream here has one constant, at index 0, and no parents, so constant index 1 and
// reference index 0 are each the first ones out of range. The evaluator must report these as
// undefined, not read past the arrays.
TEST(ExpressionEvaluation, MalformedTokenStreamsAreUndefined) {
  FixtureSketch fx;
  const uint16_t add = kOperatorToken | ExpressionOperator::kAdd;
  struct {
    const char* what;
    std::vector<uint16_t> tokens;
  } cases[] = {
      {"an operator short of operands", {kConstantToken, add}},
      {"a function without an operand", {kFunctionToken | BuiltinFunction::kSin}},
      {"the derivative operator", {kConstantToken, kFunctionToken | BuiltinFunction::kDerivative}},
      {"an operator past the table", {kConstantToken, kConstantToken, kOperatorToken | 7}},
      {"a constant past the array", {kConstantToken | 1}},
      {"a reference past the parents", {kValueReferenceToken | 0}},
      {"a call past the parents", {kConstantToken, kFunctionCallToken | 0}},
      {"a token of no class", {0x8000}},
      {"nothing", {}},
  };
  for (auto& c : cases) {
    HandMade made{c.tokens, {2}};
    Expression e = made.expression();
    double value = 0;
    EXPECT_EQ(EvaluateTokenStream(&e, nullptr, 0, nullptr, &value), 0) << c.what;
  }
  // The variable's slot takes the argument when one is given.
  HandMade variable{{kConstantToken}, {2}};
  Expression e = variable.expression();
  // The stored constant at index 0 is 2, but the result is 7: an argument replaces that entry for
  // the evaluation. With a null argument the stored constant is used.
  double value = 0, argument = 7;
  EXPECT_EQ(EvaluateTokenStream(&e, nullptr, 0, &argument, &value), 1);
  EXPECT_EQ(value, 7);
}

}  // namespace expression_eval_test
