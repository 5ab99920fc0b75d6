#include "calc/expression_eval.h"

#include <cmath>

#include "calc/units.h"
#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

constexpr int kCallMemoSize = 5;
constexpr double kDenominators[] = {3, 5, 7, 9, 11};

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
  if (!FunctionDefinitionOf(function, &definition) || !definition.expression) return 0;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(function->parents, &count);
  return Evaluate(definition.expression, parents, count, &argument, out, level);
}

bool Power(double base, double exponent, double* out) {
  if (std::isnan(base) || std::isnan(exponent)) return false;
  if (base >= 0 || exponent == std::floor(exponent)) {
    *out = std::pow(base, exponent);
    return true;
  }
  return PowerOfNegativeBase(out, exponent, base) != 0;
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
  const double left = stack[*depth - 2], right = stack[*depth - 1];
  double& result = stack[*depth - 2];
  --*depth;
  switch (op) {
    case kAdd:
      result = left + right;
      return true;
    case kSubtract:
      result = left - right;
      return true;
    case kMultiply:
      result = left * right;
      return true;
    case kDivide:
      result = left / right;
      return true;
    default:
      return Power(left, right, &result);
  }
}

bool ApplyFunction(uint16_t function, double* value) {
  using namespace BuiltinFunction;
  const double v = *value;
  switch (function) {
    case kSin:
      *value = std::sin(AngleUnitToRadians(v));
      return true;
    case kCos:
      *value = std::cos(AngleUnitToRadians(v));
      return true;
    case kTan:
      *value = std::tan(AngleUnitToRadians(v));
      return true;
    case kArcsin:
      *value = RadiansToCurrentAngleUnit(std::asin(v));
      return true;
    case kArccos:
      *value = RadiansToCurrentAngleUnit(std::acos(v));
      return true;
    case kArctan:
      *value = RadiansToCurrentAngleUnit(std::atan(v));
      return true;
    case kAbs:
      *value = std::fabs(v);
      return true;
    case kSqrt:
      *value = std::sqrt(v);
      return !(v < 0);
    case kLn:
      *value = std::log(v);
      return !(v < 0);
    case kLog:
      *value = std::log10(v);
      return !(v < 0);
    case kSgn:
      *value = v > 0 ? 1 : v < 0 ? -1 : v;
      return true;
    case kRound:
      *value = std::floor(v + 0.5);
      return true;
    case kTrunc:
      *value = v < 0 ? -std::floor(-v) : std::floor(v);
      return true;
    default:
      return false;
  }
}

int Evaluate(const Expression* expression, const GObjHandle* parents, uint32_t parentCount, const double* argument,
             double* out, int level) {
  if (!expression || level > kExpressionNestingLimit) return 0;
  double stack[kExpressionStackLimit];
  int depth = 0;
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
    switch (token & kTokenClassMask) {
      case kOperatorToken:
        if (!ApplyOperator(operand, stack, &depth)) return 0;
        continue;
      case kFunctionToken:
        if (depth < 1 || !ApplyFunction(operand, &stack[depth - 1])) return 0;
        continue;
      case kFunctionCallToken: {
        if (depth < 1) return 0;
        double& a = stack[depth - 1];
        int m = 0;
        while (m < memoCount && !(memo[m].parent == operand && memo[m].argument == a)) ++m;
        if (m < memoCount) {
          a = memo[m].result;
          continue;
        }
        double result = 0;
        if (!CallFunction(parent(operand), a, &result, level + 1)) return 0;
        if (memoCount < kCallMemoSize) memo[memoCount++] = {operand, a, result};
        a = result;
        continue;
      }
      case kConstantToken:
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

int PowerOfNegativeBase(double* out, double exponent, double base) {
  for (double d : kDenominators) {
    const double c = std::fabs(d * exponent) + 1e-13;
    if (c - std::floor(c) <= 2e-13) {
      const double n = std::floor(c);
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
