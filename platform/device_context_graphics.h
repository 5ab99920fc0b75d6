#pragma once
// The device context's painter set up for a graphics object's drawing in one pass, for those who draw many
// shapes in a row: each state the painter already holds is left as it is, so that a page of objects does
// not pay for the painter's whole set-up (a change of smoothing redoes its clip) once per shape.
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QTransform>

struct DeviceContext;

// The painter as DeviceContextPainter leaves it (the device context's clip, in device pixels, full
// opacity), then smoothed or aliased, with the composition mode, the brush origin and the world transform
// given. Null without a device context.
QPainter* DeviceContextGraphicsPainter(DeviceContext* dc, bool smooth, QPainter::CompositionMode mode,
                                       QPoint brushOrigin, const QTransform& world);

// The clip DeviceContextGraphicsPainter sets the painter up with, in device pixels: the device context's
// clip region, or null when the device context draws unclipped. Null without a device context.
const QRegion* DeviceContextGraphicsClip(const DeviceContext* dc);
