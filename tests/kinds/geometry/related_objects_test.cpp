/*
 * Checks the pass that adjusts how overlapping straight objects are drawn after a construction. A
 * new segment turns a solid line through the same two points dashed, and a new ray along an axis
 * becomes heavier itself. FindRelatedObjects collects the affected objects and stamps them with a
 * generation number, and UpdateRelatedAfterConstruction applies the change. Most tests call these
 * directly on a finished object, while the undo test goes through the factory, so that the change
 * lands in the construction's undo step.
 */
#include "kinds/geometry/related_objects.h"

#include <gtest/gtest.h>

#include "foundation/list_heap.h"
#include "model/object_factory.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/kinds/kinds_fixture.h"

namespace related_objects_test {

using vmrtest::KindsTest;

class RelatedObjectsTest : public KindsTest {
 protected:
  // Runs the pass over one new object and says whether anything was invalidated.
  bool RunPassOn(GObj* fresh) {
    // Emptied first, so that a non-empty rectangle afterwards can come from the pass alone.
    sketch_.sketch()->dirtyRect = kEmptyRect16;
    // The pass follows new objects through chainLink, so a null link makes this a chain of one.
    fresh->chainLink = nullptr;
    UpdateRelatedAfterConstruction(fresh);
    return !RectIsEmpty(sketch_.sketch()->dirtyRect);
  }
};

TEST_F(RelatedObjectsTest, TheKindsInstallThePassForTheFactory) {
  // The addresses are compared because the factory reaches the pass through this service table,
  // not by a direct call.
  EXPECT_EQ(InstalledFactoryServices().UpdateRelatedAfterConstruction, &UpdateRelatedAfterConstruction);
}

TEST_F(RelatedObjectsTest, ASegmentUnderASolidLineMakesTheLineDashed) {
  struct Case {
    int32_t lineStyle;
    int32_t segmentHidden;
    int segmentDefined;
    int32_t expectedStyle;
  };
  const Case cases[] = {
      {2, kShown, 1, 1},
      {0, kShown, 1, 0},         // only a solid line changes
      {2, kHiddenByUser, 1, 2},  // a hidden new object finds nothing
      {2, kShown, 0, 2},         // nor does an undefined one
  };
  for (const Case& c : cases) {
    // Fresh points in each round keep the new segment from sharing parents with lines of earlier
    // rounds.
    GObj* a = Point(10, 10);
    GObj* b = Point(60, 40);
    GObj* line = Construct(Method::kLine, {a, b});
    line->lineStyle = c.lineStyle;
    GObj* segment = Construct(Method::kSegment, {a, b});
    segment->hiddenState = c.segmentHidden;
    segment->defined = c.segmentDefined;
    const bool invalidated = RunPassOn(segment);
    EXPECT_EQ(line->lineStyle, c.expectedStyle);
    // Something is redrawn exactly when the style changed, so the three untouched cases must leave
    // the rectangle empty.
    EXPECT_EQ(invalidated, c.expectedStyle != c.lineStyle);
  }
}

// The dash belongs to the construction's undo step: Undo takes it back with the segment, Redo gives it again.
TEST_F(RelatedObjectsTest, UndoingTheNewSegmentTakesTheDashBack) {
  GObj* a = Point(10, 10);
  GObj* b = Point(60, 40);
  GObj* line = Construct(Method::kLine, {a, b});
  line->lineStyle = 2;
  GObj* ends[] = {a, b};
  const auto make = [](int, void* context, uint16_t* status) -> GObj* {
    auto* points = static_cast<GObj**>(context);
    // Zero is the empty list, and the first append turns it into a real one.
    ListOffset parents = 0;
    if (!ListHeapAppend(&parents, points[0]->handle) || !ListHeapAppend(&parents, points[1]->handle)) return nullptr;
    return NewGObj(kShown, Method::kSegment, parents, nullptr, 0, 1, 0, status);
  };
  // The batch runs the pass before it closes its undo step, which is why the dash and the segment
  // are undone together.
  GObj* segment = CreateGObjBatch(1, 0, 1, make, RollbackCreatedObject, ends, kUndoGenusFromSelection);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(line->lineStyle, 1);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(line->lineStyle, 2);
  ResultCode none = kResultOk;
  EXPECT_EQ(GetUndoEntry(1, &none), nullptr) << "one step held the segment and the dash";
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(line->lineStyle, 1);
  DeselectAll();
  DiscardUndoLog();
}

TEST_F(RelatedObjectsTest, ASegmentSharingOnlyOnePointFindsNothing) {
  GObj* a = Point(10, 10);
  GObj* line = Construct(Method::kLine, {a, Point(60, 40)});
  line->lineStyle = 2;
  // (110, 70) lies on the line through (10, 10) and (60, 40), since 60 / 100 = 30 / 50. The
  // segment still finds nothing, so the match goes by shared parent points and not by position.
  GObj* segment = Construct(Method::kSegment, {a, Point(110, 70)});
  EXPECT_EQ(FindRelatedObjects(segment, ++sketch_.sketch()->generationCounter), nullptr);
  RunPassOn(segment);
  EXPECT_EQ(line->lineStyle, 2);
}

TEST_F(RelatedObjectsTest, ARayAlongAnAxisDrawsAWeightHeavier) {
  struct Case {
    int32_t weight;
    int32_t expected;
  };
  // Weights below 3 go up by one; 3 and 4 stay as they are.
  for (const Case& c : {Case{1, 2}, Case{2, 3}, Case{3, 3}, Case{4, 4}}) {
    GObj* axis = Construct(Method::kAxisByUnitPoint, {Point(0, 0), Point(30, 0)});
    // Both ray points are children of the axis, at parameters 1 and 2, so the ray runs along it
    // without sharing its defining points.
    GObj* p = Construct(Method::kPointOnPath, {axis}, {1.0});
    GObj* q = Construct(Method::kPointOnPath, {axis}, {2.0});
    GObj* ray = Construct(Method::kRay, {p, q});
    ray->lineWeight = c.weight;
    const int32_t axisStyle = axis->lineStyle;
    const bool invalidated = RunPassOn(ray);
    EXPECT_EQ(ray->lineWeight, c.expected);
    EXPECT_EQ(invalidated, c.expected != c.weight);
    EXPECT_EQ(axis->lineStyle, axisStyle);  // the axis itself is left alone
  }
}

TEST_F(RelatedObjectsTest, TheFoundObjectsCarryTheGenerationAndTheRestDoNot) {
  GObj* a = Point(10, 10);
  GObj* b = Point(60, 40);
  GObj* line = Construct(Method::kLine, {a, b});
  GObj* ray = Construct(Method::kRay, {a, Point(0, 80)});
  GObj* segment = Construct(Method::kSegment, {a, b});
  // Counting up first gives a number that earlier searches have not used as a mark.
  const uint32_t generation = ++sketch_.sketch()->generationCounter;
  GObj* found = FindRelatedObjects(segment, generation);
  ASSERT_EQ(found, line);
  EXPECT_EQ(found->chainLink, nullptr);
  EXPECT_EQ(line->visitMark, generation);
  EXPECT_NE(ray->visitMark, generation);  // a candidate of the first point only loses its mark
}

}  // namespace related_objects_test
