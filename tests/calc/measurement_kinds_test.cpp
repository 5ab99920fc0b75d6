/*
 * Checks what measurements compute from points, circles, segments, lines, angle markers and
 * coordinate systems, in several units and with degenerate input. The tests mostly build parents
 * with the fixture, make a measurement on them, change a unit or a point, recompute, and compare
 * the result taken by Read. The recompute has to follow the change, since a measurement takes up
 * the units and positions when it is computed. One test calls the compute operation directly, and
 * the last compares the constraint table with the table of measurement kinds.
 */
#include "calc/measurement_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calc/measurement_object.h"
#include "kinds/geometry/circles.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_table.h"
#include "model/recompute.h"
#include "render/mark_feedback.h"
#include "tests/calc/measurement_fixture.h"
#include "tests/support/scoped_tables.h"
#include "text/labels/labels.h"

namespace measurement_kinds_test {

using vmrtest::MeasurementTest;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Reading {
  int defined;
  double value;
};

// A reading counts as defined only if both the object and its measurement part say so. The value
// is copied either way, so it means nothing until defined has been checked.
Reading Read(const GObj* m) { return {m->defined && MeasurementPartOf(m)->defined, MeasurementPartOf(m)->value}; }

class MeasurementKinds : public MeasurementTest {};

// One measurement is recomputed for three positions of C in three angle units: 0 gives directed
// radians, 1 undirected degrees and 2 directed degrees. With B at the origin and A to its right, C
// at (0, 100) is below B on the screen and reads about -1.57, 90 and -90.
TEST_F(MeasurementKinds, AnglesOfThreePointsInEachAngleUnit) {
  const double right = 1.5707963267948966;
  // The comparisons below are exact, so the expected degrees are formed with the same factor
  // instead of being written as 90.
  const double degrees = right * 57.295779513082195;  // 89.9999999999998, the program's own factor
  struct Case {
    double cx, cy;
    double radians, degrees, directed;
  } cases[] = {
      {0, -100, right, degrees, degrees},  // counter-clockwise on the screen from BA to BC
      {0, 100, -right, degrees, -degrees},
      {50, 0, 0, 0, 0},  // never -0
  };
  GObj* a = Point(100, 0);
  GObj* b = Point(0, 0);
  GObj* c = Point(0, 0);
  GObj* angle = Measure(Method::kMeasureAngle, {a, b, c});
  for (const Case& k : cases) {
    Move(c, k.cx, k.cy);
    const double expected[3] = {k.radians, k.degrees, k.directed};
    for (int unit = 0; unit < 3; ++unit) {
      SetUnits(0, unit);
      RecomputeGObj(angle, nullptr, 0);
      EXPECT_EQ(Read(angle).defined, 1);
      EXPECT_EQ(Read(angle).value, expected[unit]) << k.cy << " unit " << unit;
      // EXPECT_EQ treats -0 and 0 as equal, so the sign bit is compared separately.
      EXPECT_EQ(std::signbit(Read(angle).value), std::signbit(expected[unit])) << "no negative zero";
    }
  }
  Move(a, 0, 0);  // A = B: no angle
  RecomputeGObj(angle, nullptr, 0);
  EXPECT_EQ(Read(angle).defined, 0);
}

// Seen from the centre, A, B and C lie at 0, 60 and 30 degrees counter-clockwise on the screen.
// Going counter-clockwise from A would meet C before B, so the arc through B runs clockwise for
// 360 - 30 = 330 degrees. Angle unit 2 keeps the minus sign of that direction and unit 1 drops it.
TEST_F(MeasurementKinds, ArcAngleFromAThroughBToCRunsTheLongWayRound) {
  GObj* centre = Point(0, 0);
  GObj* a = Point(100, 0);
  GObj* b = Point(50, -86.60254037844386);
  GObj* c = Point(86.60254037844386, -50);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {centre, a});
  GObj* arcAngle = Measure(Method::kMeasureArcAngle, {circle, a, b, c});
  GObj* arcLength = Measure(Method::kMeasureArcLength, {circle, a, b, c});
  SetUnits(0, 2);
  RecomputeGObj(arcAngle, nullptr, 0);
  EXPECT_EQ(Read(arcAngle).value, -330.00000000000006);
  SetUnits(0, 1);
  RecomputeGObj(arcAngle, nullptr, 0);
  EXPECT_EQ(Read(arcAngle).value, 330.00000000000006);
  RecomputeGObj(arcLength, nullptr, 0);
  double angle = 0;
  uint32_t count = 0;
  const GObjHandle* parents = ListElements(arcAngle->parents, &count);
  // ArcAngleOnCircle takes the parents in the order circle, A, B, C and gives the size of the arc
  // in radians whatever the sketch's angle unit. With radius 100 and distance unit 0 the arc
  // length is 100 times that, about 576.
  ASSERT_EQ(ArcAngleOnCircle(parents, count, &angle), 1);
  EXPECT_NEAR(angle, 2 * 3.1415926535898 - 3.1415926535898 / 6, 1e-12);
  EXPECT_NEAR(Read(arcLength).value, 100 * angle, 1e-9);
  // Each parent count names the measurement by its own template.
  EXPECT_EQ(MeasurementPartOf(arcAngle)->nameCode, 10);
  // The name code depends on the parent count as well as the kind, so the function is asked here
  // about counts that no measurement in this test has.
  EXPECT_EQ(MeasurementNameCodeFor(ValueKind::kArcLength, Method::kMeasureArcLength, 3), 12);
  EXPECT_EQ(MeasurementNameCodeFor(ValueKind::kRatio, Method::kMeasureRatio, 5), kRefinedNameCode);
}

TEST_F(MeasurementKinds, CircleLengthsAndAreasInTheDistanceUnit) {
  GObj* centre = Point(0, 0);
  GObj* on = Point(50, 0);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {centre, on});
  GObj* circumference = Measure(Method::kMeasureCircumference, {circle});
  GObj* area = Measure(Method::kMeasureArea, {circle});
  GObj* radius = Measure(Method::kMeasureRadius, {circle});
  struct Case {
    int unit;
    double circumference, area, radius;
  } cases[] = {
      {0, 314.15926535898, 7853.9816339745, 50},
      {2, 7.8539816339745006, 4.908738521234063, 1.25},  // a unit 40 pixels long
  };
  // A length is divided by the unit once and an area twice: in unit 2 the radius is 50 / 40 = 1.25
  // and the area 7853.98 / 1600, about 4.909.
  for (const Case& k : cases) {
    SetUnits(k.unit, 1);
    for (GObj* m : {circumference, area, radius}) RecomputeGObj(m, nullptr, 0);
    EXPECT_EQ(Read(circumference).value, k.circumference) << k.unit;
    EXPECT_EQ(Read(area).value, k.area) << k.unit;
    EXPECT_EQ(Read(radius).value, k.radius) << k.unit;
  }
}

// A zero divisor alone gives a defined infinity, while zero over zero is undefined. A length of
// zero is still a defined value, but a vertical line has no slope.
TEST_F(MeasurementKinds, DegenerateInputsAreUndefinedOrInfiniteAsTheKindSays) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  GObj* c = Point(30, 40);
  GObj* d = Point(10, 0);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* bc = Construct(Method::kSegment, {b, c});  // its ends coincide
  GObj* cb = Construct(Method::kSegment, {c, b});
  GObj* vertical = Construct(Method::kLine, {b, Point(30, 90)});
  // Naming a parent while a measurement's text is built passes the label change on to the measurement,
  // which is then recomputed whole: the parents are named first so that only the compute runs below.
  for (GObj* named : {ab, bc, cb, vertical}) EnsureLabelLevel(kLabelFromParents, named);
  // For three points the ratio projects AC on AB and divides by AB. With A (0, 0), B (30, 40) and
  // C (10, 0) the dot product is 300 and the squared length of AB is 2500, giving 0.12. The slope
  // of AB is -40 / 30 because screen y grows downwards.
  struct Case {
    const char* what;
    ConstraintIndex method;
    std::initializer_list<GObj*> parents;
    Reading expected;
  } cases[] = {
      {"ratio to a zero-length segment", Method::kMeasureRatio, {ab, bc}, {1, kInf}},
      {"ratio of two zero-length segments", Method::kMeasureRatio, {bc, cb}, {0, 0}},
      {"ratio of two segments", Method::kMeasureRatio, {ab, ab}, {1, 1}},
      {"three points, A = B exactly", Method::kMeasureRatio, {b, c, d}, {1, kInf}},
      {"three points, A = B = C", Method::kMeasureRatio, {b, c, b}, {0, 0}},
      {"three points, C projected", Method::kMeasureRatio, {a, b, d}, {1, 300.0 / 2500}},
      {"slope of a vertical line", Method::kMeasureSlope, {vertical}, {0, 0}},
      {"slope of a segment", Method::kMeasureSlope, {ab}, {1, -40.0 / 30}},
      {"coincident ends", Method::kMeasureLength, {bc}, {1, 0}},
      {"segment length", Method::kMeasureLength, {ab}, {1, 50}},
      {"distance to a line", Method::kMeasureDistanceToLine, {a, vertical}, {1, 30}},
      {"distance to a point", Method::kMeasureDistance, {a, b}, {1, 50}},
  };
  for (const Case& k : cases) {
    GObj* m = Measure(k.method, k.parents);
    // The compute operation itself: the recompute leaves it out while a parent is undefined.
    m->defined = 1;
    uint32_t count = 0;
    // Compute may clear the defined flag that was set above, so the reading is taken only after
    // this call.
    ConstraintAt(k.method).Compute(m, ListElements(m->parents, &count));
    const Reading r = Read(m);
    EXPECT_EQ(r.defined, k.expected.defined) << k.what;
    // The expected value of an undefined case is a filler and is not compared.
    if (k.expected.defined) {
      EXPECT_DOUBLE_EQ(r.value, k.expected.value) << k.what;
    }
  }
}

// The circle is well formed, with radius 50 and the point outside it, so the undefined result
// comes from the kind of parent and not from its position.
TEST_F(MeasurementKinds, DistanceToAnObjectThatIsNoPointNorStraightIsUndefined) {
  GObj* centre = Point(0, 0);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {centre, Point(50, 0)});
  GObj* m = Measure(Method::kMeasureDistance, {Point(100, 0), circle});
  EXPECT_EQ(Read(m).defined, 0);
}

TEST_F(MeasurementKinds, ADistanceMadeByTheFactoryFollowsItsPoint) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* m = Measure(Method::kMeasureDistance, {a, b});
  EXPECT_EQ(m->classIndex, ObjClass::kMeasurement);
  EXPECT_EQ(Read(m).value, 100);
  Move(b, 0, 60);
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(Read(m).value, 60);
  double value = 0;
  // The class row must have an ObjectValue before it is called through; the operation has to give
  // the same 60 as the measurement part.
  ASSERT_NE(GObjClassOf(m->classIndex).ObjectValue, nullptr);
  EXPECT_EQ(GObjClassOf(m->classIndex).ObjectValue(m, &value), 1);
  EXPECT_EQ(value, 60);
}

// The system's geometry is written by hand, without axes, so the expected numbers depend only on
// these four fields. P maps to ((160 - 100) / 20, (200 - 120) / 40) = (3, 2) and Q to (1, -1),
// which makes their distance the root of 4 + 9.
TEST_F(MeasurementKinds, CoordinatesPolarValuesAndSlopesInACoordinateSystem) {
  GObj* system = sketch_.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kCoordinateSystem);
  CoordinateSystemGeometry& k = CoordinateSystemOf(system);
  k.originX = 100, k.originY = 200, k.unitX = 20, k.unitY = 40;
  GObj* p = Point(160, 120);  // (3, 2) in the system
  GObj* origin = Point(100, 200);
  GObj* q = Point(120, 240);
  GObj* line = Construct(Method::kLine, {origin, p});
  struct Case {
    ConstraintIndex method;
    std::initializer_list<GObj*> parents;
    int angleUnit;
    double value;
  } cases[] = {
      {Method::kMeasureAbscissa, {p, system}, 1, 3},
      {Method::kMeasureOrdinate, {p, system}, 1, 2},
      {Method::kMeasureOrdinate, {origin, system}, 1, 0},
      {Method::kMeasurePolarDistance, {p, system}, 1, std::sqrt(13.0)},
      {Method::kMeasurePolarDirection, {q, system}, 1, std::atan2(-1.0, 1.0) * 57.295779513082195},  // signed
      {Method::kMeasurePolarDirection, {q, system}, 0, std::atan2(-1.0, 1.0)},
      {Method::kMeasureCoordinateDistance, {p, q, system}, 1, std::sqrt(4.0 + 9.0)},
      {Method::kMeasureCoordinateSlope, {line, system}, 1, 2.0 / 3},
  };
  for (const Case& c : cases) {
    // The units are set before Measure, which computes the new object, so no further recompute is
    // needed.
    SetUnits(2, c.angleUnit);  // coordinates are not scaled by the distance unit
    GObj* m = Measure(c.method, c.parents);
    EXPECT_EQ(Read(m).defined, 1);
    EXPECT_DOUBLE_EQ(Read(m).value, c.value) << ToU32(c.method);
    EXPECT_FALSE(std::signbit(Read(m).value) && c.value == 0);
  }
}

// An angle marker whose class answers the marked angle with a fixed sweep.
int MarkedSweep(const GObj*, MarkedAngleArcs* out) {
  *out = {};
  // A negative sweep is expected to read as a positive angle: -0.5 gives 0.5 in radians and about
  // 28.65 in degrees.
  out->Sweep = -0.5;
  return 1;
}

TEST_F(MeasurementKinds, AMarkedAngleReadsTheMarkersDirectedAngle) {
  vmrtest::ScopedClassRows rows({ObjClass::kAngleMarker});
  // The row is copied and only MarkedAngle is replaced, so the marker class keeps its other
  // operations. The marker below has no parents; its angle comes from MarkedSweep alone.
  GObjClass row = GObjClassOf(ObjClass::kAngleMarker);
  row.MarkedAngle = MarkedSweep;
  ReplaceGObjClassRow(ObjClass::kAngleMarker, row);
  GObj* marker = sketch_.Add(ObjClass::kAngleMarker, Method::kSimpleAngleMarker, Genus::kAngleMarker);
  GObj* m = Measure(Method::kMeasureMarkedAngle, {marker});
  SetUnits(0, 0);
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(Read(m).value, 0.5);
  SetUnits(0, 2);
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(Read(m).value, 0.5 * 57.295779513082195);
}

// A lies to the right of the vertex B and C above it, a quarter turn counter-clockwise. Moving C
// from (100, 90) to (100, 110) mirrors it across BA, so the size stays and the sign flips.
TEST_F(MeasurementKinds, TheMarkedAngleOfARealMarkerFollowsItsPoints) {
  GObj* a = Point(110, 100);
  GObj* b = Point(100, 100);
  GObj* c = Point(100, 90);
  GObj* marker = Construct(Method::kSimpleAngleMarker, {a, b, c});
  GObj* m = Measure(Method::kMeasureMarkedAngle, {marker});
  SetUnits(0, 0);
  RecomputeGObj(m, nullptr, 0);
  ASSERT_EQ(Read(m).defined, 1);
  EXPECT_NEAR(Read(m).value, 1.5707963267948966, 1e-12);  // counter-clockwise on the screen
  // C dragged below the vertex: the simple angle turns the other way.
  Move(c, 100, 110);
  // The measurement is not recomputed by name here: the change has to reach it as a dependent of
  // the marker.
  RecomputeDependents(marker);
  ASSERT_EQ(Read(m).defined, 1);
  EXPECT_NEAR(Read(m).value, -1.5707963267948966, 1e-12);
}

TEST_F(MeasurementKinds, EveryMeasuringConstructionComputesThroughTheTable) {
  int installed = 0;
  for (uint32_t i = 0; i < static_cast<uint32_t>(kConstraintCount); ++i) {
    const ConstraintRecord& record = ConstraintAt(ConstraintIndex{i});
    const MeasurementKind* row = MeasurementKindAt(record.ValueKind);
    // A value kind with no row, or with a row that has no compute, does not count as measuring.
    // The comparison below works both ways: a measuring kind must have ComputeMeasurement in its
    // record, and no other record may have it.
    const bool measures = row && row->compute;
    EXPECT_EQ(record.Compute == ComputeMeasurement, measures) << i;
    installed += measures;
  }
  EXPECT_EQ(installed, 21);  // records 43-56, 73-76, 102, 103 and 109
  EXPECT_NE(MeasurementKindAt(ValueKind::kCalculation)->compute, nullptr);
  // kFunction has a row but no compute, the case that the loop treats as not measuring.
  EXPECT_EQ(MeasurementKindAt(ValueKind::kFunction)->compute, nullptr);
}

}  // namespace measurement_kinds_test
