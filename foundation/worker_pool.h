#pragma once
// The worker pool: a few computations (plot sampling, picture resampling) are split over the processors
// inside a single call. The caller reserves workers, fills one job slot per worker, runs one job function
// over all slots and gets control back only when every slot is done. One worker per processor (at most
// 512); threads are made on first use and end after 2 seconds without work. Jobs touch nothing but their
// own slot and read-only inputs.
//
// Calling order: AcquireWorkers; fill slot i for each i below the returned count; RunOnWorkers;
// ReleaseWorkers.
#include <chrono>
#include <cstddef>
#include <cstdint>

struct PoolWorker;

using WorkerJob = void (*)(void* slot);

struct WorkerSet {
  int workerCount = 0;             // slots to fill; 1 means the job runs on the calling thread
  size_t slotSize = 0;             // bytes per job slot
  PoolWorker** workers = nullptr;  // the reserved workers, only when there are two or more
  uint8_t* slots = nullptr;        // workerCount * slotSize bytes, zeroed, owned by the set
  int done = 0;                    // the job has run
};

inline void* WorkerSlotAt(const WorkerSet& set, int index) { return set.slots + index * set.slotSize; }

// Counts the processors and makes the worker records; 1 when the pool exists afterwards.
int StartWorkerPool();
// Reserves up to wanted workers (wanted 1, one processor, or a single available worker: the job runs on
// the caller) and allocates their slots. Returns the set's worker count; 0 when memory is short.
int AcquireWorkers(int wanted, size_t slotSize, WorkerSet* set);
// Runs the job on every slot and returns when all are done.
void RunOnWorkers(WorkerJob job, WorkerSet* set);
// Returns reserved workers that got no job to idle and frees the set's slots; the set is empty afterwards.
void ReleaseWorkers(WorkerSet* set);
// Asks every thread to end and joins it, then frees the workers. The engine's shut-down runs it; a later
// AcquireWorkers starts the pool again.
void ShutdownWorkerPool();

// The processor count the pool takes when it next starts (0 asks the system), and how long a thread made from
// now on waits idle for work before it ends (2 seconds unless set).
void SetWorkerPoolProcessorCount(int count);
void SetWorkerIdleTimeout(std::chrono::milliseconds timeout);
// Worker threads now running (reserved, working or idle).
int CountWorkerThreads();
