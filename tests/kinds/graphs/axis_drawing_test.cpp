// Drawing axes and grids on a recording port: ticks and labels along an axis, the trace-layer rule,
// rectangular and polar grids in lines or dots, the current pen put back, and the 16-bit rectangle helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_drawing.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "render/draw_port.h"
#include "render/pens.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/recording_port.h"
#include "text/formatted_text_record.h"

namespace axis_drawing_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// Draws axes and coordinate systems on a 400 by 300 recording port and checks the recorded lines,
// texts and ellipses. Build makes two axes through (100, 200) and a system over them, and Draw
// runs the drawing function from the object's class row and returns the calls of that one drawing.
// OfKind and VerticalLineXs then reduce the calls to what a test compares. The clip rectangle
// names its last pixels, 399 and 299, which the expected line ends and grid columns depend on.
constexpr PortRect kClip = {0, 0, 399, 299};

// Bases are constructed in the order they are listed and destroyed in reverse, so listing this one
// first keeps the text operations installed for as long as the sketch exists.
struct WithFormattedText {
  FormattedTextScope text;
};

class AxisDrawingTest : public WithFormattedText, public vmrtest::KindsTest {
 protected:
  AxisDrawingTest() {
    DrawPort* p = recorder_.port();
    SetPortMode(kPortModeGraphics, p);
    // Both rectangles cover the whole picture. They must be set before any drawing, as the
    // expected extents of axis lines and grids follow from them.
    p->LineClipRect = kClip;
    p->PaintRect = kClip;
  }
  // Axes through (100, 200) with the units, and their system.
  void Build(double unit, uint32_t form, uint32_t dotted = 0) {
    GObj* origin = Point(100, 200);
    horizontal_ = Construct(Method::kAxisByUnitPoint, {origin, Point(100 + unit, 200)});
    vertical_ = Construct(Method::kAxisByUnitPoint, {origin, Point(100, 200 - unit)});
    AxisInitPair up{0, 0};
    // The vertical axis has its unit point straight above the origin, with no distance along x, so
    // it has to be turned vertical and recomputed before the system is built on it.
    vmrtest::ReinitAxis(vertical_, &up);
    RecomputeGObj(vertical_, nullptr, 0);
    system_ = Construct(Method::kCoordinateSystem, {horizontal_, vertical_});
    CoordinateSystemInitPair pair{form, dotted};
    InitCoordinateSystemData(system_, &pair);
    RecomputeGObj(system_, nullptr, 0);
  }
  std::vector<RecordedCall> Draw(GObj* object, bool selected = false) {
    // Clearing first keeps the calls of an earlier drawing out of the result, so a test can draw
    // the same object twice and compare.
    recorder_.clear();
    const GObjClass& row = GObjClassOf(object->classIndex);
    (selected ? row.DrawSelected : row.Draw)(recorder_.port(), object);
    return recorder_.calls();
  }
  static std::vector<RecordedCall> OfKind(const std::vector<RecordedCall>& calls, RecordedCall::Kind kind) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  // The x of every vertical line segment (both ends at one x) among the calls.
  static std::set<int> VerticalLineXs(const std::vector<RecordedCall>& calls, double minLength = 0) {
    std::set<int> xs;
    // Points are taken in pairs, each pair one segment, so one call may hold many segments and an
    // unpaired last point is skipped. The minimum length lets a caller keep full-height grid lines
    // and drop short ticks.
    for (const RecordedCall& c : OfKind(calls, RecordedCall::kLines))
      for (size_t i = 0; i + 1 < c.points.size(); i += 2)
        if (c.points[i].x() == c.points[i + 1].x() && std::fabs(c.points[i].y() - c.points[i + 1].y()) >= minLength)
          xs.insert(static_cast<int>(std::lround(c.points[i].x())));
    return xs;
  }

  RecordingPort recorder_{400, 300};
  GObj *horizontal_ = nullptr, *vertical_ = nullptr, *system_ = nullptr;
};

TEST_F(AxisDrawingTest, AHorizontalAxisHasItsTicksEveryUnitAndLabelsButNoneAtTheOrigin) {
  Build(30, kGridSquare);
  const std::vector<RecordedCall> calls = Draw(horizontal_);
  // The axis line spans the clip rectangle.
  bool line = false;
  for (const RecordedCall& c : OfKind(calls, RecordedCall::kLines))
    for (size_t i = 0; i + 1 < c.points.size(); i += 2)
      if (c.points[i].y() == 200 && c.points[i + 1].y() == 200 && c.points[i].x() == 0 && c.points[i + 1].x() == 399)
        line = true;
  EXPECT_TRUE(line);
  // Ticks: every 30 pixels through the origin, 10 pixels long.
  const std::set<int> ticks = VerticalLineXs(calls);
  EXPECT_TRUE(ticks.count(100));
  EXPECT_TRUE(ticks.count(130));
  // This is the ninth tick from the origin: 100 + 9 * 30 = 370.
  EXPECT_TRUE(ticks.count(370));
  EXPECT_FALSE(ticks.count(115));
  // Labels every 5 units, below the axis: 5 at x = 250; the one at the origin is left out.
  const std::vector<RecordedCall> texts = OfKind(calls, RecordedCall::kText);
  ASSERT_FALSE(texts.empty());
  // The next label to the left would be at 100 - 150 = -50, outside the picture, so every label
  // drawn has to lie right of the origin. The check above keeps this loop from passing with no
  // labels at all.
  for (const RecordedCall& t : texts) {
    EXPECT_GT(t.bounds.left(), 110) << t.text.toStdString() << " " << t.bounds.top() << " "
                                    << t.bounds.width();  // none at the origin
    EXPECT_GT(t.bounds.top(), 200);                       // below the axis
  }
}

TEST_F(AxisDrawingTest, AnAxisInATraceLayerIsAPlainLine) {
  Build(30, kGridSquare);
  DrawPort* p = recorder_.port();
  GraphicsHolder* view = p->ViewGraphics;
  // The variable serves just as a different address; there is no GraphicsHolder behind it.
  int other = 0;
  p->ViewGraphics = reinterpret_cast<GraphicsHolder*>(&other);  // the attached graphics are another layer's
  const std::vector<RecordedCall> calls = Draw(horizontal_);
  // The port gets its own graphics back before the checks, so it is not left pointing at a local
  // variable.
  p->ViewGraphics = view;
  EXPECT_TRUE(OfKind(calls, RecordedCall::kText).empty());
  EXPECT_TRUE(VerticalLineXs(calls).empty());
  EXPECT_FALSE(OfKind(calls, RecordedCall::kLines).empty());
}

TEST_F(AxisDrawingTest, RectangularGridsAreLinesOrDotsAtEveryStep) {
  Build(50, kGridRectangular);
  std::vector<RecordedCall> calls = Draw(system_);
  // A length of 299 selects lines over the full height. With a step of 50 from x = 100 they run
  // from 0 to 350, since 400 lies beyond the last column, 399.
  const std::set<int> xs = VerticalLineXs(calls, 299);
  EXPECT_EQ(xs, (std::set<int>{0, 50, 100, 150, 200, 250, 300, 350}));
  EXPECT_TRUE(OfKind(calls, RecordedCall::kEllipse).empty());

  // The flag is changed directly on the system's data, without a recompute, and the next drawing
  // follows it.
  CoordinateSystemOf(system_).dottedGrid = 1;
  calls = Draw(system_);
  EXPECT_TRUE(VerticalLineXs(calls).empty());
  // The paint rectangle rounded to grid steps: columns -2 .. 6 (x 0 .. 400) by rows -2 .. 4 (y 0 .. 300).
  EXPECT_EQ(OfKind(calls, RecordedCall::kEllipse).size(), 9u * 7u);
}

TEST_F(AxisDrawingTest, PolarGridsAreRingsAndTwelveSpokes) {
  Build(50, kGridPolar);
  const double step = CoordinateSystemOf(system_).gridStepX;
  ASSERT_GT(step, 0);
  const std::vector<RecordedCall> calls = Draw(system_);
  std::vector<double> radii;
  for (const RecordedCall& c : OfKind(calls, RecordedCall::kEllipse)) radii.push_back(c.bounds.width() / 2);
  ASSERT_FALSE(radii.empty());
  // The first ring recorded is the innermost, one grid step in radius. The half-pixel tolerance
  // allows for rounding of the ellipse bounds.
  EXPECT_NEAR(radii.front(), step, 0.5);
  // Rings out to the farthest corner of the view, (399, 0) from (100, 200): about 360 pixels.
  EXPECT_GE(*std::max_element(radii.begin(), radii.end()), 360);
  // Spokes are counted by pairs of points and not by calls, so the result is the same whether they
  // are drawn in one call or in twelve.
  size_t segments = 0;
  for (const RecordedCall& c : OfKind(calls, RecordedCall::kLines)) segments += c.points.size() / 2;
  EXPECT_EQ(segments, 12u);
}

TEST_F(AxisDrawingTest, TheCurrentPenIsPutBack) {
  Build(40, kGridSquare);
  // The values are unlike the defaults a drawing would be likely to leave behind, and the port is
  // null, so a pen or port left over from any of the three drawings below shows up.
  SetCurrentPenAndPort({nullptr, 0x123456, 0.5f, 7.0f, 1});
  Draw(system_);
  Draw(system_, true);
  Draw(horizontal_);
  EXPECT_EQ(CurrentRenderPort(), nullptr);
  EXPECT_EQ(CurrentPen().Colour, 0x123456u);
  EXPECT_EQ(CurrentPen().Width, 7.0f);
  EXPECT_EQ(BasePen().Style, 1);
}

TEST_F(AxisDrawingTest, OnlyClassesThatKeepCopiesHaveASnapshotRow) {
  Build(40, kGridSquare);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(10, 10), Point(20, 10)});
  // The addresses are compared, so the lookup must return the row of the circle's class itself and
  // not an equal copy.
  EXPECT_EQ(SnapshotKindOfObject(circle), &SnapshotKindOf(GObjClassOf(ObjClass::kCircle).SnapshotKind));
  EXPECT_EQ(SnapshotKindOfObject(horizontal_), nullptr);
  EXPECT_EQ(SnapshotKindOfObject(system_), nullptr);
  EXPECT_EQ(SnapshotKindOfObject(nullptr), nullptr);
}

// All four edges belong to the rectangle: (5, 5) and (-5, 5) are inside, and one pixel further is
// outside.
TEST(Rect16Helpers, PointsInsideAndInsetsClamp) {
  const Rect16 r{-5, -5, 5, 5};
  struct Case {
    Point16 p;
    int inside;
  } cases[] = {{{0, 0}, 1}, {{5, 5}, 1}, {{-5, 5}, 1}, {{6, 0}, 0}, {{0, -6}, 0}};
  for (const Case& c : cases) EXPECT_EQ(PointInRect16(r, c.p), c.inside) << c.p.x << "," << c.p.y;
  Rect16 inset = r;
  // A positive inset moves the edges inwards and a negative one outwards: left goes from -5 to -3,
  // while top goes from -5 to -8.
  InsetRect16(&inset, 2, -3);
  EXPECT_EQ(inset.left, -3);
  EXPECT_EQ(inset.right, 3);
  EXPECT_EQ(inset.top, -8);
  EXPECT_EQ(inset.bottom, 8);
  Rect16 wide{-32000, -10, 32000, 10};
  // The edges would reach -33000 and 33000, outside the 16-bit range, and stop at its limits.
  // Wrapped round, 33000 would become -32536 and the right edge would end up left of the left one.
  InsetRect16(&wide, -1000, 0);
  EXPECT_EQ(wide.left, -32768);
  EXPECT_EQ(wide.right, 32767);
}

}  // namespace axis_drawing_test
