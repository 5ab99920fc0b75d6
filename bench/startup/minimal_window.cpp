// The yardstick of the start-up bench: a program that shows an empty main window and nothing else. With
// VMR_QUIT_ON_EXPOSE set it ends when the window is first exposed, as velmorand does.
#include <QApplication>
#include <QMainWindow>

#include "shell/quit_on_expose.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.resize(1024, 768);
  window.show();
  QuitOnFirstExposeWhenAsked(&window);
  return QApplication::exec();
}
