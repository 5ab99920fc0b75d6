// Circles, arcs and polygons: hit and rectangle tests, the crossings of intersection points, arc
// constructions and parameters, polygon genera, parameters and samples, and hostile records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/geometry/arcs.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/polygons.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "tests/kinds/kinds_fixture.h"

namespace curves_test {

// Pick radius 2 and line weight 1 (a pen of width 1): the curve tolerance is 3.
class CurvesTest : public vmrtest::PickRadiusKindsTest {
 protected:
  // The second point lies r to the right of the centre, so r must be above 0: with both points in
  // one place the circle is undefined. The line weight is set for the tolerance of 3.
  GObj* Circle(double x, double y, double r) {
    GObj* c = Construct(Method::kCircleByCentreAndPoint, {Point(x, y), Point(x + r, y)});
    c->lineWeight = 1;
    return c;
  }
  // The object must be of a kind with a path interface, as the pointer is dereferenced at once.
  const PathInterfaceRecord& Path(const GObj* object) { return *PathInterfaceOfObject(object); }
};

TEST_F(CurvesTest, CirclesAreHitOnTheirStrokeAndInteriorsInside) {
  GObj* circle = Circle(0, 0, 50);
  GObj* interior = Construct(Method::kCircleInterior, {circle});
  const GObjClass& c = GObjClassOf(ObjClass::kCircle);
  const GObjClass& i = GObjClassOf(ObjClass::kCircleInterior);
  // The tolerance is inclusive on both sides of the stroke: 50 - 3 = 47 and 50 + 3 = 53 hit, one
  // pixel further on either side does not.
  for (int d : {47, 50, 53}) EXPECT_EQ(c.HitTest(static_cast<int16_t>(d), 0, circle), 1) << d;
  for (int d : {46, 54}) EXPECT_EQ(c.HitTest(static_cast<int16_t>(d), 0, circle), 0) << d;
  // Along a diagonal too: (36, 36) lies 50.9 away.
  EXPECT_EQ(c.HitTest(36, 36, circle), 1);
  EXPECT_EQ(i.HitTest(49, 0, interior), 1);
  // The interior ends short of its boundary: a point at exactly the radius belongs to the circle,
  // not to the interior.
  EXPECT_EQ(i.HitTest(50, 0, interior), 0);
  // A circle smaller than the tolerance is hit at its centre.
  GObj* small = Circle(0, 0, 1);
  // The centre is only 1 from the stroke and so within the tolerance; outwards the limit is 1 + 3
  // = 4.
  for (int d : {0, 1, 4}) EXPECT_EQ(c.HitTest(static_cast<int16_t>(d), 0, small), 1) << d;
  EXPECT_EQ(c.HitTest(5, 0, small), 0);
  // The corners of the first rectangle are about 14 from the centre, well short of the stroke at
  // 50, so only the interior meets it. The second one straddles the stroke at (50, 0).
  const Rect16 inside = {-10, -10, 10, 10}, across = {40, -5, 60, 5};
  EXPECT_EQ(c.IntersectsRect(&inside, circle), 0);
  EXPECT_EQ(i.IntersectsRect(&inside, interior), 1);
  EXPECT_EQ(c.IntersectsRect(&across, circle), 1);
}

TEST_F(CurvesTest, CircleRadiusComesFromASegmentOrAPositiveValue) {
  GObj* centre = Point(0, 0);
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(3, 4)});
  GObj* circle = Construct(Method::kCircleByCentreAndRadius, {centre, segment});
  // The radius is the segment's length, 5 for sides of 3 and 4, and the right bound follows from
  // it.
  EXPECT_EQ(CircleGeometryOf(circle).radius, 5);
  EXPECT_EQ(circle->bounds.right, 5);
  // Through its own centre: undefined.
  EXPECT_EQ(Construct(Method::kCircleByCentreAndPoint, {centre, Point(0, 0)})->defined, 0);
}

// Circles (0, 0) and (6, 0) of radius 5: the first crossing lies left of the direction from the first centre
// to the second as seen on the screen.
TEST_F(CurvesTest, CircleCrossingsKeepTheirSideInBothParentOrders) {
  GObj* a = Circle(0, 0, 5);
  GObj* b = Circle(6, 0, 5);
  struct Case {
    GObj *first, *second;
    ConstraintIndex method;
    PointD expected;
  };
  // The crossings lie halfway between the centres, at x = 3, with y = 4 or -4 since 25 - 9 = 16.
  // Screen y grows downwards, so left of the way from a to b is -4. Swapping the parents turns
  // that direction round, and the first crossing becomes (3, 4).
  for (const Case& c :
       {Case{a, b, Method::kFirstCurveIntersection, {3, -4}}, Case{a, b, Method::kSecondCurveIntersection, {3, 4}},
        Case{b, a, Method::kFirstCurveIntersection, {3, 4}}, Case{b, a, Method::kSecondCurveIntersection, {3, -4}}}) {
    GObj* p = Construct(c.method, {c.first, c.second});
    ASSERT_EQ(p->defined, 1);
    EXPECT_NEAR(At(p).x, c.expected.x, 1e-9);
    EXPECT_NEAR(At(p).y, c.expected.y, 1e-9);
    EXPECT_EQ(MatchesIntersection(c.method, c.second, p, c.first), 1);
  }
  // A segment crossing the circle once: both intersections sit on the one crossing.
  GObj* circle = Circle(0, 0, 10);
  // The segment starts inside the circle and leaves it at (10, 0). Its line's other crossing,
  // (-10, 0), lies before the segment's start, so both methods must settle on the one that exists.
  GObj* segment = Construct(Method::kSegment, {Point(-5, 0), Point(20, 0)});
  for (ConstraintIndex m : {Method::kFirstStraightCurveIntersection, Method::kSecondStraightCurveIntersection}) {
    GObj* p = Construct(m, {segment, circle});
    ASSERT_EQ(p->defined, 1);
    EXPECT_NEAR(At(p).x, 10, 1e-9);
    EXPECT_NEAR(At(p).y, 0, 1e-9);
  }
  // The duplicate test takes only the method's own sign: the first crossing is missing there.
  GObj* second = Construct(Method::kSecondStraightCurveIntersection, {segment, circle});
  // Construction falls back to the only crossing, but the match does not. Otherwise a point made
  // by the second method would also pass as the first intersection.
  EXPECT_EQ(MatchesIntersection(Method::kFirstStraightCurveIntersection, circle, second, segment), 0);
  EXPECT_EQ(MatchesIntersection(Method::kSecondStraightCurveIntersection, circle, second, segment), 1);
}

TEST_F(CurvesTest, ArcOnCentreRunsCounterClockwiseFromItsFirstPoint) {
  // The third point is 20 from the centre and gives only the direction in which the arc ends; the
  // radius of 10 comes from the second point.
  GObj* arc = Construct(Method::kArcByCentre, {Point(0, 0), Point(10, 0), Point(0, -20)});
  ASSERT_EQ(arc->defined, 1);
  const ArcGeometry& g = ArcGeometryOf(arc);
  EXPECT_EQ(g.head.radius, 10);
  // The stored start point is (0, -10), yet parameter 0 below gives (10, 0). The path may run
  // against the stored order, so ask the path interface, not startPoint, where an arc begins.
  EXPECT_NEAR(g.startPoint.x, 0, 1e-12);
  EXPECT_NEAR(g.startPoint.y, -10, 1e-12);
  PointD p{};
  int defined = 0;
  Path(arc).PointAtParameter(arc, 0, &p, &defined);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 0);
  Path(arc).PointAtParameter(arc, 1, &p, &defined);
  EXPECT_NEAR(p.y, -10, 1e-12);
  Path(arc).PointAtParameter(arc, 0.5, &p, &defined);
  // Half of the quarter turn is 45 degrees, and 10 * cos 45 is 7.0711. The negative y is upwards
  // on the screen, which makes the turn counter-clockwise.
  EXPECT_NEAR(p.x, 7.0711, 1e-4);
  EXPECT_NEAR(p.y, -7.0711, 1e-4);
}

TEST_F(CurvesTest, ThreePointArcsAndTheirSegments) {
  GObj* arc = Construct(Method::kArcThroughPoints, {Point(0, -10), Point(10, 0), Point(0, 10)});
  ASSERT_EQ(arc->defined, 1);
  const ArcGeometry& g = ArcGeometryOf(arc);
  EXPECT_NEAR(g.head.centre.x, 0, 1e-12);
  EXPECT_NEAR(g.head.centre.y, 0, 1e-12);
  EXPECT_NEAR(g.head.radius, 10, 1e-12);
  // The metrics have to be brought up to date before span is read; g is a reference and sees the
  // new values. The span is an angle, pi for this half circle, not a length.
  UpdateArcMetrics(arc);
  EXPECT_NEAR(g.span, kPi, 1e-9);
  GObj* segment = Construct(Method::kArcSegment, {arc});
  const GObjClass& interiors = GObjClassOf(ObjClass::kArcInterior);
  // The segment lies on the arc's side of its chord.
  EXPECT_EQ(interiors.HitTest(5, 0, segment), 1);
  EXPECT_EQ(interiors.HitTest(-5, 0, segment), 0);
  const Rect16 rightOfChord = {4, -2, 6, 2}, leftOfChord = {-6, -2, -4, 2};
  EXPECT_EQ(interiors.IntersectsRect(&rightOfChord, segment), 1);
  EXPECT_EQ(interiors.IntersectsRect(&leftOfChord, segment), 0);
  // Collinear points: the segment when the middle one lies between the others, else undefined.
  GObj* between = Construct(Method::kArcThroughPoints, {Point(0, 0), Point(5, 0), Point(10, 0)});
  EXPECT_EQ(between->defined, 1);
  // Orientation 0 marks an arc that has become a straight piece. It is defined itself but encloses
  // nothing, so the arc segment built on it below is undefined.
  EXPECT_EQ(ArcGeometryOf(between).head.orientation, 0);
  EXPECT_EQ(Construct(Method::kArcThroughPoints, {Point(0, 0), Point(15, 0), Point(10, 0)})->defined, 0);
  EXPECT_EQ(Construct(Method::kArcSegment, {between})->defined, 0);
}

TEST_F(CurvesTest, OutlinesOfSectorsAndSegmentsAreParameterisedWithTheirStraightPieces) {
  GObj* arc = Construct(Method::kArcByCentre, {Point(0, 0), Point(10, 0), Point(0, -10)});
  GObj* sector = Construct(Method::kArcSector, {arc});
  UpdateArcMetrics(sector);
  // The outline is a radius, the arc and the other radius: 10 + 5 * pi + 10, about 35.7. The first
  // radius takes 10 of it, a share of about 0.28.
  EXPECT_NEAR(ArcGeometryOf(sector).startShare, 10 / (5 * kPi + 20), 1e-12);
  // Starts away from the origin, so the zeros expected below can only have been written by the
  // call.
  PointD p{1, 1};
  int defined = 0;
  Path(sector).PointAtParameter(sector, 0, &p, &defined);
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 0, 1e-12);
  GObj* segment = Construct(Method::kArcSegment, {arc});
  double range[2], length = 0;
  int direction = 0;
  // The outline is closed, so the distance takes the shorter way: 0.8 directly, but 0.2 across the
  // joint from 0.9 through 1 to 0.1. Direction 1 means that the parameter increases along the way.
  Path(segment).ParameterDistance(segment, 0.9, 0.1, range, &length, &direction);
  UpdateArcMetrics(segment);
  EXPECT_NEAR(length, 0.2 * ArcGeometryOf(segment).perimeter, 1e-9);
  EXPECT_EQ(direction, 1);
}

class PolygonsTest : public CurvesTest {
 protected:
  // The unit square has a perimeter of 4 and equal edges, so four times a parameter gives the edge
  // index and the fraction along that edge.
  GObj* Square() { return Construct(Method::kPolygon, {Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1)}); }
};

TEST_F(PolygonsTest, ParametersRunAlongThePerimeter) {
  GObj* square = Square();
  EXPECT_EQ(square->genus, Genus::kQuadrilateral);
  uint32_t stored[4] = {};
  Path(square).StoredFormOfParameter(square, 0.3, stored);
  // 0.3 * 4 = 1.2: the first two words hold the fraction 0.2 as a double and the third holds the
  // edge index 1.
  EXPECT_NEAR(WordsToDouble(stored), 0.2, 1e-12);
  EXPECT_EQ(stored[2], 1u);
  struct Case {
    double first, second, share;
    int direction;
  };
  // From 0.1 to 0.9 the shorter way runs backwards through 0, a share of 0.2 with direction 0.
  // From 0.25 to 0.75 both ways are equal and the increasing one is taken.
  for (Case c : {Case{0.1, 0.9, 0.2, 0}, Case{0.25, 0.75, 0.5, 1}}) {
    double range[2], length = 0;
    int direction = -1;
    Path(square).ParameterDistance(square, c.first, c.second, range, &length, &direction);
    EXPECT_NEAR(length, c.share * 4, 1e-12) << c.first;
    EXPECT_EQ(direction, c.direction) << c.first;
  }
}

TEST_F(PolygonsTest, GenusFollowsTheDistinctVertices) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  GObj* c = Point(0, 10);
  // The list has four vertices but a stands twice in a row, so three distinct ones are left and
  // the genus is that of a triangle.
  EXPECT_EQ(Construct(Method::kPolygon, {a, a, b, c})->genus, Genus::kTriangle);
  std::vector<GObj*> seven;
  // The angles are 0 to 6 radians, less than a full turn, so the seven points are distinct and lie
  // in order round the circle.
  for (int i = 0; i < 7; ++i) seven.push_back(Point(10 * std::cos(i), 10 * std::sin(i)));
  GObj* heptagon = Construct(Method::kPolygon, {seven[0], seven[1], seven[2], seven[3], seven[4], seven[5], seven[6]});
  EXPECT_EQ(heptagon->genus, Genus::kPolygon);
}

TEST_F(PolygonsTest, SamplesOfATriangleHitItsCorners) {
  GObj* triangle = Construct(Method::kPolygon, {Point(0, 0), Point(30, 0), Point(0, 40)});
  std::vector<PointD> samples;
  // The lambda captures nothing, so it can be passed as a plain function; the vector reaches it
  // through the data pointer. Even steps along the perimeter of 120 would be 12 or 13.3 long and
  // miss the corner at 30, so the sampling has to place samples on the corners.
  Path(triangle).SampleAlongPath(
      triangle, 10, nullptr,
      [](void* data, double, PointD p, int) { static_cast<std::vector<PointD>*>(data)->push_back(p); }, &samples);
  ASSERT_EQ(samples.size(), 10u);
  for (PointD corner : {PointD{0, 0}, PointD{30, 0}, PointD{0, 40}}) {
    bool found = false;
    for (PointD s : samples) found = found || (std::fabs(s.x - corner.x) < 1e-9 && std::fabs(s.y - corner.y) < 1e-9);
    EXPECT_TRUE(found) << corner.x << "," << corner.y;
  }
}

TEST_F(PolygonsTest, ZeroLengthEdgesAndAZeroPerimeterGiveFiniteParameters) {
  GObj* a = Point(0, 0);
  // The repeated point makes the first edge zero long, and parameter 0 falls on it. A plain
  // division by the edge's length would give NaN here.
  GObj* polygon = Construct(Method::kPolygon, {a, a, Point(10, 0), Point(0, 10)});
  PointD p{};
  int defined = 0;
  Path(polygon).PointAtParameter(polygon, 0, &p, &defined);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  uint32_t stored[4] = {};
  Path(polygon).StoredFormOfParameter(polygon, 0, stored);
  EXPECT_TRUE(std::isfinite(WordsToDouble(stored)));
  // Every vertex on one point: undefined, and its parameters still answer finitely.
  GObj* flat = Construct(Method::kPolygon, {a, a, a});
  EXPECT_EQ(flat->defined, 0);
  // With a perimeter of 0 there is nothing to measure a share against, yet callers must still get
  // finite coordinates.
  Path(flat).PointAtParameter(flat, 0.5, &p, &defined);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(PolygonsTest, HostileRecordsAndEdgeIndicesStayInside) {
  GObj* triangle = Construct(Method::kPolygon, {Point(0, 0), Point(30, 0), Point(0, 40)});
  // The record is well formed for ten vertices, a 4-byte count and 16 bytes for each, but the
  // triangle has room for three. It must be refused before anything is copied, and the vertex
  // checked below stays as it was.
  std::vector<uint8_t> body(4 + 10 * 16, 0);
  body[0] = 10;
  EXPECT_EQ(ReadGeometryRecord(triangle, body), kFlattenRecordDamaged);
  EXPECT_EQ(PolygonGeometryOf(triangle).vertices[1].x, 30);
  // A good record of three vertices is read.
  std::vector<uint8_t> good(4 + 3 * 16, 0);
  good[0] = 3;
  // The values are x, y pairs, so the vertices become (1, 2), (3, 4) and (5, 6).
  const double xs[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(good.data() + 4, xs, sizeof xs);
  EXPECT_EQ(ReadGeometryRecord(triangle, good), kResultOk);
  EXPECT_EQ(PolygonGeometryOf(triangle).vertices[2].y, 6);
  // A stored edge index far past the last counts as the last edge.
  GObj* point = sketch_.AddPointOn(triangle);
  uint32_t words[4];
  DoubleToWords(0.5, words);
  // Edge 60000 counts as edge 2, the closing one from (5, 6) back to (1, 2). Its middle, by the
  // fraction 0.5, is (3, 4).
  words[2] = 60000;
  words[3] = 0;
  ASSERT_EQ(StoreDataWords(point, words, 4), 1);
  Path(triangle).PlaceFromStoredParameter(triangle, point);
  EXPECT_EQ(At(point).x, 3);
  EXPECT_EQ(At(point).y, 4);
}

}  // namespace curves_test
