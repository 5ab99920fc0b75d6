#include "model/parent_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/constraint_table.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string Diagnostic(uint32_t constraint, uint32_t expected, uint32_t found, int position) {
  return "Constrained GObj (constraint=" + std::to_string(constraint) +
         ") mismatches parent genera template. Template expected " + std::to_string(expected) + ", found " +
         std::to_string(found) + ", in (1-based) parent position " + std::to_string(position) + ".\n";
}

struct Outcome {
  int result;
  std::string printed;
};

Outcome Check(uint32_t constraint, std::vector<uint32_t> genera) {
  std::vector<GenusIndex> parents;
  for (uint32_t g : genera) parents.push_back(GenusIndex{g});
  CaptureStdout();
  int result = CheckParentGenera(parents, ConstraintIndex{constraint});
  return {result, GetCapturedStdout()};
}

TEST(ParentTemplates, EveryTemplateEndsInItsOwnList) {
  for (uint32_t t = 0; t < kParentTemplateCount; ++t) {
    std::span<const uint32_t> list = ParentTemplate(t);
    ASSERT_FALSE(list.empty()) << t;
    EXPECT_EQ(list.back(), 0u) << t;
    for (uint32_t e : list) {
      EXPECT_TRUE(e < kGenusCount || e == kTemplateRepeat || e == kTemplateAny || e == kTemplateCounted ||
                  e == kTemplateEitherOf || e == kTemplateEnd || (list[0] == kTemplateCounted && e <= 3))
          << "template " << t << " element " << e;
    }
  }
  EXPECT_TRUE(ParentTemplate(62).empty());
}

TEST(ParentTemplates, Matching) {
  const uint32_t Point = 4, Segment = 14, Circle = 22, Arc = 24, Caption = 19, Function = 54;
  struct Case {
    uint32_t constraint;  // its template in the comment
    std::vector<uint32_t> parents;
    int expected;
    uint32_t expectedGenus;  // of the diagnostic; 0 for none
    int position;
  } cases[] = {
      // 28: one Arc, or a Circle followed by points.
      {51, {Arc}, 1, 0, 0},
      {51, {Circle, Point, Point, Point}, 1, 0, 0},
      {51, {Circle}, 0, 23, 1},
      {51, {}, 0, 0, 0},
      // 30: any number of measurements or functions.
      {56, {43, 64, 28, Function, 57, 60}, 1, 0, 0},
      {56, {43, Caption}, 0, Function, 2},
      // 35: two segments, or any number of points.
      {55, {Segment, Segment}, 1, 0, 0},
      {55, {Point, Point}, 0, Segment, 1},
      {55, {Point, Point, Point}, 1, 0, 0},
      // 2: points only.
      {2, {Point, 11}, 1, 0, 0},
      {2, {Point, Segment}, 0, Point, 2},
      // 44: a function, then anything.
      {90, {Function, Caption, Circle}, 1, 0, 0},
      {90, {}, 0, 0, 0},
      // 0 accepts anything; 62 is not checked.
      {0, {Circle, Caption}, 1, 0, 0},
      {16, {Caption}, 1, 0, 0},
      // 1: exactly one segment; a surplus parent is refused.
      {43, {Segment}, 1, 0, 0},
      {43, {}, 0, 0, 0},
      {43, {Segment, Segment}, 0, 0, 0},
      // 13: a pre-image and distance measurements; an angle measurement may stand in for one.
      {22, {Point, 43, 44}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Outcome outcome = Check(c.constraint, c.parents);
    EXPECT_EQ(outcome.result, c.expected) << "constraint " << c.constraint;
    if (c.expectedGenus) {
      EXPECT_NE(outcome.printed.find("Template expected " + std::to_string(c.expectedGenus) + ","), std::string::npos)
          << outcome.printed;
      EXPECT_NE(outcome.printed.find("parent position " + std::to_string(c.position) + ".\n"), std::string::npos)
          << outcome.printed;
    } else {
      EXPECT_EQ(outcome.printed, "") << "constraint " << c.constraint;
    }
  }
  EXPECT_EQ(Check(51, {Circle}).printed, Diagnostic(51, 23, Circle, 1));
}

// A measurement standing in for a measured value does not let the remaining parents through unchecked.
TEST(ParentTemplates, SubstitutedMeasurementStillChecksTheRest) {
  Outcome outcome = Check(22, {4, 44, 19});  // pre-image, repeat distance measurement
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, Diagnostic(22, 43, 19, 3));
  EXPECT_EQ(Check(27, {4, 43}).result, 1);  // 14: an angle measurement's place taken by a distance measurement
  EXPECT_EQ(Check(27, {4, 43, 4}).result, 0);
}

TEST(ParentTemplates, UnknownConstructionIsRefused) { EXPECT_EQ(Check(124, {4}).result, 0); }

}  // namespace
