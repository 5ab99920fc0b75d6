#pragma once
// The vector evaluator: runs a compiled program over many inputs at once. Every stack slot is a vector of
// 256 to 1,024 inputs (a batch, as many as keep the program's slots within the first-level cache), so each
// opcode is one tight loop. It reads only the program, its inputs and its own working stack, so several
// worker threads may run one program at once over different inputs.
#include <cstddef>
#include <cstdint>

struct CompiledExpression;

// Most inputs of a batch, and the bytes of working stack a batch aims to stay within.
constexpr int32_t kEvaluationBatch = 1024;
constexpr int32_t kEvaluationCacheBytes = 48 * 1024;
// A progression of inputs starts afresh every so many inputs (see EvaluateExpression).
constexpr int32_t kProgressionRun = 256;
// Reals of the fixed working area of a single input: no allocation for programs that fit.
constexpr int32_t kFixedEvaluationSlots = 50;

// Evaluates the program at n inputs: inputs[0 .. n) or, with progression set, the progression that starts at
// inputs[0] with step inputs[1]: input s + i is first + step * s for s a multiple of kProgressionRun, and the
// one before it plus the step inside a run. values[i] and defined[i] (1 defined, 0 undefined, that is NaN) receive the
// results. An invalid program, a failed allocation of the working stack or an opcode the evaluator cannot run
// sets every defined flag to 0 (the values are then not all written).
void EvaluateExpression(const CompiledExpression* program, int32_t n, const double* inputs, int progression,
                        double* values, int32_t* defined);

// A working stack a caller keeps from one call to the next (a plot's sampling job, a sound's buffer), so that
// calls over many inputs allocate only when a program needs more room than the last. One holder per thread.
class EvaluationStack {
 public:
  EvaluationStack() = default;
  EvaluationStack(const EvaluationStack&) = delete;
  EvaluationStack& operator=(const EvaluationStack&) = delete;
  ~EvaluationStack();
  // At least bytes of room, kept for later calls; null when it cannot be had (the old room is then gone too).
  void* Room(size_t bytes);

 private:
  void* block_ = nullptr;
  size_t bytes_ = 0;
};

// The same on the caller's working stack: the results are those of the call without it, bit for bit.
void EvaluateExpression(const CompiledExpression* program, int32_t n, const double* inputs, int progression,
                        double* values, int32_t* defined, EvaluationStack* stack);
