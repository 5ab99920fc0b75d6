/*
 * Tests deadline stamps against a fake clock that moves only when told to. A clock with a
 * frequency gives counter stamps; frequency 0 gives stamps that follow the 32-bit millisecond tick
 * count. The clock must be constructed before a stamp is taken or moved, because the stamp
 * functions read whichever clock is installed.
 */
#include "platform/time_stamp.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace time_stamp_test {

// The move is milliseconds × frequency / 1000 ticks. At 3 Hz, 500 ms is 1.5 ticks and gives 2,
// while -500 ms is -1.5 and gives -1: halves go up, not away from zero.
TEST(TimeStamp, AddMillisecondsRoundsToTheNearestCounterTick) {
  struct Case {
    int64_t frequency;
    int32_t milliseconds;
    int64_t expectedTicks;
  };
  const Case cases[] = {
      {1000, 33, 33},
      {1000, -33, -33},  // negative moves are as long as positive ones
      {3, 500, 2},       // 1.5 ticks: halves round up
      {3, -500, -1},
      {3, 100, 0},
      {10'000'000, 33, 330'000},
      {1'000'000'000, -1, -1'000'000},
      {1'000'000'000, 2'000'000'000, 2'000'000'000'000'000},
  };
  for (const Case& c : cases) {
    vmrtest::FakeClock clock(c.frequency);
    TimeStamp stamp = 5'000'000;
    // The largest case multiplies 2'000'000'000 by 1'000'000'000, and the product 2 × 10^18 still
    // fits in a signed 64-bit integer.
    AddMilliseconds(&stamp, c.milliseconds);
    EXPECT_EQ(stamp - 5'000'000, c.expectedTicks) << c.frequency << " Hz, " << c.milliseconds << " ms";
  }
}

TEST(TimeStamp, CounterStampIsReachedExactlyWhenTheCounterGetsThere) {
  vmrtest::FakeClock clock;
  TimeStamp deadline;
  GetTimeStamp(&deadline);
  EXPECT_EQ(deadline, clock.Counter());
  AddMilliseconds(&deadline, 33);
  clock.Advance(32);
  EXPECT_EQ(TimeStampReached(deadline), 0);
  // This last millisecond makes counter and deadline equal, and equal already counts as reached.
  clock.Advance(1);
  EXPECT_EQ(TimeStampReached(deadline), 1);
  EXPECT_EQ(TimeStampReached(0), 1);
}

// 0xFFFFFFF0 is 16 below the wrap, so a delay of 33 ms ends at tick 17. After 32 ms the count is
// 16, one short; after 60 ms it is 44 and the deadline stays reached.
TEST(TimeStamp, MillisecondModeFollowsTheTickCountAcrossItsWrap) {
  struct Case {
    uint32_t tickCount;
    int32_t delay;
    int64_t advance;
    int expectedReached;
  };
  const Case cases[] = {
      {1000, 33, 32, 0},        {1000, 33, 33, 1},
      {1000, -5, 0, 1},         {0xFFFFFFF0u, 33, 32, 0},  // the deadline lies past the wrap of the tick count
      {0xFFFFFFF0u, 33, 33, 1}, {0xFFFFFFF0u, 33, 60, 1},
  };
  for (const Case& c : cases) {
    vmrtest::FakeClock clock(0, 0, c.tickCount);
    TimeStamp deadline;
    GetTimeStamp(&deadline);
    EXPECT_EQ(deadline, static_cast<TimeStamp>(c.tickCount));
    AddMilliseconds(&deadline, c.delay);
    clock.Advance(c.advance);
    EXPECT_EQ(TimeStampReached(deadline), c.expectedReached)
        << "tick " << c.tickCount << " + " << c.delay << " ms, " << c.advance << " ms later";
  }
}

// A deadline that has passed gives 0, not a negative number. Across the wrap the count goes on: 33
// ms less 20 leaves 13.
TEST(TimeStamp, MillisecondsUntilCountsWholeMillisecondsLeftRoundedUp) {
  struct Case {
    int64_t frequency;  // 0: millisecond mode
    uint32_t tickCount;
    int32_t delay;
    int64_t advance;
    int32_t expectedLeft;
  };
  const Case cases[] = {
      {1000, 0, 33, 10, 23},       {1000, 0, 33, 33, 0},  {1000, 0, 33, 50, 0},
      {3, 0, 1000, 0, 1000},       {3, 0, 100, 0, 0},  // a move below half a tick is no move
      {10'000'000, 0, 33, 32, 1},  {0, 1000, 33, 10, 23}, {0, 0xFFFFFFF0u, 33, 20, 13},  // past the wrap
      {0, 0xFFFFFFF0u, 33, 40, 0},
  };
  for (const Case& c : cases) {
    vmrtest::FakeClock clock(c.frequency, 0, c.tickCount);
    TimeStamp deadline;
    GetTimeStamp(&deadline);
    AddMilliseconds(&deadline, c.delay);
    clock.Advance(c.advance);
    EXPECT_EQ(MillisecondsUntil(deadline), c.expectedLeft)
        << c.frequency << " Hz, tick " << c.tickCount << " + " << c.delay << " ms, " << c.advance << " ms later";
  }
}

// The ticks include both sides of the signed 32-bit boundary, where a zero stamp compared as an
// ordinary difference would seem to lie ahead.
TEST(TimeStamp, MillisecondModeAlwaysReachesZero) {
  for (uint32_t tick : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    vmrtest::FakeClock clock(0, 0, tick);
    EXPECT_EQ(TimeStampReached(0), 1) << tick;
  }
}

TEST(TimeStamp, SteadyClockIsInstalledAgainWhenTheFakeClockGoes) {
  { vmrtest::FakeClock clock(1000, -1'000'000); }
  TimeStamp now;
  GetTimeStamp(&now);
  // The fake counter started far below zero, so a positive stamp shows that it is no longer the
  // one being read.
  EXPECT_GT(now, 0);
  TimeStamp past = now;
  AddMilliseconds(&past, -1);
  EXPECT_EQ(TimeStampReached(past), 1);
  TimeStamp future = now;
  // An hour ahead, so that even a very slow run cannot reach the stamp before the check.
  AddMilliseconds(&future, 3'600'000);
  EXPECT_EQ(TimeStampReached(future), 0);
}

}  // namespace time_stamp_test
