#pragma once
// Anti-aliased graphics objects over a device context's surface, with the status convention of the
// graphics API the drawing code was written for: every call answers a status, 0 for success. While a
// graphics object has lent its device context out (GraphicsGetDc), it refuses to draw (kGraphicsObjectBusy)
// until the device context is given back.
#include <cstdint>

class QPainter;
class QRegion;
struct DeviceContext;
struct GraphicsContext;

enum GraphicsStatus : uint32_t {
  kGraphicsOk = 0,
  kGraphicsGenericError = 1,
  kGraphicsInvalidParameter = 2,
  kGraphicsOutOfMemory = 3,
  kGraphicsObjectBusy = 4
};
enum GraphicsPageUnit : int { kUnitPixel = 2 };
// Only high quality (2) and anti-alias (4) smooth edges; default, high speed and none draw aliased.
enum GraphicsSmoothingMode : int { kSmoothingHighQuality = 2, kSmoothingNone = 3, kSmoothingAntiAlias = 4 };
enum GraphicsCompositingMode : int { kCompositingSourceOver = 0, kCompositingSourceCopy = 1 };

// A graphics object drawing on the surface of a device context (which it does not own). It keeps the device
// context's window origin as it is now: logical coordinates draw where the device context's own drawing puts
// them.
GraphicsStatus GraphicsFromDc(DeviceContext* dc, GraphicsContext** graphics);
GraphicsStatus DeleteGraphics(GraphicsContext* graphics);
// Lends the device context out: aliased raster drawing may go on until GraphicsReleaseDc.
GraphicsStatus GraphicsGetDc(GraphicsContext* graphics, DeviceContext** dc);
GraphicsStatus GraphicsReleaseDc(GraphicsContext* graphics, DeviceContext* dc);
GraphicsStatus GraphicsSetPageUnit(GraphicsContext* graphics, int unit);
GraphicsStatus GraphicsSetSmoothingMode(GraphicsContext* graphics, int mode);
GraphicsStatus GraphicsGetSmoothingMode(GraphicsContext* graphics, int* mode);
GraphicsStatus GraphicsSetCompositingMode(GraphicsContext* graphics, int mode);
GraphicsStatus GraphicsGetCompositingMode(GraphicsContext* graphics, int* mode);
// The origin of hatch patterns, in device pixels.
GraphicsStatus GraphicsSetRenderingOrigin(GraphicsContext* graphics, int x, int y);
GraphicsStatus GraphicsGetRenderingOrigin(GraphicsContext* graphics, int* x, int* y);
// The world transform maps the caller's coordinates to logical ones (identity at first), which the origin
// kept at the object's making maps to device pixels. Translate and
// scale apply before the transform already set, as the prepend order of the graphics API does.
GraphicsStatus GraphicsTranslateWorld(GraphicsContext* graphics, double dx, double dy);
GraphicsStatus GraphicsScaleWorld(GraphicsContext* graphics, double sx, double sy);
// Saves smoothing, compositing, rendering origin and world transform; the token restores them (and drops the
// later saves).
GraphicsStatus GraphicsSave(GraphicsContext* graphics, uint32_t* token);
GraphicsStatus GraphicsRestore(GraphicsContext* graphics, uint32_t token);
// The surface's painter made ready for anti-aliased drawing through the world transform with the device
// context's clip (in device pixels); null with kGraphicsObjectBusy while the device context is lent out.
QPainter* GraphicsPainter(GraphicsContext* graphics, GraphicsStatus* status);
// The clip GraphicsPainter sets its painter up with, in device pixels: the device context's clip region, or
// null when it draws unclipped (and without a graphics object). It stands for the painter's clip as long as
// the caller leaves the clip of the painter handed out as it is.
const QRegion* GraphicsPainterClip(const GraphicsContext* graphics);
