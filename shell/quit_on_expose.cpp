/*
 * Ends the program at the window's first expose: an event filter on the native window posts a quit
 * to the event loop, then takes itself off.
 */
#include "shell/quit_on_expose.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class ExposeWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      // The quit runs from the event loop, once this expose has been delivered.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      watched->removeEventFilter(this);
    }
    return false;
  }
};

}  // namespace

void QuitOnFirstExposeWhenAsked(QWidget* window) {
  if (!qEnvironmentVariableIsSet("VMR_QUIT_ON_EXPOSE")) return;
  window->winId();  // makes the native window, which receives the expose
  window->windowHandle()->installEventFilter(new ExposeWatcher(window));
}
