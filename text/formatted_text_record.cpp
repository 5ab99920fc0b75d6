/*
 * Builds the table of operations by which drawing code parses, edits, lays out, draws and frees
 * formatted-text trees. Markup may hold two numbered slots, and parsing returns pointers to their
 * nodes beside the tree, so a slot's text can be changed later without parsing again. Those
 * pointers lead into the tree and are good only until it is freed.
 */
#include "text/formatted_text_record.h"

#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace {

constexpr int kSlotCount = 2;

struct SlotParse {
  MfsParseOptions options;  // first: the callback gets the options' address
  MfsNode** filled;
};

// `%[n<content>]` (the code is what the brackets hold): the content element, remembered as slot n; the
// parser links it under the parent.
ResultCode SlotCallback(MfsNode** node, const void* code, int32_t length, MfsNode*, MfsParseOptions* options) {
  auto* parse = reinterpret_cast<SlotParse*>(options);
  const char* text = static_cast<const char*>(code);
  *node = nullptr;
  // The shortest slot is a digit and one byte of content: "0x" fills slot 0 with x, while "0"
  // alone or "2x" is a syntax error.
  if (length < 2 || text[0] < '0' || text[0] >= '0' + kSlotCount) return kMfsParseSyntaxError;
  MfsParseOptions inner = kMfsParse8Bit;
  MfsNode* content = nullptr;
  const ResultCode result = ParseMfs(&inner, &content, text + 1, length - 1);
  // A result below kMfsParseNoMemory is accepted if a node came out of it; no node at all counts
  // as a syntax error.
  if (result >= kMfsParseNoMemory || !content) return result >= kMfsParseNoMemory ? result : kMfsParseSyntaxError;
  parse->filled[text[0] - '0'] = content;
  *node = content;
  return kMfsParseOk;
}

MfsNode* ParseWithSlots(const char* markup, int32_t length, MfsNode** filled) {
  SlotParse parse{kMfsParse8Bit, filled};
  parse.options.parameter = SlotCallback;
  for (int i = 0; i < kSlotCount; ++i) filled[i] = nullptr;
  MfsNode* tree = nullptr;
  const ResultCode result = ParseMfs(&parse.options, &tree, markup, length);
  if (result >= kMfsParseNoMemory || !tree) {
    // A slot may have been filled before the parse failed, so the pointers are cleared again and
    // the caller gets none without a tree.
    for (int i = 0; i < kSlotCount; ++i) filled[i] = nullptr;
    return nullptr;
  }
  return tree;
}

void LayoutTree(MfsNode* tree, DrawPort* port, const TextStyle* style, TextTreeBox* box) {
  *box = {};
  if (!tree) return;
  MfsDrawContext context = MakeMfsDrawContext(port, style, 0, 0);
  LayoutMfsTree(tree, &context);
  *box = {tree->width, tree->ascent, tree->descent};
}

void DrawTree(MfsNode* tree, DrawPort* port, const TextStyle* style, int32_t x, int32_t y, float opacity) {
  if (!tree) return;
  MfsDrawContext context = MakeMfsDrawContext(port, style, x, y);
  context.text.Opacity = opacity;
  DrawMfsTree(tree, &context, nullptr);
}

}  // namespace

FormattedTextOps FormattedTextRecord() {
  FormattedTextOps ops{};
  ops.ParseWithSlots = ParseWithSlots;
  ops.SetSlotText = [](MfsNode* node, const char* bytes, int32_t count) {
    return node && SetTextNodeTextA(node, bytes, count) ? 1 : 0;
  };
  ops.MarkTreeDirty = [](MfsNode* tree) {
    if (tree) MarkMfsSubtreeDirty(tree);
  };
  ops.LayoutTree = LayoutTree;
  ops.DrawTree = DrawTree;
  ops.FreeTree = FreeMfsNode;
  return ops;
}
