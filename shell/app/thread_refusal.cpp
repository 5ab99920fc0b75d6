/*
 * Finds out by trial whether a thread can be made and, while the watch is on, stands between Qt
 * and the previous message handler: a refused thread ends the process, other messages pass
 * through.
 */
#include "shell/app/thread_refusal.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "resources/string_table.h"

namespace {

QtMessageHandler previousHandler = nullptr;
bool watching = false;

// Qt's report of a thread it could not start.
bool IsThreadRefusal(const QString& message) {
  return message.startsWith(QLatin1String("QThread::start: Thread creation error"));
}

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsThreadRefusal(message)) {
    SayNoThreadToSpare();
    // _Exit runs no destructors or exit handlers, which could wait on other threads;
    // SayNoThreadToSpare has flushed the text already.
    std::_Exit(1);
  }
  if (previousHandler) {
    previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

bool ThreadCanBeMade() {
  try {
    // Joined at once, since destroying a joinable std::thread terminates the program.
    std::thread([] {}).join();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void SayNoThreadToSpare() {
  const QString text = QString::fromStdU16String(std::u16string(FindResourceString(kNoThreadText)));
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

void WatchThreadRefusals() {
  // Installing twice would make WatchMessages its own previous handler, and passing a message on
  // would recurse without end.
  if (watching) return;
  previousHandler = qInstallMessageHandler(WatchMessages);
  watching = true;
}

void EndThreadRefusalWatch() {
  if (!watching) return;
  qInstallMessageHandler(previousHandler);
  previousHandler = nullptr;
  watching = false;
}
