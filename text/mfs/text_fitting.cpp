/*
 * Derives a wrap width from the area a laid-out text covers, wraps the text there, and parses
 * templates in which a letter stands for a ready-made node. Wrapping keeps a fixed order: set the
 * width, lay out, normalise, narrow the paragraph, then lay out again if the tree is dirty. Either
 * step may replace the root, so callers must go on with *tree.
 */
#include "text/mfs/text_fitting.h"

#include <cmath>
#include <cstring>

#include "text/mfs/mfs_normalize.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"

int32_t AspectWrapWidth(const MfsNode* root) {
  int32_t area = int32_t(uint32_t(root->ascent + root->descent) * uint32_t(root->width));
  float k = root->caretCount > 400 ? 4.0f : 5.0f;
  float a = float(area);
  // A box of area a and ratio k is sqrt(a / k) high and k times as wide: 50000 at k = 5 gives 100
  // by 500.
  return a > 0 ? int32_t(std::sqrt(a / k) * k + 0.5f) : 0;
}

void WrapTextToAspect(MfsDrawContext* context, MfsNode** tree) {
  if (!tree || !*tree) return;
  if ((*tree)->layoutState != kMfsClean) LayoutMfsTree(*tree, context);
  WrapTextToWidth(tree, context, AspectWrapWidth(*tree));
}

void WrapTextToWidth(MfsNode** tree, MfsDrawContext* context, int32_t width) {
  if (!tree || !*tree) return;
  // Width 0 would turn wrapping off in SetParagraphWrap, and AspectWrapWidth returns 0 for an
  // empty area.
  if (width == 0) width = 1;
  SetParagraphWrap(tree, 1, width);
  LayoutMfsTree(*tree, context);
  *tree = NormalizeMfsTree(*tree, &context->text.Style);
  UnwrapParagraphShift(*tree, context, false);
  if ((*tree)->layoutState != kMfsClean) LayoutMfsTree(*tree, context);
}

ResultCode NodeArgumentCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options) {
  *node = nullptr;
  auto* record = reinterpret_cast<NodeArgumentRecord*>(options);
  if (length != 1) return kMfsParseSyntaxError;
  int character = options->encoding == kEncodingUtf16 ? int(*static_cast<const char16_t*>(code))
                                                      : int(*static_cast<const signed char*>(code));
  int i = character - 'A';
  if (i < 0 || i >= record->nodeCount) return kMfsParseSyntaxError;
  if (MfsNode* prepared = record->nodes[i]) {
    record->nodes[i] = nullptr;
    AppendMfsChild(parent, prepared);
    *node = prepared;
    return kMfsParseOk;
  }
  *node = NewMfsNode(kMfsPlaceholder, parent, 0);
  return *node ? kMfsParseOk : kMfsParseNoMemory;
}

MfsNode* ParseTemplateWithNode(const char* markup, MfsNode** node) {
  NodeArgumentRecord record{};
  record.options = {NodeArgumentCallback, nullptr, kEncodingWindowsLatin, 0, 0};
  record.nodes = node;
  record.nodeCount = 1;
  MfsNode* tree = nullptr;
  ResultCode result = ParseMfs(&record.options, &tree, markup, int32_t(std::strlen(markup)));
  if (result != kMfsParseOk) {
    FreeMfsNode(tree);
    tree = nullptr;
  }
  // The callback clears *node when the template takes it, so a node still here belongs to no tree.
  if (node && *node) {
    FreeMfsNode(*node);
    *node = nullptr;
  }
  return tree;
}
