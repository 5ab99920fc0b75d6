// Collection indexes as a server sends them, and as a damaged or hostile one arrives.
#include "storage/collection_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/links.h"
#include "tests/support/memory_streams.h"

namespace vmrtest {
namespace collection_index_test {

constexpr char16_t kIndexAddress[] = u"http://h/lib/index.rdb";

// Loads the index text; the stream is freed.
ResultCode Load(const std::string& text, CollectionRecord* record, std::u16string_view address = kIndexAddress) {
  // Copies by iterator, so NUL bytes inside the text reach the reader. The check below is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  const StreamHandle stream = StreamOverBytes(std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_NE(stream, kNoStream);
  const ResultCode result = LoadCollectionIndex(record, stream, address);
  FreeStream(stream);
  return result;
}

// Cuts each unit to one byte, which is right only for the ASCII text used here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(CollectionIndex, DamagedIndexesGiveTheirCodeAndLeaveNothing) {
  // Two failures are told apart: a known section with bad contents is a corrupt index, while text
  // without any known section is not an index at all.
  const struct {
    const char* text;
    ResultCode result;
  } cases[] = {
      {"[Document]\nPrimaryDescription=t\n", kResultCorruptCollectionIndex},  // no link
      {"[Document]\nURL=a\nURL=b\n", kResultCorruptCollectionIndex},          // a key twice
      {"[CollectionInfo]\nDescription=a\nDescription=b\n", kResultCorruptCollectionIndex},
      {"[Document]\nurl=a\nUrl=b\n", kResultCorruptCollectionIndex},  // the key names are exact
      {"[Document]\nURL=a\n[Document]\n", kResultCorruptCollectionIndex},
      {"[Other]\nURL=a\n", kResultNotCollectionIndex},  // keys of unknown sections are ignored
      {"", kResultNotCollectionIndex},
      {"<html>not found</html>\n", kResultNotCollectionIndex},
      {"[ Document ]\nURL=a\n", kResultNotCollectionIndex},  // a section name is taken as written
      {"[CollectionInfo]\nDescription=d\n", kResultOk},      // an empty collection
  };
  for (const auto& c : cases) {
    CollectionRecord record;
    // Filled in beforehand to show that a failed load clears what the record already held.
    record.description = u"left over";
    EXPECT_EQ(Load(c.text, &record), c.result) << c.text;
    if (c.result) {
      EXPECT_TRUE(record.entries.empty() && record.description.empty() && record.baseAddress.empty()) << c.text;
    }
  }
}

TEST(CollectionIndex, ValuesLoseTheirQuotesAndKeepTheirEscapes) {
  // An unpaired quote is dropped at either end, an unknown escape gives its own letter, and a lone
  // backslash at the end vanishes. The escapes for line feed, carriage return and the pair of them
  // each give one CR LF, so the pair does not become two breaks. Only the first equals sign
  // separates key from value, as x=y shows.
  const struct {
    const char* written;
    const char16_t* stored;
  } cases[] = {
      {"\"x\"", u"x"},           {"\"", u""},          {"\"x", u"x"},           {"a\\tb", u"a\tb"},
      {"a\\qb\\\\", u"aqb\\"},   {"a\\nb", u"a\r\nb"}, {"a\\r\\nb", u"a\r\nb"}, {"a\\rb", u"a\r\nb"},
      {"  spaced  ", u"spaced"}, {"x=y", u"x=y"},      {"a\\", u"a"},           {"\\a\\b\\f\\v", u"\a\b\f\v"},
  };
  for (const auto& c : cases) {
    CollectionRecord record;
    // Spaces around the key and a CR LF ending are added to every case, and neither may show up in
    // the value.
    ASSERT_EQ(Load(std::string("[CollectionInfo]\r\n Description = ") + c.written + "\r\n", &record), 0) << c.written;
    EXPECT_EQ(record.description, c.stored) << c.written;
    FreeCollectionIndex(&record);
  }
}

TEST(CollectionIndex, EntriesTakeTheirKeysAndLinksResolveAgainstTheIndex) {
  CollectionRecord record;
  // Line feeds and lone carriage returns both end a line here. The link under the unknown section
  // adds no entry, so five sections give four entries.
  ASSERT_EQ(Load("; a collection\n"
                 "[Document]\nPrimaryDescription=First\nSecondaryDescription=more\nFilename=First.vmr\n"
                 "URL=docs/a.vmr\n"
                 "[Unknown]\nURL=ignored\n"
                 "[Document]\nURL=http://elsewhere/b.rdb\n"
                 "[Document]\rURL=//c.htm\r"
                 "[Document]\nURL=mailto:x@y\nPrimaryDescription=Mail",  // the last line has no break
                 &record),
            0);
  // The text has no CollectionInfo section, so the description is the default one.
  EXPECT_EQ(record.description, u"Choose a document to open:");
  EXPECT_EQ(record.baseAddress, u"http://h/lib/");
  ASSERT_EQ(record.entries.size(), 4u);
  const CollectionEntry& first = record.entries[0];
  EXPECT_EQ(first.title, u"First");
  EXPECT_EQ(first.secondaryDescription, u"more");
  EXPECT_EQ(first.fileName, u"First.vmr");
  EXPECT_EQ(record.entries[1].title, u"http://elsewhere/b.rdb") << "no title: the link";
  EXPECT_EQ(record.entries[3].title, u"Mail");
  // The slashes that open //c.htm do not name a host: the link is joined to the base folder. The
  // kind follows the ending for .vmr and .rdb, while other http links and other schemes have kinds
  // of their own.
  const struct {
    const char16_t* resolved;
    int kind;
  } expected[] = {
      {u"http://h/lib/docs/a.vmr", kLinkDocument},
      {u"http://elsewhere/b.rdb", kLinkCollection},
      {u"http://h/lib/c.htm", kLinkHttp},
      {u"mailto:x@y", kLinkOther},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    std::u16string link;
    EXPECT_EQ(ResolveEntryLink(record, i, &link), 0);
    EXPECT_EQ(link, expected[i].resolved) << i;
    EXPECT_EQ(record.entries[i].linkKind, expected[i].kind) << i;
  }
  // Freeing empties the record, so it can be loaded again below.
  FreeCollectionIndex(&record);
  EXPECT_TRUE(record.entries.empty());

  // An index read from a name without a folder has no base: links stay as written.
  ASSERT_EQ(Load("[Document]\nURL=docs/a.vmr\n", &record, u"index.rdb"), 0);
  std::u16string link;
  EXPECT_EQ(ResolveEntryLink(record, 0, &link), 0);
  EXPECT_EQ(link, u"docs/a.vmr");
  EXPECT_NE(ResolveEntryLink(record, 1, &link), 0) << "no such entry";
}

TEST(CollectionIndex, TheLineReaderStopsAtTheCallbacksAnswer) {
  struct Seen {
    std::vector<std::string> lines;
  } seen;
  // The reader passes the context pointer back untouched, which is how a lambda without captures
  // reaches the list.
  const auto line = [](void* context, int kind, std::u16string_view name, std::u16string_view value) -> ResultCode {
    auto* s = static_cast<Seen*>(context);
    s->lines.push_back(std::to_string(kind) + Narrow(std::u16string(name)) + "|" + Narrow(std::u16string(value)));
    // The line is recorded before the answer is given, so the stopping line is in the list and the
    // one after it is not.
    return name == u"stop" ? kResultFailed : kResultOk;
  };
  // The section name keeps its spaces, while keys and values lose theirs. The blank line and the
  // line without an equals sign are not reported, but a bare equals sign is a key with an empty
  // name. Kind 0 marks a section and 1 a key.
  const std::string text = "[ a ]\n\n  k = v  \nno key\n=\n[]\ne = \"x\\ty\\n\"\nstop=1\nnever=2\n";
  const StreamHandle stream = StreamOverBytes(std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(ReadIniLines(stream, {line, &seen}), kResultFailed);
  FreeStream(stream);
  // Values reach the callback decoded.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"0 a |", "1k|v", "1|", "0|", "1e|x\ty\r\n", "1stop|1"}));
}

TEST(CollectionIndex, HostileIndexesGiveACodeOrACollection) {
  std::string manySections;
  // None of these sections has a link, so the index is corrupt however many there are.
  for (int i = 0; i < 100000; ++i) manySections += "[Document]\n";
  std::string manyEntries;
  // The loop includes the limit itself, so it writes one entry too many.
  for (uint32_t i = 0; i <= kCollectionEntryLimit; ++i) manyEntries += "[Document]\nURL=x\n";
  // The longest line an index may hold, and one byte more.
  const std::string longLine = "[Document]\nURL=" + std::string(kCollectionIndexLineLimit - 4, 'a') + "\n";
  const std::string tooLong = "[Document]\nURL=" + std::string(kCollectionIndexLineLimit - 3, 'a') + "\n";
  const std::string hugeLine = "[Document]\nURL=a\nPrimaryDescription=" + std::string(8u << 20, 'b') + "\n";
  // The lengths 19 and 13 are given because the literals contain NULs. The second header sits
  // behind two NULs, so its line counts as empty and no second section without a link begins.
  const std::string withNul = std::string("[Document]\nURL=a\0b\n", 19) + std::string("\0\0[Document]\n", 13);
  // Stray bytes and sequences that break off early are accepted. Only the code and the number of
  // entries are checked, not the decoded text.
  const std::string badUtf8 = "[Document]\nURL=\xff\xfe\xc3\n[CollectionInfo]\nDescription=\xe2\x82\n";
  const struct {
    const std::string* text;
    ResultCode result;
    size_t entries;
  } cases[] = {
      {&manySections, kResultCorruptCollectionIndex, 0},
      {&manyEntries, kResultCorruptCollectionIndex, 0},  // more entries than an index may hold
      {&longLine, kResultOk, 1},
      {&tooLong, kResultCorruptCollectionIndex, 0},
      {&hugeLine, kResultCorruptCollectionIndex, 0},
      {&withNul, kResultOk, 1},  // a line ends at its first NUL; a line of NULs is empty
      {&badUtf8, kResultOk, 1},
  };
  for (const auto& c : cases) {
    CollectionRecord record;
    // Only the start of the text goes into the failure message, since one case is over 8 million
    // bytes long.
    EXPECT_EQ(Load(*c.text, &record), c.result) << c.text->substr(0, 40);
    EXPECT_EQ(record.entries.size(), c.entries);
    // The cases hold pointers, so comparing addresses picks out a case. The key and equals sign
    // take 4 bytes of the line, which leaves the limit less 4 for the link.
    if (c.text == &longLine) {
      EXPECT_EQ(record.entries[0].link.size(), size_t{kCollectionIndexLineLimit} - 4);
    }
    if (c.text == &withNul) {
      EXPECT_EQ(record.entries[0].link, u"a");
    }
    FreeCollectionIndex(&record);
  }
}

}  // namespace collection_index_test
}  // namespace vmrtest
