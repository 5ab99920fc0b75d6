/*
 * Drives the idle task list under a fake clock and checks which tasks run in a turn, in what order
 * and for how long they stay queued. A turn runs the timed tasks that are due, then the group with
 * the highest priority, newest first within each. The Probe tasks append their names to a shared
 * log, so a turn can be compared as a short string. Several tests let callbacks remove, re-add or
 * free tasks, because the list holds raw pointers to records it doesn't own.
 */
#include "foundation/idle_tasks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/host_services.h"
#include "tests/support/fake_clock.h"

namespace idle_tasks_test {

// A task that notes its name in a shared log each time it runs and then answers `keep`, after an optional
// action.
struct Probe : IdleTask {
  char name = '?';
  int keep = 1;
  std::string* log = nullptr;
  std::function<void(Probe&, int)> action;
};

int ProbeCallback(IdleTask* task, int flag) {
  auto* probe = static_cast<Probe*>(task);
  *probe->log += probe->name;
  // Read before the action runs, so a change the action makes to keep takes effect at the next
  // call.
  int keep = probe->keep;
  if (probe->action) probe->action(*probe, flag);  // may free the probe: nothing of it is read afterwards
  return keep;
}

class IdleTasksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The list refers to the probes by address, so they must leave it before probes_ destroys
    // them.
    for (auto& probe : probes_) RemoveIdleTask(probe.get());
  }

  // A task of the given priority; priority 0 makes a timed task due at once with interval 0.
  Probe& Add(char name, int32_t priority, int keep = 1) {
    // Held by pointer so that a probe's address stays the same when the vector grows.
    probes_.push_back(std::make_unique<Probe>());
    Probe& probe = *probes_.back();
    probe.name = name;
    probe.keep = keep;
    probe.log = &log_;
    AddIdleTask(&probe, ProbeCallback, priority);
    return probe;
  }

  std::string Turn() {
    log_.clear();
    lastResult_ = RunIdleTasks();
    return log_;
  }

  vmrtest::FakeClock clock_;
  std::string log_;
  int lastResult_ = -1;
  std::vector<std::unique_ptr<Probe>> probes_;
};

TEST_F(IdleTasksTest, TurnsRunDueTimedTasksAndTheHighestPriorityGroup) {
  struct Case {
    const char* label;
    std::vector<std::pair<char, int32_t>> tasks;  // in the order they are added
    std::string finishing;                        // names whose callback answers 0
    std::vector<std::string> turns;
  };
  // With priorities 20, 5 and 20, the two tasks at 20 run as "ca" because c was added last. The
  // task at 5 gets its turn once both have answered 0, and waits for as long as they stay.
  const Case cases[] = {
      {"20 5 20, all finishing", {{'a', 20}, {'b', 5}, {'c', 20}}, "abc", {"ca", "b", ""}},
      {"20 5 20, all staying", {{'a', 20}, {'b', 5}, {'c', 20}}, "", {"ca", "ca"}},
      {"timed tasks newest first, then the highest priority",
       {{'t', 0}, {'a', 5}, {'u', 0}, {'b', 10}},
       "b",
       {"utb", "uta", "uta"}},
      {"a lone timed task runs every turn", {{'t', 0}}, "", {"t", "t", "t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [name, priority] : c.tasks) {
      Add(name, priority, c.finishing.find(name) == std::string::npos ? 1 : 0);
    }
    for (const std::string& expected : c.turns) EXPECT_EQ(Turn(), expected);
    for (auto& probe : probes_) {
      bool finished = c.finishing.find(probe->name) != std::string::npos;
      EXPECT_EQ(probe->active, finished ? 0 : 1) << probe->name;
    }
    // Called by hand between cases, since clearing the probes first would leave dangling addresses
    // in the list.
    TearDown();
    probes_.clear();
  }
}

TEST_F(IdleTasksTest, TurnAnswersWhetherTasksRemain) {
  Add('a', 20, 0);
  Add('b', 5, 0);
  EXPECT_EQ(Turn(), "a");
  EXPECT_EQ(lastResult_, 1);
  EXPECT_EQ(Turn(), "b");
  EXPECT_EQ(lastResult_, 0);
}

TEST_F(IdleTasksTest, TimedTaskIsReArmedFromTheMomentBeforeItsCallback) {
  Probe& tick = Add('t', 0);
  tick.interval = 33;
  GetTimeStamp(&tick.deadline);
  AddMilliseconds(&tick.deadline, 33);
  TimeStamp seenInCallback = 0;
  int64_t counterInCallback = 0;
  tick.action = [&](Probe& p, int) {
    seenInCallback = p.deadline;
    counterInCallback = clock_.Counter();
  };

  clock_.Advance(32);
  EXPECT_EQ(Turn(), "");
  // 32 + 51 = 83 ms have passed against a deadline of 33. The next deadline counts from now and
  // not from the missed one, so lateness causes no burst of catch-up runs.
  clock_.Advance(51);  // 50 ms late
  EXPECT_EQ(Turn(), "t");
  TimeStamp expected = counterInCallback;
  AddMilliseconds(&expected, 33);
  EXPECT_EQ(seenInCallback, expected);
  EXPECT_EQ(tick.deadline, expected);

  clock_.Advance(32);
  EXPECT_EQ(Turn(), "");
  // The full 33 ms have now passed, and a task is due exactly at its deadline.
  clock_.Advance(1);
  EXPECT_EQ(Turn(), "t");
}

TEST_F(IdleTasksTest, EarliestDeadlineComesFromTheLeadingTimedTasks) {
  TimeStamp out = -1;
  EXPECT_EQ(GetEarliestIdleDeadline(&out), 0);  // empty list

  Add('a', 20);
  Probe& t1 = Add('t', 0);
  Probe& t2 = Add('u', 0);
  t1.deadline = 7'000;
  t2.deadline = 5'000;
  EXPECT_EQ(GetEarliestIdleDeadline(&out), 1);
  EXPECT_EQ(out, 5'000);
  EXPECT_EQ(GetEarliestIdleDeadline(nullptr), 1);
  // A deadline of 0 counts as an ordinary, earliest time.
  t1.deadline = 0;
  EXPECT_EQ(GetEarliestIdleDeadline(&out), 1);
  EXPECT_EQ(out, 0);

  RemoveIdleTask(&t1);
  RemoveIdleTask(&t2);
  out = -1;
  EXPECT_EQ(GetEarliestIdleDeadline(&out), 0);  // the list starts with an untimed task
  // When the answer is 0 the output keeps its old value.
  EXPECT_EQ(out, -1);
}

TEST_F(IdleTasksTest, AnUntimedTaskIsFoundBehindTheTimedOnes) {
  EXPECT_EQ(HasUntimedIdleTask(), 0);  // empty list
  Probe& timed = Add('t', 0);
  EXPECT_EQ(HasUntimedIdleTask(), 0);
  Probe& untimed = Add('a', 20);
  EXPECT_EQ(HasUntimedIdleTask(), 1);
  RemoveIdleTask(&untimed);
  EXPECT_EQ(HasUntimedIdleTask(), 0);
  RemoveIdleTask(&timed);
}

TEST_F(IdleTasksTest, RunToCompletionCallsWithFlagOneUntilDone) {
  Probe& countdown = Add('c', 20);
  int left = 3;
  std::vector<int> flags;
  countdown.action = [&](Probe& p, int flag) {
    flags.push_back(flag);
    // The third call brings left to 0 and clears keep, but that call has already noted 1, so a
    // fourth is needed to end the run.
    p.keep = --left > 0 ? 1 : 0;
  };
  RunIdleTaskToCompletion(&countdown);
  EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 1}));  // the answer noted before the action: 1, 1, 1, then 0
  EXPECT_EQ(countdown.active, 0);
  EXPECT_EQ(Turn(), "");

  Probe& quitter = Add('q', 20);
  // The probe answers 1, so its having left the list is what must stop the loop.
  quitter.action = [](Probe& p, int) { RemoveIdleTask(&p); };
  RunIdleTaskToCompletion(&quitter);
  EXPECT_EQ(log_, "q");  // called once: it left the list
  EXPECT_EQ(quitter.active, 0);
}

TEST_F(IdleTasksTest, TaskThatRemovesAndAddsItselfAgainStaysQueued) {
  Probe& task = Add('a', 20, 0);
  // The callback answers 0, which would normally take the task off the list. Having been added
  // again during the call, it must stay, and with its new priority it waits for the next turn.
  task.action = [](Probe& p, int) {
    RemoveIdleTask(&p);
    AddIdleTask(&p, ProbeCallback, 5);
  };
  EXPECT_EQ(Turn(), "a");
  EXPECT_EQ(task.active, 1);
  EXPECT_EQ(task.priority, 5);
  task.action = nullptr;
  EXPECT_EQ(Turn(), "a");
  EXPECT_EQ(task.active, 0);
}

// Tasks whose records are freed by another task's callback, as when destroying a sketch frees its tick.
class FreedTasksTest : public IdleTasksTest {
 protected:
  // Not entered in probes_, so TearDown doesn't know this probe and the test must free it through
  // Destroy.
  Probe* AddLoose(char name, int32_t priority) {
    auto* probe = new Probe();
    probe->name = name;
    probe->log = &log_;
    AddIdleTask(probe, ProbeCallback, priority);
    return probe;
  }
  static void Destroy(Probe* probe) {
    RemoveIdleTask(probe);
    delete probe;
  }
};

TEST_F(FreedTasksTest, CallbackFreeingTheNextTaskDoesNotStopTheTurn) {
  Add('c', 20);
  Probe* b = AddLoose('b', 20);
  Probe& a = Add('a', 20);
  // The order is a, b, c, so b is freed just when it would come next; the turn has to go on to c
  // without touching it.
  a.action = [b](Probe&, int) { Destroy(b); };
  EXPECT_EQ(Turn(), "ac");
  a.action = nullptr;
  EXPECT_EQ(Turn(), "ac");
}

TEST_F(FreedTasksTest, TimedTaskFreeingItselfAndTheNextOne) {
  Add('x', 5);
  Add('c', 20);
  Add('u', 0);
  Probe* t = AddLoose('t', 0);
  Probe* s = AddLoose('s', 0);
  // Destroying self also frees the action being run along with its captured t, so it has to come
  // last.
  s->action = [t](Probe& self, int) {
    Destroy(t);
    Destroy(&self);
  };
  // s frees t before its turn, u still runs, and c follows as the highest priority; x waits
  // because c stays queued.
  EXPECT_EQ(Turn(), "suc");
  EXPECT_EQ(Turn(), "uc");
}

TEST_F(FreedTasksTest, TaskFreedByItsOwnCompletionIsLeftAlone) {
  Probe* task = AddLoose('z', 20);
  task->action = [](Probe& self, int) { Destroy(&self); };
  // The record is gone after the first call, so the loop must not look at the task to decide
  // whether to continue.
  RunIdleTaskToCompletion(task);
  EXPECT_EQ(log_, "z");
  EXPECT_EQ(Turn(), "");
}

class SuspendingHost : public HostServices {
 public:
  bool suspended = false;
  bool IsIdleSuspended() override { return suspended; }
};

TEST_F(IdleTasksTest, IdleStepRunsOneTurnUnlessSuspended) {
  SuspendingHost host;
  SetHostServices(&host);
  Probe& task = Add('a', 20);
  // A step inside the step does nothing and answers 1.
  task.action = [](Probe&, int) { EXPECT_EQ(Host().RunIdleStep(1), 1); };

  Host().RunIdleStep(1);
  EXPECT_EQ(log_, "a");
  host.suspended = true;
  EXPECT_EQ(Host().RunIdleStep(1), 0);
  // The log is not cleared here because Turn is not used, so an unchanged "a" shows that no second
  // run took place.
  EXPECT_EQ(log_, "a");
  // The host is a local object, so it must be unregistered before it goes out of scope.
  SetHostServices(nullptr);
}

}  // namespace idle_tasks_test
