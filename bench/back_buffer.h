#pragma once
// A back buffer with a drawing port over it, painted as a view paints: the benches' drawing surface.
#include <QImage>
#include <cstring>

#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/paint_pass.h"
#include "render/view_paint.h"

struct BackBuffer {
  QImage image;
  DrawPort port{};

  BackBuffer(int width, int height) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
    std::memset(static_cast<void*>(&port), 0, sizeof port);
    port.BufferDc = CreateDeviceContext(&image);
    port.BufferBitmap = &image;
    port.BufferRect = {0, 0, width, height};
    port.BackgroundColour = 0xFFFFFF;
    port.LineClipRect = {0, 0, width - 1, height - 1};
  }
  ~BackBuffer() { DeleteDeviceContext(port.BufferDc); }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  // Paints the area of the sketch (the whole buffer without one) as the view does, and clears its dirty
  // rectangle.
  void Paint(Sketch* sketch, const Rect16* area) {
    Rect16 r = area ? *area : Rect16{0, 0, int16_t(image.width() - 1), int16_t(image.height() - 1)};
    PortRect update = {r.left, r.top, r.right + 1, r.bottom + 1};
    BeginViewPaint(area, area ? &update : nullptr, &port);
    PaintDirtyRegion(&port, r, kPaintView, nullptr);
    DrawAllViewLayers(&port);
    EndViewPaint(&port);
    sketch->dirtyRect = kEmptyRect16;
  }
};
