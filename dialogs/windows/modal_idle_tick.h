#pragma once
// The idle step under a modal loop (a dialog, a menu button's command or menu): a 20 ms timer runs the
// host's idle step, so that animation goes on, unless a message box holds idle work back; a tick that ran
// longer than its interval skips the next one.
#include <QTimer>

class ModalIdleTick {
 public:
  static constexpr int kIntervalMs = 20;

  ModalIdleTick();
  ~ModalIdleTick();
  ModalIdleTick(const ModalIdleTick&) = delete;
  ModalIdleTick& operator=(const ModalIdleTick&) = delete;

  void Start();
  void Stop();
  bool running() const { return timer_.isActive(); }
  // Ticks so far, and the idle steps they ran.
  int ticks() const { return ticks_; }
  int steps() const { return steps_; }

 private:
  void Tick();

  QTimer timer_;
  bool skipNext_ = false;
  int ticks_ = 0;
  int steps_ = 0;
};
