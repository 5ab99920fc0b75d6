// Crossings of function plots with straight objects and with each other, found from the samples and refined
// by Newton's method; intersection points that keep their crossing while a line is dragged; and the path
// operations of plots (nearest parameter, parameters of function plots in x).
#include "kinds/geometry/path_intersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc/function_plots.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plot_paths.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "model/derived_cache.h"
#include "model/gobj.h"
#include "model/next_random.h"
#include "model/recompute.h"
#include "tests/calc/calculation_fixture.h"

namespace path_intersections_test {

using vmrtest::CalculationTest;

constexpr double kOrigin = 200;
constexpr double kUnit = 50;

class PathIntersectionsTest : public CalculationTest {
 protected:
  PathIntersectionsTest() { SetUnits(0, 0); }

  GObj* System() {
    if (!system_) system_ = CoordinateSystem(kOrigin, kOrigin, kUnit, kUnit);
    return system_;
  }
  // y = f(x) (or another form) over [from, to] on the one coordinate system.
  GObj* PlotOf(const std::string& text, double from, double to, int32_t kind = ExpressionKind::kYOfX) {
    GObj* plot = Construct(Method::kFunctionPlot, {Make(text, {}, kind), System()});
    PlotGeometry& g = PlotGeometryOf(plot);
    g.rangeStart = from;
    g.rangeEnd = to;
    EXPECT_EQ(SetPlotSampleCount(plot, 400), 1);
    RecomputeGObj(plot, nullptr, 0);
    return plot;
  }
  // A horizontal segment at height y (in units) from x = -3 to x = 3.
  GObj* Across(double y) {
    left_ = Point(kOrigin - 3 * kUnit, kOrigin - y * kUnit);
    right_ = Point(kOrigin + 3 * kUnit, kOrigin - y * kUnit);
    across_ = Construct(Method::kSegment, {left_, right_});
    return across_;
  }
  void MoveAcrossTo(double y) {
    Move(left_, kOrigin - 3 * kUnit, kOrigin - y * kUnit);
    Move(right_, kOrigin + 3 * kUnit, kOrigin - y * kUnit);
    RecomputeGObj(across_, nullptr, 0);
  }
  // An intersection point of the pair made nearest to the position.
  GObj* IntersectionNear(GObj* first, GObj* second, PointD position) {
    GObj* point = Construct(Method::kPathIntersection, {first, second});
    ListOffset data = 0;
    EXPECT_EQ(MakePathIntersectionList(&data, first, second, position), 1);
    point->data = data;
    RecomputeGObj(point, nullptr, 0);
    return point;
  }
  static uint32_t IndexOf(const GObj* point) {
    uint32_t k = 99;
    ReadDataWords(point, 1, &k);
    return k;
  }
  static PointD At(const GObj* point) { return PointGeometryOf(point).position; }

  GObj* system_ = nullptr;
  GObj* left_ = nullptr;
  GObj* right_ = nullptr;
  GObj* across_ = nullptr;
};

TEST_F(PathIntersectionsTest, ALineAcrossAParabolaGivesTwoCandidatesInLineOrderRefinedOntoTheCrossings) {
  GObj* parabola = PlotOf("x^2", -2, 2);
  GObj* line = Across(0.5);
  GObj* const pair[2] = {parabola, line};
  GObj* ordered[2] = {};
  ASSERT_EQ(OrderPathPairForIntersection(pair, ordered), 1);
  EXPECT_EQ(ordered[0], line);
  EXPECT_EQ(ordered[1], parabola);
  ASSERT_EQ(CountPathIntersections(line, parabola), 2);

  const double dx = kUnit * std::sqrt(0.5);
  for (int k = 0; k < 2; ++k) {
    const double x = kOrigin + (k == 0 ? -dx : dx);
    GObj* point = IntersectionNear(line, parabola, {x, 175});
    EXPECT_EQ(IndexOf(point), static_cast<uint32_t>(k));
    ASSERT_TRUE(point->defined);
    EXPECT_NEAR(At(point).x, x, 1e-10);
    EXPECT_NEAR(At(point).y, 175, 1e-10);
  }
}

TEST_F(PathIntersectionsTest, APointKeepsItsCandidateIndexWhileCrossingsComeAndGo) {
  GObj* cubic = PlotOf("x^3-x", -2, 2);
  GObj* line = Across(0.1);
  ASSERT_EQ(CountPathIntersections(line, cubic), 3);
  GObj* point = IntersectionNear(line, cubic, {kOrigin - 5, kOrigin - 5});
  EXPECT_EQ(IndexOf(point), 1u);
  const PointD middle = At(point);
  EXPECT_NEAR(middle.x, kOrigin - 0.1 * kUnit, 1.0);  // x^3 - x = 0.1 near x = -0.1

  MoveAcrossTo(2);
  RecomputeGObj(point, nullptr, 0);
  ASSERT_EQ(CountPathIntersections(line, cubic), 1);
  ASSERT_TRUE(point->defined);
  const double x = (At(point).x - kOrigin) / kUnit;
  EXPECT_NEAR(x * x * x - x, 2, 1e-9);
  EXPECT_EQ(IndexOf(point), 1u);

  MoveAcrossTo(0.1);
  RecomputeGObj(point, nullptr, 0);
  EXPECT_NEAR(At(point).x, middle.x, 1e-9);
  EXPECT_NEAR(At(point).y, middle.y, 1e-9);
}

TEST_F(PathIntersectionsTest, PlotsOfOneFormOnOneSystemCrossButAPolarPlotIsRefused) {
  GObj* rising = PlotOf("x", -2, 2);
  GObj* falling = PlotOf("-x", -2, 2);
  GObj* const pair[2] = {rising, falling};
  GObj* ordered[2] = {};
  ASSERT_EQ(OrderPathPairForIntersection(pair, ordered), 1);
  ASSERT_EQ(CountPathIntersections(ordered[0], ordered[1]), 1);
  GObj* point = IntersectionNear(ordered[0], ordered[1], {kOrigin, kOrigin});
  ASSERT_TRUE(point->defined);
  EXPECT_NEAR(At(point).x, kOrigin, 1e-9);
  EXPECT_NEAR(At(point).y, kOrigin, 1e-9);

  GObj* polar = PlotOf("1", 0, 6, ExpressionKind::kROfTheta);
  GObj* const mixed[2] = {rising, polar};
  EXPECT_EQ(OrderPathPairForIntersection(mixed, ordered), 0);
  GObj* refused = Construct(Method::kPathIntersection, {rising, polar});
  EXPECT_FALSE(refused->defined);
}

// The path pairs' cache operations, counting the candidate lists they build: a list is built when an
// operation leaves it with a count (Update is handed one poisoned first).
struct CountingPairBuilds {
  static inline int builds = 0;
  static constexpr int32_t kPoison = -7;
  static void* Make(GObj* const* tuple, int32_t count) {
    auto* list = static_cast<PathPairCandidates*>(PathPairCacheOps().Make(tuple, count));
    if (list && list->count >= 0) ++builds;
    return list;
  }
  static void Update(GObj* const* tuple, int32_t count, void* value) {
    static_cast<PathPairCandidates*>(value)->count = kPoison;
    PathPairCacheOps().Update(tuple, count, value);
    if (static_cast<PathPairCandidates*>(value)->count != kPoison) ++builds;
  }
};

TEST_F(PathIntersectionsTest, EachCandidateListIsBuiltOnceAndAgainOnlyWhenAPathChanges) {
  DerivedCacheOpsInstaller counting({CountingPairBuilds::Make, CountingPairBuilds::Update, PathPairCacheOps().Free});
  CountingPairBuilds::builds = 0;
  GObj* cubic = PlotOf("x^3-x", -2, 2);
  GObj* line = Across(0.1);
  ASSERT_EQ(CountPathIntersections(line, cubic), 3);
  EXPECT_EQ(CountingPairBuilds::builds, 1) << "the first use of the pair";
  GObj* point = IntersectionNear(line, cubic, {kOrigin - 5, kOrigin - 5});
  ASSERT_TRUE(point->defined);
  EXPECT_EQ(CountingPairBuilds::builds, 1) << "nothing changed since";
  MoveAcrossTo(2);
  RecomputeGObj(point, nullptr, 0);
  EXPECT_EQ(CountPathIntersections(line, cubic), 1);
  EXPECT_EQ(CountingPairBuilds::builds, 2) << "the line moved";

  // Paths whose change stamps are still zero (the cache sees no change to update for) get their list all
  // the same.
  GObj* other = Across(0.1);
  other->changeStamp = 0;
  cubic->changeStamp = 0;
  EXPECT_EQ(CountPathIntersections(other, cubic), 3);
}

TEST_F(PathIntersectionsTest, NearestParametersOfAFunctionPlot) {
  GObj* parabola = PlotOf("x^2", -2, 2);
  const PathInterfaceRecord* r = PathInterfaceOfObject(parabola);
  ASSERT_TRUE(r && r->NearestParameter && r->NormalisedNearestParameter);
  struct Case {
    PointD query;
    double u;
  } cases[] = {
      {{kOrigin - 10 * kUnit, kOrigin - 4 * kUnit}, 0},  // far beyond the first end
      {{kOrigin + 10 * kUnit, kOrigin - 4 * kUnit}, 1},  // far beyond the last
      {{kOrigin, kOrigin + 20}, 0.5},                    // below the vertex
  };
  for (const Case& c : cases) {
    double u = -1;
    PointD foot{};
    r->NearestParameter(parabola, c.query, &foot, &u, nullptr);
    EXPECT_NEAR(u, c.u, 1e-6);
  }
  // Slot 12 answers the plot's own x.
  double x = 0;
  PointD foot{};
  r->NormalisedNearestParameter(parabola, {kOrigin + kUnit + 3, kOrigin - kUnit}, &foot, &x);
  EXPECT_NEAR(x, 1, 0.05);
  EXPECT_NEAR(foot.y, kOrigin - x * x * kUnit, 1e-6);
}

TEST_F(PathIntersectionsTest, ARandomPointWithNoSampleInTheRectangleKeepsTheLastOf31Draws) {
  GObj* parabola = PlotOf("x^2", -2, 2);
  const PathInterfaceRecord* r = PathInterfaceOfObject(parabola);
  ASSERT_TRUE(r && r->RandomPoint);
  // Inside the plot's bounds, above the vertex, where the curve never passes.
  const Rect16 empty{190, 10, 210, 20};
  SetRandomSeed(7);
  int last = 0;
  for (int i = 0; i < 31; ++i) last = NextRandom();
  const uint32_t after = RandomSeed();
  SetRandomSeed(7);
  double u = -1;
  uint32_t stored[2] = {};
  PointD point{};
  r->RandomPoint(parabola, 1, &empty, stored, &u, &point);
  EXPECT_EQ(u, last / 32767.0);
  EXPECT_EQ(WordsToDouble(stored), u);
  EXPECT_EQ(RandomSeed(), after);
  // A rectangle around the curve takes the first visible draw.
  const Rect16 all{0, 0, 400, 400};
  SetRandomSeed(7);
  const double first = NextRandom() / 32767.0;
  const uint32_t oneDraw = RandomSeed();
  SetRandomSeed(7);
  r->RandomPoint(parabola, 1, &all, nullptr, &u, &point);
  EXPECT_EQ(u, first);
  EXPECT_EQ(RandomSeed(), oneDraw);
}

}  // namespace path_intersections_test
