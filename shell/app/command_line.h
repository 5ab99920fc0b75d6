#pragma once
// The program's command line: switches (a "-" item, or a "/" item whose rest is exactly a switch name, since
// Linux paths begin with "/"), their values and the documents to open.
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdint>

class CommandLineInfoEx {
 public:
  // Parses the items after the program's name.
  void Parse(const QStringList& items);
  // One item: a switch is stored with the value "TRUE" and remembered; a plain item after a remembered switch
  // becomes its value, and when that switch takes a value the item ends there; otherwise it is a document.
  void ParseParam(const QString& item);
  // Whether a switch was given (names compared exactly), and its value.
  bool HasSwitch(const QString& name, QString* value = nullptr) const;
  // The switches that take a value: "t", "pref" and "f".
  static bool IsValuedSwitch(const QString& name);
  // The documents named on the command line, in order.
  const QStringList& files() const { return files_; }
  // Started for embedding or automation (which this program refuses).
  bool embedding() const { return embedding_; }

 private:
  QHash<QString, QString> switches_;
  QString lastSwitch_;
  QStringList files_;
  bool embedding_ = false;
};

// What the command line and the stored settings decide at start.
struct StartOptions {
  int maximizeApplication = 0;
  int maximizeDocuments = 1;
  QString preferencesPath;     // empty: the default file
  QString lastDocumentFolder;  // where the first file dialog starts; ends in "/" when set
  QString toolFolder;          // the chosen tool folder
  QStringList files;
  // "--list-neutral-operations": the program starts on its own (no hand-over to a running copy), prints the
  // operation fields still neutral and ends.
  bool listNeutralOperations = false;
  // "--list-unhandled-commands": the same start, then the command actions no folder registered and the dialog
  // kinds with no maker are printed, and the program ends.
  bool listUnhandledCommands = false;
  // Either listing: the program starts only to print.
  bool ListsOnly() const { return listNeutralOperations || listUnhandledCommands; }
};

// Applies the switches "ma", "md", "pref", "f", "t", "-list-neutral-operations" and "-list-unhandled-commands" to
// options that hold the stored
// settings; started maximised sets both maximise flags. An empty "f" is ignored.
void ApplyCommandLine(const CommandLineInfoEx& line, bool startedMaximized, StartOptions* options);

// The file of the program's stored settings: the company's folder, the program's name in it, in the user's
// settings folder.
QString ProgramSettingsPath();
// The program's stored settings. When the file is there but is no regular file (a pipe, a folder, a device),
// it is not opened: the settings start from their defaults and are kept only while the program runs, and
// the program says so once, on its error output (string kSettingsNotAFileText, the file's path for "%1").
QSettings ProgramSettings();
inline constexpr uint32_t kSettingsNotAFileText = 36912;

// The stored window settings in section "Settings": "1" gives 1, "0" gives 0, anything else (or nothing)
// the default.
int ReadSettingsFlag(const QString& name, int defaultValue);
void WriteSettingsFlag(const QString& name, int value);
