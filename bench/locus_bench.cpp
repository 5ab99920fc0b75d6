// The locus of the midpoint of AB as A runs around a circle (centre (100, 100), radius 50, B at (200, 100)) at
// 10,000 samples, computed by the locus's compute, which moves A, recomputes the segment and the midpoint
// and copies the midpoint for every sample before it joins the samples, against a hand-written loop that
// writes the same 32-byte samples in the same run: the same circle points by the same rotation, their
// midpoints with B, and each join decided from the two steps before it (its samples are checked equal to the
// locus's first). Samples per second; goal: the locus within four times the hand loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/worker_pool.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plot_continuity.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"

// After the engine headers: Qt's keywords would rename the worker pool's fields.
#include "bench/gui_benchmarks.h"

namespace {

constexpr int32_t kSamples = 10000;
constexpr double kCentreX = 100, kCentreY = 100, kRadius = 50, kBX = 200, kBY = 100;

bool QuickAxis(int32_t c, int32_t p) {
  return std::abs(c) < 26 || (((c > 0 && p > 0) || (c < 0 && p < 0)) && std::abs(c) <= 8 * std::abs(p));
}

bool Joins(PixelStep previous, PixelStep current) {
  return (QuickAxis(current.dx, previous.dx) && QuickAxis(current.dy, previous.dy)) || JumpTest(previous, current) == 0;
}

// The locus as a C++ programmer would write it: one pass around the circle by a rotation, the midpoint of
// each point with B, the bounds and each join from the two steps before it; the closed curve's last sample
// joins the first.
void HandLocus(std::vector<PointSample>& out, Rect16* bounds) {
  const double step = kTwoPi / kSamples, cs = std::cos(step), sn = std::sin(step);
  double vx = kRadius, vy = 0;
  *bounds = kEmptyRect16;
  PixelStep before{0, 0}, into{0, 0};
  int32_t px = 0, py = 0;
  for (int32_t i = 0; i < kSamples; ++i) {
    PointSample& s = out[size_t(i)];
    s.t = i * step;
    s.x = (kCentreX + vx + kBX) / 2;
    s.y = (kCentreY + vy + kBY) / 2;
    const double nx = vx * cs + vy * sn, ny = -vx * sn + vy * cs;
    vx = nx;
    vy = ny;
    const int32_t x = RoundPixel(s.x), y = RoundPixel(s.y);
    MergeSamplePoint(bounds, x, y);
    s.state = SampleState::kRunStart;
    if (i > 0) {
      before = into;
      into = {x - px, y - py};
      PointSample& p = out[size_t(i) - 1];
      if (Joins(before, into)) {
        s.state = SampleState::kJoined;
        if (p.state == SampleState::kRunStart && i >= 2 && JumpTest(into, before) == 0) p.state = SampleState::kJoined;
      }
      if (into == before && p.state == SampleState::kJoined) p.state = SampleState::kStraight;
    }
    px = x;
    py = y;
  }
  const PixelStep closing{RoundPixel(out[0].x) - px, RoundPixel(out[0].y) - py};
  if (Joins(into, closing)) out[0].state = SampleState::kJoined;
}

// A page with the construction and its locus, current while the scene lives.
class LocusScene {
 public:
  LocusScene() : sketch_(NewSketch(nullptr)), current_(sketch_) {
    GObj* centre = FreePoint(kCentreX, kCentreY);
    GObj* circle = Make(Method::kCircleByCentreAndPoint, {centre, FreePoint(kCentreX + kRadius, kCentreY)});
    GObj* a = Make(Method::kPointOnPath, {circle}, {std::cos(0.3), std::sin(0.3)});
    GObj* m = Make(Method::kMidpoint, {Make(Method::kSegment, {a, FreePoint(kBX, kBY)})});
    locus_ = circle && a && m ? CreateLocus(circle, 0, m, a, nullptr) : nullptr;
    if (locus_ && !SetPlotSampleCount(locus_, kSamples)) locus_ = nullptr;
  }
  ~LocusScene() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch_);
  }
  GObj* locus() const { return locus_; }

 private:
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents,
                    std::initializer_list<double> data = {}) {
    ListOffset list = 0, words = 0;
    for (GObj* parent : parents)
      if (!parent || !ListHeapAppend(&list, parent->handle)) return nullptr;
    for (double value : data) {
      uint32_t w[2];
      DoubleToWords(value, w);
      if (!ListHeapAppend(&words, w[0]) || !ListHeapAppend(&words, w[1])) return nullptr;
    }
    GObj* object = NewGObj(kShown, method, list, nullptr, words, 1, 0, nullptr);
    if (object) RecomputeGObj(object, nullptr, 0);
    return object;
  }
  static GObj* FreePoint(double x, double y) {
    GObj* point = Make(Method::kFree, {});
    if (point) SetPointPosition(point, x, y, 1, nullptr, 0);
    return point;
  }

  GeometricKindsScope kinds_;
  Sketch* sketch_;
  CurrentSketchScope current_;
  GObj* locus_ = nullptr;
};

bool SameSamples(const GObj* locus, const std::vector<PointSample>& hand) {
  const PointSample* s = PointSamplesOf(locus);
  if (!s || !locus->defined || PlotGeometryOf(locus).sampleCount != kSamples) return false;
  for (int32_t i = 0; i < kSamples; ++i) {
    const PointSample& h = hand[size_t(i)];
    if (s[i].state != h.state || std::fabs(s[i].t - h.t) > 1e-12) return false;
    if (std::fabs(s[i].x - h.x) > 1e-9 || std::fabs(s[i].y - h.y) > 1e-9) return false;
  }
  return true;
}

void BM_MidpointLocus(benchmark::State& state) {
  LocusScene scene;
  GObj* locus = scene.locus();
  if (!locus) {
    state.SkipWithError("the locus could not be made");
    return;
  }
  std::vector<PointSample> hand(kSamples);
  Rect16 bounds;
  HandLocus(hand, &bounds);
  if (!SameSamples(locus, hand)) {
    state.SkipWithError("the locus's samples and the hand loop's differ");
    return;
  }
  for (auto _ : state) {
    RecomputeGObj(locus, nullptr, 0);
    benchmark::DoNotOptimize(PlotGeometryOf(locus).samples);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  ShutdownWorkerPool();
}
BENCHMARK(BM_MidpointLocus)->Unit(benchmark::kMillisecond);

void BM_HandWrittenLocus(benchmark::State& state) {
  std::vector<PointSample> hand(kSamples);
  Rect16 bounds;
  HandLocus(hand, &bounds);
  for (auto _ : state) {
    HandLocus(hand, &bounds);
    benchmark::DoNotOptimize(hand.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_HandWrittenLocus)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
