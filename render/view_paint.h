#pragma once
// The view's half of a paint pass: beginning and ending the paint on the view's port, compositing the
// three image layers between the drawing layers, drawing traces into the layers and fading them, scrolling
// the buffers, pushing the sketch's dirty rectangle to the views, and the translucent boxes drawn over a
// sketch.
//
// Image layer slots: 0 holds the traces of drawing layer 1 (interiors and pictures), 1 those of every
// other drawing layer (slot 0 when slot 1 has no image), 2 the view's stylus ink.
#include <cstdint>

#include "model/rect16.h"
#include "platform/device_context.h"

struct DrawPort;
struct GObj;
struct PortRect;
struct Sketch;

constexpr int32_t kTraceFadeTicks = 40;
constexpr double kTraceFadeFactor = 0.9375;

// Begins a paint of area (null or empty: the whole BufferRect), clipped to updateRect when given: the
// area is filled with the background, the port draws anti-aliased on the back buffer and each layer image
// gets a graphics object of its own.
void BeginViewPaint(const Rect16* area, const PortRect* updateRect, DrawPort* port);
// Frees what the paint made and leaves the port in mode 0 without a graphics object.
void EndViewPaint(DrawPort* port);
// Composites the layer slots NextLayer .. last into the port.
void DrawViewLayers(DrawPort* port, int last);
void DrawAllViewLayers(DrawPort* port);
// Before the objects of a drawing layer: the slots that belong under it, while the sketch has traces.
void RedrawViewLayers(DrawPort* port, int drawingLayer);
// 1 when the port has image layers not yet composited in this paint.
int HasLayersLeft(const DrawPort* port);
// Draws an object's trace into its layer slot; rect (the area drawn, when not empty) is merged into the
// layer's dirty rectangle and comes back trimmed to the layer image.
void DrawObjectIntoLayer(GObj* object, DrawPort* port, int drawingLayer, Rect16* rect);
// All three images transparent, their dirty rectangles forgotten, no fading left.
void ClearViewLayers(DrawPort* port);
// One fade step of the view's traces: while fading is left, slots 0 and 1 are faded by 15/16, else cleared.
// The area faded or cleared goes to changed (logical x, y, width, height; empty when none). 1 while fading
// is left after the step.
int FadeViewLayers(DrawPort* port, PortRect* changed);
// Hands the current sketch's dirty rectangle to every view of its document (painting at once with paintNow),
// unless a print layout is active or the rectangle is empty.
void FlushSketchViews(int paintNow);
// One fading step of the traces in the views of the sketch's document.
void FadeSketchTraces(Sketch* sketch);
// The sketch's visible rectangle refreshed from its view; 0 when it has none.
int SyncSketchWindowRect(Sketch* sketch);
// Shifts the layers by (-dx, -dy) and refills the uncovered strips of the back buffer.
void ScrollViewBuffers(DrawPort* port, Sketch* sketch, int32_t dx, int32_t dy);

// --- translucent boxes ---
void FillRectTranslucent(Colorref penColour, const PortRect& rect, DrawPort* port, Colorref fillColour);
void DrawHandleBox(const PortRect& rect, DrawPort* port, int withHandle);
