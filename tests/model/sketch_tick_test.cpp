// The sketch tick's adaptive background delay.
#include <gtest/gtest.h>

#include "foundation/idle_tasks.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_sketch.h"

namespace {

TEST(SketchTickTest, LateBackgroundTicksSettleAtTheCeilingThenFallBy15PerRun) {
  vmrtest::FakeClock clock;
  vmrtest::FixtureSketch fx;  // current, never activated: a background sketch
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.preferences.slowBackgroundSketches = 1;
  EngineDefaultsInstaller slowBackground(defaults);
  SetBackgroundTickDelay(0);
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
  EXPECT_TRUE(tick.task.active) << "the tick stays until the sketch's activity stops";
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

}  // namespace
