// Layout of a 1,000-line paragraph whose lines are rows with fractions: a full layout of the whole tree
// against laying it out again after one line's text changed. Only the edited line's path is visited the
// second time, so it should cost a small fraction of the first; both run in one program.
#include <benchmark/benchmark.h>

#include <QImage>
#include <string>

#include "bench/gui_benchmarks.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "text/mfs_layout.h"
#include "text/mfs_markup.h"
#include "text/mfs_node.h"
#include "text/text_runs.h"

namespace {

constexpr int kLines = 1000;

MfsNode* BuildParagraph() {
  std::u16string markup = u"<VL";
  for (int i = 0; i < kLines; ++i) {
    std::u16string n = u"line " + std::u16string(1, char16_t(u'0' + i % 10));
    markup += u"<H<T'" + n + u": x = '></<T'a + 1'><T'b - 2'>><T' + '></<T'1'><+<T'y'><T'2'>>><T' end'>>";
  }
  markup += u">";
  MfsNode* tree = nullptr;
  ParseMfs(nullptr, &tree, markup.data(), int32_t(markup.size()));
  return tree;
}

struct Surface {
  QImage image{64, 64, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  Surface() { InitDrawPort(&port, dc); }
  ~Surface() {
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
  }
};

void BM_FullLayout(benchmark::State& state) {
  Surface surface;
  TextStyle style{};
  style.word[kStyleSize] = 12;
  MfsNode* tree = BuildParagraph();
  for (auto _ : state) {
    MarkMfsSubtreeDirty(tree);
    MfsDrawContext context = MakeMfsDrawContext(&surface.port, &style, 0, 0);
    LayoutMfsTree(tree, &context);
    benchmark::DoNotOptimize(tree->width);
  }
  FreeMfsNode(tree);
}

void BM_LayoutAfterEditingOneLine(benchmark::State& state) {
  Surface surface;
  TextStyle style{};
  style.word[kStyleSize] = 12;
  MfsNode* tree = BuildParagraph();
  MfsDrawContext context = MakeMfsDrawContext(&surface.port, &style, 0, 0);
  LayoutMfsTree(tree, &context);
  MfsNode* line = tree->firstChild;
  for (int i = 0; i < kLines / 2; ++i) line = line->nextSibling;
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
