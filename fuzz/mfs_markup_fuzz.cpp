// Feeds arbitrary bytes to the markup reader as Windows-1252, UTF-8 and UTF-16 text, then checks what it
// built: the writer's count pass equals what it writes, markup written from a parsed tree reads back into
// a tree that writes the same markup, and normalising, copying and freeing the tree run clean. Each tree
// is also laid out and drawn as read, normalised, and re-flowed at a wrap width, on a text device of fixed
// metrics of its own. Then the caret walks run at carets drawn from the input (locate, insert, delete,
// split, restyle, and the reading walks), checking parent links and caret counts after each.
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_query.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"

namespace {

using fuzz::CheckCarets;
using fuzz::CheckLinks;

DrawPort& ThePort() { return fuzz::TheTextSurface().port; }

// Lays the tree out and draws it, twice with a clip; the caret count of the root must agree with a
// recount.
void LayOutAndDraw(MfsNode* tree, int16_t size) {
  TextStyle style{};
  style.word[kStyleSize] = size;
  MfsDrawContext context = MakeMfsDrawContext(&ThePort(), &style, 5, 20);
  LayoutMfsTree(tree, &context);
  int32_t carets = tree->caretCount;
  MarkMfsSubtreeDirty(tree);
  RecountMfsCarets(tree);
  if (tree->caretCount != carets) std::abort();
  DrawMfsTree(tree, &context, nullptr);
  Rect16 clip = {0, 0, 16, 16};
  DrawMfsTree(tree, &context, &clip);
}

// Runs the caret walks at carets taken from the input; returns the tree that stands at the end.
MfsNode* WalkCarets(MfsNode* tree, const uint8_t* data, size_t size) {
  TextStyle style{};
  MfsDrawContext context = MakeMfsDrawContext(&ThePort(), &style, 3, 17);
  LayoutMfsTree(tree, &context);
  for (size_t k = 0; k + 2 < size && k < 24; k += 3) {
    int32_t count = tree->caretCount + 1;
    int32_t a = data[k] % count, b = data[k + 1] % count;
    int32_t from = std::min(a, b), to = std::max(a, b);
    switch (data[k + 2] % 7) {
      case 0: {
        MfsNode* leaf = nullptr;
        int32_t atStart = 0;
        LocateCaret(&tree, a, &context, &leaf, &atStart);
        break;
      }
      case 1:
        InsertAtCaret(&tree, a, &context, NewTextNode(nullptr, u"x y", 3), data[k + 2] & 8);
        break;
      case 2: {
        MfsNode* removed = nullptr;
        MfsNode* replacement = data[k + 2] & 8 ? NewSymbolNode(nullptr, 97) : nullptr;
        DeleteCaretRange(&tree, &from, &to, &context, replacement, &removed);
        if (removed) CheckLinks(removed);
        FreeMfsNode(removed);
        tree = NormalizeMfsTree(tree, &style);
        break;
      }
      case 3:
        SplitAtCaret(&tree, a, &context);
        break;
      case 4: {
        TextStyle bold{};
        bold.word[kStyleWeight] = 2;
        bold.word[kStyleRed] = int16_t(data[k] + 1);
        ApplyStyleToRange(&tree, &context, from, to, &bold);
        break;
      }
      case 5: {
        int32_t x0, y0, x1, y1, start, end, caret;
        CaretRectangle(tree, &context, a, &x0, &y0, &x1, &y1);
        WordExtent(&start, a, tree, &context, &end, data[k] & 1);
        HitTestMfs(tree, &context, data[k] - 20, data[k + 1] - 60, &caret);
        HighlightMfsRange(&context, tree, from, to, data[k] & 2);
        TextStyle common;
        GetStyleOfRange(tree, &common, &context, from, to, data[k] & 1);
        break;
      }
      default:
        SetAlignmentOfRange(data[k] % 3, &context, tree, from, to);
        break;
    }
    CheckLinks(tree);
    LayoutMfsTree(tree, &context);
    CheckCarets(tree);
  }
  return tree;
}

// Levels of the tree, choice alternatives one level below their choice, as the markup written from it nests.
int TreeHeight(const MfsNode* tree) {
  int height = 0;
  std::vector<std::pair<const MfsNode*, int>> pending{{tree, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > height) height = depth;
    for (const MfsNode* child = node->firstChild; child; child = child->nextSibling)
      pending.emplace_back(child, depth + 1);
    if (node->type == kMfsChoice) {
      for (int32_t i = 1; i <= CountChoiceAlternatives(node); ++i) {
        if (const MfsNode* alternative = ChoiceAlternativeAt(node, i)) pending.emplace_back(alternative, depth + 1);
      }
    }
  }
  return height;
}

// Writes the tree counting first; aborts when the two passes disagree or the writer passes its count.
std::string WriteChecked(const MfsNode* tree, uint16_t flags, EncodingIndex encoding) {
  MfsWriteOptions options{nullptr, nullptr, flags, encoding};
  int32_t count = WriteMfs(tree, nullptr, &options);
  size_t width = encoding == kEncodingUtf16 && !(flags & kMfsWritePlainText) ? 2 : 1;
  std::string buffer(static_cast<size_t>(count) * width + 4, '\x5A');
  if (WriteMfs(tree, buffer.data(), &options) != count) std::abort();
  if (buffer.compare(buffer.size() - 4, 4, "\x5A\x5A\x5A\x5A") != 0) std::abort();
  buffer.resize(buffer.size() - 4);
  return buffer;
}

MfsNode* ParseChecked(const void* text, int32_t length, EncodingIndex encoding, uint16_t flags, ResultCode* result) {
  MfsParseOptions options{nullptr, nullptr, encoding, 0, flags};
  MfsNode* tree = reinterpret_cast<MfsNode*>(1);
  *result = ParseMfs(&options, &tree, text, length);
  if ((*result >= kMfsParseNoMemory) != (tree == nullptr)) std::abort();
  return tree;
}

void Exercise(const void* text, int32_t length, EncodingIndex encoding, uint16_t parseFlags, const uint8_t* data,
              size_t size) {
  ResultCode result = 0;
  MfsNode* tree = ParseChecked(text, length, encoding, parseFlags, &result);
  if (!tree) return;
  int width = encoding == kEncodingUtf16 ? 2 : 1;

  // Markup written from the tree reads back into a tree that writes the same markup.
  for (uint16_t flags : {uint16_t{0}, kMfsWriteQuoteTexts}) {
    std::string written = WriteChecked(tree, flags, encoding);
    ResultCode again = 0;
    MfsNode* reread =
        ParseChecked(written.data(), static_cast<int32_t>(written.size() / width), encoding, parseFlags, &again);
    if (!reread) {
      if (again != kMfsParseSyntaxError || TreeHeight(tree) <= kMfsMaxNesting) std::abort();
      continue;
    }
    if (WriteChecked(reread, flags, encoding) != written) std::abort();
    FreeMfsNode(reread);
  }
  for (uint16_t flags : {0x01, 0x1E, 0xC5, 0x0C}) {
    WriteChecked(tree, flags, encoding);
    WriteChecked(tree, flags, kEncodingUtf8);
    WriteChecked(tree, flags, kEncodingUtf16);
  }

  MfsNode* copy = CopyMfsTree(tree);
  if (!copy || WriteChecked(copy, 0, kEncodingUtf16) != WriteChecked(tree, 0, kEncodingUtf16)) std::abort();
  LayOutAndDraw(tree, 12);
  tree = NormalizeMfsTree(tree, nullptr);
  RecountMfsCarets(tree);
  LayOutAndDraw(tree, static_cast<int16_t>(length));
  if (SetParagraphWrap(&tree, length & 1, 1 + length % 97)) {
    LayOutAndDraw(tree, 12);
    SetParagraphWrap(&tree, 0, 200);
    LayOutAndDraw(tree, 12);
    if (length & 2) {
      UnwrapParagraph(&tree);
    } else {
      FlattenParagraph(&tree);
    }
    LayOutAndDraw(tree, 12);
  }
  tree = WalkCarets(tree, data, size);
  WriteChecked(tree, kMfsWriteQuoteTexts, encoding);
  WriteChecked(tree, kMfsWritePlainText, encoding);
  MfsNode* normalCopy = CopyMfsTree(tree);
  FreeMfsNode(normalCopy);
  FreeMfsNode(copy);
  FreeMfsNode(tree);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::StartTextFuzzing(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 14)) return 0;
  auto parseFlags = static_cast<uint16_t>(size % 4);
  Exercise(data, static_cast<int32_t>(size), kEncodingWindowsLatin, parseFlags, data, size);
  Exercise(data, static_cast<int32_t>(size), kEncodingUtf8, parseFlags, data, size);
  std::vector<char16_t> wide(size / 2 + 1);
  if (size >= 2) std::memcpy(wide.data(), data, size / 2 * 2);
  Exercise(wide.data(), static_cast<int32_t>(size / 2), kEncodingUtf16, parseFlags, data, size);
  return 0;
}
