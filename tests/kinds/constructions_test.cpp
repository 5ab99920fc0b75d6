// The constructions of points and straight objects, and what they keep while their parents are dragged.
#include <gtest/gtest.h>

#include <cmath>

#include "kinds/geometry/points.h"
#include "kinds/geometry/straights.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "tests/kinds/kinds_fixture.h"

namespace {

using vmrtest::KindsTest;

using ConstructionsTest = KindsTest;

void ExpectPoint(PointD actual, double x, double y) {
  EXPECT_NEAR(actual.x, x, 1e-9);
  EXPECT_NEAR(actual.y, y, 1e-9);
}

TEST_F(ConstructionsTest, PerpendicularAndParallelAreCentredOnTheirPointWithTheLengthOfTheirLine) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  GObj* through = Point(5, 5);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* perpendicular = Construct(Method::kPerpendicularLine, {through, ab});
  GObj* parallel = Construct(Method::kParallelLine, {through, ab});

  ASSERT_EQ(perpendicular->defined, 1);
  ExpectPoint(Line(perpendicular).start, 5, 0);
  ExpectPoint(Line(perpendicular).end, 5, 10);
  ExpectPoint(Line(parallel).start, 0, 5);
  ExpectPoint(Line(parallel).end, 10, 5);
  // A line: drawn to where it leaves the extent square, both ways.
  EXPECT_EQ(StraightGeometryOf(perpendicular).screenStart.y, 20000);
  EXPECT_EQ(StraightGeometryOf(perpendicular).screenEnd.y, -20000);
  EXPECT_EQ(perpendicular->bounds.top, -20000);
  EXPECT_EQ(perpendicular->visibleBounds.bottom, 10);
}

TEST_F(ConstructionsTest, BisectorRunsFromTheVertexHalfwayBetweenPointsOnBothSides) {
  GObj* bisector = Construct(Method::kAngleBisector, {Point(10, 0), Point(0, 0), Point(0, -10)});
  ASSERT_EQ(bisector->defined, 1);
  const double half = std::sqrt(9000.0) / 2;
  ExpectPoint(Line(bisector).start, 0, 0);
  ExpectPoint(Line(bisector).end, half, -half);
}

TEST_F(ConstructionsTest, DegenerateStraightObjectsAreUndefined) {
  GObj* p = Point(3, 4);
  EXPECT_EQ(Construct(Method::kRay, {p, Point(3, 4)})->defined, 0);
  // A straight angle and a vertex on a side point have no bisector.
  EXPECT_EQ(Construct(Method::kAngleBisector, {Point(10, 0), Point(0, 0), Point(-10, 0)})->defined, 0);
  EXPECT_EQ(Construct(Method::kAngleBisector, {p, p, Point(0, 9)})->defined, 0);
}

TEST_F(ConstructionsTest, RayExtentRunsFromItsStartOutOfTheSquare) {
  GObj* ray = Construct(Method::kRay, {Point(-50, 50), Point(-40, 50)});
  const StraightGeometry& g = StraightGeometryOf(ray);
  EXPECT_EQ(g.screenStart.x, -50);
  EXPECT_EQ(g.screenEnd.x, 20000);
  EXPECT_EQ(g.screenEnd.y, 50);
  EXPECT_EQ(ray->bounds.left, -50);
  EXPECT_EQ(ray->bounds.right, 20000);
}

TEST_F(ConstructionsTest, IntersectionsAndMidpointsFollowTheirParents) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 10);
  GObj* s = Construct(Method::kSegment, {a, b});
  GObj* t = Construct(Method::kSegment, {Point(0, 10), Point(10, 0)});
  GObj* x = Construct(Method::kStraightIntersection, {s, t});
  GObj* m = Construct(Method::kMidpoint, {s});
  ExpectPoint(At(x), 5, 5);
  ExpectPoint(At(m), 5, 5);
  EXPECT_EQ(x->bounds.left, 5);

  Drag(b, 20, 0);
  // The segments are now collinear along y = 0 and y = 10 - x: they meet at (10, 0).
  ExpectPoint(At(m), 10, 0);
  ExpectPoint(At(x), 10, 0);
  Drag(b, 5, -30);
  // The lines now cross before the start of the first segment.
  EXPECT_EQ(x->defined, 0);
  EXPECT_EQ(m->defined, 1);
}

TEST_F(ConstructionsTest, UnitPointsKeepAtLeastATenthOfAUnitFromTheirOrigin) {
  GObj* origin = Point(100, 100);
  GObj* horizontal = Construct(Method::kUnitPointHorizontal, {origin}, {50});
  GObj* vertical = Construct(Method::kUnitPointVertical, {origin}, {40});
  ExpectPoint(At(horizontal), 150, 100);
  ExpectPoint(At(vertical), 100, 60);

  ::SetPointPosition(horizontal, 80, 130, 1, nullptr, 0);
  ExpectPoint(At(horizontal), 100.1, 100);
  ::SetPointPosition(vertical, 90, 170, 1, nullptr, 0);
  ExpectPoint(At(vertical), 100, 99.9);
  // The distance is what the unit point keeps: it stays put when the origin moves.
  Drag(origin, 0, 0);
  ExpectPoint(At(horizontal), 0.1, 0);
  ExpectPoint(At(vertical), 0, -0.1);
}

TEST_F(ConstructionsTest, PointOnAPathComesBackInPlaceWithItsPath) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 20);
  GObj* s = Construct(Method::kSegment, {a, b});
  GObj* p = Construct(Method::kPointOnPath, {s}, {0.25});
  ExpectPoint(At(p), 2.5, 5);

  Drag(b, 0, 0);
  EXPECT_EQ(s->defined, 0);
  EXPECT_EQ(p->defined, 0);
  Drag(b, 40, 0);
  ExpectPoint(At(p), 10, 0);
}

TEST_F(ConstructionsTest, DraggingAPointOnAPathBindsItToTheNearestPlace) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  GObj* p = Construct(Method::kPointOnPath, {s}, {0.5});
  GObj* m = Construct(Method::kMidpoint, {Construct(Method::kSegment, {p, Point(6, 10)})});

  ::SetPointPosition(p, 7, 3, 1, nullptr, 0);
  ExpectPoint(At(p), 7, 0);
  ::SetPointPosition(p, 40, -3, 1, nullptr, 0);
  ExpectPoint(At(p), 10, 0);
  // A given parameter is stored as it is.
  const double t = 0.2;
  ::SetPointPosition(p, 2, 0, 1, &t, 0);
  ExpectPoint(At(p), 2, 0);
  Drag(p, 2, 0);
  ExpectPoint(At(m), 4, 5);
}

TEST_F(ConstructionsTest, MappingAPointOnAPathRebindsIt) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  GObj* p = Construct(Method::kPointOnPath, {s}, {0.5});
  auto shift = [](const void*, double* values, int count) {
    for (int i = 0; i < 2 * count; i += 2) {
      values[i] += 1;
      values[i + 1] += 4;
    }
  };
  GObjClassOf(ObjClass::kPoint).MapGeometry(p, p, nullptr, shift);
  ExpectPoint(At(p), 6, 0);

  GObj* line = Construct(Method::kLine, {Point(0, 0), Point(3, 0)});
  GObjClassOf(ObjClass::kStraight).MapGeometry(line, line, nullptr, shift);
  ExpectPoint(Line(line).start, 1, 4);
  EXPECT_DOUBLE_EQ(Line(line).dx, 3);
  EXPECT_EQ(StraightGeometryOf(line).screenStart.y, 4);
}

}  // namespace
