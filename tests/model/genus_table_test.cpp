/*
 * Checks the genus table, a tree in which each record names its parent by index, and the functions
 * that walk it: GenusIsA looks for an ancestor and CommonGenus for the nearest genus that covers
 * two others. Compound genera, such as kDistance, gather genera from different branches and follow
 * rules of their own in both functions. Further tests cover the mapping from stable ids to
 * indices, the order and ranges of the records, and the name strings, whose ids are computed from
 * the genus index.
 */
#include "model/genus_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/string_table.h"
#include "tests/support/support.h"

namespace genus_table_test {

GenusIndex G(uint32_t g) { return GenusIndex{g}; }

TEST(GenusTable, GenusIsA) {
  using namespace Genus;
  struct Case {
    // The order of the arguments matters: the first is the genus asked about, the second the
    // possible ancestor. A plain genus may match a compound ancestor outside its own chain of
    // parents.
    GenusIndex genus, ancestor;
    int expected;
  } cases[] = {
      {kMidpoint, kPoint, 1},
      {kPoint, kMidpoint, 0},                // not the other way round
      {kSegment, kDistance, 1},              // a Segment is a Distance
      {kDistanceMeasurement, kDistance, 1},  // so is a Distance Measurement
      {kDistance, kDistance, 0},             // a compound genus is never a descendant, not even of itself
      {kPerimeteredInterior, kPolygon, 0},
      {kTriangle, kPolygon, 1},
      {kCircleInterior, kArea, 1},
      {kArc, kCircularCurve, 1},  // Arc through the arc objects
      {kPoint, kPreImage, 1},     // through kPointLike
      {kPicture, kPreImage, 1},
      {kFunction, kPreImage, 0},
      {kRay, kRayOrSegment, 1},
      {kLine, kRayOrSegment, 0},
      {kPoint, kNone, 1},
      {kNone, kPoint, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GenusIsA(c.genus, c.ancestor), c.expected) << ToU32(c.genus) << " is-a " << ToU32(c.ancestor);
  }
}

TEST(GenusTable, CommonGenus) {
  using namespace Genus;
  struct Case {
    // The root is not treated alike on both sides: as a it yields b, as b it yields the root. A
    // running result over many objects can therefore start as kNone, provided it is passed first.
    GenusIndex a, b, expected;
  } cases[] = {
      {kSegment, kRay, kStraight},
      {kSegment, kCircle, kGeometricPath},
      {kNone, kCircle, kCircle},  // the root gives the other
      {kCircle, kNone, kNone},
      {kDistanceMeasurement, kAngleMeasurement, kMeasurement},
      {kMidpoint, kIntersection, kPoint},
      {kDistance, kCircleOrInterior, kObject},  // compound genera that differ give Object
      {kDistance, kSegment, kObject},
      {kDistance, kDistance, kDistance},
      {kText, kSegment, kObject},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommonGenus(c.a, c.b), c.expected) << ToU32(c.a) << ", " << ToU32(c.b);
  }
}

TEST(GenusTable, StableIdsMapBackAndGapsHaveNoGenus) {
  std::set<uint32_t> ids;
  // Starts at 0, unlike the later loops, because the root has a stable id as well.
  for (uint32_t g = 0; g < kGenusCount; ++g) {
    GenusId id = GenusTable[g].StableGenusId;
    EXPECT_TRUE(ids.insert(ToU32(id)).second) << "id " << ToU32(id) << " used twice";
    EXPECT_EQ(ToU32(GenusIdToIndex(id)), g);
  }
  const std::set<uint32_t> gaps = {20, 21, 22, 24, 25, 26, 29, 30, 31, 32};
  for (uint32_t id = 0; id < 100; ++id) {
    // Checked in both directions: the ten listed ids are unused, and each of the other ninety
    // below 100 belongs to a genus.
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
    // A parent's index is lower than that of its child, so a walk up the parents cannot loop and
    // ends at index 0.
    EXPECT_LT(ToU32(r.Parent), g) << "parent of " << g;
    EXPECT_TRUE(IsGenusInTable(r.Alternative)) << g;
    EXPECT_TRUE(r.PathKind <= 7 || r.PathKind == 9) << g;
    EXPECT_LE(r.ImageRaisesGenus, 1u) << g;
    // Compound genera are left out because GenusIsA gives 0 for them, even when asked about the
    // genus itself.
    if (!IsCompoundGenus(G(g))) {
      // The principal genus is the genus itself or one of its ancestors.
      EXPECT_TRUE(GenusIsA(G(g), r.Alternative)) << g;
    }
  }
}

TEST(GenusTable, SpotRows) {
  struct Row {
    // Genus and id differ from early on: genus 20 has id 23, which fits the gap at 20 to 22.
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
      // Each genus has two strings in a row, singular and then plural, and the numbering starts at
      // genus 1. Genus 4 thus has 3072 + 2 * 3 = 3078 and 3079.
      std::u16string_view name = FindResourceString(3072 + 2 * (g - 1) + plural);
      std::string text = vmrtest::Utf8(name);
      size_t bars = 0;
      for (char c : text) bars += c == '|';
      // Two bars divide a name into three parts, as in "Point|a point|point"; a missing bar would
      // shift the parts for whoever splits the text.
      EXPECT_EQ(bars, 2u) << "genus " << g << (plural ? " plural" : "") << ": " << text;
    }
  }
  EXPECT_EQ(vmrtest::Utf8(FindResourceString(3072 + 2 * 3)), "Point|a point|point");
  EXPECT_EQ(vmrtest::Utf8(FindResourceString(3072 + 2 * 88 + 1)), "Rays and Segments|?|rays and segments");
  EXPECT_EQ(vmrtest::Utf8(FindResourceString(3072 + 2 * 59)),
            "Data-Defined Function|a data-defined function|data-defined functions");
}

}  // namespace genus_table_test
