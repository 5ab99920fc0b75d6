#include "foundation/text_encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace text_encodings_test {

using vmrtest::Utf8;

// Restores the default encoding index after each test.
class TextEncodingsTest : public ::testing::Test {
 protected:
  void SetUp() override { savedDefault_ = DefaultEncodingIndex(); }
  void TearDown() override { SetDefaultEncodingIndex(savedDefault_); }

 private:
  EncodingIndex savedDefault_ = kEncodingWindowsLatin;
};

// Converts through the allocating path; the count-only path must agree with it, inexact report included.
std::u16string ToWide(EncodingIndex index, const std::string& bytes, int32_t* inexact) {
  int32_t countedInexact = -1;
  int counted = EncodingToWide(index, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, &countedInexact);
  char16_t* wide = nullptr;
  int n = EncodingToWide(index, 0, bytes.data(), static_cast<int>(bytes.size()), &wide, inexact);
  EXPECT_EQ(counted, n);
  if (inexact) {
    EXPECT_EQ(countedInexact, *inexact);
  }
  std::u16string text = wide ? std::u16string(wide, static_cast<size_t>(n)) : std::u16string();
  std::free(wide);
  return text;
}

std::string FromWide(EncodingIndex index, const std::u16string& text, int32_t* inexact) {
  int counted = WideToEncoding(index, 0, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  char* bytes = nullptr;
  int n = WideToEncoding(index, 0, text.data(), static_cast<int>(text.size()), &bytes, inexact);
  EXPECT_EQ(counted, n);
  std::string out = bytes ? std::string(bytes, static_cast<size_t>(n)) : std::string();
  std::free(bytes);
  return out;
}

TEST(CodePageTable, EntriesAndCounts) {
  struct Row {
    int index;
    uint32_t codePage;
    uint32_t listed;
  };
  const Row rows[] = {
      {0, 0, 0},       {1, 0, 0},       {2, 10000, 1},   {3, 1252, 1},    {4, 10007, 1},   {5, 1251, 1},
      {8, 0, 0},       {9, 65001, 0},   {13, 1253, 1},   {14, 10001, 1},  {18, 10005, 1},  {19, 10006, 1},
      {20, 10009, 1},  {40, 10029, 1},  {41, 0, 0},      {45, 10081, 1},  {47, 10079, 1},  {48, 10010, 1},
      {57, 28591, 0},  {66, 28600, 0},  {67, 28603, 0},  {69, 28605, 0},  {70, 0, 0},      {71, 437, 1},
      {75, 851, 1},    {85, 869, 1},    {86, 932, 1},    {88, 950, 1},    {89, 1250, 1},   {90, 1254, 1},
      {94, 1258, 1},   {95, 1361, 1},   {106, 54936, 1}, {112, 50220, 1}, {116, 50227, 1}, {118, 50225, 1},
      {124, 20866, 1}, {126, 52936, 1}, {129, 21866, 1}, {134, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(kCodePageTable[row.index].codePage, row.codePage);
    EXPECT_EQ(kCodePageTable[row.index].listed, row.listed);
  }
  int withCodePage = 0;
  int listed = 0;
  for (const CodePageEntry& entry : kCodePageTable) {
    withCodePage += entry.codePage != 0;
    listed += entry.listed != 0;
    if (entry.listed) {
      EXPECT_NE(entry.codePage, 0u);
    }
  }
  EXPECT_EQ(withCodePage, 85);
  EXPECT_EQ(listed, 71);
}

TEST_F(TextEncodingsTest, IndexesWithoutCodePageUseTheDefault) {
  struct Row {
    EncodingIndex defaultIndex;
    EncodingIndex index;
    uint32_t codePage;
  };
  const Row rows[] = {
      {5, 0, 1251},
      {5, 200, 1251},
      {5, -1, 1251},
      {5, 8, 1251},
      {5, 135, 1251},
      {5, 3, 1252},
      {9, 0, 65001},
      {3, 200, 1252},
      // A default that has no code page itself falls back to Windows Latin.
      {0, 0, 1252},
      {300, 200, 1252},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.defaultIndex << " " << row.index);
    SetDefaultEncodingIndex(row.defaultIndex);
    EXPECT_EQ(EncodingCodePage(row.index), row.codePage);
  }

  // The byte C0 is Cyrillic A under the default 1251, A grave under 1252.
  int32_t inexact = -1;
  SetDefaultEncodingIndex(5);
  EXPECT_EQ(ToWide(0, "\xC0", &inexact), u"\u0410");
  EXPECT_EQ(ToWide(200, "\xC0", &inexact), u"\u0410");
  SetDefaultEncodingIndex(3);
  EXPECT_EQ(ToWide(0, "\xC0", &inexact), u"\u00C0");
  EXPECT_EQ(ToWide(200, "\xC0", &inexact), u"\u00C0");
  EXPECT_EQ(inexact, 0);
}

TEST_F(TextEncodingsTest, EightBitToWide) {
  struct Row {
    EncodingIndex index;
    std::string bytes;
    std::u16string wide;
    int32_t inexact;
  };
  const std::vector<Row> rows = {
      {9, "\xC3\xA9", u"\u00E9", 0},
      {9,
       "a\xFF"
       "b",
       u"a\uFFFD"
       "b",
       1},                          // invalid byte: lenient result, reported
      {9, "a\xC3", u"a\uFFFD", 1},  // cut-off sequence
      {9, std::string("ab\0", 3), std::u16string(u"ab\0", 3), 0},
      {3, "\xE9\x80", u"\u00E9\u20AC", 0},
      {2, "\x8E", u"\u00E9", 0},       // Mac Roman
      {4, "\x80", u"\u0410", 0},       // Mac Cyrillic
      {19, "\xE1", u"\u03B1", 0},      // Mac Greek
      {86, "\x82\xA0", u"\u3042", 0},  // Shift-JIS
      // The converter leaves the trailing zero inside a cut-off shift sequence; it is put back.
      {118, std::string("ab\x0E\0", 4), std::u16string(u"ab\0", 3), 1},
      // HZ swallows a zero byte inside a GB run: the zero is added, the character before it stays.
      {126, std::string("a~{<R\0", 6), std::u16string(u"a\u5BB6\0", 3), 1},
      {126, std::string("~{\0", 3), std::u16string(u"\0", 1), 1},
      {126, std::string("a~{<R~}\0", 8), std::u16string(u"a\u5BB6\0", 3), 0},
      // DOS code pages as Windows maps them.
      {71, "\xE6\x1A\x1C\x7F", u"\u00B5\u001A\u001C\u007F", 0},
      {12, "\xAA", u"\u00AC", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.index << " " << Utf8(row.wide));
    int32_t inexact = -1;
    EXPECT_EQ(ToWide(row.index, row.bytes, &inexact), row.wide);
    EXPECT_EQ(inexact, row.inexact);
  }
}

TEST_F(TextEncodingsTest, CheckedConversionKeepsAReportedFlag) {
  // A flag already at 1 is left alone and the lenient result comes back.
  char16_t wide[4] = {};
  int32_t inexact = 1;
  EXPECT_EQ(MultiByteToWideChecked(wide, 65001, "a\xFF", 2, 4, &inexact), 2);
  EXPECT_EQ(std::u16string(wide, 2), u"a\uFFFD");
  EXPECT_EQ(inexact, 1);
  // Without a flag there is no report to make.
  EXPECT_EQ(MultiByteToWideChecked(wide, 65001, "a\xFF", 2, 4, nullptr), 2);
  EXPECT_EQ(MultiByteToWideChecked(wide, 65001, "abc", 0, 4, &inexact), 0);
}

TEST_F(TextEncodingsTest, WideToEightBit) {
  struct Row {
    EncodingIndex index;
    std::u16string wide;
    std::string bytes;
    int32_t inexact;
  };
  const std::vector<Row> rows = {
      {9, u"\u00E9", "\xC3\xA9", 0},
      {3, u"\u00E9\u20AC", "\xE9\x80", 0},
      {3, u"x\u0100y", "x?y", 1},    // no best-fit "A": a reported '?'
      {3, u"a\U0001F600", "a?", 1},  // one '?' for a surrogate pair
      {2, u"\u00E9", "\x8E", 0},
      {106, u"\u00E9", "\xA8\xA6", 0},   // GB18030 converts everything
      {71, u"5 \u00B5m", "5 \xE6m", 0},  // micro sign in DOS 437
      {71, u"\u03BC", "?", 1},           // Greek mu is not in 437
      {12, u"\u00AC", "\xAA", 0},
      {9, std::u16string(1, char16_t{0xD800}), "\xEF\xBF\xBD", 0},  // UTF-8 takes no strict check
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.index << " " << row.bytes);
    int32_t inexact = -1;
    EXPECT_EQ(FromWide(row.index, row.wide, &inexact), row.bytes);
    EXPECT_EQ(inexact, row.inexact);
  }
}

TEST_F(TextEncodingsTest, BufferProtocol) {
  const char bytes[] = "h\xC3\xA9llo";  // "héllo": 6 bytes, 5 characters
  // A capacity too small fails and leaves the buffer alone.
  char16_t small[4] = {u'X', u'X', u'X', u'X'};
  char16_t* buffer = small;
  EXPECT_EQ(EncodingToWide(9, 4, bytes, 6, &buffer, nullptr), 0);
  EXPECT_EQ(std::u16string(small, 4), u"XXXX");
  // Capacity 0 with a buffer: the buffer holds the whole result.
  char16_t large[8] = {};
  buffer = large;
  EXPECT_EQ(EncodingToWide(9, 0, bytes, 6, &buffer, nullptr), 5);
  EXPECT_EQ(std::u16string(large, 5), u"h\u00E9llo");
  EXPECT_EQ(buffer, large);
  // Nothing converted: no buffer is stored.
  buffer = nullptr;
  EXPECT_EQ(EncodingToWide(9, 0, bytes, 0, &buffer, nullptr), 0);
  EXPECT_EQ(buffer, nullptr);
  char* narrow = nullptr;
  EXPECT_EQ(WideToEncoding(3, 0, u"", 0, &narrow, nullptr), 0);
  EXPECT_EQ(narrow, nullptr);
  // The same rules counted in bytes.
  char out[2] = {'X', 'X'};
  narrow = out;
  EXPECT_EQ(WideToEncoding(9, 2, u"h\u00E9", 2, &narrow, nullptr), 0);
  EXPECT_EQ(std::string(out, 2), "XX");
}

TEST_F(TextEncodingsTest, CodePageWithoutConverterIsNotOfferedAndFailsToConvert) {
  // Mac Japanese has a table entry but no converter here.
  if (IsCodePageAvailable(10001)) GTEST_SKIP() << "a converter for code page 10001 is installed";
  EXPECT_FALSE(IsEncodingOffered(14));
  char16_t* wide = nullptr;
  EXPECT_EQ(EncodingToWide(14, 0, "abc", 3, &wide, nullptr), 0);
  EXPECT_EQ(wide, nullptr);
  char* bytes = nullptr;
  EXPECT_EQ(WideToEncoding(14, 0, u"abc", 3, &bytes, nullptr), 0);
  EXPECT_EQ(bytes, nullptr);
  // The owned text stays as it was and the failure is reported.
  void* text = std::malloc(3);
  std::memcpy(text, "abc", 3);
  void* const original = text;
  int count = -1;
  EXPECT_EQ(ConvertTextToWide(&text, 1, &count, 14, nullptr, 3), 0);
  EXPECT_EQ(text, original);
  EXPECT_EQ(count, 3);
  std::free(text);
  EXPECT_TRUE(IsCodePageAvailable(1252));
  EXPECT_FALSE(IsCodePageAvailable(0));
}

TEST(CodePageInstallation, EveryOfferedEncodingConvertsAsciiCharacterForCharacter) {
  const std::string ascii = "Velmorand 5.1: (x + y) * 2 = z!";
  int offered = 0;
  for (EncodingIndex index = 0; index < kEncodingCount; ++index) {
    if (!kCodePageTable[index].listed) continue;
    SCOPED_TRACE(testing::Message() << index << " code page " << kCodePageTable[index].codePage);
    if (!IsEncodingOffered(index)) {
      // Not installed: it converts nothing, so it must never be offered.
      EXPECT_FALSE(IsCodePageAvailable(kCodePageTable[index].codePage));
      EXPECT_EQ(EncodingToWide(index, 0, ascii.data(), static_cast<int>(ascii.size()), nullptr, nullptr), 0);
      continue;
    }
    ++offered;
    int32_t inexact = -1;
    std::u16string wide = ToWide(index, ascii, &inexact);
    EXPECT_EQ(wide.size(), ascii.size());
    EXPECT_EQ(inexact, 0);
  }
  EXPECT_GT(offered, 0);
}

// The code pages that ICU lacks or maps differently from Windows convert through the C library's tables.
TEST(CodePageInstallation, CodePagesOfTheCLibraryConvert) {
  struct Row {
    EncodingIndex index;
    std::string bytes;
    std::u16string wide;
  };
  const Row rows[] = {
      {28, "\xA2\xB6\x80", u"\u0490\u0491\u0410"},  // 10017 Mac Ukrainian
      {95, "\x88\x61", u"\uAC00"},                  // 1361 Johab: Hangul GA
      {80, "\x80\x99", u"\u05D0\u05E9"},            // 862 Hebrew
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    ASSERT_TRUE(IsEncodingOffered(row.index));
    int32_t inexact = -1;
    EXPECT_EQ(ToWide(row.index, row.bytes, &inexact), row.wide);
    EXPECT_EQ(inexact, 0);
    EXPECT_EQ(FromWide(row.index, row.wide, &inexact), row.bytes);
    EXPECT_EQ(inexact, 0);
  }
}

TEST(CodePageInstallation, EveryDefinedByteOfTheSingleByteCodePagesRoundTrips) {
  const uint32_t multiByte[] = {932, 936, 949, 950, 1361, 54936, 50220, 50225, 50227, 52936};
  int pages = 0;
  for (EncodingIndex index = 0; index < kEncodingCount; ++index) {
    uint32_t codePage = kCodePageTable[index].codePage;
    if (!IsEncodingOffered(index) ||
        std::find(std::begin(multiByte), std::end(multiByte), codePage) != std::end(multiByte))
      continue;
    SCOPED_TRACE(testing::Message() << "code page " << codePage);
    ++pages;
    int defined = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      int32_t inexact = -1;
      std::u16string wide = ToWide(index, byte, &inexact);
      if (inexact != 0) continue;  // not defined in this code page
      ++defined;
      ASSERT_EQ(wide.size(), 1u) << b;
      EXPECT_EQ(FromWide(index, wide, &inexact), byte) << b;
      EXPECT_EQ(inexact, 0) << b;
    }
    EXPECT_GE(defined, 128);
  }
  EXPECT_GE(pages, 20);
}

TEST_F(TextEncodingsTest, ConvertTextEncodingBetweenIndexes) {
  int32_t inexact = 1;
  char16_t wide[4] = {};
  EXPECT_EQ(ConvertTextEncoding(8, 8, u"ab\u00E9", 3, wide, &inexact), 3);
  EXPECT_EQ(std::u16string(wide, 3), u"ab\u00E9");
  EXPECT_EQ(inexact, 0);

  EXPECT_EQ(ConvertTextEncoding(8, 9, "\xC3\xA9", 2, nullptr, &inexact), 1);
  EXPECT_EQ(ConvertTextEncoding(8, 9, "\xC3\xA9", 2, wide, &inexact), 1);
  EXPECT_EQ(wide[0], u'\u00E9');

  char bytes[4] = {};
  EXPECT_EQ(ConvertTextEncoding(9, 8, u"\u00E9", 1, nullptr, &inexact), 2);
  EXPECT_EQ(ConvertTextEncoding(9, 8, u"\u00E9", 1, bytes, &inexact), 2);
  EXPECT_EQ(std::string(bytes, 2), "\xC3\xA9");
  EXPECT_EQ(ConvertTextEncoding(3, 8, u"\u0100", 1, bytes, &inexact), 1);
  EXPECT_EQ(inexact, 1);

  // Between two 8-bit encodings the source is read as bytes of its own encoding.
  EXPECT_EQ(ConvertTextEncoding(9, 3, "\xE9!", 2, bytes, &inexact), 3);
  EXPECT_EQ(std::string(bytes, 3), "\xC3\xA9!");
  EXPECT_EQ(inexact, 0);
}

TEST_F(TextEncodingsTest, ConvertTextToWideReplacesTheBuffer) {
  struct Row {
    EncodingIndex index;
    std::string bytes;
    int terminate;
    std::u16string wide;  // without the terminator
    int32_t inexact;
  };
  const std::u16string utf16 = u"\u00E9z";
  const std::vector<Row> rows = {
      {9, "\xC3\xA9z", 1, u"\u00E9z", 0},
      {9, "\xC3\xA9z", 0, u"\u00E9z", 0},
      {9, "\xFFz", 1, u"\uFFFDz", 1},
      {3, "", 1, u"", 0},
      {8, std::string(reinterpret_cast<const char*>(utf16.data()), 4), 1, utf16, 0},
      {8, std::string(reinterpret_cast<const char*>(utf16.data()), 3), 0, u"\u00E9", 0},  // odd byte dropped
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.index << " " << Utf8(row.wide) << " " << row.terminate);
    void* text = std::malloc(row.bytes.size() + 1);
    std::memcpy(text, row.bytes.data(), row.bytes.size());
    int count = -1;
    int32_t inexact = -1;
    ASSERT_EQ(ConvertTextToWide(&text, row.terminate, &count, row.index, &inexact, static_cast<int>(row.bytes.size())),
              1);
    auto* wide = static_cast<const char16_t*>(text);
    EXPECT_EQ(count, static_cast<int>(row.wide.size()) + row.terminate);
    EXPECT_EQ(std::u16string(wide, row.wide.size()), row.wide);
    if (row.terminate) {
      EXPECT_EQ(wide[row.wide.size()], 0);
    }
    EXPECT_EQ(inexact, row.inexact);
    std::free(text);
  }
}

TEST(CopyWithCrLf, EveryLineEndBecomesCrLf) {
  const std::pair<std::u16string, std::u16string> rows[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u"a\rb\nc\r\nd", u"a\r\nb\r\nc\r\nd"},
      {u"\n\r", u"\r\n\r\n"},
      {u"\r\n\r\n", u"\r\n\r\n"},
      {u"end\r", u"end\r\n"},
  };
  for (const auto& [input, expected] : rows) {
    SCOPED_TRACE(Utf8(input));
    char16_t* copy = CopyWithCrLf(input.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), expected);
    std::free(copy);
  }
}

}  // namespace text_encodings_test
