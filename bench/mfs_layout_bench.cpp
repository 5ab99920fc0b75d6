// Layout of a 1,000-line paragraph whose lines are rows with fractions: a full layout of the whole tree
// against laying it out again after one line's text changed. Only the edited line's path is visited the
// second time, so it should cost a small fraction of the first; both run in one program.
#include <benchmark/benchmark.h>

#include "bench/bench_captions.h"
#include "bench/gui_benchmarks.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace {

void BM_FullLayout(benchmark::State& state) {
  BenchTextSurface surface;
  TextStyle style{};
  style.word[kStyleSize] = 12;
  MfsNode* tree = BuildBenchCaption();
  for (auto _ : state) {
    MarkMfsSubtreeDirty(tree);
    MfsDrawContext context = MakeMfsDrawContext(&surface.port, &style, 0, 0);
    LayoutMfsTree(tree, &context);
    benchmark::DoNotOptimize(tree->width);
  }
  FreeMfsNode(tree);
}

void BM_LayoutAfterEditingOneLine(benchmark::State& state) {
  BenchTextSurface surface;
  TextStyle style{};
  style.word[kStyleSize] = 12;
  MfsNode* tree = BuildBenchCaption();
  MfsDrawContext context = MakeMfsDrawContext(&surface.port, &style, 0, 0);
  LayoutMfsTree(tree, &context);
  MfsNode* line = tree->firstChild;
  for (int i = 0; i < kBenchCaptionLines / 2; ++i) line = line->nextSibling;
  MfsNode* run = line->firstChild;
  bool longer = false;
  for (auto _ : state) {
    longer = !longer;
    SetTextNodeText(run, longer ? u"edited line: x = " : u"line 5: x = ", longer ? 17 : 12);
    MfsDrawContext again = MakeMfsDrawContext(&surface.port, &style, 0, 0);
    LayoutMfsTree(tree, &again);
    benchmark::DoNotOptimize(tree->width);
  }
  FreeMfsNode(tree);
}

BENCHMARK(BM_FullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAfterEditingOneLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
