/*
 * Keeps the list of recent documents in paths_ and mirrors it in the program's settings. ReadList
 * fills the list; Add and Remove change it and write it out at once. The menu texts are built from
 * it by zero-based index, with an empty string outside the list.
 */
#include "shell/app/recent_files.h"

#include <QDir>
#include <QFileInfo>

#include "shell/app/command_line.h"

namespace {

const QString kSection = QStringLiteral("Recent File List");

// Index 0 is stored as "Recent File List/File1".
QString KeyOf(int index) { return kSection + QStringLiteral("/File") + QString::number(index + 1); }

}  // namespace

void RecentFileList::ReadList() {
  paths_.clear();
  QSettings settings = ProgramSettings();
  for (int i = 0; i < kRecentFileCount; ++i) {
    const QString path = settings.value(KeyOf(i)).toString();
    // Gaps close up: with just File1 and File3 stored, they become entries 0 and 1.
    if (!path.isEmpty() && !paths_.contains(path)) paths_.append(path);
  }
}

void RecentFileList::WriteList() const {
  QSettings settings = ProgramSettings();
  for (int i = 0; i < kRecentFileCount; ++i) {
    if (i < paths_.size()) {
      settings.setValue(KeyOf(i), paths_[i]);
    } else {
      // Without this, a removed entry would come back at the next ReadList.
      settings.remove(KeyOf(i));
    }
  }
}

void RecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  // One spelling per file lets removeAll find the earlier entry.
  const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  paths_.removeAll(full);
  paths_.prepend(full);
  while (paths_.size() > kRecentFileCount) paths_.removeLast();
  WriteList();
}

void RecentFileList::Remove(int index) {
  if (index < 0 || index >= paths_.size()) return;
  paths_.removeAt(index);
  WriteList();
}

QString RecentFileList::MenuText(int index) const {
  if (index < 0 || index >= paths_.size()) return {};
  // The file's name says which document it is; two of the same name show their whole paths.
  const QString name = QFileInfo(paths_[index]).fileName();
  int sameName = 0;
  for (const QString& other : paths_) sameName += QFileInfo(other).fileName() == name ? 1 : 0;
  QString shown = sameName > 1 ? MenuPrompt(index) : name;
  shown.replace(u'&', QStringLiteral("&&"));
  // The name goes in last, so a "%1" within it is not replaced.
  return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

QString RecentFileList::MenuPrompt(int index) const {
  if (index < 0 || index >= paths_.size()) return {};
  return QDir::toNativeSeparators(paths_[index]);
}
