/*
 * A repeating timer drives the host's idle step between Start and Stop.
 */
#include "dialogs/windows/modal_idle_tick.h"

#include "foundation/host_services.h"
#include "platform/time_stamp.h"

ModalIdleTick::ModalIdleTick() {
  timer_.setInterval(kIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

ModalIdleTick::~ModalIdleTick() { timer_.stop(); }

void ModalIdleTick::Start() {
  // A skip left from an earlier run would swallow this run's first tick.
  skipNext_ = false;
  timer_.start();
}

void ModalIdleTick::Stop() { timer_.stop(); }

void ModalIdleTick::Tick() {
  ++ticks_;
  if (skipNext_) {
    skipNext_ = false;
    return;
  }
  if (Host().IsIdleSuspended()) return;
  const uint32_t start = GetTickCount();
  ++steps_;
  Host().RunIdleStep(0);
  // Unsigned subtraction survives a counter wrap; 25 ms skips one tick, exactly 20 none.
  if (GetTickCount() - start > uint32_t(kIntervalMs)) skipNext_ = true;
}
