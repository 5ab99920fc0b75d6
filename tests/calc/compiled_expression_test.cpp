/*
 * Compiles typed functions and hand-made token streams into stack programs and checks their code,
 * validity, stack depth and nesting, along with the values they give against the direct evaluator.
 * ValueSketch supplies the objects and the unit preferences, which have to be set before a program
 * is built because conversions are written into the code. HeldProgram takes a reference to an
 * object's program and gives it back at the end of its scope, so the blocks in the tests decide
 * which reference counts are expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "calc/compiled_expression.h"
#include "calc/expression_eval.h"
#include "calc/vector_evaluator.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "tests/calc/calc_test_support.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_values.h"

namespace compiled_expression_test {

using namespace vmrtest;

constexpr int kRadians = 0, kDegrees = 1;

// How often each shared-subexpression slot is copied in the code.
std::map<int, int> SharedUses(const CompiledExpression& program) {
  // Counts copies, not definitions: in "x 1 add s0 s0 mul s0 add" the leading "x 1 add" defines
  // slot 0 and the count for it is 3.
  std::map<int, int> uses;
  for (int32_t i = 0; i < program.codeLength; ++i) {
    if ((program.code[i] & kTokenClassMask) == kSharedValueOpcode) ++uses[program.code[i] & kTokenOperandMask];
  }
  return uses;
}

TEST(CompileExpression, WritesTheseProgramsOfTypedFunctions) {
  struct Case {
    int unit;
    const char* text;
    const char* code;  // empty: the program is invalid
    int depth;
  };
  // The depth is the largest number of values on the stack at once. For x+(x+(x+x)) four x are
  // pushed before the first add, giving 4. For (x+1)*(x+1)+(x+1) the shared value stays at the
  // bottom with two copies above it, giving 3.
  const Case cases[] = {
      {kRadians, "x+0", "x", 1},
      {kRadians, "0+x", "x", 1},
      {kRadians, "x-0", "x", 1},
      {kRadians, "x*1", "x", 1},
      {kRadians, "1*x", "x", 1},
      {kRadians, "x /1", "x", 1},
      {kRadians, "0-x", "0 x sub", 2},
      {kRadians, "x-0*(-1)", "x -0 sub", 2},  // x - (-0) is not x at x = -0
      {kRadians, "x+0*(-1)", "x -0 add", 2},
      {kRadians, "0*x", "0 x mul", 2},
      {kRadians, "-x", "x neg", 1},
      {kDegrees, "sin(x)", "x 0.017453292519943334 mul sin", 2},
      {kRadians, "sin(x)", "x sin", 1},
      {kDegrees, "Arctan(x)", "x Arctan 57.295779513082195 mul", 2},
      {kRadians, "Arctan(x)", "x Arctan", 1},
      {kRadians, "round(x)", "x 0.5 add floor", 2},
      {kRadians, "(2+3)*x", "5 x mul", 2},
      {kDegrees, "sin(30)*x", "0.500000000000001 x mul", 2},
      {kRadians, "(-8)^(1/3)+x", "-2 x add", 2},
      {kRadians, "x*2+2", "x 2 mul 2 add", 2},
      {kRadians, "x+(x+(x+x))", "x x x x add add add", 4},
      {kRadians, "(x+1)*(x+1)+(x+1)", "x 1 add s0 s0 mul s0 add", 3},
      {kRadians, "sqrt(-1)*x", "", 0},
      {kRadians, "(-2)^0.3*x", "", 0},
      {kRadians, "0/0+x", "", 0},
  };
  ValueSketch fx;
  for (const Case& c : cases) {
    // Set before the function is compiled, since in degrees the conversion factor becomes part of
    // the code.
    fx.sketch()->preferences.angleUnit = c.unit;
    GObj* f = AddFunction(fx, c.text);
    HeldProgram program(f);
    ASSERT_NE(program.program, nullptr) << c.text;
    EXPECT_EQ(program->valid, *c.code ? 1 : 0) << c.text;
    EXPECT_EQ(program.invalid, *c.code ? 0 : 1) << c.text;
    EXPECT_EQ(program->argumentCount, 1);
    if (!*c.code) {
      // An invalid definition still yields a program object, which has its argument count but no
      // code to compare.
      EXPECT_EQ(program->code, nullptr) << c.text;
      continue;
    }
    EXPECT_EQ(CodeText(*program.program), c.code) << c.text;
    EXPECT_EQ(program->maxStackDepth, c.depth) << c.text;
  }
}

TEST(CompileExpression, FoldsParameterValuesAndUnitsAndMarksUndefinedParametersInvalid) {
  ValueSketch fx;
  GObj* three = fx.AddMeasurement(Method::kMeasureRatio, 3);
  // Not-a-number is how this measurement is made undefined.
  GObj* undefined = fx.AddMeasurement(Method::kMeasureRatio, std::nan(""));
  fx.sketch()->preferences.distanceUnit = 0;
  {
    HeldProgram program(AddFunction(fx, "v0*x+2px", {three}));
    // The parent's value 3 and the length 2px are both folded into constants, leaving x as the one
    // operand still open.
    EXPECT_EQ(CodeText(*program.program), "3 x mul 2 add");
  }
  {
    HeldProgram program(AddFunction(fx, "v0*x", {undefined}));
    ASSERT_NE(program.program, nullptr);
    EXPECT_EQ(program->valid, 0);
    EXPECT_EQ(program.invalid, 1);
  }
  // A calculation has no variable: its program is its value.
  GObj* calculation = fx.AddCalculation(Method::kCalculation, ExpressionKind::kCalculation);
  ASSERT_EQ(DefineFromText(calculation, "v0^2+1", {three}), ConversionResult::kConverted);
  HeldProgram program(calculation);
  EXPECT_EQ(program->argumentCount, 0);
  // With the parent at 3 this is 3^2 + 1 = 10.
  EXPECT_EQ(CodeText(*program.program), "10");
}

TEST(CompileExpression, CallsOfOneFunctionShareOneNestedProgram) {
  ValueSketch fx;
  GObj* f = AddFunction(fx, "x^2");
  GObj* g = AddFunction(fx, "f0(x)+f0(x+1)*f0(x)", {f});
  HeldProgram program(g);
  ASSERT_EQ(program->valid, 1);
  // The two calls f0(x) have the same argument and share slot 0, while f0(x+1) is computed by a
  // call of its own.
  EXPECT_EQ(CodeText(*program.program), "x f0 s0 x 1 add f0 s0 mul add");
  ASSERT_EQ(program->nestedCount, 1);
  EXPECT_EQ(program->nested[1], nullptr);
  // One level for g and one for the function it calls.
  EXPECT_EQ(program->nesting, 2);
  // The nested entry is f's own cached program, counted once by g's program and once by f's cache.
  HeldProgram called(f);
  EXPECT_EQ(program->nested[0], called.program);
  // The third reference is the one that called holds.
  EXPECT_EQ(called->referenceCount, 3);
}

TEST(CompileExpression, SharesAtMostThirtyUsesPerDefinition) {
  ValueSketch fx;
  std::string text = "(x+1)";
  // Adds 30 more terms to the first, 31 equal ones in all, one past the limit, so a second
  // definition has to appear.
  for (int k = 1; k < 31; ++k) text += "+(x+1)";
  HeldProgram program(AddFunction(fx, text));
  ASSERT_EQ(program->valid, 1);
  const std::map<int, int> uses = SharedUses(*program.program);
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses.at(0) + uses.at(1), 31);
  EXPECT_LE(std::max(uses.at(0), uses.at(1)), 30);
  EXPECT_EQ(program->maxStackDepth, 4);  // two definitions, then the sum of two
}

TEST(CompileExpression, ShareBoundedDefinitionsAndKeepTheValues) {
  ValueSketch fx;
  fx.sketch()->preferences.angleUnit = kRadians;
  std::string text;
  // Each k gives its own x + k, used twice, so there are 300 candidates for sharing. Only 256 get
  // a slot; the other 44 are computed at both places.
  for (int k = 1; k <= 300; ++k)
    text += (k > 1 ? "+" : "") + ("(x+" + std::to_string(k) + ")*(x+" + std::to_string(k) + ")");
  GObj* f = AddFunction(fx, text);
  HeldProgram program(f);
  ASSERT_EQ(program->valid, 1);
  const std::map<int, int> uses = SharedUses(*program.program);
  EXPECT_EQ(uses.size(), 256u);
  EXPECT_EQ(program->maxStackDepth, 256 + 4);  // the definitions, then sum, x + k and x and k
  for (double x : {-2.5, 0.0, 7.0}) {
    double value = 0, direct = 0;
    int32_t defined = 0;
    EvaluateExpression(program.program, 1, &x, 0, &value, &defined);
    ASSERT_EQ(EvaluateFunctionAt(f, &direct, x), 1);
    EXPECT_EQ(defined, 1);
    // Exact equality is intended: sharing must not change the order or rounding of the arithmetic.
    EXPECT_EQ(value, direct) << x;
  }
}

TEST(CompileExpression, CallsWithoutAValueCycleOrNestTooDeeplyAreInvalid) {
  ValueSketch fx;
  // A call of a calculation (only damaged documents make one): no argument to take.
  GObj* calculation = fx.AddCalculation(Method::kCalculation, ExpressionKind::kCalculation);
  ASSERT_EQ(DefineFromText(calculation, "5", {}), ConversionResult::kConverted);
  GObj* caller = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  auto* tokens = static_cast<uint16_t*>(std::malloc(2 * sizeof(uint16_t)));
  tokens[0] = kConstantToken + 0;
  tokens[1] = kFunctionCallToken + 0;
  ValueSketch::Define(caller, Expression{tokens, nullptr, 2, 0, {}}, HandleList({calculation}));
  EXPECT_EQ(HeldProgram(caller).invalid, 1);

  // Two functions calling each other, and a function calling itself.
  GObj* a = AddFunction(fx, "x");
  GObj* b = AddFunction(fx, "f0(x)*2", {a});
  // The cycle needs two steps, because b can only refer to a once a exists; a is then redefined to
  // call b.
  ASSERT_EQ(DefineFromText(a, "f0(x)+1", {b}), ConversionResult::kConverted);
  // The cache remembers the stamp its program was built at, so moving the stamp by hand keeps a
  // program of the old definition from being used.
  ++a->changeStamp;
  EXPECT_EQ(HeldProgram(a).invalid, 1);
  EXPECT_EQ(HeldProgram(b).invalid, 1);
  GObj* self = AddFunction(fx, "x");
  ASSERT_EQ(DefineFromText(self, "f0(x)", {self}), ConversionResult::kConverted);
  ++self->changeStamp;
  EXPECT_EQ(HeldProgram(self).invalid, 1);

  // A chain of 257 functions, each calling the one before: the direct evaluator's nesting bound.
  std::vector<GObj*> chain{AddFunction(fx, "x+1")};
  while (chain.size() < 257) chain.push_back(AddFunction(fx, "f0(x)+1", {chain.back()}));
  // Index 256 is the 257th function and one level too deep, while index 255 has a nesting of
  // exactly 256 and still compiles.
  HeldProgram last(chain[256]);
  EXPECT_EQ(last.invalid, 1);
  HeldProgram deepest(chain[255]);
  ASSERT_EQ(deepest.invalid, 0);
  EXPECT_EQ(deepest->nesting, 256);
  const double x = 0.5;
  double value = 0, direct = 0;
  int32_t defined = 0;
  EvaluateExpression(deepest.program, 1, &x, 0, &value, &defined);
  ASSERT_EQ(EvaluateFunctionAt(chain[255], &direct, x), 1);
  EXPECT_EQ(defined, 1);
  // Each function adds 1, so 256 of them turn 0.5 into 256.5 in both evaluators.
  EXPECT_EQ(value, direct);
  EXPECT_EQ(EvaluateFunctionAt(chain[256], &direct, x), 0);
}

TEST(CompileExpression, DamagedTokensMakeNoProgram) {
  ValueSketch fx;
  double constants[] = {0, 2};
  struct Case {
    std::vector<uint16_t> tokens;
    const char* what;
  };
  const Case cases[] = {
      {{kOperatorToken + ExpressionOperator::kAdd}, "an operator without operands"},
      {{kConstantToken + 0, kConstantToken + 1}, "two values left"},
      {{kConstantToken + 5}, "a constant past the array"},
      {{kConstantToken + 0, kFunctionToken + BuiltinFunction::kDerivative}, "the derivative operator"},
      {{kConstantToken + 0, kOperatorToken + ExpressionOperator::kOpening}, "an operator of the conversion"},
      {{0x9000}, "no token class"},
      {{kFunctionCallToken + 0}, "a call without an argument"},
      {{}, "no tokens"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> tokens = c.tokens;
    // The array has two constants, which puts index 5 in the case above out of range.
    Expression e{tokens.data(), constants, static_cast<int32_t>(tokens.size()), 2, {}};
    int invalid = 0;
    // Malformed tokens give a null result, unlike a well-formed expression without a value, which
    // gives a program marked invalid.
    EXPECT_EQ(CompileExpression(ExpressionKind::kYOfX, &e, &invalid, nullptr), nullptr) << c.what;
    EXPECT_EQ(invalid, 1) << c.what;
  }
  // More values on the stack than the direct evaluator keeps: undefined in both.
  std::vector<uint16_t> deep(26, kConstantToken + 0);
  // The stream is well formed, as 25 additions reduce 26 values to one, but all 26 are on the
  // stack before the first addition.
  deep.insert(deep.end(), 25, kOperatorToken + ExpressionOperator::kAdd);
  Expression e{deep.data(), constants, static_cast<int32_t>(deep.size()), 2, {}};
  int invalid = 0;
  CompiledExpression* program = CompileExpression(ExpressionKind::kYOfX, &e, &invalid, nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(invalid, 1);
  // Compiled directly and not through an object's cache, so the test has to release it.
  ReleaseCompiledExpression(program);
  double direct = 0, x = 1;
  EXPECT_EQ(EvaluateTokenStream(&e, nullptr, 0, &x, &direct), 0);
}

TEST(CompiledExpressionCache, KeepsTheProgramUntilTheOwnerIsRecomputed) {
  ValueSketch fx;
  GObj* f = AddFunction(fx, "x^2+1");
  CompiledExpressionCache& cache = ValueDataOf(f).compiled;
  CompiledExpression* first = nullptr;
  {
    HeldProgram program(f);
    first = program.program;
    EXPECT_EQ(cache.program, first);
    EXPECT_EQ(cache.stamp, f->changeStamp);
    // One reference belongs to the cache and one to program; the second holder below makes it
    // three.
    EXPECT_EQ(first->referenceCount, 2);
    HeldProgram again(f);
    EXPECT_EQ(again.program, first);
    EXPECT_EQ(first->referenceCount, 3);
  }
  // Both holders are gone, and the cache's own reference keeps the program alive.
  EXPECT_EQ(first->referenceCount, 1);
  RecomputeGObj(f, nullptr, 0);
  HeldProgram rebuilt(f);
  // The new program is not compared with first, because the old one may have been freed and its
  // address used again.
  EXPECT_NE(rebuilt.program, nullptr);
  EXPECT_EQ(cache.program, rebuilt.program);
  EXPECT_EQ(cache.stamp, f->changeStamp);
  EXPECT_EQ(rebuilt->referenceCount, 2);

  // An object without a cache has no program.
  GObj* length = fx.AddMeasurement(Method::kMeasureLength, 4);
  EXPECT_EQ(HeldProgram(length).program, nullptr);
}

}  // namespace compiled_expression_test
