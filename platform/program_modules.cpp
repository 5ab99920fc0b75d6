#include "platform/program_modules.h"

#include <QFileInfo>
#include <QLibrary>
#include <QString>

void* ProgramModuleEntry(const char* name, const char* entry) {
  // The running program's folder, with or without an application object.
  const QString folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
  // The library stays loaded when this object goes.
  QLibrary library(folder + QLatin1Char('/') + QLatin1String(name));
  return reinterpret_cast<void*>(library.resolve(entry));
}
