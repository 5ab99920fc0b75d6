/*
 * Walks a folder tree depth first with an explicit stack, so that control returns to the caller
 * after each entry. StartDirectoryWalk pushes the root, and each step handles the top level's next
 * name: it visits a file, pushes a folder or pops a finished level. When the stack runs empty the
 * state is freed, so the pointer is dead once a step returns 0.
 */
#include "foundation/directory_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "foundation/file_paths.h"

namespace {

bool ReadFolderNames(const std::u16string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(ToLocalPath(folder).c_str());
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

std::u16string AsFolder(std::u16string path) {
  if (path.empty()) return u"./";
  if (path.back() != u'/') path += u'/';
  return path;
}

bool IsOnStack(const DirectoryWalk& walk, const std::u16string& folder) {
  for (const DirectoryWalkLevel& level : walk.levels) {
    // Compares path text, which works because links were resolved first: a link in /a/b back to /a
    // yields /a/ again.
    if (level.folder == folder) return true;
  }
  return false;
}

void PushLevel(DirectoryWalk* walk, std::u16string folder) {
  DirectoryWalkLevel level;
  level.folder = std::move(folder);
  walk->levels.push_back(std::move(level));
}

int FinishWalk(DirectoryWalk* walk) {
  // Copied out first, because the callback runs after the walk is gone.
  DirectoryWalkDone onDone = walk->onDone;
  void* doneData = walk->doneData;
  delete walk;
  if (onDone) onDone(doneData);
  return 0;
}

// Visits the top level's next entry; false when the level has ended or its visitor asked to leave it.
bool VisitNextEntry(DirectoryWalk* walk) {
  DirectoryWalkLevel& level = walk->levels.back();
  if (!level.opened) {
    level.opened = true;
    if (!ReadFolderNames(level.folder, level.names)) return false;
  }
  if (level.next >= level.names.size()) return false;
  std::u16string name = FromLocalPath(level.names[level.next++]);
  std::u16string fullPath;
  struct stat info;
  // An entry that cannot be resolved or read is passed over and the folder goes on.
  if (!NormalizePath(fullPath, level.folder + name) || stat(ToLocalPath(fullPath).c_str(), &info) != 0) return true;
  if (S_ISDIR(info.st_mode)) {
    std::u16string folder = AsFolder(fullPath);
    // The root alone makes the size 1, so a maximum depth of 0 enters no subfolder and 1 enters
    // only the root's own.
    if (static_cast<int>(walk->levels.size()) <= walk->maxDepth && !IsOnStack(*walk, folder)) {
      PushLevel(walk, std::move(folder));
    }
    return true;
  }
  // For a link, fullPath is the target while name is still the link's own.
  return walk->visitFile(fullPath, name, static_cast<uint32_t>(info.st_mode), walk->visitData) != 0;
}

}  // namespace

int DirectoryWalker(int maxDepth, void* userData, DirectoryWalkVisitor visitor, DirectoryWalk** walk) {
  *walk = new (std::nothrow) DirectoryWalk;
  if (!*walk) return 0;
  (*walk)->maxDepth = maxDepth;
  (*walk)->visitFile = visitor;
  (*walk)->visitData = userData;
  return 1;
}

void StartDirectoryWalk(DirectoryWalk* walk, std::u16string_view folder) {
  std::u16string root(folder);
  std::u16string normalized;
  if (NormalizePath(normalized, root)) root = std::move(normalized);
  PushLevel(walk, AsFolder(std::move(root)));
}

int StepDirectoryWalk(DirectoryWalk* walk) {
  if (walk->levels.empty()) return FinishWalk(walk);
  if (VisitNextEntry(walk)) return 1;
  walk->levels.pop_back();
  return walk->levels.empty() ? FinishWalk(walk) : 1;
}
