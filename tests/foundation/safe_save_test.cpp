/*
 * Tests that a save through a temporary file either replaces the target completely or leaves it as
 * it was. SaveFileSafely is given a callback and a TestWriter behind a void pointer; the callback
 * writes to the temporary path and can be told to stop early with an error. A table of cases then
 * checks the result code, the target's content and mode, and that no temporary file stays behind.
 * The two steps, making the temporary file and putting it in place, are also called on their own.
 */
#include "foundation/safe_save.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <cstdio>

#include "foundation/file_paths.h"
#include "tests/support/scratch_folder.h"

namespace safe_save_test {

using vmrtest::ScratchFolder;
using namespace std::string_literals;

// Writes its content to the temporary file; with failAt set it stops after that many bytes and reports the
// given failure, as a writer whose disk fills up would.
struct TestWriter {
  std::string content;
  // npos is larger than a string's size, so by default the content is written in full.
  size_t failAt = std::string::npos;
  ResultCode failure = 0;
  int calls = 0;
};

ResultCode WriteTestContent(const std::u16string& tempPath, void* userData) {
  auto* writer = static_cast<TestWriter*>(userData);
  ++writer->calls;
  FILE* file = std::fopen(ToLocalPath(tempPath).c_str(), "wb");
  if (!file) return 22;
  size_t count = std::min(writer->content.size(), writer->failAt);
  std::fwrite(writer->content.data(), 1, count, file);
  std::fclose(file);
  // With 4,096 bytes and failAt 2,048, half the content lands in the file and the case's code 27
  // is returned; a complete write returns 0.
  return count < writer->content.size() ? writer->failure : 0;
}

// umask cannot read the mask without setting one, so it is set to 0 and put straight back. A mask
// of 022 gives 0666 & ~022 = 0644.
int NormalMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

TEST(SafeSave, SavingLeavesOnlyTheTargetWithTheRightContentAndMode) {
  // The s suffix keeps the text after the zero byte, where a plain literal would end.
  const std::string old = "the old document\0with a zero byte"s;
  enum Existing { kNothing, kFile, kFolder };
  struct Case {
    const char* name;
    Existing existing;
    std::string oldContent;
    int oldMode;
    TestWriter writer;
    ResultCode result;
    int calls;             // -1: not checked
    const char* readPath;  // the file read afterwards
    std::string content;   // its content
    int mode;              // of doc.vmr afterwards; -1: the normal mode, 0: not checked
  } cases[] = {
      {"a new document gets the normal mode", kNothing, "", 0, {"new sketch"}, 0, 1, "doc.vmr", "new sketch", -1},
      {"a replaced document keeps its mode",
       kFile,
       "old content that is longer",
       0640,
       {"new"},
       0,
       1,
       "doc.vmr",
       "new",
       0640},
      {"a target without write bits is refused before anything is written",
       kFile,
       "old",
       0444,
       {"new"},
       22,
       0,
       "doc.vmr",
       "old",
       0444},
      {"a writer failing half way leaves the old file intact",
       kFile,
       old,
       0600,
       {std::string(4096, 'x'), 2048, 27},
       27,
       1,
       "doc.vmr",
       old,
       0600},
      {"a target that cannot be replaced stays", kFolder, "", 0, {"new"}, 22, -1, "doc.vmr/inside", "kept", 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (c.existing == kFile) folder.WriteFile("doc.vmr", c.oldContent, c.oldMode);
    // A folder with a file in it cannot be replaced by a file, so the save fails; the file inside
    // shows that the folder was not emptied on the way.
    if (c.existing == kFolder) {
      folder.MakeFolder("doc.vmr");
      folder.WriteFile("doc.vmr/inside", "kept");
    }
    EXPECT_EQ(SaveFileSafely(folder.WidePathOf("doc.vmr"), WriteTestContent, &c.writer), c.result);
    if (c.calls >= 0) {
      EXPECT_EQ(c.writer.calls, c.calls);
    }
    EXPECT_EQ(folder.ReadFile(c.readPath), c.content);
    if (c.mode) {
      EXPECT_EQ(folder.ModeOf("doc.vmr"), c.mode < 0 ? NormalMode() : c.mode);
    }
    EXPECT_EQ(folder.ListNames(), "doc.vmr");  // no temporary file remains
  }
}

TEST(SafeSave, TemporaryFileIsMadeBesideTheTarget) {
  ScratchFolder folder;
  folder.MakeFolder("sub");
  std::u16string tempPath;
  ASSERT_EQ(MakeSafeSaveTempName(folder.WidePathOf("sub/doc.vmr"), tempPath), 0);
  std::string local = ToLocalPath(tempPath);
  EXPECT_EQ(local.rfind(folder.PathOf("sub/.doc.vmr.vmrsave-"), 0), 0u) << local;
  // The owner alone may read and write the unfinished file, whatever mode the target gets in the
  // end.
  EXPECT_EQ(folder.ModeOf(local.substr(folder.Path().size() + 1)), 0600);
}

TEST(SafeSave, MissingFolderGivesAccessDenied) {
  ScratchFolder folder;
  std::u16string tempPath;
  EXPECT_EQ(MakeSafeSaveTempName(folder.WidePathOf("missing/doc.vmr"), tempPath), 22);
  EXPECT_EQ(ReplaceWithSavedFile(folder.WidePathOf("doc.vmr"), folder.WidePathOf("missing/tmp1")), 22);
  EXPECT_EQ(folder.ListNames(), "");
}

}  // namespace safe_save_test
