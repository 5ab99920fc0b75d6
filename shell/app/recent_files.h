#pragma once
// The recently used documents: at most four paths, the latest first, kept in the program's settings
// (section "Recent File List", values "File1" to "File4") and shown in the File menu while no document is
// open.
#include <QString>
#include <QStringList>

// The command ids of the recent-file items.
constexpr int kCommandRecentFileFirst = 57616;
constexpr int kRecentFileCount = 4;

class RecentFileList {
 public:
  // Reads the stored list; entries that are empty are skipped.
  void ReadList();
  void WriteList() const;
  // Puts a path at the front (a path already listed moves there); the oldest falls off. Written at once.
  void Add(const QString& path);
  // Takes entry index out of the list. Written at once.
  void Remove(int index);
  const QStringList& paths() const { return paths_; }
  // The item text of entry index: "&n " and the file's name (its whole path when another entry has the same
  // name), its "&" doubled.
  QString MenuText(int index) const;
  // The item's prompt on the status line: the whole path.
  QString MenuPrompt(int index) const;

 private:
  QStringList paths_;
};
