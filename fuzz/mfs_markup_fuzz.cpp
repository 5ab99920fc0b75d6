// Feeds arbitrary bytes to the markup reader as Windows-1252, UTF-8 and UTF-16 text, then checks what it
// built: the writer's count pass equals what it writes, markup written from a parsed tree reads back into
// a tree that writes the same markup, and normalising, copying and freeing the tree run clean. Each tree
// is also laid out and drawn as read, normalised, and re-flowed at a wrap width, on a text device of fixed
// metrics of its own.
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_context.h"
#include "platform/text_device.h"
#include "render/draw_port.h"
#include "text/choice_nodes.h"
#include "text/mfs_layout.h"
#include "text/mfs_markup.h"
#include "text/mfs_node.h"
#include "text/mfs_normalize.h"
#include "text/paragraph_layout.h"
#include "text/paragraphs.h"

namespace {

// Every character advances 7 pixels; every font has ascent 11, descent 3.
class FixedTextDevice : public TextDevice {
 public:
  bool GetTextMetrics(DeviceContext* dc, FontMetricsInfo* metrics) override {
    if (!dc || !metrics) return false;
    *metrics = {14, 11, 3, 2, 7};
    return true;
  }
  bool MeasureText(DeviceContext* dc, const char16_t*, int length, int* width, int* height) override {
    if (!dc) return false;
    if (width) *width = 7 * length;
    if (height) *height = 14;
    return true;
  }
  bool MeasureTextFit(DeviceContext* dc, const char16_t*, int length, int maxExtent, int* fit, int* extents) override {
    if (!dc) return false;
    int fitting = 0;
    for (int i = 0; i < length; ++i) {
      if (extents) extents[i] = 7 * (i + 1);
      if (7 * (i + 1) <= maxExtent) fitting = i + 1;
    }
    if (fit) *fit = fitting;
    return true;
  }
  bool HasGlyph(DeviceContext*, char32_t) override { return true; }
  void DrawText(DeviceContext*, int, int, const char16_t*, int) override {}
};

// A small surface to draw on, made once and kept to the end of the process (the device contexts outlive
// static objects).
struct Surface {
  QImage image{32, 32, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  Surface() { InitDrawPort(&port, dc); }
};

Surface& TheSurface() {
  static Surface* surface = new Surface;
  return *surface;
}

// Lays the tree out and draws it, twice with a clip; the caret count of the root must agree with a
// recount.
void LayOutAndDraw(MfsNode* tree, int16_t size) {
  TextStyle style{};
  style.word[kStyleSize] = size;
  MfsDrawContext context = MakeMfsDrawContext(&TheSurface().port, &style, 5, 20);
  LayoutMfsTree(tree, &context);
  int32_t carets = tree->caretCount;
  MarkMfsSubtreeDirty(tree);
  RecountMfsCarets(tree);
  if (tree->caretCount != carets) std::abort();
  DrawMfsTree(tree, &context, nullptr);
  Rect16 clip = {0, 0, 16, 16};
  DrawMfsTree(tree, &context, &clip);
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

void Exercise(const void* text, int32_t length, EncodingIndex encoding, uint16_t parseFlags) {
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
  WriteChecked(tree, kMfsWriteQuoteTexts, encoding);
  WriteChecked(tree, kMfsWritePlainText, encoding);
  MfsNode* normalCopy = CopyMfsTree(tree);
  FreeMfsNode(normalCopy);
  FreeMfsNode(copy);
  FreeMfsNode(tree);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  new QGuiApplication(*argc, *argv);  // kept to the end of the process
  static FixedTextDevice device;
  SetTextDevice(&device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 14)) return 0;
  auto parseFlags = static_cast<uint16_t>(size % 4);
  Exercise(data, static_cast<int32_t>(size), kEncodingWindowsLatin, parseFlags);
  Exercise(data, static_cast<int32_t>(size), kEncodingUtf8, parseFlags);
  std::vector<char16_t> wide(size / 2 + 1);
  if (size >= 2) std::memcpy(wide.data(), data, size / 2 * 2);
  Exercise(wide.data(), static_cast<int32_t>(size / 2), kEncodingUtf16, parseFlags);
  return 0;
}
