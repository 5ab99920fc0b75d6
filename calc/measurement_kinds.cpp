/*
 * Computes the values of measurements from their parent objects and passes them on to the value
 * text. ComputeMeasurement is the entry: it finds the kind of the object's construction, marks the
 * value defined, and runs the compute operation of the matching table row, which reads the parents
 * and either stores a value or clears a defined flag. The operations read the sketch's current
 * units as they run, so a stored value holds for the units in force at that moment. Screen
 * coordinates grow downwards, so slopes, ordinates and point angles change sign on the way out.
 * The same table supplies the name codes, refined by parent count for three kinds.
 */
#include "calc/measurement_kinds.h"

#include <cmath>

#include "calc/expression_eval.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "calc/units.h"
#include "kinds/geometry/arcs.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/polygons.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/geometry_math.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "render/mark_feedback.h"

namespace {

// The program's constants, not the full-precision values.
constexpr double kProgramPi = 3.1415926535898;
constexpr double kProgramTwoPi = 6.2831853071796;
constexpr double kDegreesPerRadian = 57.295779513082195;  // 180 / kProgramPi
// Compared with a squared length in ComputeRatio, so it stands for points about 0.02 pixels apart.
constexpr double kNearZero = 0.0004;

// A missing list or a slot past the end gives null, so the operations can ask for a slot first and
// test the pointer afterwards.
GObj* Parent(const GObjHandle* parents, uint32_t count, uint32_t i) {
  return parents && i < count ? GObjOfHandle(parents[i]) : nullptr;
}

// Reads the object as a point without testing it, so the argument must be a non-null point.
PointD PositionOf(const GObj* point) { return PointHeadOf(point)->position; }

// Accepts null and answers false, which lets the class tests below double as the null check for a
// parent.
bool IsClass(const GObj* object, uint32_t classIndex) { return object && object->classIndex == classIndex; }
bool IsArcObject(const GObj* object) {
  return IsClass(object, ObjClass::kArc) || IsClass(object, ObjClass::kArcInterior);
}
bool IsCircleLike(const GObj* object) {
  return IsClass(object, ObjClass::kCircle) || IsClass(object, ObjClass::kCircleInterior);
}
bool IsStraightOrAxis(const GObj* object) {
  return IsClass(object, ObjClass::kStraight) || IsClass(object, ObjClass::kAxis);
}

// +0 in place of -0.
double NoNegativeZero(double value) { return value == 0 ? 0.0 : value; }

// A length in pixels in the sketch's distance unit.
double Scaled(double pixels) { return PixelsToCurrentDistanceUnit(pixels); }
// The reciprocal of the distance unit's pixel length (1 for pixels).
double InverseScale() {
  // Unit 0 is pixels and is answered here without asking for a pixel length. Areas need the
  // reciprocal itself, because they multiply by it twice.
  const int unit = CurrentDistanceUnit();
  return unit == 0 ? 1.0 : 1.0 / DistanceUnitPixelLength(unit);
}

MeasurementPart& Part(GObj* object) { return *MeasurementPartOf(object); }

// Stores the value only; the defined flag stays as ComputeMeasurement set it before the operation
// ran.
void SetValue(GObj* object, double value) { Part(object).value = value; }
// Clears the flag in the measurement part, not the one in the object itself, and leaves the old
// value in place. Readers must therefore test the flag before they use the value.
void Undefined(GObj* object) { Part(object).defined = 0; }

// The directed angle at vertex from the direction towards `from` to the one towards `to`, on the screen.
bool DirectedAngle(PointD from, PointD vertex, PointD to, double* angle) {
  return ProjectPointOnLine(to, nullptr, nullptr, nullptr, from, vertex, angle, nullptr);
}

LineRecord LineOf(const GObj* straight) {
  LineRecord line{};
  GetStraightLine(straight, &line, nullptr, nullptr);
  return line;
}

// --- the compute operations of the kinds ---

void ComputeLength(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* segment = Parent(parents, count, 0);
  if (!segment) {
    object->defined = 0;
    return;
  }
  if (!segment->defined) {
    // An undefined segment still measures 0 when it was built as a plain segment and both its end
    // points exist and are defined. In the remaining cases the object's own flag is cleared
    // instead of the part's; MeasurementValue tests both.
    GObj* a = ParentObjectAt(segment, 0);
    GObj* b = ParentObjectAt(segment, 1);
    if (segment->constraintIndex == Method::kSegment && a && b && a->defined && b->defined) {
      SetValue(object, 0);
    } else {
      object->defined = 0;
    }
    return;
  }
  const LineRecord line = LineOf(segment);
  SetValue(object, Scaled(std::sqrt(line.dx * line.dx + line.dy * line.dy)));
}

void ComputeDistance(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* point = Parent(parents, count, 0);
  GObj* other = Parent(parents, count, 1);
  if (!IsClass(point, ObjClass::kPoint)) return Undefined(object);
  const PointD p = PositionOf(point);
  if (IsClass(other, ObjClass::kPoint)) {
    const PointD q = PositionOf(other);
    SetValue(object, Scaled(std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y))));
    return;
  }
  // The distance is to the whole line through the straight object, so a point beyond the end of a
  // segment is measured to the segment's extension.
  if (!IsStraightOrAxis(other)) return Undefined(object);
  const LineRecord line = LineOf(other);
  double distance;
  // With slope m the perpendicular distance is |(px - sx) * m + (sy - py)| / sqrt(m * m + 1). For
  // a line through (0, 0) with slope 1 and the point (0, 2) this is 2 / sqrt(2), about 1.414
  // pixels. A vertical line has no usable slope, so the horizontal offset is taken directly.
  if (line.dx != 0) {
    const double m = line.slope;
    distance = std::fabs((p.x - line.start.x) * m + (line.start.y - p.y)) / std::sqrt(m * m + 1);
  } else {
    distance = std::fabs(line.start.x - p.x);
  }
  SetValue(object, Scaled(distance));
}

void ComputePerimeter(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* shape = Parent(parents, count, 0);
  if (IsClass(shape, ObjClass::kPolygon)) {
    // The update has to come before the read, since the perimeter is taken from the geometry
    // record that it refreshes. The arc branch follows the same order.
    UpdatePolygonEdgeLengths(shape);
    SetValue(object, Scaled(PolygonGeometryOf(shape).perimeter));
  } else if (IsArcObject(shape)) {
    UpdateArcMetrics(shape);
    SetValue(object, Scaled(ArcGeometryOf(shape).perimeter));
  } else {
    Undefined(object);
  }
}

void ComputeCircumference(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* circle = Parent(parents, count, 0);
  if (!IsCircleLike(circle)) return Undefined(object);
  SetValue(object, Scaled(kProgramTwoPi * CircleHeadOf(circle)->radius));
}

// An angle on the screen, negated, in the sketch's angle unit, never -0.
void SetScreenAngle(GObj* object, double screenAngle) {
  // The sign is turned before the unit conversion because unit 1 drops it. A screen angle of pi/2
  // thus gives 90 in unit 1 but -90 in unit 2.
  SetValue(object, NoNegativeZero(AngleInUnit(-screenAngle, CurrentAngleUnit())));
}

void ComputeAngle(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* a = Parent(parents, count, 0);
  GObj* b = Parent(parents, count, 1);
  GObj* c = Parent(parents, count, 2);
  double angle = 0;
  if (!a || !b || !c || !DirectedAngle(PositionOf(a), PositionOf(b), PositionOf(c), &angle)) return Undefined(object);
  SetScreenAngle(object, angle);
}

void ComputeMarkedAngle(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* marker = Parent(parents, count, 0);
  // The operation is looked up by the marker's class; a class without one, or an operation that
  // reports failure, leaves the measurement undefined.
  MarkedAngleOp marked = marker ? GObjClassOf(marker->classIndex).MarkedAngle : nullptr;
  MarkedAngleArcs arcs{};
  if (!marked || !marked(marker, &arcs)) return Undefined(object);
  SetScreenAngle(object, arcs.Sweep);
}

void ComputeArea(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* shape = Parent(parents, count, 0);
  if (IsCircleLike(shape)) {
    // The radius is converted before it is squared, so the area comes out in square units without
    // a second conversion.
    const double r = Scaled(CircleHeadOf(shape)->radius);
    SetValue(object, kProgramPi * r * r);
  } else if (IsClass(shape, ObjClass::kPolygon)) {
    const PolygonHead* polygon = PolygonHeadOf(shape);
    // Shoelace sum over the edges, with the last vertex joined back to the first. The sign of the
    // sum depends on the direction in which the vertices run, hence the absolute value. A square
    // of 10 by 10 pixels gives a sum of 200 and so 100 square pixels; with a unit of 5 pixels the
    // inverse is 0.2 and the area 100 * 0.04 = 4.
    double sum = 0;
    for (uint32_t i = 0; i < polygon->count; ++i) {
      const PointD& v = polygon->vertices[i];
      const PointD& w = polygon->vertices[i + 1 < polygon->count ? i + 1 : 0];
      sum += w.y * v.x - w.x * v.y;
    }
    const double inverse = InverseScale();
    SetValue(object, 0.5 * std::fabs(sum) * (inverse * inverse));
  } else if (IsClass(shape, ObjClass::kArcInterior)) {
    const ArcHead* arc = ArcHeadOf(shape);
    const double r = Scaled(arc->radius);
    double t = arc->endAngle - arc->startAngle;
    // Brings an arc that crosses the zero direction back to a positive sweep: from 5 to 1 the
    // difference is -4, which becomes about 2.283.
    if (t < 0) t += kProgramTwoPi;
    // A segment is the sector less the triangle on its chord. With t = pi/2 and r = 2 the sector
    // is about 3.1416 and the segment 1.1416. Beyond half a turn the sine is negative, so the
    // triangle is added without a separate case.
    if (GenusIsA(shape->genus, Genus::kArcSegment)) {
      SetValue(object, 0.5 * (t * r * r - std::sin(t) * r * r));
    } else {
      SetValue(object, 0.5 * t * r * r);
    }
  } else {
    Undefined(object);
  }
}

void ComputeArcAngle(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* first = Parent(parents, count, 0);
  // One parent means an arc object, whose span is used with the sign it has; more parents mean a
  // circle with points on it, whose screen angle is negated by SetScreenAngle.
  if (count == 1) {
    if (!IsArcObject(first)) return Undefined(object);
    UpdateArcMetrics(first);
    const double a = ArcGeometryOf(first).span;
    const int unit = CurrentAngleUnit();
    SetValue(object, unit == 0   ? a
                     : unit == 1 ? std::fabs(a * kDegreesPerRadian)
                     : unit == 2 ? a * kDegreesPerRadian
                                 : 0);
    return;
  }
  double angle = 0;
  if (!ArcAngleOnCircle(parents, count, &angle)) return Undefined(object);
  SetScreenAngle(object, angle);
}

void ComputeArcLength(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* first = Parent(parents, count, 0);
  if (count == 1) {
    if (!IsArcObject(first)) return Undefined(object);
    UpdateArcMetrics(first);
    SetValue(object, Scaled(ArcGeometryOf(first).arcLength));
    return;
  }
  double angle = 0;
  if (!IsCircleLike(first) || !ArcAngleOnCircle(parents, count, &angle)) return Undefined(object);
  // The angle may be negative or exceed half a turn, so only its size counts: radius 10 and angle
  // -pi/2 give about 15.7 pixels before the unit conversion.
  SetValue(object, Scaled(std::fabs(CircleHeadOf(first)->radius * angle)));
}

void ComputeSlope(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* straight = Parent(parents, count, 0);
  if (!straight) return Undefined(object);
  const LineRecord line = LineOf(straight);
  // A vertical line has no finite slope and is left undefined, not infinite. A horizontal one
  // would give -0 after the change of sign, which NoNegativeZero removes.
  if (line.dx == 0) return Undefined(object);
  SetValue(object, NoNegativeZero(-line.slope));
}

void ComputeRadius(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* shape = Parent(parents, count, 0);
  if (IsCircleLike(shape)) {
    SetValue(object, Scaled(CircleHeadOf(shape)->radius));
  } else if (IsArcObject(shape)) {
    const ArcHead* arc = ArcHeadOf(shape);
    // Orientation 0 yields an infinite radius that still counts as defined, so users of the value
    // must cope with infinity.
    SetValue(object, arc->orientation == 0 ? HUGE_VAL : Scaled(arc->radius));
  } else {
    Undefined(object);
  }
}

void ComputeRatio(GObj* object, const GObjHandle* parents, uint32_t count) {
  if (count == 2) {
    GObj* first = Parent(parents, count, 0);
    GObj* second = Parent(parents, count, 1);
    if (!first || !second) return Undefined(object);
    const LineRecord s1 = LineOf(first);
    const LineRecord s2 = LineOf(second);
    // Squared lengths are enough, as one root is taken of their quotient, and pixels cancel out,
    // so no unit conversion is needed. Offsets (3, 4) and (0, 10) give sqrt(25 / 100) = 0.5. A
    // zero second length makes the ratio infinite, or undefined when both are zero.
    const double n1 = s1.dx * s1.dx + s1.dy * s1.dy;
    const double n2 = s2.dx * s2.dx + s2.dy * s2.dy;
    if (n2 == 0) {
      if (n1 == 0) return Undefined(object);
      SetValue(object, HUGE_VAL);
      return;
    }
    SetValue(object, std::sqrt(n1 / n2));
    return;
  }
  GObj* pa = Parent(parents, count, 0);
  GObj* pb = Parent(parents, count, 1);
  GObj* pc = Parent(parents, count, 2);
  if (!pa || !pb || !pc) return Undefined(object);
  const PointD a = PositionOf(pa), b = PositionOf(pb), c = PositionOf(pc);
  // For three points the ratio is the signed position of C along AB, with A at 0 and B at 1. C is
  // projected on the line if it lies beside it, and a position behind A is negative. A (0, 0), B
  // (4, 0) and C (6, 3) give 24 / 16 = 1.5.
  const double ab = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
  // Nearly coinciding A and B would make the division meaningless. The result is infinite only
  // when they coincide exactly and C lies elsewhere; a tiny but non-zero gap is undefined.
  if (ab > -kNearZero && ab < kNearZero) {
    if (a.x == b.x && a.y == b.y && (c.x != b.x || c.y != b.y)) {
      SetValue(object, HUGE_VAL);
    } else {
      Undefined(object);
    }
    return;
  }
  SetValue(object, NoNegativeZero(((b.y - a.y) * (c.y - a.y) + (b.x - a.x) * (c.x - a.x)) / ab));
}

// The point and the coordinate system of a coordinate measurement: the point's offset from the origin in
// units of the system.
bool SystemOffset(const GObjHandle* parents, uint32_t count, uint32_t pointSlot, uint32_t systemSlot, double* x,
                  double* y) {
  GObj* point = Parent(parents, count, pointSlot);
  GObj* system = Parent(parents, count, systemSlot);
  if (!IsClass(point, ObjClass::kPoint) || !IsClass(system, ObjClass::kCoordinateSystem)) return false;
  // The two axes are divided by their own units, which may differ. The y offset still points down
  // the screen, so callers that care about its direction negate it.
  const CoordinateSystemGeometry& k = CoordinateSystemOf(system);
  const PointD p = PositionOf(point);
  *x = (p.x - k.originX) / k.unitX;
  *y = (p.y - k.originY) / k.unitY;
  return true;
}

void ComputeAbscissa(GObj* object, const GObjHandle* parents, uint32_t count) {
  double x = 0, y = 0;
  if (!SystemOffset(parents, count, 0, 1, &x, &y)) return Undefined(object);
  SetValue(object, x);
}

void ComputeOrdinate(GObj* object, const GObjHandle* parents, uint32_t count) {
  double x = 0, y = 0;
  if (!SystemOffset(parents, count, 0, 1, &x, &y)) return Undefined(object);
  SetValue(object, NoNegativeZero(-y));
}

void ComputePolarDistance(GObj* object, const GObjHandle* parents, uint32_t count) {
  double x = 0, y = 0;
  if (!SystemOffset(parents, count, 0, 1, &x, &y)) return Undefined(object);
  SetValue(object, std::sqrt(y * y + x * x));
}

void ComputePolarAngle(GObj* object, const GObjHandle* parents, uint32_t count) {
  double x = 0, y = 0;
  if (!SystemOffset(parents, count, 0, 1, &x, &y)) return Undefined(object);
  // The y offset is negated before the arc tangent, so the angle already turns the right way and
  // must not pass through SetScreenAngle. Both degree units keep the sign here: an offset of (0,
  // 1), straight down, gives -90 in either.
  const double theta = std::atan2(-y, x);
  const int unit = CurrentAngleUnit();
  SetValue(object, NoNegativeZero(unit == 0 ? theta : unit == 1 || unit == 2 ? theta * kDegreesPerRadian : 0));
}

void ComputeCoordinateDistance(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* a = Parent(parents, count, 0);
  GObj* b = Parent(parents, count, 1);
  GObj* system = Parent(parents, count, 2);
  if (!IsClass(a, ObjClass::kPoint) || !IsClass(b, ObjClass::kPoint) || !IsClass(system, ObjClass::kCoordinateSystem))
    return Undefined(object);
  const CoordinateSystemGeometry& k = CoordinateSystemOf(system);
  const PointD p = PositionOf(a), q = PositionOf(b);
  // Offsets are converted axis by axis before the root is taken. With 20 pixels per x unit and 10
  // per y unit, a pixel offset of (60, 40) becomes (3, 4) and the distance 5.
  const double dy = (p.y - q.y) / k.unitY, dx = (p.x - q.x) / k.unitX;
  SetValue(object, std::sqrt(dy * dy + dx * dx));
}

void ComputeCoordinateSlope(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* straight = Parent(parents, count, 0);
  GObj* system = Parent(parents, count, 1);
  if (!straight || !IsClass(system, ObjClass::kCoordinateSystem)) return Undefined(object);
  const LineRecord line = LineOf(straight);
  if (line.dx == 0) return Undefined(object);
  const CoordinateSystemGeometry& k = CoordinateSystemOf(system);
  // Rise is divided by the y unit and run by the x unit, which multiplies the pixel slope by unitX
  // / unitY. A screen slope of -1 with units 20 and 10 gives 2.
  SetValue(object, NoNegativeZero(-line.slope * k.unitX / k.unitY));
}

void ComputePositionOnPath(GObj* object, const GObjHandle* parents, uint32_t count) {
  GObj* point = Parent(parents, count, 0);
  GObj* path = Parent(parents, count, 1);
  const PathInterfaceRecord* record = path ? PathInterfaceOfObject(path) : nullptr;
  // The path needs both an interface record and this particular operation in it, so either may be
  // null. The foot point is asked for but not used.
  if (!IsClass(point, ObjClass::kPoint) || !record || !record->NormalisedNearestParameter) return Undefined(object);
  PointD foot{};
  double parameter = 0;
  record->NormalisedNearestParameter(path, PositionOf(point), &foot, &parameter);
  SetValue(object, NoNegativeZero(parameter));
}

// A calculation: its expression over its parents.
void ComputeCalculationValue(GObj* object, const GObjHandle*, uint32_t) {
  // The parent arguments are ignored because the evaluator is given the object itself.
  double value = 0;
  if (!ComputeCalculation(object, &value)) return Undefined(object);
  SetValue(object, value);
}

// By kind: dimension, angle flag, name code, compute.
constexpr MeasurementKind kMeasurementKinds[kMeasurementKindCount] = {
    {1, 0, 0, ComputeLength},
    {1, 0, 1, ComputeDistance},
    {1, 0, 2, ComputeDistance},
    {1, 0, 3, ComputePerimeter},
    {1, 0, 4, ComputeCircumference},
    {0, 1, 5, ComputeAngle},
    {2, 0, 7, ComputeArea},
    {0, 1, kRefinedNameCode, ComputeArcAngle},
    {1, 0, kRefinedNameCode, ComputeArcLength},
    {0, 0, 14, ComputeSlope},
    {1, 0, 15, ComputeRadius},
    {0, 0, kRefinedNameCode, ComputeRatio},
    {0, 0, 32, ComputeCalculationValue},
    {0, 0, 28, ComputeAbscissa},
    {0, 0, 29, ComputeOrdinate},
    {0, 0, 30, ComputePolarDistance},
    {0, 1, 31, ComputePolarAngle},
    {0, 0, 35, nullptr},  // functions
    {0, 0, 1, ComputeCoordinateDistance},
    {0, 0, 14, ComputeCoordinateSlope},
    {0, 0, 33, ComputePositionOnPath},
    {0, 1, 6, ComputeMarkedAngle},
};

// The parent count tells the forms apart: 1 is an arc object, 3 a circle with two points, 4 a
// circle with three points; for ratios 2 is a pair of straight objects and 3 a triple of points.
constexpr NameCodeRefinement kNameCodeRefinements[] = {
    {ToU32(Method::kMeasureArcAngle), 1, 8},   {ToU32(Method::kMeasureArcAngle), 3, 9},
    {ToU32(Method::kMeasureArcAngle), 4, 10},  {ToU32(Method::kMeasureArcLength), 1, 11},
    {ToU32(Method::kMeasureArcLength), 3, 12}, {ToU32(Method::kMeasureArcLength), 4, 13},
    {ToU32(Method::kMeasureRatio), 2, 16},     {ToU32(Method::kMeasureRatio), 3, 17},
};

}  // namespace

const MeasurementKind* MeasurementKindAt(uint32_t kind) {
  // The kind is the row index, so the table rows must stay in the order of the ValueKind numbers.
  // Both kNone and kFreeConstruction fall outside and give null.
  return kind < static_cast<uint32_t>(kMeasurementKindCount) ? &kMeasurementKinds[kind] : nullptr;
}

uint16_t MeasurementNameCodeFor(uint32_t kind, ConstraintIndex constraint, uint32_t count) {
  const MeasurementKind* row = MeasurementKindAt(kind);
  if (!row) return kRefinedNameCode;
  auto code = static_cast<uint16_t>(row->nameCode);
  // Only rows that carry the placeholder code go on to the refinement table. When no entry fits
  // the construction and count, the placeholder itself is returned, as it is for a kind without a
  // row.
  if (code != kRefinedNameCode) return code;
  for (const NameCodeRefinement& r : kNameCodeRefinements) {
    if (r.constraint == ToU32(constraint) && static_cast<uint16_t>(r.parentCount) == static_cast<uint16_t>(count))
      return static_cast<uint16_t>(r.nameCode);
  }
  return code;
}

uint32_t MeasurementKindOf(const GObj* object, bool calculation) {
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  // A construction without a record is treated like one that measures nothing.
  const uint32_t kind = record ? record->ValueKind : ValueKind::kNone;
  if (kind == ValueKind::kFreeConstruction) return calculation ? ValueKind::kCalculation : ValueKind::kFunction;
  return kind;
}

// An unknown unit gives 0 without reporting failure, so the measurement remains defined.
double AngleInUnit(double radians, int unit) {
  switch (unit) {
    case 0:
      return radians;
    case 1:
      return std::fabs(radians) * kDegreesPerRadian;
    case 2:
      return radians * kDegreesPerRadian;
    default:
      return 0;
  }
}

int ArcAngleOnCircle(const GObjHandle* parents, uint32_t count, double* angle) {
  GObj* circle = Parent(parents, count, 0);
  GObj* a = Parent(parents, count, 1);
  GObj* b = Parent(parents, count, 2);
  // Both forms share this check: any count other than 3 or 4 is refused before an angle is
  // computed, and *angle is left untouched.
  if (!IsCircleLike(circle) || !a || !b || (count != 3 && count != 4)) return 0;
  const PointD centre = CircleHeadOf(circle)->centre;
  double d = 0;
  if (!DirectedAngle(PositionOf(a), centre, PositionOf(b), &d)) return 0;
  if (count == 3) {
    *angle = d;
    return 1;
  }
  GObj* c = Parent(parents, count, 3);
  double e = 0;
  if (!c || !DirectedAngle(PositionOf(a), centre, PositionOf(c), &e)) return 0;
  // Here d is the turn from A to B and e the turn from A to C. The result must pass B on its way
  // to C, so e is kept only when it lies beyond d on the same side; otherwise the arc goes round
  // the other way by a full turn. With d = 1 and e = 2 the result is 2; with d = 2 and e = 1 it is
  // 1 - 2 pi, about -5.283; with d = 1 and e = -1 it is about 5.283.
  const int signE = (e > 0) - (e < 0);
  const int signD = (d > 0) - (d < 0);
  if (signE == signD && signE > 0) {
    *angle = e > d ? e : e - kProgramTwoPi;
  } else if (signE == signD && signE < 0) {
    *angle = e < d ? e : e + kProgramTwoPi;
  } else if (signE < 0) {
    *angle = e + kProgramTwoPi;
  } else {
    *angle = e - kProgramTwoPi;
  }
  return 1;
}

void ComputeMeasurement(GObj* object, const GObjHandle* parents) {
  MeasurementPart& part = Part(object);
  // Leaves value, flags and text as they are while the text is being built.
  if (part.textBuildGuard) return;
  const uint32_t kind = MeasurementKindOf(object, true);
  const MeasurementKind* row = MeasurementKindAt(kind);
  // Set before the operation runs, since the operations only ever clear the part's flag. Without
  // it a measurement that was once undefined would stay so after its parents recover.
  part.defined = 1;
  uint32_t count = 0;
  // The count comes from the object's own parent list, so the handle array passed in must have at
  // least that many entries.
  ListCount(object->parents, &count);
  if (row && row->compute) row->compute(object, parents, count);
  int mode = 0;
  // The value is already stored at this point, so other readers see the new one even when the text
  // is left for later. The mode flags are ORed in so that those of earlier recomputes are kept.
  if (QueryHiddenDrawing(object, &mode)) {
    part.staleText |= mode;
    return;
  }
  RefreshMeasurementText(object);
}

int MeasurementValue(const GObj* object, double* out) {
  const MeasurementPart* part = MeasurementPartOf(object);
  // Both flags must be set, because operations clear one or the other. On failure *out is not
  // written.
  if (!object->defined || !part->defined) return 0;
  *out = part->value;
  return 1;
}
