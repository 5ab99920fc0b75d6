#pragma once
// What the formatted-text harnesses share: their start with a text device of fixed metrics, a small surface
// to draw on, and the checks of a tree's parent links and caret counts.
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <vector>

#include "platform/device_context.h"
#include "platform/text_device.h"
#include "render/draw_port.h"
#include "text/mfs/mfs_node.h"

namespace fuzz {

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
struct TextSurface {
  QImage image{32, 32, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  TextSurface() { InitDrawPort(&port, dc); }
};

inline TextSurface& TheTextSurface() {
  static TextSurface* surface = new TextSurface;
  return *surface;
}

// The start of a formatted-text harness: an offscreen application for images and fonts, kept to the end of
// the process, and the fixed text device installed.
inline void StartTextFuzzing(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  new QGuiApplication(*argc, *argv);
  static FixedTextDevice device;
  SetTextDevice(&device);
}

// Every child names its parent, and the root none.
inline void CheckLinks(const MfsNode* tree) {
  if (tree->parent) std::abort();
  std::vector<const MfsNode*> pending{tree};
  while (!pending.empty()) {
    const MfsNode* node = pending.back();
    pending.pop_back();
    for (const MfsNode* child = node->firstChild; child; child = child->nextSibling) {
      if (child->parent != node) std::abort();
      pending.push_back(child);
    }
  }
}

// The root's caret count agrees with a recount of the whole tree.
inline void CheckCarets(MfsNode* tree) {
  int32_t carets = tree->caretCount;
  MarkMfsSubtreeDirty(tree);
  RecountMfsCarets(tree);
  if (tree->caretCount != carets) std::abort();
}

}  // namespace fuzz
