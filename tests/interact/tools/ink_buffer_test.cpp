#include "interact/tools/ink_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace ink_buffer_test {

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

// The bounds kept as points arrive are those a walk over the whole stroke gives, after every point, also
// once the stroke was emptied behind the buffer's back (as the view does after drawing it).
TEST_F(InkBufferTest, TheKeptBoundsEqualAWalkOverTheWholeStrokeAfterEveryPoint) {
  std::vector<InkPoint> loop;
  for (int i = 0; i <= 8; ++i) {
    const double angle = 2 * M_PI * (i % 8) / 8;
    loop.push_back({float(200 + 60 * std::cos(angle)), float(150 - 40 * std::sin(angle)), kMousePressure});
  }
  const struct Case {
    const char* name;
    std::vector<InkPoint> points;
  } cases[] = {
      {"one point", {{12.5f, -3.4f, kMousePressure}}},
      {"a line", {{0, 0, 0.5f}, {30, 10, 0.7f}, {60, 20, 0.9f}, {90, 30, 0.5f}, {120.4f, 40.6f, 0.5f}}},
      {"a closed loop", loop},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {
      Reset();
      if (round == 1) {
        // A stroke drawn and emptied by setting the count, as the view does.
        for (const InkPoint& p : loop) AddInkPoint({p.x + 500, p.y, p.pressure});
        CurrentInkBuffer().count = 0;
      }
      for (size_t k = 0; k < c.points.size(); ++k) {
        AddInkPoint(c.points[k]);
        Rect16 kept{}, walked{};
        GetInkBounds(CurrentInkBuffer(), &kept);
        WalkInkBounds(CurrentInkBuffer(), &walked);
        EXPECT_FALSE(RectIsEmpty(kept)) << c.name;
        EXPECT_TRUE(Equal(kept, walked)) << c.name << ", point " << k << ", round " << round << ": " << kept.left << ","
                                         << kept.top << "," << kept.right << "," << kept.bottom << " against "
                                         << walked.left << "," << walked.top << "," << walked.right << ","
                                         << walked.bottom;
      }
    }
  }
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
  // The bounds follow the points that stay.
  Rect16 kept{}, walked{};
  GetInkBounds(b, &kept);
  WalkInkBounds(b, &walked);
  EXPECT_TRUE(Equal(kept, walked));
  EXPECT_EQ(kept.left, 1 - kInkBoundsMargin);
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

}  // namespace ink_buffer_test
}  // namespace vmrtest
