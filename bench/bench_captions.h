#pragma once
// What the formatted-text benches share: a 1,000-line paragraph whose lines are rows with fractions and
// scripts, and a small image with a drawing port to measure and draw on.
#include <QImage>
#include <string>

#include "platform/device_context.h"
#include "render/draw_port.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

constexpr int kBenchCaptionLines = 1000;

inline MfsNode* BuildBenchCaption() {
  std::u16string markup = u"<VL";
  for (int i = 0; i < kBenchCaptionLines; ++i) {
    std::u16string n = u"line " + std::u16string(1, char16_t(u'0' + i % 10));
    markup += u"<H<T'" + n + u": x = '></<T'a + 1'><T'b - 2'>><T' + '></<T'1'><+<T'y'><T'2'>>><T' end'>>";
  }
  markup += u">";
  MfsNode* tree = nullptr;
  ParseMfs(nullptr, &tree, markup.data(), int32_t(markup.size()));
  return tree;
}

struct BenchTextSurface {
  QImage image{400, 200, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  BenchTextSurface() { InitDrawPort(&port, dc); }
  ~BenchTextSurface() {
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
  }
  BenchTextSurface(const BenchTextSurface&) = delete;
  BenchTextSurface& operator=(const BenchTextSurface&) = delete;
};
