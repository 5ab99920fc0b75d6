#pragma once
// Translucent fills of a solid colour without Qt's hand-over to its worker threads. Qt's raster engine gives
// each translucent fill of more than a few dozen spans to its thread pool in pieces and waits for them: on a
// page of many small translucent interiors the hand-overs and wake-ups cost several times the fills. Here Qt
// rasterizes the shape as an opaque fill (which it does on the calling thread) into a scratch image of the
// target's size, under the same transform, clip and smoothing, so that each pixel's coverage is exactly the
// one Qt would blend with; the colour is then laid over the target with Qt's own source-over arithmetic.
// The pixels are those of the painter's own fill.
#include <QBrush>
#include <QPainter>
#include <QRectF>

// Fills with the brush the shape that draw(painter) draws with the painter's current brush and no pen, on the
// painter's target, and returns true; false (nothing drawn) when the fill is not one done here: the brush is
// not a translucent solid colour, the target not a 32-bit raster image, the transform not the identity, the
// composition not source-over, or bounds (the shape's bounding rectangle in device pixels) empty.
template <typename Draw>
bool FillTranslucent(QPainter* painter, const QBrush& brush, const QRectF& bounds, Draw draw);

namespace translucent_fill {

// The scratch painter set up like the painter over the pixels of bounds, cleared there; null when the fill
// is not one done here.
QPainter* BeginCoverage(QPainter* painter, const QBrush& brush, const QRectF& bounds);
// Lays the brush's colour over the painter's target by the coverage drawn since BeginCoverage, and clears
// the scratch image again.
void BlendCoverage(QPainter* painter, const QBrush& brush);

}  // namespace translucent_fill

template <typename Draw>
bool FillTranslucent(QPainter* painter, const QBrush& brush, const QRectF& bounds, Draw draw) {
  QPainter* coverage = translucent_fill::BeginCoverage(painter, brush, bounds);
  if (!coverage) return false;
  draw(coverage);
  translucent_fill::BlendCoverage(painter, brush);
  return true;
}
