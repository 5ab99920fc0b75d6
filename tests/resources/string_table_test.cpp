/*
 * Checks lookups in compiled string tables, by id for plain texts and by layout and control number
 * for dialog texts. A lookup returns a view whose null data means absent, while a stored empty
 * text has data that is not null, so the tests look at data() as well as the characters. The
 * fixture tables serve all but the last test, which checks the order of the program's own table.
 */
#include <gtest/gtest.h>

#include "resources/string_table.h"
#include "tests/support/support.h"

extern const StringTableEntry kFixtureStrings[];
extern const unsigned kFixtureStringsCount;
extern const DialogTextEntry kFixtureStringsDialog[];
extern const unsigned kFixtureStringsDialogCount;

namespace string_table_test {

StringTableView Fixture() { return {kFixtureStrings, kFixtureStringsCount}; }

TEST(StringTable, CompiledTextsRoundTripExactly) {
  struct Case {
    uint32_t id;
    std::u16string expected;
  } cases[] = {
      {1, u"Plain ASCII text"},
      {2, u"Non-ASCII: \u2019 \u2026 \u03B8 \u2225 \u00B0 \u00E9"},
      {3, u"Escapes: line\nbreak\ttab \\ \u00A0nbsp"},
      {7, u""},
      {40, u"  keeps leading and trailing spaces  "},
      {41, u"Quote \" and ?? trigraph-like ?\?= text"},
      {65535, u"Last id, astral: \U0001D465"},
  };
  for (const auto& c : cases) {
    std::u16string_view got = FindStringIn(Fixture(), c.id);
    // Checked apart from the text, since a missing id 7 would otherwise compare equal to its empty
    // string.
    ASSERT_NE(got.data(), nullptr) << "id " << c.id;
    EXPECT_EQ(got, c.expected) << "id " << c.id << ": " << vmrtest::Utf8(got);
  }
}

TEST(StringTable, SortedAndMissingIdsAreAbsent) {
  ASSERT_EQ(kFixtureStringsCount, 7u);
  // Strictly rising, so a duplicate id fails as well.
  for (unsigned i = 1; i < kFixtureStringsCount; ++i) EXPECT_LT(kFixtureStrings[i - 1].id, kFixtureStrings[i].id);
  for (uint32_t id : {0u, 4u, 39u, 42u, 65534u, 65536u}) EXPECT_EQ(FindStringIn(Fixture(), id).data(), nullptr) << id;
  // Empty strings are present, not missing.
  EXPECT_NE(FindStringIn(Fixture(), 7).data(), nullptr);
}

TEST(StringTable, DialogTextsAreKeyedByLayoutAndControlApartFromTheIds) {
  const DialogTextView texts{kFixtureStringsDialog, kFixtureStringsDialogCount};
  ASSERT_EQ(texts.count, 3u);
  EXPECT_EQ(FindDialogTextIn(texts, 171, 1077), u"Message goes here");
  // A negative control id and its 16-bit reading name one control.
  EXPECT_EQ(FindDialogTextIn(texts, 171, -7866), u"&Help");
  // -7866 + 65536 = 57670, the same low 16 bits.
  EXPECT_EQ(FindDialogTextIn(texts, 171, 57670), u"&Help");
  EXPECT_EQ(FindDialogTextIn(texts, 3, 0), u"Caption");
  // Adding 65536 to a layout or a positive control must not find the entry, although the low 16
  // bits agree.
  for (auto [layout, control] :
       {std::pair<uint32_t, int32_t>{171, 1}, {170, 1077}, {3, 1}, {171 + 65536, 1077}, {171, 1077 + 65536}})
    EXPECT_EQ(FindDialogTextIn(texts, layout, control).data(), nullptr) << layout << "." << control;
  // The plain ids are untouched by them.
  EXPECT_EQ(FindStringIn(Fixture(), 171).data(), nullptr);
}

TEST(StringTable, ProgramTableIsSorted) {
  StringTableView table = ProgramStringTable();
  for (unsigned i = 1; i < table.count; ++i) EXPECT_LT(table.entries[i - 1].id, table.entries[i].id);
}

}  // namespace string_table_test
