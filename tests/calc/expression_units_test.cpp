/*
 * Checks the dimensions that an expression gets when it is converted from text: an exponent for
 * angle, one for length, and a flag for units that do not fit together. ExpectUnits converts a
 * text through UnitsOf and compares the result. The number in a name such as v1 or f0 is a
 * position in the candidate list, which values and functions share. Calls carry the argument's
 * units into the called function, and the last test pins how deep that may go.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "calc/expression_units.h"
#include "model/methods.h"
#include "tests/calc/calc_test_support.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_values.h"

// Both operators stand in the global namespace beside UnitDimensions, where gtest finds them by
// argument-dependent lookup.
bool operator==(const UnitDimensions& a, const UnitDimensions& b) {
  return a.angle == b.angle && a.length == b.length && a.mismatch == b.mismatch;
}
std::ostream& operator<<(std::ostream& out, const UnitDimensions& u) {
  return out << "(" << u.angle << ", " << u.length << ", " << u.mismatch << ")";
}

namespace expression_units_test {

using namespace vmrtest;

constexpr UnitDimensions kFlagged = {-1, -1, 1};  // below: only the mismatch flag is asked for

// The units of a calculation typed over the candidates, as its conversion finds them.
UnitDimensions UnitsOf(const std::string& text, std::initializer_list<GObj*> candidates) {
  ListOffset list = candidates.size() ? HandleList(candidates) : 0;
  Conversion conversion(text, ExpressionKind::kCalculation, list);
  ListHeapFree(&list);
  // EXPECT rather than ASSERT, because ASSERT can return only from a void function.
  EXPECT_EQ(conversion.code, ConversionResult::kConverted) << text;
  return conversion.expression.units;
}

void ExpectUnits(const std::string& text, std::initializer_list<GObj*> candidates, const UnitDimensions& expected) {
  const UnitDimensions units = UnitsOf(text, candidates);
  // An expected angle exponent of -1 selects the check of the flag alone, so a row cannot ask for
  // a real exponent of -1 in angle.
  if (expected.angle == kFlagged.angle)
    EXPECT_EQ(units.mismatch, 1) << text << " gave " << units;
  else
    EXPECT_EQ(units, expected) << text;
}

TEST(ExpressionUnits, CombineThroughOperatorsAndFunctions) {
  ValueSketch fx;
  GObj* length = fx.AddMeasurement(Method::kMeasureDistance, 1);
  GObj* angle = fx.AddMeasurement(Method::kMeasureAngle, 1);
  GObj* area = fx.AddMeasurement(Method::kMeasureArea, 1);
  GObj* parameter = fx.AddCalculation(Method::kFree, ExpressionKind::kCalculation);
  ASSERT_EQ(DefineFromText(parameter, "2cm"), ConversionResult::kConverted);
  GObj* mixed = fx.AddCalculation(Method::kCalculation, ExpressionKind::kCalculation);
  // Adding a length to an angle still converts; the conflict shows up as the mismatch flag in the
  // units, which v4 then hands on.
  ASSERT_EQ(DefineFromText(mixed, "v0+v1", {length, angle}), ConversionResult::kConverted);
  GObj* ratio = fx.AddMeasurement(Method::kMeasureRatio, 1);
  GObj* polarAngle = fx.AddMeasurement(Method::kMeasurePolarDirection, 1);
  GObj* markedAngle = fx.AddMeasurement(Method::kMeasureMarkedAngle, 1);
  // The order here fixes the names in the table: v0 is the length, v1 the angle, v2 the area, and
  // so on to v7, the marked angle.
  const std::initializer_list<GObj*> parents = {length, angle, area, parameter, mixed, ratio, polarAngle, markedAngle};
  struct Case {
    const char* text;
    // Products add exponents, powers multiply them and sqrt halves them: sqrt(v0*v0) goes from 2
    // to 1, while sqrt(v0) would need one half and is flagged. sin takes any units and gives none,
    // so it even drops the mismatch of v0+v1.
    UnitDimensions expected;
  } cases[] = {
      {"v0*v0", {0, 2, 0}},
      {"v0+v1", kFlagged},
      {"sqrt(v0*v0)", {0, 1, 0}},
      {"sqrt(v2)", {0, 1, 0}},
      {"sqrt(v0)", kFlagged},
      {"v0^2", {0, 2, 0}},
      {"v0^(1+1)", kFlagged},
      {"v0^(2)", kFlagged},  // the marker stands between the constant and the power
      {"v0^~2", {0, -2, 0}},
      {"v0^2.5", kFlagged},
      {"Arctan(v0/v0)", {1, 0, 0}},
      {"(v0^3)^1073741822", kFlagged},  // 3 x 1073741822 leaves the 32-bit range
      {"v0^1073741822", {0, 1073741822, 0}},
      {"v0^1073741823", kFlagged},  // too large to count as an integer exponent
      {"v1*2", {1, 0, 0}},
      {"v1+3deg", {1, 0, 0}},
      {"v1+3", kFlagged},
      {"v6-v7", {1, 0, 0}},
      {"sin(v0)", {0, 0, 0}},
      {"sin(v0+v1)", {0, 0, 0}},
      {"ln(v0)", kFlagged},
      {"log(v5)", {0, 0, 0}},
      {"v3", {0, 1, 0}},   // a parameter's own units
      {"v4*2", kFlagged},  // a calculation's own mismatch
      {"2^v0", kFlagged},
      {"2^3", {0, 0, 0}},
      {"v2/v0", {0, 1, 0}},
      {"-abs(v0)", {0, 1, 0}},
      {"round(v1)+trunc(v1)", {1, 0, 0}},
      {"sgn(v0)", {0, 0, 0}},
      {"2cm*3in", {0, 2, 0}},
  };
  for (const Case& c : cases) ExpectUnits(c.text, parents, c.expected);
}

TEST(ExpressionUnits, ACallAnalysesTheFunctionWithItsArgumentsUnits) {
  ValueSketch fx;
  GObj* length = fx.AddMeasurement(Method::kMeasureDistance, 1);
  GObj* square = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ASSERT_EQ(DefineFromText(square, "x*x"), ConversionResult::kConverted);
  GObj* byData = fx.AddCalculation(Method::kDataDefinedFunction, ExpressionKind::kYOfX);

  ExpectUnits("f0(v1)", {square, length}, {0, 2, 0});
  EXPECT_EQ(ValueDataOf(square).units, (UnitDimensions{0, 2, 0}));  // the function's own units follow the call
  ExpectUnits("f0(45deg)", {square}, {2, 0, 0});
  EXPECT_EQ(ValueDataOf(square).units, (UnitDimensions{2, 0, 0}));
  // The function defined by data contributes no units, so the product keeps just the length of v0.
  ExpectUnits("v0*f1(v0)", {length, byData}, {0, 1, 0});

  // The variable's units, when given, stand for the variable.
  ListOffset list = HandleList({length});
  Conversion scaled("x*v0", ExpressionKind::kYOfX, list);
  ListHeapFree(&list);
  const UnitDimensions angle = {1, 0, 0};
  // With x as an angle and v0 as a length, the product has one of each. The call overwrites the
  // units that the conversion had stored.
  ComputeExpressionUnits(&scaled.expression, scaled.newParents, &angle);
  EXPECT_EQ(scaled.expression.units, (UnitDimensions{1, 1, 0}));
}

TEST(ExpressionUnits, NestingThroughFunctionsIsBounded) {
  ValueSketch fx;
  // f1(x) = 2x, f(k)(x) = f(k-1)(x) * 2: each passes its argument's units on.
  std::vector<GObj*> chain;
  // chain[k] runs through k + 1 functions. The calling expression takes one level itself, so
  // chain[kExpressionNestingLimit - 2] is the deepest that still fits. The chain has to be longer
  // than the limit for the flagged cases to exist.
  for (int k = 0; k < 300; ++k) {
    GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
    ASSERT_EQ(chain.empty() ? DefineFromText(f, "2x") : DefineFromText(f, "f0(x)*2", {chain.back()}),
              ConversionResult::kConverted);
    chain.push_back(f);
  }
  ExpectUnits("f0(3cm)", {chain[199]}, {0, 1, 0});
  ExpectUnits("f0(3cm)", {chain[kExpressionNestingLimit - 2]}, {0, 1, 0});
  ExpectUnits("f0(3cm)", {chain[kExpressionNestingLimit - 1]}, kFlagged);
  // A too deep analysis leaves the functions' own units as they were.
  ValueDataOf(chain[299]).units = ValueDataOf(chain[150]).units = {7, 7, 0};
  // The planted {7, 7, 0} is nothing this chain could yield from a length, so any write to the
  // units would show.
  ExpectUnits("f0(3cm)", {chain[299]}, kFlagged);
  EXPECT_EQ(ValueDataOf(chain[299]).units, (UnitDimensions{7, 7, 0}));
  EXPECT_EQ(ValueDataOf(chain[150]).units, (UnitDimensions{7, 7, 0}));

  // A cycle of calls, each calling twice, ends at the bound.
  GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  GObj* g = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  // g has no text yet when f is defined over it; defining g over f closes the cycle. With two
  // calls a level, a full walk of n levels would make 2^n calls, so the test finishes only if the
  // analysis does not walk them all.
  ASSERT_EQ(DefineFromText(f, "f0(x)*f0(x)", {g}), ConversionResult::kConverted);
  ASSERT_EQ(DefineFromText(g, "f0(x)+f0(x)", {f}), ConversionResult::kConverted);
  ExpectUnits("f0(3cm)", {f}, kFlagged);
}

}  // namespace expression_units_test
