#pragma once
// Drawing axes and grids: the axis line with its ticks and labels, rectangular and polar grids in lines or
// dots through the current pen, the Draw and DrawSelected operations of axes and coordinate systems, and two
// 16-bit rectangle operations.
#include <cstdint>

#include "model/geometry_math.h"
#include "model/rect16.h"

struct DrawPort;
struct GObj;

// 1 when left <= x <= right and top <= y <= bottom.
int PointInRect16(const Rect16& rect, Point16 point);
// Moves the sides inwards by dx and dy (outwards when negative), each clamped to 16 bits.
void InsetRect16(Rect16* rect, int32_t dx, int32_t dy);

// The axis line across the visible rectangle, its ticks and its labels (not at the origin).
void DrawVerticalAxisTicks(DrawPort* port, GObj* axis, const Rect16& visible);
void DrawHorizontalAxisTicks(DrawPort* port, GObj* axis, const Rect16& visible);

// The grid point index range: first column (left), last row (top), last column (right), first row (bottom).
// Grid lines span the visible rectangle; dots are drawn at every grid point in the point style (its hot
// style when highlighted).
void DrawRectangularGrid(const Rect16& visible, double stepX, double stepY, bool lines, bool dots, int32_t pointStyle,
                         bool highlighted, const Rect16& range, PointD origin);
// Rings about the origin in grid steps (ellipses when the steps differ) with their 15-degree points, and
// twelve spokes.
void DrawPolarGrid(const Rect16& range, const Rect16& visible, double stepX, double stepY, bool lines, bool dots,
                   int32_t pointStyle, bool highlighted, PointD origin);

// The coordinate system's grid over the port's paint rectangle, in the current pen.
void DrawCoordSystemGrid(GObj* system, DrawPort* port, int selectedLook);
void DrawCoordSystemObject(DrawPort* port, GObj* system);
void DrawCoordSystemObjectSelected(DrawPort* port, GObj* system);
// An axis with its ticks and labels; into a trace layer a plain straight line.
void DrawAxisObject(DrawPort* port, GObj* axis);
void DrawAxisObjectSelected(DrawPort* port, GObj* axis);
