#include "calc/vector_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__FMA__)
#include <immintrin.h>
#endif

#include "calc/compiled_expression.h"
#include "calc/expression_eval.h"
#include "foundation/engine_memory.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An entry of the working stack: c values (of the input, of a slot or of the output), or a single value that
// stands for c equal ones (a constant, or what operators and functions give of constants). Operations on such
// a value compute it once: the same operation on the same operands, so the same bits as c times.
struct Operand {
  const double* values;  // null: the single value
  double single;
};

// Element-wise loops; out may be one of the operands' own values (each element is read before it is written).
template <typename F>
inline void UnaryLoop(double* out, const double* v, int32_t c, F f) {
  for (int32_t i = 0; i < c; ++i) out[i] = f(v[i]);
}

template <typename F>
inline void BinaryLoop(double* out, const Operand& l, const Operand& r, int32_t c, F f) {
  if (l.values && r.values) {
    const double* a = l.values;
    const double* b = r.values;
    for (int32_t i = 0; i < c; ++i) out[i] = f(a[i], b[i]);
  } else if (l.values) {
    const double* a = l.values;
    const double b = r.single;
    for (int32_t i = 0; i < c; ++i) out[i] = f(a[i], b);
  } else {
    const double a = l.single;
    const double* b = r.values;
    for (int32_t i = 0; i < c; ++i) out[i] = f(a, b[i]);
  }
}

// Applies f to an operand: once for a single value, otherwise into out.
template <typename F>
inline Operand Unary(double* out, const Operand& v, int32_t c, F f) {
  if (!v.values) return {nullptr, f(v.single)};
  UnaryLoop(out, v.values, c, f);
  return {out, 0};
}

template <typename F>
inline Operand Binary(double* out, const Operand& l, const Operand& r, int32_t c, F f) {
  if (!l.values && !r.values) return {nullptr, f(l.single, r.single)};
  BinaryLoop(out, l, r, c, f);
  return {out, 0};
}

template <uint16_t Function>
Operand FunctionOf(double* out, const Operand& v, int32_t c) {
  return Unary(out, v, c, BuiltinValue<Function>);
}

#if defined(__SSE2__)
// abs and sqrt two values at a time, as BuiltinValue gives them: the magnitude, and the square root with NaN
// (the same NaN) for a negative value.
template <uint16_t Function>
Operand PairFunctionOf(double* out, const Operand& v, int32_t c) {
  using namespace BuiltinFunction;
  static_assert(Function == kAbs || Function == kSqrt);
  if (!v.values) return {nullptr, BuiltinValue<Function>(v.single)};
  const double* x = v.values;
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  const __m128d zero = _mm_setzero_pd(), nan = _mm_set1_pd(std::numeric_limits<double>::quiet_NaN());
  int32_t i = 0;
  for (; i + 2 <= c; i += 2) {
    const __m128d a = _mm_loadu_pd(x + i);
    if constexpr (Function == kAbs) {
      _mm_storeu_pd(out + i, _mm_and_pd(a, magnitude));
    } else {
      const __m128d negative = _mm_cmplt_pd(a, zero);
      _mm_storeu_pd(out + i, _mm_or_pd(_mm_andnot_pd(negative, _mm_sqrt_pd(a)), _mm_and_pd(negative, nan)));
    }
  }
  for (; i < c; ++i) out[i] = BuiltinValue<Function>(x[i]);
  return {out, 0};
}
#endif

using FunctionOp = Operand (*)(double* out, const Operand& v, int32_t c);
// A built-in function's loop: two values at a time where there is one.
template <uint16_t Function>
constexpr FunctionOp FunctionLoop() {
#if defined(__SSE2__)
  if constexpr (Function == BuiltinFunction::kAbs || Function == BuiltinFunction::kSqrt)
    return PairFunctionOf<Function>;
#endif
  return FunctionOf<Function>;
}
constexpr FunctionOp kFunctions[] = {FunctionLoop<0>(), FunctionLoop<1>(), FunctionLoop<2>(),  FunctionLoop<3>(),
                                     FunctionLoop<4>(), FunctionLoop<5>(), FunctionLoop<6>(),  FunctionLoop<7>(),
                                     FunctionLoop<8>(), FunctionLoop<9>(), FunctionLoop<10>(), FunctionLoop<11>(),
                                     FunctionLoop<12>()};

// The working stack of one run: slots of stride reals from base and their entries, room of them.
struct Stack {
  double* base;
  Operand* operands;
  int32_t stride;
  int32_t room;
  double* Slot(int32_t k) const { return base + static_cast<ptrdiff_t>(k) * stride; }
};

// The c values of an operand in out (already there when they are out's own).
const double* Spread(const Operand& v, double* out, int32_t c) {
  if (v.values == out) return out;
  if (v.values)
    std::memcpy(out, v.values, sizeof(double) * static_cast<size_t>(c));
  else
    std::fill(out, out + c, v.single);
  return out;
}

#if defined(__SSE2__)
// The flags of four values in two pairs: each comparison gives two 64-bit masks; their low halves make four
// 32-bit ones, and their lowest bits the flags.
inline void MarkFour(__m128d a, __m128d b, int32_t* flags) {
  const __m128 masks =
      _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpord_pd(a, a)), _mm_castpd_ps(_mm_cmpord_pd(b, b)), _MM_SHUFFLE(2, 0, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(flags), _mm_srli_epi32(_mm_castps_si128(masks), 31));
}

// Addition pair by pair as AddValues adds: IEEE addition except for two zeros, whose sum is -0 when either
// is (their bits or-ed).
inline __m128d AddPair(__m128d x, __m128d y) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d zeros = _mm_and_pd(_mm_cmpeq_pd(x, zero), _mm_cmpeq_pd(y, zero));
  return _mm_or_pd(_mm_andnot_pd(zeros, _mm_add_pd(x, y)), _mm_and_pd(zeros, _mm_or_pd(x, y)));
}

// The four arithmetic operators two values at a time, each pair rounded as one by one; given flags, the
// defined flags of the values in the same pass. A single operand is read from a pair of its value with no
// step. out may be an operand's own values.
template <uint16_t Op, bool kMark>
void Arithmetic(double* out, int32_t* flags, const Operand& l, const Operand& r, int32_t c) {
  using namespace ExpressionOperator;
  const double lPair[2] = {l.single, l.single}, rPair[2] = {r.single, r.single};
  const double* a = l.values ? l.values : lPair;
  const double* b = r.values ? r.values : rPair;
  const ptrdiff_t aStep = l.values ? 1 : 0, bStep = r.values ? 1 : 0;
  const auto apply = [](__m128d x, __m128d y) {
    if constexpr (Op == kAdd) return AddPair(x, y);
    if constexpr (Op == kSubtract) return _mm_sub_pd(x, y);
    if constexpr (Op == kMultiply) return _mm_mul_pd(x, y);
    if constexpr (Op == kDivide) return _mm_div_pd(x, y);
  };
  const auto store = [out, flags](int32_t i, __m128d low, __m128d high) {
    _mm_storeu_pd(out + i, low);
    _mm_storeu_pd(out + i + 2, high);
    if constexpr (kMark) MarkFour(low, high, flags + i);
  };
  int32_t i = 0;
  if (a == b && aStep == 1 && bStep == 1) {
    // One operand twice (x*x, a shared value squared): each element read once.
    for (; i + 4 <= c; i += 4) {
      const __m128d low = _mm_loadu_pd(a + i), high = _mm_loadu_pd(a + i + 2);
      store(i, apply(low, low), apply(high, high));
    }
  }
  for (; i + 4 <= c; i += 4) {
    store(i, apply(_mm_loadu_pd(a + i * aStep), _mm_loadu_pd(b + i * bStep)),
          apply(_mm_loadu_pd(a + (i + 2) * aStep), _mm_loadu_pd(b + (i + 2) * bStep)));
  }
  for (; i < c; ++i) {
    const double value = _mm_cvtsd_f64(apply(_mm_set_sd(a[i * aStep]), _mm_set_sd(b[i * bStep])));
    out[i] = value;
    if constexpr (kMark) flags[i] = std::isnan(value) ? 0 : 1;
  }
}

// SquareValue of c values two at a time: the pairs whose squares both pass SquareValue's test are v*v, the
// others go through it one by one.
void Squares(double* out, const double* v, int32_t c) {
  const __m128d low = _mm_set1_pd(0x1p-450), high = _mm_set1_pd(0x1p500);
#if !defined(__FMA__)
  const __m128d split = _mm_set1_pd(0x1p27 + 1), two = _mm_set1_pd(2);
#endif
  const __m128d tolerance = _mm_set1_pd(0.45 * 0x1p-52);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  const __m128d exponent = _mm_castsi128_pd(_mm_set1_epi64x(0x7ff0000000000000));
  const __m128i fraction = _mm_set1_epi64x(0x000fffffffffffff);
  int32_t i = 0;
  for (; i + 2 <= c; i += 2) {
    const __m128d x = _mm_loadu_pd(v + i);
    const __m128d p = _mm_mul_pd(x, x);
    const __m128d a = _mm_and_pd(x, magnitude);
    // The exact error of p as SquareValue finds it (where a fused multiply-add could merge the split's
    // roundings, by one).
#if defined(__FMA__)
    const __m128d e = _mm_fmsub_pd(x, x, p);
#else
    const __m128d t = _mm_mul_pd(split, x);
    const __m128d hi = _mm_sub_pd(t, _mm_sub_pd(t, x));
    const __m128d lo = _mm_sub_pd(x, hi);
    const __m128d e = _mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(hi, hi), p), _mm_mul_pd(_mm_mul_pd(two, hi), lo)),
                                 _mm_mul_pd(lo, lo));
#endif
    // A power of two has no fraction bits: both 32-bit halves zero.
    const __m128i halvesZero = _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(p), fraction), _mm_setzero_si128());
    const __m128i powerOfTwo = _mm_and_si128(halvesZero, _mm_shuffle_epi32(halvesZero, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128d close = _mm_cmple_pd(_mm_and_pd(e, magnitude), _mm_mul_pd(tolerance, _mm_and_pd(p, exponent)));
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(a, low), _mm_cmple_pd(a, high));
    const __m128d plain = _mm_andnot_pd(_mm_castsi128_pd(powerOfTwo), _mm_and_pd(inRange, close));
    if (_mm_movemask_pd(plain) == 3) {
      _mm_storeu_pd(out + i, p);
    } else {
      out[i] = SquareValue(v[i]);
      out[i + 1] = SquareValue(v[i + 1]);
    }
  }
  for (; i < c; ++i) out[i] = SquareValue(v[i]);
}

// The arithmetic by operator (add .. divide), without and with the flags.
using ArithmeticOp = void (*)(double* out, int32_t* flags, const Operand& l, const Operand& r, int32_t c);
namespace op = ExpressionOperator;
static_assert(op::kAdd == 0 && op::kSubtract == 1 && op::kMultiply == 2 && op::kDivide == 3 && op::kPower == 4);
constexpr ArithmeticOp kArithmetic[] = {Arithmetic<op::kAdd, false>, Arithmetic<op::kSubtract, false>,
                                        Arithmetic<op::kMultiply, false>, Arithmetic<op::kDivide, false>};
constexpr ArithmeticOp kMarkedArithmetic[] = {Arithmetic<op::kAdd, true>, Arithmetic<op::kSubtract, true>,
                                              Arithmetic<op::kMultiply, true>, Arithmetic<op::kDivide, true>};
#endif

bool Call(const CompiledExpression* nested, int32_t c, double* argument, const Stack& above, int level);

// Runs the program over c inputs on the stack; where its result stands (output when the last operation wrote
// it there, or given none), or null when an opcode cannot run. The input is only read. Given flags, a last
// operation that can write them beside the values into output does, and sets *marked.
const double* Run(const CompiledExpression* program, int32_t c, const double* input, const Stack& stack, int level,
                  double* output, int32_t* flags = nullptr, bool* marked = nullptr) {
  if (level > kExpressionNestingLimit || !program->code) return nullptr;
  Operand* operands = stack.operands;
  int32_t depth = 0;
  const int32_t last = program->codeLength - 1;
  for (int32_t pc = 0; pc <= last; ++pc) {
    const uint16_t op = program->code[pc];
    const uint16_t operand = op & kTokenOperandMask;
    switch (op & kTokenClassMask) {
      case kOperatorToken: {
        using namespace ExpressionOperator;
        if (operand == kNegate) {
          if (depth < 1) return nullptr;
          double* out = pc == last && output ? output : stack.Slot(depth - 1);
          operands[depth - 1] = Unary(out, operands[depth - 1], c, [](double v) { return -v; });
          break;
        }
        if (operand > kPower || depth < 2) return nullptr;
        const Operand& l = operands[depth - 2];
        const Operand& r = operands[depth - 1];
        double* out = pc == last && output ? output : stack.Slot(depth - 2);
#if defined(__SSE2__)
        if (operand != kPower && (l.values || r.values)) {
          // The last operation into the output writes the flags too.
          if (pc == last && output && flags) {
            kMarkedArithmetic[operand](out, flags, l, r, c);
            *marked = true;
          } else {
            kArithmetic[operand](out, nullptr, l, r, c);
          }
          operands[--depth - 1] = {out, 0};
          break;
        }
#endif
        Operand result;
        switch (operand) {
          case kAdd:
            result = Binary(out, l, r, c, AddValues);
            break;
          case kSubtract:
            result = Binary(out, l, r, c, [](double a, double b) { return a - b; });
            break;
          case kMultiply:
            result = Binary(out, l, r, c, [](double a, double b) { return a * b; });
            break;
          case kDivide:
            result = Binary(out, l, r, c, [](double a, double b) { return a / b; });
            break;
          default:
            // Squares, the commonest power, mostly without the library's pow (the same bits as through it).
            if (!r.values && r.single == 2) {
#if defined(__SSE2__)
              if (l.values) {
                Squares(out, l.values, c);
                result = {out, 0};
                break;
              }
#endif
              result = Unary(out, l, c, SquareValue);
            } else {
              result = Binary(out, l, r, c, PowerValue);
            }
            break;
        }
        operands[--depth - 1] = result;
        break;
      }
      case kFunctionToken:
        if (operand > BuiltinFunction::kTrunc || depth < 1) return nullptr;
        operands[depth - 1] =
            kFunctions[operand](pc == last && output ? output : stack.Slot(depth - 1), operands[depth - 1], c);
        break;
      case kConstantToken: {
        if (depth >= stack.room) return nullptr;
        if (operand < program->argumentCount) {
          operands[depth++] = {input, 0};
        } else {
          const int32_t index = operand - program->argumentCount;
          if (index >= program->constantCount) return nullptr;
          operands[depth++] = {nullptr, program->constants[index]};
        }
        break;
      }
      case kSharedValueOpcode:
        // The entry stands for the same values: a slot is written only by the operation that replaces its own
        // entry, and every entry above it is gone by then.
        if (operand >= depth || depth >= stack.room) return nullptr;
        operands[depth] = operands[operand];
        ++depth;
        break;
      case kFunctionCallToken: {
        if (depth < 1 || operand >= program->nestedCount) return nullptr;
        double* argument = stack.Slot(depth - 1);
        Spread(operands[depth - 1], argument, c);
        operands[depth - 1] = {argument, 0};
        const Stack above{stack.Slot(depth), operands + depth, stack.stride, stack.room - depth};
        if (!Call(program->nested[operand], c, argument, above, level + 1)) return nullptr;
        break;
      }
      default:
        return nullptr;
    }
  }
  if (depth < 1) return nullptr;
  const Operand& result = operands[depth - 1];
  return result.values ? result.values : Spread(result, output ? output : stack.Slot(depth - 1), c);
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
  const double* result = Run(nested, c, argument, above, level, nullptr);
  if (!result) return false;
  for (int32_t i = 0; i < c; ++i) argument[i] = std::isnan(argument[i]) ? kNaN : result[i];
  return true;
}

// flags[i] = 1 where values[i] is a number, 0 where it is NaN; eight at a time where the processor compares
// pairs of reals.
void MarkDefined(const double* values, int32_t* flags, int32_t c) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= c; i += 8) {
    MarkFour(_mm_loadu_pd(values + i), _mm_loadu_pd(values + i + 2), flags + i);
    MarkFour(_mm_loadu_pd(values + i + 4), _mm_loadu_pd(values + i + 6), flags + i + 4);
  }
#endif
  for (; i < c; ++i) flags[i] = std::isnan(values[i]) ? 0 : 1;
}

// Inputs per batch of n: as many as keep the program's slots, the input, the output and the flags of a batch
// within kEvaluationCacheBytes (at least one progression run, at most kEvaluationBatch), in a multiple of
// the progression run, and evened out so that no batch is much shorter than the others. At most n.
int32_t BatchSize(const CompiledExpression* program, int32_t n) {
  const int64_t bytesPerInput = sizeof(double) * (static_cast<int64_t>(program->workSlots) + 2) + sizeof(int32_t);
  const int64_t most = std::clamp<int64_t>(kEvaluationCacheBytes / (bytesPerInput * kProgressionRun), 1,
                                           kEvaluationBatch / kProgressionRun) *
                       kProgressionRun;
  const int64_t batches = (n + most - 1) / most;
  const int64_t even = ((n + batches - 1) / batches + kProgressionRun - 1) / kProgressionRun * kProgressionRun;
  return static_cast<int32_t>(std::min<int64_t>({even, most, n}));
}

void Output(double value, double* out, int32_t* defined) {
  *out = value;
  *defined = std::isnan(value) ? 0 : 1;
}

}  // namespace

EvaluationStack::~EvaluationStack() { std::free(block_); }

void* EvaluationStack::Room(size_t bytes) {
  if (bytes <= bytes_ && block_) return block_;
  std::free(block_);
  bytes_ = 0;
  block_ = EngineAlloc(bytes, 0);
  if (block_) bytes_ = bytes;
  return block_;
}

void EvaluateExpression(const CompiledExpression* program, int32_t n, const double* inputs, int progression,
                        double* values, int32_t* defined) {
  // A stack of the call's own: allocated only when the fixed area will not do, and freed at the end.
  EvaluationStack own;
  EvaluateExpression(program, n, inputs, progression, values, defined, &own);
}

void EvaluateExpression(const CompiledExpression* program, int32_t n, const double* inputs, int progression,
                        double* values, int32_t* defined, EvaluationStack* held) {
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
  const int32_t batch = BatchSize(program, n);
  const bool inputSlot = progression && n > 1;
  double fixed[kFixedEvaluationSlots];
  Operand fixedOperands[kFixedEvaluationSlots];
  Stack stack{fixed, fixedOperands, batch, kFixedEvaluationSlots};
  if (n > 1 || program->workSlots > kFixedEvaluationSlots) {
    // The slots (and the progression's inputs), then their entries.
    const size_t slots = static_cast<size_t>(program->workSlots) + (inputSlot ? 1 : 0);
    const size_t valueBytes = sizeof(double) * slots * static_cast<size_t>(batch);
    void* allocated = held->Room(valueBytes + sizeof(Operand) * slots);
    if (!allocated) {
      std::fill(defined, defined + n, 0);
      return;
    }
    stack.base = static_cast<double*>(allocated);
    stack.operands = reinterpret_cast<Operand*>(static_cast<char*>(allocated) + valueBytes);
    stack.room = program->workSlots;
  }
  double* progressionInputs = inputSlot ? stack.Slot(stack.room) : nullptr;
  for (int32_t s = 0; s < n; s += batch) {
    const int32_t c = std::min(batch, n - s);
    const double* input = inputs + s;
    if (progression) {
      input = inputs;  // a single input: the first value
      if (inputSlot) {
        // Each run starts at first + step * its start; the inputs inside it add the step to the one before.
        const double step = inputs[1];
        for (int32_t run = 0; run < c; run += kProgressionRun) {
          const int32_t start = s + run;
          double* x = progressionInputs + run;
          x[0] = start == 0 ? inputs[0] : inputs[0] + step * start;
          const int32_t length = std::min(kProgressionRun, c - run);
          for (int32_t i = 1; i < length; ++i) x[i] = x[i - 1] + step;
        }
        input = progressionInputs;
      }
    }
    double* out = values + s;
    bool marked = false;
    const double* result = Run(program, c, input, stack, 1, out, defined + s, &marked);
    if (!result) {
      std::fill(defined, defined + n, 0);
      break;
    }
    if (marked) continue;
    if (result != out) std::memmove(out, result, sizeof(double) * static_cast<size_t>(c));
    MarkDefined(out, defined + s, c);
  }
}
