#include "platform/time_stamp.h"

#include <chrono>
#include <cstdint>

namespace {

class SteadyClock final : public TimeStampClock {
 public:
  int64_t CounterFrequency() override {
    using Period = std::chrono::steady_clock::period;
    return Period::den / Period::num;
  }
  int64_t ReadCounter() override { return std::chrono::steady_clock::now().time_since_epoch().count(); }
  uint32_t TickCount() override {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
};

SteadyClock gSteadyClock;
TimeStampClock* gClock = &gSteadyClock;
bool gModeFixed = false;
int64_t gFrequency = 0;  // 0: millisecond mode

TimeStampClock& Clock() {
  if (!gModeFixed) {
    gFrequency = gClock->CounterFrequency();
    if (gFrequency < 0) gFrequency = 0;
    gModeFixed = true;
  }
  return *gClock;
}

// Floor division by a positive divisor, so that negative moves round the same way as positive ones.
int64_t FloorDivide(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

}  // namespace

TimeStampClock* SetTimeStampClock(TimeStampClock* clock) {
  TimeStampClock* previous = gClock == &gSteadyClock ? nullptr : gClock;
  gClock = clock ? clock : &gSteadyClock;
  gModeFixed = false;
  Clock();
  return previous;
}

uint32_t GetTickCount() { return Clock().TickCount(); }

void GetTimeStamp(TimeStamp* out) {
  TimeStampClock& clock = Clock();
  *out = gFrequency ? clock.ReadCounter() : static_cast<TimeStamp>(clock.TickCount());
}

void AddMilliseconds(TimeStamp* stamp, int32_t milliseconds) {
  Clock();
  if (gFrequency) {
    *stamp += FloorDivide(static_cast<int64_t>(milliseconds) * gFrequency + 500, 1000);
  } else {
    // Millisecond values wrap with the tick count instead of carrying into the high half, where they would
    // never be reached again.
    *stamp = static_cast<uint32_t>(static_cast<uint32_t>(*stamp) + static_cast<uint32_t>(milliseconds));
  }
}

int TimeStampReached(TimeStamp stamp) {
  TimeStampClock& clock = Clock();
  if (gFrequency) return clock.ReadCounter() >= stamp ? 1 : 0;
  if (stamp == 0) return 1;
  // Compared modulo 2^32, so a deadline set just before the tick count wraps is reached just after it.
  return static_cast<int32_t>(clock.TickCount() - static_cast<uint32_t>(stamp)) >= 0 ? 1 : 0;
}

int32_t MillisecondsUntil(TimeStamp stamp) {
  if (TimeStampReached(stamp)) return 0;
  TimeStampClock& clock = Clock();
  int64_t left = 0;
  if (gFrequency) {
    const int64_t ticks = stamp - clock.ReadCounter();
    left = ticks / gFrequency * 1000 + ((ticks % gFrequency) * 1000 + gFrequency - 1) / gFrequency;
  } else {
    left = static_cast<uint32_t>(stamp) - clock.TickCount();
    left = static_cast<uint32_t>(left);
  }
  return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}
