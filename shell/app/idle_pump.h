#pragma once
// The idle pump: one idle step of the engine, and a timer that keeps the event loop turning while idle work
// remains (the timer only wakes the loop; the work runs in the idle passes): every millisecond while work is
// due, else when the earliest timed task is due. Between the frames of an animation the loop sleeps.
#include <QTimer>

#include <cstdint>

// Why the pump's timer woke the loop: an untimed idle task waited, the earliest timed task was due within the
// timer's millisecond, or nothing was due (a wake without cause: the loop turned for nothing).
enum class PumpWakeCause { kUntimedTask, kTimedTaskDue, kNone };

// The timer's wakes so far, by cause.
struct PumpWakeCounts {
  int untimedTask = 0;
  int timedTaskDue = 0;
  int withoutCause = 0;
};

// Idle work is due within the given milliseconds: an untimed task waits, or the earliest timed task's deadline
// is that close (0: reached).
bool IdleWorkDueWithin(int32_t milliseconds);

class IdlePump {
 public:
  IdlePump();
  // Runs the idle step (run: with the content-bounds check). No work left: the timer stops, 0. Otherwise the
  // timer runs; while the earliest timed idle task is not yet due the answer is 0 and the timer waits until
  // its deadline (the loop sleeps until then), else the timer ticks every millisecond and the answer is the
  // step's.
  int PumpIdle(int run);
  bool timerActive() const { return timer_.isActive(); }
  QTimer* timer() { return &timer_; }
  const PumpWakeCounts& wakes() const { return wakes_; }
  int wakesWithoutCause() const { return wakes_.withoutCause; }

 private:
  // What was due when the timer woke the loop.
  static PumpWakeCause WakeCause();

  QTimer timer_;
  PumpWakeCounts wakes_;
};
