/*
 * Keeps the drawing state of a graphics object apart from the painter it draws with. Setters and
 * transform calls only record values in the current state; GraphicsPainter hands them to the
 * device context's painter on each call, so a change counts from the next painter fetched. Saves
 * stack copies of that state. The lent flag, raised by GraphicsGetDc and lowered by
 * GraphicsReleaseDc, makes state changes, saves, restores and painter requests answer busy, while
 * the getters still work.
 */
#include "platform/graphics_context.h"

#include <QPainter>
#include <QPoint>
#include <QTransform>
#include <new>
#include <vector>

#include "platform/device_context.h"
#include "platform/device_context_graphics.h"

// The part that a save copies and a restore puts back. The device transform is kept with it, and
// stays right after a restore because the window origin it was built from is fixed for the
// object's life.
struct GraphicsState {
  int smoothing;
  int compositing;
  int originX, originY;
  QTransform world;
  QTransform device;  // the world transform followed by the move from logical coordinates to device pixels
};

struct GraphicsContext {
  DeviceContext* dc;
  bool lent;
  int pageUnit;
  GraphicsState state;
  std::vector<GraphicsState> saved;  // a save's token is its depth
  QPoint dcOrigin;                   // the device context's window origin when the object was made
};

namespace {

// Logical coordinates reach the device through the world transform, then the device context's origin.
void UpdateDeviceTransform(GraphicsContext* graphics) {
  const QPoint origin = graphics->dcOrigin;
  // QTransform products apply the left factor first, so the origin is subtracted after the world
  // transform. With a world scale of 2 and origin (10, 20), the point (15, 15) becomes (30, 30),
  // then device pixel (20, 10).
  graphics->state.device = graphics->state.world * QTransform::fromTranslate(-origin.x(), -origin.y());
}

}  // namespace

GraphicsStatus GraphicsFromDc(DeviceContext* dc, GraphicsContext** graphics) {
  if (!graphics) return kGraphicsInvalidParameter;
  *graphics = nullptr;
  if (!dc) return kGraphicsInvalidParameter;
  int x = 0, y = 0;
  // The origin is read once here; moving the device context's window origin later does not move
  // this object's drawing.
  GetWindowOrg(dc, &x, &y);
  *graphics = new (std::nothrow) GraphicsContext{
      // Smoothing starts at 0, which GraphicsPainter treats as aliased.
      dc, false, kUnitPixel, {0, kCompositingSourceOver, 0, 0, QTransform(), QTransform()}, {}, QPoint(x, y)};
  if (!*graphics) return kGraphicsOutOfMemory;
  UpdateDeviceTransform(*graphics);
  return kGraphicsOk;
}

GraphicsStatus DeleteGraphics(GraphicsContext* graphics) {
  if (!graphics) return kGraphicsInvalidParameter;
  delete graphics;
  return kGraphicsOk;
}

GraphicsStatus GraphicsGetDc(GraphicsContext* graphics, DeviceContext** dc) {
  if (!graphics || !dc) return kGraphicsInvalidParameter;
  // Lending does not nest: a second request before the release gets null and busy.
  if (graphics->lent) {
    *dc = nullptr;
    return kGraphicsObjectBusy;
  }
  graphics->lent = true;
  *dc = graphics->dc;
  return kGraphicsOk;
}

GraphicsStatus GraphicsReleaseDc(GraphicsContext* graphics, DeviceContext* dc) {
  // Only the device context that was lent ends the loan, so releasing twice fails the second time.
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
  // Any value is stored and read back unchanged; GraphicsPainter smooths for just two of them.
  graphics->state.smoothing = mode;
  return kGraphicsOk;
}

GraphicsStatus GraphicsGetSmoothingMode(GraphicsContext* graphics, int* mode) {
  if (!graphics || !mode) return kGraphicsInvalidParameter;
  *mode = graphics->state.smoothing;
  return kGraphicsOk;
}

GraphicsStatus GraphicsSetCompositingMode(GraphicsContext* graphics, int mode) {
  if (!graphics || (mode != kCompositingSourceOver && mode != kCompositingSourceCopy)) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  graphics->state.compositing = mode;
  return kGraphicsOk;
}

GraphicsStatus GraphicsGetCompositingMode(GraphicsContext* graphics, int* mode) {
  if (!graphics || !mode) return kGraphicsInvalidParameter;
  *mode = graphics->state.compositing;
  return kGraphicsOk;
}

GraphicsStatus GraphicsSetRenderingOrigin(GraphicsContext* graphics, int x, int y) {
  if (!graphics) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  graphics->state.originX = x;
  graphics->state.originY = y;
  return kGraphicsOk;
}

GraphicsStatus GraphicsGetRenderingOrigin(GraphicsContext* graphics, int* x, int* y) {
  if (!graphics || !x || !y) return kGraphicsInvalidParameter;
  *x = graphics->state.originX;
  *y = graphics->state.originY;
  return kGraphicsOk;
}

GraphicsStatus GraphicsTranslateWorld(GraphicsContext* graphics, double dx, double dy) {
  if (!graphics) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  // The new step is the left factor, so it acts first: after a scale by 2, translating by (10, 0)
  // takes x = 1 to 11, then 22.
  graphics->state.world = QTransform::fromTranslate(dx, dy) * graphics->state.world;
  UpdateDeviceTransform(graphics);
  return kGraphicsOk;
}

GraphicsStatus GraphicsScaleWorld(GraphicsContext* graphics, double sx, double sy) {
  if (!graphics) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  // After a translation by (10, 0), scaling by 2 takes x = 1 to 2, then 12.
  graphics->state.world = QTransform::fromScale(sx, sy) * graphics->state.world;
  UpdateDeviceTransform(graphics);
  return kGraphicsOk;
}

GraphicsStatus GraphicsSave(GraphicsContext* graphics, uint32_t* token) {
  if (!graphics || !token) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  try {
    // If the copy cannot be stored, the stack and the caller's token stay as they were.
    graphics->saved.push_back(graphics->state);
  } catch (const std::bad_alloc&) {
    return kGraphicsOutOfMemory;
  }
  *token = static_cast<uint32_t>(graphics->saved.size());
  return kGraphicsOk;
}

GraphicsStatus GraphicsRestore(GraphicsContext* graphics, uint32_t token) {
  // Tokens start at 1, so 0 is refused, as is one above the present depth.
  if (!graphics || token == 0 || token > graphics->saved.size()) return kGraphicsInvalidParameter;
  if (graphics->lent) return kGraphicsObjectBusy;
  // Copied out before the resize destroys the entry. With three saves, restoring token 2 leaves
  // one; tokens 2 and 3 are then refused until new saves reuse those numbers.
  graphics->state = graphics->saved[token - 1];
  graphics->saved.resize(token - 1);
  return kGraphicsOk;
}

QPainter* GraphicsPainter(GraphicsContext* graphics, GraphicsStatus* status) {
  GraphicsStatus result = !graphics ? kGraphicsInvalidParameter : graphics->lent ? kGraphicsObjectBusy : kGraphicsOk;
  if (status) *status = result;
  if (result != kGraphicsOk) return nullptr;
  const GraphicsState& state = graphics->state;
  const bool smooth = state.smoothing == kSmoothingHighQuality || state.smoothing == kSmoothingAntiAlias;
  return DeviceContextGraphicsPainter(graphics->dc, smooth,
                                      state.compositing == kCompositingSourceCopy
                                          ? QPainter::CompositionMode_Source
                                          : QPainter::CompositionMode_SourceOver,
                                      QPoint(state.originX, state.originY), state.device);
}

const QRegion* GraphicsPainterClip(const GraphicsContext* graphics) {
  // Unlike GraphicsPainter, this does not look at the lent flag, so it answers during a loan too.
  return graphics ? DeviceContextGraphicsClip(graphics->dc) : nullptr;
}
