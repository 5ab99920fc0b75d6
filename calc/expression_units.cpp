/*
 * Finds the units of a postfix expression by running it on a stack that holds exponents of angle
 * and length instead of numbers. Constants and references push units, operators and functions
 * combine them, and a call analyses the called function's own expression with the argument's units
 * in place of its variable. A mismatch flag travels with the exponents, so a result can keep its
 * dimensions and still be marked as inconsistent. One run record is shared by all nested calls and
 * ends the whole analysis once they go too deep.
 */
#include "calc/expression_units.h"

#include <cmath>
#include <cstdint>

#include "calc/measurement_kinds.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

constexpr UnitDimensions kNoUnits = {0, 0, 0};
constexpr UnitDimensions kMismatched = {0, 0, 1};
constexpr UnitDimensions kAngleUnits = {1, 0, 0};
constexpr UnitDimensions kLengthUnits = {0, 1, 0};
// Constants below this magnitude that are integers multiply the exponents of a power they are the exponent of.
constexpr double kIntegerExponentBound = 1073741823;

struct UnitAnalysis {
  bool tooDeep = false;  // the nesting limit was passed: the whole analysis is mismatched
};

bool HasUnits(const UnitDimensions& u) { return u.angle != 0 || u.length != 0 || u.mismatch != 0; }

// The exponents, or a mismatch when one leaves the 32-bit range.
UnitDimensions Exponents(int64_t angle, int64_t length, int32_t mismatch) {
  // The 64-bit arguments let callers add or multiply first and test afterwards. A 32-bit exponent
  // times an integer below kIntegerExponentBound stays within 2^61, so the product itself cannot
  // overflow.
  if (angle < INT32_MIN || angle > INT32_MAX || length < INT32_MIN || length > INT32_MAX) return kMismatched;
  return {static_cast<int32_t>(angle), static_cast<int32_t>(length), mismatch};
}

UnitDimensions Analyse(const Expression* expression, ListOffset parents, const UnitDimensions* variableUnits, int level,
                       UnitAnalysis* run);

// The units of a parent's value: a calculation's or parameter's own, else those of its measurement kind.
UnitDimensions ValueUnits(const GObj* parent) {
  if (!parent) return kMismatched;
  const ConstraintRecord* record = FindConstraint(parent->constraintIndex);
  const uint16_t kind = record ? record->ValueKind : ValueKind::kNone;
  if (kind == ValueKind::kCalculation || kind == ValueKind::kFreeConstruction) {
    ExpressionDefinition definition{};
    return DefinitionOf(parent, &definition) && definition.units ? *definition.units : kNoUnits;
  }
  // A kind without a row in the table counts as a plain number, not as a mismatch.
  const MeasurementKind* row = MeasurementKindAt(kind);
  return row ? UnitDimensions{row->angle, row->dimension, 0} : kNoUnits;
}

// The units of a call: the function's expression analysed with the argument's units as its variable's,
// which become the function's own units.
UnitDimensions CallUnits(const GObj* function, const UnitDimensions& argument, int level, UnitAnalysis* run) {
  if (!IsFunctionObject(function)) return kMismatched;
  ExpressionDefinition definition{};
  FunctionDefinitionOf(function, &definition);
  if (!definition.expression) return kNoUnits;
  // The called expression's references index the function's own parents, not the caller's. For a
  // function x^2 called with a length, the result has length exponent 2.
  const UnitDimensions result = Analyse(definition.expression, function->parents, &argument, level, run);
  // The function keeps the units of the call analysed last. Once the nesting limit is passed
  // nothing is stored, as the result is then only a way of stopping.
  if (!run->tooDeep && definition.units) *definition.units = result;
  return result;
}

UnitDimensions OperatorUnits(uint16_t op, const UnitDimensions& left, const UnitDimensions& right, bool integerExponent,
                             int64_t exponent) {
  using namespace ExpressionOperator;
  const int32_t flags = left.mismatch | right.mismatch;
  switch (op) {
    case kAdd:
    case kSubtract:
      // Adding needs equal exponents, so a length plus a plain number is flagged; the left side's
      // exponents are kept for the result.
      if (left.angle != right.angle || left.length != right.length) return {left.angle, left.length, 1};
      return {left.angle, left.length, flags};
    case kMultiply:
      return Exponents(int64_t{left.angle} + right.angle, int64_t{left.length} + right.length, flags);
    case kDivide:
      return Exponents(int64_t{left.angle} - right.angle, int64_t{left.length} - right.length, flags);
    default:  // power: left is the base, right the exponent
      // Only a known integer can scale the exponents: a length to the power 3 has length exponent
      // 3. With any other exponent the base must be a plain number, and so must the exponent.
      if (integerExponent) return Exponents(left.angle * exponent, left.length * exponent, left.mismatch);
      if (HasUnits(left)) return {left.angle, left.length, 1};
      return {0, 0, HasUnits(right) ? 1 : 0};
  }
}

bool FunctionUnits(uint16_t function, UnitDimensions* u) {
  using namespace BuiltinFunction;
  switch (function) {
    // These give a plain number whatever comes in, which also drops a mismatch found inside the
    // argument.
    case kSin:
    case kCos:
    case kTan:
    case kSgn:
      *u = kNoUnits;
      return true;
    case kArcsin:
    case kArccos:
    case kArctan:
      *u = kAngleUnits;
      return true;
    case kSqrt:
      // Only even exponents can be halved: an area, length 2, becomes length 1, while length 3
      // stays 3 and is flagged.
      if (u->angle % 2 != 0 || u->length % 2 != 0) u->mismatch = 1;
      if (u->angle % 2 == 0) u->angle /= 2;
      if (u->length % 2 == 0) u->length /= 2;
      return true;
    case kLn:
    case kLog:
      if (u->angle != 0 || u->length != 0) u->mismatch = 1;
      return true;
    case kAbs:
    case kRound:
    case kTrunc:
      return true;
    default:
      return false;
  }
}

UnitDimensions Analyse(const Expression* expression, ListOffset parents, const UnitDimensions* variableUnits, int level,
                       UnitAnalysis* run) {
  // Functions that call each other in a circle would recurse forever; the level ends that, and the
  // shared flag makes every outer level give up as well.
  if (level > kExpressionNestingLimit) run->tooDeep = true;
  if (run->tooDeep || !expression) return kMismatched;
  UnitDimensions stack[kExpressionStackLimit];
  int depth = 0;
  int32_t candidateFor = -1;  // the token an integer exponent candidate stands directly before
  int64_t candidate = 0;
  for (int32_t i = 0; i < expression->tokenCount; ++i) {
    const uint16_t token = expression->tokens[i];
    const uint16_t operand = token & kTokenOperandMask;
    UnitDimensions units = kNoUnits;
    switch (token & kTokenClassMask) {
      case kOperatorToken:
        // Parentheses and a sign leave the units as they are and only need an operand to be there.
        if (operand == ExpressionOperator::kParentheses || operand == ExpressionOperator::kNegate) {
          if (depth < 1) return kMismatched;
        } else if (operand <= ExpressionOperator::kPower && depth >= 2) {
          // The right operand is on top of the stack. The candidate applies only when its constant
          // stands directly before this token, so x^3 qualifies while the marker in x^(3) comes
          // between.
          stack[depth - 2] = OperatorUnits(operand, stack[depth - 2], stack[depth - 1], candidateFor == i, candidate);
          --depth;
        } else {
          return kMismatched;
        }
        continue;
      case kFunctionToken:
        if (depth < 1 || !FunctionUnits(operand, &stack[depth - 1])) return kMismatched;
        continue;
      case kFunctionCallToken:
        if (depth < 1) return kMismatched;
        stack[depth - 1] = CallUnits(GObjOfHandle(ListElementAt(parents, operand)), stack[depth - 1], level + 1, run);
        if (run->tooDeep) return kMismatched;
        continue;
      case kConstantToken:
        // Slot 0 is the variable only when units for it were given; otherwise it is an ordinary
        // constant and may serve as an integer exponent.
        if (operand == 0 && variableUnits) {
          units = *variableUnits;
        } else if (operand < expression->constantCount) {
          const double value = expression->constants[operand];
          if (value == std::floor(value) && std::fabs(value) < kIntegerExponentBound) {
            candidate = static_cast<int64_t>(value);
            candidateFor = i + 1;
          }
        }
        break;
      case kAngleConstantToken:
        units = kAngleUnits;
        break;
      case kLengthConstantToken:
        units = kLengthUnits;
        break;
      case kValueReferenceToken:
        units = ValueUnits(GObjOfHandle(ListElementAt(parents, operand)));
        break;
      default:
        return kMismatched;
    }
    if (depth >= kExpressionStackLimit) return kMismatched;
    stack[depth++] = units;
  }
  // An expression without tokens leaves the stack empty and counts as mismatched.
  return depth >= 1 ? stack[depth - 1] : kMismatched;
}

}  // namespace

void ComputeExpressionUnits(Expression* expression, ListOffset parents, const UnitDimensions* variableUnits) {
  if (!expression) return;
  UnitAnalysis run;
  const UnitDimensions units = Analyse(expression, parents, variableUnits, 1, &run);
  expression->units = run.tooDeep ? kMismatched : units;
}
