/*
 * Checks how two straight objects that share an end are turned into the three points of an angle:
 * one on the first side, the vertex, and one on the second side. The matcher writes its choice to
 * the fixture's three pointers and records in a list, as pairs of handle and status, the points it
 * created or showed again. The tests compare that list and the sketch's object count to tell
 * reused points from new ones, and to see that a failure takes back what it added. The last two
 * tests start from the selection instead, and look at the selection and the undo log afterwards.
 */
#include "interact/tools/marker_points.h"

#include <gtest/gtest.h>

#include <vector>

#include "interact/tools/provisional_objects.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/stroke_tables.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/heap_failures.h"

namespace vmrtest {
namespace marker_points_test {

class MarkerPointsTest : public InteractTest {
 protected:
  void SetUp() override { ActivateCurrentSketch(); }
  // The list is freed here because the matcher fills it without taking it back; the selection and
  // the undo log are emptied so that neither outlasts the test's objects.
  void TearDown() override {
    ListHeapFree(&list_);
    DeselectAll();
    DiscardUndoLog();
  }

  // The objects listed, with their statuses.
  std::vector<std::pair<GObj*, uint32_t>> Listed() const {
    // Entries come in twos, the handle at an even index and its status right after it, so four
    // elements give two pairs. Testing i + 1 against the count ends the loop at once on an empty
    // list.
    std::vector<std::pair<GObj*, uint32_t>> out;
    for (uint32_t i = 0; i + 1 < ProvisionalListCount(list_); i += 2)
      out.emplace_back(GObjOfHandle(ListElementAt(list_, i)), ListElementAt(list_, i + 1));
    return out;
  }
  // An image of the first parent by the method (no data), computed.
  GObj* Image(ConstraintIndex method, const std::vector<GObj*>& parents) {
    // The image takes its class and genus from the first parent, so that one must be the
    // pre-image; the mirror or other parents follow in the order the method expects.
    GObj* preImage = parents.front();
    GObj* image = sketch_.Add(preImage->classIndex, method, preImage->genus);
    ListOffset list = 0;
    for (GObj* parent : parents) ListHeapAppend(&list, parent->handle);
    EXPECT_EQ(SetGObjParents(image, list), 1);
    // A class may have no InitData, hence the test. The parents are set before it runs, and the
    // recompute comes last, when both are in place.
    if (InitDataOp init = GObjClassOf(image->classIndex).InitData) {
      EXPECT_EQ(init(image, nullptr), 1);
    }
    RecomputeGObj(image, nullptr, 0);
    return image;
  }

  ListOffset list_ = 0;
  GObj* first_ = nullptr;
  GObj* vertex_ = nullptr;
  GObj* second_ = nullptr;
};

// Both sides are 100 long, so their far ends serve as they are. The order of the arguments decides
// the result: the first segment gives first_, the second gives second_.
TEST_F(MarkerPointsTest, SegmentsSharingAnEndTakeTheirOwnPoints) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* c = Point(100, 0);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* ac = Construct(Method::kSegment, {a, c});
  const size_t before = sketch_.ListOrder().size();
  ASSERT_EQ(MatchSharedEndpointMarker(ab, ac, &list_, &first_, &vertex_, &second_), 1);
  EXPECT_EQ(first_, b);
  EXPECT_EQ(vertex_, a);
  EXPECT_EQ(second_, c);
  EXPECT_TRUE(Listed().empty()) << "nothing new";
  EXPECT_EQ(sketch_.ListOrder().size(), before);
}

// Each side is 8 long and a segment ends there, so no point far enough from the vertex can be
// found or made. The entry put in the list beforehand shows that a failure cuts back to the length
// on entry and does not empty the list.
TEST_F(MarkerPointsTest, SegmentsTooShortForAPointBeyondTheLimitFailAndCutTheListBack) {
  GObj* a = Point(100, 100);
  GObj* ab = Construct(Method::kSegment, {a, Point(108, 100)});
  GObj* ac = Construct(Method::kSegment, {a, Point(100, 92)});
  GObj* earlier = Point(0, 0);
  ASSERT_EQ(AddProvisionalObject(&list_, &earlier, kCreatedNew), 1);
  const size_t before = sketch_.ListOrder().size();
  EXPECT_EQ(MatchSharedEndpointMarker(ab, ac, &list_, &first_, &vertex_, &second_), 0);
  EXPECT_EQ(Listed(), (std::vector<std::pair<GObj*, uint32_t>>{{earlier, kCreatedNew}}));
  EXPECT_EQ(sketch_.ListOrder().size(), before);
  EXPECT_EQ(first_, nullptr);
}

// The point that defines the ray is 4 from the vertex, too near to use, but the ray runs on past
// it and so has room for a new point. The other ray's point is 100 away and is reused, which is
// why the list holds one pair.
TEST_F(MarkerPointsTest, AShortRayGetsANewPointAtTwoAndAHalfMarkerSizes) {
  GObj* a = Point(100, 100);
  GObj* near = Point(104, 100);  // within the limit
  GObj* up = Point(100, 0);
  GObj* across = Construct(Method::kRay, {a, near});
  GObj* upward = Construct(Method::kRay, {a, up});
  ASSERT_EQ(MatchSharedEndpointMarker(across, upward, &list_, &first_, &vertex_, &second_), 1);
  EXPECT_EQ(vertex_, a);
  EXPECT_EQ(second_, up);
  ASSERT_NE(first_, nullptr);
  EXPECT_EQ(first_->constraintIndex, Method::kPointOnPath);
  EXPECT_EQ(Parents(first_), std::vector<GObj*>{across});
  // The size is read from the point style in force, so the expected position follows the defaults.
  const double size = PointStyleOf(EngineDefaultsRecord().style.pointStyle).Value5;
  EXPECT_NEAR(PointGeometryOf(first_).position.x, 100 + 2.5 * size, 1e-9);
  EXPECT_NEAR(PointGeometryOf(first_).position.y, 100, 1e-9);
  EXPECT_EQ(Listed(), (std::vector<std::pair<GObj*, uint32_t>>{{first_, kCreatedNew}}));
}

// The midpoint lies at (150, 100), 50 from the vertex, and is taken although the end point b would
// also do.
TEST_F(MarkerPointsTest, AHiddenPointBuiltOnTheObjectComesFirstAndIsShown) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* ac = Construct(Method::kSegment, {a, Point(100, 0)});
  GObj* middle = Construct(Method::kMidpoint, {ab});
  HideShowGObj(middle, kHiddenByUser, 0);
  ASSERT_EQ(MatchSharedEndpointMarker(ab, ac, &list_, &first_, &vertex_, &second_), 1);
  EXPECT_EQ(first_, middle);
  EXPECT_EQ(middle->hiddenState, kShown);
  EXPECT_EQ(Listed(), (std::vector<std::pair<GObj*, uint32_t>>{{middle, kReusedEqual | kReusedShownFlag}}));
  // The shown-again status is what lets the discard hide the midpoint once more; as an object that
  // existed before, it must not be destroyed.
  DiscardProvisionalObjects(0, &list_);
  EXPECT_EQ(middle->hiddenState, kHiddenByUser);
}

// The mirror is the line x = 300, so a goes to (500, 100), b to (400, 100) and c to (500, 0). The
// images of a and b are made beforehand and must be found, while that of c is left for the matcher
// to create.
TEST_F(MarkerPointsTest, ImagesOfSegmentsTakeTheImagesOfTheirPreImagesPoints) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* c = Point(100, 0);
  GObj* mirror = Construct(Method::kLine, {Point(300, 0), Point(300, 10)});
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* ac = Construct(Method::kSegment, {a, c});
  GObj* a2 = Image(Method::kReflect, {a, mirror});
  GObj* b2 = Image(Method::kReflect, {b, mirror});
  GObj* ab2 = Image(Method::kReflect, {ab, mirror});
  GObj* ac2 = Image(Method::kReflect, {ac, mirror});
  ASSERT_EQ(MatchSharedEndpointMarker(ab2, ac2, &list_, &first_, &vertex_, &second_), 1);
  EXPECT_EQ(vertex_, a2);
  EXPECT_EQ(first_, b2);
  // The image of C did not exist: it is made from C, not as a point on the image segment.
  ASSERT_NE(second_, nullptr);
  EXPECT_EQ(second_->constraintIndex, Method::kReflect);
  EXPECT_EQ(Parents(second_), (std::vector<GObj*>{c, mirror}));
  EXPECT_NEAR(PointGeometryOf(second_).position.x, 500, 1e-9);
  EXPECT_NEAR(PointGeometryOf(second_).position.y, 0, 1e-9);
  EXPECT_EQ(Listed(), (std::vector<std::pair<GObj*, uint32_t>>{{second_, kCreatedNew}}));
}

// Both rays start at a. The first has b 100 away, the second has a point only 5 away. The extra
// point lies exactly on the vertex and is selected too, yet the result must hold a itself.
TEST_F(MarkerPointsTest, ArrangingLeavesTheThreePointsSelectedInOrder) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* up = Point(100, 95);  // within the limit: the upward ray gets a new point
  GObj* other = Point(100, 100);
  Select({other, Construct(Method::kRay, {a, b}), Construct(Method::kRay, {a, up})});
  ASSERT_EQ(ArrangeSelectionForMarking(), 1);
  std::vector<GObj*> selected;
  // The chain begins with the object selected last, so inserting at the front gives the order of
  // selection.
  for (GObj* o = sketch_.sketch()->selectionHead; o; o = o->nextSelected) selected.insert(selected.begin(), o);
  ASSERT_EQ(selected.size(), 3u);
  // The ray selected first gives the first point.
  EXPECT_EQ(selected[0], b);
  EXPECT_EQ(selected[1], a);
  EXPECT_EQ(selected[2]->constraintIndex, Method::kPointOnPath);
  ResultCode none = kResultOk;
  EXPECT_NE(GetUndoEntry(1, &none), nullptr) << "the new point is one creation step";
}

// The rays' own points are 4 and 5 from the vertex, so a successful run creates two points. A
// failure on the second must therefore take the first away as well.
TEST_F(MarkerPointsTest, ArrangingShortOfMemoryLeavesTheSketchAsItWas) {
  GObj* a = Point(100, 100);
  GObj* across = Construct(Method::kRay, {a, Point(104, 100)});
  GObj* upward = Construct(Method::kRay, {a, Point(100, 95)});
  const size_t before = sketch_.ListOrder().size();
  const HeapFailureSweep sweep = SweepHeapFailures(
      200,
      [&](int) {
        // Arranging changes the selection, so the rays are selected again for each run.
        Select({across, upward});
        return ArrangeSelectionForMarking() == 1;
      },
      [&](int, bool succeeded) {
        if (succeeded) return;
        EXPECT_EQ(sketch_.ListOrder().size(), before);
        ResultCode none = kResultOk;
        EXPECT_EQ(GetUndoEntry(1, &none), nullptr);
      });
  EXPECT_TRUE(sweep.succeeded);
  // Without at least one failed run the checks on the unchanged sketch would not have been
  // reached.
  EXPECT_GT(sweep.failedRuns, 0);
  EXPECT_EQ(sketch_.ListOrder().size(), before + 2) << "a point on each ray";
}

}  // namespace marker_points_test
}  // namespace vmrtest
