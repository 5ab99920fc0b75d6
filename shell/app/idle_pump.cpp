#include "shell/app/idle_pump.h"

#include <algorithm>

#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "platform/time_stamp.h"

namespace {

constexpr int32_t kPumpIntervalMs = 1;

}  // namespace

bool IdleWorkDueWithin(int32_t milliseconds) {
  if (HasUntimedIdleTask()) return true;
  TimeStamp deadline = 0;
  return GetEarliestIdleDeadline(&deadline) && MillisecondsUntil(deadline) <= milliseconds;
}

IdlePump::IdlePump() {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kPumpIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    switch (WakeCause()) {
      case PumpWakeCause::kUntimedTask:
        ++wakes_.untimedTask;
        break;
      case PumpWakeCause::kTimedTaskDue:
        ++wakes_.timedTaskDue;
        break;
      case PumpWakeCause::kNone:
        ++wakes_.withoutCause;
        break;
    }
  });
}

PumpWakeCause IdlePump::WakeCause() {
  if (HasUntimedIdleTask()) return PumpWakeCause::kUntimedTask;
  // The timer sleeps until the first deadline and then ticks each millisecond until the task has run.
  return IdleWorkDueWithin(kPumpIntervalMs) ? PumpWakeCause::kTimedTaskDue : PumpWakeCause::kNone;
}

int IdlePump::PumpIdle(int run) {
  const int result = Host().RunIdleStep(run);
  if (!result) {
    timer_.stop();
    return 0;
  }
  TimeStamp deadline = 0;
  int32_t untilDue = 0;  // milliseconds until the first timed task is due; 0 when one is due or none waits
  if (GetEarliestIdleDeadline(&deadline)) untilDue = MillisecondsUntil(deadline);
  const int32_t sleepMs = std::max(kPumpIntervalMs, untilDue);
  if (timer_.interval() != sleepMs || !timer_.isActive()) {
    timer_.start(sleepMs);
    if (!timer_.isActive()) return result;
  }
  // Only timed tasks wait, none of them due yet (the last millisecond before one too): the loop sleeps and
  // the timer wakes it when the first one is due.
  return untilDue > 0 ? 0 : result;
}
