#pragma once
// Compiled expressions: the postfix programs that function plots, tables and the sound of functions run over
// many inputs at once (calc/vector_evaluator.h). Every value that does not depend on the independent variable
// is already a number (constants in the current units, parameter and measurement values, constant
// subexpressions), the trigonometric unit conversions are explicit multiplications, repeated subexpressions
// are computed once, and calls of other functions point to their own programs.
//
// Threads: programs are compiled, obtained and released on the user-interface thread only. Worker-pool jobs
// run a program the owner obtained before starting them and releases after joining them; they only read it.
#include <cstdint>

#include "calc/expression.h"
#include "platform/operation_record.h"

struct GObj;

// Opcodes: the classes of ExpressionToken and two of their own.
//   0x1000 + add .. negate        arithmetic on the top values
//   0x2000 + sin .. trunc         built-in functions in radians; 0x2000 + kRound is the floor
//   0x3000 + i                    i below the argument count: the variable; else pool constant i - count
//   0x7000 + k                    nested program k applied to the top value
//   0x8000 + k                    a copy of shared subexpression k (the k-th stack value from the bottom)
constexpr uint16_t kSharedValueOpcode = 0x8000;

struct CompiledExpression {
  int32_t referenceCount;                  // starts at 1
  int32_t valid;                           // 0: undefined at every input (no code is kept)
  const SampledValueTable* sampledValues;  // a function defined by data: its samples; no code then
  uint16_t* code;
  double* constants;            // the pool
  CompiledExpression** nested;  // ended by a null pointer; one counted reference each
  int32_t argumentCount;        // 1 for a function of the variable, 0 for a calculation
  int32_t maxStackDepth;        // slots the program needs, one per shared subexpression included
  int32_t codeLength;
  int32_t constantCount;
  int32_t nestedCount;
  int32_t nesting;    // levels of programs down the deepest call, 1 without calls
  int32_t workSlots;  // slots of a run with its nested programs: its own depth plus the deepest call's
};

// Compiles an expression of the kind for its owner (whose parents its references and calls index; none: every
// reference is undefined). A new program with reference count 1, or null when memory runs out or the tokens
// do not make one expression. *invalid is 1 when the program's valid field is 0.
CompiledExpression* CompileExpression(int32_t kind, const Expression* expression, int* invalid, const GObj* owner);

// Count - 1; at zero releases the nested programs and frees the program. Null is ignored.
void ReleaseCompiledExpression(CompiledExpression* program);

// The three words of a calculation or function object that keep its compiled program.
struct CompiledExpressionCache {
  CompiledExpression* program;  // holds one reference; null when none was built
  uint32_t stamp;               // the owner's change stamp when it was built
  int32_t invalid;
};

// A counted reference to the object's program: the cached one while the cache's stamp is the object's change
// stamp, otherwise a new one (compiled from its typed definition, or a program over the samples of a function
// defined by data) that the cache keeps. Null with *invalid 1 for an object without a definition or cache, or
// when compiling fails. The caller releases the program.
CompiledExpression* GetCompiledExpression(const GObj* object, int* invalid);
// Releases the cached program and clears the cache (the owner's data is freed or its definition replaced).
void ClearCompiledExpressionCache(CompiledExpressionCache* cache);

// How the samples of a function defined by data are read at an input. The owner of the samples installs it;
// without one a function defined by data has no value anywhere.
struct SampledValueOps {
  // 1 with the value at x in *out, 0 when x has no value.
  int (*InterpolateSampledValue)(const SampledValueTable* table, double* out, double x);
};
const SampledValueOps& SampledValueServices();
SampledValueOps InstallSampledValueOps(const SampledValueOps& ops);
using SampledValueOpsInstaller = OperationInstaller<SampledValueOps, InstallSampledValueOps>;
