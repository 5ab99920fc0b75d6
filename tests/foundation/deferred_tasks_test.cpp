/*
 * Checks two lists of callbacks. Deferred tasks run one per RunDeferredTask call with flag 0, or
 * all at once with flag 1 in FlushDeferredTasks; a task's answer decides whether it stays queued.
 * Overlay handlers stay listed until removed and run oldest first for a given sketch. In both
 * halves the callbacks write to a shared log string, and the tests compare its order.
 */
#include "foundation/deferred_tasks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace deferred_tasks_test {

// Each job notes "<name><flag>" in the log when called and answers `finished`, after an optional action.
struct Job {
  char name = '?';
  int finished = 1;
  std::string* log = nullptr;
  std::function<void()> action;
};

int JobCallback(void* userData, int flag) {
  auto* job = static_cast<Job*>(userData);
  *job->log += job->name;
  *job->log += static_cast<char>('0' + flag);
  // Runs after the log entry, so whatever the action sets off is logged behind this job.
  if (job->action) job->action();
  return job->finished;
}

// Behaves the same but has another address, which makes it a different pair for the queue.
int OtherCallback(void* userData, int flag) { return JobCallback(userData, flag); }

class DeferredTasksTest : public ::testing::Test {
 protected:
  void TearDown() override { FlushDeferredTasks(); }
  Job Make(char name, int finished = 1) { return Job{name, finished, &log_, nullptr}; }
  std::string log_;
};

TEST_F(DeferredTasksTest, PairIsQueuedOnce) {
  Job a = Make('a');
  Job b = Make('b');
  EXPECT_EQ(QueueDeferredTask(&a, JobCallback), 1);
  EXPECT_EQ(QueueDeferredTask(&a, JobCallback), 1);    // already queued
  EXPECT_EQ(QueueDeferredTask(&b, JobCallback), 1);    // same callback, other data
  EXPECT_EQ(QueueDeferredTask(&a, OtherCallback), 1);  // same data, other callback
  // A null callback is refused with 0, whereas a pair already queued still reports 1.
  EXPECT_EQ(QueueDeferredTask(&a, nullptr), 0);
  FlushDeferredTasks();
  EXPECT_EQ(log_, "a1b1a1");
}

TEST_F(DeferredTasksTest, OneTaskPerCallAndUnfinishedTasksStayFirst) {
  Job a = Make('a', 0);
  Job b = Make('b');
  QueueDeferredTask(&a, JobCallback);
  QueueDeferredTask(&b, JobCallback);
  RunDeferredTask();
  RunDeferredTask();
  a.finished = 1;
  RunDeferredTask();
  RunDeferredTask();
  RunDeferredTask();  // empty queue
  // The first two calls both run a, which answers unfinished and keeps its place. The third runs
  // it a last time, the fourth reaches b and the fifth finds nothing.
  EXPECT_EQ(log_, "a0a0a0b0");
}

TEST_F(DeferredTasksTest, FlushCallsEveryTaskOnceWithFlagOneIncludingNewOnes) {
  Job a = Make('a', 0);
  Job b = Make('b', 0);
  Job c = Make('c', 0);
  // Queues c while the flush is under way; the same flush must still reach it.
  a.action = [&] { QueueDeferredTask(&c, JobCallback); };
  QueueDeferredTask(&a, JobCallback);
  QueueDeferredTask(&b, JobCallback);
  FlushDeferredTasks();
  EXPECT_EQ(log_, "a1b1c1");
  log_.clear();
  // All three answered unfinished, yet the flush dropped them, so nothing is left to run.
  RunDeferredTask();
  EXPECT_EQ(log_, "");
}

TEST_F(DeferredTasksTest, NestedIdleCallDoesNotRunTheRunningTaskAgain) {
  Job a = Make('a');
  Job b = Make('b');
  a.action = [] { RunDeferredTask(); };  // a message box's own event loop calling back into the idle handler
  QueueDeferredTask(&a, JobCallback);
  QueueDeferredTask(&b, JobCallback);
  RunDeferredTask();
  RunDeferredTask();
  EXPECT_EQ(log_, "a0b0");
}

// Overlay handlers ------------------------------------------------------------------------------------------

struct Feedback : OverlayHandler {
  char name = '?';
  std::string* log = nullptr;
  std::function<void(Feedback&)> action;
};

int FeedbackCallback(OverlayHandler* handler, const Rect16*, DrawPort*) {
  // The cast holds because the tests push nothing but Feedback objects.
  auto* feedback = static_cast<Feedback*>(handler);
  *feedback->log += feedback->name;
  if (feedback->action) feedback->action(*feedback);
  return 0;
}

class OverlayHandlersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some handlers were never left in the list or are already out of it, so removing an absent
    // one has to be harmless.
    for (Feedback* f : {&a_, &b_, &c_}) RemoveOverlayHandler(f);
  }
  void Push(Feedback& feedback, char name, Sketch* sketch) {
    feedback.callback = FeedbackCallback;
    feedback.sketch = sketch;
    feedback.name = name;
    feedback.log = &log_;
    PushOverlayHandler(&feedback);
  }
  // Stand-ins for two sketches; only their addresses count.
  char sketchSlots_[2] = {};
  Sketch* current_ = reinterpret_cast<Sketch*>(&sketchSlots_[0]);
  Sketch* other_ = reinterpret_cast<Sketch*>(&sketchSlots_[1]);
  Feedback a_{}, b_{}, c_{};
  std::string log_;
};

TEST_F(OverlayHandlersTest, OldestRunsFirstAndOtherSketchesAreSkipped) {
  Push(a_, 'a', current_);
  Push(b_, 'b', other_);
  Push(c_, 'c', nullptr);
  RunOverlayHandlers(nullptr, nullptr, current_);
  // A handler without a sketch runs for both, so c appears in each log.
  EXPECT_EQ(log_, "ac");
  log_.clear();
  RunOverlayHandlers(nullptr, nullptr, other_);
  EXPECT_EQ(log_, "bc");
}

TEST_F(OverlayHandlersTest, HandlerRemovingItselfLeavesTheOthersToRun) {
  Push(a_, 'a', nullptr);
  Push(b_, 'b', nullptr);
  Push(c_, 'c', nullptr);
  // The entry leaves the list while the list is being walked; b and c must still get their turn.
  a_.action = [](Feedback& self) { RemoveOverlayHandler(&self); };
  RunOverlayHandlers(nullptr, nullptr, current_);
  EXPECT_EQ(log_, "abc");
  log_.clear();
  RemoveOverlayHandler(&b_);
  RunOverlayHandlers(nullptr, nullptr, current_);
  EXPECT_EQ(log_, "c");
}

}  // namespace deferred_tasks_test
