/*
 * Turns a pointer drag into an angle marker with a live preview. A stroke pressed on a point looks
 * for the rays around that point; one pressed on a straight object looks for another one to cross,
 * or for a point to mark when it turns back. Each step discards the previous target and computes a
 * new one into the shared stroke record, which the overlay callback draws and the finish turns
 * into an object. The two rays are kept with the second angle above the first, so their difference
 * is the marked sweep. A begun stroke must end in the finish or the free function, since the
 * overlay list refers to it until then.
 */
#include "interact/tools/marker_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/engine_memory.h"
#include "interact/tools/marker_points.h"
#include "interact/tools/marker_tool.h"
#include "interact/tools/picking.h"
#include "interact/tools/provisional_objects.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/polygons.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/draw_port.h"
#include "render/primitives.h"
#include "render/stroke_tables.h"

namespace {

// A point counts as lying on an object within this squared distance.
constexpr double kOnObjectSquared = 0.01;
// A point nearer an end of a ray or segment than this leaves only the direction away from that end.
constexpr double kRayEndClearance = 4;
// Two rays make a target only between these angles.
constexpr double kSmallestAngle = 1e-8;
// This is two pi less 1e-8, the counterpart of the smallest angle: a sweep that is nearly a full
// turn is refused as well.
constexpr double kLargestAngle = 6.2831852971796005;
// A directed marker points towards the second ray once the pointer is past this share of the angle.
constexpr double kDirectionShare = 0.6;
// Pixels beyond the pressed line's stroke width at which the stroke leaves it.
constexpr double kLeaveMargin = 10;
constexpr double kPreviewMargin = 10;
constexpr double kWindowArcFactor = 1.5;
// An angle of two points below this (after the small rounding of 13-decimal π) is a simple angle.
constexpr double kSimpleAngleLimit = 3.1415926539039596;
// A stroke back over the pressed line marks the straight angle at the existing point between these shares
// of the way from the press to the pointer, nearest the pointer.
constexpr double kNearestShare = 0.1;
constexpr double kFarthestShare = 0.9;
constexpr double kRightAngleSlack = 1e-12;
// The preview's fades (of 20): the marker at a quarter of its opacity, the search window at half.
constexpr int32_t kPreviewFade = 15;
constexpr int32_t kWindowFade = 10;
constexpr float kPreviewFillOpacity = 0.25f;
// Capacity of the stack array in StepVertex. RaysThroughPoint can report more than it stored, so
// the count is clamped to this before the array is read.
constexpr int kMaxRays = 256;

// Brings an angle into one turn. fmod keeps the sign of its argument, so -π/2 stays negative and
// needs the added turn to become 3π/2.
double Wrap(double angle) {
  double a = std::fmod(angle, kTwoPi);
  if (a < 0) a += kTwoPi;
  return a;
}

double Distance(PointD a, PointD b) { return std::hypot(a.x - b.x, a.y - b.y); }
double SquaredDistance(PointD a, PointD b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

PointD PositionOf(const GObj* point) { return PointGeometryOf(point).position; }
PointD Unpacked(uint32_t point) {
  const Point16 p = UnpackPoint(point);
  return {double(p.x), double(p.y)};
}

// The straight objects of the rays: straight objects and axes, not arcs read as chords.
bool StraightLineOf(const GObj* object, LineRecord* line, int* kind) {
  int chord = 0;
  return object && GetStraightLine(object, line, kind, &chord) && !chord;
}

// Provisional objects are skipped so that a stroke does not build on something that may still be
// discarded.
bool Usable(const GObj* object) { return !object->provisional && IsShownObject(object); }

bool BoundsHold(const GObj* object, PointD p) {
  const int16_t x = ToSketchCoord(p.x), y = ToSketchCoord(p.y);
  const Rect16& b = object->bounds;
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// Which of the two directions of a straight object leave the point on it: bit 0 forward (towards its
// second defining point), bit 1 backward.
int StraightDirectionsAt(const LineRecord& line, int kind, PointD p) {
  // A line whose defining points coincide has no direction, so it contributes no rays.
  if (line.dx == 0 && line.dy == 0) return 0;
  if (kind == kRayKind) return Distance(p, line.start) > kRayEndClearance ? 3 : 1;
  if (kind == kSegmentKind) {
    // Near an end, the direction running off that end is dropped. On a segment 100 long, a point 3
    // from the second end gives 2, backward. If both ends are within the clearance the nearer one
    // decides, and a tie gives forward.
    const double fromStart = Distance(p, line.start), fromEnd = Distance(p, line.end);
    if (fromStart > kRayEndClearance && fromEnd > kRayEndClearance) return 3;
    return fromStart <= fromEnd ? 1 : 2;
  }
  return 3;
}

double ForwardAngle(const LineRecord& line) { return std::atan2(line.dy, line.dx); }

// Index 0 is the forward ray and 1 the backward one, matching bits 0 and 1 of
// StraightDirectionsAt. The angles come straight from atan2 and are not wrapped to a positive
// turn.
MarkerRay StraightRay(GObj* object, const LineRecord& line, int index) {
  const double forward = ForwardAngle(line);
  return {index == 0 ? forward : std::atan2(-line.dy, -line.dx), object, index};
}

bool SameRay(const MarkerRay& a, const MarkerRay& b) { return a.object == b.object && a.index == b.index; }

// The ray nearest the angle going backwards (forward false) or forwards from it; null when there is none.
const MarkerRay* NearestRay(const MarkerRay* rays, int count, double from, bool forward) {
  const MarkerRay* best = nullptr;
  double bestGap = 0;
  for (int i = 0; i < count; ++i) {
    // The gap is measured in the search direction and wrapped, so a ray just behind the start
    // counts as almost a full turn away. Of equal gaps the first ray in the array wins.
    const double gap = forward ? Wrap(rays[i].angle - from) : Wrap(from - rays[i].angle);
    if (!best || gap < bestGap) {
      best = &rays[i];
      bestGap = gap;
    }
  }
  return best;
}

void SetHighlight(MarkerStroke* s, bool on) {
  GObj* object = s->highlighted;
  if (!object) return;
  const bool hot = (object->hotFlags & kHotFlagHot) != 0;
  // Leaving early when the flag already agrees avoids invalidating the object on every pointer
  // step.
  if (hot == on) return;
  if (on) {
    object->hotFlags |= kHotFlagHot;
  } else {
    object->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
  }
  InvalidateObject(object);
}

double ArcSpacing() {
  const DefaultStyleWords& style = EngineDefaultsRecord().style;
  return LineWeightOf(style.lineWeight).Value6 + PointStyleOf(style.pointStyle).Value6;
}

// The lower bound of 1 matters to the preview, which draws its arrow on arc n - 1 and sizes its
// rectangle from that count.
int32_t NewMarkerArcs() { return std::clamp(MarkerDefaults().arcCount, 1, kMaxMarkerArcs); }

// --- vertex mode ---

void StepVertex(MarkerStroke* s, PointD p) {
  const PointD v = PositionOf(s->vertex);
  const double d = Distance(p, v);
  // Too close to the vertex the pointer's direction means little, so the step ends with neither
  // target nor search window.
  if (d < PointStyleOf(s->vertex->pointStyle).Radius + kVertexClearance) return;
  SetHoverKind(MarkerHover::kAngleMarker);
  const double f = std::atan2(p.y - v.y, p.x - v.x);
  const double w = MarkerWindowHalfWidth(d);
  s->centre = v;
  if (w > 0) {
    s->windowRadius = kWindowArcFactor * s->radius;
    s->windowFrom = f - w;
    s->windowTo = f + w;
  }
  MarkerRay rays[kMaxRays];
  const int count = std::min(RaysThroughPoint(v, rays, kMaxRays), kMaxRays);
  // Both searches start at the edges of the window, so rays inside it are passed over and a wider
  // window marks a larger angle. With rays at 0, 1 and 2 radians and the pointer at 0.9, a
  // half-width of 0 gives 0 to 1, while 0.6 searches from 0.3 and 1.5 and gives 0 to 2.
  const MarkerRay* back = NearestRay(rays, count, f - w, false);
  const MarkerRay* ahead = NearestRay(rays, count, f + w, true);
  if (!back || !ahead || SameRay(*back, *ahead)) return;
  const double sweep = Wrap(ahead->angle - back->angle);
  if (sweep < kSmallestAngle || sweep > kLargestAngle) return;
  s->hasTarget = 1;
  s->rays[0] = *back;
  // The second angle is rebuilt as the first plus the sweep, because the ray's own atan2 angle may
  // be smaller. Drawing and BuildMarker both subtract the two.
  s->rays[1] = {back->angle + sweep, ahead->object, ahead->index};
  s->direction = s->directed && Wrap(f - back->angle) > kDirectionShare * sweep ? 1 : 0;
}

// --- line mode ---

// The stroke the line filter works for, held only while it picks.
MarkerStroke* gFilterStroke = nullptr;
// Pointer position for the filter, set together with gFilterStroke just before each pick.
PointD gFilterPoint = {0, 0};

// The target over another straight object: the angle at the two lines' crossing on the side the stroke
// swept.
bool TargetAcross(MarkerStroke* s, GObj* candidate, double v) {
  LineRecord other{}, pressed{};
  int otherKind = 0, pressedKind = 0;
  if (!StraightLineOf(candidate, &other, &otherKind) || !StraightLineOf(s->line, &pressed, &pressedKind)) return false;
  PointD centre{};
  double params[2] = {};
  // Both objects are intersected as endless lines, so a crossing past an end is found here and
  // rejected by the distance test that follows.
  if (!IntersectLines(other, pressed, kLineKind, kLineKind, &centre, params)) return false;
  // The crossing must lie on both objects.
  double onOther = 0, onPressed = 0;
  // The distance function stops at the ends of rays and segments, so a crossing outside them shows
  // up as a distance above 0.1.
  if (DistanceToStraightObject(candidate, centre, &onOther) > std::sqrt(kOnObjectSquared) ||
      DistanceToStraightObject(s->line, centre, &onPressed) > std::sqrt(kOnObjectSquared))
    return false;
  const double tOther = params[0], tPressed = params[1];
  // Takes the candidate's ray on the pointer's side of the crossing: backward when the pointer's
  // parameter is not beyond it. The next test rejects it if the object does not extend that way.
  const int wanted = v <= tOther ? 1 : 0;
  if (!(StraightDirectionsAt(other, otherKind, centre) & (1 << wanted))) return false;
  // A press exactly at the crossing belongs to neither ray of the pressed line.
  if (s->pressParameter == tPressed) return false;
  const MarkerRay a = StraightRay(candidate, other, wanted);
  const MarkerRay b = StraightRay(s->line, pressed, s->pressParameter > tPressed ? 0 : 1);
  const MarkerRay& low = a.angle <= b.angle ? a : b;
  const MarkerRay& high = a.angle <= b.angle ? b : a;
  // Picks the smaller of the two angles. For rays at -3 and 3 the difference is 6, above π, so the
  // pair becomes 3 to -3 + 2π, a sweep of about 0.28.
  bool secondSweep = high.angle - low.angle > kPi;
  // When the press and the latest crossing of the pressed line lie on opposite sides of the
  // intersection, the stroke has gone round it the long way, and the larger angle is taken
  // instead.
  const bool forced = s->crossings > 0 && (s->pressParameter - tPressed) * (s->crossingParameter - tPressed) < 0;
  if (forced) secondSweep = !secondSweep;
  if (secondSweep) {
    s->rays[0] = high;
    s->rays[1] = {low.angle + kTwoPi, low.object, low.index};
  } else {
    s->rays[0] = low;
    s->rays[1] = high;
  }
  const bool before = tPressed < s->pressParameter;
  const bool leftOnOne = s->leftSide == 1;
  // Direction 1 means from rays[0] to rays[1]. With the pressed line along +x, the candidate along
  // +y, the press beyond the crossing and the pointer at positive y, leftSide is -1 and nothing is
  // forced: the result is 1, from the pressed ray at 0 to the candidate at π/2.
  bool direction = (forced == leftOnOne) == before;
  if (secondSweep) direction = !direction;
  s->direction = direction ? 1 : 0;
  s->centre = centre;
  // An earlier step may have found a straight-angle point. Left in place, it would be used by
  // StrokeVertex instead of this crossing.
  s->existingPoint = nullptr;
  return true;
}

// The point on the pressed line at which a stroke back over it, at parameter v, marks a straight angle: of
// the points between 10 % and 90 % of the way from the press to the pointer, the one nearest the pointer.
GObj* StraightAngleVertex(const MarkerStroke* s, const LineRecord& line, double u) {
  GObj* best = nullptr;
  double bestShare = 0;
  auto consider = [&](GObj* point) {
    if (!point || point->classIndex != ObjClass::kPoint || !point->defined || point->provisional) return;
    const PointD at = PositionOf(point);
    const double length = line.dx * line.dx + line.dy * line.dy;
    if (!(length > 0)) return;
    const double t = ((at.x - line.start.x) * line.dx + (at.y - line.start.y) * line.dy) / length;
    const PointD foot{line.start.x + t * line.dx, line.start.y + t * line.dy};
    if (SquaredDistance(foot, at) > kOnObjectSquared) return;
    // Dividing by the signed travel u makes the share 0 at the press and 1 at the pointer
    // whichever way the stroke runs. With the press at 0.2, the pointer at 0.7 and a point at 0.5,
    // the share is 0.6.
    const double share = (t - s->pressParameter) / u;
    if (share > kNearestShare && share < kFarthestShare && (!best || share > bestShare)) {
      best = point;
      bestShare = share;
    }
  };
  uint32_t count = 0;
  ListCount(s->line->children, &count);
  // Points may hang on the line as children or define it as parents, so both are tried. On a
  // segment the press and pointer parameters are held to 0 to 1, so its own ends get a share
  // outside the accepted range.
  for (uint32_t i = 0; i < count; ++i) consider(GObjOfHandle(ListElementAt(s->line->children, i)));
  for (int slot = 0; GObj* parent = ParentObjectAt(s->line, slot); ++slot) consider(parent);
  return best;
}

bool TargetBack(MarkerStroke* s, double v) {
  LineRecord line{};
  int kind = 0;
  if (!StraightLineOf(s->line, &line, &kind)) return false;
  const double u = v - s->pressParameter;
  // StraightAngleVertex divides by this travel, so a pointer level with the press is refused
  // first.
  if (u == 0) return false;
  GObj* vertex = StraightAngleVertex(s, line, u);
  if (!vertex) return false;
  const MarkerRay forward = StraightRay(s->line, line, 0);
  const MarkerRay backward = StraightRay(s->line, line, 1);
  bool direction = u < 0;
  // Chooses the half turn on the side where the stroke first left the line. For a line along +x,
  // side 1 is negative y, which the angles π to 2π cover; otherwise 0 to π is used.
  if (s->leftSide == 1) {
    s->rays[0] = {forward.angle + kPi, s->line, backward.index};
    s->rays[1] = {forward.angle + kTwoPi, s->line, forward.index};
    direction = !direction;
  } else {
    s->rays[0] = forward;
    s->rays[1] = {forward.angle + kPi, s->line, backward.index};
  }
  s->direction = direction ? 1 : 0;
  s->existingPoint = vertex;
  s->centre = PositionOf(vertex);
  return true;
}

// The pick's post-filter over straight objects under the pointer: accepts the first that gives the stroke
// a target, which it then holds.
int LineStrokeFilter(GObj* candidate, const PickArguments*, uint32_t) {
  MarkerStroke* s = gFilterStroke;
  if (!s) return 0;
  double v = 0;
  if (DistanceToStraightObject(candidate, gFilterPoint, &v) < 0) return 0;
  // Both target functions write to the stroke only once they are sure to succeed, so a rejected
  // candidate leaves no partial result behind.
  return (candidate == s->line ? TargetBack(s, v) : TargetAcross(s, candidate, v)) ? 1 : 0;
}

void StepLine(MarkerStroke* s, uint32_t packed) {
  const PointD p = Unpacked(packed);
  LineRecord line{};
  int kind = 0;
  if (!StraightLineOf(s->line, &line, &kind)) return;
  if (!s->leftLine) {
    double t = 0;
    const double d = DistanceToStraightObject(s->line, p, &t);
    // Until the pointer has been farther away than this, small movements around the press give no
    // target. With a pen width of 2 it must be more than 12 away. Once set, leftLine stays set, so
    // the stroke can come back over the line.
    if (!(d > LineWeightOf(s->line->lineWeight).PenWidth + kLeaveMargin)) return;
    s->leftLine = 1;
    SetHoverKind(MarkerHover::kAngleMarker);
    s->leftSide = s->side = SideOfLine(line, p);
    s->last = p;
    s->crossings = 0;
  } else {
    const int side = SideOfLine(line, p);
    // A pointer exactly on the line has side 0 and is ignored, so passing through the line in two
    // steps counts as one crossing.
    if (side != 0 && side != s->side) {
      ++s->crossings;
      s->side = side;
      // Finds where the last movement crossed the pressed line. If no intersection results, the
      // press parameter stands in, and TargetAcross then sees press and crossing on the same side
      // and forces nothing.
      LineRecord step{};
      MakeLine(s->last, p, &step);
      PointD at{};
      double params[2] = {};
      s->crossingParameter =
          IntersectLines(line, step, kSegmentKind, kLineKind, &at, params) ? params[0] : s->pressParameter;
    }
    if (side != 0) s->last = p;
  }
  gFilterStroke = s;
  gFilterPoint = p;
  const PickFilter filter{nullptr, LineStrokeFilter, 0, Genus::kStraight};
  const GObj* picked = PickObjectAt(packed, nullptr, 1, nullptr, &filter);
  // Cleared straight after the pick because the filter refuses every candidate while no stroke is
  // set.
  gFilterStroke = nullptr;
  s->hasTarget = picked ? 1 : 0;
}

// --- the preview ---

Colorref PreviewColour() {
  const StyleSlotOp slotOf = GObjClassOf(ObjClass::kAngleMarker).DefaultStyleSlot;
  // Without a slot function the index is set just past the table, which leads to colour 0 below
  // rather than a read out of range.
  const uint32_t slot = slotOf ? slotOf(nullptr) : static_cast<uint32_t>(kColourSlotCount);
  const Sketch* sketch = CurrentSketch();
  const DocumentPreferences& prefs = sketch ? sketch->preferences : LivePreferences().documentPreferences;
  return slot < static_cast<uint32_t>(kColourSlotCount) ? prefs.colourSlots[slot] : 0;
}

int DrawMarkerPreview(OverlayHandler* handler, const Rect16*, DrawPort* port) {
  // The cast holds only while the overlay handler is the first member of MarkerStroke.
  const MarkerStroke* s = reinterpret_cast<const MarkerStroke*>(handler);
  if (!port || (!s->hasTarget && !(s->windowRadius > 0))) return 0;
  PortModeSwitch mode(port, kPortModeGraphics);
  const Colorref colour = PreviewColour();
  MarkStrokeStyle stroke{};
  stroke.LineWidth = LineWeightOf(EngineDefaultsRecord().style.lineWeight).Value6;
  stroke.Colour = &colour;
  stroke.FadeAmount = kPreviewFade;
  if (s->hasTarget) {
    const int32_t n = NewMarkerArcs();
    const int32_t sign = s->directed ? (s->direction ? 1 : -1) : 0;
    const double from = s->rays[0].angle, to = s->rays[1].angle;
    const bool right = std::fabs((to - from) - kHalfPi) < kRightAngleSlack;
    const double spacing = ArcSpacing();
    for (int32_t i = 0; i < n; ++i) {
      // Only the outermost arc carries the arrow, and only the innermost is filled, so overlapping
      // fills do not build up.
      stroke.ArrowDirection = i == n - 1 ? sign : 0;
      stroke.FillOpacity = i == 0 ? kPreviewFillOpacity : 0.0f;
      if (!right) {
        DrawMarkStrokes(port, s->centre, s->radius + i * spacing, from, to, stroke);
        continue;
      }
      // The factor puts the far corner of the first square on the marker's radius: a radius of 20
      // gives sides of about 14.1 and a corner 20 from the vertex.
      const double side = s->radius * std::sqrt(0.5) + i * spacing;
      const PointD v = s->centre;
      const PointD p1{v.x + side * std::cos(from), v.y + side * std::sin(from)};
      const PointD p2{v.x + side * std::cos(to), v.y + side * std::sin(to)};
      const PointD square[4] = {v, p1, {p1.x + p2.x - v.x, p1.y + p2.y - v.y}, p2};
      DrawMarkerStrokeGdiplus(stroke, square, port);
    }
  }
  if (s->windowRadius > 0) {
    stroke.FadeAmount = kWindowFade;
    stroke.ArrowDirection = 0;
    stroke.FillOpacity = 0;
    DrawMarkStrokes(port, s->centre, s->windowRadius, s->windowFrom, s->windowTo, stroke);
  }
  return 0;
}

// What the preview covers: the outermost arc or the search window, and a margin.
Rect16 PreviewRect(const MarkerStroke* s) {
  // With a radius of 20, three arcs spaced 5 apart and a window radius of 30, the reach is 30 plus
  // the margin, so 40 to each side of the centre.
  const double outer = std::max(s->radius + (NewMarkerArcs() - 1) * ArcSpacing(), s->windowRadius) + kPreviewMargin;
  return {ToSketchCoord(s->centre.x - outer), ToSketchCoord(s->centre.y - outer), ToSketchCoord(s->centre.x + outer),
          ToSketchCoord(s->centre.y + outer)};
}

// --- finishing ---

// The point the marker takes on a ray: on a polygon's edge the neighbouring vertex (shown when hidden), else
// the point on the straight object.
GObj* PointForRay(const MarkerRay& ray, PointD vertex, const GObj* skip, ListOffset* list) {
  GObj* object = ray.object;
  if (!object) return nullptr;
  if (object->classIndex != ObjClass::kPolygon)
    return PointOnMarkerRay(object, vertex, {std::cos(ray.angle), std::sin(ray.angle)}, skip, list);
  // For a polygon the ray's index is the number of the neighbouring vertex, which is also its
  // parent slot when the polygon was built from its vertices. Polygons built by another method
  // yield no point here.
  GObj* point = object->constraintIndex == Method::kPolygon ? ParentObjectAt(object, ray.index) : nullptr;
  if (!point || point->classIndex != ObjClass::kPoint) return nullptr;
  if (point->hiddenState != kShown) {
    HideShowGObj(point, kShown, 0);
    if (!AddProvisionalObject(list, &point, kReusedEqual | kReusedShownFlag)) return nullptr;
  }
  return point;
}

GObj* StrokeVertex(MarkerStroke* s, ListOffset* list) {
  if (s->mode == MarkerStrokeMode::kVertex) return s->vertex;
  if (s->existingPoint) return s->existingPoint;
  // One of the two rays lies on the pressed line, so the other ray's object is the one it crosses.
  GObj* other = s->rays[0].object == s->line ? s->rays[1].object : s->rays[0].object;
  return MarkerVertexOf(s->line, other, list);
}

GObj* BuildMarker(MarkerStroke* s, ListOffset* list) {
  GObj* vertex = StrokeVertex(s, list);
  if (!vertex || vertex->classIndex != ObjClass::kPoint) return nullptr;
  const PointD v = PositionOf(vertex);
  GObj* first = PointForRay(s->rays[0], v, vertex, list);
  // The vertex is excluded for the first point and the first point for the second, so the same
  // point is not picked for both rays.
  GObj* second = first ? PointForRay(s->rays[1], v, first, list) : nullptr;
  if (!second) return nullptr;
  int side = 0;
  // Tells whether the three points turn at all. A failed projection counts as lying in one line.
  if (!ProjectPointOnLine(PositionOf(second), nullptr, &side, nullptr, PositionOf(first), v, nullptr, nullptr))
    side = 0;
  // For points in one line the angle has no simple or reflex form, so the orientation is 0 and the
  // stroke's direction selects the method instead.
  const int orientation = side == 0 ? 0 : (s->rays[1].angle - s->rays[0].angle <= kSimpleAngleLimit ? 1 : -1);
  bool direction = s->direction != 0;
  if (s->existingPoint && s->side == 1) direction = !direction;
  // The parent order records the direction, so the two outer points are exchanged for a marker
  // running from rays[1] to rays[0].
  if (!direction) std::swap(first, second);
  const ConstraintIndex method = orientation > 0   ? Method::kSimpleAngleMarker
                                 : orientation < 0 ? Method::kReflexAngleMarker
                                 : direction       ? Method::kCounterClockwiseAngleMarker
                                                   : Method::kClockwiseAngleMarker;
  MarkerInitPair pair = MarkerDefaults();
  // A stroke from a line is directed whatever the defaults say, as set in BeginMarkerStroke; a
  // stroke from a point keeps the default flags.
  if (s->mode == MarkerStrokeMode::kLine) pair.tickFlags |= kMarkerTickFlag;
  ListOffset parents = 0;
  for (GObj* parent : {first, vertex, second}) {
    if (!ListHeapAppend(&parents, parent->handle)) {
      ListHeapFree(&parents);
      return nullptr;
    }
  }
  uint16_t status = kCreatedNew;
  GObj* marker = NewGObj(kShown, method, parents, &pair, 0, 1, 0, &status);
  if (!marker) return nullptr;
  // An equal marker that exists already is the result; nothing new is listed for it.
  if (!AddProvisionalObject(list, &marker, status)) return nullptr;
  return marker;
}

}  // namespace

double MarkerWindowHalfWidth(double d) {
  // The half-width is 0 up to kWindowStart, then grows evenly and reaches its widest at twice that
  // distance.
  if (!(d > kWindowStart)) return 0;
  double w = std::min((d - kWindowStart) / kWindowStart, 1.0) * kWidestHalfWindow;
  // A half-width beyond π is stored a full turn lower. The negative value stops the window from
  // being drawn, while the ray search, which wraps its gaps, finds the same rays.
  if (w > kPi) w -= kTwoPi;
  return w;
}

// Returns -1, leaving the parameter untouched, when the object is not straight. The parameter is 0
// at the first defining point and 1 at the second, held to the object's extent: for a segment from
// (0,0) to (10,0) and the point (13,4) it is 1.3 cut to 1, and the distance is 5.
double DistanceToStraightObject(const GObj* object, PointD point, double* parameter) {
  LineRecord line{};
  int kind = 0;
  if (!StraightLineOf(object, &line, &kind)) return -1;
  const double length = line.dx * line.dx + line.dy * line.dy;
  double t = length > 0 ? ((point.x - line.start.x) * line.dx + (point.y - line.start.y) * line.dy) / length : 0;
  if (kind == kRayKind || kind == kSegmentKind) t = std::max(t, 0.0);
  if (kind == kSegmentKind) t = std::min(t, 1.0);
  if (parameter) *parameter = t;
  return Distance(point, {line.start.x + t * line.dx, line.start.y + t * line.dy});
}

// For a line along +x, a point at positive y gives -1 and one at negative y gives 1; 0 means
// exactly on the line.
int SideOfLine(const LineRecord& line, PointD point) {
  const double cross = (point.x - line.start.x) * line.dy - (point.y - line.start.y) * line.dx;
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

// Stores at most max rays but returns how many there are, so callers must limit their reading
// themselves.
int RaysThroughPoint(PointD point, MarkerRay* rays, int max) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  int count = 0;
  auto add = [&](const MarkerRay& ray) {
    if (count < max) rays[count] = ray;
    ++count;
  };
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (!Usable(o) || !BoundsHold(o, point)) continue;
    LineRecord line{};
    int kind = 0;
    if (StraightLineOf(o, &line, &kind)) {
      double t = 0;
      const double d = DistanceToStraightObject(o, point, &t);
      if (d * d > kOnObjectSquared) continue;
      const int directions = StraightDirectionsAt(line, kind, point);
      if (directions & 1) add(StraightRay(o, line, 0));
      if (directions & 2) add(StraightRay(o, line, 1));
    } else if (o->classIndex == ObjClass::kPolygon) {
      const PolygonGeometry& g = PolygonGeometryOf(o);
      if (!g.vertices || g.count < 2) continue;
      for (int i = 0; i < g.count; ++i) {
        if (SquaredDistance(g.vertices[i], point) > kOnObjectSquared) continue;
        for (int neighbour : {(i + 1) % g.count, (i + g.count - 1) % g.count}) {
          const PointD n = g.vertices[neighbour];
          // A neighbour at the very same position gives no direction to draw a ray in.
          if (SquaredDistance(n, point) == 0) continue;
          add({std::atan2(n.y - point.y, n.x - point.x), o, neighbour});
        }
      }
    }
  }
  return count;
}

MarkerStrokeMode CanStartAngleStroke(uint32_t, GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return MarkerStrokeMode::kNone;
  if (object->classIndex == ObjClass::kPoint) {
    // Room for two is enough, since only the returned count is compared.
    MarkerRay rays[2];
    return object->defined && RaysThroughPoint(PositionOf(object), rays, 2) >= 2 ? MarkerStrokeMode::kVertex
                                                                                 : MarkerStrokeMode::kNone;
  }
  LineRecord line{};
  int kind = 0;
  if (!GenusIsA(EffectiveGenus(object), Genus::kStraight) || !StraightLineOf(object, &line, &kind))
    return MarkerStrokeMode::kNone;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    LineRecord other{};
    int otherKind = 0;
    if (o == object || !Usable(o) || !StraightLineOf(o, &other, &otherKind)) continue;
    PointD at{};
    double params[2] = {};
    if (IntersectLines(line, other, otherKind, kind, &at, params)) return MarkerStrokeMode::kLine;
  }
  return MarkerStrokeMode::kNone;
}

// On success the caller holds the stroke, which is already registered as an overlay; on failure
// *out is null and nothing is registered.
int BeginMarkerStroke(int highlight, GObj* object, MarkerStroke** out, uint32_t point) {
  *out = nullptr;
  const MarkerStrokeMode mode = CanStartAngleStroke(point, object);
  if (mode == MarkerStrokeMode::kNone) return 0;
  // The zero fill supplies the starting state: no target, line not yet left, no existing point and
  // no window.
  auto* s = static_cast<MarkerStroke*>(EngineAlloc(sizeof(MarkerStroke), AllocZeroFill | AllocNoReserve));
  if (!s) return 0;
  s->overlay.callback = DrawMarkerPreview;
  s->overlay.sketch = CurrentSketch();
  s->invalid = kEmptyRect16;
  s->mode = mode;
  s->highlighted = highlight ? object : nullptr;
  s->radius = MarkerSize();
  if (mode == MarkerStrokeMode::kVertex) {
    s->vertex = object;
    s->directed = (MarkerDefaults().tickFlags & kMarkerTickFlag) ? 1 : 0;
  } else {
    s->line = object;
    s->directed = 1;
    s->pressDistance = DistanceToStraightObject(object, Unpacked(point), &s->pressParameter);
  }
  PushOverlayHandler(&s->overlay);
  *out = s;
  return 1;
}

int StepMarkerStroke(uint32_t point, MarkerStroke* s) {
  if (!s) return 0;
  // The area of the previous preview is invalidated before it is forgotten, otherwise the old arcs
  // would stay on screen when the target moves or vanishes.
  if (!RectIsEmpty(s->invalid)) InvalidateRectArea(&s->invalid);
  s->invalid = kEmptyRect16;
  s->hasTarget = 0;
  s->windowRadius = 0;
  if (s->mode == MarkerStrokeMode::kVertex) {
    StepVertex(s, Unpacked(point));
  } else {
    StepLine(s, point);
  }
  if (s->hasTarget || s->windowRadius > 0) {
    s->invalid = PreviewRect(s);
    InvalidateRectArea(&s->invalid);
  }
  SetHighlight(s, s->hasTarget != 0);
  return s->hasTarget;
}

// Uses the target of the last step and frees the stroke whether or not a marker results, so the
// pointer must not be used afterwards.
int FinishMarkerStroke(MarkerStroke* stroke, ListOffset* list, GObj** marker) {
  if (marker) *marker = nullptr;
  if (!stroke) return 0;
  // Remembering the length lets a failed build discard its own entries and keep what the caller
  // had listed before.
  const uint32_t start = ProvisionalListCount(*list);
  GObj* made = stroke->hasTarget ? BuildMarker(stroke, list) : nullptr;
  FreeMarkerStroke(stroke);
  if (!made) {
    DiscardProvisionalObjects(start, list);
    return 0;
  }
  if (marker) *marker = made;
  return 1;
}

void FreeMarkerStroke(MarkerStroke* stroke) {
  if (!stroke) return;
  // The handler is part of the stroke's memory, so it must leave the overlay list before that
  // memory is freed.
  RemoveOverlayHandler(&stroke->overlay);
  if (!RectIsEmpty(stroke->invalid)) InvalidateRectArea(&stroke->invalid);
  SetHighlight(stroke, false);
  std::free(stroke);
}
