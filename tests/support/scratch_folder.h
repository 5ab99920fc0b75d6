#pragma once
// A temporary folder for tests that touch the file system, removed with everything in it at the end.
#include <sys/types.h>
#include <QTemporaryDir>
#include <string>

namespace vmrtest {

class ScratchFolder {
 public:
  ScratchFolder();
  // The folder's path (no trailing "/"), and the path of a name inside it.
  std::string Path() const;
  std::string PathOf(const std::string& relative) const;
  std::u16string WidePathOf(const std::string& relative) const;

  // Writes a file (making its folders) and optionally sets its mode; reads a whole file ("" when missing).
  void WriteFile(const std::string& relative, const std::string& content, mode_t mode = 0) const;
  std::string ReadFile(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;
  void MakeLink(const std::string& relative, const std::string& target) const;
  // The permission bits of a file, -1 when it is missing.
  int ModeOf(const std::string& relative) const;
  // The names directly inside a folder of the scratch folder, sorted.
  std::string ListNames(const std::string& relative = "") const;

 private:
  QTemporaryDir dir_;
};

}  // namespace vmrtest
