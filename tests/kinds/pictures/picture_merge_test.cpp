/*
 * Tests merging a free picture onto a point, splitting it off again, the menu item a selection
 * offers, and the page after a merge that ran out of memory. The tests select objects, ask
 * ClassifyMergeSelection for the offer, run MergeCommand or SplitCommand, and compare corners and
 * page dumps with those taken earlier. ApplyUndoEntry(1) steps back and ApplyUndoEntry(0) steps
 * forward again.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cmath>
#include <vector>

#include "kinds/geometry/merge_selection.h"
#include "kinds/geometry/point_merge.h"
#include "kinds/geometry/point_split.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/picture_image.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/kinds/page_dump.h"
#include "tests/support/filled_picture.h"
#include "tests/support/heap_failures.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace picture_merge_test {

// Answers every look for user input with a click, so that a merge's animated move ends at once.
class ClickingHost : public RecordingHost {
 public:
  bool CheckUserInterrupt(uint32_t) override { return true; }
};

using Corners = std::array<PointD, 4>;

class PictureMergeTest : public KindsTest {
 protected:
  PictureMergeTest() { previous_ = SetSharedResourceRegistry(NewResourceRegistry()); }
  ~PictureMergeTest() override {
    // This has to come before the old registry is put back, or it would no longer act on the
    // registry made for the test.
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }

  // A free picture of a w × h image shown in the rectangle.
  GObj* FreePicture(int16_t w, int16_t h, std::array<double, 4> rect) {
    GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kFree, Genus::kPicture, {});
    GObjClassOf(ObjClass::kPicture).InitData(picture, nullptr);
    ShowFilledImage(picture, w, h, 0xFF0000FF);
    SetPictureFrameFromRect(rect.data(), picture);
    return picture;
  }

  static Corners CornersOf(const GObj* picture) {
    const PointD* c = PictureHeadOf(picture)->corners;
    return {c[0], c[1], c[2], c[3]};
  }
  // The mean of the four corners is the centre at any turn, which the middle of an upright
  // bounding box read from two corners would not show.
  static PointD Centre(const GObj* picture) {
    PointD sum{};
    for (const PointD& c : CornersOf(picture)) sum = {sum.x + c.x / 4, sum.y + c.y / 4};
    return sum;
  }
  // Checks each corner against the expected one moved by (dx, dy). As all four must move alike, a
  // pass also shows that size and turn are unchanged.
  static void ExpectCorners(const GObj* picture, const Corners& expected, double dx = 0, double dy = 0) {
    const Corners got = CornersOf(picture);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(got[k].x, expected[k].x + dx, 1e-9) << "corner " << k;
      EXPECT_NEAR(got[k].y, expected[k].y + dy, 1e-9) << "corner " << k;
    }
  }

  static int AreaFlag(const GObj* picture) { return GObjClassOf(ObjClass::kPicture).AreaFlag(picture); }

  // Clears the old selection first, so that what is offered depends only on these objects,
  // selected in the order given.
  void SelectInOrder(std::initializer_list<GObj*> objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
  }

  PageDump Dump() const { return DumpPage(sketch_.sketch()); }

  PicturesScope pictures_;
  ClickingHost host_;
  ResourceRegistry* previous_ = nullptr;
};

TEST_F(PictureMergeTest, AFreePictureMergedOntoAPointIsCentredOnItAndFollowsIt) {
  GObj* picture = FreePicture(100, 50, {20, 20, 120, 70});
  GObj* point = Point(300, 200);
  const Corners free = CornersOf(picture);
  SelectInOrder({picture, point});
  const MergeSelectionClass offer = ClassifyMergeSelection(0);
  EXPECT_EQ(offer.textItem, kMergeToTextItem);
  EXPECT_EQ(offer.variant, 7) << "the menu names the picture, then the point it goes to";
  ASSERT_EQ(offer.operation, 2);
  const PageDump before = Dump();
  EXPECT_EQ(AreaFlag(picture), 0);

  ASSERT_EQ(MergeCommand(2), kResultOk);
  EXPECT_EQ(picture->constraintIndex, Method::kPictureCentred);
  EXPECT_EQ(ParentObjectAt(picture, 0), point);
  EXPECT_EQ(AreaFlag(picture), 1);  // it now stands on a point
  // The picture's centre was (70, 45), so going to the point at (300, 200) moves each corner by
  // (230, 155). With the point at (400, 260) the move becomes (330, 215).
  ExpectCorners(picture, free, 230, 155);
  Drag(point, 400, 260);
  ExpectCorners(picture, free, 330, 215);
  Drag(point, 300, 200);

  // One undo entry frees it at its former place (it stays after the point in the object list).
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  const PageDump after = Dump();
  EXPECT_EQ(ObjectsOf(after), ObjectsOf(before));
  EXPECT_EQ(after.parents, before.parents);
  EXPECT_EQ(after.selection.size(), 2u);
  // One step back has used up the log, so the merge was recorded as a single entry.
  EXPECT_EQ(sketch_.sketch()->undoPosition, nullptr);
  EXPECT_EQ(picture->constraintIndex, Method::kFree);
  EXPECT_EQ(AreaFlag(picture), 0);
  ExpectCorners(picture, free);
  // After the undo the point must no longer carry the picture along. It then returns to (300,
  // 200), so that the redo gives the same move of (230, 155) as the merge did.
  Drag(point, 0, 0);
  ExpectCorners(picture, free);
  Drag(point, 300, 200);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  ExpectCorners(picture, free, 230, 155);
}

TEST_F(PictureMergeTest, AMergedPictureKeepsItsSizeAndTurn) {
  GObj* picture = FreePicture(100, 50, {0, 0, 150, 75});
  // The 100 × 50 image is shown at 150 × 75 and turned by 0.5 radians about its centre, so a merge
  // that reset either the scale or the turn would be noticed.
  RotateAboutPoint(0.5, {75, 37.5}, &PictureHeadOf(picture)->frame);
  // RotateAboutPoint is given the frame alone, so the corners have to be brought up to date before
  // they are read.
  UpdatePictureGeometry(picture);
  const Corners turned = CornersOf(picture);
  const PointD centre = Centre(picture);
  GObj* point = Point(-200, 300);
  // Here the point is selected first; the merge must still move the picture to the point.
  SelectInOrder({point, picture});
  ASSERT_EQ(MergeCommand(2), kResultOk);
  // Turning about the centre left it at (75, 37.5), so the move to (-200, 300) is (-275, 262.5).
  ExpectCorners(picture, turned, -200 - centre.x, 300 - centre.y);
}

TEST_F(PictureMergeTest, SplitFreesAMergedPictureTenPixelsRightAndDown) {
  GObj* picture = FreePicture(100, 50, {20, 20, 120, 70});
  GObj* point = Point(300, 200);
  SelectInOrder({picture, point});
  ASSERT_EQ(MergeCommand(2), kResultOk);
  const Corners merged = CornersOf(picture);
  SelectInOrder({picture});
  const MergeSelectionClass offer = ClassifyMergeSelection(0);
  EXPECT_EQ(offer.textItem, kSplitFromTextItem);
  EXPECT_EQ(offer.variant, 6);
  ASSERT_EQ(offer.command, kSplitAction);
  const PageDump before = Dump();

  ASSERT_EQ(SplitCommand(offer.operation), kResultOk);
  EXPECT_EQ(picture->constraintIndex, Method::kFree);
  EXPECT_EQ(picture->genus, Genus::kPicture);
  EXPECT_EQ(picture->parents, 0u);
  EXPECT_EQ(AreaFlag(picture), 0);
  // The merged picture spans (250, 175) to (350, 225), so once split it starts at (260, 185).
  ExpectCorners(picture, merged, 10, 10);
  Drag(point, 0, 0);
  ExpectCorners(picture, merged, 10, 10);
  // The dump holds point positions, so the point must be back in its place before the undone page
  // can equal the earlier one.
  Drag(point, 300, 200);

  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(picture->constraintIndex, Method::kPictureCentred);
  ExpectCorners(picture, merged);
  // The undo must restore the link as well as the place: moving the point 10 to the right takes
  // the picture with it.
  Drag(point, 310, 200);
  ExpectCorners(picture, merged, 10, 0);
}

TEST_F(PictureMergeTest, TheItemOffersWhatThePicturesAllow) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 80);
  GObj* free = FreePicture(10, 10, {200, 200, 210, 210});
  GObj* onTwo = ConstructAs(Method::kPictureInRectangle, Genus::kPicture, {a, b});
  struct Case {
    const char* name;
    std::vector<GObj*> selection;
    int shift;
    MergeSelectionClass expected;
  };
  // A free picture can go to a point in either selection order, while one that already stands on
  // points gets no merge. A picture on two points can be split only with Shift, and a free one has
  // nothing to split from. An empty expected value means no offer.
  const Case cases[] = {
      {"a free picture and a point", {free, a}, 0, {1, kMergeToTextItem, 7, kMergeAction, 2}},
      {"a point and a free picture", {a, free}, 0, {1, kMergeToTextItem, 7, kMergeAction, 2}},
      {"a picture on points and a point", {onTwo, Point(5, 5)}, 0, {}},
      {"a picture on two points", {onTwo}, 0, {}},
      {"a picture on two points with Shift", {onTwo}, 1, {1, kSplitFromDefinitionTextItem, 1, kSplitAction, 1}},
      {"a free picture with Shift", {free}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeselectAll();
    for (GObj* o : c.selection) SelectGObj(o);
    const MergeSelectionClass got = ClassifyMergeSelection(c.shift);
    EXPECT_EQ(got.applies, c.expected.applies);
    // When nothing is offered, the other fields are not compared.
    if (!c.expected.applies) continue;
    EXPECT_EQ(got.textItem, c.expected.textItem);
    EXPECT_EQ(got.variant, c.expected.variant);
    EXPECT_EQ(got.operation, c.expected.operation);
  }
}

TEST_F(PictureMergeTest, AShortageWhileMergingAPictureLeavesThePageAsItWas) {
  GObj* picture = FreePicture(100, 50, {20, 20, 120, 70});
  GObj* point = Point(300, 200);
  const Corners free = CornersOf(picture);
  SelectInOrder({picture, point});
  const PageDump before = Dump();
  // The first function tries the merge and the second looks at the page after each try. A failed
  // try must leave the page unchanged, which also gives the next one the same starting point.
  HeapFailureSweep sweep = SweepHeapFailures(
      100, [&](int) { return MergeCommand(2) == kResultOk; },
      [&](int skip, bool succeeded) {
        SCOPED_TRACE(skip);
        // A successful merge changes the page, so the comparisons below hold only for failed
        // tries.
        if (succeeded) return;
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(picture->constraintIndex, Method::kFree);
        ExpectCorners(picture, free);
        EXPECT_EQ(sketch_.sketch()->undoPosition, nullptr);
      });
  EXPECT_TRUE(sweep.succeeded);
  // Without at least one failed run the sweep would have shown nothing about a shortage.
  EXPECT_GE(sweep.failedRuns, 1);
}

}  // namespace picture_merge_test
}  // namespace vmrtest
