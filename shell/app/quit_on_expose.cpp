#include "shell/app/quit_on_expose.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>

namespace {

// Watches one object for the first event of a type (an expose that leaves the window exposed, or a paint),
// then runs the call from the event loop, after the event has been handled.
class FirstEventWatcher : public QObject {
 public:
  FirstEventWatcher(QObject* parent, QEvent::Type type, std::function<void()> call)
      : QObject(parent), type_(type), call_(std::move(call)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != type_) return false;
    if (type_ == QEvent::Expose && !static_cast<QWindow*>(watched)->isExposed()) return false;
    watched->removeEventFilter(this);
    QTimer::singleShot(0, parent(), std::move(call_));
    deleteLater();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> call_;
};

void StampAndQuit() {
  const QString stamp = qEnvironmentVariable("VMR_QUIT_STAMP");
  if (!stamp.isEmpty()) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    QFile file(stamp);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      file.write(QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())));
  }
  QCoreApplication::quit();
}

}  // namespace

void AfterFirstExpose(QWidget* window, std::function<void()> call) {
  window->winId();  // makes the native window, which receives the expose
  window->windowHandle()->installEventFilter(new FirstEventWatcher(window, QEvent::Expose, std::move(call)));
}

void QuitOnFirstExposeWhenAsked(QWidget* window) {
  if (!qEnvironmentVariableIsSet("VMR_QUIT_ON_EXPOSE")) return;
  AfterFirstExpose(window, StampAndQuit);
}

void QuitOnFirstPaintWhenAsked(QWidget* widget) {
  if (!qEnvironmentVariableIsSet("VMR_QUIT_ON_EXPOSE")) return;
  widget->installEventFilter(new FirstEventWatcher(widget, QEvent::Paint, StampAndQuit));
}
