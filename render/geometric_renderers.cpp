/*
 * Draws points, straight objects, circles, polygons, arcs, sectors and tick marks on a port, with
 * a plain renderer and a selected one for each shape. The renderers share one frame, which rejects
 * null arguments, can skip the object for thinning and brackets the drawing with the object's draw
 * state. Geometry comes from the object's head or line record, and the strokes and fills go
 * through the shared primitives. Straight objects are first extended to the port's clip rectangle,
 * while arcs, sectors and arc segments share helpers that read the same head.
 */
#include "render/geometric_renderers.h"

#include <cmath>

#include "model/class_part_heads.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "render/area_brushes.h"
#include "render/colour_utils.h"
#include "render/object_opacity.h"
#include "render/pens.h"
#include "render/primitives.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

bool IsHot(const GObj* object) { return (object->hotFlags & kHotFlagHot) != 0; }

// The selection offset of the line weight, one more while hot.
double SelectionOffsetOf(const GObj* object) {
  return LineWeightOf(object->lineWeight).SelectionOffset + (IsHot(object) ? 1 : 0);
}

// A 1-pixel solid opaque pen of the selection colour: the selection marks.
QPen MarkPen(const DrawPort* port) {
  QPen pen(ArgbToQColor(OpaqueSelection(port)), 1.0);
  pen.setStyle(Qt::SolidLine);
  return pen;
}

// The common frame: the selection thinning test of renderers marked thinned, then the object's draw state
// around the drawing.
template <typename Draw>
void InDrawState(DrawPort* port, const GObj* object, bool thinned, Draw draw) {
  // Both early exits come before the state begins, so they leave nothing to end. A return inside a
  // draw lambda leaves only the lambda, and the state is still ended.
  if (!port || !object) return;
  if (thinned && ThinningSkip(port)) return;
  ObjectDrawState state{};
  BeginObjectDrawState(port, &state, object);
  draw(state);
  EndObjectDrawState(&state);
}

// A genus outside the table or a compound one counts as a line, which StraightDrawExtent extends
// both ways. The range test comes first because the genus is the table index.
GenusIndex StraightKind(const GObj* object) {
  if (!IsGenusInTable(object->genus) || IsCompoundGenus(object->genus)) return Genus::kLine;
  return GenusTable[ToU32(object->genus)].Alternative;
}

bool Descends(const GObj* object, GenusIndex genus) {
  return IsGenusInTable(object->genus) && !IsCompoundGenus(object->genus) && GenusIsA(object->genus, genus);
}

// The pen of a point's outline, kept from the point drawn before: the points of a page mostly share one, and
// a copy of a kept pen costs no allocation.
const QPen& KeptOutlinePen(Argb argb, double width) {
  // The starting width of -1 matches no outline, since the caller asks only for widths above 0, so
  // the first call builds the pen. The returned reference is to this single pen, which the next
  // call with another colour or width overwrites; use it at once.
  static struct {
    Argb argb = 0;
    double width = -1;
    QPen pen;
  } last;
  if (last.argb != argb || last.width != width) last = {argb, width, QPen(ArgbToQColor(argb), width)};
  return last.pen;
}

void OutlineCircle(DrawPort* port, PointD c, double r, const QPen& pen) {
  DrawEllipseInBox(port, c.x - r, c.y - r, c.x + r, c.y + r, pen);
}

// A degenerate arc keeps its second point in (radius, start angle).
PointD SecondPoint(const ArcHead& h) { return {h.radius, h.startAngle}; }

}  // namespace

// --- points ---

void DrawPointObject(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState& state) {
    const PointStyleRecord& style = PointStyleOf(state.PointStyle);
    const bool hot = IsHot(object);
    // A hot point is fully opaque in the highlight colour; otherwise the object's opacity and its
    // fill opacity multiply.
    const float opacity = hot ? 1.0f : ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity;
    const Colorref colour = hot ? port->ContrastHighlightColour : object->colour;
    const PointD centre = PointHeadOf(object)->position;
    // The dot takes the kept brush itself: a painter that holds it already is handed no copy.
    FillInkDot(style.Radius, KeptSolidBrush(ColourWithAlpha(colour, opacity)), centre, port);
    // While tracing, the dot is drawn without an outline. The negated comparison also turns away a
    // NaN width.
    if ((object->hotFlags & kHotFlagTracing) || !(style.OutlineWidth > 0)) return;
    OutlineCircle(port, centre, style.Radius,
                  KeptOutlinePen(ColourWithAlpha(port->ContrastTextColour, opacity), style.OutlineWidth));
  });
}

void DrawPointObjectSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState& state) {
    const PointStyleRecord& style = PointStyleOf(state.PointStyle);
    const double w = style.RingWidth;
    QPen ring(ArgbToQColor(OpaqueSelection(port)), w);
    // A pen inks half its width on each side of the circle, so adding w / 2 leaves a gap of 1.5
    // around the dot. With radius 4 and ring width 2 the circle has radius 6.5 and the ink runs
    // from 5.5 to 7.5.
    OutlineCircle(port, PointHeadOf(object)->position, style.Radius + 1.5 + w / 2, ring);
  });
}

// --- straight objects ---

bool ExtendToClipRect(PointD p, PointD q, double slope, const PortRect& rect, PointD* r) {
  // Follows the line from p towards q to the edge of the rectangle. A sloped line tries the left
  // or right edge on q's side first and turns to the top or bottom edge when y falls outside. In a
  // rectangle from 0 to 100, p (10, 10), q (20, 30) and slope 2 give b = -10 and y = 190 at x =
  // 100, so y becomes 100 and x 55.
  double x, y;
  if (p.x != q.x && p.y != q.y) {
    // The slope is taken as given, so it must be that of the line through p and q; it is used only
    // when both coordinates differ.
    const double b = p.y - p.x * slope;
    x = q.x < p.x ? rect.left : rect.right;
    y = b + x * slope;
    if (y < rect.top || y > rect.bottom) {
      y = q.y < p.y ? rect.top : rect.bottom;
      x = (y - b) / slope;
    }
  } else if (p.y == q.y && p.x != q.x) {
    x = q.x < p.x ? rect.left : rect.right;
    y = p.y;
  } else if (p.x == q.x && p.y != q.y) {
    x = p.x;
    y = q.y < p.y ? rect.top : rect.bottom;
  } else {
    // Coinciding points give no direction, and r is left unwritten.
    return false;
  }
  *r = {x, y};
  // Here r is already written even when the line misses the rectangle, so a caller may use it only
  // on true.
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

void StraightDrawExtent(const GObj* object, const DrawPort* port, PointD* to, PointD* from) {
  const LineRecord& line = *LineRecordOf(object);
  const GenusIndex kind = StraightKind(object);
  const PortRect& rect = port->LineClipRect;
  *from = line.start;
  *to = line.end;
  // A segment keeps its defined ends, a ray moves only its end, and a line moves both. An end
  // whose extension misses the rectangle stays at its defined point.
  if (kind == Genus::kSegment) return;
  PointD r;
  if (ExtendToClipRect(line.start, line.end, line.slope, rect, &r)) *to = r;
  if (kind == Genus::kRay) return;
  // Swapping the points reverses the direction, while the slope is the same both ways.
  if (ExtendToClipRect(line.end, line.start, line.slope, rect, &r)) *from = r;
}

void DrawStraightObject(DrawPort* port, GObj* object) {
  InDrawState(port, object, false, [&](const ObjectDrawState&) {
    PointD to, from;
    StraightDrawExtent(object, port, &to, &from);
    // Arrowheads need both an active print layout and the preference; otherwise the plain clipped
    // line is enough.
    if (!PrintLayoutActive() || !LivePreferences().exportArrowheads) {
      // The line takes the kept pen itself: a painter that holds it already is handed no copy.
      DrawClippedLine(port, from, to, KeptObjectPen(port, object));
      return;
    }
    QPen pen;
    ObjectPen(port, &pen, object);
    const double size = LineWeightOf(object->lineWeight).ArrowSize;
    QPointF a, b;
    if (Descends(object, Genus::kLine)) {
      // The ends are clipped first so that the arrowheads sit where the visible line stops. A line
      // wholly outside the rectangle draws nothing.
      if (ClipSegmentToPort(from, to, port->LineClipRect, &a, &b))
        DrawArrowedLine({b.x(), b.y()}, {a.x(), a.y()}, port, 1, 1, size, pen);
    } else if (Descends(object, Genus::kRay)) {
      // The far end clipped, the start as it is.
      if (ClipSegmentToPort(from, to, port->LineClipRect, &a, &b))
        DrawArrowedLine({b.x(), b.y()}, from, port, 0, 1, size, pen);
    } else {
      // A segment passes 0 for both arrow flags and goes out with its ends unclipped.
      DrawArrowedLine(to, from, port, 0, 0, size, pen);
    }
  });
}

void DrawStraightObjectSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, false, [&](const ObjectDrawState&) {
    PointD to, from;
    StraightDrawExtent(object, port, &to, &from);
    // The marks run beside the line at the offset of its weight, one pixel further out while hot.
    DrawDoubleLine(port, from, to, SelectionOffsetOf(object), MarkPen(port));
  });
}

// --- circles and circle interiors ---

void DrawCircleObject(DrawPort* port, GObj* object) {
  InDrawState(port, object, false, [&](const ObjectDrawState&) {
    QPen pen;
    ObjectPen(port, &pen, object);
    const CircleHead& c = *CircleHeadOf(object);
    OutlineCircle(port, c.centre, c.radius, pen);
  });
}

void DrawCircleObjectSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const CircleHead& c = *CircleHeadOf(object);
    const double d = SelectionOffsetOf(object);
    const QPen pen = MarkPen(port);
    // A circle no larger than the offset has no room for an inner ring: with radius 2 and offset 3
    // it would get radius -1, so only the outer ring of radius 5 is drawn.
    if (c.radius > d) OutlineCircle(port, c.centre, c.radius - d, pen);
    OutlineCircle(port, c.centre, c.radius + d, pen);
  });
}

void DrawCircleInterior(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const CircleHead& c = *CircleHeadOf(object);
    AreaGObjBrush brush;
    MakeAreaBrush(&brush, object);
    FillInkDot(c.radius, brush, c.centre, port);
    // Only a hot interior gets an outline, drawn after the fill so that it lies on top.
    if (!IsHot(object)) return;
    QPen pen;
    SelectionPen(port, &pen);
    OutlineCircle(port, c.centre, c.radius, pen);
  });
}

void DrawCircleInteriorSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const CircleHead& c = *CircleHeadOf(object);
    // Tying the hatch to the centre keeps the pattern in place relative to the circle when the
    // circle moves. It has to be set before the fill.
    SetHatchOrigin(port, c.centre.x, c.centre.y);
    AreaGObjSelectionBrush brush;
    MakeAreaSelectionBrush(port, &brush);
    FillInkDot(c.radius, brush, c.centre, port);
  });
}

// --- polygons ---

void DrawPolygonInterior(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const PolygonHead& g = *PolygonHeadOf(object);
    if (!g.screenVertices || g.count == 0) return;
    AreaGObjBrush brush;
    MakeAreaBrush(&brush, object);
    FillPolygonPoints(port, g.screenVertices, g.count, brush);
    // With this flag the interior has an outline of its own; a hot polygon then gets the selection
    // outline over it.
    if (object->styleFlags & kStyleFlagZeroOpacityFloor) {
      QPen outline;
      InteriorOutlinePen(&outline, object);
      DrawPolygonPoints(port, g.screenVertices, g.count, outline);
    }
    if (!IsHot(object)) return;
    QPen pen;
    SelectionPen(port, &pen);
    DrawPolygonPoints(port, g.screenVertices, g.count, pen);
  });
}

void DrawPolygonInteriorSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const PolygonHead& g = *PolygonHeadOf(object);
    // This test also guards the read of vertex 0, which anchors the hatch below.
    if (!g.screenVertices || g.count == 0) return;
    SetHatchOrigin(port, g.screenVertices[0].x, g.screenVertices[0].y);
    AreaGObjSelectionBrush brush;
    MakeAreaSelectionBrush(port, &brush);
    FillPolygonPoints(port, g.screenVertices, g.count, brush);
  });
}

// --- arcs, sectors and arc segments ---

void StrokeArcOffset(double offset, DrawPort* port, const GObj* object, const QPen& pen) {
  const ArcHead& h = *ArcHeadOf(object);
  // Orientation 0 marks an arc that has become straight. Its radius and start angle then hold the
  // x and y of the second point and must not be used as a radius or an angle.
  if (h.orientation == 0) {
    if (offset != 0)
      DrawDoubleLine(port, h.centre, SecondPoint(h), offset, pen);
    else
      DrawClippedLine(port, h.centre, SecondPoint(h), pen);
    return;
  }
  // An inward offset as large as the radius leaves no arc to draw, so that stroke is dropped.
  const double a = h.radius + offset;
  if (a > 0) DrawArcAround(port, h.centre, a, h.startAngle, h.endAngle, pen);
}

void DrawArcObject(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    QPen pen;
    ObjectPen(port, &pen, object);
    StrokeArcOffset(0, port, object, pen);
  });
}

void DrawArcObjectSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const double e = SelectionOffsetOf(object);
    const QPen pen = MarkPen(port);
    StrokeArcOffset(-e, port, object, pen);
    StrokeArcOffset(e, port, object, pen);
  });
}

// The box is the square around the full circle: centre (50, 40) and radius 10 give 40, 30, 60, 50.
// A sector is closed through the centre, and another genus is closed by the chord.
void FillSectorShape(const GObj* object, const QBrush& brush, DrawPort* port) {
  const ArcHead& h = *ArcHeadOf(object);
  const double l = h.centre.x - h.radius, t = h.centre.y - h.radius, r = h.centre.x + h.radius,
               b = h.centre.y + h.radius;
  if (object->genus == Genus::kArcSector)
    FillPieInBox(port, l, t, r, b, h.startAngle, h.endAngle, brush);
  else
    FillChordInBox(port, l, t, r, b, h.startAngle, h.endAngle, brush);
}

// Chooses between pie and chord by the same test as FillSectorShape, so that the outline follows
// the edge of the fill; change the two together.
void DrawSectorShape(const GObj* object, const QPen& pen, DrawPort* port) {
  const ArcHead& h = *ArcHeadOf(object);
  const double l = h.centre.x - h.radius, t = h.centre.y - h.radius, r = h.centre.x + h.radius,
               b = h.centre.y + h.radius;
  if (object->genus == Genus::kArcSector)
    DrawPieInBox(port, l, t, r, b, h.startAngle, h.endAngle, pen);
  else
    DrawChordInBox(port, l, t, r, b, h.startAngle, h.endAngle, pen);
}

void DrawArcSectorObject(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    AreaGObjBrush brush;
    MakeAreaBrush(&brush, object);
    FillSectorShape(object, brush, port);
    if (!IsHot(object)) return;
    QPen pen;
    SelectionPen(port, &pen);
    DrawSectorShape(object, pen, port);
  });
}

void DrawArcSectorObjectSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, true, [&](const ObjectDrawState&) {
    const ArcHead& h = *ArcHeadOf(object);
    SetHatchOrigin(port, h.centre.x, h.centre.y);
    AreaGObjSelectionBrush brush;
    MakeAreaSelectionBrush(port, &brush);
    FillSectorShape(object, brush, port);
  });
}

// --- tick marks ---

void DrawTickMarkObject(DrawPort* port, GObj* object) {
  InDrawState(port, object, false, [&](const ObjectDrawState&) {
    const TickMarkHead& t = *TickMarkHeadOf(object);
    QPen pen;
    ObjectPen(port, &pen, object);
    const double u = t.along.x, v = t.along.y;
    const bool arrows = t.style != 0;
    // Style 0 draws strokes, 1 open chevrons, and 2 or more filled chevrons, which step by the
    // whole along vector instead of half. With along (4, 0), three marks and style 0, the step is
    // 2 and the strokes fall at -3, -1 and 1 from the point.
    const double sx = t.style >= 2 ? u : u / 2, sy = t.style >= 2 ? v : v / 2;
    PointD p{t.point.x - sx * t.tickCount / 2, t.point.y - sy * t.tickCount / 2};
    if (!arrows) {
      for (int i = 0; i < t.tickCount; ++i) {
        // (-v, u) is the along vector turned by a right angle, so a stroke crosses the path with
        // 0.75 of its length on each side: along (4, 0) gives a stroke 6 long.
        DrawClippedLine(port, {p.x - 0.75 * v, p.y + 0.75 * u}, {p.x + 0.75 * v, p.y - 0.75 * u}, pen);
        p = {p.x + sx, p.y + sy};
      }
      return;
    }
    // Here p becomes the tip of the first chevron. With along (4, 0), three marks and style 2, it
    // moves from -6 to -4, and the tips fall at -4, 0 and 4.
    p = {p.x + u / 2, p.y + v / 2};
    const bool filled = t.style >= 2;
    const float opacity = ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity;
    Colorref background = port->BackgroundColour;
    // The port's colour is the starting value and stands if the call writes nothing.
    CurrentSketchBackgroundColour(&background);
    // Style 2 fills with the background colour, so its chevrons look hollow but cover what lies
    // beneath; higher styles take the object's area colour.
    const QBrush fill(ArgbToQColor(t.style == 2 ? ColourWithAlpha(background, opacity) : AreaColour(object)));
    for (int i = 0; i < t.tickCount; ++i) {
      // The wings lie one along vector behind the tip and one to each side, which makes a right
      // angle: along (4, 0) with the tip at (0, 0) gives (-4, 4) and (-4, -4).
      const PointD chevron[3] = {{p.x - u - v, p.y + u - v}, p, {p.x + v - u, p.y - u - v}};
      if (filled) {
        // The fill goes first so that the pen's outline is not half covered by it.
        FillPolygonPoints(port, chevron, 3, fill);
        DrawPolygonPoints(port, chevron, 3, pen);
      } else {
        DrawPolylinePoints(port, chevron, 3, pen);
      }
      p = {p.x + sx, p.y + sy};
    }
  });
}

void DrawTickMarkObjectSelected(DrawPort* port, GObj* object) {
  InDrawState(port, object, false, [&](const ObjectDrawState&) {
    const TickMarkHead& t = *TickMarkHeadOf(object);
    // Alpha 0x3F is 63 of 255, about a quarter, so the drawing under the tint still shows.
    FillPolygonPoints(port, t.corners, 4, QBrush(ArgbToQColor(ColourToArgbAlpha(port->SelectionColour, 0x3F))));
    DrawPolygonPoints(port, t.corners, 4, QPen(ArgbToQColor(OpaqueSelection(port)), 0.5));
  });
  // The mark is drawn last so that the tint does not cover it, and outside the lambda so that its
  // own draw state begins after this one has ended.
  DrawTickMarkObject(port, object);
}
