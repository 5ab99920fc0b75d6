// A function plot of 100,000 samples of f(x) = sin(2x)·(x^2+1) − 3·sqrt(abs(x))/(x^2+1) (the expression
// benchmark's function) over [-10, 10] computed by the plot's compute, on one worker and on the pool of all
// processors, against a hand-written loop that writes the same samples in the same run: each sample's
// parameter, pixel point and join state by the same rules (its samples are checked equal to the plot's
// first). Goal: within twice the hand loop on one worker; the pool's gain is the ratio of the two plot runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/measurement_display.h"
#include "foundation/worker_pool.h"
#include "kinds/geometric_kinds.h"
#include "kinds/graphs/plot_continuity.h"
#include "kinds/graphs/plots.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "tests/support/fixture_plots.h"

// After the engine headers: Qt's keywords would rename the worker pool's fields.
#include "bench/busy_machine.h"
#include "bench/gui_benchmarks.h"

namespace {

constexpr int32_t kSamples = 100000;
constexpr double kFrom = -10, kTo = 10;
constexpr double kOriginX = 400, kOriginY = 300, kUnit = 40;

// The exponent is read at run time, so that the loop calls pow as the compiled program does.
volatile double gTwo = 2.0;

double F(double x, double two) {
  const double q = std::pow(x, two) + 1;
  return std::sin(2 * x) * q - 3 * std::sqrt(std::fabs(x)) / q;
}

bool QuickAxis(int32_t c, int32_t p) {
  return std::abs(c) < 26 || (((c > 0 && p > 0) || (c < 0 && p < 0)) && std::abs(c) <= 8 * std::abs(p));
}

bool Joins(PixelStep previous, PixelStep current) {
  return (QuickAxis(current.dx, previous.dx) && QuickAxis(current.dy, previous.dy)) || JumpTest(previous, current) == 0;
}

// The plot as a C++ programmer would write it: one pass that evaluates, maps to pixels, keeps the bounds
// and decides each join from the two steps before it.
void HandPlot(std::vector<PointSample>& out, Rect16* bounds) {
  const double two = gTwo;
  const double step = (kTo - kFrom) / (kSamples - 1);
  *bounds = kEmptyRect16;
  PixelStep before{0, 0}, into{0, 0};
  int32_t px = 0, py = 0;
  bool previousDefined = false;
  for (int32_t i = 0; i < kSamples; ++i) {
    PointSample& s = out[size_t(i)];
    const double t = kFrom + double(i) * step;
    const double v = F(t, two);
    s.t = i == kSamples - 1 ? kTo : t;
    s.x = kOriginX + kUnit * t;
    s.y = kOriginY - kUnit * v;
    const bool defined = std::isfinite(v) && s.y < 32767 && s.y >= -32768;
    if (!defined) {
      s.state = SampleState::kUndefined;
      previousDefined = false;
      into = {0, 0};
      continue;
    }
    const int32_t x = RoundPixel(s.x), y = RoundPixel(s.y);
    MergeSamplePoint(bounds, x, y);
    s.state = SampleState::kRunStart;
    if (previousDefined) {
      before = into;
      into = {x - px, y - py};
      PointSample& p = out[size_t(i) - 1];
      if (Joins(before, into)) {
        s.state = SampleState::kJoined;
        if (p.state == SampleState::kRunStart && i >= 2 && out[size_t(i) - 2].state != SampleState::kUndefined &&
            JumpTest(into, before) == 0)
          p.state = SampleState::kJoined;
      }
      if (into == before && p.state == SampleState::kJoined) p.state = SampleState::kStraight;
    } else {
      into = {0, 0};
    }
    px = x;
    py = y;
    previousDefined = true;
  }
}

// A sketch in radians with the plot of f on a coordinate system.
class PlotScene {
 public:
  explicit PlotScene(int32_t samples = kSamples) : sketch_(NewSketch(nullptr)), current_(sketch_) {
    sketch_->preferences.angleUnit = 0;
    using namespace EditToken;
    constexpr uint16_t kSin = kFunction + BuiltinFunction::kSin;
    constexpr uint16_t kSqrt = kFunction + BuiltinFunction::kSqrt;
    constexpr uint16_t kAbs = kFunction + BuiltinFunction::kAbs;
    constexpr uint16_t kTwo = kDigit0 + 2, kOne = kDigit0 + 1, kThree = kDigit0 + 3;
    // sin(2*x)*(x^2+1)-3*sqrt(abs(x))/(x^2+1)
    plot_ = vmrtest::MakeFunctionPlot(
                {kOriginX, kOriginY}, kUnit,
                {kSin,   kTwo,    kMultiply, kVariable, kClose, kMultiply, kOpen, kVariable, kPower,    kTwo,
                 kAdd,   kOne,    kClose,    kMinus,    kThree, kMultiply, kSqrt, kAbs,      kVariable, kClose,
                 kClose, kDivide, kOpen,     kVariable, kPower, kTwo,      kAdd,  kOne,      kClose},
                kFrom, kTo, kHiddenByUser)
                .plot;
    if (plot_) SetPlotSampleCount(plot_, samples);
  }
  ~PlotScene() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch_);
  }
  GObj* plot() const { return plot_; }

 private:
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  Sketch* sketch_;
  CurrentSketchScope current_;
  GObj* plot_ = nullptr;
};

// The plot's samples against the hand loop's, joins included.
bool SameSamples(const GObj* plot, const std::vector<PointSample>& hand) {
  const PointSample* s = PointSamplesOf(plot);
  if (!s || !plot->defined) return false;
  for (int32_t i = 0; i < kSamples; ++i) {
    const PointSample& h = hand[size_t(i)];
    if (s[i].state != h.state || s[i].t != h.t) return false;
    if (h.state && (std::fabs(s[i].x - h.x) > 1e-9 || std::fabs(s[i].y - h.y) > 1e-9)) return false;
  }
  return true;
}

void RunPlot(benchmark::State& state, int processors) {
  ShutdownWorkerPool();
  SetWorkerPoolProcessorCount(processors);
  PlotScene scene;
  GObj* plot = scene.plot();
  if (!plot) {
    state.SkipWithError("the plot could not be made");
    return;
  }
  RecomputeGObj(plot, nullptr, 0);
  std::vector<PointSample> hand(kSamples);
  Rect16 bounds;
  HandPlot(hand, &bounds);
  if (!SameSamples(plot, hand)) {
    state.SkipWithError("the plot's samples and the hand loop's differ");
    return;
  }
  for (auto _ : state) {
    RecomputeGObj(plot, nullptr, 0);
    benchmark::DoNotOptimize(PlotGeometryOf(plot).samples);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  ShutdownWorkerPool();
  SetWorkerPoolProcessorCount(0);
}

void BM_FunctionPlotOneWorker(benchmark::State& state) { RunPlot(state, 1); }
BENCHMARK(BM_FunctionPlotOneWorker)->Unit(benchmark::kMillisecond);

void BM_FunctionPlotPool(benchmark::State& state) { RunPlot(state, 0); }
BENCHMARK(BM_FunctionPlotPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plot's compute for plots of n samples with the pool the system gives (processors:0) and with one
// processor (processors:1), on an idle machine and on one kept busy (loaded:1): where the two cross is the
// least plot worth sampling on the pool.
void BM_FunctionPlotBySize(benchmark::State& state) {
  ShutdownWorkerPool();
  SetWorkerPoolProcessorCount(static_cast<int>(state.range(1)));
  {
    PlotScene scene(static_cast<int32_t>(state.range(0)));
    GObj* plot = scene.plot();
    if (!plot) {
      state.SkipWithError("the plot could not be made");
    } else {
      RecomputeGObj(plot, nullptr, 0);
      BusyMachine load(state.range(2) != 0);
      for (auto _ : state) {
        RecomputeGObj(plot, nullptr, 0);
        benchmark::DoNotOptimize(PlotGeometryOf(plot).samples);
      }
      state.SetItemsProcessed(state.iterations() * state.range(0));
    }
  }
  ShutdownWorkerPool();
  SetWorkerPoolProcessorCount(0);
}
BENCHMARK(BM_FunctionPlotBySize)
    ->ArgNames({"samples", "processors", "loaded"})
    ->ArgsProduct({{1024, 4096, 16384, 32768, 65536, 131072}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_HandWrittenPlot(benchmark::State& state) {
  std::vector<PointSample> hand(kSamples);
  Rect16 bounds;
  HandPlot(hand, &bounds);
  for (auto _ : state) {
    HandPlot(hand, &bounds);
    benchmark::DoNotOptimize(hand.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_HandWrittenPlot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
