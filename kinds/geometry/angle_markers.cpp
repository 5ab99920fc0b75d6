/*
 * Computes, draws, hit-tests and stores the arcs or squares that mark an angle given by three
 * points. ComputeMarker turns the parents into a vertex, a signed angle, two directions and two
 * codes on a circle of eight units, and the class operations work from that geometry without
 * reading the parents' positions again. The angle keeps its sign, while directions and codes are
 * swapped when it is negative, so the sector runs from first to second with rising angle. Arc
 * count and tick flag come separately, from InitMarker or from a stored record through
 * FlattenMarkerField.
 */
#include "kinds/geometry/angle_markers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kinds/geometry/arcs.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/mark_feedback.h"
#include "render/object_opacity.h"
#include "render/primitives.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

// The largest angle below a half turn that still counts as one: the simple and reflex markers split there.
constexpr double kHalfTurnLimit = 3.141592653275641;
constexpr double kRightAngleSlack = 1e-12;
// A right angle's first square has the diagonal of the innermost arc's radius.
constexpr double kSquareSide = 0.7071067811865475;
constexpr double kBoundsMargin = 0.5;
// The opacity of new markers' fill.
constexpr float kMarkerOpacity = 0.25f;
constexpr uint32_t kMarkerDefaultStyleSlot = 13;
constexpr uint32_t kMarkerStyleCaps = kStyleColour | kStyleLineWeight | kStylePointStyle | kStyleOpacityFromParent;
constexpr uint32_t kEmptyMarkerStyleCaps = kStyleColour | kStylePointStyle | kStyleOpacityFromParent;
// The colour bytes the record carries after the four words.
constexpr uint8_t kRecordColourByte = 254;

// The program's defaults for new markers.
MarkerInitPair gDefaults = {1, 0};

int16_t Coordinate(double v) { return ToSketchCoord(v); }

PointD PositionOf(const GObj* point) { return PointGeometryOf(point).position; }

// Which marker a construction makes.
enum class MarkerKind { kSimple, kReflex, kCounterClockwise, kClockwise };

// The second parent is the vertex, the others end the legs. defined is cleared when a parent is
// missing or the projection fails and is otherwise left as it was. Sketch y grows downwards, so a
// positive angle turns clockwise on screen.
void ComputeMarker(GObj* object, const GObjHandle* parents, MarkerKind kind) {
  AngleMarkerGeometry& g = AngleMarkerOf(object);
  const GObj* first = ParentOf(parents, 0);
  const GObj* vertex = ParentOf(parents, 1);
  const GObj* third = ParentOf(parents, 2);
  if (!first || !vertex || !third) {
    object->defined = 0;
    return;
  }
  g.radius = PointStyleOf(object->pointStyle).Value5;
  g.spacing = LineWeightOf(object->lineWeight).Value6 + PointStyleOf(object->pointStyle).Value6;
  const PointD a0 = PositionOf(first), b = PositionOf(vertex), c0 = PositionOf(third);
  const PointD a{a0.x - b.x, a0.y - b.y}, c{c0.x - b.x, c0.y - b.y};
  int side = 0;
  double u = 0;
  if (!ProjectPointOnLine(c0, nullptr, &side, nullptr, a0, b, &u, nullptr)) {
    object->defined = 0;
    return;
  }
  g.vertex = b;
  g.firstDirection = std::atan2(a.y, a.x);
  g.secondDirection = std::atan2(c.y, c.x);
  if (side != 0) {
    // Brings the angle into the range from 0 to a full turn, leaving rounding errors just below
    // zero alone. A raw -pi/2 becomes 3pi/2; the simple and counter-clockwise kinds then turn it
    // back to -pi/2, and the reflex and clockwise kinds keep 3pi/2.
    if (u + kPi < kHalfTurnLimit) u += kTwoPi;
    const bool turnBack = kind == MarkerKind::kSimple             ? u > kHalfTurnLimit
                          : kind == MarkerKind::kReflex           ? u <= kHalfTurnLimit
                          : kind == MarkerKind::kCounterClockwise ? true
                                                                  : false;
    if (turnBack) u -= kTwoPi;
  } else {
    // With the points on one line the dot product decides: opposite legs make a half turn, while
    // legs on the same side make a full turn for the reflex kind and a zero angle for the others.
    // A product of zero counts as opposite.
    const bool opposite = a.x * c.x + a.y * c.y <= 0;
    switch (kind) {
      case MarkerKind::kReflex:
        u = opposite ? kPi : kTwoPi;
        break;
      case MarkerKind::kCounterClockwise:
        u = opposite ? kPi : 0;
        break;
      default:
        u = opposite ? -kPi : 0;
        break;
    }
    // Two atan2 values cannot express a full turn, as both legs have the same direction; adding u
    // keeps the sweep in the directions.
    g.secondDirection = g.firstDirection + u;
  }
  g.angle = u;
  g.rightAngle = std::fabs(std::fabs(u) - kHalfPi) < kRightAngleSlack ? 1 : 0;
  g.startCode = PseudoAngle(a0, b);
  g.endCode = PseudoAngle(c0, b);
  // For a first leg at 0 and an angle of -pi/2 the directions become -pi/2 and 0, so drawing,
  // hit-testing and the label's bisector can all count upwards from the first.
  if (u < 0) {
    std::swap(g.startCode, g.endCode);
    std::swap(g.firstDirection, g.secondDirection);
  }
  // A sector that crosses code 0 gets an end past 8, so that start never exceeds end: 7 and 1
  // become 7 and 9.
  if (g.startCode > g.endCode) g.endCode += 8;
  if (g.startCode >= 8) {
    g.startCode -= 8;
    g.endCode -= 8;
  }

  // The bounds take in both sides of every quadrant the marker touches.
  const double k = MarkerOuterRadius(g) + kBoundsMargin;
  // A full turn gets its box directly, because its two codes coincide and the loop below would
  // take it for a narrow sector.
  if (std::fabs(u) == kTwoPi) {
    object->bounds = {Coordinate(b.x - k), Coordinate(b.y - k), Coordinate(b.x + k), Coordinate(b.y + k)};
    return;
  }
  double left = b.x, top = b.y, right = b.x, bottom = b.y;
  // The masks round each code down to the even code where its quadrant starts; the end keeps
  // higher bits because it can pass 8.
  const int s = static_cast<int>(std::floor(g.startCode)) & 6;
  const int e = static_cast<int>(std::floor(g.endCode)) & 30;
  // Codes 0, 2, 4 and 6 stand for right, bottom, left and top. A sector from 7 to 9 gives s = 6
  // and e = 8, so three rounds push out the top, the right and the bottom.
  for (int i = 0; i < (e - s) / 2 + 2; ++i) {
    switch ((s + 2 * i) % 8) {
      case 0:
        right = b.x + k;
        break;
      case 2:
        bottom = b.y + k;
        break;
      case 4:
        left = b.x - k;
        break;
      default:
        top = b.y - k;
        break;
    }
  }
  object->bounds = {Coordinate(left), Coordinate(top), Coordinate(right), Coordinate(bottom)};
}

void ComputeSimpleMarker(GObj* object, const GObjHandle* parents) {
  ComputeMarker(object, parents, MarkerKind::kSimple);
}
void ComputeReflexMarker(GObj* object, const GObjHandle* parents) {
  ComputeMarker(object, parents, MarkerKind::kReflex);
}
void ComputeCounterClockwiseMarker(GObj* object, const GObjHandle* parents) {
  ComputeMarker(object, parents, MarkerKind::kCounterClockwise);
}
void ComputeClockwiseMarker(GObj* object, const GObjHandle* parents) {
  ComputeMarker(object, parents, MarkerKind::kClockwise);
}

constexpr MethodOps kMarkerMethods[] = {
    {Method::kSimpleAngleMarker, ComputeSimpleMarker, nullptr},
    {Method::kReflexAngleMarker, ComputeReflexMarker, nullptr},
    {Method::kCounterClockwiseAngleMarker, ComputeCounterClockwiseMarker, nullptr},
    {Method::kClockwiseAngleMarker, ComputeClockwiseMarker, nullptr},
};

bool IsFullTurn(const AngleMarkerGeometry& g) { return std::fabs(g.angle) == kTwoPi; }

// --- class operations ---

int HitMarker(int16_t x, int16_t y, const GObj* object) {
  const AngleMarkerGeometry& g = AngleMarkerOf(object);
  const double r = MarkerOuterRadius(g);
  const double dx = x - g.vertex.x, dy = y - g.vertex.y;
  if (!(dx * dx + dy * dy < r * r)) return 0;
  if (IsFullTurn(g)) return 1;
  double code = PseudoAngle({double(x), double(y)}, g.vertex);
  // The point's code has to lie in the same turn as the sector: for a sector from 7 to 9, a point
  // at 0.5 is tested as 8.5.
  if (code < g.startCode) code += 8;
  return g.endCode >= code ? 1 : 0;
}

int MarkerMeetsRect(const Rect16* rect, const GObj* object) {
  const AngleMarkerGeometry& g = AngleMarkerOf(object);
  const double r = MarkerOuterRadius(g);
  const Point16 centre = RoundedPoint(g.vertex);
  if (IsFullTurn(g)) {
    // The rectangle's nearest point to the centre decides: a centre at 10 and a rectangle from 20
    // to 40 give nx = 10. std::clamp requires left <= right and top <= bottom.
    const double nx = std::clamp<double>(centre.x, rect->left, rect->right) - centre.x;
    const double ny = std::clamp<double>(centre.y, rect->top, rect->bottom) - centre.y;
    return nx * nx + ny * ny < r * r ? 1 : 0;
  }
  const auto end = [&](double direction) {
    return RoundedPoint({g.vertex.x + r * std::cos(direction), g.vertex.y + r * std::sin(direction)});
  };
  return SectorMeetsRect(*rect, centre, Coordinate(r), end(g.firstDirection), end(g.secondDirection), g.startCode,
                         g.endCode)
             ? 1
             : 0;
}

// The fade of a marker's strokes from its hot flags, as the objects' opacity takes it.
int32_t FadeAmountOf(uint8_t hotFlags) {
  if (hotFlags & kHotFlagFading) return GetFadeAmount();
  if (hotFlags & kHotFlagDimmed) return 10;
  if (hotFlags & kHotFlagTracing) return 5;
  return 0;
}

// The arcs, or on a right angle the squares, in the object's colour or (selected) the selection look.
void DrawMarker(DrawPort* port, GObj* object, bool selected) {
  if (!port || !object) return;
  const AngleMarkerGeometry& g = AngleMarkerOf(object);
  // A damaged count never makes more than the four arcs a marker can have.
  const int32_t n = std::min(g.arcCount, kMaxMarkerArcs);
  if (n <= 0 || g.angle == 0) return;
  ObjectDrawState state{};
  BeginObjectDrawState(port, &state, object);
  MarkStrokeStyle stroke{};
  stroke.LineWidth = LineWeightOf(object->lineWeight).Value6 * float(PrintLayoutActive() ? PrintScale() : 1.0);
  stroke.Colour = selected ? nullptr : &object->colour;
  stroke.HotFlags = object->hotFlags;
  stroke.FadeAmount = FadeAmountOf(object->hotFlags);
  const bool tick = (g.tickFlags & kMarkerTickFlag) && !(object->hotFlags & kHotFlagHot);
  const int32_t direction = g.angle < 0 ? -1 : 1;
  for (int32_t i = 0; i < n; ++i) {
    // The arrow goes on the outermost stroke and the fill with the innermost, so the outer strokes
    // do not fill the same area again.
    stroke.ArrowDirection = tick && i == n - 1 ? direction : 0;
    stroke.FillOpacity = i == 0 ? object->fillOpacity : 0.0f;
    if (!g.rightAngle) {
      DrawMarkStrokes(port, g.vertex, g.radius + i * g.spacing, g.firstDirection, g.secondDirection, stroke);
      continue;
    }
    // With radius 20 and spacing 5 the sides are about 14.1, 19.1 and so on: the spacing is added
    // to the side, not to the diagonal.
    const double side = g.radius * kSquareSide + i * g.spacing;
    const PointD v = g.vertex;
    const PointD p1{v.x + side * std::cos(g.firstDirection), v.y + side * std::sin(g.firstDirection)};
    const PointD p2{v.x + side * std::cos(g.secondDirection), v.y + side * std::sin(g.secondDirection)};
    // The vertex, one leg's end, the far corner and the other leg's end: the legs are drawn through the far
    // corner.
    const PointD square[4] = {v, p1, {p1.x + p2.x - v.x, p1.y + p2.y - v.y}, p2};
    DrawMarkerStrokeGdiplus(stroke, square, port);
  }
  EndObjectDrawState(&state);
}

void DrawMarkerObject(DrawPort* port, GObj* object) { DrawMarker(port, object, false); }
void DrawMarkerObjectSelected(DrawPort* port, GObj* object) { DrawMarker(port, object, true); }

// Scales the object's own geometry for one draw and then puts it back. The draw function comes
// from the class row, so a replaced Draw is used here too. The line width is left alone, since
// DrawMarker scales it itself.
void DrawMarkerScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (!draw) return;
  AngleMarkerGeometry& g = AngleMarkerOf(object);
  const AngleMarkerGeometry saved = g;
  const double scale = PrintScale();
  g.vertex = PrintScaledPoint(saved.vertex);
  g.radius = saved.radius * scale;
  g.spacing = saved.spacing * scale;
  draw(port, object);
  g = saved;
}

int InitMarker(GObj* object, void* context) {
  if (!object) return 1;
  MarkerInitPair pair = gDefaults;
  if (context) std::memcpy(&pair, context, sizeof pair);
  AngleMarkerGeometry& g = AngleMarkerOf(object);
  // Only the upper end is limited: a count of zero or less is kept and makes a marker that draws
  // nothing.
  g.arcCount = std::min(pair.arcCount, kMaxMarkerArcs);
  g.tickFlags = pair.tickFlags;
  return 1;
}

ResultCode FlattenMarkerData(FlattenContext* context) {
  return FlattenDataField(context, static_cast<uint32_t>(sizeof(GObj) + offsetof(AngleMarkerGeometry, arcCount)),
                          kMarkerRecordBytes, sizeof(MarkerInitPair), FlattenMarkerField);
}
// FlattenMarkerField copies count and flags together as one MarkerInitPair, so both structures
// have to lay them out alike.
static_assert(offsetof(AngleMarkerGeometry, tickFlags) == offsetof(MarkerInitPair, tickFlags));

float MarkerOpacity(const GObj*) { return kMarkerOpacity; }

uint32_t MarkerStyleCaps(const GObj* object) {
  // A marker without arcs draws no line, so line weight is left out of its styles; a null object
  // gets the full set.
  return object && AngleMarkerOf(object).arcCount <= 0 ? kEmptyMarkerStyleCaps : kMarkerStyleCaps;
}

uint32_t MarkerStyleSlot(const GObj*) { return kMarkerDefaultStyleSlot; }

// On the bisector of the marked angle: at the outer radius for the outside anchor (a non-zero position),
// else at half the inner radius. 1 when the inside anchor was used.
int MarkerLabelAnchor(const GObj* object, int position, int16_t* outX, int16_t* outY) {
  const AngleMarkerGeometry& g = AngleMarkerOf(object);
  const double direction = g.firstDirection + std::fabs(g.angle) / 2;
  const double distance = position ? MarkerOuterRadius(g) : g.radius / 2;
  *outX = Coordinate(g.vertex.x + distance * std::cos(direction));
  *outY = Coordinate(g.vertex.y + distance * std::sin(direction));
  return position ? 0 : 1;
}

int MarkerArcs(const GObj* object, MarkedAngleArcs* out) {
  if (!object || !object->defined) return 0;
  const AngleMarkerGeometry& g = AngleMarkerOf(object);
  out->Centre = g.vertex;
  out->Vertex = GetMarkerVertex(object);
  out->FirstRadius = g.radius;
  out->RadiusStep = g.spacing;
  out->ArcCount = g.arcCount;
  // Both start angles are already in rising order, while Sweep below keeps the sign of the angle.
  out->StartAngle = g.firstDirection;
  out->SecondStartAngle = g.secondDirection;
  out->Sweep = g.angle;
  return 1;
}

}  // namespace

MarkerInitPair MarkerDefaults() { return gDefaults; }

void SetMarkerDefaults(int32_t arcCount, int32_t tickFlags) { gDefaults = {arcCount, tickFlags}; }

double MarkerOuterRadius(const AngleMarkerGeometry& g) {
  // Radius 20, spacing 5 and three arcs give 30. The count is capped as in drawing, so hit area
  // and bounds match the arcs drawn.
  return g.arcCount < 2 ? g.radius : g.radius + (std::min(g.arcCount, kMaxMarkerArcs) - 1) * g.spacing;
}

bool MarkerAngle(const GObj* marker, double* angle) {
  if (!marker || marker->classIndex != ObjClass::kAngleMarker || !marker->defined) return false;
  *angle = AngleMarkerOf(marker).angle;
  // A non-finite angle has already been written to *angle when this answers false; the earlier
  // return leaves *angle untouched.
  return std::isfinite(*angle);
}

GObj* GetMarkerVertex(const GObj* marker) {
  // The test is a range of method indices, so it depends on the marker methods being numbered in a
  // row from simple to clockwise.
  if (!marker || marker->constraintIndex < Method::kSimpleAngleMarker ||
      marker->constraintIndex > Method::kClockwiseAngleMarker)
    return nullptr;
  uint32_t count = 0;
  ListElements(marker->parents, &count);
  return count >= 2 ? ParentObjectAt(marker, 1) : nullptr;
}

ResultCode FlattenMarkerField(void* target, const void* source, int toMemory, int toStored, FlattenContext* context) {
  if (toStored) {
    MarkerInitPair pair;
    std::memcpy(&pair, source, sizeof pair);
    auto* out = static_cast<uint8_t*>(target);
    const uint8_t* end = out + kMarkerRecordBytes;
    for (int32_t word : {pair.arcCount, pair.tickFlags & kMarkerTickFlag, 0, 0})
      PutU16(&out, end, static_cast<uint16_t>(word));
    // PutU16 has moved out past the four words, so these bytes follow them; the record needs room
    // for twelve bytes in all.
    out[0] = out[1] = out[2] = kRecordColourByte;
    out[3] = 0;
    return kResultOk;
  }
  bool copied = false;
  ResultCode code = BeginStoredFieldRead(target, source, toMemory, context, kMarkerRecordBytes, &copied);
  if (IsFailure(code) || copied) return code;
  const auto* in = static_cast<const uint8_t*>(source);
  const uint8_t* end = in + kMarkerRecordBytes;
  uint16_t count = 1, flag = 0;
  TakeU16(&in, end, &count);
  TakeU16(&in, end, &flag);
  // Going through int16_t turns a stored 0xFFFF into -1, a marker without arcs, rather than 65535,
  // which would be capped to the maximum.
  MarkerInitPair pair{static_cast<int16_t>(count), flag & kMarkerTickFlag};
  // A stored count of 7 is read as 4 and noted in the result, and the pair is still written.
  if (pair.arcCount > kMaxMarkerArcs) {
    pair.arcCount = kMaxMarkerArcs;
    AccumulateResult(code, kResultUnrecognisedObject);
  }
  std::memcpy(target, &pair, sizeof pair);
  return code;
}

GObjClass AngleMarkerClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kAngleMarkerObjectSize;
  ops.Draw = DrawMarkerObject;
  ops.DrawSelected = DrawMarkerObjectSelected;
  ops.DrawScaled = DrawMarkerScaled;
  ops.HitTest = HitMarker;
  ops.IntersectsRect = MarkerMeetsRect;
  ops.InitData = InitMarker;
  ops.FlattenData = FlattenMarkerData;
  ops.Opacity = MarkerOpacity;
  ops.StyleCaps = MarkerStyleCaps;
  ops.DefaultStyleSlot = MarkerStyleSlot;
  ops.LabelAnchor = MarkerLabelAnchor;
  ops.MarkedAngle = MarkerArcs;
  return ops;
}

std::span<const MethodOps> AngleMarkerMethodOps() { return kMarkerMethods; }
