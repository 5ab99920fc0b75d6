// The view's side of ink without a window: the stylus ring (pressure, capacity, stroke ends) and the
// drawing of the ink buffer as a dot, stamped circles or a smooth path.
#include "shell/view/view_ink.h"

#include <gtest/gtest.h>

#include <vector>

#include "interact/tools/ink_buffer.h"
#include "tests/support/recording_port.h"

namespace vmrtest {
namespace view_ink_test {

std::vector<InkRingEntry> Take(CVMRInkEvents* events, int mode, int32_t* usable, bool* pressureSeen = nullptr,
                               bool* found = nullptr) {
  std::vector<InkRingEntry> copy;
  bool seen = false;
  const bool separator = TakeInkPoints(events, &copy, usable, &seen, mode);
  if (pressureSeen) *pressureSeen = seen;
  if (found) *found = separator;
  return copy;
}

TEST(InkRingTest, APenWithoutPressureInksAtHalfPressureAndAPressurePenAtHalfItsPressure) {
  CVMRInkEvents events;
  AppendInkPacket(&events, 10, 20, false, 0.9f);
  int32_t usable = 0;
  bool seen = true;
  std::vector<InkRingEntry> got = Take(&events, 0, &usable, &seen);
  ASSERT_EQ(usable, 1);
  EXPECT_FLOAT_EQ(got[0].pressure, 0.5f);
  EXPECT_FALSE(seen);

  AppendInkPacket(&events, 10, 20, true, 0.8f);
  got = Take(&events, 0, &usable, &seen);
  ASSERT_EQ(usable, 1);
  EXPECT_FLOAT_EQ(got[0].pressure, 0.4f);
  EXPECT_TRUE(seen);
  // The flag is cleared once reported.
  Take(&events, 0, &usable, &seen);
  EXPECT_FALSE(seen);
}

TEST(InkRingTest, MoreThanTheRingHoldsBetweenTwoTakesKeepsTheNewest) {
  CVMRInkEvents events;
  for (int i = 0; i < kInkRingCapacity + 5; ++i) AppendInkPacket(&events, float(i), 0, false, 0);
  int32_t usable = 0;
  const std::vector<InkRingEntry> got = Take(&events, 0, &usable);
  ASSERT_EQ(usable, kInkRingCapacity);
  EXPECT_FLOAT_EQ(got.front().x, 5.0f);
  EXPECT_FLOAT_EQ(got[size_t(usable) - 1].x, float(kInkRingCapacity + 4));
}

TEST(InkRingTest, APointAtTheCornerWithoutPressureStaysInItsStroke) {
  CVMRInkEvents events;
  AppendInkPacket(&events, 5, 5, true, 0.6f);
  AppendInkPacket(&events, 0, 0, true, 0.0f);
  AppendInkPacket(&events, 6, 6, true, 0.6f);
  int32_t usable = 0;
  bool found = true;
  Take(&events, 0, &usable, nullptr, &found);
  EXPECT_EQ(usable, 3);
  EXPECT_FALSE(found);
}

// What each mode leaves of a ring holding an old stroke's end, a stroke and its end.
TEST(InkRingTest, EachModeTakesTheStrokeUpToItsEndAndKeepsOrDropsTheSeparator) {
  struct Case {
    int mode;
    int32_t usable;  // points handed over
    size_t left;     // ring entries left
  } const cases[] = {
      {-1, 0, 0},  // a stroke begins: everything up to the last end goes
      {0, 1, 1},   // the old stroke's last point, then one separator stays
      {1, 1, 0},   // the stroke ends: the ring is emptied
  };
  for (const Case& c : cases) {
    CVMRInkEvents events;
    AppendInkPacket(&events, 1, 1, false, 0);
    AppendInkStrokeEnd(&events);
    AppendInkPacket(&events, 2, 2, false, 0);
    AppendInkPacket(&events, 3, 3, false, 0);
    AppendInkStrokeEnd(&events);
    int32_t usable = -1;
    Take(&events, c.mode, &usable);
    EXPECT_EQ(usable, c.usable) << "mode " << c.mode;
    EXPECT_EQ(events.ring.size(), c.left) << "mode " << c.mode;
  }
  // A new stroke after an ended one: only the new stroke's points.
  CVMRInkEvents events;
  AppendInkPacket(&events, 1, 1, false, 0);
  AppendInkStrokeEnd(&events);
  AppendInkPacket(&events, 2, 2, false, 0);
  AppendInkPacket(&events, 3, 3, false, 0);
  int32_t usable = 0;
  const std::vector<InkRingEntry> got = Take(&events, -1, &usable);
  ASSERT_EQ(usable, 2);
  EXPECT_FLOAT_EQ(got[0].x, 2.0f);
}

class InkDrawingTest : public ::testing::Test {
 protected:
  InkDrawingTest() { Reset(); }
  ~InkDrawingTest() override { Reset(); }
  static void Reset() {
    StartInkStroke();
    CurrentInkBuffer().inkMode = 0;
  }
  std::vector<RecordedCall> Fills() {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : port_.calls())
      if (c.brush && !c.pen) out.push_back(c);
    return out;
  }
  RecordingPort port_;
};

TEST_F(InkDrawingTest, OnePointLeavesADotOfRadiusWidthTimesPoint225) {
  AddInkPoint({50, 40, kMousePressure});
  DrawInkStroke(port_.port(), 4.0, 0x0000FF, 1.0f);
  const std::vector<RecordedCall> fills = Fills();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_NEAR(fills[0].bounds.width(), 2 * 4.0 * 0.225, 0.05);
  EXPECT_NEAR(fills[0].bounds.center().x(), 50, 0.05);
  EXPECT_EQ(fills[0].brushColour, QColor(255, 0, 0));
}

TEST_F(InkDrawingTest, WithPressureATenPixelSegmentStampsElevenCircles) {
  CurrentInkBuffer().inkMode = 1;
  AddInkPoint({20, 20, 0.5f});
  AddInkPoint({30, 20, 1.0f});
  DrawInkStroke(port_.port(), 4.0, 0, 1.0f);
  const std::vector<RecordedCall> fills = Fills();
  ASSERT_EQ(fills.size(), 11u);
  // The radius follows the pressure from one end towards the other.
  EXPECT_NEAR(fills.front().bounds.width(), 4.0 * 0.5, 0.05);
  EXPECT_GT(fills.back().bounds.width(), fills.front().bounds.width());
}

TEST_F(InkDrawingTest, WithoutPressureDrawingTheStrokeIsOneSmoothPath) {
  AddInkPoint({20, 20, 0.5f});
  AddInkPoint({30, 25, 0.5f});
  AddInkPoint({45, 20, 0.5f});
  DrawInkStroke(port_.port(), 4.0, 0, 1.0f);
  ASSERT_EQ(port_.calls().size(), 1u);
  const RecordedCall& path = port_.calls().front();
  EXPECT_TRUE(path.pen);
  EXPECT_DOUBLE_EQ(path.penWidth, 2.0);
  EXPECT_NEAR(path.bounds.left(), 20, 1.5);
  EXPECT_NEAR(path.bounds.right(), 45, 1.5);
}

}  // namespace view_ink_test
}  // namespace vmrtest
