/*
 * Feeds curve samples, straight copies and end markers to a recording port and compares the calls
 * that arrive with the expected points, pens and modes. Curve samples pass through a builder that
 * gathers them into runs, and a final flush draws what it still holds. Straight copies go through
 * a stroke that is begun with an object and a pen, takes one copy after another, and must be ended
 * before the port's state is checked. The curve tests share a global outcode, which is reset
 * before each test.
 */
#include "render/stroking.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/gobj.h"
#include "render/pens.h"
#include "tests/support/recording_port.h"

namespace stroking_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// A recording port whose visible area is its whole surface.
struct StrokeFixture : ::testing::Test {
  // Declared before the port pointer, which is taken from it during initialisation.
  RecordingPort recording{640, 480};
  DrawPort* port = recording.port();
  void SetUp() override {
    port->PaintRect = port->LineClipRect = PortRect{0, 0, 640, 480};
    // This is a global that outlives the builder. A value left by a curve that ended outside the
    // area would affect the first sample of the next test.
    CurveRunOutcode = 0;
  }
  // Value initialisation leaves the builder empty, with sample colouring and the selected look
  // off; tests switch on what they need. Style 2 is solid and 1 is dashed.
  CurveRunBuilder Builder(int32_t style = 2) {
    CurveRunBuilder b{};
    b.Port = port;
    b.Colour = 0x0000FF;
    b.Opacity = 1.0f;
    b.LineWeight = 1;
    b.Style = style;
    return b;
  }
  // The joined polylines drawn so far.
  std::vector<std::vector<QPointF>> Strokes() const {
    std::vector<std::vector<QPointF>> strokes;
    for (const RecordedCall& call : recording.calls()) {
      // Filled shapes and calls without a pen are not strokes, so markers and fills do not disturb
      // the counts.
      if (!call.pen || call.brush) continue;
      if (call.kind == RecordedCall::kLines) {
        // One call may carry several separate lines.
        for (size_t i = 0; i + 1 < call.points.size(); i += 2) strokes.push_back({call.points[i], call.points[i + 1]});
      } else {
        strokes.push_back(call.points);
      }
    }
    return strokes;
  }
};

TEST_F(StrokeFixture, ALongCurveIsStrokedInBatchesThatShareTheirJoiningPoint) {
  CurveRunBuilder b = Builder();
  // The first sample has state 1 to open the run and the others 2 to continue it. Batches hold 400
  // points and each new one repeats the last point before it, so the sizes are 400 + 400 + 202 =
  // 1002.
  for (int i = 0; i < 1000; ++i) CurveRunPoint(&b, CurveSample{10 + i * 0.5, 100.0 + (i % 7), i == 0 ? 1u : 2u, 0});
  FlushCurveRun(&b);

  auto strokes = Strokes();
  ASSERT_EQ(strokes.size(), 3u);
  // 1000 samples with the two joining points drawn twice.
  EXPECT_EQ(strokes[0].size(), 400u);
  EXPECT_EQ(strokes[1].size(), 400u);
  EXPECT_EQ(strokes[2].size(), 202u);
  EXPECT_EQ(strokes[1].front(), strokes[0].back());
  EXPECT_EQ(strokes[2].front(), strokes[1].back());
  EXPECT_EQ(strokes[2].back(), QPointF(10 + 999 * 0.5, 100 + 999 % 7));
}

TEST_F(StrokeFixture, SamplesBeyondOneEdgeReplaceEachOtherAndCutTheRun) {
  CurveRunBuilder b = Builder();
  // In, then far to the right for a while, then back in.
  std::vector<double> xs = {100, 200, 700, 800, 900, 1000, 800, 300, 200};
  for (size_t i = 0; i < xs.size(); ++i) CurveRunPoint(&b, CurveSample{xs[i], 50, i == 0 ? 1u : 2u, 0});
  FlushCurveRun(&b);

  auto strokes = Strokes();
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0], (std::vector<QPointF>{{100, 50}, {200, 50}, {700, 50}}));
  // Only the last sample outside is kept to come back in from.
  EXPECT_EQ(strokes[1], (std::vector<QPointF>{{800, 50}, {300, 50}, {200, 50}}));
}

TEST_F(StrokeFixture, UndefinedSamplesAndRunStartsBreakTheCurve) {
  CurveRunBuilder b = Builder();
  // State 3 alone drops the sample at 30: the one at 20 is just as collinear but has state 2 and
  // stays. State 0 at 50 ends the first stroke, and state 1 at 60 opens the second.
  const CurveSample samples[] = {{10, 10, 1, 0}, {20, 10, 2, 0}, {30, 10, 3, 0}, {40, 10, 2, 0},
                                 {50, 10, 0, 0}, {60, 10, 1, 0}, {70, 10, 2, 0}};
  for (const CurveSample& s : samples) CurveRunPoint(&b, s);
  FlushCurveRun(&b);

  auto strokes = Strokes();
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0], (std::vector<QPointF>{{10, 10}, {20, 10}, {40, 10}}))
      << "a sample on a straight run is skipped";
  EXPECT_EQ(strokes[1], (std::vector<QPointF>{{60, 10}, {70, 10}}));
}

TEST_F(StrokeFixture, ColouredSamplesStrokeEverySegmentInItsOwnColour) {
  CurveRunBuilder b = Builder();
  // With colouring on, a state 3 sample is not skipped, since its segment has a colour of its own.
  // Each segment takes the colour of its end sample: 10 to 20 is green, 20 to 30 blue, and the
  // first sample's red never shows.
  b.Coloured = 1;
  const CurveSample samples[] = {{10, 10, 1, 0x0000FF}, {20, 10, 2, 0x00FF00}, {30, 10, 3, 0xFF0000}};
  for (const CurveSample& s : samples) CurveRunPoint(&b, s);
  FlushCurveRun(&b);

  std::vector<QColor> colours;
  for (const RecordedCall& call : recording.calls()) colours.push_back(call.penColour);
  EXPECT_EQ(colours, (std::vector<QColor>{QColor(0, 255, 0), QColor(0, 0, 255)}));
}

TEST_F(StrokeFixture, APolylineIsAntialiasedInItsColourAtItsOpacity) {
  const QPointF points[] = {{0, 0}, {100, 0}, {0, 5}};
  StrokePolyline(port, points, 3, 3.5f, 0.5f, 2, 0x0000FF);
  ASSERT_EQ(recording.calls().size(), 1u);
  const RecordedCall& call = recording.calls()[0];
  EXPECT_TRUE(call.antialiased);
  // Opacity 0.5 gives 127.5 of 255, cut to 127. The low byte of the colour is red.
  EXPECT_EQ(call.penColour, QColor(255, 0, 0, 127));
  EXPECT_EQ(port->Mode, kPortModeDc) << "the port's mode is given back";
}

TEST_F(StrokeFixture, TheSelectedLookIsAHollowHaloAroundTheCurve) {
  CurveRunBuilder b = Builder(1);
  b.SelectedLook = 1;
  port->SelectionColour = 0x00FF00;
  port->BackgroundColour = 0xFFFFFF;
  CurveRunPoint(&b, CurveSample{10, 10, 1, 0});
  CurveRunPoint(&b, CurveSample{20, 10, 2, 0});
  FlushCurveRun(&b);

  // The order makes the halo: the 5-wide line in the selection colour goes first, then the 3-wide
  // one in the background colour covers its middle, leaving one pixel on either side.
  ASSERT_EQ(recording.calls().size(), 2u);
  EXPECT_EQ(recording.calls()[0].penColour, QColor(0, 255, 0));
  EXPECT_EQ(recording.calls()[0].penWidth, 1 + 2 + 2);
  EXPECT_EQ(recording.calls()[1].penColour, QColor(255, 255, 255));
  EXPECT_EQ(recording.calls()[1].penWidth, 1 + 2);
}

// --- the segment stroker ---

GObj StraightObject(int32_t weight, int32_t style) {
  GObj object{};
  object.genus = Genus::kSegment;
  object.colour = 0x102030;
  object.fillOpacity = 1.0f;
  object.lineWeight = weight;
  object.lineStyle = style;
  return object;
}

TEST_F(StrokeFixture, OnlyOpaqueSolidOddWholeWidthsGoThroughTheRasterPath) {
  struct Case {
    int32_t weight, style;
    uint8_t hotFlags;
    bool raster;
  } cases[] = {
      {1, 2, 0, true},                 // width 1
      {2, 2, 0, true},                 // width 3
      {0, 2, 0, false},                // width 0.5
      {1, 1, 0, false},                // dashed
      {1, 0, kHotFlagHot, true},       // hot: solid and 3 wide
      {1, 2, kHotFlagTracing, false},  // a trace is half transparent
  };
  for (const Case& c : cases) {
    GObj object = StraightObject(c.weight, c.style);
    // The flags must be set before the pen is made, because hot and tracing objects get a
    // different pen and the raster choice follows from it.
    object.hotFlags = c.hotFlags;
    QPen pen;
    ObjectPen(port, &pen, &object);
    SnapshotStroke stroke;
    BeginSnapshotStroke(port, nullptr, &pen, nullptr, 0, 0, &stroke, &object);
    Colorref colour = 0;
    int32_t width = 0;
    EXPECT_EQ(CanStrokeWithGdi(&stroke, &colour, &width), c.raster) << c.weight << " " << c.style;
    // The object's own colour is checked only for plain objects.
    if (c.raster && !c.hotFlags) {
      EXPECT_EQ(colour, 0x102030u);
    }
    EndSnapshotStroke(&stroke);
  }
}

// The scan starts at 0; level copies give 2, upright ones 1, and a slanted copy or a mix gives 3.
// Undefined copies leave the state as it was, and 3 is final: a further horizontal copy does not
// bring back 2.
TEST(SnapshotOrientationScan, AMixOfDirectionsEndsTheScan) {
  auto scan = [](std::vector<StraightCopy> copies) {
    int32_t state = 0;
    for (const StraightCopy& c : copies) state = SnapshotOrientation(state, c);
    return state;
  };
  StraightCopy horizontal{1, 0, 0, 5, 10, 5}, vertical{1, 0, 3, 0, 3, 9}, slanted{1, 0, 0, 0, 4, 4};
  StraightCopy undefined{0, 0, 0, 0, 4, 4};
  EXPECT_EQ(scan({horizontal, horizontal, undefined}), 2);
  EXPECT_EQ(scan({vertical, vertical}), 1);
  EXPECT_EQ(scan({horizontal, vertical, horizontal}), 3);
  EXPECT_EQ(scan({slanted}), 3);
}

TEST_F(StrokeFixture, HorizontalCopiesAreDrawnAsCrispRasterLines) {
  GObj object = StraightObject(2, 2);
  QPen pen;
  ObjectPen(port, &pen, &object);
  SnapshotStroke stroke;
  BeginSnapshotStroke(port, nullptr, &pen, nullptr, 0, 0, &stroke, &object);
  ASSERT_TRUE(SelectGdiPen(nullptr, &stroke));
  // The left end at -100.4 is cut to 0 and the height 20.6 rounds to 21. The next copy has a zero
  // defined flag, so one call is recorded.
  StrokeSnapshotSegment(&stroke, StraightCopy{1, 0, -100.4, 20.6, 50.2, 20.6});
  StrokeSnapshotSegment(&stroke, StraightCopy{0, 0, 0, 30, 50, 30});
  // Ending the stroke gives back the port's mode and the pen, so those two checks have to come
  // after it.
  EndSnapshotStroke(&stroke);

  ASSERT_EQ(recording.calls().size(), 1u);
  const RecordedCall& call = recording.calls()[0];
  EXPECT_FALSE(call.antialiased);
  EXPECT_EQ(call.penWidth, 3);
  EXPECT_EQ(call.points.front(), QPointF(0, 21)) << "cut at the port's edge, then rounded";
  EXPECT_EQ(port->Mode, kPortModeDc);
  EXPECT_EQ(GetCurrentObject(port->Hdc, kObjPen), GetStockObject(kBlackPen)) << "the pen it replaced is back";
}

TEST_F(StrokeFixture, SelectedCopiesGetDoubleLinesAtTheSelectionOffset) {
  GObj object = StraightObject(2, 2);
  QPen pen;
  MakeDashedPen(0xFF00FF00, &pen, 2, 1);
  SnapshotStroke stroke;
  BeginSnapshotStroke(port, nullptr, &pen, nullptr, 1, 1, &stroke, &object);
  StrokeSnapshotSegment(&stroke, StraightCopy{1, 0, 10, 50, 100, 50});
  EndSnapshotStroke(&stroke);

  auto strokes = Strokes();
  ASSERT_EQ(strokes.size(), 2u);
  // The lines lie 3 to each side of the copy's own height of 50, at 53 and 47, and nothing is
  // drawn at 50 itself.
  EXPECT_EQ(strokes[0], (std::vector<QPointF>{{10, 53}, {100, 53}}));
  EXPECT_EQ(strokes[1], (std::vector<QPointF>{{10, 47}, {100, 47}}));
  EXPECT_EQ(port->ThinningCount, 0) << "thinning ends with the stroke";
}

// --- end markers ---

TEST_F(StrokeFixture, EndMarkersFollowTheEndState) {
  ObjectDrawState state{port, kPortModeDc, 1, 1, 0, 0};
  CurveSample end{100, 100, 2, 0};
  // The fourth argument picks the end: 1 is plain, 0 a dot and 2 an arrow. The second call does
  // ask for a dot, but its sample has state 0.
  DrawEndMarker(end, state, port, 1, 0, 0xFF, 1.0f);
  DrawEndMarker(CurveSample{100, 100, 0, 0}, state, port, 0, 0, 0xFF, 1.0f);
  EXPECT_TRUE(recording.calls().empty()) << "a plain end and an undefined sample get no marker";

  DrawEndMarker(end, state, port, 0, 0, 0xFF, 1.0f);
  ASSERT_EQ(recording.calls().size(), 1u);
  // The dot's box is 4 wide and centred on the sample, from 98 to 102.
  EXPECT_EQ(recording.calls()[0].bounds, QRectF(98, 98, 4, 4));

  recording.clear();
  DrawEndMarker(end, state, port, 2, 0, 0xFF, 0.5f);
  ASSERT_EQ(recording.calls().size(), 1u);
  // From the tip at 101 the back lies at 101 - 6.5 = 94.5, the notch at 101 - 3.25 = 97.75, and
  // the barbs 3.25 above and below the axis.
  const RecordedCall& arrow = recording.calls()[0];
  // Pointing along +x: tip one pen width past the end, 6.5 long, notched halfway.
  EXPECT_EQ(arrow.points, (std::vector<QPointF>{{101, 100}, {94.5, 96.75}, {97.75, 100}, {94.5, 103.25}}));
  EXPECT_EQ(arrow.brushColour, QColor(255, 0, 0, 127));
}

}  // namespace stroking_test
