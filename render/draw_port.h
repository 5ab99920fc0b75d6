#pragma once
// The drawing port: one device context and one anti-aliased graphics object over the same surface. A port
// is always in one of three modes: 0 no graphics object, 1 the device context borrowed from the graphics
// object (only raster calls draw), 2 graphics active (only anti-aliased calls draw). A routine switches to
// the mode it needs, draws, and switches back to the mode it found.
#include <cstdint>

#include "platform/device_context.h"
#include "platform/graphics_context.h"

struct Rect16;
struct LayerImage;
class QImage;

using DrawPortMode = int32_t;
constexpr DrawPortMode kPortModeNone = 0;
constexpr DrawPortMode kPortModeDc = 1;
constexpr DrawPortMode kPortModeGraphics = 2;

// A graphics object with the status of its last failed call (failures are kept, drawing goes on).
struct GdiplusGraphics {
  GraphicsContext* Handle;
  uint32_t LastStatus;
};

struct GraphicsHolder {
  DeviceContext* TargetDc;          // what the graphics object was made over; null when wrapped
  GdiplusGraphics* GraphicsObject;  // owned
  DeviceContext* LentDc;            // a device context the graphics object has already lent out
};

struct LayerSlot {
  LayerImage* Image;
  GraphicsHolder* Graphics;  // drawing into the layer during a paint
};

struct PortRect {
  int32_t left, top, right, bottom;
};

struct DrawPort {
  void* Window;  // the view's window; null for ports over a device context only
  DrawPortMode Mode;
  DeviceContext* Hdc;  // mode 1 only
  GraphicsHolder* Graphics;
  DeviceContext* WindowDc;
  DeviceContext* BufferDc;
  QImage* BufferBitmap;  // the back-buffer image of BufferDc
  LayerSlot Layers[3];
  int32_t NextLayer;
  GraphicsHolder* ViewGraphics;
  int16_t WindowOriginX, WindowOriginY;
  PortRect LineClipRect;
  PortRect BufferRect;
  PortRect PaintRect;
  Colorref BackgroundColour;
  Colorref ContrastTextColour;
  Colorref ContrastHighlightColour;
  Colorref SelectionColour;
  Colorref SelectionTintColour;
  int32_t TraceFadeCount;
  int32_t ThinningPeriod, ThinningCountdown, ThinningCount;
  int32_t SavedBackgroundMode;
};

// --- ports and graphics holders ---
// Zero-fills the port, sets its colour block from the system colours and attaches a graphics object over
// hdc with the device context borrowed: the port ends in mode 1.
void InitDrawPort(DrawPort* port, DeviceContext* hdc);
// Frees the port's holder and its graphics object; Graphics, Hdc and Mode are cleared.
void FreeGraphicsHolder(DrawPort* port);
// Null when memory is short or hdc is null.
GraphicsHolder* MakeDcGraphicsHolder(DeviceContext* hdc);
GraphicsHolder* MakeGraphicsHolder(GdiplusGraphics* graphics);
// Gives back a lent device context, deletes the graphics object and frees the holder; null is ignored.
void DestroyGraphicsHolder(GraphicsHolder* holder);
// The port takes the holder: mode 1 with its lent device context, else mode 2.
void AttachGraphicsToPort(DrawPort* port, GraphicsHolder* holder);

// --- modes ---
// Returns the previous mode. A port without a graphics object stays in mode 0.
DrawPortMode SetPortMode(DrawPortMode mode, DrawPort* port);
inline DrawPortMode SetPortMode(DrawPort* port, DrawPortMode mode) { return SetPortMode(mode, port); }

struct PortModeScope {
  DrawPort* Port;
  DrawPortMode Previous;
};
// Mode 1 until the scope ends.
PortModeScope BeginPortModeScope(DrawPort* port);
void EndPortModeScope(PortModeScope scope);

// Pushes the current mode and leaves the port in mode 1; from mode 0 a graphics object over WindowDc is
// made for the duration.
void PushPortMode(DrawPort* port);
void PopPortMode(DrawPort* port);
// Depth of the port-mode stack.
int PortModeDepth();

// The pairs above as C++ scopes: each restores the port when it ends.
// Mode 1 for the scope's lifetime (BeginPortModeScope / EndPortModeScope).
class PortDcModeScope {
 public:
  explicit PortDcModeScope(DrawPort* port) : scope_(BeginPortModeScope(port)) {}
  ~PortDcModeScope() { EndPortModeScope(scope_); }
  PortDcModeScope(const PortDcModeScope&) = delete;
  PortDcModeScope& operator=(const PortDcModeScope&) = delete;

 private:
  PortModeScope scope_;
};
// A mode for the scope's lifetime, then the mode the port had (SetPortMode and back).
class PortModeSwitch {
 public:
  PortModeSwitch(DrawPort* port, DrawPortMode mode) : port_(port), previous_(SetPortMode(mode, port)) {}
  ~PortModeSwitch() { SetPortMode(previous_, port_); }
  PortModeSwitch(const PortModeSwitch&) = delete;
  PortModeSwitch& operator=(const PortModeSwitch&) = delete;

 private:
  DrawPort* port_;
  DrawPortMode previous_;
};
// PushPortMode for the scope's lifetime, PopPortMode at its end.
class PushedPortMode {
 public:
  explicit PushedPortMode(DrawPort* port) : port_(port) { PushPortMode(port); }
  ~PushedPortMode() { PopPortMode(port_); }
  PushedPortMode(const PushedPortMode&) = delete;
  PushedPortMode& operator=(const PushedPortMode&) = delete;

 private:
  DrawPort* port_;
};

// Keeps the device-context state across drawing that selects pens, brushes or clipping: in mode 1, SaveDC
// when save is set, else RestoreDC to the newest save; the port returns to its previous mode.
void SaveRestorePortDC(DrawPort* port, int save);

// --- drawing sections with their drawing-object cache ---
void BeginPortDrawing(DrawPort* port);
void EndPortDrawing(DrawPort* port);
// A drawing section for the scope's lifetime.
class PortDrawingScope {
 public:
  explicit PortDrawingScope(DrawPort* port) : port_(port) { BeginPortDrawing(port); }
  ~PortDrawingScope() { EndPortDrawing(port_); }
  PortDrawingScope(const PortDrawingScope&) = delete;
  PortDrawingScope& operator=(const PortDrawingScope&) = delete;

 private:
  DrawPort* port_;
};
int PortSectionLevel();
// Files an object made inside the current section, to be deleted when the section ends. 0 when there is
// no open section or memory is short (the caller keeps the object).
int CachePortObject(GdiHandle object);

// What text and pen selection remember between calls (kept here because the section end updates them).
struct SelectedFontMemory {
  GdiHandle Font;
  int16_t Key[8];  // the style words the font was made for
  int32_t KeyValid;
};
extern SelectedFontMemory LastSelectedFont;
struct SelectedPenMemory {
  GdiHandle Pen;
  Colorref Colour;
  int32_t Width;
  DeviceContext* Dc;
};
extern SelectedPenMemory LastStylePen;

struct CurrentPenState {
  uint32_t Colour;  // packed colour, 0x10000 for no colour
  float Opacity;
  float Width;
  int32_t Style;
};
// The current pen itself is held by render/pens.h.

// --- the current sketch's port outside a paint ---
// A given port comes back unchanged; with none, the current sketch's view port (or the shared desktop
// port when there is no free view port) with a graphics object attached for the duration. Every call is
// paired with ReleaseSketchPort.
DrawPort* AcquireSketchPort(DrawPort* port);
void ReleaseSketchPort(DrawPort* port);
DrawPort* DesktopPort();

// --- the inverting caret line ---
// Points are packed: x in the low 16 bits, y in the high 16 bits (both signed). With onView the line goes
// on the port's window, only while that window is the one remembered for inverting lines; otherwise on
// the remembered device context. Drawing the same line twice erases it.
void DrawXorLine(DrawPort* port, uint32_t from, uint32_t to, int onView);

// A caret line drawn while tracking, kept so that it can be erased.
struct XorLineTracker {
  uint32_t Current;  // packed position now
  uint32_t Last;     // packed position when the line was drawn
  uint32_t LineFrom, LineTo;
  int32_t LineDrawn;
};
// Erases the tracker's line when its position did not change, then remembers dc for inverting lines.
void EndXorTracking(XorLineTracker* tracker, DeviceContext* dc);
void ForgetXorDeviceContext();
DeviceContext* XorDeviceContext();

// With a view port for the current sketch: returns 1 with it in port and remembers its window for
// inverting lines; with show, brings back the text format bar when the user keeps it shown.
int IsSketchViewVisible(DrawPort** port, int show);

// --- fills (16-bit rectangles; right and bottom edges excluded) ---
// PaintRect in the current sketch's background colour, unless that is white.
void FillPortBackground(DrawPort* port);
void FillRectBackground(const Rect16& rect, DrawPort* port);
void FillRectHighlight(DrawPort* port, const Rect16& rect);
// The rectangle in one colour, without a frame.
void FillRectColour(DrawPort* port, const Rect16& rect, Colorref colour);
// A rectangle in the selected pen with a solid brush of the pen colour; a 1-pixel frame in that colour.
void FillRectPenColour(DrawPort* port, const Rect16& rect, Colorref penColour);
void FrameRectPenColour(DrawPort* port, const Rect16& rect, Colorref penColour);

// --- shut-down ---
// Frees the drawing-object cache and forgets the last style pen.
void FreePortCaches();
