/*
 * Runs directory walks over scratch folders and checks which files are visited, in what order, and
 * that completion is reported once. WalkAll creates a walk, attaches the completion callback,
 * starts it and steps until a step answers 0. The callbacks reach the test through a WalkRecord
 * passed as user data, which collects the paths and also tells RecordFile where to answer 0.
 */
#include "foundation/directory_walk.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <set>

#include "foundation/file_paths.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/support.h"

namespace directory_walk_test {

using vmrtest::ScratchFolder;

struct WalkRecord {
  std::u16string root;                  // prefix cut from the full paths
  std::vector<std::string> files;       // full paths below the root, in visiting order
  std::set<std::string> leaveFolderAt;  // names whose visit returns 0
  int completions = 0;
};

int RecordFile(const std::u16string& fullPath, const std::u16string& fileName, uint32_t attributes, void* userData) {
  // The record must have its root filled in before the first step, because the prefix check and
  // the substr below depend on it.
  auto* record = static_cast<WalkRecord*>(userData);
  EXPECT_TRUE(S_ISREG(attributes));
  EXPECT_EQ(fullPath.rfind(record->root, 0), 0u) << vmrtest::Utf8(fullPath);
  record->files.push_back(vmrtest::Utf8(fullPath.substr(record->root.size())));
  return record->leaveFolderAt.count(vmrtest::Utf8(fileName)) ? 0 : 1;
}

void RecordCompletion(void* userData) { ++static_cast<WalkRecord*>(userData)->completions; }

// Walks the scratch folder to its end, counting the steps that went on.
int WalkAll(const ScratchFolder& folder, int maxDepth, WalkRecord& record) {
  // Visited paths arrive with links resolved, so the root is normalized the same way; otherwise a
  // scratch folder reached through a link would not match as a prefix.
  EXPECT_EQ(NormalizePath(record.root, folder.WidePathOf("")), 1);
  DirectoryWalk* walk = nullptr;
  EXPECT_EQ(DirectoryWalker(maxDepth, &record, RecordFile, &walk), 1);
  walk->onDone = RecordCompletion;
  walk->doneData = &record;
  StartDirectoryWalk(walk, folder.WidePathOf(""));
  int steps = 0;
  while (StepDirectoryWalk(walk)) {
    ++steps;
    EXPECT_LT(steps, 10000) << "walk does not end";
    // Breaks off after the failed expectation, so an endless walk ends as a test failure and not
    // as a hang.
    if (steps >= 10000) break;
  }
  return steps;
}

TEST(DirectoryWalk, VisitsFilesDepthFirstWithoutEnteringLinkLoopsOrGoingTooDeep) {
  ScratchFolder folder;
  folder.WriteFile("a.vmr", "");
  folder.WriteFile("tools/b.vmr", "");
  folder.MakeLink("tools/back", "..");         // back to the root: already on the stack
  folder.MakeLink("tools/self", ".");          // the folder itself
  folder.MakeLink("tools/c.vmr", "../a.vmr");  // a link to a file is visited at its target
  folder.WriteFile("d1/d2/d3/d4/d5/five.vmr", "");
  folder.WriteFile("d1/d2/d3/d4/d5/d6/six.vmr", "");
  WalkRecord record;
  WalkAll(folder, 5, record);
  // With a maximum depth of 5, d5 is still entered and d6 is not. The second /a.vmr comes from
  // tools/c.vmr, reported under its target's path.
  EXPECT_EQ(record.files, (std::vector<std::string>{"/a.vmr", "/d1/d2/d3/d4/d5/five.vmr", "/tools/b.vmr", "/a.vmr"}));
  EXPECT_EQ(record.completions, 1);
}

TEST(DirectoryWalk, VisitorReturningZeroLeavesOnlyItsFolder) {
  ScratchFolder folder;
  folder.WriteFile("sub/a_stop.vmr", "");
  folder.WriteFile("sub/b.vmr", "");
  folder.WriteFile("z.vmr", "");
  WalkRecord record;
  record.leaveFolderAt = {"a_stop.vmr"};
  WalkAll(folder, 5, record);
  EXPECT_EQ(record.files, (std::vector<std::string>{"/sub/a_stop.vmr", "/z.vmr"}));
  EXPECT_EQ(record.completions, 1);

  WalkRecord atRoot;
  atRoot.leaveFolderAt = {"z.vmr"};
  folder.WriteFile("zz.vmr", "");
  WalkAll(folder, 5, atRoot);
  // The 0 for z.vmr leaves the root itself, so zz.vmr goes unvisited and the walk ends.
  EXPECT_EQ(atRoot.files, (std::vector<std::string>{"/sub/a_stop.vmr", "/sub/b.vmr", "/z.vmr"}));
  EXPECT_EQ(atRoot.completions, 1);
}

TEST(DirectoryWalk, MissingFolderEndsAtTheFirstStep) {
  ScratchFolder folder;
  WalkRecord record;
  DirectoryWalk* walk = nullptr;
  ASSERT_EQ(DirectoryWalker(5, &record, RecordFile, &walk), 1);
  walk->onDone = RecordCompletion;
  walk->doneData = &record;
  StartDirectoryWalk(walk, folder.WidePathOf("missing"));
  // The walk fails to open its folder, yet the completion callback still has to run.
  EXPECT_EQ(StepDirectoryWalk(walk), 0);
  EXPECT_EQ(record.completions, 1);
  EXPECT_TRUE(record.files.empty());
}

}  // namespace directory_walk_test
