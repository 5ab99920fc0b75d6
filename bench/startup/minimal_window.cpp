// The yardstick of the start-up bench: a Qt-only main window as a plain program would show it, with what
// any such window draws: a menu bar of eight titled menus, each holding a few commands, and a status bar with
// a message; its centre is empty. (A menu bar reads its style's extension-button bitmap as it is made, which
// loads Qt's image format plugins: the program's menu bar does the same.) With VMR_QUIT_ON_EXPOSE set it ends
// when the window is first exposed, as velmorand does. Started with --empty it shows an empty main window
// alone, without menus or status bar.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "shell/app/quit_on_expose.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  const bool empty = argc > 1 && QByteArray(argv[1]) == "--empty";
  for (const char* title : {"File", "Edit", "View", "Insert", "Format", "Tools", "Window", "Help"}) {
    if (empty) break;
    QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
    for (const char* command : {"New", "Open...", "Close", "Properties..."})
      menu->addAction(QString::fromLatin1(command));
  }
  if (!empty) window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.resize(1024, 768);
  window.show();
  QuitOnFirstExposeWhenAsked(&window);
  return QApplication::exec();
}
