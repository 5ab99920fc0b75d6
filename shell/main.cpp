// Velmorand: program entry point.
#include "shell/app_shell.h"
#include "shell/vmr_app.h"

int main(int argc, char** argv) {
  CVMRApp app(argc, argv);
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  AppShell shell;
  if (!shell.InitInstance(arguments)) return shell.exitCode();
  const int result = QApplication::exec();
  shell.ExitInstance();
  return result;
}
