#include "shell/app/idle_pump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "foundation/idle_tasks.h"
#include "shell/app/app_shell.h"
#include "shell/app/shell_host.h"
#include "tests/support/counting_idle_task.h"
#include "tests/support/fake_clock.h"

namespace idle_pump_test {

using vmrtest::CountingTask;
using vmrtest::CountRun;

class IdlePumpTest : public ::testing::Test {
 protected:
  ~IdlePumpTest() override {
    if (counter_.task.active) RemoveIdleTask(&counter_.task);
  }
  // A timed task due in the given number of milliseconds.
  void AddTimed(int delayMs) {
    AddIdleTask(&counter_.task, CountRun, 0);
    counter_.task.interval = 33;
    GetTimeStamp(&counter_.task.deadline);
    AddMilliseconds(&counter_.task.deadline, delayMs);
  }
  void AddUntimed() { AddIdleTask(&counter_.task, CountRun, 5); }

  vmrtest::FakeClock clock_;
  ShellHost host_;
  IdlePump pump_;
  CountingTask counter_;
};

TEST_F(IdlePumpTest, NoWorkStopsTheTimer) {
  host_.SetMenusReady();
  pump_.timer()->start();
  EXPECT_EQ(pump_.PumpIdle(1), 0);
  EXPECT_FALSE(pump_.timerActive());
}

TEST_F(IdlePumpTest, ATimedTaskFarAheadLetsTheLoopSleepWithTheTimerKept) {
  host_.SetMenusReady();
  AddTimed(20);
  EXPECT_EQ(pump_.PumpIdle(1), 0);
  EXPECT_TRUE(pump_.timerActive());
  EXPECT_EQ(counter_.runs, 0);
}

// In the last millisecond before a timed task the loop sleeps too: the timer's next tick finds it due. A
// pump that answered "more" then would have the loop turn without rest until the task ran.
TEST_F(IdlePumpTest, ATimedTaskDueWithinAMillisecondLetsTheLoopSleepUntilTheTimerTicks) {
  host_.SetMenusReady();
  AddTimed(1);
  EXPECT_EQ(pump_.PumpIdle(1), 0);
  EXPECT_TRUE(pump_.timerActive());
  EXPECT_EQ(pump_.timer()->interval(), 1);
  EXPECT_EQ(counter_.runs, 0);
}

// The timer wakes the loop when the task is due, not every millisecond before.
TEST_F(IdlePumpTest, TheTimerWaitsUntilTheTimedTaskIsDue) {
  host_.SetMenusReady();
  const struct {
    int delayMs;
    int expectedInterval;
  } cases[] = {{100, 100}, {20, 20}, {16, 16}, {10, 10}, {2, 2}};
  for (const auto& c : cases) {
    AddTimed(c.delayMs);
    pump_.PumpIdle(1);
    EXPECT_TRUE(pump_.timerActive()) << c.delayMs;
    EXPECT_EQ(pump_.timer()->interval(), c.expectedInterval) << c.delayMs << " ms ahead";
  }
  AddUntimed();
  pump_.PumpIdle(1);
  EXPECT_EQ(pump_.timer()->interval(), 1) << "untimed work runs on every turn";
}

// A task close by is not yet run: the loop sleeps until it is due; a task that is due runs in the step,
// and the loop then sleeps until its next run.
TEST_F(IdlePumpTest, ATimedTaskRunsWhenDueAndTheLoopSleepsUntilItsNextRun) {
  host_.SetMenusReady();
  AddTimed(10);
  EXPECT_EQ(pump_.PumpIdle(1), 0);
  EXPECT_EQ(counter_.runs, 0);
  EXPECT_EQ(pump_.timer()->interval(), 10);
  RemoveIdleTask(&counter_.task);
  AddTimed(0);
  EXPECT_EQ(pump_.PumpIdle(1), 0);
  EXPECT_EQ(counter_.runs, 1);
  EXPECT_TRUE(pump_.timerActive());
  EXPECT_EQ(pump_.timer()->interval(), 33);
}

TEST_F(IdlePumpTest, BeforeTheMenusExistNoTaskRuns) {
  AddUntimed();
  EXPECT_EQ(pump_.PumpIdle(1), 0);
  EXPECT_EQ(counter_.runs, 0);
  host_.SetMenusReady();
  EXPECT_EQ(pump_.PumpIdle(1), 1);
  EXPECT_EQ(counter_.runs, 1);
}

int gNested = -1;

TEST_F(IdlePumpTest, ANestedStepAnswersOneAtOnce) {
  host_.SetMenusReady();
  AddIdleTask(
      &counter_.task,
      [](IdleTask*, int) {
        gNested = Host().RunIdleStep(1);
        return 1;
      },
      5);
  EXPECT_EQ(pump_.PumpIdle(1), 1);
  EXPECT_EQ(gNested, 1);
}

TEST_F(IdlePumpTest, AMessageBoxWithoutLeavePausesTheIdleStepUntilItCloses) {
  host_.SetMenusReady();
  AddUntimed();
  int runsUnderBox = -1;
  int stepUnderBox = -1;
  QTimer::singleShot(100, [&] {
    runsUnderBox = counter_.runs;
    stepUnderBox = host_.RunIdleStep(0);
    if (QWidget* box = QApplication::activeModalWidget()) {
      static_cast<QDialog*>(box)->done(QMessageBox::Ok);
    }
  });
  EXPECT_EQ(host_.ShowMessageDialog(1, u"text", u"title", 0, 0), 1);
  EXPECT_EQ(runsUnderBox, 0);
  EXPECT_EQ(stepUnderBox, 0);
  EXPECT_FALSE(host_.modalMessage());
  EXPECT_EQ(host_.RunIdleStep(0), 1);
  EXPECT_EQ(counter_.runs, 1);
}

TEST(IdlePasses, AnIdleLoopSleeps) {
  AppShell shell;
  QEventLoop loop;
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_GE(shell.idlePasses(), 1);
  EXPECT_LT(shell.idlePasses(), 20);
}

}  // namespace idle_pump_test
