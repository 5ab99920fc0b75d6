/*
 * Watches key presses across the whole application and runs the command kind mapped to an
 * application key, consuming that press. The filter works from construction to destruction, so the
 * object must be created after the QApplication.
 */
#include "shell/app/app_command_keys.h"

#include <QApplication>
#include <QKeyEvent>

#include "interact/commands/command_slots.h"

namespace {

struct AppKey {
  int key;
  int command;
};
constexpr AppKey kAppKeys[] = {
    {Qt::Key_Help, 27},  {Qt::Key_Find, 28}, {Qt::Key_New, 29},     {Qt::Key_Open, 30},
    {Qt::Key_Close, 31}, {Qt::Key_Save, 32}, {Qt::Key_Printer, 33}, {Qt::Key_Undo, 34},
    {Qt::Key_Redo, 35},  {Qt::Key_Copy, 36}, {Qt::Key_Cut, 37},     {Qt::Key_Paste, 38},
};

}  // namespace

AppCommandKeys::AppCommandKeys() { qApp->installEventFilter(this); }

AppCommandKeys::~AppCommandKeys() {
  // The application may already be gone when this object is destroyed.
  if (qApp) qApp->removeEventFilter(this);
}

int AppCommandKeys::AppCommandOfKey(int key) {
  for (const AppKey& row : kAppKeys)
    if (row.key == key) return row.command;
  return 0;
}

bool AppCommandKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  // Other keys become command 0, which relies on MapAppCommand giving a negative kind for it.
  const int kind = MapAppCommand(AppCommandOfKey(static_cast<QKeyEvent*>(event)->key()));
  // Under a modal window the key is passed on, not swallowed, so the window can still use it.
  if (kind < 0 || QApplication::activeModalWidget()) return QObject::eventFilter(watched, event);
  // Taken at its first delivery, the key goes no further.
  ExecuteCommandKind(kind);
  return true;
}
