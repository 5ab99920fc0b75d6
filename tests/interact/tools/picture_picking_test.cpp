// The picture a command acts on: picked under a point (never a point in front of it) or the only selected
// object, with the picture whose image it shows.
#include "interact/tools/picture_picking.h"

#include <gtest/gtest.h>

#include <QImage>

#include "interact/tools/picking.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/filled_picture.h"

namespace vmrtest {
namespace picture_picking_test {

// Both tests run against a shared resource registry of their own, so images made here never mix
// with those of other tests.
class PicturePickingTest : public InteractTest {
 protected:
  PicturePickingTest() {
    previous_ = SetSharedResourceRegistry(NewResourceRegistry());
    // The points these tests use, up to (300, 250), all lie inside this rectangle.
    sketch_.sketch()->windowRect = {0, 0, 399, 299};
  }
  ~PicturePickingTest() override {
    // The resources go while this fixture's registry is still the shared one; after the swap back
    // the call would act on the earlier registry.
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }

  // An opaque 100 × 50 picture with its top-left corner at a point at (x, y).
  GObj* PictureAt(double x, double y) {
    GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kPictureAtCorner, Genus::kPicture, {Point(x, y)});
    ShowFilledImage(picture, 100, 50, 0xFF808080);
    // The image is attached first, so that this recompute already finds the 100 × 50 size.
    RecomputeGObj(picture, nullptr, 0);
    return picture;
  }

  struct Found {
    int answer;
    GObj* object;
    GObj* picture;
  };
  static Found At(int x, int y) {
    // Both coordinates are narrowed to 16 bits to share one word, so x and y must fit a signed
    // 16-bit integer.
    const uint32_t point = PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y));
    // Zeroed first, so outputs the call leaves alone read as null.
    Found found{};
    found.answer = FindPictureAt(&point, &found.object, &found.picture);
    return found;
  }
  static Found Selected() {
    Found found{};
    // A null point asks for the selected object instead of one under a position.
    found.answer = FindPictureAt(nullptr, &found.object, &found.picture);
    return found;
  }

  EngineDefaultsInstaller defaults_{PickDefaults()};
  PicturesScope pictures_;
  ResourceRegistry* previous_ = nullptr;
};

TEST_F(PicturePickingTest, APictureIsFoundUnderAPointButNotBehindAPointInFrontOfIt) {
  GObj* picture = PictureAt(100, 100);
  ASSERT_TRUE(picture->defined);
  // The picture spans x 100 to 200 and y 100 to 150, so (150, 120) is well inside and away from
  // the corner point.
  const Found inside = At(150, 120);
  EXPECT_EQ(inside.answer, 1);
  EXPECT_EQ(inside.object, picture);
  EXPECT_EQ(inside.picture, picture);
  // The corner point lies in front of the picture.
  const Found corner = At(100, 100);
  EXPECT_EQ(corner.answer, 0);
  EXPECT_EQ(corner.object, nullptr);
  EXPECT_EQ(At(300, 250).answer, 0);
}

TEST_F(PicturePickingTest, WithoutAPointOnlyASingleSelectedPictureIsFound) {
  GObj* picture = PictureAt(100, 100);
  GObj* other = Point(300, 250);
  struct Case {
    const char* name;
    std::vector<GObj*> selection;
    GObj* expected;
  };
  const Case cases[] = {{"the picture", {picture}, picture},
                        {"a point", {other}, nullptr},
                        {"the picture and a point", {picture, other}, nullptr},
                        {"nothing", {}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The selection outlives a loop pass, so each case has to start by clearing it.
    DeselectAll();
    for (GObj* o : c.selection) SelectGObj(o);
    const Found found = Selected();
    EXPECT_EQ(found.answer, c.expected ? 1 : 0);
    EXPECT_EQ(found.object, c.expected);
    EXPECT_EQ(found.picture, c.expected);
  }
}

}  // namespace picture_picking_test
}  // namespace vmrtest
