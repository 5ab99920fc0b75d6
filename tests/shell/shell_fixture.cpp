#include "tests/shell/shell_fixture.h"

#include "foundation/engine_memory.h"
#include "storage/preferences_file.h"

namespace vmrtest {

ShellTest::ShellTest() : keepHome_(qgetenv("HOME")) {
  qputenv("HOME", QByteArray::fromStdString(home_.Path()));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home_.PathOf("config")));
  keepPreferencesPath_ = SetPreferencesFilePath(home_.WidePathOf("prefs/Velmorand 5 Preferences.dat"));
}

ShellTest::~ShellTest() {
  SetEngineHeapFailures(0, 0);
  SetPreferencesFilePath(keepPreferencesPath_);
  qputenv("HOME", keepHome_);
}

}  // namespace vmrtest
