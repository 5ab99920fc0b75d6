/*
 * Tests how an object's weight, style and hot flags become a QPen, how the stroke tables scale,
 * and how the current pen draws. The ObjectPens tests fill a pen and read it back, while those on
 * CurrentPenFixture draw through a RecordingPort and compare the calls it recorded. The current
 * pen and the stroke tables outlive a test, so a test that changes them has to put them back.
 * Colours go in as 0xBBGGRR and are expected as 0xAARRGGBB: 0x3366CC comes out as CC6633.
 */
#include "render/pens.h"

#include <gtest/gtest.h>

#include "model/gobj.h"
#include "render/object_opacity.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"
#include "render/text_pens.h"
#include "tests/support/recording_port.h"

namespace pens_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// Fields not set here are zero. The opacity is 1, so a fainter pen can only come from the weight
// or the hot flags.
GObj Segment(int32_t weight, int32_t style, uint8_t hotFlags = 0) {
  GObj object{};
  object.genus = Genus::kSegment;
  object.colour = 0x3366CC;
  object.fillOpacity = 1.0f;
  object.lineWeight = weight;
  object.lineStyle = style;
  object.hotFlags = hotFlags;
  return object;
}

TEST(ObjectPens, PensFollowTheLineWeightStyleAndHotLook) {
  DrawPort port{};
  port.ContrastHighlightColour = 0x0505FA;
  struct Case {
    GObj object;
    uint32_t argb;
    float width;
    Qt::PenStyle dash;
  } cases[] = {
      {Segment(1, 2), 0xFFCC6633, 1, Qt::SolidLine},
      // Narrower than a pixel: fainter by what is missing.
      {Segment(0, 2), 0x7FCC6633, 0.5f, Qt::SolidLine},
      {Segment(3, 1), 0xFFCC6633, 5, Qt::CustomDashLine},
      // Hot: the opaque highlight, solid and 2 wider whatever the style.
      {Segment(0, 0, kHotFlagHot), 0xFFFA0505, 2.5f, Qt::SolidLine},
      {Segment(2, 0, kHotFlagHot), 0xFFFA0505, 5, Qt::SolidLine},
      {Segment(1, 2, kHotFlagDimmed), 0x7FCC6633, 1, Qt::SolidLine},
  };
  // Weight 0 is half a pixel wide, so 255 × 0.5 is cut to 127, the 0x7F expected. The same weight
  // when hot is 0.5 + 2 = 2.5 wide and keeps its full alpha.
  for (const Case& c : cases) {
    QPen pen;
    ObjectPen(&port, &pen, &c.object);
    EXPECT_EQ(pen.color().rgba(), c.argb) << c.object.lineWeight << " " << int(c.object.hotFlags);
    EXPECT_EQ(pen.widthF(), c.width);
    EXPECT_EQ(pen.style(), c.dash);
  }
}

TEST(ObjectPens, InteriorOutlinesLeaveOutTheFillOpacity) {
  GObj object = Segment(2, 2);
  // If it were applied, 0.2 would give an alpha of 51 instead of the 0xFF expected below.
  object.fillOpacity = 0.2f;
  QPen pen;
  InteriorOutlinePen(&pen, &object);
  EXPECT_EQ(pen.color().rgba(), 0xFFCC6633u);
  EXPECT_EQ(pen.widthF(), 3.0);
  EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
}

TEST(StrokeTables, PrintScaleRebuildsTheTablesAndTheEndOfPrintingRestoresThem) {
  RebuildStrokeWidths(2.0);
  EXPECT_EQ(PointStyleTable[0].Radius, 3.0f);
  EXPECT_EQ(LineWeightTable[3].SelectionOffset, 8);
  EXPECT_EQ(LineWeightTable[0].PenWidth, 1.0f);
  EXPECT_EQ(PointStyleTable[0].HotStyle, 1) << "the hot style is an index, not a length";
  EXPECT_EQ(LineWeightTable[3].Value5, 2);
  // A rebuild starts from the unscaled lengths, not from the current table: factor 1 after factor
  // 2 takes the radius from 3 back to 1.5. It has to be the last rebuild here, since other tests
  // read the same tables.
  RebuildStrokeWidths(1.0);
  EXPECT_EQ(PointStyleTable[0].Radius, 1.5f);
  EXPECT_EQ(LineWeightTable[3].SelectionOffset, 4);
  EXPECT_EQ(LineWeightTable[1].ArrowSize, 6.5f);
}

TEST(StrokeTables, WordsFromADamagedDocumentReadTheNearestRecord) {
  // Comparing addresses shows that the lookup returns the table's own record, with the index
  // clamped at both ends.
  EXPECT_EQ(&LineWeightOf(-7), &LineWeightTable[0]);
  EXPECT_EQ(&LineWeightOf(99), &LineWeightTable[3]);
  EXPECT_EQ(&PointStyleOf(4), &PointStyleTable[3]);
}

struct CurrentPenFixture : ::testing::Test {
  RecordingPort recording{200, 200};
  void SetUp() override { recording.port()->LineClipRect = PortRect{0, 0, 200, 200}; }
  // The recording port dies with the fixture, so the current pen must let go of it first.
  void TearDown() override { SetCurrentPenAndPort(CurrentPenRecord{nullptr, 0x10000, 1, 1, 2}); }
};

TEST_F(CurrentPenFixture, PrimitivesDrawWithTheCurrentPenOnTheCurrentPort) {
  // Port, colour, opacity, width and style: opacity 0.5 gives the alpha of 127 expected below.
  SetCurrentPenAndPort(CurrentPenRecord{recording.port(), 0x0000FF, 0.5f, 2.0f, 2});
  DrawLineCurrentPen(-50, 10, 100, 10);
  FillEllipseCurrentPen(10, 10, 20, 30);
  ASSERT_EQ(recording.calls().size(), 2u);
  const RecordedCall& line = recording.calls()[0];
  EXPECT_EQ(line.points.front(), QPointF(0, 10)) << "clipped to the port";
  EXPECT_EQ(line.penColour, QColor(255, 0, 0, 127));
  EXPECT_EQ(line.penWidth, 2);
  // The edges 10, 10, 20, 30 make a box of 10 × 20, moved half a pixel up and left.
  EXPECT_EQ(recording.calls()[1].bounds, QRectF(9.5, 9.5, 10, 20));
  EXPECT_EQ(recording.port()->Mode, kPortModeDc);
  EXPECT_EQ(BasePen().Colour, 0x0000FFu);
}

TEST_F(CurrentPenFixture, APenWithoutColourDrawsNothing) {
  SetCurrentPenAndPort(CurrentPenRecord{recording.port(), 0x10000, 1, 1, 2});
  DrawLineCurrentPen(0, 0, 50, 50);
  FillRectangleCurrentPen(0, 0, 5, 5);
  EXPECT_TRUE(recording.calls().empty());
}

TEST_F(CurrentPenFixture, OnlyTheNoColourValueDrawsNothing) {
  // Colours with a blue channel are real colours: default grid grey, axis grey, the hot highlight.
  struct Case {
    uint32_t colour;
    size_t calls;
  } cases[] = {{0xC0C0C0, 2}, {0x606060, 2}, {0x0505FA, 2}, {0x110000, 2}, {0xFF0000, 2}, {0x10000, 0}};
  // 0x0505FA, 0x110000 and 0xFF0000 also contain the bit of 0x10000, so the whole value has to be
  // compared, not that bit alone.
  for (const Case& c : cases) {
    recording.clear();
    SetCurrentPenAndPort(CurrentPenRecord{recording.port(), c.colour, 1, 1, 2});
    DrawLineCurrentPen(0, 0, 50, 50);
    FillRectangleCurrentPen(0, 0, 5, 5);
    EXPECT_EQ(recording.calls().size(), c.calls) << std::hex << c.colour;
  }
}

TEST(StyleColourPens, NoColourDrawsBlackAndEveryOtherColourAsItIs) {
  EXPECT_EQ(DrawableColour(0x10000), 0u);
  EXPECT_EQ(DrawableColour(0x0505FA), 0x0505FAu);
  EXPECT_EQ(DrawableColour(0xC0C0C0), 0xC0C0C0u);
}

TEST_F(CurrentPenFixture, TheThinPenPrintsAsWideAsAScreenPixel) {
  SetCurrentPenAndPort(CurrentPenRecord{recording.port(), 0, 1, 4, 0});
  SetThinPen();
  EXPECT_EQ(CurrentPen().Width, 1.0f);
  EXPECT_EQ(CurrentPen().Style, 2);
  {
    // The block ends this installer's life before the next one is made. SetThinPen is called again
    // under each, as the width depends on the print state.
    PrintStateInstaller printing({.layoutActive = 1, .layoutOption = 0, .origin = {0, 0}, .scale = 6.25});
    SetThinPen();
    EXPECT_EQ(CurrentPen().Width, 3.0f);
  }
  PrintStateInstaller printingOption1({.layoutActive = 1, .layoutOption = 1, .origin = {0, 0}, .scale = 6.25});
  SetThinPen();
  EXPECT_EQ(CurrentPen().Width, 1.0f);
}

TEST_F(CurrentPenFixture, APolylineIsCollectedThenDrawnAtOnce) {
  DrawPort* port = recording.port();
  port->SelectionColour = 0x00FF00;
  SetPortMode(kPortModeGraphics, port);
  PolylineRecord record;
  MakePolylinePen(port, &record, port, 1);
  PolylineBuffer(0, &record, 1, 2, 3);
  PolylineBuffer(1, &record, 3, 4, 0);
  PolylineBuffer(1, &record, 5, 6, 0);
  // Only this step draws: the three points before it arrive as the single recorded call. The
  // unknown step 7 returns 5 and adds no call.
  EXPECT_EQ(PolylineBuffer(2, &record, 0, 0, 0), 0u);
  EXPECT_EQ(PolylineBuffer(7, &record, 0, 0, 0), 5u);
  FreePolylineRecord(&record);
  ASSERT_EQ(recording.calls().size(), 1u);
  EXPECT_EQ(recording.calls()[0].points, (std::vector<QPointF>{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_EQ(recording.calls()[0].penColour, QColor(0, 255, 0));
  EXPECT_EQ(recording.calls()[0].penWidth, 2);
}

}  // namespace pens_test
