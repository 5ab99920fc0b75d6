#include "foundation/worker_pool.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace worker_pool_test {

struct JobSlot {
  int index;
  int runs;
  std::thread::id thread;
};

void RecordJob(void* slot) {
  auto* job = static_cast<JobSlot*>(slot);
  ++job->runs;
  job->thread = std::this_thread::get_id();
}

class WorkerPoolTest : public ::testing::Test {
 protected:
  // Idle threads stay until shut-down unless a test says otherwise, so that reuse does not depend on speed.
  void SetUp() override { SetWorkerIdleTimeout(std::chrono::hours(1)); }
  void TearDown() override {
    ShutdownWorkerPool();
    SetWorkerPoolProcessorCount(0);
    SetWorkerIdleTimeout(std::chrono::milliseconds(2000));
  }

  // Acquires, fills, runs and releases; returns the threads that ran the slots, checking that every slot
  // ran exactly once.
  std::vector<std::thread::id> RunJobs(int wanted, int expectedCount) {
    WorkerSet set;
    EXPECT_EQ(AcquireWorkers(wanted, sizeof(JobSlot), &set), expectedCount);
    for (int i = 0; i < set.workerCount; ++i) static_cast<JobSlot*>(WorkerSlotAt(set, i))->index = i;
    RunOnWorkers(RecordJob, &set);
    EXPECT_EQ(set.done, 1);
    std::vector<std::thread::id> threads;
    for (int i = 0; i < set.workerCount; ++i) {
      const auto* slot = static_cast<const JobSlot*>(WorkerSlotAt(set, i));
      EXPECT_EQ(slot->index, i);
      EXPECT_EQ(slot->runs, 1) << "slot " << i;
      threads.push_back(slot->thread);
    }
    ReleaseWorkers(&set);
    EXPECT_EQ(set.slots, nullptr);
    EXPECT_EQ(set.workerCount, 0);
    return threads;
  }
};

TEST_F(WorkerPoolTest, SingleProcessorOrSingleWorkerRunsOnTheCaller) {
  struct Case {
    int processors;
    int wanted;
  } cases[] = {{1, 8}, {4, 1}, {4, 0}};
  for (const Case& c : cases) {
    SetWorkerPoolProcessorCount(c.processors);
    std::vector<std::thread::id> threads = RunJobs(c.wanted, 1);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_EQ(CountWorkerThreads(), 0) << c.processors << " processors, " << c.wanted << " wanted";
    ShutdownWorkerPool();
  }
}

TEST_F(WorkerPoolTest, ReservesAtMostOneWorkerPerProcessorEachOnItsOwnThread) {
  SetWorkerPoolProcessorCount(4);
  std::vector<std::thread::id> threads = RunJobs(100, 4);
  std::set<std::thread::id> distinct(threads.begin(), threads.end());
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(CountWorkerThreads(), 4);

  // Idle threads are taken again by the next run.
  std::vector<std::thread::id> again = RunJobs(3, 3);
  for (std::thread::id id : again) EXPECT_EQ(distinct.count(id), 1u);
  EXPECT_EQ(CountWorkerThreads(), 4);
}

TEST_F(WorkerPoolTest, ProcessorCountIsCappedAt512) {
  SetWorkerPoolProcessorCount(600);
  RunJobs(1000, 512);
}

TEST_F(WorkerPoolTest, ReleasingWithoutRunningReturnsTheWorkers) {
  SetWorkerPoolProcessorCount(4);
  WorkerSet set;
  ASSERT_EQ(AcquireWorkers(4, sizeof(JobSlot), &set), 4);
  ReleaseWorkers(&set);
  RunJobs(4, 4);
}

TEST_F(WorkerPoolTest, ShutdownJoinsIdleThreadsAndThePoolStartsAgain) {
  SetWorkerPoolProcessorCount(4);
  RunJobs(4, 4);
  EXPECT_EQ(CountWorkerThreads(), 4);
  ShutdownWorkerPool();
  EXPECT_EQ(CountWorkerThreads(), 0);
  ShutdownWorkerPool();  // nothing left to join
  RunJobs(2, 2);
  EXPECT_EQ(CountWorkerThreads(), 2);
}

TEST_F(WorkerPoolTest, ThreadsThatEndedWhenIdleAreMadeAgain) {
  SetWorkerPoolProcessorCount(3);
  SetWorkerIdleTimeout(std::chrono::milliseconds(1));
  RunJobs(3, 3);
  // Wait (for as long as the machine needs) until every idle thread has ended by itself.
  while (CountWorkerThreads() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  RunJobs(3, 3);
}

}  // namespace worker_pool_test
