// Saves through symbolic links, temporary files left by interrupted saves, owners, and a full disk.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/file_paths.h"
#include "foundation/safe_save.h"
#include "foundation/stream_handles.h"
#include "tests/support/scratch_folder.h"

namespace safe_save_links_test {

using vmrtest::ScratchFolder;

// Writes the content through a file stream, as the document writers do, and reports the stream's result.
ResultCode WriteThroughStream(const std::u16string& tempPath, void* userData) {
  // userData is the address of Save's own copy of the content, which lives until SaveFileSafely
  // returns.
  const std::string& content = *static_cast<const std::string*>(userData);
  StreamHandle handle = kNoStream;
  if (ResultCode code = OpenFileStreamForWrite(&handle, ToLocalPath(tempPath).c_str())) return code;
  // The result is not checked here because a failed write stays recorded in the stream and
  // CloseStream returns it; this is how a full disk reaches the caller as a code.
  StreamWrite(static_cast<uint32_t>(content.size()), content.data(), handle);
  return CloseStream(handle);
}

ResultCode Save(const ScratchFolder& folder, const std::string& name, std::string content) {
  return SaveFileSafely(folder.WidePathOf(name), WriteThroughStream, &content);
}

// lstat describes the link itself; stat would follow it and report the file behind.
bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer));
  return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

// A small file system of its own in a scratch folder (a tmpfs of the given size), for saves across file
// systems and onto a full disk. Mounting needs root; the tests that use it skip without it.
class PrivateFileSystem {
 public:
  // Does not fail when the mount is impossible: Mounted() stays false and WhyNot() gives the
  // reason, so a test must ask before it uses the folder. Declare the object after its
  // ScratchFolder; objects are destroyed in reverse order, and so the mount goes before the folder
  // object does.
  explicit PrivateFileSystem(const ScratchFolder& folder, const char* size) : path_(folder.PathOf("mounted")) {
    if (geteuid() != 0) {
      why_ = "mounting a private file system needs root";
      return;
    }
    folder.MakeFolder("mounted");
    std::string options = std::string("size=") + size + ",mode=0755";
    if (mount("vmrtest", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("cannot mount a private file system: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~PrivateFileSystem() {
    // MNT_DETACH takes the file system out of the folder tree at once, even while something in it
    // is still open.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& WhyNot() const { return why_; }

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

TEST(SafeSaveLinks, SavingThroughALinkKeepsTheLinkAndWritesItsFile) {
  struct Case {
    const char* name;
    // Link path and what it points to; a leading "/" stands for the scratch folder.
    std::vector<std::pair<std::string, std::string>> links;
    std::string file;  // the file the first link leads to
  };
  const Case cases[] = {
      {"relative link in the same folder", {{"doc.vmr", "real.vmr"}}, "real.vmr"},
      {"absolute link into another folder", {{"doc.vmr", "/elsewhere/real.vmr"}}, "elsewhere/real.vmr"},
      {"chain of links", {{"doc.vmr", "hop.vmr"}, {"hop.vmr", "elsewhere/real.vmr"}}, "elsewhere/real.vmr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.WriteFile(c.file, "old content", 0640);
    for (const auto& [link, target] : c.links) {
      // Turns "/elsewhere/real.vmr" into an absolute path inside the scratch folder by dropping
      // the slash; a relative target is stored as it stands and is resolved from the link's own
      // folder.
      folder.MakeLink(link, target[0] == '/' ? folder.PathOf(target.substr(1)) : target);
    }
    ASSERT_EQ(Save(folder, "doc.vmr", "new content"), kResultOk);
    // A save that put its new file at the link's path would leave an ordinary file there and the
    // old content in the real one, so each link of the chain is checked.
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(IsLink(folder.PathOf(link))) << link;
    }
    EXPECT_EQ(folder.ReadFile(c.file), "new content");
    EXPECT_EQ(folder.ModeOf(c.file), 0640);
    // No temporary file is left beside the link or beside the file.
    std::string names = folder.ListNames();
    EXPECT_EQ(names.find(".vmrsave-"), std::string::npos) << names;
    if (c.file.find('/') != std::string::npos) {
      EXPECT_EQ(folder.ListNames("elsewhere"), "real.vmr");
    }
  }
}

TEST(SafeSaveLinks, LinkToAnotherFileSystem) {
  ScratchFolder folder;
  // A rename cannot cross from one file system to another. The temporary file must therefore be
  // made beside the real file, inside the mount, and not beside the link.
  PrivateFileSystem other(folder, "1m");
  if (!other.Mounted()) GTEST_SKIP() << other.WhyNot();
  folder.WriteFile("mounted/real.vmr", "old content");
  folder.MakeLink("doc.vmr", folder.PathOf("mounted/real.vmr"));
  ASSERT_EQ(Save(folder, "doc.vmr", "new content"), kResultOk);
  EXPECT_TRUE(IsLink(folder.PathOf("doc.vmr")));
  EXPECT_EQ(folder.ReadFile("mounted/real.vmr"), "new content");
  EXPECT_EQ(folder.ListNames("mounted"), "real.vmr");
}

TEST(SafeSaveLinks, DanglingLinkIsRefusedWith22) {
  ScratchFolder folder;
  folder.MakeLink("doc.vmr", "missing/real.vmr");
  // A link to itself has no end; the system gives up on it, so it counts as leading nowhere.
  folder.MakeLink("loop.vmr", "loop.vmr");
  for (const char* name : {"doc.vmr", "loop.vmr"}) {
    SCOPED_TRACE(name);
    std::u16string tempPath;
    EXPECT_EQ(MakeSafeSaveTempName(folder.WidePathOf(name), tempPath), kResultAccessDenied);
    EXPECT_EQ(Save(folder, name, "new content"), kResultAccessDenied);
  }
  EXPECT_EQ(LinkTarget(folder.PathOf("doc.vmr")), "missing/real.vmr");
  EXPECT_EQ(folder.ListNames(), "doc.vmr loop.vmr");
}

TEST(SafeSaveLinks, ReplaceWithSavedFileWritesTheFileBehindTheLink) {
  ScratchFolder folder;
  folder.WriteFile("real.vmr", "old content", 0604);
  folder.MakeLink("doc.vmr", "real.vmr");
  std::u16string tempPath;
  ASSERT_EQ(MakeSafeSaveTempName(folder.WidePathOf("doc.vmr"), tempPath), kResultOk);
  std::string local = ToLocalPath(tempPath);
  // rfind from 0 tests for a prefix. The name is a dot, the target's name, ".vmrsave-", the
  // process number and a dash; it is built from real.vmr, the file behind the link, and not from
  // doc.vmr.
  EXPECT_EQ(local.rfind(folder.PathOf(".real.vmr.vmrsave-" + std::to_string(getpid()) + "-"), 0), 0u) << local;
  // WriteFile takes a path relative to the scratch folder, so the folder's path and its slash are
  // cut off.
  folder.WriteFile(local.substr(folder.Path().size() + 1), "new content");
  ASSERT_EQ(ReplaceWithSavedFile(folder.WidePathOf("doc.vmr"), tempPath), kResultOk);
  EXPECT_TRUE(IsLink(folder.PathOf("doc.vmr")));
  EXPECT_EQ(folder.ReadFile("real.vmr"), "new content");
  EXPECT_EQ(folder.ModeOf("real.vmr"), 0604);
  EXPECT_EQ(folder.ListNames(), "doc.vmr real.vmr");
  // A link that has lost its file since is refused.
  ASSERT_EQ(unlink(folder.PathOf("real.vmr").c_str()), 0);
  EXPECT_EQ(ReplaceWithSavedFile(folder.WidePathOf("doc.vmr"), tempPath), kResultAccessDenied);
}

TEST(SafeSaveLinks, SavedFileKeepsTheTargetsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  ScratchFolder folder;
  folder.WriteFile("doc.vmr", "old content", 0640);
  const uid_t owner = 4321;
  const gid_t group = 8765;
  // A file newly made by root belongs to root, so these numbers are there after the save only if
  // it carries the old owner over.
  ASSERT_EQ(chown(folder.PathOf("doc.vmr").c_str(), owner, group), 0);
  ASSERT_EQ(Save(folder, "doc.vmr", "new content"), kResultOk);
  struct stat info;
  ASSERT_EQ(stat(folder.PathOf("doc.vmr").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, owner);
  EXPECT_EQ(info.st_gid, group);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.ReadFile("doc.vmr"), "new content");
}

// The number of a process that has ended.
pid_t EndedProcess() {
  pid_t child = fork();
  // _exit leaves at once, without running the exit handlers or flushing the buffers the child
  // copied from the parent.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child keeps its number and would still look like a process
  // that exists.
  waitpid(child, &status, 0);
  return child;
}

// Call it after the file's last write, which would set the time back to now.
void SetAge(const std::string& path, time_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SafeSaveLeftovers, OnlyADeadWritersOldLeftoverOfTheSameTargetIsRemoved) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(getpid());
  struct Case {
    std::string name;
    time_t age;
    bool removed;
  };
  // The first name alone meets each condition: this target's name, the number of an ended process,
  // six characters after the dash and an age over a minute. The others each break one; "short" has
  // five characters, and the x spoils the process number.
  const Case cases[] = {
      {".doc.vmr.vmrsave-" + dead + "-a1B2c3", 120, true},
      {".doc.vmr.vmrsave-" + dead + "-d4E5f6", 10, false},     // younger than a minute
      {".doc.vmr.vmrsave-" + alive + "-g7H8i9", 120, false},   // its writer runs
      {".other.vmr.vmrsave-" + dead + "-j1K2l3", 120, false},  // another target's
      {".doc.vmr.vmrsave-" + dead + "-short", 120, false},     // not a name a save makes
      {".doc.vmr.vmrsave-" + dead + "x-m4N5o6", 120, false},
  };
  ScratchFolder folder;
  folder.WriteFile("doc.vmr", "old content");
  for (const Case& c : cases) {
    folder.WriteFile(c.name, "part of a document");
    SetAge(folder.PathOf(c.name), c.age);
  }
  ASSERT_EQ(Save(folder, "doc.vmr", "new content"), kResultOk);
  EXPECT_EQ(folder.ReadFile("doc.vmr"), "new content");
  for (const Case& c : cases) {
    // An empty result stands for a file that is gone, which works because each leftover was
    // written with some text.
    EXPECT_EQ(folder.ReadFile(c.name).empty(), c.removed) << c.name;
  }
}

TEST(SafeSaveLeftovers, LongNamesGetATemporaryNameThatFits) {
  ScratchFolder folder;
  // 250 bytes, ending in two-byte characters, so that shortening must not split one.
  std::string name = std::string(240, 'n') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.v";
  // A temporary name adds at least 18 bytes, which makes 268, and Linux commonly allows 255 in a
  // file name, so the target's part has to be shortened.
  ASSERT_EQ(name.size(), 250u);
  folder.WriteFile(name, "old content");
  std::u16string tempPath;
  ASSERT_EQ(MakeSafeSaveTempName(folder.WidePathOf(name), tempPath), kResultOk);
  // The name must come back unchanged from UTF-16, a check that no two-byte character was cut in
  // half.
  EXPECT_EQ(ToLocalPath(FromLocalPath(ToLocalPath(tempPath))), ToLocalPath(tempPath));
  // MakeSafeSaveTempName also creates the file. It carries this running process's number, so the
  // save would leave it alone and the final listing would show it.
  ASSERT_EQ(unlink(ToLocalPath(tempPath).c_str()), 0);
  ASSERT_EQ(Save(folder, name, "new content"), kResultOk);
  EXPECT_EQ(folder.ReadFile(name), "new content");
  EXPECT_EQ(folder.ListNames(), name);
}

TEST(SafeSaveDiskFull, FullDiskGives27AndKeepsTheTarget) {
  ScratchFolder folder;
  PrivateFileSystem small(folder, "64k");
  if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
  folder.WriteFile("mounted/doc.vmr", "the old document");
  // One MiB goes to a file system of 64 KiB. The temporary file runs out of room while the target
  // still has its old content, and the partly written file is removed.
  EXPECT_EQ(Save(folder, "mounted/doc.vmr", std::string(1 << 20, 'x')), kResultDiskFull);
  EXPECT_EQ(folder.ReadFile("mounted/doc.vmr"), "the old document");
  EXPECT_EQ(folder.ListNames("mounted"), "doc.vmr");
}

}  // namespace safe_save_links_test
