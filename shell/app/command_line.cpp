#include "shell/app/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "resources/string_table.h"

namespace {

// The switches of the program and the standard ones (compared without case) of the application framework.
const QStringList kProgramSwitches = {QStringLiteral("ma"), QStringLiteral("md"), QStringLiteral("pref"),
                                      QStringLiteral("f"), QStringLiteral("t")};
const QStringList kStandardSwitches = {
    QStringLiteral("embedding"), QStringLiteral("automation"), QStringLiteral("dde"),
    QStringLiteral("p"),         QStringLiteral("pt"),         QStringLiteral("register"),
    QStringLiteral("regserver"), QStringLiteral("unregister"), QStringLiteral("unregserver")};

bool IsStandardSwitch(const QString& name) { return kStandardSwitches.contains(name.toLower()); }

bool IsKnownSwitch(const QString& name) { return kProgramSwitches.contains(name) || IsStandardSwitch(name); }

}  // namespace

QString ProgramSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/TNX Technologies, Inc./Velmorand.conf");
}

QSettings ProgramSettings() {
  const QString path = ProgramSettingsPath();
  const QFileInfo file(path);
  if (!file.exists() || file.isFile()) return QSettings(path, QSettings::NativeFormat);
  // Reading a pipe or a device would wait for a writer, maybe for ever. The settings of this run start from
  // their defaults in a file of its own, which goes when the program ends; the user is told once.
  static const std::unique_ptr<QTemporaryDir> standIn = [&path] {
    const std::u16string_view text = FindResourceString(kSettingsNotAFileText);
    const QString said = QString::fromStdU16String(std::u16string(text)).arg(path);
    std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
    std::fflush(stderr);
    return std::make_unique<QTemporaryDir>();
  }();
  return QSettings(standIn->filePath(QStringLiteral("Velmorand.conf")), QSettings::NativeFormat);
}

void CommandLineInfoEx::Parse(const QStringList& items) {
  for (const QString& item : items) ParseParam(item);
}

void CommandLineInfoEx::ParseParam(const QString& item) {
  // "-" always marks a switch; "/" only when the rest is exactly a switch name ("/home/u/a.vmr" is a file).
  const bool isSwitch =
      item.size() > 1 && (item.startsWith(u'-') || (item.startsWith(u'/') && IsKnownSwitch(item.mid(1))));
  if (isSwitch) {
    const QString name = item.mid(1);
    switches_.insert(name, QStringLiteral("TRUE"));
    lastSwitch_ = name;
    const QString lower = name.toLower();
    if (lower == QStringLiteral("embedding") || lower == QStringLiteral("automation")) embedding_ = true;
    return;
  }
  if (!lastSwitch_.isEmpty()) {
    const QString name = lastSwitch_;
    switches_.insert(name, item);
    lastSwitch_.clear();
    if (IsValuedSwitch(name)) return;
  }
  files_.append(item);
}

bool CommandLineInfoEx::HasSwitch(const QString& name, QString* value) const {
  auto found = switches_.constFind(name);
  if (found == switches_.constEnd()) return false;
  if (value) *value = found.value();
  return true;
}

bool CommandLineInfoEx::IsValuedSwitch(const QString& name) {
  return name == QStringLiteral("t") || name == QStringLiteral("pref") || name == QStringLiteral("f");
}

void ApplyCommandLine(const CommandLineInfoEx& line, bool startedMaximized, StartOptions* options) {
  if (startedMaximized) {
    options->maximizeApplication = 1;
    options->maximizeDocuments = 1;
  } else if (line.HasSwitch(QStringLiteral("ma"))) {
    options->maximizeApplication = 1;
  }
  if (line.HasSwitch(QStringLiteral("md"))) options->maximizeDocuments = 1;
  QString value;
  if (line.HasSwitch(QStringLiteral("pref"), &value) && !value.isEmpty() && value != QStringLiteral("TRUE"))
    options->preferencesPath = QFileInfo(value).absoluteFilePath();
  if (line.HasSwitch(QStringLiteral("f"), &value) && !value.isEmpty() && value != QStringLiteral("TRUE")) {
    if (!value.endsWith(u'/')) value += u'/';
    options->lastDocumentFolder = value;
  }
  if (line.HasSwitch(QStringLiteral("t"), &value) && !value.isEmpty() && value != QStringLiteral("TRUE"))
    options->toolFolder = value;
  options->files = line.files();
  options->listNeutralOperations = line.HasSwitch(QStringLiteral("-list-neutral-operations"));
  options->listUnhandledCommands = line.HasSwitch(QStringLiteral("-list-unhandled-commands"));
}

int ReadSettingsFlag(const QString& name, int defaultValue) {
  const QString text = ProgramSettings().value(QStringLiteral("Settings/") + name).toString();
  if (text == QStringLiteral("1")) return 1;
  if (text == QStringLiteral("0")) return 0;
  return defaultValue;
}

void WriteSettingsFlag(const QString& name, int value) {
  QSettings settings = ProgramSettings();
  const QString key = QStringLiteral("Settings/") + name;
  const QString text = value ? QStringLiteral("1") : QStringLiteral("0");
  // A flag that already holds the value is left alone: the settings file is written (and flushed to the
  // disk) only when something in it changes.
  if (settings.value(key).toString() == text) return;
  settings.setValue(key, text);
}
