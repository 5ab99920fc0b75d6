#include "foundation/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "foundation/engine_memory.h"
#include "foundation/shutdown_list.h"

namespace {

constexpr int kMaxWorkers = 512;

enum WorkerState : int {
  kNoThread = 0,
  kReserved = 1,
  kJobGiven = 2,
  kIdle = 3,
  kQuit = 4,
};

}  // namespace

// The caller's record of one run: the workers still busy and the job they run.
struct WorkerCompletion {
  std::mutex mutex;
  std::condition_variable allDone;
  int busy = 0;
  WorkerJob job = nullptr;
};

struct PoolWorker {
  std::thread thread;  // joinable from its creation until it is joined (after it ended)
  std::mutex mutex;    // guards the fields below
  std::condition_variable changed;
  int state = kNoThread;
  void* slot = nullptr;
  WorkerCompletion* group = nullptr;
};

namespace {

// The pool lives until ShutdownWorkerPool; it is never destroyed at program exit, so that a thread still
// waiting then does not find its mutex gone.
std::mutex gPoolMutex;
PoolWorker* gWorkers = nullptr;
int gWorkerCount = 0;
int gProcessorCount = 0;
std::chrono::milliseconds gIdleTimeout{2000};

void StopPoolAtShutdown(void*, int) { ShutdownWorkerPool(); }
ShutdownListener gPoolShutdown{StopPoolAtShutdown, nullptr, 0, nullptr};

void WorkerLoop(PoolWorker* worker, std::chrono::milliseconds idleTimeout) {
  std::unique_lock<std::mutex> lock(worker->mutex);
  for (;;) {
    worker->changed.wait(lock, [worker] { return worker->state != kReserved; });
    if (worker->state == kJobGiven) {
      WorkerCompletion* group = worker->group;
      void* slot = worker->slot;
      lock.unlock();
      group->job(slot);
      lock.lock();
      {
        std::lock_guard<std::mutex> groupLock(group->mutex);
        if (--group->busy == 0) group->allDone.notify_one();
      }
      worker->group = nullptr;
      worker->state = kIdle;
    }
    if (worker->state == kIdle) {
      worker->changed.wait_for(lock, idleTimeout, [worker] { return worker->state != kIdle; });
      if (worker->state == kReserved || worker->state == kJobGiven) continue;
    }
    // Idle past the deadline, or asked to quit. The thread is joined by whoever next needs the worker.
    worker->state = kNoThread;
    return;
  }
}

// Makes a worker available: a worker without a thread gets one, an idle worker is taken. Called with the
// worker's mutex held; true when the worker is now reserved.
bool ReserveWorker(PoolWorker& worker) {
  if (worker.state == kIdle) {
    worker.state = kReserved;
    return true;
  }
  if (worker.state != kNoThread) return false;
  // A thread that ended after its idle time has set its state and let go of the mutex: it only returns.
  if (worker.thread.joinable()) worker.thread.join();
  worker.state = kReserved;
  try {
    worker.thread = std::thread(WorkerLoop, &worker, gIdleTimeout);
  } catch (const std::system_error&) {
    worker.state = kNoThread;
    return false;
  }
  return true;
}

void ReleaseReserved(PoolWorker** workers, int count) {
  for (int i = 0; i < count; ++i) {
    std::lock_guard<std::mutex> lock(workers[i]->mutex);
    if (workers[i]->state == kReserved) {
      workers[i]->state = kIdle;
      workers[i]->changed.notify_one();
    }
  }
}

}  // namespace

int StartWorkerPool() {
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  if (gWorkerCount > 0) return 1;
  // The engine's shut-down stops the pool.
  AddShutdownListener(&gPoolShutdown);
  int count = gProcessorCount > 0 ? gProcessorCount : static_cast<int>(std::thread::hardware_concurrency());
  count = std::clamp(count, 1, kMaxWorkers);
  gWorkers = new (std::nothrow) PoolWorker[count];
  if (!gWorkers) return 0;
  gWorkerCount = count;
  return 1;
}

int AcquireWorkers(int wanted, size_t slotSize, WorkerSet* set) {
  *set = WorkerSet{};
  if (!StartWorkerPool()) return 0;
  PoolWorker** reserved = nullptr;
  int count = 0;
  {
    std::lock_guard<std::mutex> poolLock(gPoolMutex);
    if (wanted > 1 && gWorkerCount > 1) {
      reserved = static_cast<PoolWorker**>(EngineAlloc(sizeof(PoolWorker*) * gWorkerCount, 0));
      if (!reserved) return 0;
      for (int i = 0; i < gWorkerCount && count < wanted; ++i) {
        std::lock_guard<std::mutex> lock(gWorkers[i].mutex);
        if (ReserveWorker(gWorkers[i])) reserved[count++] = &gWorkers[i];
      }
    }
  }
  if (count <= 1) {
    ReleaseReserved(reserved, count);
    std::free(reserved);
    reserved = nullptr;
    count = 1;
  }
  void* slots = EngineAlloc(std::max<size_t>(count * slotSize, 1), AllocZeroFill);
  if (!slots) {
    ReleaseReserved(reserved, count);
    std::free(reserved);
    return 0;
  }
  set->workerCount = count;
  set->slotSize = slotSize;
  set->workers = reserved;
  set->slots = static_cast<uint8_t*>(slots);
  return count;
}

void RunOnWorkers(WorkerJob job, WorkerSet* set) {
  if (set->workerCount == 1) {
    job(set->slots);
  } else if (set->workerCount > 1) {
    // Every worker counts as busy before the first one starts, so the record needs no lock while the jobs
    // are handed out: the caller never holds it together with a worker's mutex.
    WorkerCompletion record;
    record.job = job;
    record.busy = set->workerCount;
    // Each worker is woken after its mutex is let go, so that it does not wake only to wait for the mutex.
    for (int i = 0; i < set->workerCount; ++i) {
      PoolWorker* worker = set->workers[i];
      {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->group = &record;
        worker->slot = WorkerSlotAt(*set, i);
        worker->state = kJobGiven;
      }
      worker->changed.notify_one();
    }
    std::unique_lock<std::mutex> recordLock(record.mutex);
    record.allDone.wait(recordLock, [&record] { return record.busy == 0; });
  }
  set->done = 1;
}

void ReleaseWorkers(WorkerSet* set) {
  if (!set->done) ReleaseReserved(set->workers, set->workers ? set->workerCount : 0);
  std::free(set->workers);
  std::free(set->slots);
  *set = WorkerSet{};
}

void ShutdownWorkerPool() {
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  RemoveShutdownListener(&gPoolShutdown);
  for (int i = 0; i < gWorkerCount; ++i) {
    PoolWorker& worker = gWorkers[i];
    {
      std::lock_guard<std::mutex> lock(worker.mutex);
      if (worker.state != kNoThread) {
        worker.state = kQuit;
        worker.changed.notify_one();
      }
    }
    if (worker.thread.joinable()) worker.thread.join();
  }
  delete[] gWorkers;
  gWorkers = nullptr;
  gWorkerCount = 0;
}

void SetWorkerPoolProcessorCount(int count) {
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  gProcessorCount = count;
}

void SetWorkerIdleTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  gIdleTimeout = timeout;
}

int CountWorkerThreads() {
  std::lock_guard<std::mutex> poolLock(gPoolMutex);
  int running = 0;
  for (int i = 0; i < gWorkerCount; ++i) {
    std::lock_guard<std::mutex> lock(gWorkers[i].mutex);
    if (gWorkers[i].state != kNoThread) ++running;
  }
  return running;
}
