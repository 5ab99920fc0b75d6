/*
 * Repeats an operation with one more heap request granted each time, so the point of failure moves
 * forward until a run succeeds.
 */
#include "tests/support/heap_failures.h"

#include "foundation/engine_memory.h"

namespace vmrtest {

HeapFailureSweep SweepHeapFailures(int maxRuns, const std::function<bool(int skip)>& attempt,
                                   const std::function<void(int skip, bool succeeded)>& check) {
  HeapFailureSweep sweep;
  for (int skip = 0; skip < maxRuns && !sweep.succeeded; ++skip) {
    SetEngineHeapFailures(skip, -1);
    bool succeeded = attempt(skip);
    // Lifted before check runs, so that its own allocations are not refused.
    SetEngineHeapFailures(0, 0);
    if (check) check(skip, succeeded);
    if (succeeded)
      sweep.succeeded = true;
    else
      ++sweep.failedRuns;
  }
  return sweep;
}

}  // namespace vmrtest
