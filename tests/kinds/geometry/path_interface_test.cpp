// The path interface of straight objects and the operations path kinds share.
#include "kinds/geometry/path_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/next_random.h"
#include "model/sketch.h"
#include "tests/kinds/kinds_fixture.h"

namespace path_interface_test {

using vmrtest::KindsTest;

// The random state is the engine's one generator: each test seeds it and puts it back.
class SeededRandom {
 public:
  // The old seed is saved in the initialiser list, before the body overwrites it.
  explicit SeededRandom(uint32_t seed) : previous_(RandomSeed()) { SetRandomSeed(seed); }
  ~SeededRandom() { SetRandomSeed(previous_); }

 private:
  uint32_t previous_;
};

class PathInterfaceTest : public KindsTest {
 protected:
  // A fixed seed makes the draws the same in every run, so the limits checked below don't fail by
  // chance.
  SeededRandom random_{12345};
  void SetUp() override { sketch_.sketch()->windowRect = {0, 0, 100, 100}; }
  // Dereferences the record without a check, so use it only for kinds that have one;
  // PathInterfaceOfObject gives null for a path kind whose record is empty.
  const PathInterfaceRecord& Path(const GObj* path) { return *PathInterfaceOfObject(path); }
};

TEST_F(PathInterfaceTest, RandomPointsOfADefinedSegmentAvoidItsEndsAndMiddleInTheView) {
  GObj* s = Construct(Method::kSegment, {Point(10, 10), Point(90, 90)});
  const Rect16 window = sketch_.sketch()->windowRect;
  // Each starts at the far end of the range, so the first draw replaces both.
  double lowest = 1, highest = 0;
  int middle = 0;
  for (int i = 0; i < 10000; ++i) {
    double t = -1;
    PointD p;
    // With 1 as second argument the draw keeps clear of the outer tenths and of the stretch
    // between 0.4 and 0.6. The segment lies wholly inside the window, so the view cuts nothing
    // off.
    Path(s).RandomPoint(s, 1, &window, nullptr, &t, &p);
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
    if (t > 0.4 && t < 0.6) ++middle;
  }
  EXPECT_GE(lowest, 0.1);
  EXPECT_LE(highest, 0.9);
  EXPECT_EQ(middle, 0);

  // With 0 the ends are allowed again; one draw below 0.1 proves it, and the loop stops there.
  bool nearEnd = false;
  for (int i = 0; i < 10000 && !nearEnd; ++i) {
    double t = -1;
    PointD p;
    Path(s).RandomPoint(s, 0, &window, nullptr, &t, &p);
    nearEnd = t < 0.1;
  }
  EXPECT_TRUE(nearEnd);
}

TEST_F(PathInterfaceTest, ClampingReplacesAParameterOutsideTheDomainByARandomVisibleOne) {
  GObj* s = Construct(Method::kSegment, {Point(10, 10), Point(90, 90)});
  double t = 1.7, domain[2] = {};
  Path(s).ClampParameterToDomain(s, &t, domain);
  EXPECT_TRUE(t >= 0.1 && t <= 0.9 && !(t > 0.4 && t < 0.6)) << t;
  EXPECT_EQ(domain[0], 0);
  EXPECT_EQ(domain[1], 1);
  // Lies in the middle stretch that random draws avoid, so getting 0.45 back shows that a
  // parameter inside the domain is left alone and not drawn again. The domain output may be null.
  double inside = 0.45;
  Path(s).ClampParameterToDomain(s, &inside, nullptr);
  EXPECT_EQ(inside, 0.45);
}

TEST_F(PathInterfaceTest, NormalisedParametersFollowEachStraightKindsRule) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  GObj* segment = Construct(Method::kSegment, {a, b});
  GObj* ray = Construct(Method::kRay, {a, b});
  GObj* line = Construct(Method::kLine, {a, b});
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    GObj* path;
    double t;
    int status;
    double x;  // NaN: the point is left as it was
  };
  const double kept = std::nan("");
  // The points are 10 apart on the x axis, so x is 10 * t: 3 on the ray gives 30 and -2 on the
  // line gives -20. A segment refuses t outside 0 to 1, a ray refuses negative t, and a line takes
  // both signs.
  for (Case c : {Case{segment, 1.5, kNormalisedOutOfRange, kept}, Case{segment, 0.5, kNormalisedPlaced, 5},
                 Case{ray, -0.5, kNormalisedOutOfRange, kept}, Case{ray, 3, kNormalisedPlaced, 30},
                 Case{line, -2, kNormalisedPlaced, -20}}) {
    // A position that no case can produce, so a refused parameter that still wrote the point would
    // show.
    PointD p{-99, -99};
    int status = -1;
    Path(c.path).PointAtNormalisedParameter(c.path, &c.t, &status, &p);
    EXPECT_EQ(status, c.status) << c.t;
    EXPECT_EQ(p.x, std::isnan(c.x) ? -99 : c.x) << c.t;
  }
  // Without a parameter: the domain.
  PointD domain;
  int status;
  // A null parameter asks for the limits instead of a point: x receives the low end and y the high
  // end, here 0 and infinity.
  Path(ray).PointAtNormalisedParameter(ray, nullptr, &status, &domain);
  EXPECT_EQ(domain.x, 0);
  EXPECT_EQ(domain.y, inf);
  Path(line).PointAtNormalisedParameter(line, nullptr, &status, &domain);
  EXPECT_EQ(domain.x, -inf);
}

TEST_F(PathInterfaceTest, RaysAndLinesHaveTheDomainOfTheirVisiblePart) {
  const Rect16 window = {0, 0, 100, 100};
  struct Case {
    PointD from, through;
    ConstraintIndex method;
    double low, high;
  };
  // Parameters count in units of the distance between the two defining points, 10 in the first
  // case: the ray from x -50 enters the window at x 0, t = 50/10 = 5, and leaves at x 100, t =
  // 150/10 = 15. A path that misses the window gets a fixed stretch instead, 0 to 2 for a ray and
  // -1 to 2 for a line.
  for (Case c : {
           // Starting outside and crossing: from the entry, not from 0.
           Case{{-50, 50}, {-40, 50}, Method::kRay, 5, 15},
           Case{{50, 50}, {60, 50}, Method::kRay, 0, 5},
           Case{{50, -50}, {50, -40}, Method::kRay, 5, 15},
           Case{{-50, 50}, {-60, 50}, Method::kRay, 0, 2},      // pointing away
           Case{{-50, 200}, {-40, 200}, Method::kLine, -1, 2},  // never visible
           Case{{0, 0}, {10, 10}, Method::kLine, 0, 10},
       }) {
    GObj* path = Construct(c.method, {Point(c.from.x, c.from.y), Point(c.through.x, c.through.y)});
    double d[2];
    Path(path).ParameterDomain(path, &window, d);
    EXPECT_DOUBLE_EQ(d[0], c.low) << c.from.x << "," << c.from.y;
    EXPECT_DOUBLE_EQ(d[1], c.high) << c.from.x << "," << c.from.y;
  }
}

TEST_F(PathInterfaceTest, NearestParameterIsClampedByTheKind) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  struct Case {
    ConstraintIndex method;
    double x, t;
  };
  for (Case c : {Case{Method::kSegment, 15, 1}, Case{Method::kSegment, -5, 0}, Case{Method::kRay, -5, 0},
                 Case{Method::kRay, 15, 1.5}, Case{Method::kLine, -5, -0.5}}) {
    GObj* path = Construct(c.method, {a, b});
    PointD foot;
    double t;
    uint32_t stored[2];
    // The query point is 7 off the axis, and the foot drops that to 0. At x 15 the raw parameter
    // is 1.5: a ray keeps it, a segment stops at 1. At x -5 it is -0.5, which only the line keeps.
    Path(path).NearestParameter(path, {c.x, 7}, &foot, &t, stored);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(foot.x, 10 * c.t);
    EXPECT_EQ(foot.y, 0);
  }
}

TEST_F(PathInterfaceTest, SamplesStepEvenlyAndEndExactlyOnTheRange) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(3, 0)});
  std::vector<double> ts;
  // The lambda captures nothing, so the vector it fills comes in through the data pointer.
  auto collect = [](void* data, double t, PointD p, int defined) {
    EXPECT_EQ(defined, 1);
    EXPECT_NEAR(p.x, 3 * t, 1e-12);
    static_cast<std::vector<double>*>(data)->push_back(t);
  };
  const double range[2] = {0.1, 0.8};
  // Eight samples make seven steps: (0.8 - 0.1) / 7 = 0.1, so the second is at 0.2. The last is
  // compared exactly, because adding up steps could miss 0.8 by a rounding error.
  Path(s).SampleAlongPath(s, 8, range, collect, &ts);
  ASSERT_EQ(ts.size(), 8u);
  EXPECT_EQ(ts.front(), 0.1);
  EXPECT_NEAR(ts[1], 0.2, 1e-15);
  EXPECT_EQ(ts.back(), 0.8);
}

TEST_F(PathInterfaceTest, TheLabelOfAPathSitsOnItsVisiblePartOrInTheMiddleOfTheWindow) {
  GObj* s = Construct(Method::kSegment, {Point(0, 60), Point(60, 60)});
  int16_t x = 0, y = 0;
  EXPECT_EQ(GObjClassOf(ObjClass::kStraight).LabelAnchor(s, 1, &x, &y), 1);
  // The segment runs from x 0 to x 60, so 2/6 of it is 20.
  EXPECT_EQ(x, 20);  // at 2/6 of the segment
  EXPECT_EQ(y, 60);
  // At y 500 this line never enters the 100 by 100 window, so the anchor falls back to the
  // window's middle.
  GObj* far = Construct(Method::kLine, {Point(-500, 500), Point(-400, 500)});
  GObjClassOf(ObjClass::kStraight).LabelAnchor(far, 0, &x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 50);
}

// A closed path of perimeter 10 whose parameter is the fraction of its perimeter, placed along the x axis.
void ClosedPoint(const GObj*, double t, PointD* p, int* defined) {
  *p = {10 * t, 0};
  *defined = 1;
}
// The direct way only, with no wrap: from 0.1 to 0.9 it gives 8, and the choice of the shorter way
// is left to the caller.
void ClosedLength(const GObj*, const double range[2], double* length) { *length = 10 * (range[1] - range[0]); }

class ClosedPathTest : public KindsTest {
 protected:
  // Only the point and length functions are the test's own; PathEndsClosed,
  // SharedParameterDistance and ClosedRule are the shared operations being tested. Entries not set
  // here stay null, so a test may call only those filled in.
  static PathInterfaceRecord Closed() {
    PathInterfaceRecord r{};
    r.ParamWords = 4;
    r.PointAtParameter = ClosedPoint;
    r.PathEnds = PathEndsClosed;
    r.ArcLengthBetween = ClosedLength;
    r.ParameterDistance = SharedParameterDistance;
    r.PointAtNormalisedParameter = ClosedRule;
    return r;
  }
  // Stands before polygon_ so that the polygon is created with its kind's record already in place.
  PathInterfaceRowInstaller polygons_{PathKind::kPolygon, Closed()};
  GObj* polygon_ = sketch_.Add(ObjClass::kPolygon, Method::kPolygon, Genus::kPolygon);
};

TEST_F(ClosedPathTest, DistancesGoTheShorterWayRoundAndAHalfKeepsTheDirectWay) {
  const PathInterfaceRecord& r = *PathInterfaceOfObject(polygon_);
  double range[2], length;
  int direction;
  // The direct way is 10 * 0.8 = 8 and the way round through the start is 10 - 8 = 2, so 2 is
  // returned with direction 0.
  r.ParameterDistance(polygon_, 0.1, 0.9, range, &length, &direction);
  EXPECT_NEAR(length, 2, 1e-12);
  EXPECT_EQ(direction, 0);
  // Both ways measure 5. The tie keeps the direct way, direction 1; the range that comes back is
  // the whole domain, 0 to 1.
  r.ParameterDistance(polygon_, 0.25, 0.75, range, &length, &direction);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(direction, 1);
  EXPECT_EQ(range[0], 0);
  EXPECT_EQ(range[1], 1);
}

TEST_F(ClosedPathTest, NormalisedParametersWrapRoundAClosedPath) {
  const PathInterfaceRecord& r = *PathInterfaceOfObject(polygon_);
  // One whole turn is dropped: 1.25 becomes 0.25, which is x = 2.5.
  const double t = 1.25;
  PointD p;
  int status = -1;
  r.PointAtNormalisedParameter(polygon_, &t, &status, &p);
  EXPECT_EQ(status, kNormalisedPlaced);
  EXPECT_EQ(p.x, 2.5);
}

TEST_F(KindsTest, PathKindsWithoutARecordCarryNoPoints) {
  // An empty record makes the plot kind count as having no path interface, so a point put on the
  // locus below is undefined.
  const PathInterfaceRowInstaller emptied(PathKind::kPlot, PathInterfaceRecord{});
  GObj* locus = sketch_.Add(ObjClass::kPlot, Method::kLocusOverRange, Genus::kLocus);
  EXPECT_EQ(PathInterfaceOfObject(locus), nullptr);
  GObj* p = Construct(Method::kPointOnPath, {locus}, {1, 0});
  EXPECT_EQ(p->defined, 0);
  EXPECT_EQ(PathInterfaceOfGenus(Genus::kPoint), nullptr);
  EXPECT_NE(PathInterfaceOfGenus(Genus::kBisector), nullptr);
}

}  // namespace path_interface_test
