#pragma once
// The vector evaluator: runs a compiled program over many inputs at once. Every stack slot is a vector of up
// to 256 inputs (a batch), so each opcode is one tight loop. It reads only the program, its inputs and its
// own working stack, so several worker threads may run one program at once over different inputs.
#include <cstdint>

struct CompiledExpression;

constexpr int32_t kEvaluationBatch = 256;
// Reals of the fixed working area of a single input: no allocation for programs that fit.
constexpr int32_t kFixedEvaluationSlots = 50;

// Evaluates the program at n inputs: inputs[0 .. n) or, with progression set, the progression that starts at
// inputs[0] with step inputs[1]. values[i] and defined[i] (1 defined, 0 undefined, that is NaN) receive the
// results. An invalid program, a failed allocation of the working stack or an opcode the evaluator cannot run
// sets every defined flag to 0 (the values are then not all written).
void EvaluateExpression(const CompiledExpression* program, int32_t n, const double* inputs, int progression,
                        double* values, int32_t* defined);
