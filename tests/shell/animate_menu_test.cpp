// Display > Animate in the running program: a point made on a circle with the tools, selected with the arrow
// tool, runs round its circle until Display > Stop Animation stops it, and Edit > Undo puts it back where
// Animate found it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cmath>

#include "kinds/geometry/points.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "motion/motion_engine.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace animate_menu_test {

class AnimateMenuTest : public ProgramTest {
 protected:
  GObj* Find(ConstraintIndex method) const {
    for (GObj* o : Objects())
      if (o->constraintIndex == method) return o;
    return nullptr;
  }
  bool Selected(const GObj* object) const {
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
      if (o == object) return true;
    return false;
  }
  // Whether the view shows a point's dot at a point of the sketch: the dot is red, the circle's line green.
  bool DotAt(PointD at) const {
    const QImage image = viewport()->grab().toImage();
    const QPoint pixel(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
    if (!image.valid(pixel)) return false;
    const QColor colour = image.pixelColor(pixel);
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
  }

  static constexpr QPoint kCentre{250, 200}, kRim{330, 200};
  static constexpr double kRadius = 80;
};

TEST_F(AnimateMenuTest, APointOnACircleRunsRoundItUntilStoppedAndUndoPutsItBack) {
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch({kCentre.x(), kCentre.y() - static_cast<int>(kRadius)});
  GObj* point = Find(Method::kPointOnPath);
  ASSERT_NE(point, nullptr);
  const PointD start = PointGeometryOf(point).position;
  ClickPaletteButton(kArrowButton);
  ClickSketch({250, 380});  // empty space: nothing selected
  ClickSketch({static_cast<int>(std::lround(start.x)), static_cast<int>(std::lround(start.y))});
  ASSERT_TRUE(Selected(point));

  ASSERT_TRUE(ChooseOnceEnabled("Display", "Animate"));
  // The point moves on the sketch ticks, always on its circle.
  ASSERT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::hypot(at.x - start.x, at.y - start.y) > 20;
  }));
  EXPECT_NE(page()->motion.head, nullptr);

  ASSERT_TRUE(ChooseOnceEnabled("Display", "Stop Animation"));
  ASSERT_TRUE(WaitUntil([this] { return page()->motion.head == nullptr; }));
  const PointD stopped = PointGeometryOf(point).position;
  const PointD centre = {double(kCentre.x()), double(kCentre.y())};
  EXPECT_NEAR(std::hypot(stopped.x - centre.x, stopped.y - centre.y), kRadius, 1e-9);
  EXPECT_TRUE(Selected(point));
  // The point's dot is drawn where it stopped and no longer where it started.
  EXPECT_TRUE(RunLoopUntil([&] { return DotAt(stopped) && !DotAt(start); }));

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(RunLoopUntil([&] {
    const PointD at = PointGeometryOf(point).position;
    return std::fabs(at.x - start.x) < 1e-9 && std::fabs(at.y - start.y) < 1e-9 && DotAt(start);
  }));
}

// While one point runs round its circle, the program sleeps between the frames: the idle pump's timer wakes
// the loop only when a frame is due (not every millisecond before it), and an idle pass comes only after an
// event or while work is due (not chained at once while the next frame is still ahead).
TEST_F(AnimateMenuTest, BetweenTheFramesOfAnAnimationTheProgramSleeps) {
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch({kCentre.x(), kCentre.y() - static_cast<int>(kRadius)});
  GObj* point = Find(Method::kPointOnPath);
  ASSERT_NE(point, nullptr);
  const PointD start = PointGeometryOf(point).position;
  ClickPaletteButton(kArrowButton);
  ClickSketch({250, 380});
  ClickSketch({static_cast<int>(std::lround(start.x)), static_cast<int>(std::lround(start.y))});
  ASSERT_TRUE(Selected(point));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Animate"));
  ASSERT_TRUE(RunLoopUntil([&] { return page()->motion.head != nullptr && page()->tick.tickCounter > 2; }));

  // Ten frames of the program's loop, however long the machine takes for them (the wait's own poll wakes the
  // loop too: its passes have their cause).
  const uint32_t ticks = page()->tick.tickCounter;
  const PumpWakeCounts wakes = shell()->pump().wakes();
  const IdlePassCounts passes = shell()->passCauses();
  constexpr uint32_t kFrames = 10;
  ASSERT_TRUE(RunLoopUntil([&] { return page()->tick.tickCounter - ticks >= kFrames; }, 30000))
      << "the animation goes on: " << page()->tick.tickCounter - ticks << " frames";
  const PumpWakeCounts& wakesNow = shell()->pump().wakes();
  const IdlePassCounts& passesNow = shell()->passCauses();
  // The pump's timer woke the loop only when a frame was due (a pump that ticked through the milliseconds
  // before each frame would wake it for nothing), and frames were woken for.
  EXPECT_EQ(wakesNow.withoutCause - wakes.withoutCause, 0) << "wakes of the idle pump with no work due";
  EXPECT_GT(wakesNow.timedTaskDue - wakes.timedTaskDue, 0) << "the timer wakes the loop for the frames";
  // Each wake, frame, paint and window-system event brings an idle pass; a pass that asked for the next at
  // once while the next frame was still ahead would chain passes for nothing.
  EXPECT_EQ(passesNow.withoutCause - passes.withoutCause, 0) << "idle passes chained with no work due";

  ASSERT_TRUE(ChooseOnceEnabled("Display", "Stop Animation"));
  ASSERT_TRUE(WaitUntil([this] { return page()->motion.head == nullptr; }));
}

}  // namespace animate_menu_test
}  // namespace vmrtest
