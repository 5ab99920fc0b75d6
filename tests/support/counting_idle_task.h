#pragma once
// An idle task that counts its runs and stays in the list.
#include "foundation/idle_tasks.h"

namespace vmrtest {

struct CountingTask {
  IdleTask task{};
  int runs = 0;
};
// The callback of a CountingTask.
int CountRun(IdleTask* task, int flag);

}  // namespace vmrtest
