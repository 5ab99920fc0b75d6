/*
 * Runs the tokens of a postfix expression from left to right over a small stack of doubles:
 * operands are pushed, operators and functions rework the top. A call of another function goes
 * through CallFunction back into Evaluate with a raised nesting level, so the two recurse through
 * each other. The public entry points start that recursion at level 1. Failure travels up as 0,
 * and Evaluate writes *out just before it returns 1.
 */
#include "calc/expression_eval.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "calc/compiled_expression.h"
#include "calc/units.h"
#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

constexpr int kCallMemoSize = 5;
// Odd numbers alone, because a negative base has a real root of odd degree and none of even
// degree. 1 is not needed: PowerValue sends integral exponents to pow.
constexpr double kDenominators[] = {3, 5, 7, 9, 11};

// One finished call. parent is the index from the call token, not a handle, so an entry makes
// sense only with the parents list of the run that stored it.
struct CallMemo {
  uint32_t parent;
  double argument;
  double result;
};

int Evaluate(const Expression* expression, const GObjHandle* parents, uint32_t parentCount, const double* argument,
             double* out, int level);

// A function's value at an argument, its expression nested one level below the caller's.
int CallFunction(const GObj* function, double argument, double* out, int level) {
  ExpressionDefinition definition{};
  if (!FunctionDefinitionOf(function, &definition)) return 0;
  // A function defined by data reads its samples.
  if (!definition.expression)
    return definition.sampledValues &&
           SampledValueServices().InterpolateSampledValue(definition.sampledValues, out, argument);
  uint32_t count = 0;
  const uint32_t* parents = ListElements(function->parents, &count);
  return Evaluate(definition.expression, parents, count, &argument, out, level);
}

bool ApplyOperator(uint16_t op, double* stack, int* depth) {
  using namespace ExpressionOperator;
  if (op == kParentheses) return *depth >= 1;
  if (op == kNegate) {
    if (*depth < 1) return false;
    stack[*depth - 1] = -stack[*depth - 1];
    return true;
  }
  if (op > kPower || *depth < 2) return false;
  // The left operand was pushed first and lies below: 7 2 with subtract leaves 5 and depth 1.
  stack[*depth - 2] = ApplyExpressionOperator(op, stack[*depth - 2], stack[*depth - 1]);
  --*depth;
  return true;
}

// The same argument: equal bits, so that 0 and -0 (which give 1/x different values) stay apart.
bool SameArgument(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int Evaluate(const Expression* expression, const GObjHandle* parents, uint32_t parentCount, const double* argument,
             double* out, int level) {
  // The level bound ends functions that call themselves, directly or through others.
  if (!expression || level > kExpressionNestingLimit) return 0;
  double stack[kExpressionStackLimit];
  int depth = 0;
  // The memo lasts for one run, so results cannot go stale when a function changes between runs.
  CallMemo memo[kCallMemoSize];
  int memoCount = 0;
  auto constant = [expression](uint16_t index, double* value) {
    if (index >= expression->constantCount) return false;
    *value = expression->constants[index];
    return true;
  };
  auto parent = [parents, parentCount](uint16_t index) -> const GObj* {
    return index < parentCount ? GObjOfHandle(parents[index]) : nullptr;
  };
  for (int32_t i = 0; i < expression->tokenCount; ++i) {
    const uint16_t token = expression->tokens[i];
    const uint16_t operand = token & kTokenOperandMask;
    double value = 0;
    // Cases that push a value break out to the push below the switch; those that rework the top of
    // the stack continue past it.
    switch (token & kTokenClassMask) {
      case kOperatorToken:
        if (!ApplyOperator(operand, stack, &depth)) return 0;
        continue;
      case kFunctionToken:
        if (depth < 1 || operand >= BuiltinFunction::kDerivative) return 0;
        // A NaN is not refused here: it passes through the later arithmetic, PowerValue included,
        // to the test before a call or after the loop.
        stack[depth - 1] = ApplyBuiltinFunction(operand, stack[depth - 1]);
        continue;
      case kFunctionCallToken: {
        if (depth < 1) return 0;
        double& a = stack[depth - 1];
        // A function of an undefined argument is undefined, whatever the function.
        if (std::isnan(a)) return 0;
        int m = 0;
        while (m < memoCount && !(memo[m].parent == operand && SameArgument(memo[m].argument, a))) ++m;
        if (m < memoCount) {
          a = memo[m].result;
          continue;
        }
        double result = 0;
        if (!CallFunction(parent(operand), a, &result, level + 1)) return 0;
        // a still holds the argument here, so the entry must be stored before the result
        // overwrites it.
        if (memoCount < kCallMemoSize) memo[memoCount++] = {operand, a, result};
        a = result;
        continue;
      }
      case kConstantToken:
        // With an argument, index 0 stands for the independent variable and hides constant 0;
        // without one it reads that constant.
        if (operand == 0 && argument)
          value = *argument;
        else if (!constant(operand, &value))
          return 0;
        break;
      case kAngleConstantToken:
        if (!constant(operand, &value)) return 0;
        value = RadiansToCurrentAngleUnit(value);
        break;
      case kLengthConstantToken:
        if (!constant(operand, &value)) return 0;
        value = PixelsToCurrentDistanceUnit(value);
        break;
      case kValueReferenceToken:
        if (!ObjectValueOf(parent(operand), &value)) return 0;
        break;
      default:
        return 0;
    }
    if (depth >= kExpressionStackLimit) return 0;
    stack[depth++] = value;
  }
  if (depth < 1 || std::isnan(stack[depth - 1])) return 0;
  *out = stack[depth - 1];
  return 1;
}

}  // namespace

double PowerValue(double base, double exponent) {
  if (std::isnan(base) || std::isnan(exponent)) return std::numeric_limits<double>::quiet_NaN();
  // pow gives a negative base the right sign for an integral exponent, (-2)^3 = -8; a fractional
  // one would make it NaN.
  if (base >= 0 || exponent == std::floor(exponent)) return std::pow(base, exponent);
  double value = 0;
  return PowerOfNegativeBase(&value, exponent, base) ? value : std::numeric_limits<double>::quiet_NaN();
}

double ApplyExpressionOperator(uint16_t op, double left, double right) {
  using namespace ExpressionOperator;
  switch (op) {
    case kAdd:
      return AddValues(left, right);
    case kSubtract:
      return left - right;
    case kMultiply:
      return left * right;
    case kDivide:
      return left / right;
    case kPower:
      return PowerValue(left, right);
    case kNegate:
      return -left;
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

double ApplyBuiltinFunction(uint16_t function, double value) {
  using namespace BuiltinFunction;
  switch (function) {
    case kSin:
      return BuiltinValue<kSin>(AngleUnitToRadians(value));
    case kCos:
      return BuiltinValue<kCos>(AngleUnitToRadians(value));
    case kTan:
      return BuiltinValue<kTan>(AngleUnitToRadians(value));
    case kArcsin:
      return RadiansToCurrentAngleUnit(BuiltinValue<kArcsin>(value));
    case kArccos:
      return RadiansToCurrentAngleUnit(BuiltinValue<kArccos>(value));
    case kArctan:
      return RadiansToCurrentAngleUnit(BuiltinValue<kArctan>(value));
    case kAbs:
      return BuiltinValue<kAbs>(value);
    case kSqrt:
      return BuiltinValue<kSqrt>(value);
    case kLn:
      return BuiltinValue<kLn>(value);
    case kLog:
      return BuiltinValue<kLog>(value);
    case kSgn:
      return BuiltinValue<kSgn>(value);
    case kRound:
      return BuiltinValue<kRound>(value + 0.5);
    case kTrunc:
      return BuiltinValue<kTrunc>(value);
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

int PowerOfNegativeBase(double* out, double exponent, double base) {
  for (double d : kDenominators) {
    // The shift lets a product just below a whole number count as that number: 1.99999999999999
    // floors to 2, not 1. The test thus accepts products within about 1e-13 of a whole number.
    const double c = std::fabs(d * exponent) + 1e-13;
    if (c - std::floor(c) <= 2e-13) {
      const double n = std::floor(c);
      // The sign comes from the parity of the numerator: (-8)^(1/3) has n = 1 and gives -2,
      // (-8)^(2/3) has n = 2 and gives 4. For an exponent of 0.5 the products 1.5, 2.5 and so on
      // up to 5.5 all fail the test, and the function returns 0.
      const double power = std::pow(-base, exponent);
      *out = std::fmod(n, 2) != 0 ? -power : power;
      return 1;
    }
  }
  return 0;
}

int EvaluateTokenStream(const Expression* expression, const GObjHandle* parents, uint32_t parentCount,
                        const double* argument, double* out) {
  return Evaluate(expression, parents, parentCount, argument, out, 1);
}

int ComputeCalculation(const GObj* calculation, double* value) {
  ExpressionDefinition definition{};
  if (!DefinitionOf(calculation, &definition) || !definition.expression) return 0;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(calculation->parents, &count);
  return Evaluate(definition.expression, parents, count, nullptr, value, 1);
}

int EvaluateFunctionAt(const GObj* function, double* out, double argument) {
  return CallFunction(function, argument, out, 1);
}
