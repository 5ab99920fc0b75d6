// A locus lesson: a circle by the compass, a point A put on it and a free point B; the segment AB and its midpoint
// M from Construct › Midpoint; A and M selected, Construct › Locus draws the circle M runs around; M traced from
// Display › Trace while A is dragged around its circle leaves its traces, which Display › Erase Traces erases;
// saved and opened again, the locus is still there and follows a drag of the circle's centre.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace locus_journey_test {

// Where the tools are clicked (window pixels): the circle's centre and the point its rim passes through, A at
// the top of the circle, B to the right; a place clear of everything.
constexpr QPoint kCentre{220, 260}, kRim{300, 260}, kA{220, 180}, kB{520, 200};
constexpr QPoint kEmpty{40, 480};

class LocusJourney : public JourneyTest {
 protected:
  GObj* Find(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.empty() ? nullptr : made.back();
  }
  GObj* Parent(const GObj* object, int slot) const {
    CurrentSketchScope scope(page());
    return ParentObjectAt(object, slot);
  }
  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  // The window pixel of the point at an angle (counter-clockwise on the screen) on a circle.
  QPoint OnCircle(PointD centre, double radius, double angle) const {
    return Pixel({centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)});
  }
  // The selected objects.
  std::vector<GObj*> Selection() const {
    std::vector<GObj*> selected;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    return selected;
  }
  // Every sample of the locus lies on the circle about centre with the radius.
  static bool SamplesOnCircle(GObj* locus, PointD centre, double radius) {
    const PlotGeometry& g = PlotGeometryOf(locus);
    const PointSample* samples = PointSamplesOf(locus);
    if (!locus->defined || !samples || g.sampleCount < 50) return false;
    for (int32_t i = 0; i < g.sampleCount; ++i)
      if (samples[i].state == SampleState::kUndefined ||
          std::fabs(std::hypot(samples[i].x - centre.x, samples[i].y - centre.y) - radius) > 1e-6)
        return false;
    return true;
  }
  // The pixels of a rectangle of the view in anything but the paper's colour (that at (8, 8)).
  static int InkCount(const QImage& shown, const QRect& within) {
    const QRgb paper = shown.pixel(8, 8);
    const QRect r = within.intersected(shown.rect());
    int inked = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) inked += shown.pixel(x, y) != paper ? 1 : 0;
    return inked;
  }
};

TEST_F(LocusJourney, AMidpointsLocusItsTracesAndTheirErasingThroughASaveAndADraggedCentre) {
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));
  ASSERT_TRUE(Objects().empty());

  // The circle by the compass, A put on it and B with the point tool, the segment AB with the segment tool.
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kCircleByCentreAndPoint) != nullptr; }));
  GObj* circle = Find(Method::kCircleByCentreAndPoint);
  ClickPaletteButton(kPointButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kPointOnPath) != nullptr; }));
  GObj* a = Find(Method::kPointOnPath);
  ASSERT_EQ(Parent(a, 0), circle);
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kSegment) != nullptr; }));
  GObj* segment = Find(Method::kSegment);
  ASSERT_EQ(Parent(segment, 0), a);
  GObj* b = Parent(segment, 1);
  ASSERT_NE(b, nullptr);

  // The segment selected alone, Construct › Midpoint.
  SelectNothing(kEmpty);
  ClickSketch((kA + kB) / 2 + QPoint(40, 40 * (kB.y() - kA.y()) / (kB.x() - kA.x())));
  ASSERT_TRUE(WaitUntil([&] { return Selection() == std::vector<GObj*>{segment}; }));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kMidpoint) != nullptr; }));
  GObj* m = Find(Method::kMidpoint);

  // A, then M, selected; Construct › Locus: every sample on the circle M runs around, about the middle of the
  // circle's centre and B with half the radius.
  SelectNothing(kEmpty);
  ClickSketch(Pixel(PointGeometryOf(a).position));
  ClickSketch(Pixel(PointGeometryOf(m).position), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<GObj*> selected = Selection();
    return selected.size() == 2 && a->nextSelected != kGObjUnlinked && m->nextSelected != kGObjUnlinked;
  }));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Locus"));
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kLocusAlongPath) != nullptr; }));
  GObj* locus = Find(Method::kLocusAlongPath);
  auto runsAround = [&](GObj* of, GObj* round, GObj* fixed) {
    const CircleGeometry& c = CircleGeometryOf(round);
    const PointD at = PointGeometryOf(fixed).position;
    return SamplesOnCircle(of, {(c.centre.x + at.x) / 2, (c.centre.y + at.y) / 2}, c.radius / 2);
  };
  EXPECT_TRUE(WaitUntil([&] { return runsAround(locus, circle, b); }));

  // M alone selected, Display › Trace; A dragged a quarter turn around its circle: M leaves traces behind.
  SelectNothing(kEmpty);
  ClickSketch(Pixel(PointGeometryOf(m).position));
  ASSERT_TRUE(WaitUntil([&] { return Selection() == std::vector<GObj*>{m}; }));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Trace"));
  ASSERT_TRUE(WaitUntil([&] { return m->traced != 0; }));
  SelectNothing(kEmpty);
  ASSERT_TRUE(RectIsEmpty(page()->traceRect));
  const CircleGeometry& c = CircleGeometryOf(circle);
  std::vector<QPoint> around;
  for (int step = 0; step <= 12; ++step) around.push_back(OnCircle(c.centre, c.radius, kPi / 2 + step * kPi / 24));
  const PointD mBefore = PointGeometryOf(m).position;
  // Each step of the drag waits until the view has drawn M's trace there.
  MoveTo(around.front());
  QTest::mousePress(viewport(), Qt::LeftButton, {}, around.front());
  for (size_t i = 1; i < around.size(); ++i) {
    const Rect16 traced = page()->traceRect;
    MoveTo(around[i]);
    WaitUntil([&] { return std::memcmp(&traced, &page()->traceRect, sizeof traced) != 0; }, 1000);
  }
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, around.back());
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(a).position.x < c.centre.x - c.radius * 0.9; }));
  ASSERT_FALSE(RectIsEmpty(page()->traceRect));
  // The traces show along the arc M ran, beside its locus.
  const Rect16 t = page()->traceRect;
  const QRect traces(view()->SketchPointToClient({t.left, t.top}), view()->SketchPointToClient({t.right, t.bottom}));
  EXPECT_TRUE(traces.contains(Pixel(mBefore)));
  MoveTo(kEmpty);
  ExpectLooksLike("locus-midpoint-traced");
  const int tracedInk = InkCount(Shown(), traces);

  // Display › Erase Traces: the trace rectangle empties and the traces' ink goes.
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Erase Traces"));
  EXPECT_TRUE(WaitUntil([&] { return RectIsEmpty(page()->traceRect); }));
  EXPECT_TRUE(WaitUntil([&] { return InkCount(Shown(), traces) + 20 < tracedInk; }))
      << InkCount(Shown(), traces) << " of " << tracedInk;

  // Saved and opened again: the locus is there, and follows the circle's centre dragged 60 pixels down.
  ASSERT_TRUE(SaveCloseAndReopen(QStringLiteral("locus.vmr")));
  ASSERT_TRUE(WaitUntil([&] { return Find(Method::kLocusAlongPath) && view()->ready(); }));
  // The view follows the pointer in the active window only; the virtual display has no window manager to hand
  // the activation back once the file dialog has gone.
  frame()->activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return frame()->isActiveWindow(); }));
  locus = Find(Method::kLocusAlongPath);
  circle = Find(Method::kCircleByCentreAndPoint);
  segment = Find(Method::kSegment);
  b = Parent(segment, 1);
  GObj* centre = Parent(circle, 0);
  ASSERT_TRUE(runsAround(locus, circle, b));
  const PointD centreBefore = PointGeometryOf(centre).position;
  SelectNothing(kEmpty);
  const QPoint from = Pixel(centreBefore);
  // Each step of the drag waits until the centre has followed the pointer.
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 6; ++step) {
    MoveTo(from + QPoint(0, 10 * step));
    WaitUntil([&] { return PointGeometryOf(centre).position.y >= centreBefore.y + 10 * step - 1; }, 1000);
  }
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(0, 60));
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(centre).position.y > centreBefore.y + 50; }));
  EXPECT_TRUE(WaitUntil([&] { return runsAround(locus, circle, b); }));

  SelectNothing(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("locus-after-reopening-and-a-dragged-centre");
}

}  // namespace locus_journey_test
}  // namespace vmrtest
