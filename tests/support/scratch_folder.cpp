/*
 * PathOf turns a name relative to the temporary folder into a full path, and the file operations
 * all go through it. The standard streams and POSIX calls take that path as bytes, while Qt's
 * classes take it decoded with QFile::decodeName.
 */
#include "tests/support/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <sstream>

namespace vmrtest {

ScratchFolder::ScratchFolder() { dir_.setAutoRemove(true); }

std::string ScratchFolder::Path() const { return QFile::encodeName(dir_.path()).toStdString(); }

std::string ScratchFolder::PathOf(const std::string& relative) const {
  return relative.empty() ? Path() : Path() + "/" + relative;
}

std::u16string ScratchFolder::WidePathOf(const std::string& relative) const {
  return QFile::decodeName(QByteArray::fromStdString(PathOf(relative))).toStdU16String();
}

void ScratchFolder::WriteFile(const std::string& relative, const std::string& content, mode_t mode) const {
  std::string path = PathOf(relative);
  // An ofstream makes no folders, so the parent comes first: for "a/b.txt" this makes "a".
  QDir().mkpath(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  // The stream above is a temporary, so the content is written and closed before the mode can take
  // away write permission. Mode 0 means "leave as created".
  if (mode != 0) chmod(path.c_str(), mode);
}

std::string ScratchFolder::ReadFile(const std::string& relative) const {
  std::ifstream in(PathOf(relative), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void ScratchFolder::MakeFolder(const std::string& relative) const {
  QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(PathOf(relative))));
}

void ScratchFolder::MakeLink(const std::string& relative, const std::string& target) const {
  // The target is stored as given: a relative one is resolved from the link's own folder.
  if (symlink(target.c_str(), PathOf(relative).c_str()) != 0) ADD_FAILURE() << "cannot make link " << relative;
}

int ScratchFolder::ModeOf(const std::string& relative) const {
  struct stat info;
  // stat follows links, so a link reports its target's mode.
  if (stat(PathOf(relative).c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

std::string ScratchFolder::ListNames(const std::string& relative) const {
  // Hidden adds dot files, and System adds broken links.
  QStringList names = QDir(QFile::decodeName(QByteArray::fromStdString(PathOf(relative))))
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  return names.join(u' ').toStdString();
}

}  // namespace vmrtest
