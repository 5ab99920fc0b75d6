/*
 * Curves and copies of straight objects are stroked here, and their end markers filled. Curve
 * samples go through CurveRunPoint, which collects them in a builder's fixed buffer, drops
 * stretches beyond one edge of the visible area and flushes the rest through StrokePolyline.
 * Straight copies are drawn between BeginSnapshotStroke and EndSnapshotStroke, optionally with
 * SelectGdiPen after the begin to switch them to the raster device context. Code that draws on the
 * graphics object sets the port's mode first and puts the previous mode back afterwards.
 */
#include "render/stroking.h"

#include <QPainter>
#include <cmath>

#include "model/gobj.h"
#include "render/draw_port.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

// Updated at the end of CurveRunPoint; a sample that returns early leaves it unchanged.
int32_t CurveRunOutcode = 0;

namespace {

constexpr double kMiterReach = 7.0;  // pixels
constexpr int32_t kOutcodeMargin = 5;

// Two points that share a bit both lie beyond the same edge, so the segment between them cannot
// cross the clip rectangle. With clip.left 0, x = -6 sets bit 1 while x = -5 still counts as
// inside.
int32_t OutcodeOf(double x, double y, const PortRect& clip) {
  int32_t m = 0;
  if (x < double(clip.left) - kOutcodeMargin) m |= 1;
  if (x > double(clip.right) + kOutcodeMargin) m |= 2;
  if (y < double(clip.top) - kOutcodeMargin) m |= 4;
  if (y > double(clip.bottom) + kOutcodeMargin) m |= 8;
  return m;
}

int RoundClamped(double v) {
  // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. The limits are compared as doubles,
  // before the conversion to int could overflow.
  double r = std::floor(v + 0.5);
  return r >= 30000 ? 30000 : r <= -30000 ? -30000 : int(r);
}

// Fills a shape in a solid colour, with the port in mode 2 for the duration.
template <typename Fill>
void FillInGraphicsMode(DrawPort* port, Colorref colour, float opacity, Fill fill) {
  if (!port) return;
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  if (QPainter* painter = PortGraphicsPainter(port)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(ArgbToQColor(ColourWithAlpha(colour, opacity))));
    fill(painter);
  }
  // The mode goes back even when there was no painter and nothing was filled.
  SetPortMode(previous, port);
}

}  // namespace

void StrokePolyline(DrawPort* port, const QPointF* points, int count, float width, float opacity, int32_t style,
                    Colorref colour) {
  if (!port) return;
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  QPen pen;
  MakeDashedPen(ColourWithAlpha(colour, opacity), &pen, style, width);
  // Miters are cut off at the limit rather than turned into bevels.
  pen.setJoinStyle(Qt::MiterJoin);
  double reach = PrintLayoutActive() ? kMiterReach * PrintScale() : kMiterReach;
  // Qt measures the miter limit in pen widths, hence the division: a 2 pixel pen gets 3.5. A zero
  // width keeps Qt's default limit and avoids dividing by zero.
  if (width > 0) pen.setMiterLimit(reach / width);
  DrawPolylinePoints(port, points, count, pen);
  SetPortMode(previous, port);
}

void AppendCurvePoint(CurveRunBuilder* builder, const CurveSample& sample, Colorref colour) {
  // Keeps the write below inside Points. CurveRunPoint flushes a full buffer itself and carries
  // its last point over, so its runs stay joined.
  if (builder->Count >= kCurveRunCapacity) FlushCurveRun(builder);
  builder->Points[builder->Count++] = QPointF(sample.x, sample.y);
  // Each segment takes the colour of its later sample. Its end then becomes the start of the next
  // one, so a coloured buffer holds one point between calls.
  if (builder->Coloured && builder->Count >= 2) {
    StrokePolyline(builder->Port, &builder->Points[builder->Count - 2], 2, LineWeightOf(builder->LineWeight).PenWidth,
                   builder->Opacity, builder->Style, colour);
    builder->Points[0] = builder->Points[builder->Count - 1];
    builder->Count = 1;
  }
}

void FlushCurveRun(CurveRunBuilder* builder) {
  float w = LineWeightOf(builder->LineWeight).PenWidth;
  // With w = 1 the selected look strokes 5 wide and then 3 wide in the background colour, leaving
  // a rim of 1 on each side. A hot curve without that look is stroked 4 wide.
  float d = w + 2 + (builder->Hot ? 1 : 0);
  DrawPort* port = builder->Port;
  if (builder->Count >= 2 && port) {
    if (builder->SelectedLook) {
      // A hollow halo: the selection colour with the background inside.
      StrokePolyline(port, builder->Points, builder->Count, d + 2, builder->Opacity, 2, port->SelectionColour);
      // Must come second, since it hollows out the wider stroke beneath it.
      StrokePolyline(port, builder->Points, builder->Count, d, builder->Opacity, 2, port->BackgroundColour);
    } else {
      StrokePolyline(port, builder->Points, builder->Count, builder->Hot ? d : w, builder->Opacity, builder->Style,
                     builder->Colour);
    }
  }
  // The buffer is emptied even if nothing could be drawn, as with a lone point or a null port.
  builder->Count = 0;
}

// With clip x from 0 to 100, take joined samples at x 50, 110, 130 and 90. At 110 the run 50 to
// 110 is flushed and 110 kept; 130 replaces it, so 110 to 130 is not drawn; 90 joins 130, so the
// segment coming back in is drawn.
void CurveRunPoint(CurveRunBuilder* builder, const CurveSample& sample) {
  if (sample.state == 0 || sample.state == 1) {
    if (builder->Count >= 2) FlushCurveRun(builder);
    if (sample.state == 0) return;
  }
  // The ends of a straight run are enough in one colour; a coloured curve may change colour at a
  // sample in between.
  if (sample.state == 3 && !builder->Coloured) return;
  // A NaN compares false with every edge and would pass as visible.
  if (!std::isfinite(sample.x) || !std::isfinite(sample.y)) return;
  // A dash pattern starts afresh with each polyline, so it matters where a run that is not solid
  // gets cut.
  const PortRect& clip = builder->Style == 2 ? builder->Port->PaintRect : builder->Port->LineClipRect;
  int32_t m = OutcodeOf(std::floor(sample.x + 0.5), std::floor(sample.y + 0.5), clip);
  if (sample.state != 1) AppendCurvePoint(builder, sample, builder->Coloured ? sample.colour : builder->Colour);
  // The outside sample is already in the buffer, so the segment crossing the edge is part of the
  // flush. Moving from beyond one edge to beyond another also flushes, as that segment may cross a
  // corner.
  bool leaves = m != 0 && (m & CurveRunOutcode) == 0 && builder->Count >= 2;
  if (leaves || builder->Count >= kCurveRunCapacity || sample.state == 1) {
    // For a lone point this draws nothing and just empties the buffer before the new start goes
    // in.
    if (builder->Count > 0) FlushCurveRun(builder);
    builder->Points[0] = QPointF(sample.x, sample.y);
    builder->Count = 1;
  } else if (m & CurveRunOutcode) {
    // Still beyond the same edge: this sample stands in for the ones before it.
    builder->Points[0] = QPointF(sample.x, sample.y);
    builder->Count = 1;
  }
  CurveRunOutcode = m;
}

void BeginSnapshotStroke(DrawPort* port, const SnapshotKind* kind, const QPen* pen, const QBrush* brush,
                         int selectedLook, int thinned, SnapshotStroke* stroke, const GObj* object) {
  *stroke = SnapshotStroke{};
  stroke->Kind = kind;
  stroke->SelectedLook = selectedLook;
  stroke->Offset = HotSelectionOffset(object);
  if (pen) {
    stroke->HasPen = 1;
    stroke->Pen = *pen;
  }
  if (brush) {
    stroke->HasBrush = 1;
    stroke->Brush = *brush;
  }
  // The draw state opens before thinning starts; EndSnapshotStroke undoes them in the opposite
  // order. The object is dereferenced below and must not be null.
  BeginObjectDrawState(port, &stroke->DrawState, object);
  if (thinned) {
    StartThinning(port, object);
    stroke->Thinned = 1;
  }
  // Selected and hot looks keep the single pen, so colours per copy are left out for them.
  if (!selectedLook && !(object->hotFlags & kHotFlagHot) && CopiesCarryColours(object)) {
    stroke->Coloured = 1;
    stroke->Opacity = ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity;
  }
}

bool CanStrokeWithGdi(const SnapshotStroke* stroke, Colorref* colour, int32_t* width) {
  if (stroke->Coloured || !stroke->HasPen) return false;
  const QPen& pen = stroke->Pen;
  double w = pen.widthF();
  QColor c = pen.color();
  // The range test comes before the conversion to int and also rejects NaN. Width 3 passes; 2 and
  // 1.5 do not.
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || c.alpha() != 0xFF ||
      !(w >= 1 && w <= 1000) || w != std::floor(w) || int32_t(w) % 2 != 1)
    return false;
  // Red sits in the low byte: (255, 128, 0) becomes 0x000080FF. The outputs are written only on
  // success.
  if (colour) *colour = Colorref(c.red()) | Colorref(c.green()) << 8 | Colorref(c.blue()) << 16;
  if (width) *width = int32_t(w);
  return true;
}

// Feed the result back in as state for the next copy: horizontal, horizontal, vertical gives 0, 2,
// 2, 3. An undefined copy leaves the state alone.
int32_t SnapshotOrientation(int32_t state, const StraightCopy& copy) {
  if (state == 3 || !copy.Defined) return state;
  if (copy.EndY == copy.StartY && (state == 0 || state == 2)) return 2;
  if (copy.EndX == copy.StartX && (state == 0 || state == 1)) return 1;
  return 3;
}

bool SelectGdiPen(const QPen* pen, SnapshotStroke* stroke) {
  Colorref colour = 0;
  int32_t width = 0;
  // The pen is kept even when false is returned, because StrokeSnapshotSegment then draws with it.
  if (pen) stroke->Pen = *pen, stroke->HasPen = 1;
  if (stroke->GdiPen || !CanStrokeWithGdi(stroke, &colour, &width)) return false;
  GdiHandle gdiPen = CreatePen(kPenSolid, width, colour);
  if (!gdiPen) return false;
  // Opened only once the pen exists, so the failures above leave nothing to undo.
  // EndSnapshotStroke closes it after the pen has been taken out of Hdc.
  stroke->GdiScope = BeginPortModeScope(stroke->DrawState.Port);
  stroke->GdiScopeActive = 1;
  stroke->ReplacedPen = SelectObject(stroke->DrawState.Port->Hdc, gdiPen);
  stroke->GdiPen = gdiPen;
  return true;
}

void StrokeSnapshotSegment(SnapshotStroke* stroke, const StraightCopy& copy) {
  DrawPort* port = stroke->DrawState.Port;
  if (!copy.Defined || !port) return;
  if (stroke->Thinned && ThinningSkip(port)) return;
  // Only the colour changes from copy to copy; the pen's width and style stay.
  if (stroke->Coloured) stroke->Pen.setColor(ArgbToQColor(ColourWithAlpha(copy.Colour, stroke->Opacity)));
  PointD start{copy.StartX, copy.StartY}, end{copy.EndX, copy.EndY};
  QPointF from, to;
  if (stroke->SelectedLook) {
    if (stroke->HasPen) DrawDoubleLine(port, start, end, stroke->Offset, stroke->Pen);
  } else if (!stroke->GdiPen) {
    // Drawn from end to start, so a dash pattern begins at the copy's end point.
    if (stroke->HasPen) DrawClippedLine(port, end, start, stroke->Pen);
  } else if (ClipSegmentToPort(start, end, port->LineClipRect, &from, &to)) {
    // Clipping before rounding keeps the slope; clamping a far end point straight to 30000 would
    // tilt the line.
    MoveToEx(port->Hdc, RoundClamped(from.x()), RoundClamped(from.y()));
    LineTo(port->Hdc, RoundClamped(to.x()), RoundClamped(to.y()));
  }
}

void EndSnapshotStroke(SnapshotStroke* stroke) {
  DrawPort* port = stroke->DrawState.Port;
  if (stroke->GdiPen) {
    // The old pen goes back first, since GDI does not delete a pen that is still selected.
    if (port) SelectObject(port->Hdc, stroke->ReplacedPen);
    DeleteObject(stroke->GdiPen);
    stroke->GdiPen = stroke->ReplacedPen = 0;
  }
  stroke->HasPen = stroke->HasBrush = 0;
  if (stroke->Thinned && port) StopThinning(port);
  stroke->Thinned = 0;
  if (stroke->GdiScopeActive) EndPortModeScope(stroke->GdiScope);
  stroke->GdiScopeActive = 0;
  EndObjectDrawState(&stroke->DrawState);
}

void DrawEndMarker(const CurveSample& point, const ObjectDrawState& drawState, DrawPort* port, int32_t state,
                   double direction, Colorref colour, float opacity) {
  if (point.state == 0) return;
  if (state == 2)
    DrawEndArrowhead(point, drawState, port, direction, colour, opacity);
  else if (state == 0)
    DrawEndSquare(point, drawState, port, colour, opacity);
}

void DrawEndSquare(const CurveSample& point, const ObjectDrawState& drawState, DrawPort* port, Colorref colour,
                   float opacity) {
  FillSquareAt(opacity, LineWeightOf(drawState.LineWeight).EndDotHalfSize, colour, QPointF(point.x, point.y), port);
}

void DrawEndArrowhead(const CurveSample& point, const ObjectDrawState& drawState, DrawPort* port, double direction,
                      Colorref colour, float opacity) {
  const LineWeightRecord& weight = LineWeightOf(drawState.LineWeight);
  // For point (0,0), direction 0, pen width 1 and arrow size 6.5, the tip is at (1,0), the rear
  // corners at (-5.5, -3.25) and (-5.5, 3.25), and the notch at (-2.25, 0). The tip goes one pen
  // width past the point, so it covers the end of the line.
  double a = weight.PenWidth, b = weight.ArrowSize;
  double ux = std::cos(direction), uy = std::sin(direction);
  double acrossX = b / 2 * uy, acrossY = -b / 2 * ux;
  PointD tip{point.x + a * ux, point.y + a * uy};
  PointD base{tip.x - b * ux, tip.y - b * uy};
  // A swept arrowhead with a notch halfway along it.
  const PointD quad[4] = {tip,
                          {base.x + acrossX, base.y + acrossY},
                          {(tip.x + base.x) / 2, (tip.y + base.y) / 2},
                          {base.x - acrossX, base.y - acrossY}};
  FillQuadAt(opacity, quad, colour, port);
}

void FillSquareAt(float opacity, double half, Colorref colour, QPointF centre, DrawPort* port) {
  FillInGraphicsMode(port, colour, opacity, [&](QPainter* p) {
    p->drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
  });
}

void FillDotAt(float opacity, double radius, Colorref colour, QPointF centre, DrawPort* port) {
  FillInGraphicsMode(port, colour, opacity, [&](QPainter* p) { p->drawEllipse(centre, radius, radius); });
}

void FillQuadAt(float opacity, const PointD points[4], Colorref colour, DrawPort* port) {
  if (!port) return;
  // FillQuadPoints fetches the painter itself, so the mode must be set before the call.
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  FillQuadPoints(port, points, QBrush(ArgbToQColor(ColourWithAlpha(colour, opacity))));
  SetPortMode(previous, port);
}
