// Iterations of values that plots follow: a parameter a mapped to a + 1 iterates the plot of f(x) = a·x, each
// copy keeping the plot's samples, within the storage budget of a rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/object_handles.h"
#include "foundation/worker_pool.h"
#include "kinds/axes.h"
#include "kinds/axis_ticks.h"
#include "kinds/coordinate_systems.h"
#include "kinds/iterations.h"
#include "kinds/plots.h"
#include "model/recompute.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace {

using vmrtest::CalculationTest;

constexpr double kOriginX = 200, kOriginY = 300, kUnit = 20;
constexpr int32_t kSamples = 500;

class IteratedPlotsTest : public CalculationTest {
 protected:
  IteratedPlotsTest() { SetUnits(0, 0); }
  ~IteratedPlotsTest() override {
    ShutdownWorkerPool();
    SetWorkerPoolProcessorCount(0);
  }

  // Square axes through the origin and their coordinate system.
  GObj* System() {
    GObj* origin = Point(kOriginX, kOriginY);
    GObj* horizontal = Construct(Method::kAxisByUnitPoint, {origin, Point(kOriginX + kUnit, kOriginY)});
    GObj* vertical = Construct(Method::kAxisByUnitPoint, {origin, Point(kOriginX, kOriginY - kUnit)});
    AxisInitPair up{0, 0};
    FreeTickLabelTemplates(vertical);
    InitAxisData(vertical, &up);
    RecomputeGObj(vertical, nullptr, 0);
    return Construct(Method::kCoordinateSystem, {horizontal, vertical});
  }

  // The slope (in units) of the plot copy a record of the image keeps.
  static int Slope(void* context, const uint8_t* record) {
    auto* slopes = static_cast<std::vector<double>*>(context);
    ObjectHandle block;
    std::memcpy(&block, record, sizeof block);
    const auto* samples = static_cast<const PointSample*>(HandleTarget(block));
    if (!samples) return 0;
    const PointSample& last = samples[kSamples - 1];
    slopes->push_back(-(last.y - kOriginY) / (last.x - kOriginX));
    return 1;
  }
};

TEST_F(IteratedPlotsTest, ARuleWhoseImageIsAPlotStaysWithinTheStorageBudget) {
  IterationStorageBudgetScope budget{uint64_t{1} << 20};
  GObj* a = Make("1", {});
  GObj* next = Make("v0+1", {a});
  GObj* f = Make("v0*x", {a}, ExpressionKind::kYOfX);
  GObj* plot = Construct(Method::kFunctionPlot, {f, System()});
  PlotGeometryOf(plot).rangeStart = 1;
  PlotGeometryOf(plot).rangeEnd = 3;
  ASSERT_EQ(SetPlotSampleCount(plot, kSamples), 1);
  GObj* mapping[] = {a, next};
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 100, 0, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* image = vmrtest::IteratedImageOfSource(rule, plot);
  ASSERT_NE(image, nullptr);

  const uint32_t depth = IterationRuleOf(rule).depth;
  EXPECT_GE(depth, 1u);
  EXPECT_LT(depth, 100u);
  const uint64_t perCopy = 20 + uint64_t{kSamples} * sizeof(PointSample);
  EXPECT_LE(perCopy * depth, uint64_t{1} << 20);
  EXPECT_EQ(IteratedImageOf(image).written, depth);
  std::vector<double> slopes;
  EXPECT_EQ(EnumerateIteratedSnapshots(image, Slope, &slopes), 1);
  ASSERT_EQ(slopes.size(), depth);
  for (uint32_t k = 0; k < depth; ++k) EXPECT_NEAR(slopes[k], k + 2, 1e-9) << k;

  // The sketch goes on as before: a is 1 again, the plot has its own samples, and both recompute.
  EXPECT_DOUBLE_EQ(Value(a).value, 1);
  RecomputeDependents(a);
  EXPECT_TRUE(image->defined);
  const PointSample* own = PointSamplesOf(plot);
  ASSERT_NE(own, nullptr);
  EXPECT_NEAR(-(own[kSamples - 1].y - kOriginY) / (own[kSamples - 1].x - kOriginX), 1, 1e-9);
  uint32_t wanted = 100;
  EXPECT_EQ(CountIterationImages(rule, &wanted), 0);
  EXPECT_LT(wanted, 100u);
}

}  // namespace
