#include "foundation/safe_save.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <cstdio>

#include "foundation/file_paths.h"
#include "tests/support/scratch_folder.h"

namespace {

using vmrtest::ScratchFolder;
using namespace std::string_literals;

// Writes its content to the temporary file; with failAt set it stops after that many bytes and reports the
// given failure, as a writer whose disk fills up would.
struct TestWriter {
  std::string content;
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
  return count < writer->content.size() ? writer->failure : 0;
}

int NormalMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

TEST(SafeSave, NewDocumentGetsNormalModeAndNoTemporaryFileRemains) {
  ScratchFolder folder;
  TestWriter writer{"new sketch"};
  EXPECT_EQ(SaveFileSafely(folder.WidePathOf("doc.vmr"), WriteTestContent, &writer), 0);
  EXPECT_EQ(folder.ReadFile("doc.vmr"), "new sketch");
  EXPECT_EQ(folder.ModeOf("doc.vmr"), NormalMode());
  EXPECT_EQ(folder.ListNames(), "doc.vmr");
}

TEST(SafeSave, ReplacedDocumentKeepsItsMode) {
  ScratchFolder folder;
  folder.WriteFile("doc.vmr", "old content that is longer", 0640);
  TestWriter writer{"new"};
  EXPECT_EQ(SaveFileSafely(folder.WidePathOf("doc.vmr"), WriteTestContent, &writer), 0);
  EXPECT_EQ(folder.ReadFile("doc.vmr"), "new");
  EXPECT_EQ(folder.ModeOf("doc.vmr"), 0640);
  EXPECT_EQ(folder.ListNames(), "doc.vmr");
}

TEST(SafeSave, TargetWithoutWriteBitsIsRefusedBeforeAnythingIsWritten) {
  ScratchFolder folder;
  folder.WriteFile("doc.vmr", "old", 0444);
  TestWriter writer{"new"};
  EXPECT_EQ(SaveFileSafely(folder.WidePathOf("doc.vmr"), WriteTestContent, &writer), 22);
  EXPECT_EQ(writer.calls, 0);
  EXPECT_EQ(folder.ReadFile("doc.vmr"), "old");
  EXPECT_EQ(folder.ModeOf("doc.vmr"), 0444);
  EXPECT_EQ(folder.ListNames(), "doc.vmr");
}

TEST(SafeSave, WriterFailingHalfWayLeavesTheOldFileIntact) {
  ScratchFolder folder;
  const std::string old = "the old document\0with a zero byte"s;
  folder.WriteFile("doc.vmr", old, 0600);
  TestWriter writer{std::string(4096, 'x'), 2048, 27};
  EXPECT_EQ(SaveFileSafely(folder.WidePathOf("doc.vmr"), WriteTestContent, &writer), 27);
  EXPECT_EQ(writer.calls, 1);
  EXPECT_EQ(folder.ReadFile("doc.vmr"), old);
  EXPECT_EQ(folder.ModeOf("doc.vmr"), 0600);
  EXPECT_EQ(folder.ListNames(), "doc.vmr");
}

TEST(SafeSave, TargetThatCannotBeReplacedStaysAndTheTemporaryFileGoes) {
  ScratchFolder folder;
  folder.MakeFolder("doc.vmr");
  folder.WriteFile("doc.vmr/inside", "kept");
  TestWriter writer{"new"};
  EXPECT_EQ(SaveFileSafely(folder.WidePathOf("doc.vmr"), WriteTestContent, &writer), 22);
  EXPECT_EQ(folder.ReadFile("doc.vmr/inside"), "kept");
  EXPECT_EQ(folder.ListNames(), "doc.vmr");
}

TEST(SafeSave, TemporaryFileIsMadeBesideTheTarget) {
  ScratchFolder folder;
  folder.MakeFolder("sub");
  std::u16string tempPath;
  ASSERT_EQ(MakeSafeSaveTempName(folder.WidePathOf("sub/doc.vmr"), tempPath), 0);
  std::string local = ToLocalPath(tempPath);
  EXPECT_EQ(local.rfind(folder.PathOf("sub/.doc.vmr.vmrsave-"), 0), 0u) << local;
  EXPECT_EQ(folder.ModeOf(local.substr(folder.Path().size() + 1)), 0600);
}

TEST(SafeSave, MissingFolderGivesAccessDenied) {
  ScratchFolder folder;
  std::u16string tempPath;
  EXPECT_EQ(MakeSafeSaveTempName(folder.WidePathOf("missing/doc.vmr"), tempPath), 22);
  EXPECT_EQ(ReplaceWithSavedFile(folder.WidePathOf("doc.vmr"), folder.WidePathOf("missing/tmp1")), 22);
  EXPECT_EQ(folder.ListNames(), "");
}

}  // namespace
