#include "render/object_opacity.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "model/class_table.h"
#include "model/gobj.h"
#include "render/area_brushes.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/primitives.h"
#include "tests/support/recording_port.h"

namespace object_opacity_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

struct FadeGuard {
  ~FadeGuard() { SetFadeAmount(0); }
};

TEST(ObjectOpacityRule, StateFlagsAndGenusDecideHowStronglyAnObjectShows) {
  FadeGuard guard;
  SetFadeAmount(6);
  struct Case {
    GenusIndex genus;
    uint8_t flags;
    float opacity;
  } cases[] = {
      {Genus::kSegment, 0, 1.0f},
      {Genus::kSegment, kHotFlagHot, 1.0f},
      {Genus::kSegment, kHotFlagDimmed, 0.5f},
      {Genus::kSegment, kHotFlagTracing, 0.5f},
      {Genus::kTriangle, kHotFlagTracing, 0.75f},          // traced interiors
      {Genus::kGeometricPreImage, kHotFlagTracing, 0.5f},  // a union genus is no interior
      {Genus::kSegment, kHotFlagFading, 0.7f},
      {Genus::kSegment, kHotFlagFading | kHotFlagDimmed, 0.7f},  // fading comes first
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ObjectOpacity(c.genus, c.flags), c.opacity) << int(c.flags);
}

TEST(ObjectOpacityRule, FadingMovesAColourTowardTheBackground) {
  FadeGuard guard;
  DrawPort port{};
  port.BackgroundColour = 0xF0E0D0;
  Colorref colour = 0x102030;
  FadeColour(&port, &colour);
  EXPECT_EQ(colour, 0x102030u);
  SetFadeAmount(5);
  FadeColour(&port, &colour);
  EXPECT_EQ(colour, (5 * 0xF0 + 15 * 0x10) / 20 << 16 | (5 * 0xE0 + 15 * 0x20) / 20 << 8 | (5 * 0xD0 + 15 * 0x30) / 20);
  SetFadeAmount(20);
  FadeColour(&port, &colour);
  EXPECT_EQ(colour, 0xF0E0D0u);
}

TEST(ObjectColours, ColoursBecomeArgbWithFlooredAlpha) {
  EXPECT_EQ(ColourWithAlpha(0x112233, 1.0f), 0xFF332211u);
  EXPECT_EQ(ColourWithAlpha(0x112233, 0.5f), 0x7F332211u);
  EXPECT_EQ(ColourWithAlpha(0x112233, 7.0f), 0xFF332211u);
  EXPECT_EQ(ColourWithAlpha(0x112233, -1.0f), 0x00332211u);
  GObj object{};
  object.genus = Genus::kTriangle;
  object.colour = 0x0000FF;
  object.fillOpacity = 0.5f;
  object.hotFlags = kHotFlagDimmed;
  EXPECT_EQ(AreaColour(&object), 0x3FFF0000u);
  EXPECT_EQ(OutlineColour(&object), 0x7FFF0000u);
}

// The copies 1, 5, 9, ... get marks with a period of 3.
TEST(SelectionThinning, EveryPeriodPlusOnethCopyIsMarked) {
  GObjClass plots = GObjClassOf(ObjClass::kPlot);
  plots.SampleCount = [](const GObj*) { return int32_t(3 << 4); };
  GObjClassRowInstaller sampledPlots(ObjClass::kPlot, plots);
  DrawPort port{};
  GObj plot{};
  plot.classIndex = ObjClass::kPlot;
  StartThinning(&port, &plot);
  ASSERT_EQ(port.ThinningPeriod, 3);
  std::vector<int> marked;
  for (int copy = 1; copy <= 12; ++copy) {
    if (copy == 6) {
      ThinningPass(&port);  // not visible, but it keeps the rhythm
      continue;
    }
    if (!ThinningSkip(&port)) marked.push_back(copy);
  }
  EXPECT_EQ(marked, (std::vector<int>{1, 5, 9}));
  StopThinning(&port);
  EXPECT_EQ(port.ThinningPeriod | port.ThinningCountdown | port.ThinningCount, 0);

  GObj circle{};
  circle.classIndex = ObjClass::kPolygon;
  StartThinning(&port, &circle);
  EXPECT_FALSE(ThinningSkip(&port));
  EXPECT_FALSE(ThinningSkip(&port)) << "period 0 skips nothing";
}

struct DrawStateFixture : ::testing::Test {
  RecordingPort recording{100, 100};
  DrawPort* port = recording.port();
  GraphicsContext* graphics() { return port->Graphics->GraphicsObject->Handle; }
};

TEST_F(DrawStateFixture, ATracedTriangleReplacesWhatItCoversAndDrawsAliased) {
  GObj triangle{};
  triangle.genus = Genus::kTriangle;
  triangle.colour = 0x00FF00;
  triangle.fillOpacity = 1.0f;
  triangle.hotFlags = kHotFlagTracing;
  ObjectDrawState state;
  BeginObjectDrawState(port, &state, &triangle);
  EXPECT_EQ(port->Mode, kPortModeGraphics);
  AreaGObjBrush brush;
  MakeAreaBrush(&brush, &triangle);
  const PointD corners[4] = {{10, 10}, {50, 10}, {30, 40}, {10, 10}};
  FillQuadPoints(port, corners, brush);
  EndObjectDrawState(&state);
  FillQuadPoints(port, corners, brush);  // back in the port's own mode: nothing draws in mode 1

  ASSERT_EQ(recording.calls().size(), 1u);
  const RecordedCall& fill = recording.calls()[0];
  EXPECT_EQ(fill.composition, QPainter::CompositionMode_Source);
  EXPECT_FALSE(fill.antialiased);
  EXPECT_EQ(fill.brushColour, QColor(0, 255, 0, 191));
  EXPECT_EQ(port->Mode, kPortModeDc);

  SetPortMode(kPortModeGraphics, port);
  int compositing = -1, smoothing = -1;
  GraphicsGetCompositingMode(graphics(), &compositing);
  GraphicsGetSmoothingMode(graphics(), &smoothing);
  EXPECT_EQ(compositing, kCompositingSourceOver);
  EXPECT_EQ(smoothing, kSmoothingHighQuality);
}

TEST_F(DrawStateFixture, TracesOfLinesAndTransformedPicturesOnlyLoseSmoothing) {
  struct Case {
    GenusIndex genus;
    uint8_t flags;
    bool smooth;
  } cases[] = {{Genus::kSegment, kHotFlagTracing, false},
               {Genus::kTransformedPicture, 0, false},
               {Genus::kSegment, kHotFlagHot, true}};
  for (const Case& c : cases) {
    GObj object{};
    object.genus = c.genus;
    object.hotFlags = c.flags;
    object.pointStyle = 0;
    ObjectDrawState state;
    BeginObjectDrawState(port, &state, &object);
    int compositing = -1, smoothing = -1;
    GraphicsGetCompositingMode(graphics(), &compositing);
    GraphicsGetSmoothingMode(graphics(), &smoothing);
    EXPECT_EQ(compositing, kCompositingSourceOver);
    EXPECT_EQ(smoothing == kSmoothingHighQuality, c.smooth);
    EXPECT_EQ(state.PointStyle, c.flags == kHotFlagHot ? 1 : 0) << "the hot point style";
    EndObjectDrawState(&state);
  }
}

TEST_F(DrawStateFixture, TheHatchFollowsTheObjectForTheFirstTwoThinnedCopies) {
  port->WindowOriginX = 100;
  port->WindowOriginY = -20;
  SetPortMode(kPortModeGraphics, port);
  int x = 0, y = 0;
  SetHatchOrigin(port, 130.7, 5.2);
  GraphicsGetRenderingOrigin(graphics(), &x, &y);
  EXPECT_EQ(QPoint(x, y), QPoint(30, 25));
  port->ThinningCount = 3;
  SetHatchOrigin(port, 0, 0);
  GraphicsGetRenderingOrigin(graphics(), &x, &y);
  EXPECT_EQ(QPoint(x, y), QPoint(30, 25));

  port->SelectionColour = 0x0000FF;
  AreaGObjSelectionBrush hatch;
  MakeAreaSelectionBrush(port, &hatch);
  EXPECT_EQ(hatch.style(), Qt::DiagCrossPattern);
  EXPECT_EQ(hatch.color().rgba(), 0xFFFF0000u);
}

TEST(OffscreenBitmaps, AnExportSurfaceStartsWhite) {
  OffscreenBitmap bitmap;
  ASSERT_TRUE(CreateOffscreenBitmap(&bitmap, 8, 4));
  EXPECT_EQ(bitmap.Bitmap->pixel(7, 3), 0xFFFFFFFFu);
  FreeOffscreenBitmap(&bitmap);
  EXPECT_EQ(bitmap.MemoryDc, nullptr);
  EXPECT_FALSE(CreateOffscreenBitmap(&bitmap, 0, 4));
  FreeOffscreenBitmap(&bitmap);
}

}  // namespace object_opacity_test
