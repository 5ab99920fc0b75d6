#pragma once
// The idle pump: one idle step of the engine, and a timer that keeps the event loop turning while idle work
// remains (the timer only wakes the loop; the work runs in the idle passes): every millisecond while work is
// due, else when the earliest timed task is due. Between the frames of an animation the loop sleeps.
#include <QTimer>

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

 private:
  QTimer timer_;
};
