// The sketch tick: its adaptive background delay, and its stay in the idle list only while it has work.
#include <gtest/gtest.h>

#include "foundation/idle_tasks.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_sketch.h"

namespace sketch_tick_test {

TEST(SketchTickTest, LateBackgroundTicksSettleAtTheCeilingThenFallBy15PerRun) {
  vmrtest::FakeClock clock;
  vmrtest::FixtureSketch fx;  // current, never activated: a background sketch
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.preferences.slowBackgroundSketches = 1;
  EngineDefaultsInstaller slowBackground(defaults);
  SetBackgroundTickDelay(0);
  MotionServiceOps moving = InstalledMotionServiceOps();
  moving.StepMotions = [] { return 1; };
  MotionServiceOpsInstaller motion(moving);
  SketchTickRecord& tick = fx.sketch()->tick;
  InstallSketchTick(fx.sketch());
  ASSERT_TRUE(tick.task.active);

  // Every run comes 400 ms after the last: each tick is late.
  for (int run = 0; run < 12; ++run) {
    clock.Advance(400);
    RunIdleTasksAdaptive();
  }
  EXPECT_EQ(BackgroundTickDelay(), 270);
  TimeStamp now;
  GetTimeStamp(&now);
  TimeStamp expected = now;
  AddMilliseconds(&expected, 303);
  EXPECT_EQ(tick.task.deadline, expected) << "33 ms plus the largest extra delay";

  // Runs in which no tick comes late lower the delay by 15 ms each, down to 0.
  for (int expectedDelay = 255; expectedDelay >= 0; expectedDelay -= 15) {
    clock.Advance(1);
    RunIdleTasksAdaptive();
    EXPECT_EQ(BackgroundTickDelay(), expectedDelay);
  }
  clock.Advance(1);
  RunIdleTasksAdaptive();
  EXPECT_EQ(BackgroundTickDelay(), 0);
  EXPECT_TRUE(tick.task.active) << "the tick stays while something moves";
  RemoveIdleTask(&tick.task);
}

TEST(SketchTickTest, TheActiveSketchTicksEvery33Ms) {
  vmrtest::FakeClock clock;
  vmrtest::FixtureSketch fx;
  ActivateCurrentSketch();
  SetBackgroundTickDelay(120);
  InstallSketchTick(fx.sketch());
  SketchTick(&fx.sketch()->tick);
  TimeStamp expected;
  GetTimeStamp(&expected);
  AddMilliseconds(&expected, 33);
  EXPECT_EQ(fx.sketch()->tick.task.deadline, expected);
  EXPECT_EQ(fx.sketch()->tick.tickCounter, 1u);
  RemoveIdleTask(&fx.sketch()->tick.task);
  SetBackgroundTickDelay(0);
}

// The tick runs while something in the sketch wants it and leaves the idle list after the first tick in
// which nothing did, so that an idle program does no work.
TEST(SketchTickTest, TheTickLeavesTheIdleListOnceNothingWantsMoreTicks) {
  vmrtest::FakeClock clock;
  vmrtest::FixtureSketch fx;
  ActivateCurrentSketch();
  static int moving;
  moving = 3;
  MotionServiceOps motions = InstalledMotionServiceOps();
  motions.StepMotions = [] { return moving-- > 0 ? 1 : 0; };
  MotionServiceOpsInstaller motion(motions);
  SketchTickRecord& tick = fx.sketch()->tick;
  InstallSketchTick(fx.sketch());
  int runs = 0;
  while (tick.task.active && runs < 10) {
    clock.Advance(kSketchTickMs);
    RunIdleTasks();
    ++runs;
  }
  EXPECT_FALSE(tick.task.active);
  EXPECT_EQ(tick.tickCounter, 4u) << "three ticks that moved something, then the one that found nothing";
  EXPECT_EQ(RunIdleTasks(), 0) << "nothing left to run";
  // Whatever moves next installs the tick again.
  InstallSketchTick(fx.sketch());
  EXPECT_TRUE(tick.task.active);
  RemoveIdleTask(&tick.task);
}

}  // namespace sketch_tick_test
