#include "shell/app/quit_on_expose.h"

#include <time.h>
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

constexpr char kStagesPending[] = "vmrStagesPending";

// Writes the monotonic clock's reading into the file the environment variable names, if any; with
// processor, the process's processor time as well (nanoseconds), after a space.
void Stamp(const char* variable, bool processor = false) {
  const QString stamp = qEnvironmentVariable(variable);
  if (stamp.isEmpty()) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  QByteArray text = QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  if (processor) {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    text += ' ' + QByteArray::number(qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec);
  }
  QFile file(stamp);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
}

void StampAndQuit() {
  Stamp("VMR_QUIT_STAMP");
  QCoreApplication::quit();
}

// Watches a widget's paints, each looked at from the event loop after it was handled: the first is the
// widget's first answer; the first that leaves no stage pending ends the program.
class FullPaintWatcher : public QObject {
 public:
  explicit FullPaintWatcher(QWidget* widget) : QObject(widget), widget_(widget) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) QTimer::singleShot(0, this, [this] { AfterPaint(); });
    return false;
  }

 private:
  void AfterPaint() {
    if (done_) return;
    if (!answered_) {
      answered_ = true;
      Stamp("VMR_FIRST_ANSWER_STAMP", true);
    }
    if (widget_->property(kStagesPending).toBool()) return;
    done_ = true;
    widget_->removeEventFilter(this);
    StampAndQuit();
  }

  QWidget* widget_;
  bool answered_ = false;
  bool done_ = false;
};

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
  widget->installEventFilter(new FullPaintWatcher(widget));
}

void SetStagesPending(QWidget* widget, bool pending) {
  if (widget) widget->setProperty(kStagesPending, pending);
}
