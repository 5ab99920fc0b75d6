// Pictures inside formatted text: a live reference measures a box one and a half lines of the text tall in
// the picture's proportions and draws the picture's image scaled into it; the name option shows its name.
#include "text/objects/picture_references.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/affine_map.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "render/box_content_ops.h"
#include "render/print_layout.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/fixture_sketch.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"
#include "text/objects/live_values.h"
#include "text/objects/text_references.h"
#include "text/text_services.h"

namespace vmrtest {
namespace picture_references_test {

struct DrawnImage {
  AffineMap frame;
  float opacity;
};
// The replaced drawing functions are plain pointers and cannot capture the fixture, so they find
// its list here.
std::vector<DrawnImage>* gDrawn = nullptr;

class PictureReferencesTest : public ::testing::Test {
 protected:
  PictureReferencesTest() { gDrawn = &drawn_; }
  // Cleared in the destructor's body, before the members go, so that a draw during their teardown
  // does not write into a destroyed list.
  ~PictureReferencesTest() override { gDrawn = nullptr; }

  // Starts from the installed operations and replaces two of them, so everything else works as
  // usual.
  static BoxContentOps RecordingContent() {
    BoxContentOps ops = InstalledBoxContentOps();
    // The address of gDrawn serves as a holder that is not null. It is not a real one and must not
    // be dereferenced; the replaced drawing function ignores it. Other entries have no picture.
    ops.LookUpPicture = [](int32_t entry) { return entry == 7 ? reinterpret_cast<PictureHolder*>(&gDrawn) : nullptr; };
    ops.DrawImageTransformed = [](const AffineMap* frame, float opacity, PictureHolder*, DrawPort*) {
      if (gDrawn) gDrawn->push_back({*frame, opacity});
    };
    return ops;
  }

  FixtureBoxes boxes_;
  TextServicesScope text_;  // before the sketch: its objects give their label trees back as they go
  FixtureSketch sketch_;
  PictureReferencesScope references_;
  BoxContentOpsInstaller content_{RecordingContent()};
  FakeTextPort port_;  // ascent 12, descent 3, internal leading 2
  std::vector<DrawnImage> drawn_;
};

TEST_F(PictureReferencesTest, ALivePictureIsMeasuredFromTheFontAndDrawnScaledIntoItsBox) {
  // The picture is 40 wide and 20 tall, so its box must be twice as wide as tall.
  GObj* picture = MakeFixturePicture(Method::kFree, 0, 0, 40, 20, 40, 20);
  PictureHeadOf(picture)->imageId = 7;
  const TextRefInterface* ref = TextRefInterfaceOf(picture);
  ASSERT_EQ(ref, PictureTextRefInterface(picture));
  TextRefDisplay display{};
  MfsNode* node = ref->BuildDisplay(picture, 0, &display, 0);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->type, kMfsLiveValue);
  EXPECT_EQ(display.owned, 1);

  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 100, 50);
  LayoutMfsTree(node, &context);
  // 1.5 × (12 + 3 + 2) = 25 tall, twice as wide, its middle half the ascent above the baseline.
  EXPECT_EQ(node->width, 50);
  // Half the ascent is 6, and half of the 25 is 12 in whole numbers. That puts the top 18 above
  // the baseline and leaves 25 - 18 = 7 below it.
  EXPECT_EQ(node->ascent, 6 + 12);
  EXPECT_EQ(node->descent, 25 - 18);

  // The position and opacity are set after the layout, as drawing reads them from the context.
  context.text.X = 100;
  context.text.Y = 50;
  context.text.Opacity = 0.5f;
  DrawMfsTree(node, &context, nullptr);
  ASSERT_EQ(drawn_.size(), 1u);
  const AffineMap& f = drawn_[0].frame;
  // The frame maps the picture's 40 by 20 onto the box of 50 by 25, so both scales are 1.25.
  EXPECT_DOUBLE_EQ(f.a, 50.0 / 40);
  EXPECT_DOUBLE_EQ(f.d, 25.0 / 20);
  EXPECT_DOUBLE_EQ(f.tx, 100);
  // The box starts at its top and not on the baseline: 50 - 18 = 32.
  EXPECT_DOUBLE_EQ(f.ty, 50 - 18);
  EXPECT_FLOAT_EQ(drawn_[0].opacity, 0.5f);
  FreeMfsNode(node);
}

TEST_F(PictureReferencesTest, TheNameKindShowsTextAndOnlyTheLiveKindFollowsThePicture) {
  GObj* picture = MakeFixturePicture(Method::kFree, 0, 0, 40, 20, 40, 20);
  const TextRefInterface* ref = TextRefInterfaceOf(picture);
  struct Case {
    uint32_t option;
    bool live;
  };
  // Option 0 gives the live picture just like the named live option, while 5, which is neither of
  // the two named ones, is treated as not live.
  for (const Case& c :
       {Case{0, true}, Case{kLivePictureReference, true}, Case{kPictureNameReference, false}, Case{5, false}}) {
    SCOPED_TRACE(c.option);
    TextRefDisplay display{};
    MfsNode* node = ref->BuildDisplay(picture, c.option, &display, 0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type == kMfsLiveValue, c.live);
    FreeMfsNode(node);
    // Starting at -1 shows up an answer that was not written, since the expected values are 0 and
    // 1.
    int follows = -1, isVolatile = -1, stop = -1;
    ref->ReferenceStatus(picture, c.option, &follows, &isVolatile, &stop);
    // A name does not change with the picture's image, so only the live kind has to follow it.
    EXPECT_EQ(follows, c.live ? 1 : 0);
    EXPECT_EQ(stop, 0);
  }
}

}  // namespace picture_references_test
}  // namespace vmrtest
