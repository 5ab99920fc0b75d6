/*
 * Turns short expression texts into edit token lists, converts them to postfix expressions and
 * checks the tokens, constants, parent lists, error codes and positions that come out. Cases
 * mostly run through Conversion, which keeps the result code, the expression, the new parents list
 * and the edit list together, while CheckSyntax runs the same kind of text without making output.
 * A text names an object by its index in a parents list, which the test builds on the list heap
 * beforehand and frees at its end. Tests that make the engine heap fail also turn the failures off
 * again, since the setting would otherwise reach later tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "foundation/engine_memory.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "tests/calc/calc_test_support.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_values.h"

namespace {

using namespace vmrtest;

// Evaluates with no parents and no argument, so it suits expressions made of constants alone. If
// the evaluation fails, the expectation reports the postfix and the caller gets -12345, a value
// that none of the compared results has.
double ValueOf(const Conversion& c) {
  double value = -12345;
  EXPECT_EQ(EvaluateTokenStream(&c.expression, nullptr, 0, nullptr, &value), 1) << c.postfix();
  return value;
}

// Unary minus binds looser than a power on its right but tighter than a product: -2^2 negates the
// finished power, while -2*3 negates the 2 first. Powers group from the right and the other binary
// operators from the left, so 8-4-2 subtracts 4 before the second 2 is read.
TEST(ExpressionConversion, WritesPostfixInPrecedenceAndAssociationOrder) {
  FixtureSketch fx;
  struct Case {
    const char* text;
    int32_t kind;
    const char* postfix;
    // Counts distinct stored values, not number tokens, and includes the slot that the variable
    // takes. So ((x)) holds one constant without any number in it, and 2^3^2 holds two because
    // both 2s share an entry.
    int32_t constants;
  } cases[] = {
      {"2^-3", ExpressionKind::kCalculation, "2 3 neg pow", 2},
      {"-2^2", ExpressionKind::kCalculation, "2 2 pow neg", 1},  // 2 stored once
      {"-2*3", ExpressionKind::kCalculation, "2 neg 3 mul", 2},
      {"2^3^2", ExpressionKind::kCalculation, "2 3 2 pow pow", 2},
      {"8/4/2", ExpressionKind::kCalculation, "8 4 div 2 div", 3},
      {"8-4-2", ExpressionKind::kCalculation, "8 4 sub 2 sub", 3},
      {"1+2*3^2", ExpressionKind::kCalculation, "1 2 3 2 pow mul add", 3},
      {"((x))", ExpressionKind::kYOfX, "x ()", 1},  // one marker for both pairs
      {"(2+1)*3", ExpressionKind::kCalculation, "2 1 add () 3 mul", 3},
      {"sin(x)+2", ExpressionKind::kYOfX, "x sin 2 add", 2},
      {"x+2", ExpressionKind::kROfTheta, "x 2 add", 2},  // the first stored number takes index 1
      {"2x", ExpressionKind::kYOfX, "2 x mul", 2},
      {"3(x+1)", ExpressionKind::kYOfX, "3 x 1 add () mul", 3},
      {"2sin(x)", ExpressionKind::kYOfX, "2 x sin mul", 2},
      {"2pi", ExpressionKind::kCalculation, "2 3.1415926535898 mul", 2},
      {"2.5e", ExpressionKind::kCalculation, "2.5 2.7182818284591 mul", 2},
      {"12.5deg", ExpressionKind::kCalculation, "0.21816615649929166rad", 1},
      {"~2+~0", ExpressionKind::kCalculation, "-2 0 add", 2},  // an old negate token signs its number
      {"abs(-3)", ExpressionKind::kCalculation, "3 neg abs", 1},
  };
  for (const Case& c : cases) {
    Conversion conversion(c.text, c.kind);
    ASSERT_EQ(conversion.code, ConversionResult::kConverted) << c.text << " at " << conversion.position;
    EXPECT_EQ(conversion.postfix(), c.postfix) << c.text;
    EXPECT_EQ(conversion.expression.constantCount, c.constants) << c.text;
    // None of these texts refers to an object, so no parents list may be allocated.
    EXPECT_EQ(conversion.newParents, 0u) << c.text;
  }
}

// Checks by value that the postfix order is the right one: 2^3^2 must be 2^9 = 512 and not 8^2 =
// 64, and 2-3-4 must be (2-3)-4 = -5 and not 2-(3-4) = 3.
TEST(ExpressionConversion, ConvertedExpressionsEvaluate) {
  FixtureSketch fx;
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"2^-3", 0.125}, {"-2^2", -4}, {"2^3^2", 512}, {"8/4/2", 1}, {"2-3-4", -5}, {"-(2+3)*2", -10},
  };
  for (const Case& c : cases) {
    Conversion conversion(c.text);
    ASSERT_EQ(conversion.code, ConversionResult::kConverted) << c.text;
    EXPECT_EQ(ValueOf(conversion), c.value) << c.text;
  }
  // Comparing with 0 would not do here, because -0.0 == 0.0 holds; the sign bit tells the two
  // apart.
  Conversion signedZero("~0");
  EXPECT_FALSE(std::signbit(signedZero.expression.constants[0]));  // no negative zero
}

// Positions are token indices, not character offsets. The name and its parenthesis are one token
// in "sin(", so the end of that list is position 1 and not 4. An error found at the end reports
// the token count, as 2+ does with 2, and other errors report the token that could not be
// accepted.
TEST(ExpressionConversion, ErrorCodesAndPositions) {
  FixtureSketch fx;
  struct Case {
    const char* text;
    int32_t code, position;
  } cases[] = {
      {"sin(", ConversionResult::kUnclosed, 1},
      {"(2+3", ConversionResult::kUnclosed, 4},
      {"2+", ConversionResult::kMissingOperand, 2},
      {")", ConversionResult::kUnexpected, 0},
      {"(2))", ConversionResult::kUnopened, 3},
      {"2)", ConversionResult::kUnopened, 1},
      {".", ConversionResult::kMissingOperand, 1},  // a lone point at the end
      {".+2", ConversionResult::kUnexpected, 1},    // a point that no number follows, mid-list
      {"2.3.4", ConversionResult::kUnexpected, 3},  // a second point ends the number
      {"+2", ConversionResult::kUnexpected, 0},     // there is no unary plus
      {"2*/3", ConversionResult::kUnexpected, 2},
      {"pi2", ConversionResult::kUnexpected, 1},  // pi alone implies no product
      {"2 3 (", ConversionResult::kUnclosed, 3},
  };
  for (const Case& c : cases) {
    Conversion conversion(c.text);
    EXPECT_EQ(conversion.code, c.code) << c.text;
    EXPECT_EQ(conversion.position, c.position) << c.text;
    // A failed conversion hands back neither tokens nor a parents list, so a caller has nothing to
    // free after an error.
    EXPECT_EQ(conversion.expression.tokens, nullptr) << c.text;
    EXPECT_EQ(conversion.newParents, 0u) << c.text;
    // Checking the syntax only finds the same.
    EXPECT_EQ(CheckSyntax(c.text), std::make_pair(c.code, c.position)) << c.text;
  }
}

// The engine heap refuses requests during the loop. Getting kEmpty or kUnexpected instead of
// kNoMemory shows that the count is judged before memory is asked for.
TEST(ExpressionConversion, EmptyAndOversizedListsFailBeforeAnyAllocation) {
  FixtureSketch fx;
  uint16_t token = 1;
  SetEngineHeapFailures(0, -1);
  struct Case {
    int32_t count, code, position;
  } cases[] = {
      {0, ConversionResult::kEmpty, 0},
      {-3, ConversionResult::kEmpty, 0},
      {kMaxEditTokens + 1, ConversionResult::kUnexpected, kMaxEditTokens},
  };
  for (const Case& c : cases) {
    // The array has a single token whatever the count says, so a count above the limit has to be
    // refused before the tokens are read.
    EditTokenList list{ExpressionKind::kCalculation, c.count, &token};
    Expression out{};
    // Starts at a nonzero value so that the check for 0 below proves the output is cleared on
    // failure too, and not just left alone.
    ListOffset parents = 7;
    int32_t position = -1;
    EXPECT_EQ(EditTokensToExpression(&list, 0, &out, &parents, nullptr, &position), c.code) << c.count;
    EXPECT_EQ(position, c.position) << c.count;
    EXPECT_EQ(parents, 0u);
  }
  SetEngineHeapFailures(0, 0);
  // One number of kMaxEditTokens digits, all 1, is the longest list accepted. The null outputs
  // make the call a syntax check.
  std::vector<uint16_t> longest(kMaxEditTokens, EditToken::kDigit0 + 1);
  EditTokenList list{ExpressionKind::kCalculation, kMaxEditTokens, longest.data()};
  int32_t position = -1;
  EXPECT_EQ(EditTokensToExpression(&list, 0, nullptr, nullptr, nullptr, &position), ConversionResult::kConverted);
}

// With 24 opening parentheses it is the number after them, at index 24, that no longer fits, so
// the error names the number and not a parenthesis. One level less converts.
TEST(ExpressionConversion, NestingStopsAtTwentyFiveStackEntries) {
  FixtureSketch fx;
  Conversion tooDeep(std::string(24, '(') + "1");
  EXPECT_EQ(tooDeep.code, ConversionResult::kTooDeep);
  EXPECT_EQ(tooDeep.position, 24);

  Conversion deepest(std::string(23, '(') + "1" + std::string(23, ')'));
  ASSERT_EQ(deepest.code, ConversionResult::kConverted);
  // All 23 pairs collapse into one marker, as the shorter ((x)) case also shows, so deep nesting
  // does not lengthen the postfix.
  EXPECT_EQ(deepest.postfix(), "1 ()");
  EXPECT_EQ(ValueOf(deepest), 1);
}

// The second text has 41 fraction digits. Its last three must not change the constant, which has
// to equal the one read from the first 38 digits exactly.
TEST(ExpressionConversion, NumbersKeepThirtyEightFractionDigits) {
  FixtureSketch fx;
  const std::string digits38 = "12345678901234567890123456789012345678";
  Conversion used("0." + digits38);
  Conversion longer("0." + digits38 + "999");
  ASSERT_EQ(longer.code, ConversionResult::kConverted);
  EXPECT_EQ(longer.expression.constants[0], used.expression.constants[0]);
  EXPECT_EQ(longer.expression.constants[0], 0.12345678901234568);
}

// Suffixes are folded into the number during conversion. Angles are stored in radians and lengths
// in pixels, so at 96 pixels per inch 2in becomes 2 * 96 = 192 and 2cm becomes 2 * (96 / 2.54),
// about 75.6. The token class records which kind it was, since 2rad, 2px and a plain 2 all store
// the same 2.
TEST(ExpressionConversion, UnitSuffixesMakeAngleAndLengthConstants) {
  FixtureSketch fx;
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.screenResolution = 96;
  EngineDefaultsInstaller installed(defaults);
  struct Case {
    const char* text;
    uint16_t tokenClass;
    double value;
  } cases[] = {
      {"12.5deg", kAngleConstantToken, 0.21816615649929166},
      {"90ddeg", kAngleConstantToken, 90 * 0.017453292519943334},
      {"2rad", kAngleConstantToken, 2},
      {"2cm", kLengthConstantToken, 2 * (96 / 2.54)},
      {"2in", kLengthConstantToken, 192},
      {"2px", kLengthConstantToken, 2},
      {"pi rad", kAngleConstantToken, 3.1415926535898},
      {"2", kConstantToken, 2},
  };
  for (const Case& c : cases) {
    Conversion conversion(c.text);
    ASSERT_EQ(conversion.code, ConversionResult::kConverted) << c.text;
    // A single token means that no separate multiplication by the unit is left in the postfix.
    ASSERT_EQ(conversion.expression.tokenCount, 1) << c.text;
    EXPECT_EQ(conversion.expression.tokens[0], c.tokenClass) << c.text;
    EXPECT_EQ(conversion.expression.constants[0], c.value) << c.text;
  }
}

// Indices in the text refer to the old parents list, those in the result to the new one. In
// v3+v0*v3+f4(v0) the order of first appearance is v3, v0, f4, so they become 0, 1 and 2, and the
// repeated v3 and v0 reuse their numbers. Parents that the text doesn't use, here m[1] and m[2],
// drop out of the new list.
TEST(ExpressionConversion, ReferencesAreNumberedByFirstAppearance) {
  ValueSketch fx;
  GObj* m[4];
  for (int i = 0; i < 4; ++i) m[i] = fx.AddMeasurement(Method::kMeasureLength, i);
  GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ListOffset parents = HandleList({m[0], m[1], m[2], m[3], f});
  // Taken before the conversion because numbering advances the sketch's counter, and the amount is
  // checked below.
  const uint32_t generation = fx.sketch()->generationCounter;

  Conversion conversion("v3+v0*v3+f4(v0)", ExpressionKind::kCalculation, parents);
  ASSERT_EQ(conversion.code, ConversionResult::kConverted);
  EXPECT_EQ(conversion.postfix(), "v0 v1 v0 mul add v1 f2 add");
  EXPECT_EQ(conversion.edit(), "v0+v1*v0+f2(v1)");  // the edit list follows the new numbering
  uint32_t count = 0;
  const uint32_t* made = ListElements(conversion.newParents, &count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(made[0], m[3]->handle);
  EXPECT_EQ(made[1], m[0]->handle);
  EXPECT_EQ(made[2], f->handle);
  // The base, then one step per index given.
  EXPECT_EQ(fx.sketch()->generationCounter, generation + 1 + 3);

  // An object numbered first takes index 0.
  Conversion first("v3+v0", ExpressionKind::kCalculation, parents, m[0]);
  ASSERT_EQ(first.code, ConversionResult::kConverted);
  // With m[0] holding index 0 from the start, v3 gets 1 although it comes first in the text.
  EXPECT_EQ(first.postfix(), "v1 v0 add");
  EXPECT_EQ(ListElementAt(first.newParents, 0), m[0]->handle);
  ListHeapFree(&parents);
}

// Numbering parents borrows each object's visitMark, which also holds its number in the object
// list. The marks must be back to their earlier values afterwards, or code relying on the list
// numbers would pick the wrong objects.
TEST(ExpressionConversion, NumberingKeepsTheObjectsListNumbers) {
  ValueSketch fx;
  GObj* a = fx.AddMeasurement(Method::kMeasureLength, 1);
  GObj* b = fx.AddMeasurement(Method::kMeasureLength, 2);
  GObj* c = fx.AddMeasurement(Method::kMeasureLength, 3);
  NumberObjectsInOrder();
  // A mark that happens to equal the coming numbering base does not count as a number.
  c->visitMark = fx.sketch()->generationCounter + 1;
  ListOffset parents = HandleList({a, b, c});
  Conversion conversion("v1+v2+v0", ExpressionKind::kCalculation, parents);
  ASSERT_EQ(conversion.code, ConversionResult::kConverted);
  EXPECT_EQ(conversion.postfix(), "v0 v1 add v2 add");
  EXPECT_EQ(ListElementAt(conversion.newParents, 1), c->handle);
  EXPECT_EQ(a->visitMark, 0u);
  EXPECT_EQ(b->visitMark, 1u);
  // The counter moves by 1 for the base and 3 for the indices, so from G it reaches G + 4.
  // Subtracting 3 gives G + 1, which is the mark that c was given before the conversion.
  EXPECT_EQ(c->visitMark, fx.sketch()->generationCounter - 3);
  ListHeapFree(&parents);
}

// A snapshot of the current list heap's bytes.
std::vector<unsigned char> HeapBytes() {
  // The heap's own header is part of the copied range, so a comparison of two snapshots also
  // notices changed bookkeeping, not just changed list contents.
  const ListHeap* heap = CurrentListHeap();
  const auto* bytes = reinterpret_cast<const unsigned char*>(heap);
  return {bytes, bytes + heap->totalBytes};
}

// Each text carries one token that the converter has to refuse at its own position. A # in a text
// writes a raw token value in hexadecimal, which reaches values that have no spelling. The parents
// are a measurement, a calculation and a function at 0, 1 and 2, so v3 is just past the end and f2
// would be the one valid call.
TEST(ExpressionConversion, HostileTokensAreUnexpectedAndChangeNothing) {
  ValueSketch fx;
  GObj* measurement = fx.AddMeasurement(Method::kMeasureLength, 1);
  GObj* calculation = fx.AddCalculation(Method::kCalculation, ExpressionKind::kCalculation);
  GObj* function = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  ListOffset parents = HandleList({measurement, calculation, function});
  struct Case {
    const char* what;
    const char* text;
    int32_t kind;
    int32_t position;
  } cases[] = {
      {"a value index not below the parent count", "1+v3", ExpressionKind::kCalculation, 2},
      {"a call index not below the parent count", "f7(1)", ExpressionKind::kCalculation, 0},
      {"a call of a measurement", "f0(1)", ExpressionKind::kCalculation, 0},
      {"a call of a calculation", "2*f1(1)", ExpressionKind::kCalculation, 2},
      {"the old negate token as an operator", "2~3", ExpressionKind::kCalculation, 1},
      {"the parentheses marker", "2#1006 3", ExpressionKind::kCalculation, 1},
      {"the end marker", "2#1007 3", ExpressionKind::kCalculation, 1},
      {"an operator past the table", "2#1fff 3", ExpressionKind::kCalculation, 1},
      {"the derivative operator", "d/dx(x)", ExpressionKind::kYOfX, 0},
      {"a function past the table", "#2fff 2)", ExpressionKind::kCalculation, 0},
      {"an angle suffix above 2", "2#103", ExpressionKind::kCalculation, 1},
      {"a distance suffix above 2", "1+2#203", ExpressionKind::kCalculation, 3},
      {"a token between the suffixes", "2#1ff", ExpressionKind::kCalculation, 1},
      {"a token above the variable", "#10", ExpressionKind::kCalculation, 0},
      {"a postfix constant", "#3000", ExpressionKind::kCalculation, 0},
      {"a token of no class", "1+#8000", ExpressionKind::kCalculation, 2},
      {"the variable in a calculation", "2+x", ExpressionKind::kCalculation, 2},
  };
  const std::vector<unsigned char> heap = HeapBytes();
  for (const Case& c : cases) {
    Conversion conversion(c.text, c.kind, parents);
    EXPECT_EQ(conversion.code, ConversionResult::kUnexpected) << c.what;
    EXPECT_EQ(conversion.position, c.position) << c.what;
    // The edit list must still match the text's own tokens, so no renumbered reference or added
    // multiplication may remain in it after an error.
    EXPECT_EQ(conversion.edit(), EditText(Tokens(c.text).data(), static_cast<int32_t>(Tokens(c.text).size())))
        << c.what;
    // Compared while the conversion object still exists, so a parents list that was begun and then
    // left behind would show up here.
    EXPECT_TRUE(HeapBytes() == heap) << c.what;
    EXPECT_EQ(CheckSyntax(c.text, c.kind, parents), std::make_pair(conversion.code, conversion.position)) << c.what;
  }
  ListHeapFree(&parents);
}

// Without output, references are accepted by their form alone and success reports position 0.
// Making output needs the referenced object's handle, so the same v3 then fails.
TEST(ExpressionConversion, ReferencesWithoutAParentsListAreOnlyCheckedWhenOutputIsMade) {
  FixtureSketch fx;
  EXPECT_EQ(CheckSyntax("v3+f2(1)"), std::make_pair(ConversionResult::kConverted, 0));
  Conversion conversion("v3");
  EXPECT_EQ(conversion.code, ConversionResult::kUnexpected);
}

// Each pass lets one more allocation succeed before a single one fails, which walks the failure
// through every allocation the conversion makes until a pass has none left to fail. The parents
// list that was passed in has to survive all of them.
TEST(ExpressionConversion, MemoryFailuresFreeEverythingAndKeepTheParents) {
  ValueSketch fx;
  GObj* a = fx.AddMeasurement(Method::kMeasureLength, 1);
  GObj* b = fx.AddMeasurement(Method::kMeasureLength, 2);
  ListOffset parents = HandleList({a, b});
  bool converted = false;
  for (int skip = 0; skip < 40 && !converted; ++skip) {
    SetEngineHeapFailures(skip, 1);
    Conversion failing("v1*2+v0/3+4+5", ExpressionKind::kCalculation, parents);
    // Turned off before the checks, so that they run with a working heap.
    SetEngineHeapFailures(0, 0);
    ASSERT_TRUE(failing.code == ConversionResult::kConverted || failing.code == ConversionResult::kNoMemory) << skip;
    converted = failing.code == ConversionResult::kConverted;
    if (!converted) {
      EXPECT_EQ(failing.expression.tokens, nullptr) << skip;
      EXPECT_EQ(failing.newParents, 0u) << skip;
      // The edit list keeps its old indices here; a half-finished renumbering would have turned v1
      // into v0.
      EXPECT_EQ(failing.edit(), "v1*2+v0/3+4+5") << skip;
    }
    EXPECT_EQ(ListElementAt(parents, 0), a->handle);
    EXPECT_EQ(ListElementAt(parents, 1), b->handle);
  }
  // Without this, a conversion that failed in all 40 passes would go unnoticed.
  EXPECT_TRUE(converted);
  ListHeapFree(&parents);
}

// A product sign goes between a number, with its unit suffix if it has one, and a following
// variable, value, function, call or parenthesis. The call returns 1 also when there is nothing to
// insert, as for 2+3.
TEST(ImplicitMultiplication, IsWrittenIntoTheList) {
  FixtureSketch fx;
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"2x+3(x)", "2*x+3*(x)"}, {"2sin(x)", "2*sin(x)"}, {"2.5f0(x)", "2.5*f0(x)"},
      {"2v1", "2*v1"},          {"2#201x", "2#201*x"},  // after the unit suffix
      {"pi x", "#dx"},                                  // none after pi alone
      {"2+3", "2+3"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> tokens = Tokens(c.text);
    // The list's array has to come from malloc because growing may replace it. For the same reason
    // list.tokens is freed at the end and not array, which may be stale by then.
    auto* array = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * tokens.size()));
    std::memcpy(array, tokens.data(), sizeof(uint16_t) * tokens.size());
    EditTokenList list{ExpressionKind::kYOfX, static_cast<int32_t>(tokens.size()), array};
    EXPECT_EQ(InsertImplicitMultiplication(&list), 1) << c.text;
    EXPECT_EQ(EditText(list.tokens, list.count), c.expected) << c.text;
    std::free(list.tokens);
  }

  // A list that cannot grow stays as it was.
  std::vector<uint16_t> tokens = Tokens("2x");
  auto* array = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * tokens.size()));
  std::memcpy(array, tokens.data(), sizeof(uint16_t) * tokens.size());
  EditTokenList list{ExpressionKind::kYOfX, 2, array};
  // 2x needs one more token, so the refused request makes the call return 0 with both the tokens
  // and the count as they were.
  SetEngineHeapFailures(0, -1);
  EXPECT_EQ(InsertImplicitMultiplication(&list), 0);
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(EditText(list.tokens, list.count), "2x");
  std::free(list.tokens);
}

// Functions and calls share the row of the opening parenthesis, because their token includes one.
// Power alone has side 1 here, in line with its grouping from the right. Values, constants and
// operator numbers outside the table answer -1 to both questions.
TEST(OperatorTable, TokensMapToTheirRowsAndSides) {
  struct Case {
    uint16_t token;
    int32_t row, side;
  } cases[] = {
      {EditToken::kAdd, ExpressionOperator::kAdd, 0},
      {EditToken::kDivide, ExpressionOperator::kDivide, 0},
      {EditToken::kPower, ExpressionOperator::kPower, 1},
      {EditToken::kNegate, ExpressionOperator::kNegate, 0},
      {kOperatorToken | ExpressionOperator::kParentheses, ExpressionOperator::kParentheses, 0},
      {EditToken::kOpen, ExpressionOperator::kOpening, -1},
      {EditToken::kClose, ExpressionOperator::kClosing, -1},
      {EditToken::kFunction + BuiltinFunction::kSqrt, ExpressionOperator::kOpening, -1},
      {EditToken::kCall + 3, ExpressionOperator::kOpening, -1},
      {EditToken::kValue + 3, -1, -1},
      {kConstantToken + 2, -1, -1},
      {kOperatorToken | 0xA, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TokenPrecedenceClass(c.token), c.row) << std::hex << c.token;
    EXPECT_EQ(TokenOperandSide(c.token), c.side) << std::hex << c.token;
  }
}

}  // namespace

TEST(ExpressionConversion, IndicesPastTwelveBitsAreUnexpected) {
  ValueSketch fx;
  // 4096 different constants fill the operand range; one more has no index.
  std::string sum;
  for (int i = 0; i <= 4096; ++i) sum += (i ? "+" : "") + std::to_string(i);
  Conversion constants(sum);
  EXPECT_EQ(constants.code, ConversionResult::kUnexpected);
  // Each character of the sum is one token, so the string's length is also the token count. The
  // refused number is the last one, 4096, and its four digits start four tokens before the end.
  EXPECT_EQ(constants.position, static_cast<int32_t>(sum.size()) - 4);

  // The object numbered first and 4096 referenced objects: the last has no index.
  GObj* first = fx.AddMeasurement(Method::kMeasureLength, 0);
  ListOffset parents = 0;
  std::string references;
  for (int i = 0; i < 4096; ++i) {
    ListHeapAppend(&parents, fx.AddMeasurement(Method::kMeasureLength, i)->handle);
    references += (i ? "+v" : "v") + std::to_string(i);
  }
  Conversion numbered(references, ExpressionKind::kCalculation, parents, first);
  EXPECT_EQ(numbered.code, ConversionResult::kUnexpected);
  // Each reference and each plus is one token, so reference i stands at 2 * i. With index 0 taken
  // by first, reference 4094 gets the last index, 4095, and reference 4095 is refused. Without
  // first, the 4096 references exactly fill 0 to 4095.
  EXPECT_EQ(numbered.position, 2 * 4095);
  Conversion unnumbered(references, ExpressionKind::kCalculation, parents);
  EXPECT_EQ(unnumbered.code, ConversionResult::kConverted);
  ListHeapFree(&parents);
}

// These objects answer 0 to all three questions, and a failed value query leaves the caller's
// variable alone, which the 5 set beforehand shows.
TEST(ExpressionConversion, ObjectsAnswerNoValueOrDefinitionUntilTheirClassDoes) {
  FixtureSketch fx;
  GObj* measurement = fx.Add(ObjClass::kMeasurement, Method::kMeasureLength, Genus::kDistanceMeasurement);
  GObj* calculation = fx.Add(ObjClass::kCalculation, Method::kCalculation, Genus::kMeasurement);
  double value = 5;
  ExpressionDefinition definition{};
  EXPECT_EQ(ObjectValueOf(measurement, &value), 0);
  EXPECT_EQ(DefinitionOf(calculation, &definition), 0);
  EXPECT_EQ(IsFunctionObject(calculation), 0);
  EXPECT_EQ(value, 5);
}
