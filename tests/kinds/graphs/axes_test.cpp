// Axes: their constructions, the tick-step ladders, the label format rows and margins, the class-data record
// and the axis path operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kinds/geometry/circles.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"
#include "tests/kinds/kinds_fixture.h"

namespace axes_test {

using vmrtest::KindsTest;

// Builds small sketches of points, segments, circles and axes and checks the geometry that the
// axis code derives from them. AxisWithUnit constructs an axis, Reshape gives it its direction and
// trigonometric flag and then recomputes it, and the tests read the result through AxisGeometryOf.
// Tick steps are read after RefreshAxisTicks and margins after RelayoutAxis, so a test that sets a
// label size by hand does so before the relayout. Flatten moves the class data between an axis and
// a byte vector in either direction.
class AxesTest : public KindsTest {
 protected:
  // An axis through an origin at (100, 200) with its unit point at unit pixels along it.
  GObj* AxisWithUnit(double unit, bool horizontal, bool trigonometric = false) {
    GObj* origin = Point(100, 200);
    // Screen y grows downwards, so a positive unit on a vertical axis puts its point above the
    // origin, at 200 - unit. A negative unit gives a point on the wrong side, which the undefined
    // cases rely on.
    GObj* unitPoint = horizontal ? Point(100 + unit, 200) : Point(100, 200 - unit);
    GObj* axis = Construct(Method::kAxisByUnitPoint, {origin, unitPoint});
    Reshape(axis, horizontal, trigonometric);
    return axis;
  }
  static void Reshape(GObj* axis, bool horizontal, bool trigonometric) {
    AxisInitPair pair{horizontal ? 1u : 0u, trigonometric ? 1u : 0u};
    // A fatal assertion returns only from the enclosing function and needs that function to return
    // void, which is why this step is not written inside AxisWithUnit.
    ASSERT_EQ(InitAxisData(axis, &pair), 1);
    RecomputeGObj(axis, nullptr, 0);
  }
  static ResultCode Flatten(GObj* axis, bool toRecord, std::vector<uint8_t>& body, uint32_t formatVersion) {
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.formatVersion = formatVersion;
    // The record's size is the vector's current size, so the caller chooses how many bytes can be
    // read or written by sizing body first. The side holds raw pointers into it, so body must not
    // be reallocated during the call.
    FlattenSide record{kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    FlattenSide object{kFlattenSideObject, 0, nullptr, nullptr, axis};
    c.source = toRecord ? object : record;
    c.target = toRecord ? record : object;
    return GObjClassOf(ObjClass::kAxis).FlattenData(&c);
  }
};

// At 30 pixels per unit, five minor steps of 6 pixels make one unit. A horizontal axis is labelled
// every 25 steps, 150 pixels or 5 units, and a vertical one every 10 steps, 60 pixels or 2 units.
// The trigonometric step is pi/12 units, about 7.85 pixels, with a label every 12 steps, at
// multiples of pi.
TEST_F(AxesTest, TickStepsFollowTheLaddersOfTheirAxis) {
  struct Case {
    double unit;
    bool horizontal, trigonometric;
    double minorStep;
    int32_t minorPerMajor, minorPerLabel;
  } cases[] = {
      {30, true, false, 6, 5, 25},  {30, false, false, 6, 5, 10}, {30, true, true, 30 * 3.1415926535898 / 12, 6, 12},
      {1, true, false, 5, 2, 20},  // 1 px climbs 1, 2, 5
      {100, true, false, 5, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << (c.horizontal ? " horizontal" : " vertical")
                                    << (c.trigonometric ? " trigonometric" : ""));
    GObj* axis = AxisWithUnit(c.unit, c.horizontal, c.trigonometric);
    ASSERT_EQ(axis->defined, 1);
    RefreshAxisTicks(axis);
    const AxisGeometry& a = AxisGeometryOf(axis);
    EXPECT_NEAR(a.minorStep, c.minorStep, 1e-9);
    // A trigonometric axis has a least step a quarter larger than the plain one.
    EXPECT_GE(a.minorStep, DrawingMetrics.TickStepMin * (c.trigonometric ? 1.25 : 1.0));
    EXPECT_EQ(a.minorPerMajor, c.minorPerMajor);
    EXPECT_EQ(a.minorPerLabel, c.minorPerLabel);
    EXPECT_NEAR(a.labelSpacing, c.minorPerLabel * c.minorStep, 1e-9);
  }
}

TEST_F(AxesTest, LadderWalksAreBoundedAndLeaveNonFiniteStepsAlone) {
  int32_t ticks = 0, perLabel = 0;
  // The start is near the top of the double range, so the walk has to come down through some 300
  // powers of ten and still end between low and high.
  double step = 1e308;
  const double low = DrawingMetrics.TickStepMin, high = 2.5 * low;
  NormaliseTickStep(&step, low, high, kHorizontalStepTable, &ticks, &perLabel);
  EXPECT_GE(step, low);
  EXPECT_LE(step, high);
  // Dividing infinity by a finite factor leaves infinity, so a walk that waited for this step to
  // fall below high would not end. The step has to come back unchanged.
  step = HUGE_VAL;
  NormaliseTickStep(&step, low, high, kHorizontalStepTable, &ticks, &perLabel);
  EXPECT_EQ(step, HUGE_VAL);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(perLabel, 20);
}

TEST_F(AxesTest, AxisIsUndefinedWithoutAPositiveFiniteUnitLength) {
  // Unit points on the negative side.
  GObj* left = AxisWithUnit(-20, true);
  // A unit of -20 puts the unit point at (80, 200), left of the origin. The vertical case below
  // puts it at (100, 220), under the origin.
  EXPECT_EQ(left->defined, 0);
  GObj* below = AxisWithUnit(-20, false);
  EXPECT_EQ(below->defined, 0);
  // A unit segment whose length overflows.
  GObj* origin = Point(0, 0);
  // Each coordinate is finite, but the differences are 2e308, beyond the largest double of about
  // 1.8e308, so the length becomes infinite.
  GObj* segment = Construct(Method::kSegment, {Point(-1e308, -1e308), Point(1e308, 1e308)});
  GObj* overflowing = Construct(Method::kAxisByUnitDistance, {origin, segment});
  EXPECT_EQ(overflowing->defined, 0);
  // A huge finite unit length is an axis whose ticks still come out.
  GObj* huge = AxisWithUnit(1e300, true);
  ASSERT_EQ(huge->defined, 1);
  RefreshAxisTicks(huge);
  EXPECT_LE(AxisGeometryOf(huge).minorStep, 2.5 * DrawingMetrics.TickStepMin);
}

TEST_F(AxesTest, ConstructionsSetTheOriginUnitAndDefiningPoints) {
  GObj* vertical = AxisWithUnit(40, false);
  ASSERT_EQ(vertical->defined, 1);
  const AxisGeometry& v = AxisGeometryOf(vertical);
  EXPECT_DOUBLE_EQ(v.unitLength, 40);
  // The two defining points lie 100 pixels either side of the origin, whatever the unit: here the
  // unit is 40 and y runs from 100 to 300.
  EXPECT_DOUBLE_EQ(Line(vertical).start.y, 100);
  EXPECT_DOUBLE_EQ(Line(vertical).end.y, 300);
  EXPECT_DOUBLE_EQ(Line(vertical).start.x, 100);

  // A 3-4-5 segment gives a unit of exactly 5. This axis is not reshaped and comes out horizontal,
  // running 100 pixels each way from x = 10.
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(3, 4)});
  GObj* byDistance = Construct(Method::kAxisByUnitDistance, {Point(10, 20), segment});
  ASSERT_EQ(byDistance->defined, 1);
  EXPECT_DOUBLE_EQ(AxisGeometryOf(byDistance).unitLength, 5);
  EXPECT_DOUBLE_EQ(Line(byDistance).start.x, -90);
  EXPECT_DOUBLE_EQ(Line(byDistance).end.x, 110);

  // The centre (50, 60) becomes the origin and the radius, 85 - 60 = 25, becomes the unit length.
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(50, 60), Point(50, 85)});
  GObj* ofCircle = Construct(Method::kAxisOfUnitCircle, {circle});
  ASSERT_EQ(ofCircle->defined, 1);
  EXPECT_DOUBLE_EQ(AxisGeometryOf(ofCircle).unitLength, 25);
  EXPECT_DOUBLE_EQ(AxisGeometryOf(ofCircle).originX, 50);
  EXPECT_DOUBLE_EQ(AxisGeometryOf(ofCircle).originY, 60);
}

TEST_F(AxesTest, MarginHoldsTicksAndLabelsAndWidensTheBounds) {
  GObj* horizontal = AxisWithUnit(30, true);
  AxisGeometry& h = AxisGeometryOf(horizontal);
  // The label height is set by hand so that the margin has a known label part, and RelayoutAxis
  // then works from the stored value.
  h.labelHeight = 12;
  RelayoutAxis(horizontal);
  // Margins are signed offsets from the axis line, so top and left are negative. The label side
  // adds tick length, label size and a gap of 2, giving 19 below the line, while the other side
  // holds just the 5-pixel tick.
  EXPECT_EQ(h.margin.top, -5);
  EXPECT_EQ(h.margin.bottom, 5 + 12 + 2);
  EXPECT_EQ(horizontal->bounds.bottom, 200 + 19);
  EXPECT_EQ(horizontal->visibleBounds.top, 200 - 5);

  GObj* vertical = AxisWithUnit(30, false);
  AxisGeometry& v = AxisGeometryOf(vertical);
  v.labelWidth = 20;
  RelayoutAxis(vertical);
  EXPECT_EQ(v.margin.left, -(5 + 20 + 2));
  EXPECT_EQ(v.margin.right, 5);
}

// While printing at three times the screen's scale and resolution, the tick length, label gap and the least
// tick step grow with the drawing metrics.
TEST_F(AxesTest, PrintingRescalesTicksGapsAndSteps) {
  // The print state, stroke widths and drawing metrics are shared by the whole program. The
  // constructor keeps the previous print state and the destructor puts everything back when the
  // test ends, so that later tests do not measure with printing sizes. The object is declared
  // before the axis so that the axis is laid out with the enlarged metrics.
  struct Printing {
    PrintState before;
    Printing() : before(InstallPrintState(PrintState{1, 0, {0, 0}, 3.0})) {
      RescaleDrawingMetrics(3 * PrintScreenResolution());
    }
    ~Printing() {
      InstallPrintState(before);
      RebuildStrokeWidths(1.0);
      ResetDrawingMetrics();
    }
  } printing;
  GObj* horizontal = AxisWithUnit(30, true);
  AxisGeometry& h = AxisGeometryOf(horizontal);
  h.labelHeight = 12;
  RelayoutAxis(horizontal);
  EXPECT_EQ(h.margin.top, -15);
  // The tick length and the gap are tripled to 15 and 6, but the label height stays at the 12 set
  // by hand.
  EXPECT_EQ(h.margin.bottom, 15 + 12 + 6);
  RefreshAxisTicks(horizontal);
  EXPECT_GE(h.minorStep, 3 * 3.5);
  EXPECT_LE(h.minorStep, 3 * 8.75);
  TickWalk walk{};
  BeginAxisTickWalk(horizontal, 0, 400, &walk);
  // A tick reaches 15 pixels to each side of the line, 30 in all.
  EXPECT_EQ(walk.tickTo - walk.tickFrom, 30);
}

TEST_F(AxesTest, LabelFormatRowFollowsTheLabelSize) {
  GObj* axis = AxisWithUnit(30, true);
  TextStyle style{};
  // Size 48 is the last that uses the row with six digits and the larger plain limit; 49 already
  // takes the shorter one.
  style.word[kStyleSize] = 48;
  ApplyAxisLabelStyle(axis, style);
  EXPECT_EQ(AxisGeometryOf(axis).plainMax, 9999999.0);
  EXPECT_EQ(AxisGeometryOf(axis).labelDigits, 6);
  // The style passed in has zero in its last word, so the style kept for the tick labels is not a
  // plain copy of it.
  EXPECT_EQ(AxisGeometryOf(axis).tickLabelStyle.word[kTextStyleWordCount - 1], 1);
  style.word[kStyleSize] = 49;
  ApplyAxisLabelStyle(axis, style);
  EXPECT_EQ(AxisGeometryOf(axis).plainMax, 9999.0);
  EXPECT_EQ(AxisGeometryOf(axis).labelDigits, 3);
  StoreAxisTrigonometric(axis, true);
  ApplyAxisLabelStyle(axis, style);
  EXPECT_EQ(AxisGeometryOf(axis).plainMin, 0.000999);
}

TEST_F(AxesTest, ClassDataRecordKeepsBothFlagsAndReportsWhatOlderFormatsLose) {
  GObj* axis = AxisWithUnit(30, false, true);
  // The 0xEE filler shows that every byte of the record is written. Each flag takes two bytes, low
  // byte first: horizontal 0, then trigonometric 1.
  std::vector<uint8_t> body(4, 0xEE);
  EXPECT_EQ(Flatten(axis, true, body, 5), kResultOk);
  EXPECT_EQ(body, (std::vector<uint8_t>{0, 0, 1, 0}));

  std::vector<uint8_t> old(2, 0xEE);
  // A format 4 record has room for the horizontal flag alone. It is still written, and the result
  // reports that the trigonometric flag was dropped.
  EXPECT_EQ(Flatten(axis, true, old, 4), kFlattenInformationLost);
  EXPECT_EQ(old, (std::vector<uint8_t>{0, 0}));

  GObj* other = AxisWithUnit(30, true);
  // A stored 7 is read as 1: any nonzero value here would be expected to count as set, and the
  // axis keeps a plain flag.
  std::vector<uint8_t> stored{0, 0, 7, 0};
  EXPECT_EQ(Flatten(other, false, stored, 5), kResultOk);
  EXPECT_EQ(AxisGeometryOf(other).horizontal, 0u);
  EXPECT_EQ(AxisGeometryOf(other).trigonometric, 1u);
  std::vector<uint8_t> shortBody{1, 0};
  // The axis is trigonometric from the previous read, so this shows that a two-byte record clears
  // the flag and does not leave the old value standing.
  EXPECT_EQ(Flatten(other, false, shortBody, 4), kResultOk);
  EXPECT_EQ(AxisGeometryOf(other).horizontal, 1u);
  EXPECT_EQ(AxisGeometryOf(other).trigonometric, 0u);
  std::vector<uint8_t> damaged{1};
  EXPECT_EQ(Flatten(other, false, damaged, 5), kFlattenRecordDamaged);
}

TEST_F(AxesTest, NormalisedParameterIsTheValueInAxisUnits) {
  const PathInterfaceRecord& path = PathInterfaceOf(PathKind::kAxis);
  ASSERT_TRUE(path.NormalisedNearestParameter && path.PointAtNormalisedParameter);
  for (bool horizontal : {true, false}) {
    GObj* axis = AxisWithUnit(40, horizontal);
    PointD foot{}, point{};
    double t = 0;
    // From the origin (100, 200) with unit 40, the point gives (180 - 100) / 40 = 2 on the
    // horizontal axis and (200 - 140) / 40 = 1.5 on the vertical one. Turning the parameter back
    // into a point must then give the same foot.
    path.NormalisedNearestParameter(axis, {180, 140}, &foot, &t);
    EXPECT_DOUBLE_EQ(t, horizontal ? 2.0 : 1.5);
    int status = -1;
    path.PointAtNormalisedParameter(axis, &t, &status, &point);
    EXPECT_EQ(status, 0);
    EXPECT_DOUBLE_EQ(point.x, foot.x);
    EXPECT_DOUBLE_EQ(point.y, foot.y);
    // A null parameter is accepted and yields a point at minus infinity.
    path.PointAtNormalisedParameter(axis, nullptr, &status, &point);
    EXPECT_EQ(point.x, -HUGE_VAL);
  }
}

TEST_F(AxesTest, CircleCentresAreFoundThroughArcsOnCircles) {
  GObj* centre = Point(0, 0);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {centre, Point(10, 0)});
  GObj* arc = Construct(Method::kArcOnCircle, {circle, Point(10, 0), Point(0, -10)});
  // This circle passes through (10, 0) as well, so sharing a point on the circumference is not
  // enough to count as sharing a centre.
  GObj* elsewhere = Construct(Method::kCircleByCentreAndPoint, {Point(5, 5), Point(10, 0)});
  EXPECT_EQ(CircleCentreOf(circle), centre);
  EXPECT_EQ(CircleCentreOf(arc), centre);
  EXPECT_EQ(SameCircleCentre(circle, arc), 1);
  EXPECT_EQ(SameCircleCentre(circle, elsewhere), 0);
  EXPECT_EQ(CircleCentreOf(centre), nullptr);
}

}  // namespace axes_test
