// Function and parametric plots over real functions and a real coordinate system: the samples, their joins
// across discontinuities and domain edges, the polar forms, the end handles with their drag and undo, the
// reset of a function's plot ranges, and a plot iterated by a rule within the rule's storage budget.
#include "calc/function_plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "calc/expression_tokens.h"
#include "calc/redefinition.h"
#include "foundation/object_handles.h"
#include "foundation/worker_pool.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/plot_continuity.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/iterations.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace function_plots_test {

using vmrtest::CalculationTest;

// Rounded to 13 decimals, so that twice this value is the 6.2831853071796 expected below as the
// default end of a polar range.
constexpr double kPi = 3.1415926535898;

class FunctionPlotsTest : public CalculationTest {
 protected:
  FunctionPlotsTest() { SetUnits(0, 0); }
  // ComputedWith changes the processor count of the shared pool, so the pool is stopped and the
  // count set to 0 for the tests that follow.
  ~FunctionPlotsTest() override {
    ShutdownWorkerPool();
    SetWorkerPoolProcessorCount(0);
  }

  // Axes through (ox, oy) with unitX and unitY pixels per unit, and their rectangular system.
  GObj* System(double ox, double oy, double unitX, double unitY) { return CoordinateSystem(ox, oy, unitX, unitY); }
  // Makes a function without parents; the kind says whether it gives y of x, r of theta or theta
  // of r.
  GObj* Function(const std::string& text, int32_t kind = ExpressionKind::kYOfX) { return Make(text, {}, kind); }
  // A plot of the method over [from, to] with n samples, computed.
  GObj* Plot(ConstraintIndex method, std::initializer_list<GObj*> parents, double from, double to, int32_t n = 750) {
    // The range is written straight into the geometry, without an undo entry, and the recompute
    // then fills the samples from it. Range and sample count must both be set before that
    // recompute.
    GObj* plot = Construct(method, parents);
    PlotGeometry& g = PlotGeometryOf(plot);
    g.rangeStart = from;
    g.rangeEnd = to;
    EXPECT_EQ(SetPlotSampleCount(plot, n), 1);
    RecomputeGObj(plot, nullptr, 0);
    return plot;
  }
  // Returns a copy, so that samples taken before a recompute can be compared with those after it.
  static std::vector<PointSample> Samples(const GObj* plot) {
    const PointSample* s = PointSamplesOf(plot);
    return {s, s + PlotGeometryOf(plot).sampleCount};
  }
  // Recomputes the plot on a pool of the given processor count.
  static std::vector<PointSample> ComputedWith(GObj* plot, int processors) {
    // The pool is stopped before its processor count changes, so that the recompute does not run
    // on workers of the previous count.
    ShutdownWorkerPool();
    SetWorkerPoolProcessorCount(processors);
    RecomputeGObj(plot, nullptr, 0);
    return Samples(plot);
  }
};

// The origin is at (200, 150) with 50 pixels a unit, and y grows downwards on the screen. The
// range ends t = -2 and t = 2 therefore lie at (100, -50) and (300, -50), which gives the bounds
// checked at the end.
TEST_F(FunctionPlotsTest, SamplesOfASquareLieOnTheParabolaWithTheLastAtTheRangeEnd) {
  GObj* system = System(200, 150, 50, 50);
  GObj* plot = Plot(Method::kFunctionPlot, {Function("x^2"), system}, -2, 2);
  ASSERT_TRUE(plot->defined);
  const std::vector<PointSample> samples = Samples(plot);
  for (const PointSample& s : samples) {
    ASSERT_NE(s.state, SampleState::kUndefined) << s.t;
    EXPECT_NEAR(s.x, 200 + 50 * s.t, 1e-9);
    EXPECT_NEAR(s.y, 150 - 50 * s.t * s.t, 1e-9);
  }
  // Compared exactly: the end samples carry the range ends themselves, not a sum of steps with its
  // rounding.
  EXPECT_EQ(samples.front().t, -2);
  EXPECT_EQ(samples.back().t, 2);
  // The bounds take every sample, the end handles and a margin of 5 pixels.
  EXPECT_LE(plot->bounds.left, 100 - 5);
  EXPECT_LE(plot->bounds.top, -50 - 5);
  EXPECT_GE(plot->bounds.right, 300 + 5);
  EXPECT_GE(plot->bounds.bottom, 150 + 5);
  // Limits the slack as well: left must lie between 75 and 95, so bounds that are merely huge do
  // not pass.
  EXPECT_GT(plot->bounds.left, 100 - 5 - 20);
  EXPECT_EQ(PlotGeometryOf(plot).plotForm, PlotForm::kYOfX);
}

TEST_F(FunctionPlotsTest, ARangeGivenDownwardsIsSampledUpwards) {
  GObj* plot = Plot(Method::kFunctionPlot, {Function("x"), System(0, 0, 10, 10)}, 10, -10);
  // The recompute exchanges the ends in the geometry itself, not just in the samples.
  EXPECT_EQ(PlotGeometryOf(plot).rangeStart, -10);
  EXPECT_EQ(PlotGeometryOf(plot).rangeEnd, 10);
  const std::vector<PointSample> samples = Samples(plot);
  EXPECT_EQ(samples.front().t, -10);
  EXPECT_EQ(samples.back().t, 10);
}

TEST_F(FunctionPlotsTest, ARootStartsItsCurveAtTheEdgeOfItsDomainAndNoWhereElse) {
  GObj* system = System(200, 150, 50, 50);
  GObj* root = Function("sqrt(x)");
  GObj* plot = Plot(Method::kFunctionPlot, {root, system}, -10, 10);
  ASSERT_TRUE(plot->defined);
  const std::vector<PointSample> samples = Samples(plot);
  size_t first = 0;
  while (first < samples.size() && samples[first].state == SampleState::kUndefined) ++first;
  ASSERT_LT(first, samples.size());
  // 750 even steps over 20 units would lie about 0.027 apart, so a first sample within 1e-6 of
  // zero means that the edge of the domain was searched for and a sample placed there.
  EXPECT_LT(std::fabs(samples[first].t), 1e-6);
  EXPECT_NEAR(samples[first].x, 200 + 50 * samples[first].t, 1e-9);
  EXPECT_EQ(samples[first].state, SampleState::kRunStart);

  // Over [-10, -1] the root has no value at all, and the plot as a whole becomes undefined.
  GObj* nowhere = Plot(Method::kFunctionPlot, {root, system}, -10, -1);
  EXPECT_FALSE(nowhere->defined);
}

TEST_F(FunctionPlotsTest, ATangentIsNeverJoinedAcrossItsAsymptotes) {
  GObj* plot = Plot(Method::kFunctionPlot, {Function("tan(x)"), System(300, 200, 40, 40)}, -5, 5);
  ASSERT_TRUE(plot->defined);
  const std::vector<PointSample> samples = Samples(plot);
  const double asymptotes[] = {-3 * kPi / 2, -kPi / 2, kPi / 2, 3 * kPi / 2};
  int joined = 0;
  // The last sample that a line is drawn from. Samples marked straight are passed over, so a join
  // runs from this one and not from the direct neighbour; testing neighbours alone could miss a
  // line that crosses an asymptote.
  const PointSample* kept = nullptr;
  for (const PointSample& s : samples) {
    if (s.state == SampleState::kUndefined) {
      // A gap ends the run, so the next defined sample has nothing to be joined to.
      kept = nullptr;
      continue;
    }
    if (s.state == SampleState::kJoined && kept) {
      ++joined;
      for (double a : asymptotes) EXPECT_FALSE(kept->t < a && a < s.t) << "joined across " << a << " at " << s.t;
    }
    if (s.state != SampleState::kStraight) kept = &s;
  }
  // Without this count a plot that joined nothing would pass the loop above.
  EXPECT_GT(joined, 600) << "the branches themselves are joined";
}

TEST_F(FunctionPlotsTest, JoinsComeOutTheSameForAnyNumberOfWorkers) {
  // Samples of a curve with poles, gaps and straight runs, enough for the pool to take them.
  GObj* f = Function("tan(x) + sqrt(sin(3 * x)) + round(x)");
  // The count is above kPooledPlotSamples, so that the work is shared out and joins at the borders
  // between the workers' shares are covered too.
  GObj* plot = Plot(Method::kFunctionPlot, {f, System(300, 200, 40, 4)}, -8, 8, kPooledPlotSamples + 2000);
  const std::vector<PointSample> one = ComputedWith(plot, 1);
  int states[4] = {};
  // States of 3 and above share the last slot, which keeps the index inside the array of four.
  for (const PointSample& s : one) ++states[std::min<uint32_t>(s.state, 3)];
  // The single-worker result must hold gaps, starts and joins, or the comparison below would prove
  // little.
  EXPECT_GT(states[SampleState::kUndefined], 0);
  EXPECT_GT(states[SampleState::kRunStart], 10);
  EXPECT_GT(states[SampleState::kJoined], 1000);
  for (int processors : {2, 7}) {
    const std::vector<PointSample> many = ComputedWith(plot, processors);
    ASSERT_EQ(many.size(), one.size());
    for (size_t i = 0; i < one.size(); ++i) {
      ASSERT_EQ(many[i].state, one[i].state) << processors << " workers, sample " << i;
      // Exact equality is meant: the division of work must not change even the last bit of a
      // parameter.
      ASSERT_EQ(many[i].t, one[i].t) << i;
      // State 0 is undefined, and the position of such a sample is not compared.
      if (one[i].state) {
        ASSERT_EQ(many[i].x, one[i].x) << i;
      }
    }
  }
}

TEST_F(FunctionPlotsTest, PolarPlotsReadTheAngleInTheSketchsUnitAndParametricOnesInRadians) {
  SetUnits(0, 1);  // degrees
  GObj* system = System(200, 200, 20, 20);
  // The range of t is in radians, but the function receives the angle in degrees: at t = 1 it
  // returns about 57.3, which is the radius in units.
  GObj* spiral = Plot(Method::kFunctionPlot, {Function("x", ExpressionKind::kROfTheta), system}, 0, kPi / 2, 100);
  ASSERT_TRUE(spiral->defined);
  EXPECT_EQ(PlotGeometryOf(spiral).plotForm, PlotForm::kROfTheta);
  for (const PointSample& s : Samples(spiral)) {
    const double units = std::hypot(s.x - 200, s.y - 200) / 20;
    EXPECT_NEAR(units, 57.295779513082195 * s.t, 1e-6) << s.t;
    // Close to the pole the radius is almost zero and its direction carries no information, so
    // those samples are skipped. The y difference is reversed because pixels grow downwards.
    if (s.t > 0.01) {
      EXPECT_NEAR(std::atan2(200 - s.y, s.x - 200), s.t, 1e-9);
    }
  }

  // Here r = 1 and theta = x, and the value of x is taken as radians although the sketch is set to
  // degrees, so the cosine and sine of t apply directly.
  GObj* circle = Plot(Method::kPolarParametricPlot, {Function("1"), Function("x"), system}, 0, 1, 50);
  ASSERT_TRUE(circle->defined);
  EXPECT_EQ(PlotGeometryOf(circle).plotForm, PlotForm::kROfTheta);
  for (const PointSample& s : Samples(circle)) {
    EXPECT_NEAR(s.x, 200 + 20 * std::cos(s.t), 1e-9);
    EXPECT_NEAR(s.y, 200 - 20 * std::sin(s.t), 1e-9);
  }

  // theta = f(r): the value is an angle in degrees.
  GObj* ray = Plot(Method::kFunctionPlot, {Function("90", ExpressionKind::kThetaOfR), system}, 1, 2, 20);
  // 90 degrees points straight up: t = 1 gives (200, 180) and t = 2 gives (200, 160).
  for (const PointSample& s : Samples(ray)) {
    EXPECT_NEAR(s.x, 200, 1e-9);
    EXPECT_NEAR(s.y, 200 - 20 * s.t, 1e-9);
  }
}

TEST_F(FunctionPlotsTest, ParametricPlotsMapTheirTwoFunctions) {
  GObj* system = System(100, 100, 10, 10);
  GObj* plot = Plot(Method::kParametricPlot, {Function("x^2"), Function("sqrt(x)"), system}, -1, 4, 100);
  ASSERT_TRUE(plot->defined);
  EXPECT_EQ(PlotGeometryOf(plot).plotForm, PlotForm::kYOfX);
  for (const PointSample& s : Samples(plot)) {
    // x^2 has a value for negative t but sqrt does not, and one missing coordinate is enough to
    // leave the sample undefined.
    if (s.t < 0) {
      EXPECT_EQ(s.state, SampleState::kUndefined);
      continue;
    }
    // The first function gives x and the second y, so t = 4 lands at (260, 80).
    EXPECT_NEAR(s.x, 100 + 10 * s.t * s.t, 1e-9);
    EXPECT_NEAR(s.y, 100 - 10 * std::sqrt(s.t), 1e-9);
  }
  PointD at{};
  ASSERT_EQ(PlotPointAt(plot, 2, &at), 1);
  EXPECT_NEAR(at.x, 140, 1e-9);
  EXPECT_NEAR(at.y, 100 - 10 * std::sqrt(2.0), 1e-9);
  // At -1 the root has no value, and the call reports 0 instead of a point.
  EXPECT_EQ(PlotPointAt(plot, -1, &at), 0);
}

TEST_F(FunctionPlotsTest, AFunctionWithoutValuesOrPointsBeyondThePixelLimitsOrNotANumberMakeNoCurve) {
  // At 1000 pixels a unit, x = 40 is already at pixel 40000, beyond the limit.
  GObj* system = System(0, 0, 1000, 1000);
  // Every sample lies beyond 32767 pixels.
  EXPECT_FALSE(Plot(Method::kFunctionPlot, {Function("x"), system}, 40, 50, 20)->defined);
  GObj* undefined = Make("", {}, ExpressionKind::kYOfX);  // a function defined by data without data
  EXPECT_FALSE(Plot(Method::kFunctionPlot, {undefined, system}, 0, 1, 20)->defined);
  // A system whose unit is not a number (a damaged document) maps no sample anywhere.
  GObj* plot = Plot(Method::kFunctionPlot, {Function("x"), system}, 0, 1, 20);
  // The plot must be good first, so that the later loss can come only from the unit that is
  // replaced below.
  ASSERT_TRUE(plot->defined);
  CoordinateSystemOf(system).unitY = std::numeric_limits<double>::quiet_NaN();
  RecomputeGObj(plot, nullptr, 0);
  EXPECT_FALSE(plot->defined);
  PointD at{};
  EXPECT_EQ(HitLocusEndpoint(plot, 0, 0), 0);
  // Either answer passes, a refusal or a point whose y is not finite; a finite y would be wrong.
  EXPECT_EQ(PlotPointAt(plot, 0.5, &at) && std::isfinite(at.y), false);
}

TEST_F(FunctionPlotsTest, TheLastEndIsDraggedAlongTheCurveAndUndoPutsTheRangeBack) {
  GObj* plot = Plot(Method::kFunctionPlot, {Function("x"), System(200, 200, 10, 10)}, -1, 1);
  // A reference into the plot, so the checks after each move, undo and redo read the current
  // range.
  const PlotGeometry& g = PlotGeometryOf(plot);
  ASSERT_EQ(g.endStates[1], 2);
  EXPECT_EQ(g.endStates[0], 2);
  // The line rises to the right, which in pixels with y downwards is the direction (1, -1), an
  // angle of -pi/4.
  EXPECT_NEAR(g.endDirections[1], -kPi / 4, 1e-6);
  // The end sample stands at (210, 190).
  EXPECT_EQ(HitLocusEndpoint(plot, 213, 187), 2);
  // Five pixels to the side misses, while three pixels off in both directions hits. The answer is
  // 1 for the first end, 2 for the last and 0 for neither.
  EXPECT_EQ(HitLocusEndpoint(plot, 215, 190), 0);
  EXPECT_EQ(HitLocusEndpoint(plot, 190, 210), 1);
  ASSERT_EQ(GObjClassOf(ObjClass::kPlot).EndHandleAt(plot, 210, 190), 2);
  // The grab point is the end sample itself, so the drag starts without an offset.
  EndHandleDrag* drag = GObjClassOf(ObjClass::kPlot).BeginEndHandleDrag(plot, 2, 210, 190);
  ASSERT_NE(drag, nullptr);
  drag->Move(drag, 215, 185);
  EXPECT_NEAR(g.rangeEnd, 1.5, 1e-9);
  // Moves count from the grab point and do not add up: 10 pixels from x = 210 at 10 pixels a unit
  // take the end from 1 to 2, whatever the first move did.
  drag->Move(drag, 220, 180);
  drag->End(drag);
  EXPECT_NEAR(g.rangeStart, -1, 1e-12);
  EXPECT_NEAR(g.rangeEnd, 2, 1e-9);
  EXPECT_NEAR(Samples(plot).back().x, 220, 1e-6);

  // Argument 1 takes the step back and 0 applies it again. The old range must return exactly,
  // which is why these two checks have no tolerance.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(g.rangeStart, -1);
  EXPECT_EQ(g.rangeEnd, 1);
  EXPECT_NEAR(Samples(plot).back().x, 210, 1e-9);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_NEAR(g.rangeEnd, 2, 1e-9);
}

TEST_F(FunctionPlotsTest, DraggingAnEndPastTheOtherExchangesThem) {
  GObj* plot = Plot(Method::kFunctionPlot, {Function("x"), System(200, 200, 10, 10)}, -1, 1);
  EndHandleDrag* drag = BeginPlotEndpointDrag(plot, 1, 190, 210);
  ASSERT_NE(drag, nullptr);
  drag->Move(drag, 240, 160);  // 5 units along the curve from x = -1
  drag->End(drag);
  // The first end goes from -1 to 4 and so passes the other end at 1. The two are stored in rising
  // order, giving [1, 4] instead of [4, 1].
  EXPECT_NEAR(PlotGeometryOf(plot).rangeStart, 1, 1e-9);
  EXPECT_NEAR(PlotGeometryOf(plot).rangeEnd, 4, 1e-9);
}

TEST_F(FunctionPlotsTest, ResettingAFunctionsPlotRangesWritesRecordsTheEntryAppliesLater) {
  GObj* system = System(200, 200, 10, 10);
  GObj* f = Function("x");
  GObj* a = Plot(Method::kFunctionPlot, {f, system}, 1, 2, 20);
  GObj* b = Plot(Method::kFunctionPlot, {f, system}, 3, 4, 20);
  // A plot of another function with the same text. It must not be counted, so the calls below
  // still return 2.
  Plot(Method::kFunctionPlot, {Function("x"), system}, 5, 6, 20);
  uint32_t bytes = 0;
  // With no cursor the call just counts the plots and the bytes needed; nothing is written.
  EXPECT_EQ(ResetFunctionPlotDomains(f, PlotForm::kROfTheta, nullptr, &bytes), 2);
  EXPECT_EQ(bytes, 2 * kPlotRangeRecordSize);
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({kUndoResizePlot, kUndoNoGenus}, 2, bytes, &cursor);
  ASSERT_NE(entry, nullptr);
  // The second pass writes the records at the cursor. Its arguments must match those of the first,
  // since the entry was sized from that result.
  EXPECT_EQ(ResetFunctionPlotDomains(f, PlotForm::kROfTheta, &cursor, nullptr), 2);
  EXPECT_EQ(PlotGeometryOf(a).rangeStart, 1) << "the plots keep their ranges until the entry is applied";
  // Committing with 1 applies the entry, which moves both plots to the default range of r(theta),
  // from 0 to 2 pi.
  CommitUndoEntry(entry, 1);
  for (GObj* plot : {a, b}) {
    EXPECT_EQ(PlotGeometryOf(plot).rangeStart, 0);
    EXPECT_EQ(PlotGeometryOf(plot).rangeEnd, 6.2831853071796);
  }
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(PlotGeometryOf(b).rangeStart, 3);
  EXPECT_EQ(PlotGeometryOf(b).rangeEnd, 4);
}

TEST_F(FunctionPlotsTest, AFunctionRedefinedInAnotherFormTakesItsPlotsDefaultRangeInTheSameStep) {
  GObj* f = Function("x");
  GObj* plot = Plot(Method::kFunctionPlot, {f, System(200, 200, 10, 10)}, 1, 2, 20);
  // Remembered so that a single undo can be shown to return the log to this very position.
  UndoEntry* before = sketch_.sketch()->undoPosition;
  const std::vector<uint16_t> tokens = vmrtest::Tokens("2*x");
  EditTokenList edit{ExpressionKind::kROfTheta, static_cast<int32_t>(tokens.size()),
                     static_cast<uint16_t*>(std::malloc(2 * tokens.size()))};
  std::memcpy(edit.tokens, tokens.data(), 2 * tokens.size());
  Expression expression{};
  ListOffset parents = 0;
  ASSERT_EQ(EditTokensToExpression(&edit, 0, &expression, &parents, nullptr, nullptr), 0);
  // The function changes from y of x to r of theta, so its plot leaves [1, 2] for the polar
  // default within the same entry.
  ASSERT_EQ(RedefineObjectUndoably(f, parents, &edit, &expression, 1, nullptr), kResultOk);
  EXPECT_EQ(PlotGeometryOf(plot).rangeStart, 0);
  EXPECT_EQ(PlotGeometryOf(plot).rangeEnd, 6.2831853071796);
  // One undo must bring back the function's form and the plot's range together.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(sketch_.sketch()->undoPosition, before) << "one entry";
  EXPECT_EQ(CalculationPartOf(f)->edit.kind, ExpressionKind::kYOfX);
  EXPECT_EQ(PlotGeometryOf(plot).rangeStart, 1);
  EXPECT_EQ(PlotGeometryOf(plot).rangeEnd, 2);
  DiscardUndoLog();
}

// A parameter a mapped to a + 1 iterates the plot of f(x) = a·x: each copy of the plot keeps its 500 samples, so
// that under a storage budget of 1 MiB the rule goes less deep than the 100 steps asked for.
TEST_F(FunctionPlotsTest, ARuleWhoseImageIsAPlotStaysWithinTheStorageBudget) {
  constexpr double kOriginX = 200, kOriginY = 300;
  constexpr int32_t kSamples = 500;
  // Declared first so that it outlives every later step: the rule is recomputed and counted again
  // near the end, and the budget has to hold there too.
  IterationStorageBudgetScope budget{uint64_t{1} << 20};
  GObj* a = Make("1", {});
  GObj* next = Make("v0+1", {a});
  GObj* f = Make("v0*x", {a}, ExpressionKind::kYOfX);
  GObj* plot = Plot(Method::kFunctionPlot, {f, System(kOriginX, kOriginY, 20, 20)}, 1, 3, kSamples);
  // Pairs of a source and its image: the value of a is replaced by that of next at each step.
  GObj* mapping[] = {a, next};
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 100, 0, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* image = vmrtest::IteratedImageOfSource(rule, plot);
  ASSERT_NE(image, nullptr);

  const uint32_t depth = IterationRuleOf(rule).depth;
  EXPECT_GE(depth, 1u);
  EXPECT_LT(depth, 100u);
  // A copy costs 20 bytes beside its samples. The product with the depth must stay within the
  // budget of 1048576 bytes.
  const uint64_t perCopy = 20 + uint64_t{kSamples} * sizeof(PointSample);
  EXPECT_LE(perCopy * depth, uint64_t{1} << 20);
  // One snapshot was stored for each step of the reduced depth.
  EXPECT_EQ(IteratedImageOf(image).written, depth);
  // The slope (in units) of each copy, from its last sample.
  std::vector<double> slopes;
  // The lambda captures nothing, so it can serve as a plain callback; the slopes travel through
  // the context pointer.
  auto slope = [](void* context, const uint8_t* record) {
    ObjectHandle block;
    // Copied out because a record is just bytes and need not be aligned for a handle.
    std::memcpy(&block, record, sizeof block);
    const auto* samples = static_cast<const PointSample*>(HandleTarget(block));
    // Answering 0 for a block without samples reports failure, which the expected result of 1
    // below would reveal.
    if (!samples) return 0;
    const PointSample& last = samples[kSamples - 1];
    // The minus sign turns pixels, which grow downwards, into a slope. In the first copy f(3) = 6,
    // so the point is (260, 180) and the slope is 120 / 60 = 2.
    static_cast<std::vector<double>*>(context)->push_back(-(last.y - kOriginY) / (last.x - kOriginX));
    return 1;
  };
  EXPECT_EQ(EnumerateIteratedSnapshots(image, slope, &slopes), 1);
  ASSERT_EQ(slopes.size(), depth);
  // The original with a = 1 is not among the copies, so copy 0 has slope 2 and copy k has k + 2.
  for (uint32_t k = 0; k < depth; ++k) EXPECT_NEAR(slopes[k], k + 2, 1e-9) << k;

  // The sketch goes on as before: a is 1 again, the plot has its own samples, and both recompute.
  EXPECT_DOUBLE_EQ(Value(a).value, 1);
  RecomputeDependents(a);
  EXPECT_TRUE(image->defined);
  const std::vector<PointSample> own = Samples(plot);
  ASSERT_EQ(own.size(), size_t{kSamples});
  // Iterating must not leave the last step's value of a behind: the plot's own slope is still 1.
  EXPECT_NEAR(-(own.back().y - kOriginY) / (own.back().x - kOriginX), 1, 1e-9);
  // Passed in as the depth wished for and lowered by the call to what the budget allows.
  uint32_t wanted = 100;
  EXPECT_EQ(CountIterationImages(rule, &wanted), 0);
  EXPECT_LT(wanted, 100u);
}

}  // namespace function_plots_test
