// Velmorand: program entry point.
#include <QApplication>

#include "foundation/time_stamp.h"
#include "model/next_random.h"
#include "shell/document_window.h"
#include "storage/engine_start.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("TNX Technologies, Inc."));
  QApplication::setApplicationName(QStringLiteral("Velmorand"));
  if (!StartEngine()) return 1;

  int result = 0;
  {
    // The random state starts from the tick count when the main window is made.
    SetRandomSeed(static_cast<uint32_t>(GetTickCount()));
    DocumentWindow window;
    window.show();
    result = QApplication::exec();
  }
  ShutDownEngine();
  return result;
}
