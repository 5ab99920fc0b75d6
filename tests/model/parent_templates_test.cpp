#include "model/parent_templates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/constraint_table.h"

namespace parent_templates_test {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::string Diagnostic(ConstraintIndex constraint, GenusIndex expected, GenusIndex found, int position) {
  return "Constrained GObj (constraint=" + std::to_string(ToU32(constraint)) +
         ") mismatches parent genera template. Template expected " + std::to_string(ToU32(expected)) + ", found " +
         std::to_string(ToU32(found)) + ", in (1-based) parent position " + std::to_string(position) + ".\n";
}

struct Outcome {
  int result;
  std::string printed;
};

Outcome Check(ConstraintIndex constraint, std::vector<GenusIndex> parents) {
  CaptureStdout();
  int result = CheckParentGenera(parents, constraint);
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
  EXPECT_TRUE(ParentTemplate(kNoParentTemplate).empty());
}

TEST(ParentTemplates, Matching) {
  using namespace Genus;
  struct Case {
    ConstraintIndex constraint;  // its template in the comment
    std::vector<GenusIndex> parents;
    int expected;
    GenusIndex expectedGenus;  // of the diagnostic; kNone for none
    int position;
  } cases[] = {
      // 28: one Arc, or a Circle followed by points.
      {Method::kMeasureArcAngle, {kArc}, 1, kNone, 0},
      {Method::kMeasureArcAngle, {kCircle, kPoint, kPoint, kPoint}, 1, kNone, 0},
      {Method::kMeasureArcAngle, {kCircle}, 0, kArcObject, 1},
      {Method::kMeasureArcAngle, {}, 0, kNone, 0},
      // 30: any number of measurements or functions.
      {Method::kCalculation,
       {kDistanceMeasurement, kParameter, kMeasurement, kFunction, kDerivative, kDataDefinedFunction},
       1,
       kNone,
       0},
      {Method::kCalculation, {kDistanceMeasurement, kCaption}, 0, kFunction, 2},
      // 35: two segments, or any number of points.
      {Method::kMeasureRatio, {kSegment, kSegment}, 1, kNone, 0},
      {Method::kMeasureRatio, {kPoint, kPoint}, 0, kSegment, 1},
      {Method::kMeasureRatio, {kPoint, kPoint, kPoint}, 1, kNone, 0},
      // 2: points only.
      {Method::kSegment, {kPoint, kMidpoint}, 1, kNone, 0},
      {Method::kSegment, {kPoint, kSegment}, 0, kPoint, 2},
      // 44: a function, then anything.
      {Method::kDerivative, {kFunction, kCaption, kCircle}, 1, kNone, 0},
      {Method::kDerivative, {}, 0, kNone, 0},
      // 0 accepts anything; 62 is not checked.
      {Method::kFree, {kCircle, kCaption}, 1, kNone, 0},
      {Method::kIterationRule, {kCaption}, 1, kNone, 0},
      // 1: exactly one segment; a surplus parent is refused.
      {Method::kMeasureLength, {kSegment}, 1, kNone, 0},
      {Method::kMeasureLength, {}, 0, kNone, 0},
      {Method::kMeasureLength, {kSegment, kSegment}, 0, kNone, 0},
      // 13: a pre-image and distance measurements; an angle measurement may stand in for one.
      {Method::kTranslateByStoredXAndDistanceY, {kPoint, kDistanceMeasurement, kAngleMeasurement}, 1, kNone, 0},
  };
  for (const Case& c : cases) {
    Outcome outcome = Check(c.constraint, c.parents);
    EXPECT_EQ(outcome.result, c.expected) << "constraint " << ToU32(c.constraint);
    if (c.expectedGenus != kNone) {
      EXPECT_NE(outcome.printed.find("Template expected " + std::to_string(ToU32(c.expectedGenus)) + ","),
                std::string::npos)
          << outcome.printed;
      EXPECT_NE(outcome.printed.find("parent position " + std::to_string(c.position) + ".\n"), std::string::npos)
          << outcome.printed;
    } else {
      EXPECT_EQ(outcome.printed, "") << "constraint " << ToU32(c.constraint);
    }
  }
  EXPECT_EQ(Check(Method::kMeasureArcAngle, {kCircle}).printed,
            Diagnostic(Method::kMeasureArcAngle, kArcObject, kCircle, 1));
}

// A measurement standing in for a measured value does not let the remaining parents through unchecked.
TEST(ParentTemplates, SubstitutedMeasurementStillChecksTheRest) {
  using namespace Genus;
  // Template 13: pre-image, repeat distance measurement.
  Outcome outcome = Check(Method::kTranslateByStoredXAndDistanceY, {kPoint, kAngleMeasurement, kCaption});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, Diagnostic(Method::kTranslateByStoredXAndDistanceY, kDistanceMeasurement, kCaption, 3));
  // Template 14: an angle measurement's place taken by a distance measurement.
  EXPECT_EQ(Check(Method::kTranslateByStoredDistanceAtAngle, {kPoint, kDistanceMeasurement}).result, 1);
  EXPECT_EQ(Check(Method::kTranslateByStoredDistanceAtAngle, {kPoint, kDistanceMeasurement, kPoint}).result, 0);
}

TEST(ParentTemplates, UnknownConstructionIsRefused) { EXPECT_EQ(Check(kUnknownConstraint, {Genus::kPoint}).result, 0); }

}  // namespace parent_templates_test
