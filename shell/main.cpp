// Velmorand: program entry point.
#include <cstdio>

#include "platform/operation_record.h"
#include "shell/app/app_shell.h"
#include "shell/app/font_configuration.h"
#include "shell/app/thread_refusal.h"
#include "shell/app/vmr_app.h"

int main(int argc, char** argv) {
  // The user interface cannot run without threads of its own: a system that refuses them ends the start at
  // once, or later in the start when one of them is refused, with a message instead of waiting for ever.
  if (!ThreadCanBeMade()) {
    SayNoThreadToSpare();
    return 1;
  }
  WatchThreadRefusals();
  // The font configuration is read while the application connects to the display and the shell's start reads
  // ahead its splash picture; the font table waits for it.
  FontConfigurationReader fonts;
  CVMRApp app(argc, argv);
  QStringList arguments = QApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();
  AppShell shell;
  if (!shell.InitInstance(arguments)) return shell.exitCode();
  if (shell.options().listNeutralOperations) {
    // Once the program is up as a user meets it: what no owner installed.
    for (const NeutralOperationField& field : NeutralOperationFields())
      std::printf("%s\n", NeutralOperationFieldName(field).c_str());
    std::fflush(stdout);
    shell.ExitInstance();
    return 0;
  }
  if (shell.options().listUnhandledCommands) {
    // Once the program is up as a user meets it: the commands that would do nothing and say nothing.
    for (const QString& line : shell.UnhandledCommands()) std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    shell.ExitInstance();
    return 0;
  }
  const int result = QApplication::exec();
  shell.ExitInstance();
  return result;
}
