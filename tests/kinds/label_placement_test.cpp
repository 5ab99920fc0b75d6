// Labels beside real objects: where a shown label first goes, how far a drag may take it, how it follows its
// object, which labels showing a polygon's label shows, printing to scale, and a label painted beside its
// point on an offscreen back buffer.
#include "text/labels/label_placement.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "model/class_table.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/paint_pass.h"
#include "render/print_layout.h"
#include "render/render_services.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/fake_text_port.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace label_placement_test {

constexpr Rect16 kWindow = {0, 0, 399, 299};

// The fixture's sketch outlives the test's text services: the labels are freed while they are in force.
void FreeLabels(Sketch* sketch) {
  for (GObj* o = sketch->firstObject; o; o = o->next) FreeLabelTextRecord(&o->label);
}

class LabelPlacementTest : public vmrtest::KindsTest {
 protected:
  LabelPlacementTest() {
    sketch_.sketch()->preferences.italicLabels = 0;
    sketch_.sketch()->windowRect = kWindow;
  }
  ~LabelPlacementTest() override { FreeLabels(sketch_.sketch()); }
  // A shown label "A" (10 x 15 on the fake port).
  GObj* LabelledPoint(double x, double y) {
    GObj* p = Point(x, y);
    SetGivenLabel(p, u"A", 0);
    EXPECT_EQ(UpdateObjectLabel(p, 1, nullptr, 1), 0);
    return p;
  }
  static Rect16 LabelRect(GObj* object) {
    Rect16 r{};
    EXPECT_EQ(GetLabelRect(object, &r), 1);
    return r;
  }

  TextServicesScope text_;
  vmrtest::FakeTextPort port_;
};

TEST_F(LabelPlacementTest, AnIsolatedPointTakesTheDefaultOffset) {
  GObj* p = LabelledPoint(100, 100);
  EXPECT_EQ(p->labelWidth, 10);
  EXPECT_EQ(p->labelHeight, 15);
  EXPECT_EQ(p->labelOffsetX, 8);
  EXPECT_EQ(p->labelOffsetY, 5);
  Rect16 r = LabelRect(p);
  EXPECT_EQ(r.left, 108);
  EXPECT_EQ(r.top, 105);
  EXPECT_EQ(r.right, 118);
  EXPECT_EQ(r.bottom, 120);
  EXPECT_TRUE(HitObjectLabel(p, {118, 120}));
  EXPECT_FALSE(HitObjectLabel(p, {119, 110}));

  UpdateObjectLabel(p, 0, nullptr, 1);
  EXPECT_EQ(GetLabelRect(p, &r), 0);
  EXPECT_FALSE(HitObjectLabel(p, {110, 110}));
}

TEST_F(LabelPlacementTest, TheLabelGoesIntoTheWidestGapBetweenTheLinesThroughItsPoint) {
  // Lines at 0 and 30 degrees below the horizontal leave two gaps of 150 degrees; the lower one (middle 105
  // degrees) is farther from the upper left and wins.
  GObj* p = Point(100, 100);
  Construct(Method::kSegment, {p, Point(200, 100)});
  Construct(Method::kSegment, {p, Point(100 + 100 * std::cos(kPi / 6), 100 + 100 * std::sin(kPi / 6))});
  SetGivenLabel(p, u"A", 0);
  UpdateObjectLabel(p, 1, nullptr, 1);
  EXPECT_EQ(p->labelOffsetX, -8);
  EXPECT_EQ(p->labelOffsetY, 5);
}

TEST_F(LabelPlacementTest, ADraggedLabelStaysWithinReachOfItsAnchor) {
  GObj* p = LabelledPoint(100, 100);
  struct Case {
    Point16 to;
    int16_t x, y;
  };
  const Case cases[] = {{{300, 250}, 8, 5}, {{-200, -200}, -18, -20}, {{95, 90}, -5, -10}, {{300, 90}, 8, -10}};
  for (const Case& c : cases) {
    LabelDrag drag{};
    Rect16 r = LabelRect(p);
    // Grabbed 2 pixels inside the label's corner.
    BeginLabelDrag(&drag, p, {int16_t(r.left + 2), int16_t(r.top + 2)});
    EXPECT_TRUE(p->hotFlags & kHotFlagLabelDragged);
    TrackLabelDrag(&drag, {int16_t(c.to.x + 100), int16_t(c.to.y + 100)});
    EndLabelDrag(&drag, {int16_t(c.to.x + 2), int16_t(c.to.y + 2)});
    EXPECT_FALSE(p->hotFlags & kHotFlagLabelDragged);
    EXPECT_EQ(drag.object, nullptr);
    EXPECT_EQ(p->labelOffsetX, c.x) << c.to.x << "," << c.to.y;
    EXPECT_EQ(p->labelOffsetY, c.y) << c.to.x << "," << c.to.y;
    EXPECT_EQ(LabelRect(p).left, 100 + c.x);
  }
}

TEST_F(LabelPlacementTest, ALabelFollowsItsObjectWithTheOffsetItWasGiven) {
  GObj* p = LabelledPoint(100, 100);
  SetLabelPositionFromPoint(p, {90, 80});
  EXPECT_EQ(p->labelOffsetX, -10);
  EXPECT_EQ(p->labelOffsetY, -20);
  Drag(p, 150, 40);
  Rect16 r = LabelRect(p);
  EXPECT_EQ(r.left, 140);
  EXPECT_EQ(r.top, 20);
}

TEST_F(LabelPlacementTest, PathLabelsStartAtTheirShareOfTheVisibleRange) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(200, 150), Point(260, 150)});
  ResetObjectLabel(circle);  // as the factory leaves a new object: no anchor yet
  SetGivenLabel(circle, u"c", 0);
  UpdateObjectLabel(circle, 1, nullptr, 1);
  const GObjClass& row = GObjClassOf(circle->classIndex);
  double from = 0, to = 0;
  ASSERT_TRUE(row.PathDomainInRect(circle, &kWindow, &from, &to));
  EXPECT_DOUBLE_EQ(LabelOf(circle)->anchor, from + 0.875 * (to - from));
  PointD anchor{};
  ASSERT_TRUE(row.PathPoint(circle, LabelOf(circle)->anchor, &anchor));
  Rect16 r = LabelRect(circle);
  EXPECT_EQ(r.left, int(std::floor(anchor.x + 0.5)) + circle->labelOffsetX);
  EXPECT_EQ(r.top, int(std::floor(anchor.y + 0.5)) + circle->labelOffsetY);
  EXPECT_GE(circle->labelOffsetX, -18);
  EXPECT_LE(circle->labelOffsetX, 8);
}

TEST_F(LabelPlacementTest, ShowingATrianglesLabelShowsItsVertexLabels) {
  struct Case {
    const char16_t* thirdLabel;
    bool verticesShown;
  };
  for (const Case& c : {Case{u"C", true}, Case{u"Start", false}}) {
    GObj* a = Point(50, 50);
    GObj* b = Point(150, 50);
    GObj* v = Point(100, 120);
    SetGivenLabel(a, u"A", 0);
    SetGivenLabel(b, u"B", 0);
    SetGivenLabel(v, c.thirdLabel, 0);
    GObj* triangle = Construct(Method::kPolygon, {a, b, v});
    UpdateObjectLabel(triangle, 1, nullptr, 1);
    EXPECT_EQ(IsLabelShown(a) == 1, c.verticesShown) << std::string(c.thirdLabel, c.thirdLabel + 1);
    EXPECT_EQ(IsLabelShown(v) == 1, c.verticesShown);
    EXPECT_EQ(IsLabelShown(triangle) == 1, !c.verticesShown);
    EXPECT_EQ(LabelShowsByDefault(triangle), 1);
  }
}

TEST_F(LabelPlacementTest, NamesShowTheLabelsTheyAreMadeOf) {
  GObj* a = Point(50, 50);
  GObj* b = Point(150, 50);
  GObj* segment = Construct(Method::kSegment, {a, b});
  EnsureLabelLevel(kLabelFromParents, segment);
  ShowLabelOrSources(segment);
  EXPECT_TRUE(IsLabelShown(a));
  EXPECT_TRUE(IsLabelShown(b));
  EXPECT_FALSE(IsLabelShown(segment));

  // A midpoint's parent segment is named by its ends: their labels show, not the segment's.
  GObj* c = Point(50, 150);
  GObj* d = Point(150, 150);
  GObj* cd = Construct(Method::kSegment, {c, d});
  ShowParentLabels(Construct(Method::kMidpoint, {cd}));
  EXPECT_TRUE(IsLabelShown(c));
  EXPECT_TRUE(IsLabelShown(d));
  EXPECT_FALSE(IsLabelShown(cd));
}

TEST_F(LabelPlacementTest, PrintedLabelsScaleWithTheDrawing) {
  GObj* p = LabelledPoint(100, 100);
  port_.drawn.clear();
  DrawLabelInPaintPass(port_.port(), p);
  ASSERT_EQ(port_.drawn.size(), 1u);
  EXPECT_EQ(port_.drawn[0].Text, u"A");
  EXPECT_EQ(port_.drawn[0].X, 108);
  {
    PrintStateInstaller printing{{1, 0, {10, 20}, 2.0}};
    port_.drawn.clear();
    DrawLabelInPaintPass(port_.port(), p);
    ASSERT_EQ(port_.drawn.size(), 1u);
    EXPECT_EQ(port_.drawn[0].X, (108 + 10) * 2);
  }
  // The screen size is measured afresh after the scaled print.
  EXPECT_EQ(LabelRect(p).right, 118);
}

// A real back buffer: the label's glyph shows beside its point, in the label's rectangle.
class LabelPaintTest : public vmrtest::KindsTest {
 protected:
  LabelPaintTest() : image_(200, 150, QImage::Format_ARGB32_Premultiplied) {
    image_.fill(0xFFFFFFFF);
    dc_ = CreateDeviceContext(&image_);
    InitDrawPort(&port_, dc_);
    port_.LineClipRect = {0, 0, 199, 149};
    sketch_.sketch()->windowRect = {0, 0, 199, 149};
  }
  ~LabelPaintTest() override {
    FreeLabels(sketch_.sketch());
    FreeGraphicsHolder(&port_);
    if (dc_) DeleteDeviceContext(dc_);
  }
  const QImage& Paint() {
    PaintDirtyRegion(&port_, {0, 0, 199, 149}, kPaintView, nullptr);
    FreeGraphicsHolder(&port_);
    DeleteDeviceContext(dc_);
    dc_ = nullptr;
    return image_;
  }
  int DarkPixels(const Rect16& r) const {
    int dark = 0;
    for (int y = std::max<int>(r.top, 0); y <= std::min<int>(r.bottom, 149); ++y)
      for (int x = std::max<int>(r.left, 0); x <= std::min<int>(r.right, 199); ++x)
        if (qGray(image_.pixel(x, y)) < 128) ++dark;
    return dark;
  }

  RenderServicesScope render_;
  TextServicesScope text_;
  QImage image_;
  DeviceContext* dc_ = nullptr;
  DrawPort port_{};
};

TEST_F(LabelPaintTest, ALabelledPointShowsItsLabelBesideIt) {
  GObj* p = Point(60, 60);
  p->pointStyle = 0;
  SetGivenLabel(p, u"W", 0);
  UpdateObjectLabel(p, 1, nullptr, 1);
  Rect16 label{};
  ASSERT_TRUE(GetLabelRect(p, &label));
  ASSERT_GT(label.right - label.left, 2);
  EXPECT_EQ(label.left, 68);
  EXPECT_EQ(label.top, 65);
  Paint();
  EXPECT_GT(DarkPixels(label), 5);
  // Nothing is drawn on the far side of the point.
  Rect16 mirrored = {int16_t(2 * 60 - label.right), int16_t(2 * 60 - label.bottom), int16_t(60 - 8), int16_t(60 - 5)};
  EXPECT_EQ(DarkPixels(mirrored), 0);
}

}  // namespace label_placement_test
