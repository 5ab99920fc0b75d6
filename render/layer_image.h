#pragma once
// An image layer of a view: a pixel bitmap placed at a rectangle of the view's logical coordinates, and the
// part of it drawn into since it was last cleared. Traces accumulate here; they are faded and shifted on
// the pixel bytes directly.
#include <cstdint>

#include "render/pixel_buffer.h"

struct DeviceContext;
struct GdiplusGraphics;
struct GraphicsHolder;

struct LayerImage {
  RectXYWH Rect;             // the image's place in logical coordinates
  RectXYWH Dirty;            // drawn into since the last clear; empty when nothing
  BitmapWithPixels* Pixels;  // owned; null until the first CreateLayerImage that succeeds
};

// Transparent pixels and an empty dirty rectangle.
void ClearLayerImage(LayerImage* layer);
// An empty rect changes nothing; with Dirty empty Dirty becomes rect, else the union.
void UnionLayerDirtyRect(const RectXYWH& rect, LayerImage* layer);
// Sizes the layer for a client area given as left, top, right, bottom: nothing when the layer already
// covers it; otherwise a new image (the union with the old place when that is no larger on either axis
// than the larger of the two, else the area) that keeps the old pixels at their logical places. Dirty is
// kept. A bitmap that cannot be made leaves the layer as it was.
void CreateLayerImage(int32_t left, int32_t top, int32_t right, int32_t bottom, LayerImage* layer);
// Moves Rect by (dx, dy) and the pixels by (-dx, -dy), so that every kept pixel stays at its logical place
// and the uncovered bytes become transparent. A shift of at least the image's width or height keeps no
// pixel: the image is cleared.
void ShiftLayerImage(LayerImage* layer, int32_t dx, int32_t dy);
// Every non-zero byte of the dirty part becomes byte × k / 256, k the low byte of trunc(factor × 256).
void FadeLayerImage(LayerImage* layer, double factor);
// A graphics object drawing into the image in logical coordinates, made over a device context of its own
// (returned in dc, translated the same way for raster drawing). Null when the layer has no pixels or
// either cannot be made; the caller deletes both (CloseLayerGraphics).
GdiplusGraphics* OpenLayerGraphics(LayerImage* layer, DeviceContext** dc);
void CloseLayerGraphics(GdiplusGraphics* graphics, DeviceContext* dc);
// Draws the part of the image inside Rect, clip and Dirty at its logical place, pixel for pixel.
void DrawLayerImage(const LayerImage* layer, GdiplusGraphics* graphics, const RectXYWH& clip);
// Frees the pixels; the layer is left without an image.
void DestroyLayerImage(LayerImage* layer);
