#include "shell/app/idle_pump.h"

#include <algorithm>

#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "platform/time_stamp.h"

namespace {

constexpr int32_t kPumpIntervalMs = 1;

}  // namespace

IdlePump::IdlePump() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kPumpIntervalMs);
}

int IdlePump::PumpIdle(int run) {
  const int result = Host().RunIdleStep(run);
  if (!result) {
    timer_.stop();
    return 0;
  }
  TimeStamp deadline = 0;
  int32_t sleepMs = kPumpIntervalMs;
  if (GetEarliestIdleDeadline(&deadline)) sleepMs = std::max(kPumpIntervalMs, MillisecondsUntil(deadline));
  // Only timed tasks wait, none of them due yet: the timer wakes the loop when the first one is due.
  if (timer_.interval() != sleepMs || !timer_.isActive()) {
    timer_.start(sleepMs);
    if (!timer_.isActive()) return result;
  }
  return sleepMs > kPumpIntervalMs ? 0 : result;
}
