#include "model/genus_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/string_table.h"
#include "tests/support/support.h"

namespace {

GenusIndex G(uint32_t g) { return GenusIndex{g}; }

TEST(GenusTable, GenusIsA) {
  struct Case {
    uint32_t genus, ancestor;
    int expected;
  } cases[] = {
      {11, 4, 1},                // Midpoint is a Point
      {4, 11, 0},                // but not the other way round
      {14, 77, 1},               // Segment is a Distance
      {43, 77, 1},               // so is a Distance Measurement
      {77, 77, 0},               // a compound genus is never a descendant, not even of itself
      {83, 15, 0}, {47, 15, 1},  // Triangle is a Polygon
      {16, 79, 1},               // Circle Interior is an Area
      {24, 81, 1},               // Arc is a Curve (78 or Arc)
      {4, 88, 1},                // Point is a Pre-image through Object (3)
      {62, 88, 1},               // Picture is a Pre-image
      {54, 88, 0},               // Function is not
      {13, 89, 1}, {12, 89, 0}, {4, 0, 1}, {0, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenusIsA(G(c.genus), G(c.ancestor)), c.expected) << c.genus << " is-a " << c.ancestor;
  }
}

TEST(GenusTable, CommonGenus) {
  struct Case {
    uint32_t a, b, expected;
  } cases[] = {
      {14, 13, 7},                // Segment and Ray: Straight Object
      {14, 22, 6},                // Segment and Circle: Path Object
      {0, 22, 22},                // the root gives the other
      {22, 0, 0},  {43, 44, 28},  // two measurements
      {11, 40, 4}, {77, 78, 1},   // compound genera that differ give Object
      {77, 14, 1}, {77, 77, 77}, {17, 14, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToU32(CommonGenus(G(c.a), G(c.b))), c.expected) << c.a << ", " << c.b;
  }
}

TEST(GenusTable, StableIdsMapBackAndGapsHaveNoGenus) {
  std::set<uint32_t> ids;
  for (uint32_t g = 0; g < kGenusCount; ++g) {
    GenusId id = GenusTable[g].StableGenusId;
    EXPECT_TRUE(ids.insert(ToU32(id)).second) << "id " << ToU32(id) << " used twice";
    EXPECT_EQ(ToU32(GenusIdToIndex(id)), g);
  }
  const std::set<uint32_t> gaps = {20, 21, 22, 24, 25, 26, 29, 30, 31, 32};
  for (uint32_t id = 0; id < 100; ++id) {
    EXPECT_EQ(ids.count(id) == 0, gaps.count(id) == 1) << id;
    if (gaps.count(id)) {
      EXPECT_EQ(GenusIdToIndex(GenusId{id}), kNoGenus) << id;
    }
  }
  for (uint32_t id : {100u, 101u, 0xFFFFFFFFu}) EXPECT_EQ(GenusIdToIndex(GenusId{id}), kNoGenus);
}

TEST(GenusTable, TreeIsConsistent) {
  for (uint32_t g = 1; g < kGenusCount; ++g) {
    const GenusRecord& r = GenusTable[g];
    EXPECT_LT(ToU32(r.Parent), g) << "parent of " << g;
    EXPECT_TRUE(IsGenusInTable(r.Alternative)) << g;
    EXPECT_TRUE(r.PathKind <= 7 || r.PathKind == 9) << g;
    EXPECT_LE(r.ImageRaisesGenus, 1u) << g;
    if (!IsCompoundGenus(G(g))) {
      // The principal genus is the genus itself or one of its ancestors.
      EXPECT_TRUE(GenusIsA(G(g), r.Alternative)) << g;
    }
  }
}

TEST(GenusTable, SpotRows) {
  struct Row {
    uint32_t genus, id, parent, alternative, pathKind, toolCode, raises;
  } rows[] = {
      {10, 10, 4, 10, 9, 6, 1},  {20, 23, 1, 20, 9, 6, 0},  {24, 67, 23, 24, 7, 6, 0}, {33, 38, 12, 33, 3, 6, 1},
      {39, 44, 13, 13, 1, 6, 1}, {47, 52, 15, 15, 4, 6, 0}, {60, 97, 54, 54, 9, 6, 0}, {76, 99, 37, 37, 6, 6, 0},
      {83, 74, 15, 25, 9, 6, 0}, {89, 93, 13, 14, 9, 1, 0},
  };
  for (const Row& r : rows) {
    const GenusRecord& g = GenusTable[r.genus];
    EXPECT_EQ(ToU32(g.StableGenusId), r.id) << r.genus;
    EXPECT_EQ(ToU32(g.Parent), r.parent) << r.genus;
    EXPECT_EQ(ToU32(g.Alternative), r.alternative) << r.genus;
    EXPECT_EQ(g.PathKind, r.pathKind) << r.genus;
    EXPECT_EQ(g.ToolCode, r.toolCode) << r.genus;
    EXPECT_EQ(g.ImageRaisesGenus, r.raises) << r.genus;
  }
}

TEST(GenusTable, EveryGenusHasItsNames) {
  for (uint32_t g = 1; g < kGenusCount; ++g) {
    for (uint32_t plural = 0; plural < 2; ++plural) {
      std::u16string_view name = FindResourceString(3072 + 2 * (g - 1) + plural);
      std::string text = vmrtest::Utf8(name);
      size_t bars = 0;
      for (char c : text) bars += c == '|';
      EXPECT_EQ(bars, 2u) << "genus " << g << (plural ? " plural" : "") << ": " << text;
    }
  }
  EXPECT_EQ(vmrtest::Utf8(FindResourceString(3072 + 2 * 3)), "Point|a point|point");
  EXPECT_EQ(vmrtest::Utf8(FindResourceString(3072 + 2 * 88 + 1)), "Rays and Segments|?|rays and segments");
  EXPECT_EQ(vmrtest::Utf8(FindResourceString(3072 + 2 * 59)),
            "Data-Defined Function|a data-defined function|data-defined functions");
}

}  // namespace
