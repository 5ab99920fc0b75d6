// The constructions of points and straight objects, and what they keep while their parents are dragged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/straights.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/recompute_pass.h"
#include "tests/kinds/kinds_fixture.h"

namespace constructions_test {

using vmrtest::KindsTest;

using ConstructionsTest = KindsTest;

// The constructions calculate in floating point, so coordinates are compared with a small
// tolerance and not for equality.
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
  // The line ab is 10 long, so each construction reaches 5 to both sides of the point (5, 5): the
  // perpendicular from y = 0 to 10, the parallel from x = 0 to 10.
  ExpectPoint(Line(perpendicular).start, 5, 0);
  ExpectPoint(Line(perpendicular).end, 5, 10);
  ExpectPoint(Line(parallel).start, 0, 5);
  ExpectPoint(Line(parallel).end, 10, 5);
  // A line: drawn to where it leaves the extent square, both ways.
  EXPECT_EQ(StraightGeometryOf(perpendicular).screenStart.y, 20000);
  // The screen ends need not follow the line's own direction: this line runs from y = 0 to 10, yet
  // its screen start is at 20000 and its screen end at -20000.
  EXPECT_EQ(StraightGeometryOf(perpendicular).screenEnd.y, -20000);
  EXPECT_EQ(perpendicular->bounds.top, -20000);
  // The visible bounds cover the span between the line's own ends, not the drawn extent, so they
  // stop at 10.
  EXPECT_EQ(perpendicular->visibleBounds.bottom, 10);
}

TEST_F(ConstructionsTest, BisectorRunsFromTheVertexHalfwayBetweenPointsOnBothSides) {
  GObj* bisector = Construct(Method::kAngleBisector, {Point(10, 0), Point(0, 0), Point(0, -10)});
  ASSERT_EQ(bisector->defined, 1);
  // The end is the middle of two points set on the sides at the same distance, the root of 9000 or
  // about 94.87, from the vertex. With sides along (1, 0) and (0, -1) that is about (47.43,
  // -47.43), whatever the lengths of the sides.
  const double half = std::sqrt(9000.0) / 2;
  ExpectPoint(Line(bisector).start, 0, 0);
  ExpectPoint(Line(bisector).end, half, -half);
}

TEST_F(ConstructionsTest, DegenerateStraightObjectsAreUndefined) {
  GObj* p = Point(3, 4);
  // Two separate points at the same place give a ray no direction. The object is still made, but
  // marked undefined.
  EXPECT_EQ(Construct(Method::kRay, {p, Point(3, 4)})->defined, 0);
  // A straight angle and a vertex on a side point have no bisector.
  EXPECT_EQ(Construct(Method::kAngleBisector, {Point(10, 0), Point(0, 0), Point(-10, 0)})->defined, 0);
  EXPECT_EQ(Construct(Method::kAngleBisector, {p, p, Point(0, 9)})->defined, 0);
}

TEST_F(ConstructionsTest, RayExtentRunsFromItsStartOutOfTheSquare) {
  GObj* ray = Construct(Method::kRay, {Point(-50, 50), Point(-40, 50)});
  const StraightGeometry& g = StraightGeometryOf(ray);
  // A ray keeps its own start as its screen start, and only the far end is pushed out to the edge
  // of the extent.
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
  // (10, 0) is the very end of the second segment, so ends count as part of a segment.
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
  // A vertical unit point sits above its origin, towards smaller y: 100 - 40 = 60.
  ExpectPoint(At(vertical), 100, 60);

  ::SetPointPosition(horizontal, 80, 130, 1, nullptr, 0);
  // The wanted place is left of the origin, so the distance is held at 0.1, and the wanted y is
  // ignored because the point stays level with its origin.
  ExpectPoint(At(horizontal), 100.1, 100);
  ::SetPointPosition(vertical, 90, 170, 1, nullptr, 0);
  // Likewise, a place below the origin is on the wrong side, and the point stops 0.1 above it.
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
  // A quarter of the way from (0, 0) to (10, 20).
  ExpectPoint(At(p), 2.5, 5);

  // With both ends in one place the segment is undefined, and the point on it with it. The
  // parameter 0.25 must survive this, since it puts the point at 0.25 * 40 = 10 once the segment
  // has a length again.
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
  // The wanted place is dropped squarely onto the path: (7, 3) gives (7, 0).
  ExpectPoint(At(p), 7, 0);
  ::SetPointPosition(p, 40, -3, 1, nullptr, 0);
  // The nearest place to (40, -3) on the segment is its end, so the parameter does not run past 1.
  ExpectPoint(At(p), 10, 0);
  // A given parameter is stored as it is.
  const double t = 0.2;
  ::SetPointPosition(p, 2, 0, 1, &t, 0);
  ExpectPoint(At(p), 2, 0);
  // Dragging the point to where it already is recomputes what hangs on it: the midpoint of (2, 0)
  // and (6, 10) is (4, 5).
  Drag(p, 2, 0);
  ExpectPoint(At(m), 4, 5);
}

TEST_F(ConstructionsTest, MappingAPointOnAPathRebindsIt) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  GObj* p = Construct(Method::kPointOnPath, {s}, {0.5});
  auto shift = [](const void*, double* values, int count) {
    // The count is of points, and the values hold an x and a y for each, so the loop runs over
    // twice the count in steps of two.
    for (int i = 0; i < 2 * count; i += 2) {
      values[i] += 1;
      values[i + 1] += 4;
    }
  };
  GObjClassOf(ObjClass::kPoint).MapGeometry(p, p, nullptr, shift);
  // The shift takes (5, 0) to (6, 4), which is off the segment, so the point is bound again to the
  // nearest place, (6, 0).
  ExpectPoint(At(p), 6, 0);

  GObj* line = Construct(Method::kLine, {Point(0, 0), Point(3, 0)});
  GObjClassOf(ObjClass::kStraight).MapGeometry(line, line, nullptr, shift);
  // Both ends move alike, so the start goes to (1, 4) while dx stays 3, and the drawn extent
  // follows to y = 4.
  ExpectPoint(Line(line).start, 1, 4);
  EXPECT_DOUBLE_EQ(Line(line).dx, 3);
  EXPECT_EQ(StraightGeometryOf(line).screenStart.y, 4);
}

// What a compute writes of an object: its class part, exists flag and both bounds, as bytes.
std::vector<uint8_t> ComputedBytes(const GObj* o) {
  const auto* part = static_cast<const uint8_t*>(ClassPartOf(o));
  // The class part is what an object holds beyond the common GObj, so its length is the class's
  // object size less that of GObj.
  std::vector<uint8_t> bytes(part, part + (GObjClassOf(o->classIndex).ObjectSize - sizeof(GObj)));
  const auto* fields = reinterpret_cast<const uint8_t*>(&o->defined);
  // The order matters: the flag comes straight after the class part, and the test below reads it
  // at the index partSize.
  bytes.insert(bytes.end(), fields, fields + sizeof o->defined);
  const auto* bounds = reinterpret_cast<const uint8_t*>(&o->bounds);
  bytes.insert(bytes.end(), bounds, bounds + sizeof o->bounds);
  const auto* visible = reinterpret_cast<const uint8_t*>(&o->visibleBounds);
  bytes.insert(bytes.end(), visible, visible + sizeof o->visibleBounds);
  return bytes;
}

// The resolved form of each compute that has one writes the very bytes its compute writes, from the same stale
// state, where the object exists and where it does not, with display data made and deferred.
TEST_F(ConstructionsTest, AResolvedComputeWritesWhatItsComputeWrites) {
  // Objects are built by a function in each case, so they come into being one at a time inside the
  // loop, under that case's trace.
  struct Case {
    const char* name;
    std::function<GObj*()> build;
    int defined;
  };
  const Case cases[] = {
      {"a segment",
       [this] {
         return Construct(Method::kSegment, {Point(3, 4), Point(40.25, -7)});
       },
       1},
      {"a segment of one point",
       [this] {
         return Construct(Method::kSegment, {Point(3, 4), Point(3, 4)});
       },
       0},
      {"a line",
       [this] {
         return Construct(Method::kLine, {Point(-3, 4), Point(9, 13.5)});
       },
       1},
      {"a ray",
       [this] {
         return Construct(Method::kRay, {Point(100, 50), Point(80, 90)});
       },
       1},
      {"the midpoint of a segment",
       [this] {
         return Construct(Method::kMidpoint, {Construct(Method::kSegment, {Point(1, 2), Point(8.5, -3)})});
       },
       1},
      {"the midpoint of a straight arc",
       [this] {
         // The three points lie on y = x / 2, so the arc has no finite circle and is treated as
         // straight, yet it is defined and has a midpoint.
         return Construct(Method::kMidpoint,
                          {Construct(Method::kArcThroughPoints, {Point(0, 0), Point(10, 5), Point(30, 15)})});
       },
       1},
      {"a perpendicular",
       [this] {
         return Construct(Method::kPerpendicularLine,
                          {Point(5, 5), Construct(Method::kSegment, {Point(0, 0), Point(10, 3)})});
       },
       1},
      {"a parallel",
       [this] {
         return Construct(Method::kParallelLine, {Point(5, 5), Construct(Method::kRay, {Point(0, 0), Point(10, 3)})});
       },
       1},
      {"a bisector",
       [this] {
         return Construct(Method::kAngleBisector, {Point(10, 0), Point(0, 0), Point(3, -10)});
       },
       1},
      {"the bisector of a straight angle",
       [this] {
         return Construct(Method::kAngleBisector, {Point(10, 0), Point(0, 0), Point(-10, 0)});
       },
       0},
      {"where two lines meet",
       [this] {
         return Construct(Method::kStraightIntersection, {Construct(Method::kLine, {Point(0, 0), Point(10, 3)}),
                                                          Construct(Method::kLine, {Point(0, 9), Point(7, -2)})});
       },
       1},
      {"where two parallel lines meet",
       [this] {
         // Both lines have the direction (10, 3), since (10, 12) less (0, 9) is the same step.
         return Construct(Method::kStraightIntersection, {Construct(Method::kLine, {Point(0, 0), Point(10, 3)}),
                                                          Construct(Method::kLine, {Point(0, 9), Point(10, 12)})});
       },
       0},
      {"a circle",
       [this] {
         return Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(71, 43)});
       },
       1},
      {"a circle of no radius",
       [this] {
         return Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(50, 60)});
       },
       0},
      {"where a line first meets a circle",
       [this] {
         // The circle has a radius of about 27.02, the root of 21 * 21 + 17 * 17. The line passes
         // x = 50 at y = 62.5, close to the centre, so it crosses the circle twice.
         return Construct(Method::kFirstStraightCurveIntersection,
                          {Construct(Method::kLine, {Point(0, 55), Point(100, 70)}),
                           Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(71, 43)})});
       },
       1},
      {"where a segment meets a circle the other way",
       [this] {
         // The segment starts outside the circle and ends 2 from its centre, so just one of its
         // line's two crossings lies on it, and the second intersection is the one that exists.
         return Construct(Method::kSecondStraightCurveIntersection,
                          {Construct(Method::kSegment, {Point(0, 55), Point(50, 62)}),
                           Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(71, 43)})});
       },
       1},
      {"where a line misses a circle",
       [this] {
         // The line is more than 140 away from the centre, far beyond the radius of 27.
         return Construct(Method::kFirstStraightCurveIntersection,
                          {Construct(Method::kLine, {Point(0, 200), Point(100, 210)}),
                           Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(71, 43)})});
       },
       0},
      {"where two circles first meet",
       [this] {
         // The radii are about 27 and 30 and the centres about 31.6 apart, less than their sum and
         // more than their difference, so the circles cross.
         return Construct(Method::kFirstCurveIntersection,
                          {Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(71, 43)}),
                           Construct(Method::kCircleByCentreAndPoint, {Point(80, 50), Point(80, 20)})});
       },
       1},
      {"where a circle and an arc meet the other way",
       [this] {
         return Construct(Method::kSecondCurveIntersection,
                          {Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(71, 43)}),
                           Construct(Method::kArcThroughPoints, {Point(40, 60), Point(60, 100), Point(90, 70)})});
       },
       1},
      {"where two apart circles meet",
       [this] {
         // Two radii of 5 with centres 100 apart leave a gap of 90.
         return Construct(Method::kFirstCurveIntersection,
                          {Construct(Method::kCircleByCentreAndPoint, {Point(0, 0), Point(5, 0)}),
                           Construct(Method::kCircleByCentreAndPoint, {Point(100, 0), Point(95, 0)})});
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GObj* o = c.build();
    ASSERT_NE(o, nullptr);
    // Confirms that the case is what its name says before the two computes are compared on it.
    ASSERT_EQ(o->defined, c.defined);
    const ConstraintRecord& record = ConstraintAt(o->constraintIndex);
    ASSERT_NE(record.ResolvedCompute, nullptr);
    uint32_t count = 0;
    // Compute takes the parents as handles, while the resolved form takes the objects themselves,
    // so the list is resolved here in the same order.
    const GObjHandle* handles = ListElements(o->parents, &count);
    std::vector<const GObj*> parents;
    for (uint32_t k = 0; k < count; ++k) parents.push_back(GObjOfHandle(handles[k]));
    const std::vector<uint8_t> computed = ComputedBytes(o);
    const Rect16 bounds = o->bounds, visibleBounds = o->visibleBounds;
    // A stale state that differs from every computed byte, as a recompute finds it (exists set).
    auto* part = static_cast<uint8_t*>(ClassPartOf(o));
    const size_t partSize = GObjClassOf(o->classIndex).ObjectSize - sizeof(GObj);
    auto makeStale = [&] {
      // Inverting each byte makes it differ from the right result, so 0x00 becomes 0xFF. A byte
      // that one form writes and the other skips then shows up as a difference.
      for (size_t k = 0; k < partSize; ++k) part[k] = static_cast<uint8_t>(~computed[k]);
      // Starting from 1 means that a compute for an undefined object has to clear the flag itself.
      o->defined = 1;
      o->bounds = {-7, -7, -7, -7};
      o->visibleBounds = {-9, -9, -9, -9};
    };
    for (const bool deferred : {false, true}) {
      SCOPED_TRACE(deferred ? "display data deferred" : "display data made");
      recompute_pass_detail::gDisplayDataDeferred = deferred;
      makeStale();
      const std::vector<uint8_t> stale = ComputedBytes(o);
      record.Compute(o, handles);
      const std::vector<uint8_t> byCompute = ComputedBytes(o);
      // The state is spoiled again, or the resolved form could pass by leaving the first compute's
      // result in place.
      makeStale();
      record.ResolvedCompute(o, parents.data());
      const std::vector<uint8_t> byResolved = ComputedBytes(o);
      // The flag is global, so it is put back before the checks and cannot reach the next case's
      // construction.
      recompute_pass_detail::gDisplayDataDeferred = false;
      EXPECT_EQ(byResolved, byCompute);
      EXPECT_EQ(int{byCompute[partSize]}, c.defined);
      if (c.defined) {
        // Two computes that did nothing would also agree with each other. For an undefined object
        // the flag check above already shows a change, from 1 to 0.
        EXPECT_NE(byCompute, stale) << "the compute wrote the object";
      }
    }
    // The objects stay in the sketch after the loop, so the spoiled one gets back the state it was
    // built with.
    std::memcpy(part, computed.data(), partSize);
    o->defined = c.defined;
    o->bounds = bounds;
    o->visibleBounds = visibleBounds;
  }
}

// A point's box is its position rounded as ToSketchCoord rounds each coordinate, in range and out of it, at
// the halves, for negative fractions, infinities and NaN, whichever the other coordinate is.
TEST_F(ConstructionsTest, APointsBoxIsItsPositionRoundedToSketchCoordinates) {
  // Several values are the nearest doubles beside a half or beside the limit of 30000, where a
  // different way of rounding would give itself away. For instance, 0.49999999999999994 + 0.5
  // comes out as exactly 1 in doubles, so adding a half and cutting off would round that magnitude
  // wrongly.
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           -0.5,
                           1.4999999999999998,
                           -1.5,
                           -1.5000000000000002,
                           2.5,
                           -2.5,
                           -0.49999999999999994,
                           1e-300,
                           -1e-300,
                           12345.678,
                           -12345.5,
                           29999.4,
                           29999.5,
                           29999.999999999996,
                           -29999.5,
                           -29999.500000000004,
                           -29999.999999999996,
                           30000.0,
                           -30000.0,
                           30000.000000000004,
                           1e300,
                           -1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  GObj* p = Point(0, 0);
  for (const double x : values) {
    // Pairing each value with each other one catches a calculation in which an infinity or NaN in
    // one coordinate disturbs the other.
    for (const double y : values) {
      PointGeometryOf(p).position = {x, y};
      // Four different sides are set first, so one that the refresh leaves alone can be told from
      // a written one.
      p->bounds = {1, 2, 3, 4};
      RefreshPointBounds(p);
      const int16_t rx = ToSketchCoord(x), ry = ToSketchCoord(y);
      EXPECT_EQ(p->bounds.left, rx) << x << ", " << y;
      EXPECT_EQ(p->bounds.top, ry) << x << ", " << y;
      EXPECT_EQ(p->bounds.right, rx) << x << ", " << y;
      EXPECT_EQ(p->bounds.bottom, ry) << x << ", " << y;
    }
  }
  // The last pair was NaN for both coordinates, so the point is given an ordinary position and box
  // again before the test ends.
  PointGeometryOf(p).position = {0, 0};
  RefreshPointBounds(p);
}

}  // namespace constructions_test
