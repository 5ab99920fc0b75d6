// Pastes arbitrary bytes into the formatted-text editor, as UTF-8 markup and as plain text, at carets and
// selections taken from the input, mixed with editor keys, cuts, format changes, Undo and Redo. After every
// step the editor's tree must have sound parent links and caret counts, every tree of its undo history sound
// parent links, and the selection must lie within the tree.
//
// Input: one byte picks the starting text, then steps of four bytes (selection start, selection end, what to
// do, a length) each followed by that many bytes of payload.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "fuzz/fuzz_text.h"
#include "text/editor/editor_commands.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace {

constexpr const char16_t* kStartingTexts[] = {
    u"<0>",
    u"<T'ab cd'>",
    u"<VL<T'ab'><T'cd'><T'ef'>>",
    u"<H<T'a'></<T'?'><T'1'>><+<T'x'><T'2'>><(<T'y'>><R<T'z'>>>",
    u"<SW2<VC<H<T'p'><SS2<T'q'>>><-<T'r'><T's'>>>>",
};

void CheckTree(MfsNode* tree) {
  fuzz::CheckLinks(tree);
  fuzz::CheckCarets(tree);
}

void CheckEditor(MfsEditor* editor) {
  CheckTree(editor->tree);
  if (editor->from < 0 || editor->from > editor->to || editor->to > editor->tree->caretCount) std::abort();
  // The trees of the history are laid out (and their carets counted) only when they come back.
  for (int32_t i = 0; i < editor->undoCount + editor->redoCount; ++i) fuzz::CheckLinks(editor->history[i].tree);
}

void FreeTexts(char* markup, ClipboardTextRecord* texts) {
  std::free(markup);
  std::free(texts->utf8);
  std::free(texts->alternative);
}

void Step(MfsEditor* editor, const uint8_t* step, const uint8_t* payload, size_t length) {
  const int32_t n = editor->tree->caretCount + 1;
  SetEditorSelection(step[0] % n, editor, step[1] % n);
  const uint8_t what = step[2];
  switch (what % 10) {
    case 0:
    case 1:
      PasteIntoEditor(payload, editor, int32_t(length), true);
      break;
    case 2: {
      std::u16string text(length / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(payload[2 * i] | payload[2 * i + 1] << 8);
      PasteIntoEditor(text.data(), editor, int32_t(text.size()), false);
      break;
    }
    case 3: {
      std::u16string text(payload, payload + length);
      InsertPlainText(int32_t(text.size()), text.data(), editor);
      break;
    }
    case 4:
    case 5:
      SwapEditorUndoState(editor, what & 1);
      break;
    case 6: {
      char* markup = nullptr;
      uint32_t markupLength = 0;
      ClipboardTextRecord texts{};
      const bool cut = what & 0x10;
      if (cut ? CutSelectionAsMfs(editor, &markup, &markupLength, &texts)
              : CopySelectionAsMfs(editor, &markup, &markupLength, &texts)) {
        if (!markup || markupLength == 0 || markup[markupLength - 1] != 0) std::abort();
        PasteIntoEditor(markup, editor, int32_t(markupLength), true);
      }
      FreeTexts(markup, &texts);
      break;
    }
    case 7: {
      TextStyle format{};
      format.word[what >> 4 & 7] = int16_t(length % 5);
      ApplyFormatToEditor(&format, editor);
      break;
    }
    case 8:
      HandleEditorKey(editor, 1 + (what >> 3) % 28, what & 4);
      break;
    default:
      HandleEditorKey(editor, kEditorSymbolKey | (what >> 4 | length << 4), 0);
      break;
  }
  CheckEditor(editor);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartTextFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 12)) return 0;
  const std::u16string start = kStartingTexts[data[0] % std::size(kStartingTexts)];
  MfsNode* tree = nullptr;
  if (ParseMfs(nullptr, &tree, start.data(), int32_t(start.size())) != 0 || !tree) std::abort();
  MfsDrawContext context = MakeMfsDrawContext(&fuzz::TheTextSurface().port, nullptr, 0, 0);
  LayoutMfsTree(tree, &context);
  const Rect16 box = {10, 10, int16_t(10 + tree->width), int16_t(10 + tree->ascent + tree->descent)};
  MfsEditor* editor = OpenMfsEditor(tree, &context, box, nullptr);
  if (!editor) std::abort();
  size_t at = 1;
  for (int steps = 0; at + 4 <= size && steps < 48; ++steps) {
    const uint8_t* step = data + at;
    const size_t length = std::min<size_t>(step[3], size - at - 4);
    Step(editor, step, data + at + 4, length);
    at += 4 + length;
  }
  // Everything undone and redone again.
  while (SwapEditorUndoState(editor, 0)) CheckEditor(editor);
  while (SwapEditorUndoState(editor, 1)) CheckEditor(editor);
  DrawEditor(editor);
  FreeMfsNode(CloseMfsEditor(editor, 1));
  return 0;
}
