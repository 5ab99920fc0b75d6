/*
 * Tallies a task's runs in the record around it.
 */
#include "tests/support/counting_idle_task.h"

namespace vmrtest {

int CountRun(IdleTask* task, int) {
  // Valid only while task is CountingTask's first member.
  ++reinterpret_cast<CountingTask*>(task)->runs;
  return 1;
}

}  // namespace vmrtest
