// View paint: traces drawn into the image layers, composited into the back buffer, and faded.
#include <gtest/gtest.h>

#include <QImage>

#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "render/draw_port.h"
#include "render/layer_image.h"
#include "render/render_services.h"
#include "render/view_paint.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"

namespace view_paint_test {

TEST(ViewPaintTest, FadeStepsFollowTheFadeSetting) {
  vmrtest::FixtureSketch fx;
  struct Case {
    // A higher setting gives fewer steps, down to a floor of 1 that 14, 16 and 40 share.
    int setting, steps;
  } cases[] = {{0, 8}, {13, 2}, {14, 1}, {16, 1}, {40, 1}};
  for (const Case& c : cases) {
    fx.sketch()->preferences.traceFading = c.setting;
    EXPECT_EQ(LayerFadeSteps(), c.steps) << c.setting;
  }
}

class TraceLayerTest : public ::testing::Test {
 protected:
  TraceLayerTest() : buffer_(100, 80, QImage::Format_ARGB32_Premultiplied) {
    buffer_.fill(Qt::white);
    // Zeroed before any field is set, so that what the tests leave alone, such as the image of
    // slot 0, is null.
    std::memset(static_cast<void*>(&port_), 0, sizeof port_);
    port_.BufferDc = CreateDeviceContext(&buffer_);
    port_.BufferBitmap = &buffer_;
    port_.BufferRect = {0, 0, 100, 80};
    port_.BackgroundColour = 0xFFFFFF;
    CreateLayerImage(-10, -8, 110, 88, &others_);
    port_.Layers[1].Image = &others_;
  }
  ~TraceLayerTest() override {
    DestroyLayerImage(&others_);
    DeleteDeviceContext(port_.BufferDc);
  }
  // Logical coordinates are taken relative to the layer's corner: with a corner at (-10, -8),
  // point (21, 31) is column 31, row 39. Stride counts bytes, so the row offset is added before
  // the cast to pixels.
  uint32_t LayerPixel(int x, int y) {
    return reinterpret_cast<const uint32_t*>(others_.Pixels->Pixels +
                                             size_t(y - others_.Rect.y) * others_.Pixels->Stride)[x - others_.Rect.x];
  }

  // Members are built in this order and destroyed in reverse, so the drawing and render services
  // exist before the sketch and outlast it.
  vmrtest::FixtureDrawing drawing_;
  RenderServicesScope render_;
  vmrtest::FixtureSketch fx_;
  QImage buffer_;
  DrawPort port_;
  LayerImage others_{};
};

TEST_F(TraceLayerTest, ATraceLandsInItsLayerAndIsCompositedAndFaded) {
  GObj* point = fx_.AddFreePoint();
  point->bounds = {20, 30, 22, 32};
  GObj* interior = fx_.AddInterior(kLayerOrderUnassigned, {});
  interior->bounds = {50, 50, 60, 60};

  BeginViewPaint(nullptr, nullptr, &port_);
  Rect16 rect = {18, 28, 200, 34};
  DrawObjectIntoLayer(point, &port_, 11, &rect);
  EXPECT_EQ(port_.TraceFadeCount, kTraceFadeTicks);
  EXPECT_EQ(LayerPixel(21, 31), 0xFF000000u) << "drawn in logical coordinates";
  // The layer stops short of x = 110, so a right edge of 200 comes back as 109, its last column.
  EXPECT_EQ(rect.right, 109) << "the rectangle comes back trimmed to the layer";
  EXPECT_EQ(others_.Dirty.x, 18);

  // Slot 0 has no image and an interior never falls back to slot 1.
  Rect16 interiorRect = {50, 50, 60, 60};
  DrawObjectIntoLayer(interior, &port_, 1, &interiorRect);
  EXPECT_EQ(interiorRect.right, 60);
  EXPECT_EQ(LayerPixel(55, 55), 0u);

  DrawAllViewLayers(&port_);
  EndViewPaint(&port_);
  EXPECT_EQ(port_.Mode, kPortModeNone);
  EXPECT_EQ(buffer_.pixel(21, 31), 0xFF000000u);
  EXPECT_EQ(buffer_.pixel(60, 60), 0xFFFFFFFFu);

  PortRect changed;
  EXPECT_EQ(FadeViewLayers(&port_, &changed), 1);
  // One fade takes 16 from the alpha, 255 to 239 or 0xEF; black has no colour to lose.
  EXPECT_EQ(LayerPixel(21, 31), 0xEF000000u);
  port_.TraceFadeCount = 0;
  EXPECT_EQ(FadeViewLayers(&port_, &changed), 0);
  EXPECT_EQ(LayerPixel(21, 31), 0u) << "the step that finds no fading left clears";
  // The area is reported even though the result is 0, because clearing the trace changed pixels
  // too.
  EXPECT_EQ(changed.left, 18);
}

}  // namespace view_paint_test
