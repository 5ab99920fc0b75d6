#include "shell/app/idle_pump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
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

// Each wake of the timer is recorded with what was due then (on the test's clock, which stands still unless
// advanced): a timer left ticking every millisecond while the timed task is still ahead wakes without cause.
TEST_F(IdlePumpTest, EachWakeOfTheTimerIsRecordedWithWhatWasDue) {
  host_.SetMenusReady();
  const auto wakes = [this] {
    const PumpWakeCounts& w = pump_.wakes();
    return w.untimedTask + w.timedTaskDue + w.withoutCause;
  };
  AddTimed(20);
  pump_.timer()->start(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return wakes() >= 1; }));
  EXPECT_GE(pump_.wakesWithoutCause(), 1);
  EXPECT_EQ(pump_.wakes().timedTaskDue, 0);
  EXPECT_EQ(pump_.wakes().untimedTask, 0);

  // Within the timer's millisecond of the deadline, and past it, the wake has its cause.
  clock_.Advance(19);
  int without = pump_.wakesWithoutCause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pump_.wakes().timedTaskDue >= 1; }));
  clock_.Advance(5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pump_.wakes().timedTaskDue >= 2; }));
  EXPECT_EQ(pump_.wakesWithoutCause(), without);

  RemoveIdleTask(&counter_.task);
  AddUntimed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pump_.wakes().untimedTask >= 1; }));
  EXPECT_EQ(pump_.wakesWithoutCause(), without);
  pump_.timer()->stop();
}

// The loop sleeps between events: every pass it runs follows an event, none is chained with nothing due.
TEST(IdlePasses, AnIdleLoopSleeps) {
  AppShell shell;
  QEventLoop loop;
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_GE(shell.idlePasses(), 1);
  EXPECT_EQ(shell.passCauses().outsideEvent, shell.idlePasses());
  EXPECT_EQ(shell.passesWithoutCause(), 0);
  EXPECT_EQ(shell.passCauses().workDue, 0);
}

// Passes chained while an untimed task has work left are counted as such, and the chain ends with the work.
TEST(IdlePasses, PassesChainWhileWorkIsDue) {
  AppShell shell;
  shell.host().SetMenusReady();
  struct ThreeRuns {
    IdleTask task{};
    int runs = 0;
  } work;
  AddIdleTask(
      &work.task, [](IdleTask* task, int) { return ++reinterpret_cast<ThreeRuns*>(task)->runs < 3 ? 1 : 0; }, 5);
  // The passes follow the loop as it is about to block, which a loop that only polls never is.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!work.task.active) loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(work.task.active);
  if (work.task.active) RemoveIdleTask(&work.task);
  EXPECT_EQ(work.runs, 3);
  EXPECT_GE(shell.passCauses().workDue, 2) << "the second and third runs come in chained passes";
  EXPECT_EQ(shell.passesWithoutCause(), 0);
}

}  // namespace idle_pump_test
