// The vector evaluator on f(x) = sin(2x)·(x^2+1) − 3·sqrt(abs(x))/(x^2+1) and on x·x at 1,000 and 100,000
// inputs, against plain C++ loops of the same work timed in the same iterations (their values checked equal
// to the evaluator's first), and against muparser's bulk mode on one thread. Then the compiler's time per
// token for an expression of about 600 and of about 60,000 tokens (terms of the same form with distinct
// constants).
// Goals: at most twice the plain loop, faster than muparser; compiling 60,000 tokens within five times the
// time per token of 600.
#include <benchmark/benchmark.h>
#include <muParser.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "calc/vector_evaluator.h"
#include "model/sketch.h"

namespace {

using namespace ExpressionOperator;
using namespace BuiltinFunction;

constexpr uint16_t kX = kConstantToken + 0;
uint16_t Constant(int index) { return static_cast<uint16_t>(kConstantToken + index); }
uint16_t Op(uint16_t op) { return static_cast<uint16_t>(kOperatorToken + op); }
uint16_t Fn(uint16_t function) { return static_cast<uint16_t>(kFunctionToken + function); }

// A function of x in postfix over its own constants (slot 0 is the variable's).
struct Function {
  std::vector<uint16_t> tokens;
  std::vector<double> constants{0, 2, 3};
  Expression expression() {
    return {tokens.data(),
            constants.data(),
            static_cast<int32_t>(tokens.size()),
            static_cast<int32_t>(constants.size()),
            {}};
  }
  // sin(c·x)·(x^2+c) − 3·sqrt(abs(x))/(x^2+c), with c the constant at index c.
  void AppendTerm(int c) {
    const uint16_t term[] = {Constant(c),   kX,       Op(kMultiply), Fn(kSin),    kX,          Constant(1), Op(kPower),
                             Constant(c),   Op(kAdd), Op(kMultiply), Constant(2), kX,          Fn(kAbs),    Fn(kSqrt),
                             Op(kMultiply), kX,       Constant(1),   Op(kPower),  Constant(c), Op(kAdd),    Op(kDivide),
                             Op(kSubtract)};
    tokens.insert(tokens.end(), std::begin(term), std::end(term));
  }
};

// The benchmark's f: the term with c = 2 and 1 in place of the second c (x^2+1).
Function BenchFunction() {
  Function f;
  f.constants.push_back(1);  // index 3
  const uint16_t tokens[] = {Constant(1),   kX,       Op(kMultiply), Fn(kSin),    kX,          Constant(1), Op(kPower),
                             Constant(3),   Op(kAdd), Op(kMultiply), Constant(2), kX,          Fn(kAbs),    Fn(kSqrt),
                             Op(kMultiply), kX,       Constant(1),   Op(kPower),  Constant(3), Op(kAdd),    Op(kDivide),
                             Op(kSubtract)};
  f.tokens.assign(std::begin(tokens), std::end(tokens));
  return f;
}

// f as a C++ programmer writes it.
void HandLoop(const double* x, int32_t n, double* out) {
  for (int32_t i = 0; i < n; ++i) {
    const double q = x[i] * x[i] + 1;
    out[i] = std::sin(2 * x[i]) * q - 3 * std::sqrt(std::fabs(x[i])) / q;
  }
}

// x*x, the evaluator's per-operation cost with no library call to hide it.
Function SquareFunction() {
  Function f;
  f.tokens = {kX, kX, Op(kMultiply)};
  return f;
}
void SquareLoop(const double* x, int32_t n, double* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = x[i] * x[i];
}

std::vector<double> Inputs(int32_t n) {
  std::vector<double> x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) x[i] = -10 + 20.0 * i / n;
  return x;
}

// Sketches in radians for the compiles.
struct RadianSketch {
  RadianSketch() : sketch(NewSketch(nullptr)), scope(sketch) { sketch->preferences.angleUnit = 0; }
  ~RadianSketch() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch);
  }
  Sketch* sketch;
  CurrentSketchScope scope;
};

// Equal to within a few units in the last place: the evaluator raises to a power through the C library's pow,
// which may round x^2 one unit apart from the loop's x*x.
bool CloseEnough(double a, double b) { return std::fabs(a - b) <= 1e-14 * std::max(1.0, std::fabs(b)); }

using Loop = void (*)(const double* x, int32_t n, double* out);

// The function compiled, with its values at the inputs checked equal to the loop's (to within rounding); null
// (and the state given the error) when they differ.
CompiledExpression* CompileChecked(benchmark::State& state, Function& f, Loop loop, const std::vector<double>& x,
                                   std::vector<double>& values, std::vector<int32_t>& defined) {
  Expression e = f.expression();
  int invalid = 1;
  CompiledExpression* program = CompileExpression(ExpressionKind::kYOfX, &e, &invalid, nullptr);
  const int32_t n = static_cast<int32_t>(x.size());
  std::vector<double> plain(x.size());
  EvaluateExpression(program, n, x.data(), 0, values.data(), defined.data());
  loop(x.data(), n, plain.data());
  for (int32_t i = 0; i < n; ++i) {
    if (!defined[i] || !CloseEnough(values[i], plain[i])) {
      state.SkipWithError("the evaluator and the plain loop differ");
      ReleaseCompiledExpression(program);
      return nullptr;
    }
  }
  return program;
}

void BM_VectorEvaluator(benchmark::State& state) {
  RadianSketch radians;
  Function f = BenchFunction();
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> x = Inputs(n);
  std::vector<double> values(x.size());
  std::vector<int32_t> defined(x.size());
  CompiledExpression* program = CompileChecked(state, f, HandLoop, x, values, defined);
  if (!program) return;
  for (auto _ : state) {
    EvaluateExpression(program, n, x.data(), 0, values.data(), defined.data());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  ReleaseCompiledExpression(program);
}
BENCHMARK(BM_VectorEvaluator)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_HandLoop(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> x = Inputs(n);
  std::vector<double> out(x.size());
  for (auto _ : state) {
    HandLoop(x.data(), n, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HandLoop)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The evaluator and the plain loop of one function in the same iterations; counters: nanoseconds per input
// of each and their ratio. Each side runs over at least 100,000 inputs between two readings of the clock
// (the same inputs again where there are fewer), so that reading it, which takes about as long as x*x over a
// hundred inputs, weighs on neither.
template <Function (*Make)(), Loop kLoop>
void BM_EvaluatorBesideLoop(benchmark::State& state) {
  RadianSketch radians;
  Function f = Make();
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t rounds = std::max(1, 100000 / n);
  const std::vector<double> x = Inputs(n);
  std::vector<double> values(x.size()), plain(x.size());
  std::vector<int32_t> defined(x.size());
  CompiledExpression* program = CompileChecked(state, f, kLoop, x, values, defined);
  if (!program) return;
  double evaluatorSeconds = 0, loopSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < rounds; ++k) {
      EvaluateExpression(program, n, x.data(), 0, values.data(), defined.data());
      benchmark::DoNotOptimize(values.data());
      benchmark::ClobberMemory();
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < rounds; ++k) {
      kLoop(x.data(), n, plain.data());
      benchmark::DoNotOptimize(plain.data());
      benchmark::ClobberMemory();
    }
    auto t2 = std::chrono::steady_clock::now();
    const double evaluator = std::chrono::duration<double>(t1 - t0).count();
    evaluatorSeconds += evaluator;
    loopSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(evaluator);
  }
  const double inputs = double(state.iterations()) * n * rounds;
  state.counters["ns_per_input_evaluator"] = evaluatorSeconds / inputs * 1e9;
  state.counters["ns_per_input_loop"] = loopSeconds / inputs * 1e9;
  state.counters["ratio"] = loopSeconds > 0 ? evaluatorSeconds / loopSeconds : 0;
  ReleaseCompiledExpression(program);
}
BENCHMARK(BM_EvaluatorBesideLoop<BenchFunction, HandLoop>)
    ->Name("BM_FunctionBesideLoop")
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluatorBesideLoop<SquareFunction, SquareLoop>)
    ->Name("BM_SquareBesideLoop")
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_MuparserBulk(benchmark::State& state) {
  omp_set_num_threads(1);
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> x = Inputs(n);
  std::vector<double> out(x.size());
  mu::Parser parser;
  parser.DefineVar("x", x.data());
  parser.SetExpr("sin(2*x)*(x^2+1)-3*sqrt(abs(x))/(x^2+1)");
  for (auto _ : state) {
    parser.Eval(out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MuparserBulk)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Compiling sums of terms with distinct constants; the counter is nanoseconds per token.
void BM_CompileTime(benchmark::State& state) {
  RadianSketch radians;
  Function f;
  for (int c = 3; static_cast<int64_t>(f.tokens.size()) < state.range(0); ++c) {
    f.constants.push_back(1 + c / 7.0);
    f.AppendTerm(c);
    if (c > 3) f.tokens.push_back(Op(kAdd));
  }
  Expression e = f.expression();
  for (auto _ : state) {
    int invalid = 1;
    CompiledExpression* program = CompileExpression(ExpressionKind::kYOfX, &e, &invalid, nullptr);
    if (!program || invalid) {
      state.SkipWithError("the expression does not compile");
      ReleaseCompiledExpression(program);
      return;
    }
    ReleaseCompiledExpression(program);
  }
  state.counters["tokens"] = static_cast<double>(f.tokens.size());
  state.counters["time_per_token"] =
      benchmark::Counter(static_cast<double>(f.tokens.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileTime)->Arg(600)->Arg(60000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
