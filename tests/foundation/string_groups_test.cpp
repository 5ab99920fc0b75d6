#include <gtest/gtest.h>

#include <string>

#include "foundation/alerts.h"
#include "foundation/string_groups.h"
#include "tests/support/support.h"

namespace string_groups_test {

using vmrtest::Utf8;

TEST(StringGroups, GroupTable) {
  EXPECT_EQ(StringGroupCount(), 29);
  struct Case {
    int group;
    int firstId;
  } cases[] = {{0, 3072}, {9, 4144}, {21, 5392}, {28, 5824}, {29, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(StringGroupFirstId(c.group), c.firstId) << c.group;
}

TEST(StringGroups, LoadsTextAtFirstIdPlusIndex) {
  char16_t buffer[64];
  EXPECT_EQ(LoadGroupString(9, 0, buffer, 64), 6);
  EXPECT_EQ(std::u16string(buffer), u"Memory");
  // No check against the group's last id: index 64 of group 8 (ids 4080..4113) is id 4144.
  EXPECT_EQ(LoadGroupString(8, 64, buffer, 64), 6);
  EXPECT_EQ(std::u16string(buffer), u"Memory");
}

TEST(StringGroups, TruncatesToTheBufferAndAlwaysTerminates) {
  char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(LoadGroupString(9, 0, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Mem");
  EXPECT_EQ(LoadGroupString(9, 0, buffer, 1), 0);
  EXPECT_EQ(buffer[0], u'\0');
}

TEST(StringGroups, MissingTextsLoadEmpty) {
  struct Case {
    int group;
    int index;
  } cases[] = {
      {9, 250},  // between the alert group and the next one: no string has that id
      {29, 0},   // no such group
      {-1, 0},
      {9, -1},
  };
  for (const auto& c : cases) {
    char16_t wide[8] = {u'x', 0};
    char narrow[8] = {'x', 0};
    EXPECT_EQ(LoadGroupString(c.group, c.index, wide, 8), 0) << c.group << "/" << c.index;
    EXPECT_EQ(wide[0], u'\0');
    EXPECT_EQ(LoadGroupStringA(c.group, c.index, narrow, 8), 0) << c.group << "/" << c.index;
    EXPECT_EQ(narrow[0], '\0');
  }
  EXPECT_EQ(LoadGroupString(9, 0, nullptr, 8), 0);
}

TEST(StringGroups, EightBitTextUsesTheWindows1252CodePage) {
  char buffer[256];
  // The right single quotation mark is 0x92 in the 8-bit code page.
  int n = LoadGroupStringA(9, FindAlert(120).titleIndex, buffer, 256);
  EXPECT_EQ(std::string(buffer, n), "Center Doesn\x92t Exist");
  // Greek pi has no 8-bit form.
  std::u16string wide = GroupString(9, FindAlert(142).textIndex);
  n = LoadGroupStringA(9, FindAlert(142).textIndex, buffer, 256);
  ASSERT_EQ(n, static_cast<int>(wide.size())) << Utf8(wide);
  size_t pi = wide.find(u'\u03C0');
  ASSERT_NE(pi, std::u16string::npos);
  EXPECT_EQ(buffer[pi], '?');
  EXPECT_EQ(LoadGroupStringA(9, 0, buffer, 4), 3);
  EXPECT_EQ(std::string(buffer), "Mem");
}

}  // namespace string_groups_test
