// The editor and the clipboard: the selection as UTF-8 markup and two plain texts, cutting it, and pasting
// markup or plain text.
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/text_encodings.h"
#include "text/editor/editor_commands.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_query.h"

namespace {

// The tree written with the flags in UTF-8 into a new zero-terminated block; its length counts the zero.
char* WriteUtf8(const MfsNode* tree, uint16_t flags, uint32_t* length) {
  MfsWriteOptions options{nullptr, nullptr, flags, kEncodingUtf8};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  if (count < 0) return nullptr;
  auto* block = static_cast<char*>(EngineAlloc(size_t(count) + 1, 0));
  if (!block) return nullptr;
  const int32_t written = count > 0 ? WriteMfs(tree, block, &options) : 0;
  if (written != count) {
    std::free(block);
    return nullptr;
  }
  block[count] = 0;
  *length = uint32_t(count) + 1;
  return block;
}

// The selected range of a copy of the tree, normalised, after the owner's copy filter; null when there is
// nothing to give or it could not be made.
MfsNode* ExtractSelection(MfsEditor* editor) {
  MfsNode* copy = CopyMfsTree(editor->tree);
  if (!copy) return nullptr;
  LayoutMfsTree(copy, &editor->context);
  copy = NormalizeMfsTree(copy, &editor->context.text.Style);
  LayoutMfsTree(copy, &editor->context);
  int32_t from = editor->from, to = editor->to;
  MfsNode* extracted = nullptr;
  const int done = DeleteCaretRange(&copy, &from, &to, &editor->context, nullptr, &extracted);
  FreeMfsNode(copy);
  if (!done || !extracted) {
    FreeMfsNode(extracted);
    return nullptr;
  }
  if (editor->callbacks.copyFilter && !editor->callbacks.copyFilter(editor, &extracted)) {
    FreeMfsNode(extracted);
    return nullptr;
  }
  if (!extracted) return nullptr;
  RecountMfsCarets(extracted);
  if (extracted->caretCount <= 0) {
    FreeMfsNode(extracted);
    return nullptr;
  }
  return extracted;
}

// Makes the three texts; false (nothing kept) on failure.
bool ExportSelectionAsMfs(MfsEditor* editor, char** markup, uint32_t* markupLength, ClipboardTextRecord* texts) {
  MfsNode* extracted = ExtractSelection(editor);
  if (!extracted) return false;
  uint32_t lengths[3] = {};
  char* made[3] = {WriteUtf8(extracted, kMfsWriteQuoteTexts, &lengths[0]),
                   WriteUtf8(extracted, kMfsWritePlainText, &lengths[1]),
                   WriteUtf8(extracted, kMfsWritePlainText | kMfsWriteAsciiSymbols, &lengths[2])};
  FreeMfsNode(extracted);
  if (!made[0] || !made[1] || !made[2]) {
    for (char* block : made) std::free(block);
    return false;
  }
  *markup = made[0];
  *markupLength = lengths[0];
  texts->utf8 = made[1];
  texts->utf8Length = lengths[1];
  texts->alternative = made[2];
  texts->alternativeLength = lengths[2];
  return true;
}

bool ClearOutputs(MfsEditor* editor, char** markup, uint32_t* markupLength, ClipboardTextRecord* texts) {
  if (!editor || !editor->tree || !markup || !markupLength || !texts) return false;
  *markup = nullptr;
  *markupLength = 0;
  *texts = {};
  return editor->from < editor->to;
}

}  // namespace

bool CopySelectionAsMfs(MfsEditor* editor, char** markup, uint32_t* markupLength, ClipboardTextRecord* texts) {
  if (!ClearOutputs(editor, markup, markupLength, texts)) return false;
  if (ExportSelectionAsMfs(editor, markup, markupLength, texts)) return true;
  EditorBeep();
  return false;
}

bool CutSelectionAsMfs(MfsEditor* editor, char** markup, uint32_t* markupLength, ClipboardTextRecord* texts) {
  if (!ClearOutputs(editor, markup, markupLength, texts)) return false;
  // The range goes only once its texts are made: a refused or failed copy leaves the text as it was.
  if (!ExportSelectionAsMfs(editor, markup, markupLength, texts)) {
    EditorBeep();
    return false;
  }
  int32_t from = editor->from, to = editor->to;
  DeleteEditorRange(&to, editor, &from);
  return true;
}

bool PasteIntoEditor(const void* text, MfsEditor* editor, int32_t count, bool isMarkup) {
  if (!editor || !editor->tree) return false;
  bool pasted = false;
  if (text && count > 0) {
    if (isMarkup) {
      MfsParseOptions options{nullptr, nullptr, kEncodingUtf8, 0, 0};
      MfsNode* tree = nullptr;
      ResultCode result = ParseMfs(&options, &tree, text, count);
      const EncodingIndex fallback = DefaultEncodingIndex();
      if (result == kMfsParseSyntaxError && fallback != kEncodingUtf8 && fallback != kEncodingUtf16) {
        options = {nullptr, nullptr, fallback, 0, 0};
        result = ParseMfs(&options, &tree, text, count);
      }
      if (tree) {
        if (!editor->callbacks.pasteFilter || editor->callbacks.pasteFilter(editor, &tree)) {
          pasted = PasteTreeIntoEditor(tree, editor);
        } else {
          FreeMfsNode(tree);
        }
      }
    } else {
      bool failed = false;
      pasted = InsertTextSegments(count, static_cast<const char16_t*>(text), editor, &failed);
    }
  }
  AnnounceEditorFormat(editor);
  if (!pasted) EditorBeep();
  return pasted;
}
