/*
 * Tests the corner handles of a selected picture: which handle a position hits, how dragging a
 * corner scales the picture and how it turns it. A drag is BeginPictureHandleDrag, one or more
 * TrackPictureHandleDrag calls and EndPictureHandleDrag on the same drag state; the result is then
 * read from the picture's corners.
 */
#include "kinds/pictures/picture_handles.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/undo_log.h"
#include "render/picture_image.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/filled_picture.h"

namespace vmrtest {
namespace picture_handles_test {

class PictureHandlesTest : public KindsTest {
 protected:
  PictureHandlesTest() { previous_ = SetSharedResourceRegistry(NewResourceRegistry()); }
  ~PictureHandlesTest() override {
    // The resources are freed while the test's own registry is still the shared one; only then
    // does the previous registry come back.
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }

  // A free 200 × 100 picture at (100, 100), selected.
  GObj* FreePicture() {
    GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kFree, Genus::kPicture, {});
    GObjClassOf(ObjClass::kPicture).InitData(picture, nullptr);
    ShowFilledImage(picture, 200, 100, 0xFF00FF00);
    const double rect[4] = {100, 100, 300, 200};
    SetPictureFrameFromRect(rect, picture);
    SelectGObj(picture);
    return picture;
  }

  // On an unturned picture corner 0 is top left, 1 top right, 2 bottom right and 3 bottom left.
  // Width and Height measure the edges from corner 0, so they also hold for a turned picture.
  static PointD Corner(const GObj* picture, int k) { return PictureHeadOf(picture)->corners[k]; }
  static double Width(const GObj* p) {
    return std::hypot(Corner(p, 1).x - Corner(p, 0).x, Corner(p, 1).y - Corner(p, 0).y);
  }
  static double Height(const GObj* p) {
    return std::hypot(Corner(p, 3).x - Corner(p, 0).x, Corner(p, 3).y - Corner(p, 0).y);
  }

  PicturesScope pictures_;
  ResourceRegistry* previous_ = nullptr;
};

TEST_F(PictureHandlesTest, AHandleIsHitOnlyNearACornerThePictureOffers) {
  GObj* picture = FreePicture();
  EXPECT_EQ(HitPictureHandle(300, 200, 0, picture), 2);
  EXPECT_EQ(HitPictureHandle(103, 96, 0, picture), 0);
  // Six pixels right of corner 2 is a miss with 0 as the third argument and a hit with 2.
  EXPECT_EQ(HitPictureHandle(306, 200, 0, picture), -1);
  EXPECT_EQ(HitPictureHandle(306, 200, 2, picture), 2);
  EXPECT_EQ(HitPictureHandle(200, 150, 2, picture), -1);
  // An unselected picture has no handles.
  DeselectGObj(picture);
  EXPECT_EQ(HitPictureHandle(300, 200, 0, picture), -1);
  EXPECT_EQ(HitPictureHandle(103, 96, 0, picture), -1);
}

TEST_F(PictureHandlesTest, DraggingACornerScalesAboutTheOppositeOneAndOneUndoRestoresTheFrame) {
  struct Case {
    PointD to;
    bool shift;
    double width, height;
  };
  // Within 12 pixels of a neighbour the step is refused; Shift reaches the image's proportions in three steps.
  const Case cases[] = {{{109, 200}, false, 200, 100},
                        {{400, 250}, false, 300, 150},
                        {{400, 200}, false, 300, 100},
                        {{400, 200}, true, 300, 150}};
  // Corner 0 stays at (100, 100), so dragging corner 2 to (400, 250) gives 300 × 150. With Shift,
  // (400, 200) gives a height of 150 instead of 100, because the image is twice as wide as high.
  for (const Case& c : cases) {
    GObj* picture = FreePicture();
    const AffineMap before = PictureHeadOf(picture)->frame;
    PictureHandleDragState drag{};
    ASSERT_TRUE(BeginPictureHandleDrag(picture, 2, 0, Corner(picture, 2), &drag));
    for (int step = 0; step < (c.shift ? 3 : 1); ++step) TrackPictureHandleDrag(&drag, c.to, c.shift);
    EndPictureHandleDrag(&drag);
    EXPECT_NEAR(Width(picture), c.width, 1e-6) << c.to.x << "," << c.to.y << " shift " << c.shift;
    EXPECT_NEAR(Height(picture), c.height, 1e-6) << c.to.x << "," << c.to.y << " shift " << c.shift;
    EXPECT_NEAR(Corner(picture, 0).x, 100, 1e-6);
    EXPECT_NEAR(Corner(picture, 0).y, 100, 1e-6);
    EXPECT_EQ(PictureHeadOf(picture)->activeHandle, kNoPictureHandle);
    // Only the refused drag keeps the width of 200, and it has no new size to undo.
    if (c.width == 200) continue;
    ASSERT_EQ(UndoRedoCommand(0), kResultOk);
    // The bytes are compared, so undo has to bring back the exact old frame; scaling back with a
    // rounding error would fail.
    EXPECT_EQ(std::memcmp(&PictureHeadOf(picture)->frame, &before, sizeof before), 0);
    ASSERT_EQ(UndoRedoCommand(kUndoRedoForward), kResultOk);
    EXPECT_NEAR(Width(picture), c.width, 1e-6);
  }
}

TEST_F(PictureHandlesTest, TurningWithShiftLeavesTheTopEdgeOnAMultipleOf15Degrees) {
  GObj* picture = FreePicture();
  PictureHandleDragState drag{};
  // The 1 makes this drag turn the picture; the scaling test passes 0 here.
  ASSERT_TRUE(BeginPictureHandleDrag(picture, 2, 1, Corner(picture, 2), &drag));
  TrackPictureHandleDrag(&drag, {280, 250}, true);
  EndPictureHandleDrag(&drag);
  const double top =
      std::atan2(Corner(picture, 1).y - Corner(picture, 0).y, Corner(picture, 1).x - Corner(picture, 0).x);
  const double steps = top / (M_PI / 12);
  EXPECT_NEAR(steps, std::round(steps), 1e-9);
  // Zero is a multiple of 15 degrees too, so without this check a picture that never turned would
  // pass.
  EXPECT_NE(std::round(steps), 0);
  EXPECT_NEAR(Width(picture), 200, 1e-6);
}

}  // namespace picture_handles_test
}  // namespace vmrtest
