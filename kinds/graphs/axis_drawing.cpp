/*
 * Draws coordinate axes with their ticks and labels, and the grids of coordinate systems, through
 * a current pen and port that are shared state. Before ticks or a grid are drawn, the object-level
 * functions save that state, set a colour and opacity, and pass on the port's clip rectangle. The
 * tick and grid routines then alter only the pen's width and style. Axes get their start index,
 * phases and step count from BeginAxisTickWalk, while grids turn the paint rectangle into a range
 * of grid indices and walk it. Screen y grows downwards, so upward indices are subtracted from the
 * origin.
 */
#include "kinds/graphs/axis_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/gobj.h"
#include "render/draw_port.h"
#include "render/geometric_renderers.h"
#include "render/object_opacity.h"
#include "render/pens.h"
#include "render/stroke_tables.h"

namespace {

constexpr double kCoordinateLimit = 30000;
constexpr int32_t kSolidStyle = 2;
// Cosines and sines of 0 to 90 degrees in 15-degree steps.
constexpr double kRingPoints[7][2] = {{1, 0},
                                      {0.965925826289, 0.2588190451025},
                                      {0.8660254037844, 0.5},
                                      {0.7071067811865, 0.7071067811865},
                                      {0.5, 0.8660254037844},
                                      {0.2588190451025, 0.965925826289},
                                      {0, 1}};
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

// Rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2, then limits the result so that far-off
// positions stay within the drawing range.
double Clamped(double v) { return std::clamp(std::floor(v + 0.5), -kCoordinateLimit, kCoordinateLimit); }

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

Rect16 ToRect16(const PortRect& r) { return {Clamp16(r.left), Clamp16(r.top), Clamp16(r.right), Clamp16(r.bottom)}; }

// Puts back the current render port and pens when it ends.
class SavedCurrentPen {
 public:
  SavedCurrentPen() : port_(CurrentRenderPort()), current_(CurrentPen()), base_(BasePen()) {}
  // The base pen goes back first and the current pen after it, because SetPenShape may have made
  // the two differ before the save.
  ~SavedCurrentPen() {
    SetCurrentPenAndPort({port_, base_.Colour, base_.Opacity, base_.Width, base_.Style});
    SetCurrentPen(current_);
  }
  SavedCurrentPen(const SavedCurrentPen&) = delete;
  SavedCurrentPen& operator=(const SavedCurrentPen&) = delete;

 private:
  DrawPort* port_;
  CurrentPenState current_;
  CurrentPenState base_;
};

// Changes a copy of the current pen, so the colour and opacity chosen by the caller survive every
// change of width or style.
void SetPenShape(int32_t style, float width) {
  CurrentPenState pen = CurrentPen();
  pen.Style = style;
  pen.Width = width;
  SetCurrentPen(pen);
}

int32_t WeightIndex(int32_t weight) { return std::clamp(weight, 0, kStrokeTableSize - 1); }

void Dot(double x, double y, double r) { FillEllipseCurrentPen(x - r, y - r, x + r, y + r); }

double DotRadius(int32_t pointStyle, bool highlighted) {
  int32_t style = std::clamp(pointStyle, 0, kStrokeTableSize - 1);
  // The hot style is itself an index into the same table, so it is clamped again before it is
  // used.
  if (highlighted) style = std::clamp(PointStyleOf(style).HotStyle, 0, kStrokeTableSize - 1);
  return PointStyleOf(style).DotRadius;
}

// The grid pen: solid, as wide as line weight 0 (or, highlighted in polar rings, its hot weight).
float GridPenWidth(bool highlighted) {
  const int32_t record = highlighted ? WeightIndex(LineWeightOf(0).Value5) : 0;
  return LineWeightOf(record).PenWidth;
}

// The slack widens the rectangle on all four sides, which lets a dot count as inside while its
// centre is still slightly outside.
bool Inside(double x, double y, const Rect16& r, double slack) {
  return x >= r.left - slack && x <= r.right + slack && y >= r.top - slack && y <= r.bottom + slack;
}

// One pass along an axis: the line, then every minor position, a tick where the tick counter runs out and
// a label where the label counter does.
void DrawAxisTicks(DrawPort* port, GObj* axis, const Rect16& visible, bool horizontal) {
  int32_t w = WeightIndex(axis->lineWeight);
  // A hot axis takes its width from the record that Value5 of its own weight points to, clamped
  // like any other index.
  if (axis->hotFlags & kHotFlagHot) w = WeightIndex(LineWeightOf(w).Value5);
  TickWalk walk{};
  if (horizontal)
    BeginAxisTickWalk(axis, visible.left, visible.right, &walk);
  else
    BeginAxisTickWalk(axis, visible.top, visible.bottom, &walk);
  const AxisGeometry& a = AxisGeometryOf(axis);
  SetPenShape(axis->lineStyle, LineWeightOf(w).PenWidth);
  if (horizontal)
    DrawLineCurrentPen(visible.left, walk.cross, visible.right, walk.cross);
  else
    DrawLineCurrentPen(walk.cross, visible.top, walk.cross, visible.bottom);
  // The axis line is already drawn here, so an axis without usable positions still shows its line.
  // Counts of zero or less would leave the counters below without a proper restart value.
  if (walk.stepCount < 0 || a.minorPerMajor <= 0 || a.minorPerLabel <= 0) return;
  // Ticks are one weight thinner than the axis line, except that weights 0 and 1 keep their own
  // width.
  const float tickWidth = LineWeightOf(w > 1 ? w - 1 : w).PenWidth;
  SetPenShape(kSolidStyle, tickWidth);
  // The walk runs left to right or top to bottom, but firstIndex counts steps from the origin
  // towards the low edge. With the origin at 200, a step of 10 and firstIndex 22, a horizontal
  // walk starts at k = -22 and position -20. A vertical one starts at k = 22, also at -20, and
  // counts down.
  int32_t k = horizontal ? -walk.firstIndex : walk.firstIndex;
  double position = horizontal ? a.originX + k * a.minorStep : a.originY - k * a.minorStep;
  // The phases are the steps left before the first tick and label. With firstIndex 22 and five
  // minor steps per major, the phase is 2, so the first tick falls on k = -20 or 20.
  int32_t tick = walk.majorPhase, label = walk.labelPhase;
  // The labels take the opacity of the axis's pen.
  const float textOpacity = BasePen().Opacity;
  // The end is inclusive, so stepCount 0 still visits one position. The 64-bit counter can pass
  // the largest 32-bit stepCount without overflowing.
  for (int64_t n = 0; n <= walk.stepCount; ++n) {
    const double at = Clamped(position);
    if (tick == 0) {
      if (horizontal)
        DrawLineCurrentPen(at, walk.tickFrom, at, walk.tickTo);
      else
        DrawLineCurrentPen(walk.tickFrom, at, walk.tickTo, at);
      tick = a.minorPerMajor;
    }
    if (label == 0) {
      // The origin gets no label, but the counter below still restarts there so that the labels
      // beyond it keep their spacing.
      if (k != 0) {
        // Keeps anything the label drawing does to the pen or port away from the ticks that
        // follow.
        SavedCurrentPen saved;
        // A horizontal axis hangs its label from the lower tick end, a vertical one places it
        // beside the left tick end.
        if (horizontal)
          DrawTickLabel(axis, port, k, walk.polarGrid != 0, at, walk.tickTo, textOpacity);
        else
          DrawTickLabel(axis, port, k, walk.polarGrid != 0, walk.tickFrom, at, textOpacity);
      }
      label = a.minorPerLabel;
    }
    // Position and k must advance together, since the tick is drawn from one and the label text is
    // made from the other.
    position += a.minorStep;
    k += horizontal ? 1 : -1;
    --tick;
    --label;
  }
}

}  // namespace

int PointInRect16(const Rect16& rect, Point16 point) {
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom ? 1 : 0;
}

void InsetRect16(Rect16* rect, int32_t dx, int32_t dy) {
  // The sums are made in 64 bits, so a large dx cannot wrap before the clamp. The sides may cross:
  // 0 to 12 inset by 10 becomes 10 to 2.
  rect->left = Clamp16(int64_t(rect->left) + dx);
  rect->right = Clamp16(int64_t(rect->right) - dx);
  rect->top = Clamp16(int64_t(rect->top) + dy);
  rect->bottom = Clamp16(int64_t(rect->bottom) - dy);
}

void DrawVerticalAxisTicks(DrawPort* port, GObj* axis, const Rect16& visible) {
  DrawAxisTicks(port, axis, visible, false);
}

void DrawHorizontalAxisTicks(DrawPort* port, GObj* axis, const Rect16& visible) {
  DrawAxisTicks(port, axis, visible, true);
}

void DrawRectangularGrid(const Rect16& visible, double stepX, double stepY, bool lines, bool dots, int32_t pointStyle,
                         bool highlighted, const Rect16& range, PointD origin) {
  // Written as a negated comparison so that a NaN step is refused along with zero and negative
  // ones.
  if (!(stepX > 0) || !(stepY > 0)) return;
  const int32_t firstColumn = range.left, lastColumn = range.right;
  // Row indices grow upwards, so the top of the range normally holds the larger one. Sorting them
  // lets the loops count up in either case.
  const int32_t firstRow = std::min(range.top, range.bottom), lastRow = std::max(range.top, range.bottom);
  if (lines) {
    SetPenShape(kSolidStyle, LineWeightOf(0).PenWidth);
    for (int32_t i = firstColumn; i <= lastColumn; ++i) {
      const double x = Clamped(origin.x + i * stepX);
      DrawLineCurrentPen(x, visible.top, x, visible.bottom);
    }
    for (int32_t j = firstRow; j <= lastRow; ++j) {
      const double y = Clamped(origin.y - j * stepY);
      DrawLineCurrentPen(visible.left, y, visible.right, y);
    }
  }
  if (dots) {
    const double r = DotRadius(pointStyle, highlighted);
    for (int32_t i = firstColumn; i <= lastColumn; ++i)
      for (int32_t j = firstRow; j <= lastRow; ++j)
        Dot(Clamped(origin.x + i * stepX), Clamped(origin.y - j * stepY), r);
  }
}

void DrawPolarGrid(const Rect16& range, const Rect16& visible, double stepX, double stepY, bool lines, bool dots,
                   int32_t pointStyle, bool highlighted, PointD origin) {
  if (!(stepX > 0) || !(stepY > 0)) return;
  // Two indices of magnitude 32768 have squares that sum to 2^31, one more than 32 bits can hold,
  // hence the 64-bit arithmetic.
  const int64_t left = std::abs(int64_t(range.left)), right = std::abs(int64_t(range.right));
  const int64_t top = std::abs(int64_t(range.top)), bottom = std::abs(int64_t(range.bottom));
  const int64_t x = std::max(left, right), y = std::max(top, bottom);
  const int64_t reach = x * x + y * y;
  // The farthest corner of the range sets the outermost ring. Columns up to 3 and rows up to 4
  // give a reach of 25 and a ring of 5. The two loops after this correct the floating-point root
  // to the smallest integer whose square covers the reach.
  int64_t outer = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(reach))));
  while (outer > 0 && (outer - 1) * (outer - 1) >= reach) --outer;
  while (outer * outer < reach) ++outer;
  // The innermost ring drawn: rings that lie wholly outside the visible range are left out.
  const bool besideColumns = range.left > 0 || range.right < 0;
  const int32_t lowRow = std::min(range.top, range.bottom), highRow = std::max(range.top, range.bottom);
  const bool besideRows = lowRow > 0 || highRow < 0;
  const int64_t mx = std::min(left, right), my = std::min(top, bottom);
  // When the origin lies within the range, ring 1 is the first. For columns 3 to 9 and rows 4 to 8
  // the nearest corner is 5 steps away, so rings 1 to 4 are skipped. If the rows span the origin,
  // the nearest column alone decides and gives 3.
  int64_t inner = 1;
  if (besideColumns && besideRows)
    inner = static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(mx * mx + my * my))));
  else if (besideColumns)
    inner = mx;
  else if (besideRows)
    inner = my;

  const double r = DotRadius(pointStyle, highlighted);
  if (lines) SetPenShape(kSolidStyle, GridPenWidth(highlighted));
  // One ring beyond the outer one is included. Dots are tried on every ring, even below inner, and
  // are filtered one by one against the visible rectangle.
  for (int64_t k = 1; k <= outer + 1; ++k) {
    const double rx = k * stepX, ry = k * stepY;
    if (lines && k >= inner)
      DrawEllipseCurrentPen(Clamped(origin.x - rx), Clamped(origin.y - ry), Clamped(origin.x + rx),
                            Clamped(origin.y + ry));
    if (!dots) continue;
    for (int q = 0; q < 4; ++q) {
      const double sx = (q == 0 || q == 3) ? 1 : -1, sy = q < 2 ? 1 : -1;
      // Each quadrant takes 0 to 75 degrees from its first axis, so 0 and 90 degrees come once each.
      for (int i = 0; i < 6; ++i) {
        // Odd quadrants read the table backwards. For q = 1, i = 0 takes entry 6 and lands on 90
        // degrees, and i = 5 takes entry 1, mirrored to 165 degrees.
        const double c = q % 2 == 0 ? kRingPoints[i][0] : kRingPoints[6 - i][0];
        const double s = q % 2 == 0 ? kRingPoints[i][1] : kRingPoints[6 - i][1];
        const double px = origin.x + sx * c * rx, py = origin.y - sy * s * ry;
        if (Inside(px, py, visible, r + 1)) Dot(Clamped(px), Clamped(py), r);
      }
    }
  }
  if (!lines) return;
  // Spoke angles are measured in grid steps, so slopes are scaled by the step ratio to meet the
  // ring points when the rings are ellipses.
  const double ratio = stepY / stepX;
  // The five flatter spokes are computed as y from x, and the loop after this one computes the
  // seven steeper ones as x from y. The split keeps the tangent at 1 or below, away from its pole
  // at 90 degrees.
  for (int degrees = -30; degrees <= 30; degrees += 15) {
    const double slope = std::tan(degrees * kRadiansPerDegree) * ratio;
    const double x0 = visible.left - 1, x1 = visible.right + 2;
    const double y0 = origin.y - slope * (x0 - origin.x), y1 = origin.y - slope * (x1 - origin.x);
    // A spoke that passes wholly above or below the visible rectangle is skipped.
    if (std::max(y0, y1) < visible.top || std::min(y0, y1) > visible.bottom) continue;
    DrawLineCurrentPen(Clamped(x0), Clamped(y0), Clamped(x1), Clamped(y1));
  }
  for (int degrees = 45; degrees >= -45; degrees -= 15) {
    const double slope = std::tan(degrees * kRadiansPerDegree) / ratio;
    const double y0 = visible.top - 1, y1 = visible.bottom + 2;
    const double x0 = origin.x - slope * (y0 - origin.y), x1 = origin.x - slope * (y1 - origin.y);
    if (std::max(x0, x1) < visible.left || std::min(x0, x1) > visible.right) continue;
    DrawLineCurrentPen(Clamped(x0), Clamped(y0), Clamped(x1), Clamped(y1));
  }
}

void DrawCoordSystemGrid(GObj* system, DrawPort* port, int selectedLook) {
  const CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  if (!(c.gridStepX > 0) || !(c.gridStepY > 0)) return;
  auto index = [](double v) -> int16_t {
    // The negated tests settle infinities and NaN before the cast, which is undefined for values
    // outside 16 bits. NaN ends up at the upper limit.
    if (!(v < kCoordinateLimit)) return static_cast<int16_t>(kCoordinateLimit);
    if (!(v > -kCoordinateLimit)) return static_cast<int16_t>(-kCoordinateLimit);
    return static_cast<int16_t>(std::floor(v + 0.5));
  };
  const PortRect& paint = port->PaintRect;
  // With the origin at (300, 200), steps of 50 and a paint rectangle of 600 by 400, the columns
  // run from -6 to 6, the top row is 4 and the bottom row is -4. The row signs are flipped because
  // rows count upwards.
  const Rect16 range = {index((paint.left - c.originX) / c.gridStepX),
                        static_cast<int16_t>(-index((paint.top - c.originY) / c.gridStepY)),
                        index((paint.right - c.originX) / c.gridStepX),
                        static_cast<int16_t>(-index((paint.bottom - c.originY) / c.gridStepY))};
  const Rect16 visible = ToRect16(port->LineClipRect);
  // A dottedGrid value other than 0 or 1 draws neither lines nor dots.
  const bool lines = c.dottedGrid == 0, dots = c.dottedGrid == 1;
  const PointD origin{c.originX, c.originY};
  if (c.gridForm == kGridPolar)
    DrawPolarGrid(range, visible, c.gridStepX, c.gridStepY, lines, dots, system->pointStyle, selectedLook != 0, origin);
  else
    DrawRectangularGrid(visible, c.gridStepX, c.gridStepY, lines, dots, system->pointStyle, selectedLook != 0, range,
                        origin);
}

void DrawCoordSystemObject(DrawPort* port, GObj* system) {
  if (!port || !system) return;
  SavedCurrentPen saved;
  const bool hot = (system->hotFlags & kHotFlagHot) != 0;
  SetCurrentPenAndPort({port, hot ? port->ContrastHighlightColour : system->colour,
                        ObjectOpacity(system->genus, system->hotFlags), 1.0f, kSolidStyle});
  DrawCoordSystemGrid(system, port, 0);
}

void DrawCoordSystemObjectSelected(DrawPort* port, GObj* system) {
  if (!port || !system) return;
  SavedCurrentPen saved;
  // A lined grid puts its own width and style over this pen and keeps the colour and opacity.
  SetCurrentPenAndPort({port, port->SelectionColour, 1.0f, 3.0f, kSolidStyle});
  DrawCoordSystemGrid(system, port, 1);
}

void DrawAxisObject(DrawPort* port, GObj* axis) {
  if (!port || !axis) return;
  // Into a trace layer an axis leaves only its line.
  if (port->Graphics && port->ViewGraphics && port->Graphics != port->ViewGraphics) {
    DrawStraightObject(port, axis);
    return;
  }
  // Without its templates an axis is not drawn at all, not even its line. The check comes before
  // the pen is touched, so there is nothing to restore.
  if (!BuildTickLabelTemplates(axis)) return;
  SavedCurrentPen saved;
  const bool hot = (axis->hotFlags & kHotFlagHot) != 0;
  // DrawAxisTicks sets the width again, with the hot weight if needed, but reads the label opacity
  // from the base pen set here.
  SetCurrentPenAndPort({port, hot ? port->ContrastHighlightColour : axis->colour,
                        ObjectOpacity(axis->genus, axis->hotFlags) * axis->fillOpacity,
                        LineWeightOf(WeightIndex(axis->lineWeight)).PenWidth, axis->lineStyle});
  const Rect16 visible = ToRect16(port->LineClipRect);
  if (AxisGeometryOf(axis).horizontal)
    DrawHorizontalAxisTicks(port, axis, visible);
  else
    DrawVerticalAxisTicks(port, axis, visible);
}

void DrawAxisObjectSelected(DrawPort* port, GObj* axis) { DrawStraightObjectSelected(port, axis); }
