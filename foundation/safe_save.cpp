#include "foundation/safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/file_paths.h"
#include "foundation/stream_handles.h"

namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr char kTempMarker[] = ".vmrsave-";
constexpr char kTempUnique[] = "XXXXXX";
// A leftover younger than this may still belong to a save whose writer's number was taken over by another
// process; it stays.
constexpr time_t kLeftoverAge = 60;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The file a save to path writes: path itself, or the file its symbolic link leads to (through any chain of
// links), so that the link stays and its file gets the new content. False for a link that leads nowhere.
bool ResolveSaveTarget(const std::string& path, std::string& file) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    file = path;
    return true;
  }
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return false;
  file = resolved.get();
  return true;
}

// The start of every temporary name of a target: a dot, the target's name (shortened at a character
// boundary so that the whole name fits the file system's limit) and the marker.
std::string TempNamePrefix(const std::string& targetName) {
  constexpr size_t kSuffixRoom = sizeof(kTempMarker) - 1 + 10 + 1 + sizeof(kTempUnique) - 1;  // pid, '-'
  size_t room = NAME_MAX - 1 - kSuffixRoom;
  size_t keep = targetName.size();
  if (keep > room) {
    keep = room;
    while (keep > 0 && (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string prefix(1, '.');
  prefix.append(targetName, 0, keep).append(kTempMarker);
  return prefix;
}

// True when name is "<prefix><pid>-<unique>" and no process with that number runs.
bool WriterIsGone(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  pid_t pid = 0;
  auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc() || end == first || pid <= 0 || end == last || *end != '-' ||
      static_cast<size_t>(last - end - 1) != sizeof(kTempUnique) - 1) {
    return false;
  }
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files that saves of the same target left behind when their process ended in the
// middle: the writer's process no longer runs and the file has not changed for a minute.
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  time_t now = std::time(nullptr);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!WriterIsGone(name, prefix)) continue;
    struct stat info;
    if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime >= kLeftoverAge) unlinkat(dirfd(dir), name.c_str(), 0);
  }
  closedir(dir);
}

}  // namespace

ResultCode MakeSafeSaveTempName(std::u16string_view targetPath, std::u16string& tempPath) {
  std::string target;
  if (!ResolveSaveTarget(ToLocalPath(targetPath), target)) return kResultAccessDenied;
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if ((info.st_mode & kAnyWriteBit) == 0) return kResultAccessDenied;
    if (access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      return kResultAccessDenied;
    }
  }
  std::string folder = FolderOf(target);
  std::string prefix = TempNamePrefix(NameOf(target));
  RemoveLeftovers(folder, prefix);
  std::string pattern = folder + prefix + std::to_string(getpid()) + "-" + kTempUnique;
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return kResultAccessDenied;
  close(fd);
  tempPath = FromLocalPath(pattern);
  return kResultOk;
}

ResultCode ReplaceWithSavedFile(std::u16string_view targetPath, std::u16string_view tempPath) {
  std::string target;
  if (!ResolveSaveTarget(ToLocalPath(targetPath), target)) return kResultAccessDenied;
  std::string temp = ToLocalPath(tempPath);
  bool existed = false;
  mode_t mode;
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    existed = true;
    mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = NormalFileMode();
  } else {
    return kResultAccessDenied;
  }
  int fd = open(temp.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return kResultAccessDenied;
  bool ok = fsync(fd) == 0;
  // The target's owner and group where the process may give them; otherwise the file stays the saver's.
  // Giving them away can clear the set-id bits, so the mode follows.
  if (ok && existed && fchown(fd, info.st_uid, info.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), info.st_gid);
  ok = ok && fchmod(fd, mode) == 0;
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
