/*
 * Checks the table of constraint records from three sides. Loops over every index test the id
 * mapping and the ranges of the fields, literal lists and sample rows pin exact values, and small
 * cases call the functions that interpret a record, such as TraversalRule and
 * CheckParentCombination. The operation pointers differ from the other fields in that they are
 * registered at run time, in the shared table; tests that register them hold a ScopedMethodOps for
 * the method they change, and SpotRows expects the Compute of its rows to be still null.
 */
#include "model/constraint_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/gobj.h"
#include "model/parent_templates.h"
#include "resources/string_table.h"
#include "tests/support/scoped_tables.h"
#include "tests/support/support.h"

namespace constraint_table_test {

// Wraps a plain loop counter as the index type that ConstraintAt takes; ToU32 goes the other way.
ConstraintIndex C(uint32_t c) { return ConstraintIndex{c}; }

TEST(ConstraintTable, StableIdsMapBackAndUnknownIdsReadAsPlaceholder) {
  std::set<uint32_t> ids;
  for (uint32_t c = 0; c < kConstraintCount; ++c) {
    ConstraintId id = ConstraintAt(C(c)).StableId;
    // The second member of insert's result is false when the value was already in the set. Two
    // records with one id would make the way back from id to index ambiguous.
    EXPECT_TRUE(ids.insert(ToU32(id)).second) << "id " << ToU32(id) << " used twice";
    EXPECT_EQ(ToU32(ConstraintIdToIndex(id)), c);
  }
  // Comparing two booleans tests both directions at once: 103 to 107 must be unused, and every
  // other id below 128 must belong to some record.
  for (uint32_t id = 0; id < 128; ++id) EXPECT_EQ(ids.count(id) == 0, id >= 103 && id <= 107) << id;
  for (uint32_t id : {103u, 105u, 107u, 128u, 5000u}) {
    EXPECT_EQ(ConstraintIdToIndex(ConstraintId{id}), kUnknownConstraint) << id;
  }
  // The placeholder has the fixed number 124, but FindConstraint gives null for it, so a caller
  // that starts from a stored id has to check the result before reading a record.
  EXPECT_EQ(ToU32(ConstraintIdToIndex(ConstraintId{105})), 124u);
  EXPECT_EQ(FindConstraint(kUnknownConstraint), nullptr);
}

TEST(ConstraintTable, EveryRecordIsConsistent) {
  for (uint32_t c = 0; c < kConstraintCount; ++c) {
    const ConstraintRecord& r = ConstraintAt(C(c));
    // The image class is a marker outside the normal range: rows 20 and 30 of SpotRows hold 22,
    // which passes only through the second half of this test.
    EXPECT_TRUE(r.ResultClass < 20 || r.ResultClass == kResultClassOfImage) << c;
    uint32_t genus = ToU32(r.ResultGenus);
    // Genus 0 is refused. Codes 91 to 93 are accepted besides the genus table's own indices; row
    // 20 of SpotRows, for instance, has 92.
    EXPECT_TRUE((genus >= 1 && genus < kGenusCount) || (genus >= 91 && genus <= 93)) << c;
    EXPECT_LE(r.DuplicateRule, 15u) << c;
    // The comparison with kNoParentTemplate comes first, so ParentTemplate is not called with that
    // marker.
    EXPECT_TRUE(r.TemplateIndex == kNoParentTemplate || !ParentTemplate(r.TemplateIndex).empty()) << c;
    EXPECT_TRUE(r.TransformKind <= 27) << c;
    EXPECT_LE(r.RelatedRule, 4u) << c;
    for (uint32_t rule : r.TraversalRules) EXPECT_LE(rule, 7u) << c;
    // Every sentence inside the sentence group is in the string table.
    if (r.SentenceIndex <= 150) {
      // Index 7 reads string 4455. Row 0 of SpotRows holds 156, which lies past the group and is
      // therefore not looked up.
      EXPECT_FALSE(FindResourceString(4448 + r.SentenceIndex).empty()) << c;
    }
  }
}

// Flag bits the prose lists by construction: a check of the transcribed flags from a second source.
TEST(ConstraintTable, FlagsAgreeWithTheListsOfConstructions) {
  struct FlagList {
    uint32_t flag;
    // The complete set for the flag, not a sample: an index missing here is expected to have the
    // flag clear.
    std::set<uint32_t> indices;
  } lists[] = {
      {kConstraintPointKeepsPosition, {15, 60, 61, 63, 65}},
      {kConstraintTakesMeasuredValue, {4, 22, 23, 24, 27, 28, 29, 30, 31, 32, 35, 40, 56, 67, 82, 84}},
      {kConstraintTableKeepsParentDrawn, {105, 106}},
  };
  for (const FlagList& list : lists) {
    for (uint32_t c = 0; c < kConstraintCount; ++c) {
      // Equality of the two booleans fails both for a listed constraint without the flag and for
      // an unlisted one that has it. The message switches back to decimal before it prints the
      // index.
      EXPECT_EQ((ConstraintAt(C(c)).Flags & list.flag) != 0, list.indices.count(c) == 1)
          << "flag 0x" << std::hex << list.flag << std::dec << " on " << c;
    }
  }
}

TEST(ConstraintTable, SpotRows) {
  struct Row {
    // Index and id are separate numbers that drift apart along the table: index 20 has id 16,
    // while index 111 has id 123.
    uint32_t index, id, resultClass, genus, dup, order, templ, transform, value, sentence, flags, mask, related;
    const char* traversal;
    uint32_t givenRole, toolCode, valueText, undefinedText;
  } rows[] = {
      {0, 0, 1, 4, 0, 0, 0, 27, 23, 156, 0x400002, 0x0, 4, "000000000000000", 0, 0xFFFF, 0xFFFE, 0},
      {5, 5, 2, 42, 1, 0, 4, 27, 22, 7, 0x400001, 0x10, 4, "020000000002000", 0, 1, 0xFFFF, 1},
      {7, 7, 2, 39, 1, 0x60C, 2, 27, 22, 9, 0x1, 0x20, 4, "000000000000000", 0, 0xFFFF, 0xFFFF, 11},
      {20, 16, 22, 92, 10, 0, 11, 0, 22, 20, 0x400101, 0x0, 4, "122001330013300", 0, 0, 0xFFFF, 1},
      {30, 25, 22, 92, 1, 0x1C, 16, 11, 22, 30, 0x400141, 0x0, 4, "122241222412224", 0, 0, 0xFFFF, 13},
      {59, 51, 0, 32, 0, 0, 33, 27, 22, 60, 0x1, 0x0, 4, "555555555555555", 2, 0xFFFF, 37, 1},
      {93, 81, 12, 24, 1, 0xE, 2, 27, 22, 106, 0x4001, 0x70, 2, "000000000000000", 0, 0xFFFF, 0xFFFF, 12},
      {104, 90, 0, 56, 0, 0, 52, 27, 22, 81, 0x800081, 0x10, 4, "025550255502555", 0, 0xFFFF, 4, 1},
      {111, 123, 1, 53, 3, 0, 9, 27, 22, 139, 0x9, 0x1, 4, "000000000000000", 0, 0xFFFF, 0xFFFF, 21},
      {122, 127, 6, 76, 1, 0, 61, 27, 22, 136, 0x400001, 0x0, 4, "440004400044000", 3, 0xFFFF, 0xFFFF, 1},
  };
  for (const Row& row : rows) {
    const ConstraintRecord& r = ConstraintAt(C(row.index));
    SCOPED_TRACE(row.index);
    EXPECT_EQ(ToU32(r.StableId), row.id);
    EXPECT_EQ(r.ResultClass, row.resultClass);
    EXPECT_EQ(ToU32(r.ResultGenus), row.genus);
    EXPECT_EQ(r.DuplicateRule, row.dup);
    EXPECT_EQ(r.ParentOrderRule, row.order);
    EXPECT_EQ(r.TemplateIndex, row.templ);
    EXPECT_EQ(r.TransformKind, row.transform);
    EXPECT_EQ(r.ValueKind, row.value);
    EXPECT_EQ(r.SentenceIndex, row.sentence);
    EXPECT_EQ(r.Flags, row.flags);
    EXPECT_EQ(r.ParentSlotMask, row.mask);
    EXPECT_EQ(r.RelatedRule, row.related);
    std::string traversal;
    // Turns the rules into one digit each, so that all fifteen compare as a single string. This
    // works while a rule is below 10; EveryRecordIsConsistent holds them to 7 at most.
    for (uint32_t rule : r.TraversalRules) traversal += static_cast<char>('0' + rule);
    EXPECT_EQ(traversal, row.traversal);
    EXPECT_EQ(r.GivenRole, row.givenRole);
    EXPECT_EQ(r.ToolGivenCode, row.toolCode);
    EXPECT_EQ(r.ValueTextCode, row.valueText);
    EXPECT_EQ(r.UndefinedTextIndex, row.undefinedText);
    // Holds only while nothing has registered operations for these constraints in this process.
    EXPECT_EQ(r.Compute, nullptr);
  }
}

TEST(ConstraintTable, TraversalSlotsBeyondFourUseSlotFour) {
  const ConstraintRecord& r = ConstraintAt(Method::kTranslateByDistanceAtPointAngle);  // 12224 in every mode
  EXPECT_EQ(TraversalRule(r, 1, 0), 1u);
  EXPECT_EQ(TraversalRule(r, 2, 4), 4u);
  // Slot 9 has no rule of its own and reads slot 4. The expected 4 differs from the 2 in the slots
  // before it, which shows that the last slot is the one used.
  EXPECT_EQ(TraversalRule(r, 2, 9), 4u);
}

TEST(ConstraintTable, DescriptionSentences) {
  struct Case {
    ConstraintIndex method;
    const char* text;
  } cases[] = {
      {Method::kMidpoint, "^A is the midpoint of ^B.^#"},
      {Method::kMeasureDistanceToLine, "^* measures the perpendicular distance from ^B to the extension of ^C.^#"},
      {Method::kMeasurePolarDirection, "^* measures the polar direction (\u03b8 coordinate) of ^B on ^C.^#"},
      {Method::kTextWithReferences, "^*|c\u2019s glintext refers to ^x ^Y|c: ^y.^#"},
      {Method::kTextOnPoint, "^*|c displays ^C at ^B."},
  };
  for (const Case& c : cases) {
    uint32_t sentence = ConstraintAt(c.method).SentenceIndex;
    // The marks introduced by ^ are still in the text, since this reads the stored template before
    // anything is filled in.
    EXPECT_EQ(vmrtest::Utf8(FindResourceString(4448 + sentence)), c.text) << ToU32(c.method);
  }
}

TEST(ConstraintTable, RegisteredOperationsFillOnlyTheirSlots) {
  static int calls = 0;
  vmrtest::ScopedMethodOps methods{Method::kParametricPlot};
  ConstraintComputeOp compute = [](GObj*, const GObjHandle*) { ++calls; };
  RegisterConstraintOperations(Method::kParametricPlot, compute, nullptr);
  RegisterConstraintOperations(kUnknownConstraint, compute, nullptr);  // ignored
  EXPECT_EQ(ConstraintAt(Method::kParametricPlot).Compute, compute);
  EXPECT_EQ(ConstraintAt(Method::kParametricPlot).FlattenExtra, nullptr);
  // A neighbouring method stays empty, so neither the registration above nor the ignored one wrote
  // to another record.
  EXPECT_EQ(ConstraintAt(Method::kPolarParametricPlot).Compute, nullptr);
}

// A compute comes with its resolved form: a compute registered without one leaves the record none, so that no
// caller runs the resolved form of a compute the record no longer holds. Putting operations back sets all three.
TEST(ConstraintTable, AResolvedFormIsReplacedWithItsCompute) {
  vmrtest::ScopedMethodOps methods{Method::kParametricPlot};
  const ConstraintComputeOp compute = [](GObj*, const GObjHandle*) {};
  // Its body differs from that of compute, so the two addresses stay distinct even where a linker
  // folds identical functions.
  const ConstraintComputeOp other = [](GObj* object, const GObjHandle*) { object->defined = 0; };
  const ConstraintResolvedComputeOp resolved = [](GObj*, const GObj* const*) {};
  const ConstraintFlattenOp flatten = [](FlattenContext*) { return int32_t{0}; };
  // A reference to the live record, so each check below sees what the latest registration left.
  const ConstraintRecord& record = ConstraintAt(Method::kParametricPlot);
  RegisterConstraintOperations(Method::kParametricPlot, compute, nullptr, resolved);
  EXPECT_EQ(record.Compute, compute);
  EXPECT_EQ(record.ResolvedCompute, resolved);
  // A null compute here means "leave it alone": the pair registered before must survive.
  RegisterConstraintOperations(Method::kParametricPlot, nullptr, flatten);
  EXPECT_EQ(record.ResolvedCompute, resolved) << "a flatten operation alone leaves the computes";
  RegisterConstraintOperations(Method::kParametricPlot, other, nullptr);
  EXPECT_EQ(record.Compute, other);
  EXPECT_EQ(record.ResolvedCompute, nullptr);
  // Unlike a registration, restoring writes nulls as well: the null flatten operation passed here
  // must end up in the record, although one was registered above.
  RestoreConstraintOperations(Method::kParametricPlot, compute, nullptr, resolved);
  EXPECT_EQ(record.Compute, compute);
  EXPECT_EQ(record.FlattenExtra, nullptr);
  EXPECT_EQ(record.ResolvedCompute, resolved);
}

TEST(ConstraintTable, ParentCombination) {
  // Plain numbers stand for the handles, since the check compares them with each other and needs
  // no objects behind them.
  const GObjHandle A = 11, B = 12, C3 = 13, D = 14;
  struct Case {
    // In the hexadecimal rules bit n + 1 stands for slot n: 0x18 has bits 3 and 4, so slots 2 and
    // 3 must differ. 0x60C holds two such groups, 0x0C for slots 1 and 2 and, one byte higher,
    // 0x06 for slots 0 and 1. Slots 0 and 2 are in no common group, which is why A, B, A passes.
    // The values 0, 1 and 255 are rules of their own and are not read as masks.
    ConstraintIndex constraint;  // its parent-order rule in the comment
    std::vector<GObjHandle> parents;
    int expected;
  } cases[] = {
      {Method::kAngleBisector, {A, B, A}, 1},  // 0x60C: slots 1,2 and slots 0,1 distinct
      {Method::kAngleBisector, {A, A, C3}, 0},
      {Method::kAngleBisector, {A, B, B}, 0},
      {Method::kPolygon, {A, B, A}, 0},  // 1: three distinct objects
      {Method::kPolygon, {A, B, C3}, 1},
      {Method::kPolygon, {A, B, A, C3}, 1},
      {Method::kPolygon, {}, 0},
      {Method::kSegment, {A, B}, 1},  // 255: all distinct
      {Method::kSegment, {A, A}, 0},
      {Method::kTranslateByStoredDistanceAtPointAngle, {A, B, C3, A}, 1},  // 0xE: slots 0..2
      {Method::kTranslateByStoredDistanceAtPointAngle, {A, B, A, D}, 0},
      {Method::kTranslateByDistanceAtPointAngle, {A, B, C3, B}, 0},  // 0x1C: slots 1..3
      {Method::kTranslateByDistanceAtPointAngle, {A, B, C3, A}, 1},
      {Method::kDilateBySegmentRatio, {A, B, C3, C3}, 0},  // 0x18: slots 2, 3
      {Method::kDilateBySegmentRatio, {A, A, C3, D}, 1},
      {Method::kFree, {A, A}, 1},  // 0: anything
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckParentCombination(c.constraint, c.parents.data(), static_cast<int>(c.parents.size())), c.expected)
        << "constraint " << ToU32(c.constraint) << " with " << c.parents.size() << " parents";
  }
  // An unknown constraint refuses even an empty list, whereas rule 0 accepts anything; the two
  // must not be confused.
  EXPECT_EQ(CheckParentCombination(kUnknownConstraint, nullptr, 0), 0);
}

}  // namespace constraint_table_test
