// Objects the arrow cannot select are still picked where they act: a caption on its live reference, an action
// button on its face. And Display > Color recolours a caption through its text format.
#include <gtest/gtest.h>

#include "calc/measurement_display.h"
#include "foundation/list_heap.h"
#include "interact/commands/edit_commands.h"
#include "interact/tools/picking.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/class_part_heads.h"
#include "model/engine_defaults.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/fixture_sketch.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace live_reference_picking_test {

// Pick tolerance 2 and stroke margin 1.
EngineDefaults PickDefaults() {
  // Works on a copy of the record, so the installed defaults stay untouched until the fixture's
  // installer puts this copy in their place.
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.selectionMagnetism = 2;
  d.strokeExtent = 1;
  d.preferences.documentPreferences.precisions[0] = 2;
  return d;
}

// The fixture builds its objects straight through the object factory. Members are built in the
// order declared and destroyed in reverse, so the sketch goes first, while the kinds and text
// services are still in place.
class LiveReferencePicking : public ::testing::Test {
 protected:
  // The position is written into the geometry directly, so the recompute has to follow before the
  // point is used.
  GObj* Point(double x, double y) {
    GObj* p = sketch_.AddFreePoint();
    PointGeometryOf(p).position = {x, y};
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  // "d = " and a reference to the distance of (100, 100) and (200, 100), at (100, 50).
  GObj* DistanceCaption() {
    GObj* a = Point(100, 100);
    GObj* b = Point(200, 100);
    ListOffset pair = 0;
    ListHeapAppend(&pair, a->handle);
    ListHeapAppend(&pair, b->handle);
    uint16_t status = 0;
    GObj* distance = NewGObj(kShown, Method::kMeasureDistance, pair, nullptr, 0, 1, 0, &status);
    EXPECT_NE(distance, nullptr);
    distance->hiddenState = kHiddenByUser;  // out of the way of the picks
    ListOffset parents = 0;
    ListHeapAppend(&parents, distance->handle);
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    const char16_t markup[] = u"<H<T'd = '><?0x1>>";
    // std::size counts the terminating zero of the literal, so one is taken off to pass the number
    // of characters alone.
    EXPECT_EQ(ParseMfs(&options, &tree, markup, static_cast<int32_t>(std::size(markup) - 1)), kMfsParseOk);
    TextContent content{tree, {}, 100, 50};
    GObj* caption = NewGObj(kShown, Method::kTextWithReferences, parents, &content, 0, 1, 0, &status);
    EXPECT_NE(caption, nullptr);
    // The distance is recomputed before the caption, because the caption shows the value of its
    // parent.
    RecomputeGObj(distance, nullptr, 0);
    RecomputeGObj(caption, nullptr, 0);
    return caption;
  }
  static GObj* Pick(int x, int y) {
    return PickObjectAt(PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)), nullptr, 0, nullptr, nullptr);
  }

  EngineDefaultsInstaller defaults_{PickDefaults()};
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CaptionClassScope captions_;  // before the sketch: its objects are freed by their own class
  vmrtest::FixtureBoxes boxes_;
  vmrtest::FakeTextPort port_;
  vmrtest::FixtureSketch sketch_;
};

// The caption starts at x = 100, so x = 110 falls on the plain "d = " and x = 200 on the
// reference. While it is selectable both places pick it. Clearing the flag leaves the reference,
// and passing 1 for the third argument brings the plain text back.
TEST_F(LiveReferencePicking, AnUnselectableCaptionIsPickedOnlyOnItsReference) {
  GObj* caption = DistanceCaption();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(Pick(110, 60), caption);
  caption->selectable = 0;
  EXPECT_EQ(Pick(200, 60), caption);
  EXPECT_EQ(Pick(110, 60), nullptr) << "on its plain text";
  EXPECT_EQ(PickObjectAt(PackPoint(110, 60), nullptr, 1, nullptr, nullptr), caption) << "selectability ignored";
}

// The box runs from (60, 40) to (160, 70). Its middle, (110, 55), lies on the face, while (62, 55)
// is inside the box but two pixels from its left edge, on the strip.
TEST_F(LiveReferencePicking, AnUnselectableButtonIsPickedOnlyOnItsFace) {
  GObj* button = vmrtest::MakeFixtureButton({60, 40, 160, 70}, 0x0000FF);
  ASSERT_NE(button, nullptr);
  button->selectable = 0;
  EXPECT_EQ(Pick(110, 55), button);
  EXPECT_FALSE(IsPointInButton(button, {62, 55}));
  EXPECT_EQ(Pick(62, 55), nullptr) << "on its strip";
}

TEST_F(LiveReferencePicking, ColourRecoloursACaptionThroughItsTextFormat) {
  GObj* caption = DistanceCaption();
  ASSERT_NE(caption, nullptr);
  // The links are copied, one entry is replaced, and the installer keeps the result in force until
  // the test ends.
  EditCommandLinks links = InstalledEditCommandLinks();
  links.SetObjectStyle = SetTextObjectColour;
  EditCommandLinksInstaller installed{links};
  SelectGObj(caption);
  const ColourRecord blue{0, 0, 0xFF, 0};
  SetSelectionColor(&blue, 1);
  const TextStyle& format = TextObjectPartOf(caption)->format;
  // Each component is stored one higher than in the colour record: 0 becomes 1 and 0xFF becomes
  // 0x100. The caption's own text style must agree with the format of its text part.
  EXPECT_EQ(format.word[kStyleRed], 1);
  EXPECT_EQ(format.word[kStyleGreen], 1);
  EXPECT_EQ(format.word[kStyleBlue], 0x100);
  EXPECT_EQ(caption->textStyle[kStyleBlue], 0x100);
  DeselectAll();
}

}  // namespace live_reference_picking_test
