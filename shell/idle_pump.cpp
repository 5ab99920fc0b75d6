/*
 * Runs one host idle step per call and keeps a 1 ms timer going for as long as those steps report
 * more work.
 */
#include "shell/idle_pump.h"

#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "foundation/time_stamp.h"

namespace {

constexpr int kPumpIntervalMs = 1;
constexpr int32_t kDeadlineSlackMs = 15;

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
  if (!timer_.isActive()) {
    timer_.start();
    if (!timer_.isActive()) return result;
  }
  TimeStamp deadline = 0;
  if (GetEarliestIdleDeadline(&deadline)) {
    // With a deadline at 1000 ms, calls before 985 answer 0; later ones pass on the step's result.
    AddMilliseconds(&deadline, -kDeadlineSlackMs);
    if (!TimeStampReached(deadline)) return 0;
  }
  return result;
}
