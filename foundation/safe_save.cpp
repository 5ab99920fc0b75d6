#include "foundation/safe_save.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/file_paths.h"
#include "foundation/stream_handles.h"

namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The mode a file created now gets: read and write for all, less the process's file-creation mask.
mode_t NormalFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Makes a finished rename durable; a folder that cannot be flushed does not undo the save.
void FlushFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

ResultCode MakeSafeSaveTempName(std::u16string_view targetPath, std::u16string& tempPath) {
  std::string target = ToLocalPath(targetPath);
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if ((info.st_mode & kAnyWriteBit) == 0) return kResultAccessDenied;
    if (access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      return kResultAccessDenied;
    }
  }
  std::string pattern = FolderOf(target) + "tmpXXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return kResultAccessDenied;
  close(fd);
  tempPath = FromLocalPath(pattern);
  return kResultOk;
}

ResultCode ReplaceWithSavedFile(std::u16string_view targetPath, std::u16string_view tempPath) {
  std::string target = ToLocalPath(targetPath);
  std::string temp = ToLocalPath(tempPath);
  mode_t mode;
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = NormalFileMode();
  } else {
    return kResultAccessDenied;
  }
  int fd = open(temp.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return kResultAccessDenied;
  bool ok = fsync(fd) == 0 && fchmod(fd, mode) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temp.c_str(), target.c_str()) != 0) return kResultAccessDenied;
  FlushFolder(FolderOf(target));
  return kResultOk;
}

ResultCode SaveFileSafely(std::u16string_view targetPath, SafeSaveWriter writer, void* userData) {
  std::u16string tempPath;
  ResultCode result = MakeSafeSaveTempName(targetPath, tempPath);
  if (IsFailure(result)) return result;
  AccumulateResult(result, writer(tempPath, userData));
  if (!IsFailure(result)) AccumulateResult(result, ReplaceWithSavedFile(targetPath, tempPath));
  if (IsFailure(result)) unlink(ToLocalPath(tempPath).c_str());
  return result;
}
