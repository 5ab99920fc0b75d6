/*
 * Checks that a stored colour list, a four-byte little-endian count followed by four bytes a
 * colour, is read and written with at most sixteen colours.
 */
#include "storage/colour_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace colour_list_test {

// Count and entries are separate so that the count can promise more colours than the bytes hold.
// An entry's first byte is its one-based number, which shows which entry was read last.
std::vector<uint8_t> StoredList(uint32_t count, uint32_t entries) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), 0, 0};
  for (uint32_t i = 0; i < entries; ++i) bytes.insert(bytes.end(), {static_cast<uint8_t>(i + 1), 0x20, 0x30, 0});
  return bytes;
}

TEST(ColourList, ReadingIsBoundedByTheCapacityAndTheBytes) {
  struct Case {
    uint32_t count, entries, read;
  };
  const Case cases[] = {{20, 20, 16}, {3, 3, 3}, {16, 2, 2}, {0, 0, 0}, {0xFFFF, 1, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = StoredList(c.count, c.entries);
    ApplicationColourList list{};
    ASSERT_EQ(ReadColorList(bytes.data(), static_cast<uint32_t>(bytes.size()), &list), 1) << c.count;
    EXPECT_EQ(list.count, c.read) << c.count;
    if (c.read) {
      EXPECT_EQ(list.colours[c.read - 1], 0x302000u + c.read) << c.count;
    }
  }
  ApplicationColourList untouched{};
  untouched.count = 7;
  // Three bytes are too few for the count itself, so the read fails and must leave the list alone.
  EXPECT_EQ(ReadColorList(StoredList(1, 0).data(), 3, &untouched), 0);
  EXPECT_EQ(untouched.count, 7u);
}

TEST(ColourList, WritingTakesAtMostSixteen) {
  std::vector<uint32_t> colours(20, 0x00112233);
  std::vector<uint8_t> out(StoredColourListSize(20), 0xEE);
  EXPECT_EQ(WriteColorList(20, out.data(), colours.data()), StoredColourListSize(16));
  EXPECT_EQ(out[0], 16);
  EXPECT_EQ(out[4], 0x33);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(out[StoredColourListSize(16)], 0xEE);
}

}  // namespace colour_list_test
