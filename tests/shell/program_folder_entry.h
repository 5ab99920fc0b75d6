#pragma once
// A folder beside the test program (where the program looks for its support files and help), made for a test
// and removed after it.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

namespace vmrtest {

class ProgramFolderEntry {
 public:
  explicit ProgramFolderEntry(const QString& name)
      : path_(QDir(QCoreApplication::applicationDirPath()).filePath(name)) {
    made_ = !QDir(path_).exists() && QDir().mkpath(path_);
  }
  ~ProgramFolderEntry() {
    if (made_) QDir(path_).removeRecursively();
  }
  ProgramFolderEntry(const ProgramFolderEntry&) = delete;
  ProgramFolderEntry& operator=(const ProgramFolderEntry&) = delete;
  // Whether the folder was made by this entry (it did not exist before).
  bool made() const { return made_; }
  const QString& path() const { return path_; }
  bool Write(const QString& name, const QByteArray& bytes) const {
    QFile file(QDir(path_).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  }
  // Copies a file into the folder under the name.
  bool CopyIn(const QString& source, const QString& name) const {
    return QFile::copy(source, QDir(path_).filePath(name));
  }

 private:
  QString path_;
  bool made_ = false;
};

}  // namespace vmrtest
