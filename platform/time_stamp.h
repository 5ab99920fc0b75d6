#pragma once
// Time stamps: the engine's high-resolution clock value. A time stamp counts ticks of a high-resolution
// counter; a clock without such a counter gives milliseconds instead (the tick count, in the low 32 bits).
// The clock is the steady clock unless another one is installed (tests step a clock of their own).
#include <cstdint>

using TimeStamp = int64_t;

class TimeStampClock {
 public:
  virtual ~TimeStampClock() = default;
  // Counter ticks per second; 0 when the clock has no high-resolution counter.
  virtual int64_t CounterFrequency() = 0;
  virtual int64_t ReadCounter() = 0;
  // Milliseconds since some start, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
};

// Installs a clock (not owned); nullptr restores the steady clock. The clock mode (counter or milliseconds)
// is fixed from the clock's frequency when it is installed, or on first use for the steady clock.
// Returns the previously installed clock, nullptr when it was the steady clock.
TimeStampClock* SetTimeStampClock(TimeStampClock* clock);

// Now.
void GetTimeStamp(TimeStamp* out);
// The clock's millisecond tick count.
uint32_t GetTickCount();
// Moves a time stamp by a signed number of milliseconds.
void AddMilliseconds(TimeStamp* stamp, int32_t milliseconds);
// 1 when now is at or after the time stamp, else 0. A zero time stamp is always reached (counters start
// at 0 or above).
int TimeStampReached(TimeStamp stamp);
// Whole milliseconds from now until the time stamp, rounded up; 0 when it is reached.
int32_t MillisecondsUntil(TimeStamp stamp);
