/*
 * Checks the char16_t string helpers: bounded copies and appends, searches, comparisons, ASCII
 * lowercasing and duplication. Most tests walk a table of rows, and a label in the trace or
 * message tells which row failed. Tests that write start from a GuardedBuffer, prefilled with a
 * known text, run the helper with a size that may be smaller than the real array, then compare
 * both the text and the cells past that size. Sizes count char16_t cells and include the
 * terminator.
 */
#include "foundation/string_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/support.h"

namespace string_utils_test {

using vmrtest::Utf8;

constexpr int kGuarded = 12;

// A buffer whose every unwritten character stays 'X', so that writes past a given size show.
struct GuardedBuffer {
  char16_t chars[kGuarded];
  explicit GuardedBuffer(const std::u16string& start = u"") {
    // The fill has to come first: the start text and its terminator then overwrite the front, and
    // the rest stays 'X'. A start text may have at most 11 characters, or the terminator would
    // land outside the 12 cells.
    std::fill(std::begin(chars), std::end(chars), u'X');
    std::copy(start.begin(), start.end(), chars);
    chars[start.size()] = 0;
  }
  std::u16string Text() const { return std::u16string(chars); }
  // A size of 12 or more leaves no cells to check and gives true. A stray write of 'X' itself
  // would go unnoticed, so test texts must not contain that character.
  bool UntouchedFrom(int size) const {
    for (int i = size; i < kGuarded; ++i)
      if (chars[i] != u'X') return false;
    return true;
  }
};

TEST(WideCopies, StayInsideTheBufferAndTerminate) {
  struct Row {
    const char* what;
    // The helpers take destination, size and source in different orders; each lambda adapts one of
    // them to a common (destination, size) call.
    std::function<void(char16_t*, int)> copy;
    int size;
    std::u16string expected;
  };
  const Row rows[] = {
      {"truncated", [](char16_t* d, int s) { CopyWideTruncated(d, u"hello", s); }, 4, u"hel"},
      {"truncated fits", [](char16_t* d, int s) { CopyWideTruncated(d, u"hello", s); }, 6, u"hello"},
      {"truncated size 1", [](char16_t* d, int s) { CopyWideTruncated(d, u"hello", s); }, 1, u""},
      {"copy", [](char16_t* d, int s) { CopyWide(u"hello", d, s); }, 3, u"he"},
      {"n shorter than source", [](char16_t* d, int s) { CopyWideN(3, d, s, u"hello"); }, 10, u"hel"},
      {"n larger than size", [](char16_t* d, int s) { CopyWideN(10, d, s, u"hello"); }, 4, u"hel"},
      {"n equals size", [](char16_t* d, int s) { CopyWideN(4, d, s, u"hello"); }, 4, u"hel"},
      {"n beyond source", [](char16_t* d, int s) { CopyWideN(9, d, s, u"hi"); }, 10, u"hi"},
      {"n zero", [](char16_t* d, int s) { CopyWideN(0, d, s, u"hi"); }, 10, u""},
      {"widen fits", [](char16_t* d, int s) { WidenTruncated("ab\xE9", d, s); }, 4, u"ab\u00E9"},
      {"widen cut", [](char16_t* d, int s) { WidenTruncated("abcdef", d, s); }, 3, u"ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Ten 'z' fill cells 0 to 9, so a copy that forgets its terminator shows up as trailing 'z' in
    // Text(). With size 4, "hello" must leave 'h', 'e', 'l', 0 and then 'z' from cell 4 on.
    GuardedBuffer buffer(u"zzzzzzzzzz");
    row.copy(buffer.chars, row.size);
    EXPECT_EQ(buffer.Text(), row.expected);
    // Characters from the size on keep what was there before.
    for (int i = row.size; i < 10; ++i) EXPECT_EQ(buffer.chars[i], u'z') << i;
  }
}

TEST(WideCopies, SizeZeroWritesNothing) {
  GuardedBuffer buffer(u"keep");
  EXPECT_EQ(CopyWide(u"new", buffer.chars, 0), buffer.chars);
  CopyWideN(3, buffer.chars, 0, u"new");
  CopyWideTruncated(buffer.chars, u"new", 0);
  WidenTruncated("new", buffer.chars, 0);
  AppendWide(buffer.chars, 0, u"new");
  // One check covers all five calls: even a lone terminator written by one of them would shorten
  // "keep".
  EXPECT_EQ(buffer.Text(), u"keep");
}

TEST(WideCopies, CopyWideReturnsTheEndOfTheCopy) {
  GuardedBuffer buffer;
  // The result points at the terminator, not past it, so a further copy could continue from there.
  char16_t* end = CopyWide(u"abc", buffer.chars, kGuarded);
  EXPECT_EQ(end, buffer.chars + 3);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(buffer.Text(), u"abc");
}

// The size covers the text already present, the added text and the terminator. "ab" in 5 cells has
// room for two more characters, so "cdef" adds "cd"; in 3 cells it is already full and stays "ab".
TEST(WideAppends, StayWithinTheWholeSize) {
  struct Row {
    std::u16string start;
    int size;
    std::u16string source;
    std::u16string expected;
  };
  const Row rows[] = {
      {u"ab", 10, u"cd", u"abcd"}, {u"ab", 5, u"cdef", u"abcd"}, {u"ab", 3, u"cd", u"ab"},
      {u"", 3, u"cd", u"cd"},      {u"ab", 3, u"", u"ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << Utf8(row.start) << "+" << Utf8(row.source) << " in " << row.size);
    GuardedBuffer wide(row.start);
    AppendWideTruncated(row.size, wide.chars, row.source.c_str());
    EXPECT_EQ(wide.Text(), row.expected);
    // The start text and its terminator also overwrite 'X' cells, so the check begins past
    // whichever reaches further, they or the size.
    EXPECT_TRUE(wide.UntouchedFrom(std::max<int>(row.size, static_cast<int>(row.start.size()) + 1)));

    GuardedBuffer bounded(row.start);
    AppendWide(bounded.chars, row.size, row.source.c_str());
    EXPECT_EQ(bounded.Text(), row.expected);
    EXPECT_TRUE(bounded.UntouchedFrom(std::max<int>(row.size, static_cast<int>(row.start.size()) + 1)));

    GuardedBuffer narrow(row.start);
    // Narrowing character by character keeps the text intact because the row sources are ASCII.
    std::string source8(row.source.begin(), row.source.end());
    AppendNarrowTruncated(row.size, narrow.chars, source8.c_str());
    EXPECT_EQ(narrow.Text(), row.expected);
  }
}

TEST(WideAppends, UnterminatedDestinationIsTerminatedInside) {
  // The first 4 cells hold "abcd" without a terminator. The append must not look further: it puts
  // the zero in cell 3 and adds nothing, which leaves "abc".
  GuardedBuffer buffer(u"abcdef");
  AppendWideTruncated(4, buffer.chars, u"xy");
  EXPECT_EQ(buffer.Text(), u"abc");
  GuardedBuffer narrow;
  // Bytes above 0x7F must widen as unsigned values: 0xE9 becomes U+00E9, where sign extension
  // would give U+FFE9.
  AppendNarrowTruncated(kGuarded, narrow.chars, "\xE9t\xE9");
  EXPECT_EQ(narrow.Text(), u"\u00E9t\u00E9");
}

TEST(WideSearch, SubstringsAndCharacters) {
  const std::u16string text = u"banana";
  struct Row {
    const char16_t* pattern;
    int offset;  // -1 when absent
  };
  // The first match counts: "ana" occurs at 1 and 3, and 1 is expected. An empty pattern matches
  // at the start.
  const Row rows[] = {{u"nan", 2}, {u"ana", 1}, {u"", 0}, {u"a", 1}, {u"nab", -1}, {u"bananas", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Utf8(row.pattern));
    const char16_t* found = FindWideSubstring(text.c_str(), row.pattern);
    if (row.offset < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, text.c_str() + row.offset);
    }
  }
  const char16_t empty[] = u"";
  EXPECT_EQ(FindWideSubstring(empty, u""), empty);
  EXPECT_EQ(FindWideChar(text.c_str(), u'n'), text.c_str() + 2);
  EXPECT_EQ(FindWideChar(text.c_str(), u'z'), nullptr);
  EXPECT_EQ(WideLength(text.c_str()), 6);
  EXPECT_EQ(WideLength(u""), 0);
}

// The sign conventions differ: CompareWide and CompareNarrowWideNoCase give 1 when the second
// string is larger, while CompareWideN gives -1 then, as strcmp orders. Swapping one for another
// reverses a sort.
TEST(WideCompare, SignsAsEachComparisonGivesThem) {
  struct Row {
    const char* what;
    int result;
    int expected;
  };
  const Row rows[] = {
      {"equal", CompareWide(u"abc", u"abc"), 0},
      {"b larger", CompareWide(u"abc", u"abd"), 1},
      {"b smaller", CompareWide(u"abd", u"abc"), -1},
      {"b longer", CompareWide(u"ab", u"abc"), 1},
      {"b shorter", CompareWide(u"abc", u"ab"), -1},
      {"n equal prefix", CompareWideN(2, u"abc", u"abd"), 0},
      {"n a smaller", CompareWideN(3, u"abc", u"abd"), -1},
      {"n a larger", CompareWideN(3, u"abd", u"abc"), 1},
      {"n stops at end", CompareWideN(9, u"ab", u"ab"), 0},
      {"n zero", CompareWideN(0, u"a", u"b"), 0},
      {"no case equal", CompareNarrowWideNoCase("HeLLo", u"hEllO"), 0},
      {"no case b smaller", CompareNarrowWideNoCase("abd", u"ABC"), -1},
      {"no case b larger", CompareNarrowWideNoCase("ABC", u"abd"), 1},
      {"no case b shorter", CompareNarrowWideNoCase("abc", u"AB"), -1},
      {"no case non-ASCII kept", CompareNarrowWideNoCase("\xC9", u"\u00E9"), 1},
      {"no case byte unsigned", CompareNarrowWideNoCase("\xE9", u"\u00E9"), 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.result, row.expected) << row.what;
  }
}

TEST(WideCompare, ToLowerAsciiOnlyFoldsAsciiLetters) {
  // '@' and '[' are the neighbours of 'A' and 'Z' and catch an off-by-one range. U+00C9 and U+0410
  // do have lowercase forms but must come back unchanged.
  const std::pair<char16_t, char16_t> rows[] = {
      {u'A', u'a'}, {u'Z', u'z'},           {u'a', u'a'},           {u'@', u'@'},
      {u'[', u'['}, {u'\u00C9', u'\u00C9'}, {u'\u0410', u'\u0410'},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(ToLowerAscii(in), out) << static_cast<int>(in);
}

TEST(WideDuplicate, CopiesIntoANewBlock) {
  const char16_t text[] = u"copy me";
  char16_t* copy = DuplicateWide(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  EXPECT_EQ(std::u16string(copy), u"copy me");
  // The caller owns the copy and releases it with free, so the block has to come from the malloc
  // family, not from new.
  std::free(copy);
  EXPECT_EQ(DuplicateWide(nullptr), nullptr);
}

}  // namespace string_utils_test
