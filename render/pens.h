#pragma once
// The pens renderers draw objects with, and the current pen: one global pen with its port that grid, axis
// and symbol drawing set once and then draw with through the primitives below.
#include <cstdint>
#include <vector>

#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/primitives.h"

struct DrawPort;
struct GObj;

// Hot: the contrast highlight, opaque. Otherwise the object's colour at its opacity times its fill
// opacity; a pen narrower than one pixel shows that much fainter.
uint32_t ObjectPenColour(const GObj* object, const DrawPort* port);
// Hot: 2 pixels wider and solid.
void ObjectPen(const DrawPort* port, QPen* pen, const GObj* object);
// The same pen as the one kept for the next (KeptDashedPen): good until a pen of another look is made.
const QPen& KeptObjectPen(const DrawPort* port, const GObj* object);
void SelectionPen(const DrawPort* port, QPen* pen);
void InteriorOutlinePen(QPen* pen, const GObj* object);

// A polyline collected point by point and drawn at once with a 2-pixel opaque pen.
struct PolylineRecord {
  DrawPort* Owner;
  QPen Pen;
  std::vector<QPointF> Points;
};
void MakePolylinePen(const DrawPort* port, PolylineRecord* record, DrawPort* owner, int selectedLook);
void FreePolylineRecord(PolylineRecord* record);
// op 0 starts over with (x, y) as the first point (room for n), op 1 appends (x, y), op 2 draws and
// answers the drawing status; any other op answers op - 2.
uint32_t PolylineBuffer(int op, PolylineRecord* record, double x, double y, int n);

// --- the current pen ---
struct CurrentPenRecord {
  DrawPort* Port;
  uint32_t Colour;  // packed colour, 0x10000 for none (nothing is drawn)
  float Opacity;
  float Width;
  int32_t Style;  // 0 dotted, 1 dashed, 2 solid
};
// Sets the current render port, the current pen and the base pen.
void SetCurrentPenAndPort(const CurrentPenRecord& record);
DrawPort* CurrentRenderPort();
// The pen the current-pen primitives draw with, and the pen SetCurrentPenAndPort set last.
const CurrentPenState& CurrentPen();
void SetCurrentPen(const CurrentPenState& pen);
const CurrentPenState& BasePen();
// Solid, 1 pixel; in a print layout of option 0 as wide as a screen pixel prints.
void SetThinPen();
void DrawLineCurrentPen(double x1, double y1, double x2, double y2);
void DrawEllipseCurrentPen(double left, double top, double right, double bottom);
void FillEllipseCurrentPen(double left, double top, double right, double bottom);
void FillRectangleCurrentPen(double left, double top, double right, double bottom);
