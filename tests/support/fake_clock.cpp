/*
 * Swaps itself in as the time-stamp clock and puts the earlier clock back at its end, so nested
 * clocks must end in reverse order.
 */
#include "tests/support/fake_clock.h"

namespace vmrtest {

FakeClock::FakeClock(int64_t frequency, int64_t counter, uint32_t tickCount)
    : frequency_(frequency), counter_(counter), tickCount_(tickCount) {
  previous_ = SetTimeStampClock(this);
}

FakeClock::~FakeClock() { SetTimeStampClock(previous_); }

void FakeClock::Advance(int64_t milliseconds) {
  // At 10,000,000 ticks per second, 5 ms adds 50,000.
  counter_ += milliseconds * frequency_ / 1000;
  tickCount_ += static_cast<uint32_t>(milliseconds);
}

}  // namespace vmrtest
