// The geometric renderers the kinds install: what a recording port receives for points, lines, rays,
// circles and degenerate arcs, and an end-to-end paint of real objects into an offscreen back buffer.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <vector>

#include "kinds/geometry/arcs.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/polygons.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/geometric_renderers.h"
#include "render/object_opacity.h"
#include "render/paint_pass.h"
#include "render/print_layout.h"
#include "render/render_services.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/recording_port.h"

namespace {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// Colorref keeps red in the low byte and blue in the high one, the reverse of the 0xAARRGGBB
// values QImage uses. So 0xFF0000 is blue here, and 0x0000FF further down is red.
constexpr Colorref kHighlight = 0x00FF00;  // green
constexpr Colorref kSelection = 0xFF0000;  // blue
// The edges are inclusive: 399 and 299 are the last column and row of the 400 × 300 recording
// port.
constexpr PortRect kClip = {0, 0, 399, 299};

// Fixture whose port records painter calls instead of showing them. The constructor sets up by
// hand the mode, clip rectangle and contrast colours that the tests rely on, since no paint pass
// runs here to do it.
class RenderersTest : public vmrtest::KindsTest {
 protected:
  RenderersTest() {
    DrawPort* p = recorder_.port();
    SetPortMode(kPortModeGraphics, p);
    p->LineClipRect = kClip;
    p->ContrastHighlightColour = kHighlight;
    p->SelectionColour = kSelection;
    p->ContrastTextColour = 0x000000;
  }
  DrawPort* port() { return recorder_.port(); }
  // Goes through the class table by the object's classIndex, so a test exercises whichever
  // renderer is installed for that class. The recorder is cleared first and the calls are returned
  // by value, so each result covers one drawing and outlives the next Draw.
  std::vector<RecordedCall> Draw(GObj* object, bool selected) {
    recorder_.clear();
    const GObjClass& row = GObjClassOf(object->classIndex);
    (selected ? row.DrawSelected : row.Draw)(port(), object);
    return recorder_.calls();
  }
  // Takes half the width of the call's bounds, which is a radius only when the call drew a full
  // circle.
  static double Radius(const RecordedCall& call) { return call.bounds.width() / 2; }

  RecordingPort recorder_{400, 300};
};

TEST_F(RenderersTest, PointsAreDotsWithOutlinesAndSelectionRings) {
  GObj* hot = Point(50, 50);
  hot->pointStyle = 3;
  hot->hotFlags = kHotFlagHot;
  std::vector<RecordedCall> calls = Draw(hot, false);
  ASSERT_FALSE(calls.empty());
  // The hot style of style 3 is style 2: radius 4, in the opaque highlight colour.
  EXPECT_TRUE(calls[0].brush);
  EXPECT_DOUBLE_EQ(Radius(calls[0]), 4);
  EXPECT_EQ(calls[0].brushColour, ArgbToQColor(ColourWithAlpha(kHighlight, 1.0f)));

  GObj* plain = Point(80, 50);
  plain->pointStyle = 0;
  calls = Draw(plain, false);
  ASSERT_EQ(calls.size(), 1u);  // no outline: its width is 0
  EXPECT_FALSE(calls[0].pen);
  // Selecting the plain point still gives a single call: the ring of radius 3.5, stroked one pixel
  // wide in the selection colour.
  calls = Draw(plain, true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(Radius(calls[0]), 3.5);
  EXPECT_DOUBLE_EQ(calls[0].penWidth, 1);
  EXPECT_EQ(calls[0].penColour, ArgbToQColor(ColourWithAlpha(kSelection, 1.0f)));
}

// The circle has radius 1 and the selection offset is 2. The outer ring gets radius 1 + 2 = 3,
// while the inner one would get 1 − 2 = −1 and must be left out, so one call remains.
TEST_F(RenderersTest, ASmallSelectedCircleShowsOnlyItsOuterRing) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(100, 100), Point(101, 100)});
  circle->lineWeight = 1;  // selection offset 2
  std::vector<RecordedCall> calls = Draw(circle, true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(Radius(calls[0]), 3);
}

// Every end point the painter received lies within the clip rectangle.
bool WithinClip(const std::vector<RecordedCall>& calls) {
  // The 1e-6 margin absorbs rounding in the clipping arithmetic. An empty list passes, so callers
  // check separately that something was drawn.
  for (const RecordedCall& c : calls)
    for (QPointF p : c.points)
      if (p.x() < kClip.left - 1e-6 || p.x() > kClip.right + 1e-6 || p.y() < kClip.top - 1e-6 ||
          p.y() > kClip.bottom + 1e-6)
        return false;
  return true;
}

// The extent keeps the direction from the first defining point to the second: the line from (50,
// 100) to (50, 120) starts at y = 0 and ends at y = 299. Each case is then drawn both plain and
// selected, because the selected form must stay within the clip rectangle too.
TEST_F(RenderersTest, LinesAndRaysRunToTheClipRectangle) {
  struct Case {
    PointD a, b;
    ConstraintIndex method;
    PointD from, to;
  };
  const Case cases[] = {
      {{50, 100}, {50, 120}, Method::kLine, {50, 0}, {50, 299}},
      {{60, 40}, {80, 40}, Method::kLine, {0, 40}, {399, 40}},
      // A ray from outside the rectangle keeps its start; the painter sees it clipped.
      {{-100, 150}, {0, 150}, Method::kRay, {-100, 150}, {399, 150}},
  };
  for (const Case& c : cases) {
    GObj* s = Construct(c.method, {Point(c.a.x, c.a.y), Point(c.b.x, c.b.y)});
    PointD to, from;
    // The far end comes first in the argument list and the start second; swapping them would
    // reverse the expected ends.
    StraightDrawExtent(s, port(), &to, &from);
    EXPECT_DOUBLE_EQ(from.x, c.from.x);
    EXPECT_DOUBLE_EQ(from.y, c.from.y);
    EXPECT_DOUBLE_EQ(to.x, c.to.x);
    EXPECT_DOUBLE_EQ(to.y, c.to.y);
    for (bool selected : {false, true}) {
      std::vector<RecordedCall> calls = Draw(s, selected);
      EXPECT_FALSE(calls.empty());
      EXPECT_TRUE(WithinClip(calls));
    }
  }
}

// The three points are collinear, so no circle passes through them and the arc's orientation is 0.
// It then draws as one straight line from the first point to the last, (10, 20) to (110, 20).
TEST_F(RenderersTest, ADegenerateArcDrawsAsItsSegment) {
  GObj* arc = Construct(Method::kArcThroughPoints, {Point(10, 20), Point(60, 20), Point(110, 20)});
  ASSERT_EQ(ArcHeadOf(arc)->orientation, 0);
  arc->lineWeight = 1;
  std::vector<RecordedCall> calls = Draw(arc, false);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].kind, RecordedCall::kLines);
  EXPECT_EQ(calls[0].points.front(), QPointF(10, 20));
  EXPECT_EQ(calls[0].points.back(), QPointF(110, 20));
  // Two segments 2 pixels to either side.
  calls = Draw(arc, true);
  std::vector<double> ys;
  for (const RecordedCall& c : calls)
    for (QPointF p : c.points) ys.push_back(p.y());
  ASSERT_FALSE(ys.empty());
  // With line weight 1 the selection offset is 2, so the recorded points lie at y = 18 or y = 22.
  for (double y : ys) EXPECT_DOUBLE_EQ(std::fabs(y - 20), 2);
}

// A real back buffer painted by the paint pass.
class OffscreenPaintTest : public vmrtest::KindsTest {
 protected:
  OffscreenPaintTest() : image_(300, 200, QImage::Format_ARGB32_Premultiplied) {
    // Opaque white is the background that the probes beside the figures compare with exactly.
    image_.fill(0xFFFFFFFF);
    dc_ = CreateDeviceContext(&image_);
    InitDrawPort(&port_, dc_);
    port_.LineClipRect = {0, 0, 299, 199};
    port_.ContrastHighlightColour = kHighlight;
    port_.SelectionColour = kSelection;
  }
  // Also runs after Paint, which has already freed the holder and set dc_ to null; the null check
  // keeps the context from being deleted twice. The body runs before the members are destroyed, so
  // the context goes before the image it draws on.
  ~OffscreenPaintTest() override {
    FreeGraphicsHolder(&port_);
    if (dc_) DeleteDeviceContext(dc_);
  }
  // Call it once per test, since it gives up the device context. The holder and then the context
  // are released before the image is returned, so the pixels are read only after drawing has
  // ended.
  const QImage& Paint() {
    sketch_.sketch()->windowRect = {0, 0, 299, 199};
    PaintDirtyRegion(&port_, {0, 0, 299, 199}, kPaintView, nullptr);
    FreeGraphicsHolder(&port_);
    DeleteDeviceContext(dc_);
    dc_ = nullptr;
    return image_;
  }
  // Full opacity and a solid line let a pixel be compared with the object's own colour, without
  // blending with the white behind it. Returns the same object so that calls can be chained.
  static GObj* Coloured(GObj* object, Colorref colour) {
    object->colour = colour;
    object->lineWeight = 2;
    object->lineStyle = 2;  // solid
    object->fillOpacity = 1.0f;
    return object;
  }
  static QRgb Expected(Colorref c) { return ArgbToQColor(ColourWithAlpha(c, 1.0f)).rgb(); }
  // Allows a difference below 40 in each channel, for smoothed edges. That is still tight enough
  // to tell the circle's green (192) from the highlight green (255), which differ by 63, and any
  // of the probed colours from white.
  static bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
  }

  RenderServicesScope render_;
  QImage image_;
  DeviceContext* dc_ = nullptr;
  DrawPort port_{};
};

TEST_F(OffscreenPaintTest, ObjectsShowTheirColoursOnTheBackBuffer) {
  constexpr Colorref kPointColour = 0x0000FF, kSegmentColour = 0xFF0000, kCircleColour = 0x00C000,
                     kTriangleColour = 0x00FFFF, kSectorColour = 0xFF00FF;
  GObj* p = Coloured(Point(30, 30), kPointColour);
  p->pointStyle = 3;
  Coloured(Construct(Method::kSegment, {Point(10, 180), Point(100, 180)}), kSegmentColour);
  Coloured(Construct(Method::kCircleByCentreAndPoint, {Point(150, 60), Point(190, 60)}), kCircleColour);
  GObj* triangle = Construct(Method::kPolygon, {Point(200, 120), Point(290, 120), Point(245, 190)});
  Coloured(triangle, kTriangleColour);
  GObj* arc = Construct(Method::kArcByCentre, {Point(60, 100), Point(100, 100), Point(60, 60)});
  Coloured(Construct(Method::kArcSector, {arc}), kSectorColour);
  GObj* hot = Construct(Method::kSegment, {Point(150, 150), Point(190, 150)});
  // Its own colour is black, so finding the highlight at (170, 150) shows that the hot state
  // overrides the object's colour.
  Coloured(hot, 0x000000)->hotFlags = kHotFlagHot;
  // The point markers of the defining points would cover the pixels looked at: hide them.
  for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next)
    if (o->classIndex == ObjClass::kPoint && o != p) o->hiddenState = kHiddenByUser;
  const QImage& image = Paint();
  struct Probe {
    int x, y;
    QRgb expected;
  };
  // Each probe sits on a line or well inside a fill. For example (190, 60) is the rightmost point
  // of the circle of radius 40 about (150, 60), and (75, 85) is about 21 from the sector's centre
  // (60, 100), within its radius of 40.
  const Probe on[] = {{30, 30, Expected(kPointColour)},   {55, 180, Expected(kSegmentColour)},
                      {190, 60, Expected(kCircleColour)}, {245, 140, Expected(kTriangleColour)},
                      {75, 85, Expected(kSectorColour)},  {170, 150, Expected(kHighlight)}};
  for (const Probe& probe : on)
    EXPECT_TRUE(Near(image.pixel(probe.x, probe.y), probe.expected))
        << probe.x << "," << probe.y << " " << std::hex << image.pixel(probe.x, probe.y) << " " << probe.expected;
  // These lie just off the figures. (150, 60) is the circle's centre, which stays white because a
  // circle is only an outline, and (50, 110) is in the quadrant opposite the sector.
  const Probe beside[] = {{30, 45, 0}, {55, 188, 0}, {150, 60, 0}, {210, 180, 0}, {50, 110, 0}, {170, 160, 0}};
  for (const Probe& probe : beside) EXPECT_EQ(image.pixel(probe.x, probe.y), 0xFFFFFFFFu) << probe.x << "," << probe.y;
}

}  // namespace

namespace {

// Tick marks through a class row of the test's own: their renderers read only the head.
class TickMarkRenderTest : public RenderersTest {
 protected:
  // Starts from the row already in the table and replaces the size and the two renderers. The size
  // has to cover the head, because Tick writes into it right behind the object.
  static GObjClass TickRow() {
    GObjClass row = GObjClassOf(ObjClass::kTickMark);
    row.ObjectSize = sizeof(GObj) + sizeof(TickMarkHead);
    row.Draw = DrawTickMarkObject;
    row.DrawSelected = DrawTickMarkObjectSelected;
    return row;
  }
  // Fills the head directly instead of recomputing from a parent: the mark is at (100, 100) and
  // its step along the path is 8 pixels to the right.
  GObj* Tick(int32_t style, int32_t count) {
    GObj* t = sketch_.Add(ObjClass::kTickMark, Method::kTickMark, Genus::kTickMark);
    auto* head = static_cast<TickMarkHead*>(ClassPartOf(t));
    head->tickCount = count;
    head->style = style;
    head->point = {100, 100};
    head->along = {8, 0};
    t->lineStyle = 2;
    return t;
  }
  // Being a fixture member, the row is in place before a test body adds its first tick mark.
  GObjClassRowInstaller ticks_{ObjClass::kTickMark, TickRow()};
};

// With a step of (8, 0) a quarter step is 2, which puts the plain tick at x = 98. It runs 6 pixels
// to either side of y = 100, at right angles to the step. The arrow style has a point exactly at
// (100, 100) and none beyond it in x.
TEST_F(TickMarkRenderTest, PlainTicksSitAQuarterStepBeforeAndArrowsPointAtThePosition) {
  std::vector<RecordedCall> calls = Draw(Tick(0, 1), false);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].points.size(), 2u);
  EXPECT_EQ(calls[0].points[0], QPointF(98, 106));
  EXPECT_EQ(calls[0].points[1], QPointF(98, 94));

  calls = Draw(Tick(2, 1), false);
  ASSERT_FALSE(calls.empty());
  bool tip = false;
  for (const RecordedCall& c : calls)
    for (QPointF p : c.points) tip = tip || p == QPointF(100, 100);
  EXPECT_TRUE(tip);
  for (const RecordedCall& c : calls)
    for (QPointF p : c.points) EXPECT_LE(p.x(), 100);
}

}  // namespace

namespace {

// While printing with "Export Arrowheads on Lines and Rays" on, lines carry arrowheads at both clipped
// ends, rays at their far end; segments and the screen never do.
TEST_F(RenderersTest, ExportedLinesAndRaysCarryArrowheads) {
  GObj* line = Construct(Method::kLine, {Point(100, 100), Point(200, 100)});
  GObj* ray = Construct(Method::kRay, {Point(100, 150), Point(200, 150)});
  GObj* segment = Construct(Method::kSegment, {Point(100, 200), Point(200, 200)});
  // Adds up the points over all calls of one drawing. A bare line gives 2, so arrowheads show up
  // as a higher count, whatever calls they are drawn with.
  auto pointCount = [&](GObj* object) {
    size_t n = 0;
    for (const RecordedCall& c : Draw(object, false)) n += c.points.size();
    return n;
  };
  const size_t onScreen = pointCount(line);
  EXPECT_EQ(onScreen, 2u);
  PrintState printing = CurrentPrintState();
  printing.layoutActive = 1;
  PrintStateInstaller print(printing);
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.preferences.exportArrowheads = 1;
  EngineDefaultsInstaller arrows(defaults);
  // A line has two heads and a ray one, hence more points for the line than for the ray, and more
  // than 2 for the ray.
  const size_t lineArrows = pointCount(line), rayArrows = pointCount(ray);
  EXPECT_GT(lineArrows, rayArrows);
  EXPECT_GT(rayArrows, 2u);
  EXPECT_LT(pointCount(segment), rayArrows);
  defaults.preferences.exportArrowheads = 0;
  // Installed on top of the first record while printing is still active, so the return to 2 points
  // is due to the preference alone. The installers are destroyed in reverse order.
  EngineDefaultsInstaller plain(defaults);
  EXPECT_EQ(pointCount(line), 2u);
}

}  // namespace

namespace {

// Circle copies draw through the copied circle's renderer, one outline per copy, and leave the circle as it
// was.
TEST_F(RenderersTest, CircleCopiesDrawThroughTheLiveCircle) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(100, 100), Point(110, 100)});
  GObj* container = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kCircle, {circle});
  const SnapshotKind& kind = SnapshotKindOf(SnapshotKindIndex::kCircles);
  uint8_t context[kSnapshotContextBytes] = {};
  // The maker receives the context along with the circle, and the same context must go to the
  // filler and to DrawSnapshot.
  SnapshotFillerOp fill = kind.GetSnapshotMaker(circle, kSnapshotImageForm, context);
  std::vector<uint8_t> block(3 * sizeof(CircleRecord));
  // Makes records of radius 10, 20 and 30 by changing the one live circle. UpdateCircleScreen
  // follows each change so that the screen form agrees with the radius when the record is filled.
  for (int i = 0; i < 3; ++i) {
    CircleGeometryOf(circle).radius = 10 + 10 * i;
    UpdateCircleScreen(circle);
    fill(circle, block.data() + i * sizeof(CircleRecord), 0, context);
  }
  // Back to 10 before drawing, so the radii 20 and 30 recorded below can come only from the
  // copies.
  CircleGeometryOf(circle).radius = 10;
  UpdateCircleScreen(circle);
  sketch_.sketch()->paintRect = {-1000, -1000, 1000, 1000};
  SnapshotBlockWalk walk{block.data(), 3, sizeof(CircleRecord)};
  recorder_.clear();
  kind.DrawSnapshot(port(), container, context, EnumerateSnapshotBlock, &walk);
  std::vector<double> radii;
  for (const RecordedCall& c : recorder_.calls()) radii.push_back(Radius(c));
  EXPECT_EQ(radii, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(CircleGeometryOf(circle).radius, 10);
  // 100 + 10 = 110; had the last copy's radius of 30 stayed in the circle, the right edge would be
  // 130.
  EXPECT_EQ(circle->bounds.right, 110);
}

}  // namespace
