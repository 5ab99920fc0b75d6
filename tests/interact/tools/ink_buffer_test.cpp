#include "interact/tools/ink_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace {

// A host that records the phases handed to the view's ink handler.
class InkHost : public RecordingHost {
 public:
  void HandleInkStroke(int phase) override { phases.push_back(phase); }
  std::vector<int> phases;
};

class InkBufferTest : public ::testing::Test {
 protected:
  InkBufferTest() { Reset(); }
  ~InkBufferTest() override { Reset(); }
  static void Reset() {
    StartInkStroke();
    InkBuffer& b = CurrentInkBuffer();
    b.drawnBounds = kEmptyRect16;
    b.collecting = 0;
  }
  static bool Equal(const Rect16& a, const Rect16& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  FixtureSketch sketch_;
  InkHost host_;
};

TEST_F(InkBufferTest, OnePointIsItsOwnBoundsGrownBySevenAndThoseBoundsAreInvalidated) {
  sketch_.sketch()->dirtyRect = kEmptyRect16;
  AddInkPoint({100.4f, 50.6f, kMousePressure});
  const InkBuffer& b = CurrentInkBuffer();
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(b.strokePoints, 1);
  Rect16 bounds{};
  GetInkBounds(b, &bounds);
  const Rect16 expected = {93, 44, 107, 58};
  EXPECT_TRUE(Equal(bounds, expected));
  EXPECT_TRUE(Equal(b.strokeBounds, expected));
  EXPECT_TRUE(Equal(sketch_.sketch()->dirtyRect, expected));
}

TEST_F(InkBufferTest, TheStrokeBoundsGrowWithTheCurveAndTakeInWhatWasThereBefore) {
  AddInkPoint({0, 0, kMousePressure});
  AddInkPoint({40, 0, kMousePressure});
  const InkBuffer& b = CurrentInkBuffer();
  EXPECT_TRUE(Equal(b.strokeBounds, Rect16{-7, -7, 47, 7}));
  // A point back near the start: the bounds never shrink while the stroke goes on.
  AddInkPoint({0, 20, kMousePressure});
  EXPECT_LE(b.strokeBounds.left, -7);
  EXPECT_GE(b.strokeBounds.right, 47);
  EXPECT_GE(b.strokeBounds.bottom, 27);
}

TEST_F(InkBufferTest, TheFullBufferDropsItsOldestPoint) {
  // The buffer filled but for its last place, then two more points.
  InkBuffer& b = CurrentInkBuffer();
  for (int i = 0; i < kInkBufferCapacity - 1; ++i) b.points[i] = {float(i), 0, kMousePressure};
  b.count = kInkBufferCapacity - 1;
  AddInkPoint({float(kInkBufferCapacity - 1), 0, kMousePressure});
  EXPECT_EQ(b.count, kInkBufferCapacity);
  EXPECT_EQ(b.points[0].x, 0.0f);
  AddInkPoint({float(kInkBufferCapacity), 0, kMousePressure});
  EXPECT_EQ(b.count, kInkBufferCapacity);
  EXPECT_EQ(b.points[0].x, 1.0f);
  EXPECT_EQ(b.points[kInkBufferCapacity - 1].x, float(kInkBufferCapacity));
}

TEST_F(InkBufferTest, CollinearPointsGiveSegmentsWhoseControlPointsStayOnTheirLine) {
  for (float t : {0.0f, 10.0f, 30.0f}) AddInkPoint({t, 2 * t, t == 10.0f ? 1.0f : kMousePressure});
  InkSegmentIterator it = BeginInkSegments(CurrentInkBuffer());
  std::vector<float> widths;
  while (NextInkSegment(&it)) {
    widths.push_back(it.width);
    for (const float* p : {it.start, it.first, it.second, it.end}) EXPECT_NEAR(p[1], 2 * p[0], 1e-4) << p[0];
  }
  EXPECT_EQ(widths, (std::vector<float>{0.75f, 0.75f}));
  // The first control point a third of the end chord along; the middle tangent a quarter of its chord.
  it = BeginInkSegments(CurrentInkBuffer());
  ASSERT_TRUE(NextInkSegment(&it));
  EXPECT_NEAR(it.first[0], 10.0f / 3, 1e-4);
  EXPECT_NEAR(it.second[0], 10 - 7.5f / 3, 1e-4);
}

TEST_F(InkBufferTest, PhasesSetTheirFlagsAndReachTheView) {
  AddInkPoint({5, 5, kMousePressure});
  InkBuffer& b = CurrentInkBuffer();
  b.drawnBounds = {0, 0, 10, 10};
  SetInkPhase(InkPhase::kBegin);
  EXPECT_TRUE(RectIsEmpty(b.strokeBounds));
  EXPECT_TRUE(RectIsEmpty(b.drawnBounds));
  EXPECT_EQ(b.inkMode, LivePreferences().markerInk == 1 ? 1 : 0);
  SetInkPhase(InkPhase::kCollectOn);
  EXPECT_EQ(b.collecting, 1);
  SetInkPhase(InkPhase::kCollectOff);
  EXPECT_EQ(b.collecting, 0);
  SetInkPhase(InkPhase::kFinish);
  EXPECT_EQ(host_.phases, (std::vector<int>{0, 2, 3, 1}));
}

}  // namespace
}  // namespace vmrtest
