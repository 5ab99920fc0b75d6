#pragma once
// The shared anti-aliased primitives that stroking draws with: pens and brushes are QPen and QBrush,
// colours ARGB (0xAARRGGBB). Each primitive draws on the port's graphics object (the port in mode 2) and
// keeps a failed call's status in its LastStatus; drawing goes on.
#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPointF>
#include <cstdint>

#include "model/geometry_math.h"
#include "render/draw_port.h"

class QPainter;

using Argb = uint32_t;

QColor ArgbToQColor(Argb argb);
// The graphics object's painter; null when the port has none or has lent its device context out.
QPainter* PortGraphicsPainter(DrawPort* port);

// Line style 0 round dots, 1 dashes (6 on, 4 off, in pen widths), anything else solid.
void MakeDashedPen(Argb argb, QPen* pen, int kind, float width);

// Cuts a segment to a rectangle (edges inclusive). False when nothing of it is inside.
bool ClipSegmentToPort(PointD p0, PointD p1, const PortRect& clip, QPointF* out0, QPointF* out1);
void DrawClippedLine(DrawPort* port, PointD p0, PointD p1, const QPen& pen);
// Two lines parallel to the clipped segment at the offset on either side.
void DrawDoubleLine(DrawPort* port, PointD p0, PointD p1, double offset, const QPen& pen);
void DrawPolylinePoints(DrawPort* port, const QPointF* points, int count, const QPen& pen);
void FillQuadPoints(DrawPort* port, const PointD points[4], const QBrush& brush);
