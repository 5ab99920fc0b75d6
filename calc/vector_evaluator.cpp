#include "calc/vector_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "calc/compiled_expression.h"
#include "calc/expression_eval.h"
#include "foundation/engine_memory.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Element-wise loops, unrolled by four.
template <typename F>
inline void UnaryLoop(double* v, int32_t c, F f) {
  int32_t i = 0;
  for (; i + 4 <= c; i += 4) {
    v[i] = f(v[i]);
    v[i + 1] = f(v[i + 1]);
    v[i + 2] = f(v[i + 2]);
    v[i + 3] = f(v[i + 3]);
  }
  for (; i < c; ++i) v[i] = f(v[i]);
}

template <typename F>
inline void BinaryLoop(double* __restrict l, const double* __restrict r, int32_t c, F f) {
  int32_t i = 0;
  for (; i + 4 <= c; i += 4) {
    l[i] = f(l[i], r[i]);
    l[i + 1] = f(l[i + 1], r[i + 1]);
    l[i + 2] = f(l[i + 2], r[i + 2]);
    l[i + 3] = f(l[i + 3], r[i + 3]);
  }
  for (; i < c; ++i) l[i] = f(l[i], r[i]);
}

template <uint16_t Function>
void FunctionLoop(double* v, int32_t c) {
  UnaryLoop(v, c, BuiltinValue<Function>);
}

using FunctionLoopOp = void (*)(double* v, int32_t c);
constexpr FunctionLoopOp kFunctionLoops[] = {
    FunctionLoop<0>, FunctionLoop<1>, FunctionLoop<2>, FunctionLoop<3>,  FunctionLoop<4>,
    FunctionLoop<5>, FunctionLoop<6>, FunctionLoop<7>, FunctionLoop<8>,  FunctionLoop<9>,
    FunctionLoop<10>, FunctionLoop<11>, FunctionLoop<12>};

// The working stack of one run: slots of stride reals from base, room of them.
struct Stack {
  double* base;
  int32_t stride;
  int32_t room;
  double* Slot(int32_t k) const { return base + static_cast<ptrdiff_t>(k) * stride; }
};

bool Call(const CompiledExpression* nested, int32_t c, double* argument, const Stack& above, int level);

// Runs the program over c inputs on the stack; its result slot, or null when an opcode cannot run.
const double* Run(const CompiledExpression* program, int32_t c, const double* input, const Stack& stack, int level) {
  if (level > kExpressionNestingLimit || !program->code) return nullptr;
  const size_t bytes = sizeof(double) * static_cast<size_t>(c);
  int32_t depth = 0;
  for (int32_t pc = 0; pc < program->codeLength; ++pc) {
    const uint16_t op = program->code[pc];
    const uint16_t operand = op & kTokenOperandMask;
    switch (op & kTokenClassMask) {
      case kOperatorToken: {
        using namespace ExpressionOperator;
        if (operand == kNegate) {
          if (depth < 1) return nullptr;
          UnaryLoop(stack.Slot(depth - 1), c, [](double v) { return -v; });
          break;
        }
        if (operand > kPower || depth < 2) return nullptr;
        double* l = stack.Slot(depth - 2);
        const double* r = stack.Slot(depth - 1);
        --depth;
        switch (operand) {
          case kAdd:
            BinaryLoop(l, r, c, AddValues);
            break;
          case kSubtract:
            BinaryLoop(l, r, c, [](double a, double b) { return a - b; });
            break;
          case kMultiply:
            BinaryLoop(l, r, c, [](double a, double b) { return a * b; });
            break;
          case kDivide:
            BinaryLoop(l, r, c, [](double a, double b) { return a / b; });
            break;
          default:
            BinaryLoop(l, r, c, PowerValue);
            break;
        }
        break;
      }
      case kFunctionToken:
        if (operand > BuiltinFunction::kTrunc || depth < 1) return nullptr;
        kFunctionLoops[operand](stack.Slot(depth - 1), c);
        break;
      case kConstantToken: {
        if (depth >= stack.room) return nullptr;
        double* slot = stack.Slot(depth++);
        if (operand < program->argumentCount) {
          std::memcpy(slot, input, bytes);
        } else {
          const int32_t index = operand - program->argumentCount;
          if (index >= program->constantCount) return nullptr;
          std::fill(slot, slot + c, program->constants[index]);
        }
        break;
      }
      case kSharedValueOpcode:
        if (operand >= depth || depth >= stack.room) return nullptr;
        std::memcpy(stack.Slot(depth), stack.Slot(operand), bytes);
        ++depth;
        break;
      case kFunctionCallToken: {
        if (depth < 1 || operand >= program->nestedCount) return nullptr;
        const Stack above{stack.Slot(depth), stack.stride, stack.room - depth};
        if (!Call(program->nested[operand], c, stack.Slot(depth - 1), above, level + 1)) return nullptr;
        break;
      }
      default:
        return nullptr;
    }
  }
  return depth >= 1 ? stack.Slot(depth - 1) : nullptr;
}

// A function's value at input x of a function defined by data; NaN where it has none.
double SampledValue(const SampledValueTable* table, double x) {
  double value = kNaN;
  if (std::isnan(x) || !SampledValueServices().InterpolateSampledValue(table, &value, x)) return kNaN;
  return value;
}

// A nested program applied to the c values of argument, in place; its stack above the caller's. A function
// of an undefined argument is undefined, whatever the function.
bool Call(const CompiledExpression* nested, int32_t c, double* argument, const Stack& above, int level) {
  if (!nested) return false;
  if (!nested->valid) {
    std::fill(argument, argument + c, kNaN);
    return true;
  }
  if (nested->sampledValues) {
    for (int32_t i = 0; i < c; ++i) argument[i] = SampledValue(nested->sampledValues, argument[i]);
    return true;
  }
  if (nested->argumentCount != 1) return false;
  const double* result = Run(nested, c, argument, above, level);
  if (!result) return false;
  for (int32_t i = 0; i < c; ++i) argument[i] = std::isnan(argument[i]) ? kNaN : result[i];
  return true;
}

void Output(double value, double* out, int32_t* defined) {
  *out = value;
  *defined = std::isnan(value) ? 0 : 1;
}

}  // namespace

void EvaluateExpression(const CompiledExpression* program, int32_t n, const double* inputs, int progression,
                        double* values, int32_t* defined) {
  if (n <= 0) return;
  if (!program || !program->valid || program->argumentCount > 1) {
    std::fill(defined, defined + n, 0);
    return;
  }
  if (program->sampledValues) {
    // Progression inputs add the step to a running value once per input.
    double x = inputs[0];
    for (int32_t i = 0; i < n; ++i) {
      Output(SampledValue(program->sampledValues, progression ? x : inputs[i]), &values[i], &defined[i]);
      if (progression) x += inputs[1];
    }
    return;
  }
  const int32_t batch = std::min(n, kEvaluationBatch);
  const bool inputSlot = progression && n > 1;
  double fixed[kFixedEvaluationSlots];
  Stack stack{fixed, batch, kFixedEvaluationSlots};
  if (n > 1 || program->workSlots > kFixedEvaluationSlots) {
    const size_t slots = static_cast<size_t>(program->workSlots) + (inputSlot ? 1 : 0);
    stack.base = static_cast<double*>(EngineAlloc(sizeof(double) * slots * static_cast<size_t>(batch), 0));
    stack.room = program->workSlots;
    if (!stack.base) {
      std::fill(defined, defined + n, 0);
      return;
    }
  }
  double* progressionInputs = inputSlot ? stack.Slot(stack.room) : nullptr;
  for (int32_t s = 0; s < n; s += batch) {
    const int32_t c = std::min(batch, n - s);
    const double* input = inputs + s;
    if (progression) {
      input = inputs;  // a single input: the first value
      if (inputSlot) {
        // The batch starts at first + step * s; the inputs inside it add the step to the one before.
        const double step = inputs[1];
        progressionInputs[0] = s == 0 ? inputs[0] : inputs[0] + step * s;
        for (int32_t i = 1; i < c; ++i) progressionInputs[i] = progressionInputs[i - 1] + step;
        input = progressionInputs;
      }
    }
    const double* result = Run(program, c, input, stack, 1);
    if (!result) {
      std::fill(defined, defined + n, 0);
      break;
    }
    for (int32_t i = 0; i < c; ++i) Output(result[i], &values[s + i], &defined[s + i]);
  }
  if (stack.base != fixed) std::free(stack.base);
}
