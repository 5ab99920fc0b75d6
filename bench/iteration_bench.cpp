// An iteration of 100,000 steps, P -> the midpoint M of the segment PQ, computed by the rule's compute (every
// step takes M's state into P, recomputes the segment and M and stores a snapshot of M), against a loop a C++
// programmer would write for the same steps in the same run: the segment's record from P and Q (undefined
// once its ends meet), its midpoint, the union of the midpoints' pixel bounds and a 32-byte snapshot per
// step. The snapshots are checked equal first. Goal: the rule within four times the hand loop, in steps per
// second. The orbit reaches Q within some sixty steps; from there on the rule repeats its last snapshot, and
// the hand loop likewise stops computing once a step leaves P as it was, so that both do the same work. A
// second pair shows the cost of steps that never settle: the swap (A, B) -> (B, A) with the segment AB,
// 100,000 steps of the rule against a hand loop that swaps the ends and writes the segment's 48-byte
// snapshot and bounds (same goal).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/loci/iterations.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "tests/support/fixture_iterations.h"

namespace {

constexpr uint32_t kSteps = 100000;
constexpr PointD kP{612.5, 80.25}, kQ{100, 420};

// The snapshot the hand loop writes: the midpoint, the step and whether it is defined.
struct HandSnapshot {
  double x, y;
  double step;
  uint32_t defined;
  uint32_t unused;
};
static_assert(sizeof(HandSnapshot) == 32);

int16_t Rounded(double v) { return ToSketchCoord(v); }

void HandIteration(std::vector<HandSnapshot>& out, Rect16* bounds) {
  PointD p = kP;
  const PointD q = kQ;
  bool pDefined = true;
  // M before the first step.
  PointD m{(p.x + q.x) / 2, (p.y + q.y) / 2};
  bool mDefined = true;
  *bounds = kEmptyRect16;
  // Once a step leaves P as it found it the orbit stands still, and the loop only writes snapshots.
  bool settled = false;
  for (uint32_t k = 0; k < kSteps; ++k) {
    if (!settled) {
      const PointD before = p;
      const bool wasDefined = pDefined;
      p = m;
      pDefined = mDefined;
      settled = pDefined == wasDefined && (!pDefined || (p.x == before.x && p.y == before.y));
      mDefined = false;
      if (pDefined) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        if (dx != 0 || dy != 0) {
          m = {(p.x + q.x) / 2, (p.y + q.y) / 2};
          mDefined = true;
        }
      }
    }
    HandSnapshot& s = out[k];
    s = {m.x, m.y, double(k), mDefined ? 1u : 0u, 0};
    if (mDefined) {
      const int16_t x = Rounded(m.x), y = Rounded(m.y);
      RectUnion(*bounds, {x, y, x, y});
    }
  }
}

class IterationScene {
 public:
  IterationScene() : sketch_(NewSketch(nullptr)), current_(sketch_) {
    made_ = vmrtest::MakeMidpointIteration(kP, kQ, kSteps);
  }
  ~IterationScene() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch_);
  }
  const vmrtest::MidpointIteration& made() const { return made_; }

 private:
  GeometricKindsScope kinds_;
  Sketch* sketch_;
  CurrentSketchScope current_;
  vmrtest::MidpointIteration made_{};
};

int Compare(void* context, const uint8_t* record) {
  auto* walk = static_cast<std::pair<const HandSnapshot*, bool>*>(context);
  const HandSnapshot& h = *walk->first++;
  double x, y;
  uint32_t defined;
  std::memcpy(&x, record, 8);
  std::memcpy(&y, record + 8, 8);
  std::memcpy(&defined, record + 16, 4);
  if ((defined != 0) != (h.defined != 0) || (defined && (x != h.x || y != h.y))) walk->second = false;
  return walk->second ? 1 : 0;
}

void BM_IterationRule(benchmark::State& state) {
  IterationScene scene;
  const vmrtest::MidpointIteration& it = scene.made();
  if (!it.image || IterationRuleOf(it.rule).imageTotal != kSteps) {
    state.SkipWithError("the iteration could not be made");
    return;
  }
  std::vector<HandSnapshot> hand(kSteps);
  Rect16 bounds;
  HandIteration(hand, &bounds);
  std::pair<const HandSnapshot*, bool> walk{hand.data(), true};
  if (IteratedImageOf(it.image).written != kSteps || !EnumerateIteratedSnapshots(it.image, Compare, &walk) ||
      !walk.second || std::memcmp(&it.image->bounds, &bounds, sizeof bounds) != 0) {
    state.SkipWithError("the rule's snapshots and the hand loop's differ");
    return;
  }
  for (auto _ : state) {
    RecomputeGObj(it.rule, nullptr, 0);
    benchmark::DoNotOptimize(IteratedImageOf(it.image).snapshotStore);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_IterationRule)->Unit(benchmark::kMillisecond);

void BM_HandWrittenIteration(benchmark::State& state) {
  std::vector<HandSnapshot> hand(kSteps);
  Rect16 bounds;
  HandIteration(hand, &bounds);
  for (auto _ : state) {
    HandIteration(hand, &bounds);
    benchmark::DoNotOptimize(hand.data());
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_HandWrittenIteration)->Unit(benchmark::kMillisecond);

// --- the swap ---

constexpr PointD kA{140.25, 96.5}, kB{530.75, 377.125};

Rect16 BoxOf(Point16 a, Point16 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void HandSwap(std::vector<StraightRecord>& out, Rect16* bounds) {
  PointD a = kA, b = kB;
  *bounds = kEmptyRect16;
  for (uint32_t k = 0; k < kSteps; ++k) {
    std::swap(a, b);
    StraightRecord& r = out[k];
    r = {};
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0) continue;
    const Point16 start{Rounded(a.x), Rounded(a.y)}, end{Rounded(b.x), Rounded(b.y)};
    r = {a.x, a.y, b.x, b.y, start, end, 1, 0};
    RectUnion(*bounds, BoxOf(start, end));
  }
}

class SwapScene {
 public:
  SwapScene() : sketch_(NewSketch(nullptr)), current_(sketch_) {
    GObj* a = vmrtest::MakeFreePoint(kA.x, kA.y);
    GObj* b = vmrtest::MakeFreePoint(kB.x, kB.y);
    segment_ = vmrtest::MakeConstruction(Method::kSegment, {a, b});
    GObj* mapping[] = {a, b, b, a};
    rule_ = CreateIterationRule(2, 1, mapping, nullptr, kSteps, 0, 0, nullptr);
    image_ = vmrtest::IteratedImageOfSource(rule_, segment_);
  }
  ~SwapScene() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch_);
  }
  GObj* rule() const { return rule_; }
  GObj* image() const { return image_; }

 private:
  GeometricKindsScope kinds_;
  Sketch* sketch_;
  CurrentSketchScope current_;
  GObj* segment_ = nullptr;
  GObj* rule_ = nullptr;
  GObj* image_ = nullptr;
};

void BM_SwapRule(benchmark::State& state) {
  SwapScene scene;
  if (!scene.image() || IteratedImageOf(scene.image()).written != kSteps) {
    state.SkipWithError("the swap could not be made");
    return;
  }
  std::vector<StraightRecord> hand(kSteps);
  Rect16 bounds;
  HandSwap(hand, &bounds);
  if (std::memcmp(IteratedImageOf(scene.image()).snapshotStore, hand.data(), kSteps * sizeof(StraightRecord)) != 0 ||
      std::memcmp(&scene.image()->bounds, &bounds, sizeof bounds) != 0) {
    state.SkipWithError("the rule's snapshots and the hand loop's differ");
    return;
  }
  for (auto _ : state) {
    RecomputeGObj(scene.rule(), nullptr, 0);
    benchmark::DoNotOptimize(IteratedImageOf(scene.image()).snapshotStore);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SwapRule)->Unit(benchmark::kMillisecond);

void BM_HandWrittenSwap(benchmark::State& state) {
  std::vector<StraightRecord> hand(kSteps);
  Rect16 bounds;
  HandSwap(hand, &bounds);
  for (auto _ : state) {
    HandSwap(hand, &bounds);
    benchmark::DoNotOptimize(hand.data());
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_HandWrittenSwap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
