// The paint pass: layer order, highlight modes, hot objects and export mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/selection.h"
#include "model/sketch.h"
#include "render/paint_pass.h"
#include "render/render_services.h"
#include "render/view_paint.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_port.h"

namespace {

using vmrtest::FixtureSketch;
using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

constexpr Colorref kHighlightColour = 0x0000FF;  // red
constexpr Rect16 kEverything = {-1000, -1000, 1000, 1000};

class PaintPassTest : public ::testing::Test {
 protected:
  PaintPassTest() {
    recorder_.port()->SelectionColour = kHighlightColour;
  }

  // Each object sits in a 3-pixel box of its own at x = 10 × (index + 1).
  GObj* Place(GObj* object, const char* name) {
    int16_t x = int16_t(10 * (names_.size() + 1));
    object->bounds = {x, 0, int16_t(x + 2), 2};
    names_.push_back(name);
    return object;
  }
  GObj* Point(const char* name) { return Place(fx_.AddFreePoint(), name); }
  GObj* Interior(const char* name) { return Place(fx_.AddInterior(kLayerOrderUnassigned, {}), name); }
  GObj* CoordinateSystem(const char* name) {
    return Place(fx_.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kObject), name);
  }

  // The drawing as "name" for a normal drawing and "name*" for a highlight, in order.
  std::vector<std::string> Paint(int mode) {
    recorder_.clear();
    PaintDirtyRegion(recorder_.port(), kEverything, mode, nullptr);
    std::vector<std::string> drawn;
    for (const RecordedCall& call : recorder_.calls()) {
      if (call.kind != RecordedCall::kRects && call.kind != RecordedCall::kPath) continue;
      size_t index = size_t(call.bounds.left() + 0.5) / 10 - 1;
      std::string name = index < names_.size() ? names_[index] : "?";
      bool highlight = call.brushColour == ColorrefToQColor(kHighlightColour);
      drawn.push_back(highlight ? name + "*" : name);
    }
    return drawn;
  }

  vmrtest::FixtureDrawing drawing_;
  RenderServicesScope render_;
  FixtureSketch fx_;
  RecordingPort recorder_;
  std::vector<std::string> names_;
};

using Drawn = std::vector<std::string>;

TEST_F(PaintPassTest, LayersPaintInOrderWithTheirHighlightModes) {
  // Interiors (layer 1): highlights over the layer. Coordinate systems (layer 3): the highlight alone.
  // Points (layer 11): highlights under the layer's objects.
  GObj* p = Point("p");
  Point("q");
  GObj* axes = CoordinateSystem("axes");
  GObj* i1 = Interior("i1");
  Interior("i2");
  for (GObj* o : {p, axes, i1}) SelectGObj(o);
  EXPECT_EQ(Paint(kPaintView), (Drawn{"i1", "i2", "i1*", "axes*", "p*", "p", "q"}));
}

TEST_F(PaintPassTest, HiddenAndUndefinedObjectsAreNotPainted) {
  GObj* hidden = Point("hidden");
  GObj* undefined = Point("undefined");
  Point("shown");
  hidden->hiddenState = kHiddenByUser;
  undefined->defined = 0;
  SelectGObj(undefined);
  EXPECT_EQ(Paint(kPaintView), (Drawn{"shown"}));
}

TEST_F(PaintPassTest, TwoHotObjectsOfALayerAreDrawnLastTheLaterFirst) {
  GObj* a = Point("a");
  Point("b");
  GObj* c = Point("c");
  GObj* d = Point("d");
  for (GObj* o : {a, c, d}) o->hotFlags = kHotFlagHot;
  EXPECT_EQ(Paint(kPaintView), (Drawn{"b", "d", "c", "a"}));
}

TEST_F(PaintPassTest, OnlyObjectsMeetingTheRectangleArePainted) {
  Point("near");
  GObj* far = Point("far");
  far->bounds = {500, 500, 502, 502};
  recorder_.clear();
  PaintDirtyRegion(recorder_.port(), Rect16{0, 0, 100, 100}, kPaintView, nullptr);
  ASSERT_EQ(recorder_.calls().size(), 1u);
  EXPECT_NEAR(recorder_.calls()[0].bounds.left(), 10, 0.5);
}

TEST_F(PaintPassTest, ExportDrawsOnlyTheSelectionWithoutHighlights) {
  GObj* a = Point("a");
  Point("b");
  GObj* i = Interior("i");
  SelectGObj(a);
  SelectGObj(i);
  EXPECT_EQ(Paint(kPaintExport), (Drawn{"i", "a"}));
  EXPECT_EQ(Paint(kPaintPrint), (Drawn{"i", "a", "b"}));
}

TEST_F(PaintPassTest, ViewPaintKeepsTheContentBounds) {
  Point("a")->bounds = {-50, 4, -48, 6};
  GObj* b = Point("b");
  b->bounds = {300, 10, 302, 90};
  Point("hidden")->hiddenState = kHiddenByUser;
  Paint(kPaintView);
  const Rect16& bounds = fx_.sketch()->contentBounds;
  EXPECT_EQ((std::vector<int>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
            (std::vector<int>{-50, 4, 302, 90}));
}

}  // namespace
