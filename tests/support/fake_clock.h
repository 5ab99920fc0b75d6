#pragma once
// A clock that tests step by hand. While it lives it is the time-stamp clock.
#include <cstdint>

#include "platform/time_stamp.h"

namespace vmrtest {

class FakeClock final : public TimeStampClock {
 public:
  // frequency: counter ticks per second; 0 gives a clock without a counter (time stamps in milliseconds).
  explicit FakeClock(int64_t frequency = 10'000'000, int64_t counter = 1'000'000'000, uint32_t tickCount = 100'000);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Moves both the counter and the tick count on by whole milliseconds.
  void Advance(int64_t milliseconds);
  void SetTickCount(uint32_t tickCount) { tickCount_ = tickCount; }
  int64_t Counter() const { return counter_; }

  int64_t CounterFrequency() override { return frequency_; }
  int64_t ReadCounter() override { return counter_; }
  uint32_t TickCount() override { return tickCount_; }

 private:
  int64_t frequency_;
  int64_t counter_;
  uint32_t tickCount_;
  TimeStampClock* previous_ = nullptr;
};

// A clock of milliseconds on which every look at the tick count takes the given step; it starts at 0. While it
// lives it is the time-stamp clock.
class SteppingClock final : public TimeStampClock {
 public:
  explicit SteppingClock(uint32_t step) : step_(step), previous_(SetTimeStampClock(this)) {}
  ~SteppingClock() override { SetTimeStampClock(previous_); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;

  int64_t CounterFrequency() override { return 0; }
  int64_t ReadCounter() override { return 0; }
  uint32_t TickCount() override { return tick_ += step_; }

 private:
  uint32_t step_;
  uint32_t tick_ = 0;
  TimeStampClock* previous_;
};

}  // namespace vmrtest
