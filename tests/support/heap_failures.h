#pragma once
// Sweeps over memory shortages: an operation is run again and again with the engine heap refusing every
// request after the first 0, 1, 2 ... ones, until a run gets all the memory it asks for.
#include <functional>

namespace vmrtest {

struct HeapFailureSweep {
  int failedRuns = 0;      // runs that met a refused request and failed
  bool succeeded = false;  // a run succeeded within the limit
};

// Runs attempt(skip) with the engine heap refusing every request after the first `skip`, for skip = 0, 1,
// 2 ... up to maxRuns runs, and stops after the first run that returns true. After each run the heap behaves
// normally again and check(skip, succeeded) is called (when given) to look at what the run left.
HeapFailureSweep SweepHeapFailures(int maxRuns, const std::function<bool(int skip)>& attempt,
                                   const std::function<void(int skip, bool succeeded)>& check = {});

}  // namespace vmrtest
