#pragma once
// The Draw and DrawSelected operations of the geometric classes: points, straight objects, circles, circle
// and polygon interiors, arcs, sectors and arc segments, and tick marks. Each draws antialiased on the port's graphics
// object inside the object's draw state, with the object's pens and brushes, reading the object's geometry
// through the heads its class part starts with (model/class_part_heads.h). The kinds install them in their
// class rows.
#include <QBrush>
#include <QPen>

#include "model/geometry_math.h"
#include "render/draw_port.h"

struct GObj;

void DrawPointObject(DrawPort* port, GObj* object);
void DrawPointObjectSelected(DrawPort* port, GObj* object);
void DrawStraightObject(DrawPort* port, GObj* object);
void DrawStraightObjectSelected(DrawPort* port, GObj* object);
void DrawCircleObject(DrawPort* port, GObj* object);
void DrawCircleObjectSelected(DrawPort* port, GObj* object);
void DrawCircleInterior(DrawPort* port, GObj* object);
void DrawCircleInteriorSelected(DrawPort* port, GObj* object);
void DrawPolygonInterior(DrawPort* port, GObj* object);
void DrawPolygonInteriorSelected(DrawPort* port, GObj* object);
void DrawArcObject(DrawPort* port, GObj* object);
void DrawArcObjectSelected(DrawPort* port, GObj* object);
void DrawArcSectorObject(DrawPort* port, GObj* object);
void DrawArcSectorObjectSelected(DrawPort* port, GObj* object);
// Tick marks: plain strokes across the path, or chevrons pointing along it (open, hollow or solid).
void DrawTickMarkObject(DrawPort* port, GObj* object);
void DrawTickMarkObjectSelected(DrawPort* port, GObj* object);

// The two ends to draw of a straight object or an axis within the port's LineClipRect: a line runs from edge
// to edge, a ray from its start to an edge, a segment between its ends.
void StraightDrawExtent(const GObj* object, const DrawPort* port, PointD* to, PointD* from);
// The point where the ray from p through q leaves rect (slope: that of the line); false when that point lies
// outside rect, or (with *r untouched) when p and q are equal.
bool ExtendToClipRect(PointD p, PointD q, double slope, const PortRect& rect, PointD* r);
// The outline of an arc moved outwards by offset; a degenerate arc as its segment, or two parallel segments.
void StrokeArcOffset(double offset, DrawPort* port, const GObj* object, const QPen& pen);
// The pie of a sector, or the arc of a segment closed by its chord, filled or outlined.
void FillSectorShape(const GObj* object, const QBrush& brush, DrawPort* port);
void DrawSectorShape(const GObj* object, const QPen& pen, DrawPort* port);
