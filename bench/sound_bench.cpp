// One block of a sound (3307 samples) of the function sin(1000t)·cos(3t): the sound player's block evaluation
// (the compiled program run by the vector evaluator, values clamped) against a hand-written loop computing
// the same 3307 clamped values, in turn in the same run on warm memory. Counters: microseconds per block of
// each and their ratio (goal: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "kinds/geometric_kinds.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "motion/sound_player.h"

namespace {

// The two scopes are declared first so that they are constructed before the constructor body makes
// and computes the function object. The player keeps raw pointers into the three vectors, so a
// Scene must not be copied and its vectors must not be resized.
struct Scene {
  GeometricKindsScope kinds;
  CalculationObjectsScope calculations;
  Sketch* sketch = nullptr;
  GObj* function = nullptr;
  SoundPlayer player{};
  std::vector<double> block = std::vector<double>(kSoundBlockSamples);
  std::vector<double> values = std::vector<double>(kSoundBlockSamples);
  std::vector<int32_t> defined = std::vector<int32_t>(kSoundBlockSamples);

  Scene() {
    sketch = NewSketch(nullptr);
    SetCurrentSketch(sketch, nullptr);
    using namespace EditToken;
    // A number is spelled one digit per token, so 1000 takes four. Each function token also opens
    // its argument, which kClose ends; the whole expression is 14 tokens.
    const uint16_t tokens[] = {
        kFunction + BuiltinFunction::kSin, 1, 0,         0,         0,     kMultiply, kVariable, kClose, kMultiply,
        kFunction + BuiltinFunction::kCos, 3, kMultiply, kVariable, kClose};
    CalculationSpec spec{};
    InitExpressionRecord(ExpressionKind::kYOfX, &spec);
    // The initialised record already owns a token buffer, which is released before the pointer is
    // replaced. The replacement comes from malloc to match.
    std::free(spec.tokens);
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof tokens));
    std::memcpy(spec.tokens, tokens, sizeof tokens);
    // Counts tokens, not bytes: 14 here, though the copy above moves 28 bytes.
    spec.count = static_cast<int32_t>(std::size(tokens));
    sketch->preferences.angleUnit = 0;
    function = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, nullptr);
    RecomputeGObj(function, nullptr, 0);
    player.channelCount = 1;
    player.function[0] = function;
    player.nextBlock[0] = block.data();
    player.values = values.data();
    player.defined = defined.data();
    player.step = kSoundSampleStep;
    player.blockDuration = kSoundBlockDuration;
  }

  // Built on the first call and deliberately left undeleted, so no teardown of the sketch or the
  // scopes runs at exit.
  static Scene& Get() {
    static auto* scene = new Scene();
    return *scene;
  }
};

void BM_SoundBlock(benchmark::State& state) {
  Scene& scene = Scene::Get();
  constexpr int kBlocks = 200;
  double engineSeconds = 0, loopSeconds = 0;
  double sink = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      scene.player.time = b * kSoundBlockDuration;
      ComputeNextBlock(&scene.player);
      // Reading one sample per block into the sink, which is handed to DoNotOptimize at the end,
      // keeps the computed values in use. With 200 blocks the index is simply b.
      sink += scene.block[size_t(b) % kSoundBlockSamples];
    }
    engineSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      const double t0 = b * kSoundBlockDuration;
      for (int i = 0; i < kSoundBlockSamples; ++i) {
        const double t = t0 + i * kSoundSampleStep;
        // This buffer is also the player's values array, so the loop overwrites it between the
        // player's turns.
        scene.values[size_t(i)] = std::clamp(std::sin(1000 * t) * std::cos(3 * t), -1.0, 1.0);
      }
      sink += scene.values[size_t(b) % kSoundBlockSamples];
    }
    loopSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  benchmark::DoNotOptimize(sink);
  // Both totals span all iterations: 10 iterations make 2000 blocks, and 0.02 s over them gives 10
  // microseconds per block.
  const double blocks = double(state.iterations()) * kBlocks;
  state.counters["us_per_block_player"] = engineSeconds / blocks * 1e6;
  state.counters["us_per_block_loop"] = loopSeconds / blocks * 1e6;
  state.counters["ratio"] = loopSeconds > 0 ? engineSeconds / loopSeconds : 0;
}
// The reported time per iteration covers both halves, 400 blocks together; only the counters
// separate them.
BENCHMARK(BM_SoundBlock)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
