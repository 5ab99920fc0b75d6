#include "platform/graphics_context.h"

#include <QPainter>
#include <new>

#include "platform/device_context.h"

struct GraphicsContext {
  DeviceContext* dc;
  bool lent;
  int pageUnit;
  int smoothing;
};

GraphicsStatus GraphicsFromDc(DeviceContext* dc, GraphicsContext** graphics) {
  if (!graphics) return kGraphicsInvalidParameter;
  *graphics = nullptr;
  if (!dc) return kGraphicsInvalidParameter;
  *graphics = new (std::nothrow) GraphicsContext{dc, false, kUnitPixel, 0};
  return *graphics ? kGraphicsOk : kGraphicsOutOfMemory;
}

GraphicsStatus DeleteGraphics(GraphicsContext* graphics) {
  if (!graphics) return kGraphicsInvalidParameter;
  delete graphics;
  return kGraphicsOk;
}

GraphicsStatus GraphicsGetDc(GraphicsContext* graphics, DeviceContext** dc) {
  if (!graphics || !dc) return kGraphicsInvalidParameter;
  if (graphics->lent) {
    *dc = nullptr;
    return kGraphicsObjectBusy;
  }
  graphics->lent = true;
  *dc = graphics->dc;
  return kGraphicsOk;
}

GraphicsStatus GraphicsReleaseDc(GraphicsContext* graphics, DeviceContext* dc) {
  if (!graphics || !graphics->lent || dc != graphics->dc) return kGraphicsInvalidParameter;
  graphics->lent = false;
  return kGraphicsOk;
}

GraphicsStatus GraphicsSetPageUnit(GraphicsContext* graphics, int unit) {
  if (!graphics || unit != kUnitPixel) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  graphics->pageUnit = unit;
  return kGraphicsOk;
}

GraphicsStatus GraphicsSetSmoothingMode(GraphicsContext* graphics, int mode) {
  if (!graphics) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  graphics->smoothing = mode;
  return kGraphicsOk;
}

QPainter* GraphicsPainter(GraphicsContext* graphics, GraphicsStatus* status) {
  GraphicsStatus result = !graphics ? kGraphicsInvalidParameter : graphics->lent ? kGraphicsObjectBusy : kGraphicsOk;
  if (status) *status = result;
  if (result != kGraphicsOk) return nullptr;
  QPainter* painter = DeviceContextPainter(graphics->dc);
  painter->setRenderHint(QPainter::Antialiasing, graphics->smoothing != 0);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, graphics->smoothing != 0);
  return painter;
}
