// One keystroke into a 1,000-line caption open in the editor (insert, normalise, lay out, draw the edited line)
// against laying the whole caption out, in one program. A keystroke visits only the edited line's path, so it
// should cost a small fraction of the full layout. Keystrokes alternate between typing a character and
// deleting it again, so that the caption stays the same size. The first keystroke after a caret move also
// keeps an undo copy of the whole caption; it is measured on its own.
#include <benchmark/benchmark.h>

#include "bench/bench_captions.h"
#include "bench/gui_benchmarks.h"
#include "text/editor/editor_commands.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

namespace {

MfsDrawContext CaptionContext(BenchTextSurface* surface) {
  static const TextStyle style = [] {
    TextStyle s{};
    s.word[kStyleSize] = 12;
    return s;
  }();
  return MakeMfsDrawContext(&surface->port, &style, 0, 0);
}

void BM_FullLayout(benchmark::State& state) {
  BenchTextSurface surface;
  MfsNode* tree = BuildBenchCaption();
  for (auto _ : state) {
    MarkMfsSubtreeDirty(tree);
    MfsDrawContext context = CaptionContext(&surface);
    LayoutMfsTree(tree, &context);
    benchmark::DoNotOptimize(tree->width);
  }
  FreeMfsNode(tree);
}

// An editor over the caption, laid out, with the caret after "line 5" of the middle line and the view's clip
// around that line.
MfsEditor* OpenAtMiddleLine(BenchTextSurface* surface) {
  MfsNode* tree = BuildBenchCaption();
  MfsDrawContext context = CaptionContext(surface);
  LayoutMfsTree(tree, &context);
  const Rect16 box = {0, 0, int16_t(tree->width), int16_t(tree->ascent + tree->descent)};
  MfsEditor* editor = OpenMfsEditor(tree, &context, box, nullptr);
  MfsNode* line = editor->tree->firstChild;
  for (int i = 0; i < kBenchCaptionLines / 2; ++i) line = line->nextSibling;
  const int32_t caret = CaretOfNode(line) + 6;
  SetEditorSelection(caret, editor, caret);
  Rect16 lineBox{};
  NodeBoxInRoot(line, &lineBox);
  editor->context.hasClip = 1;
  editor->context.clip = {lineBox.left, int16_t(editor->context.text.Y + lineBox.top), lineBox.right,
                          int16_t(editor->context.text.Y + lineBox.bottom)};
  return editor;
}

void Keystroke(MfsEditor* editor, bool typing) {
  if (typing) {
    const char16_t x = u'x';
    InsertPlainText(1, &x, editor);
  } else {
    HandleEditorKey(editor, kEditorKeyBackspace, 0);
  }
  DrawEditor(editor);
}

void BM_Keystroke(benchmark::State& state) {
  BenchTextSurface surface;
  MfsEditor* editor = OpenAtMiddleLine(&surface);
  bool typing = true;
  for (auto _ : state) {
    Keystroke(editor, typing);
    typing = !typing;
    benchmark::DoNotOptimize(editor->tree->width);
  }
  FreeMfsNode(CloseMfsEditor(editor, 1));
}

void BM_FirstKeystrokeAfterACaretMove(benchmark::State& state) {
  BenchTextSurface surface;
  MfsEditor* editor = OpenAtMiddleLine(&surface);
  bool typing = true;
  for (auto _ : state) {
    // The caret moves away and back (no drawing of the view): the keystroke begins a new undo step.
    const int32_t caret = editor->from;
    SetEditorSelection(caret - 1, editor, caret - 1);
    SetEditorSelection(caret, editor, caret);
    Keystroke(editor, typing);
    typing = !typing;
    benchmark::DoNotOptimize(editor->tree->width);
  }
  FreeMfsNode(CloseMfsEditor(editor, 1));
}

BENCHMARK(BM_FullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstKeystrokeAfterACaretMove)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
