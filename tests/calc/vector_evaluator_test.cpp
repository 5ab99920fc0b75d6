/*
 * Checks the evaluator that runs one compiled expression over many inputs against the evaluator
 * that takes a single input. Programs are compiled from text, held for the length of a test, and
 * run over either a list of inputs or a progression given as first value and step. Each run fills
 * two parallel arrays, one of values and one of flags that say whether the value is defined.
 * Further tests cover what may go wrong or be shared around a run: failed allocations, a working
 * stack kept between calls, functions read from samples, and several workers on one program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calc/compiled_expression.h"
#include "calc/expression_eval.h"
#include "calc/vector_evaluator.h"
#include "foundation/engine_memory.h"
#include "foundation/worker_pool.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "tests/calc/calc_test_support.h"
#include "tests/support/fixture_values.h"

namespace vector_evaluator_test {

using namespace vmrtest;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fills the value array before a run, so a test can tell an entry that was never written from one
// that was computed.
constexpr double kUntouched = -12345;

// Both arrays start with marks that no run leaves behind: a flag is 0 or 1 after a run, so -1
// means that the input was skipped.
struct Results {
  explicit Results(size_t n) : values(n, kUntouched), defined(n, -1) {}
  std::vector<double> values;
  std::vector<int32_t> defined;
};

Results Evaluate(const CompiledExpression* program, const std::vector<double>& inputs) {
  Results r(inputs.size());
  EvaluateExpression(program, static_cast<int32_t>(inputs.size()), inputs.data(), 0, r.values.data(), r.defined.data());
  return r;
}

// In this mode the input array holds just the first value and the step, whatever n is; the 1
// passed below tells the evaluator to read it so.
Results EvaluateProgression(const CompiledExpression* program, int32_t n, double first, double step) {
  Results r(static_cast<size_t>(n));
  const double inputs[] = {first, step};
  EvaluateExpression(program, n, inputs, 1, r.values.data(), r.defined.data());
  return r;
}

// Comparing bytes tells -0.0 from 0.0 and lets a NaN equal itself, neither of which == does.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Within a batch of 256 the step is added again and again, so rounding errors pile up: input 255
// is 0.25500000000000017. Input 256 opens the next batch and is computed anew as 0 + 0.001 * 256,
// which gives exactly 0.256. The expected numbers pin both habits, so changing the batch size or
// the way of stepping breaks them.
TEST(EvaluateExpression, RunsProgressionsInBatchesFromFirstPlusStepTimesStart) {
  ValueSketch fx;
  HeldProgram program(AddFunction(fx, "x"));
  const Results r = EvaluateProgression(program.program, 1000, 0, 0.001);
  EXPECT_EQ(r.values[255], 0.25500000000000017);
  EXPECT_EQ(r.values[256], 0.256);
  EXPECT_EQ(r.values[512], 0.512);
  EXPECT_EQ(r.values[768], 0.768);
  EXPECT_EQ(r.values[999], 0.9990000000000002);
  for (int32_t d : r.defined) ASSERT_EQ(d, 1);

  const Results two = EvaluateProgression(program.program, 257, 0, 0.001);
  EXPECT_EQ(two.values[255], 0.25500000000000017);
  EXPECT_EQ(two.values[256], 0.256);  // the second batch of one input starts afresh
  const Results one = EvaluateProgression(program.program, 1, 3, 0.5);
  EXPECT_EQ(one.values[0], 3);

  // n = 0 writes nothing.
  Results none(1);
  const double inputs[] = {1, 2};
  EvaluateExpression(program.program, 0, inputs, 0, none.values.data(), none.defined.data());
  EXPECT_EQ(none.values[0], kUntouched);
  EXPECT_EQ(none.defined[0], -1);
}

TEST(EvaluateExpression, InvalidProgramsAndFailedAllocationsLeaveEveryInputUndefined) {
  ValueSketch fx;
  // The square root of -1 is a constant part without a value, which makes the whole program
  // invalid whatever x is.
  HeldProgram invalid(AddFunction(fx, "sqrt(-1)*x"));
  HeldProgram valid(AddFunction(fx, "x*x+1"));
  const std::vector<double> inputs(300, 2.0);
  Results r = Evaluate(invalid.program, inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_EQ(r.defined[i], 0);
    ASSERT_EQ(r.values[i], kUntouched);
  }
  // From here engine allocations fail until the call with 0, 0. The second call must come before
  // the checks, so that nothing after the run is affected. For 300 inputs the evaluator needs
  // allocated room, and without it every flag must be 0 and every value left alone.
  SetEngineHeapFailures(0, -1);
  r = Evaluate(valid.program, inputs);
  SetEngineHeapFailures(0, 0);
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_EQ(r.defined[i], 0);
    ASSERT_EQ(r.values[i], kUntouched);
  }
  // One input of a shallow program needs no allocation.
  SetEngineHeapFailures(0, -1);
  r = Evaluate(valid.program, {3.0});
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(r.defined[0], 1);
  EXPECT_EQ(r.values[0], 10);
}

// The vector evaluator and the direct evaluator agree: both undefined, or the same bits.
void ExpectAgreement(GObj* f, const std::string& text, int unit) {
  // The list mixes ordinary numbers with the edges: both infinities, NaN, -0.0, a tiny value, and
  // huge ones whose square overflows.
  static const std::vector<double> kInputs = {-8,    -2.5, -1,    -0.5, 0,      1e-300,  0.5, 1,  2.5, 3,   100,
                                              1e308, kInf, -kInf, kNaN, -1e308, 1.0 / 3, 30,  90, -27, -0.0};
  HeldProgram program(f);
  ASSERT_NE(program.program, nullptr) << text;
  const Results batch = Evaluate(program.program, kInputs);
  for (size_t i = 0; i < kInputs.size(); ++i) {
    double direct = 0;
    const int defined = EvaluateFunctionAt(f, &direct, kInputs[i]);
    // Each input is also run alone, because a single input may take another path through the
    // evaluator than a batch does.
    Results single = Evaluate(program.program, {kInputs[i]});
    EXPECT_EQ(batch.defined[i], defined) << text << " at " << kInputs[i] << " in unit " << unit;
    EXPECT_EQ(single.defined[0], defined) << text << " at " << kInputs[i];
    // Values are compared only where both sides are defined, since an undefined result leaves its
    // entry unwritten.
    if (defined && batch.defined[i]) {
      EXPECT_TRUE(SameBits(batch.values[i], direct))
          << text << " at " << kInputs[i] << ": " << batch.values[i] << " against " << direct;
      EXPECT_TRUE(SameBits(single.values[0], direct)) << text << " at " << kInputs[i];
    }
  }
}

TEST(EvaluateExpression, AgreesWithDirectEvaluation) {
  ValueSketch fx;
  GObj* reciprocal = AddFunction(fx, "1/x");
  GObj* five = AddFunction(fx, "5");
  GObj* root = AddFunction(fx, "sqrt(x)");
  GObj* a = fx.AddMeasurement(Method::kMeasureRatio, 2);
  // A candidate is named in the text by its place in the list: in "f0(f1(x)*v2)" f0 is the
  // reciprocal, f1 the square root and v2 the measurement at index 2.
  const struct {
    const char* text;
    std::initializer_list<GObj*> candidates;
  } functions[] = {
      {"sin(2x)*(x^2+1)-3*sqrt(abs(x))/(x^2+1)", {}},
      {"sin(x)+cos(x)*tan(x)", {}},
      {"Arcsin(x /100)+Arccos(x /100)-Arctan(x)", {}},
      {"sqrt(x)", {}},
      {"ln(x)+log(x)", {}},
      {"x^(1/3)", {}},
      {"(-8)^x", {}},
      {"2^x*x^2", {}},
      {"sqrt(x)^0", {}},
      {"1^sqrt(x)", {}},
      {"(x+1)*(x+1)+(x+1)", {}},
      {"round(x)+trunc(x)*sgn(x)", {}},
      {"-x /(x-x)", {}},
      {"f0(x)+f0(-x)", {reciprocal}},  // at 0: +inf and -inf, not one remembered value
      {"f0(sqrt(x))", {five}},         // a function of an undefined argument is undefined
      {"f0(x)+1", {root}},
      {"f0(f1(x)*v2)", {reciprocal, root, a}},
      {"12deg*x+1cm", {}},
      {"1/(x+0)+1/(0+x)", {}},  // -0 + 0 is -0 in every evaluator, as x alone
      {"1/(x*0+0)", {}},
      {"1/(x-0)*(x-0*(-1))", {}},
      {"1/(x+0*(-1))+1/(0*(-1)+x)", {}},
      {"x", {}},                    // the result is the input itself
      {"2^3+sqrt(2)", {}},          // no input: one value for every input
      {"f0(3)*x-f0(x)", {root}},    // a call of a constant argument
      {"sqrt(2)*x-x*sqrt(2)", {}},  // constants on either side of an operator
  };
  // The functions are added again for each unit, after the preferences are set, so every program
  // is made under the unit it is tested with. The unit handed on serves the failure messages only.
  for (int unit : {0, 1, 2}) {
    fx.sketch()->preferences.angleUnit = unit;
    fx.sketch()->preferences.distanceUnit = unit;
    for (const auto& f : functions) {
      ExpectAgreement(AddFunction(fx, f.text, f.candidates), f.text, unit);
    }
  }
}

// Over several batches (of the sizes that programs of few and of many slots get, the last one short) every
// input has the direct evaluator's bits, squares near the middle between two reals included.
TEST(EvaluateExpression, AgreesWithDirectEvaluationAcrossBatches) {
  ValueSketch fx;
  fx.sketch()->preferences.angleUnit = 0;
  // The loop wraps from the inside out: k = 8 gives (x+8)*(x), and k = 1 adds the outermost factor
  // last. Every left factor waits while the right one is computed, which is what makes the program
  // need many slots.
  std::string deep = "x";  // (x+1)*((x+2)*(... *(x))): a slot a factor
  for (int k = 8; k >= 1; --k) deep = "(x+" + std::to_string(k) + ")*(" + deep + ")";
  // Seven special inputs come first, then an even spread up to 2600 in all. With batches of 256
  // that makes ten full ones and a rest of 40.
  std::vector<double> inputs = {-95167.9, -2352.65, -1949.95, 0x1.cacca7ff9b1b4p+5, -0.0, kNaN, kInf};
  for (int i = 0; static_cast<int>(inputs.size()) < 2600; ++i) inputs.push_back(-1300 + i * 0.95);
  for (const char* text : {"x^2", "(x+1)^2*x", "sin(2x)*(x^2+1)-3*sqrt(abs(x))/(x^2+1)", deep.c_str(), "1/(x*0+(-x)*0)",
                           "1/(x*0+0*(-x))-1/((-x)*0+x*0)", "x /x-x*x"}) {
    GObj* f = AddFunction(fx, text);
    HeldProgram program(f);
    // An invalid program would be undefined everywhere, and the comparison below would then prove
    // little.
    ASSERT_EQ(program.invalid, 0) << text;
    const Results batch = Evaluate(program.program, inputs);
    for (size_t i = 0; i < inputs.size(); ++i) {
      double direct = 0;
      const int defined = EvaluateFunctionAt(f, &direct, inputs[i]);
      ASSERT_EQ(batch.defined[i], defined) << text << " at " << inputs[i];
      if (defined) {
        ASSERT_TRUE(SameBits(batch.values[i], direct))
            << text << " at " << inputs[i] << ": " << batch.values[i] << " against " << direct;
      }
    }
  }
}

// One working stack held across calls of programs of few and of many slots, of lists and progressions, gives
// each call the bits of a call on a stack of its own, and a call that fits the room it has allocates nothing.
TEST(EvaluateExpression, AHeldWorkingStackGivesTheBitsOfAStackOfTheCallsOwn) {
  ValueSketch fx;
  fx.sketch()->preferences.angleUnit = 0;
  std::string deep = "x";
  for (int k = 8; k >= 1; --k) deep = "(x+" + std::to_string(k) + ")*(" + deep + ")";
  std::vector<double> inputs = {-95167.9, -2352.65, 0x1.cacca7ff9b1b4p+5, -0.0, kNaN, kInf, -kInf};
  for (int i = 0; static_cast<int>(inputs.size()) < 1500; ++i) inputs.push_back(-700 + i * 0.93);
  // The stack outlives all the programs below, so what one run leaves in it is there when the next
  // one begins.
  EvaluationStack held;
  // The first round lets the held stack grow to what the largest call needs. The second repeats
  // the same calls with allocation failing, so any attempt to get more room would turn inputs
  // undefined and show in the flags.
  for (int round = 0; round < 2; ++round) {
    for (const char* text : {"x^2", deep.c_str(), "sin(2x)*(x^2+1)-3*sqrt(abs(x))/(x^2+1)", "x", "2^3+sqrt(2)",
                             "(-8)^x+x^(1/3)", "1/(x*0+0*(-x))-1/((-x)*0+x*0)"}) {
      HeldProgram program(AddFunction(fx, text));
      ASSERT_EQ(program.invalid, 0) << text;
      for (int progression : {0, 1}) {
        const int32_t n = progression ? 1000 : static_cast<int32_t>(inputs.size());
        const double* in = inputs.data();
        // The progression runs from -3.5 in steps of 0.0071, so its 1000 inputs cross zero and end
        // near 3.59.
        const double steps[] = {-3.5, 0.0071};
        if (progression) in = steps;
        Results own(static_cast<size_t>(n)), shared(static_cast<size_t>(n));
        // The run on its own stack must come before the failures are switched on, because it may
        // need to allocate.
        EvaluateExpression(program.program, n, in, progression, own.values.data(), own.defined.data());
        if (round == 1) SetEngineHeapFailures(0, -1);  // the room of the first round serves every call
        EvaluateExpression(program.program, n, in, progression, shared.values.data(), shared.defined.data(), &held);
        SetEngineHeapFailures(0, 0);
        for (int32_t i = 0; i < n; ++i) {
          ASSERT_EQ(shared.defined[i], own.defined[i]) << text << " at " << i;
          ASSERT_TRUE(SameBits(shared.values[i], own.values[i])) << text << " at " << i;
        }
      }
    }
  }
}

TEST(EvaluateExpression, DeepProgramsRunOnAnAllocatedStackAtOneInput) {
  ValueSketch fx;
  std::string text;
  // Sixty terms of the form (x+k)^2/(x+k) are joined into one sum, which the outer function then
  // calls twice.
  for (int k = 1; k <= 60; ++k)
    text += (k > 1 ? "+" : "") + ("(x+" + std::to_string(k) + ")^2/(x+" + std::to_string(k) + ")");
  GObj* f = AddFunction(fx, text);
  GObj* g = AddFunction(fx, "f0(x)*f0(x+1)", {f});
  HeldProgram program(g);
  ASSERT_EQ(program.invalid, 0);
  // This guards the point of the test: with few enough slots, even this program would fit the
  // fixed stack and no allocated one would be used.
  ASSERT_GT(program->workSlots, kFixedEvaluationSlots);
  ExpectAgreement(g, text, 0);
}

TEST(EvaluateExpression, FunctionsDefinedByDataAreReadThroughTheSampleService) {
  ValueSketch fx;
  // The table is really the address of this double. Only the fake service looks behind the
  // pointer, and it casts it back, so the number has to stay alive as long as the programs that
  // carry it.
  const double scale = 10;  // the fake samples: scale * x on [0, 1]
  auto* table = reinterpret_cast<const SampledValueTable*>(&scale);
  GObj* byData = fx.AddCalculation(Method::kDataDefinedFunction, ExpressionKind::kYOfX);
  ValueDataOf(byData).sampledValues = table;
  GObj* g = AddFunction(fx, "f0(x)+1", {byData});
  {
    // Without a service the function has no value.
    HeldProgram program(g);
    // The missing service is found out at evaluation: the program itself counts as valid, and only
    // its result is undefined.
    EXPECT_EQ(program.invalid, 0);
    const Results r = Evaluate(program.program, {0.5});
    EXPECT_EQ(r.defined[0], 0);
  }
  SampledValueOps ops{};
  ops.InterpolateSampledValue = [](const SampledValueTable* t, double* out, double x) {
    // Written as a negated range so that NaN is refused too, since both comparisons are false for
    // it.
    if (!(x >= 0 && x <= 1)) return 0;
    *out = *reinterpret_cast<const double*>(t) * x;
    return 1;
  };
  SampledValueOpsInstaller installer(ops);
  HeldProgram samples(byData);
  ASSERT_EQ(samples.invalid, 0);
  EXPECT_EQ(samples->sampledValues, table);
  // Progression inputs add the step once per input.
  const Results r = EvaluateProgression(samples.program, 12, 0, 0.1);
  // The expected input is built by the same repeated addition. After ten steps it is
  // 0.9999999999999999 rather than 1, so input 10 still lies in range and its value differs from
  // 10; input 11 is past the end.
  double x = 0;
  for (int i = 0; i < 12; ++i, x += 0.1) {
    EXPECT_EQ(r.defined[i], x <= 1 ? 1 : 0) << i;
    if (x <= 1) {
      EXPECT_EQ(r.values[i], 10 * x) << i;
    }
  }
  HeldProgram program(g);
  const Results called = Evaluate(program.program, {0.25, 2, kNaN});
  // At 0.25 the sample gives 2.5 and the outer function adds 1. The samples refuse 2 and NaN, and
  // the calling function passes that on as undefined.
  EXPECT_EQ(called.defined, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(called.values[0], 3.5);
}

// One worker's share of the job. The pointers are borrowed from arrays of the test, which must
// stay in place until the workers are done.
struct WorkerSlot {
  const CompiledExpression* program;
  const double* inputs;
  int32_t n;
  double* values;
  int32_t* defined;
};

TEST(EvaluateExpression, OneProgramRunsOnSeveralWorkersAtOnce) {
  ValueSketch fx;
  GObj* f = AddFunction(fx, "x^2+1");
  GObj* g = AddFunction(fx, "sin(2x)*f0(x)-3*sqrt(abs(x))/f0(x)", {f});
  HeldProgram program(g);  // obtained before the workers start, released after they are joined
  constexpr int32_t kPerWorker = 1000;
  constexpr int kWorkers = 4;
  std::vector<double> inputs(kPerWorker * kWorkers);
  for (size_t i = 0; i < inputs.size(); ++i) inputs[i] = -20 + 0.01 * static_cast<double>(i);
  // The same inputs are run first on the calling thread as the reference.
  const Results alone = Evaluate(program.program, inputs);

  // The pool is told to count four processors, so the test does not depend on the machine. The 0
  // at the end takes this back.
  SetWorkerPoolProcessorCount(kWorkers);
  Results shared(inputs.size());
  WorkerSet set;
  // Fewer workers than asked for may come back, so the shares are computed from this count and not
  // from kWorkers.
  const int count = AcquireWorkers(kWorkers, sizeof(WorkerSlot), &set);
  ASSERT_GE(count, 1);
  const int32_t per = static_cast<int32_t>(inputs.size()) / count;
  for (int w = 0; w < count; ++w) {
    const int32_t start = w * per;
    // The last worker also takes the remainder: with three workers the shares of 4000 inputs are
    // 1333, 1333 and 1334. The shares do not overlap, so no two workers write the same entry.
    const int32_t n = w == count - 1 ? static_cast<int32_t>(inputs.size()) - start : per;
    *static_cast<WorkerSlot*>(WorkerSlotAt(set, w)) = {program.program, inputs.data() + start, n,
                                                       shared.values.data() + start, shared.defined.data() + start};
  }
  RunOnWorkers(
      [](void* slot) {
        // The function captures nothing; all it needs comes through its slot.
        const auto* s = static_cast<WorkerSlot*>(slot);
        EvaluateExpression(s->program, s->n, s->inputs, 0, s->values, s->defined);
      },
      &set);
  ReleaseWorkers(&set);
  ShutdownWorkerPool();
  SetWorkerPoolProcessorCount(0);
  // An input that no share covered would still have the flag -1 here and fail the comparison.
  EXPECT_EQ(shared.defined, alone.defined);
  for (size_t i = 0; i < inputs.size(); ++i) ASSERT_TRUE(SameBits(shared.values[i], alone.values[i])) << i;
}

}  // namespace vector_evaluator_test
