#include "shell/app/quit_on_expose.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class ExposeWatcher : public QObject {
 public:
  ExposeWatcher(QObject* parent, std::function<void()> call) : QObject(parent), call_(std::move(call)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, parent(), std::move(call_));
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> call_;
};

}  // namespace

void AfterFirstExpose(QWidget* window, std::function<void()> call) {
  window->winId();  // makes the native window, which receives the expose
  window->windowHandle()->installEventFilter(new ExposeWatcher(window, std::move(call)));
}

void QuitOnFirstExposeWhenAsked(QWidget* window) {
  if (!qEnvironmentVariableIsSet("VMR_QUIT_ON_EXPOSE")) return;
  AfterFirstExpose(window, [] { QCoreApplication::quit(); });
}
