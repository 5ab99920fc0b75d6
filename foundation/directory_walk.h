#pragma once
// A step-wise walk of a folder tree, one entry per step, so that a long scan can run at idle time.
// Symbolic links are followed; a folder that is already on the walk's stack (a link loop) is not entered
// again, and the walk goes at most the maximum depth below the starting folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Called for every file: its normalised full path, its name in the folder, its mode bits (st_mode) and the
// walk's user data. Returns non-zero to go on with the folder, 0 to leave the folder.
using DirectoryWalkVisitor = int (*)(const std::u16string& fullPath, const std::u16string& fileName,
                                     uint32_t attributes, void* userData);
// Called once when the walk has ended, after the walk state was freed.
using DirectoryWalkDone = void (*)(void* userData);

struct DirectoryWalkLevel {
  std::u16string folder;           // ends with "/"
  bool opened = false;             // the folder's entries have been read
  std::vector<std::string> names;  // its entries in name order, "." and ".." left out
  size_t next = 0;                 // the next entry to visit
};

struct DirectoryWalk {
  int maxDepth = 0;
  std::vector<DirectoryWalkLevel> levels;  // the stack; levels.size() - 1 is the top level, empty when done
  DirectoryWalkVisitor visitFile = nullptr;
  void* visitData = nullptr;
  DirectoryWalkDone onDone = nullptr;  // set by the caller when it wants to hear of the end
  void* doneData = nullptr;
};

// Makes a walk state; 1, or 0 when memory is short.
int DirectoryWalker(int maxDepth, void* userData, DirectoryWalkVisitor visitor, DirectoryWalk** walk);
// Pushes the (normalised) folder as the walk's root.
void StartDirectoryWalk(DirectoryWalk* walk, std::u16string_view folder);
// Visits one entry. 1 while the walk goes on; 0 when it has finished: the state is then freed and the
// completion callback has run.
int StepDirectoryWalk(DirectoryWalk* walk);
