/*
 * Checks path normalization against real files and links, and file name matching against filter
 * lists. The NormalizePath tests build a small tree in a scratch folder and compare results with
 * its own normalized root, while the filter test is a plain table of names and patterns.
 */
#include "foundation/file_paths.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"
#include "tests/support/support.h"

namespace file_paths_test {

using vmrtest::ScratchFolder;

TEST(NormalizePath, FollowsLinksAndResolvesDotSegments) {
  ScratchFolder folder;
  folder.WriteFile("real/sub/file.txt", "x");
  folder.MakeLink("link", "real");
  folder.MakeLink("abslink", folder.PathOf("real"));
  folder.MakeLink("real/up", "..");
  folder.MakeLink("filelink", "real/sub/file.txt");
  folder.MakeLink("chain", "link/sub");
  std::u16string root;
  // The scratch folder may itself be reached through a link, so expected paths start from its
  // normalized form.
  ASSERT_EQ(NormalizePath(root, folder.WidePathOf("")), 1);
  const std::u16string file = root + u"/real/sub/file.txt";

  // Links may point to other links: chain leads to link/sub and from there to real/sub. A missing
  // last component such as new.txt is accepted as long as its folder exists.
  struct Case {
    const char* path;
    std::u16string expected;
  } cases[] = {
      {"real/sub/file.txt", file},
      {"link/sub/file.txt", file},
      {"abslink/sub/file.txt", file},
      {"real/./sub/../sub//file.txt", file},
      {"real/up/real/up/link/sub/file.txt", file},
      {"filelink", file},
      {"chain/file.txt", file},
      {"link/sub/new.txt", root + u"/real/sub/new.txt"},
      {"link/..", root},
  };
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_EQ(NormalizePath(out, folder.WidePathOf(c.path)), 1) << c.path;
    EXPECT_EQ(vmrtest::Utf8(out), vmrtest::Utf8(c.expected)) << c.path;
  }
}

TEST(NormalizePath, FailsOnMissingFoldersAndUnresolvableLinks) {
  ScratchFolder folder;
  folder.WriteFile("real/file.txt", "x");
  folder.MakeLink("loop1", "loop2");
  folder.MakeLink("loop2", "loop1");
  folder.MakeLink("dangling", "nowhere");
  for (const char* path : {"missing/x.txt", "real/file.txt/x", "loop1/x", "loop1", "dangling/x"}) {
    // A failed call must leave the output as it was, even when part of the path could be resolved.
    std::u16string out = u"unchanged";
    EXPECT_EQ(NormalizePath(out, folder.WidePathOf(path)), 0) << path;
    EXPECT_EQ(out, u"unchanged") << path;
  }
}

TEST(MatchesFileFilter, MatchesAnyPatternWithoutCase) {
  // Patterns are separated by semicolons, with spaces after one skipped and empty patterns
  // matching nothing. Brackets and backslashes are ordinary characters, and "png" fails "*.png"
  // because the dot is missing.
  struct Case {
    const char16_t* name;
    const char16_t* filter;
    int expected;
  } cases[] = {
      {u"A.PNG", u"*.png;*.jpg", 1},
      {u"photo.jpg", u"*.png; *.jpg", 1},
      {u"Sketch.Vm4", u"*.vmr;*.vm4", 1},
      {u"photo.jpeg", u"*.png;*.jpg", 0},
      {u"png", u"*.png", 0},
      {u"[a].png", u"*.png", 1},
      {u"a\\b.png", u"a\\b.*", 1},
      {u"a.png", u"", 0},
      {u"a.png", u";;*.PNG;", 1},
      {u"", u"*.png", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesFileFilter(c.name, c.filter), c.expected)
        << vmrtest::Utf8(c.name) << " ~ " << vmrtest::Utf8(c.filter);
  }
}

}  // namespace file_paths_test
