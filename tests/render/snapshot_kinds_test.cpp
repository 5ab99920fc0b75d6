// The snapshot kinds: locus budgets and format applicability of the rows, the generic drawing through a
// template, copying a container's records, and the drawing of point, straight and polygon copies.
#include "render/snapshot_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "render/render_services.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_port.h"

namespace snapshot_kinds_test {

using vmrtest::FixtureSketch;
using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// Starts from the full default record, so that just these two preferences differ. The plot limit
// stays at 80 whatever is passed, which lets a function plot's budget be told apart from one
// derived from the point locus limit.
EngineDefaults WithLocusSamples(int32_t samples) {
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.pointLocusSamples = samples;
  d.preferences.functionPlotSamples = 80;
  return d;
}

// With a limit of 500, one sixteenth is 31.25, cut to 31 for plots and pictures. Circles and arcs
// get eight sixteenths, 250, and polygons four, 125. The quarter comes on top for interiors,
// sectors and captions: 250 / 4 = 62.5 gives 62, and 500 / 64 = 7.8 gives 7. Points keep the whole
// limit, except that a function plot takes its own preference of 80.
TEST(SnapshotKindsTest, LocusBudgetsAreSixteenthsOfTheLimitWithAQuarterForSomeGenera) {
  RenderServicesScope render;
  EngineDefaultsInstaller samples(WithLocusSamples(500));
  struct Case {
    uint32_t kind;
    GenusIndex genus;
    int budget;
  };
  using namespace SnapshotKindIndex;
  for (Case c :
       {Case{kPoints, Genus::kPoint, 500}, Case{kPoints, Genus::kFunctionPlot, 80}, Case{kCircles, Genus::kCircle, 250},
        Case{kPolygons, Genus::kPolygon, 125}, Case{kPlots, Genus::kLocus, 31}, Case{kPictures, Genus::kPicture, 31},
        Case{kTexts, Genus::kCaption, 7}, Case{kArcs, Genus::kArcSector, 62}, Case{kArcs, Genus::kArc, 250},
        Case{kCircles, Genus::kCircleInterior, 62}}) {
    EXPECT_EQ(SnapshotBudget(c.kind, c.genus), c.budget) << c.kind << " " << ToU32(c.genus);
  }
  // A sixteenth of 20 is 1.25, yet the expected budget is 5, so small limits are held up by a
  // floor. This installer is nested inside the first one and is destroyed before it.
  EngineDefaultsInstaller few(WithLocusSamples(20));
  EXPECT_EQ(SnapshotBudget(kPlots, Genus::kLocus), 5);
}

TEST(SnapshotKindsTest, CopiesOfPlotsPicturesMeshesAndTextsNeedTheCurrentFormat) {
  FormatSettings previous{0, 3, 4, 4}, current{0, 9, 5, 5};
  for (uint32_t kind = 0; kind < kSnapshotKindCount; ++kind) {
    // The comparison leans on the order of the kind indices: those up to kArcs accept both
    // formats, those after it only the current one. A kind inserted before kArcs changes what this
    // line expects.
    EXPECT_EQ(SnapshotKindOf(kind).Applies(&previous), kind <= SnapshotKindIndex::kArcs ? 1 : 0) << kind;
    EXPECT_EQ(SnapshotKindOf(kind).Applies(&current), 1) << kind;
  }
}

// --- a container and its template ---

struct Drawn {
  Rect16 bounds;
  uint32_t colour;
  int32_t lineWeight;
  int mode;
};
// The drawing callbacks below capture nothing, so they need a log they can reach without the
// fixture. It outlives each test, which is why SetUp has to clear it.
std::vector<Drawn>& DrawLog() {
  static std::vector<Drawn> log;
  return log;
}
// Takes the values at the moment of drawing. The template is changed for the copies and given back
// its own look afterwards, so keeping the pointer would show the wrong style.
void Record(GObj* o, int mode) { DrawLog().push_back({o->bounds, o->colour, o->lineWeight, mode}); }

// Records of 8 bytes: the copy's bounds; a left edge of -1 refuses the copy.
int FillBounds(GObj* t, const uint8_t* record, const void*) {
  // The bounds are written before the refusal is decided, so a refused record still leaves its
  // rectangle in the template. The record is raw bytes, hence memcpy and not a cast.
  std::memcpy(&t->bounds, record, sizeof(Rect16));
  return t->bounds.left != -1;
}

class WithStyleTest : public ::testing::Test {
 protected:
  // Copies the registered circle row and replaces just the two drawing callbacks, so every other
  // entry behaves as it does for a real circle.
  static GObjClass Recording() {
    GObjClass row = GObjClassOf(ObjClass::kCircle);
    row.Draw = [](DrawPort*, GObj* o) { Record(o, kSnapshotDraw); };
    row.DrawSelected = [](DrawPort*, GObj* o) { Record(o, kSnapshotDrawSelected); };
    return row;
  }
  void SetUp() override {
    DrawLog().clear();
    sketch_.sketch()->paintRect = {0, 0, 100, 100};
    // Template and container differ in both colour and weight, so a logged value shows which of
    // the two it came from. The template's values are also the ones that must be back after the
    // drawing.
    template_->colour = 0x0000FF;
    template_->lineWeight = 0;
    container_->colour = 0x00FF00;
    container_->lineWeight = 3;
    // The hot flag is set on the container alone; the test later checks that none of it stays
    // behind on the template.
    container_->hotFlags = kHotFlagHot;
    // One record for each outcome against the paint rectangle of 0 to 100: inside, refused by
    // FillBounds, wholly outside, and overlapping the edge from 90 to 120. Two of the four are
    // therefore drawn.
    for (Rect16 r : {Rect16{10, 10, 20, 20}, Rect16{-1, 0, 0, 0}, Rect16{200, 200, 210, 210}, Rect16{90, 90, 120, 120}})
      records_.insert(records_.end(), reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
  }
  // The walk points into records_, so the vector must not grow while a walk is in use. The count
  // of 4 has to match the rectangles added in SetUp.
  SnapshotBlockWalk Walk() const { return {records_.data(), 4, sizeof(Rect16)}; }

  // Members are initialised in this order. The recording row is in place before any circle is
  // added, and the sketch exists before the two objects that are created through it.
  GObjClassRowInstaller circles_{ObjClass::kCircle, Recording()};
  FixtureSketch sketch_;
  GObj* template_ = sketch_.Add(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle);
  GObj* container_ = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage);
  std::vector<uint8_t> records_;
  RecordingPort recording_;
};

TEST_F(WithStyleTest, CopiesInThePaintRectangleAreDrawnInTheContainersStyle) {
  SnapshotBlockWalk walk = Walk();
  DrawPort* port = recording_.port();
  port->ThinningPeriod = 5;
  // Of the four records only the one at 200 counts down, taking 2 to 1. The recording callbacks
  // never touch the port, so the two drawn copies leave the countdown alone.
  port->ThinningCountdown = 2;
  DrawWithStyleOf(container_, template_, kSnapshotDrawSelected, port, EnumerateSnapshotBlock, &walk, FillBounds,
                  nullptr);
  ASSERT_EQ(DrawLog().size(), 2u);
  EXPECT_EQ(DrawLog()[0].bounds.left, 10);
  EXPECT_EQ(DrawLog()[1].bounds.left, 90);
  for (const Drawn& d : DrawLog()) {
    EXPECT_EQ(d.colour, 0x00FF00u);
    EXPECT_EQ(d.lineWeight, 3);
    EXPECT_EQ(d.mode, kSnapshotDrawSelected);
  }
  // The copy outside the paint rectangle only advanced the thinning; the refused copy did nothing.
  EXPECT_EQ(port->ThinningCountdown, 1);
  EXPECT_EQ(template_->colour, 0x0000FFu);
  EXPECT_EQ(template_->lineWeight, 0);
  EXPECT_EQ(template_->hotFlags, 0);
}

TEST_F(WithStyleTest, OutsideAPaintNothingIsDrawn) {
  // The same records as before, including the one at 10 that was drawn there; the empty rectangle
  // alone suppresses them.
  sketch_.sketch()->paintRect = kEmptyRect16;
  SnapshotBlockWalk walk = Walk();
  DrawWithStyleOf(container_, template_, kSnapshotDraw, recording_.port(), EnumerateSnapshotBlock, &walk, FillBounds,
                  nullptr);
  EXPECT_TRUE(DrawLog().empty());
}

TEST_F(WithStyleTest, OnlyPlotsAndIteratedImagesHaveTheirRecordsCopied) {
  SnapshotBlockWalk walk = Walk();
  uint8_t* block = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(CopySampleBuffer(container_, EnumerateSnapshotBlock, &walk, sizeof(Rect16), &block, &count), 1);
  // All four records are copied, even the one FillBounds would refuse and the one outside the
  // paint rectangle, because copying takes no fill function.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::memcmp(block, records_.data(), records_.size()), 0);
  // The block belongs to the caller and is released with free. The pointer keeps its old value, so
  // the null check below shows that a refused container has the output cleared for it.
  std::free(block);
  EXPECT_EQ(CopySampleBuffer(template_, EnumerateSnapshotBlock, &walk, sizeof(Rect16), &block, &count), 0);
  EXPECT_EQ(block, nullptr);
}

// --- point copies ---

struct PointRecord {
  // The position comes first and the flag follows at byte 16; a zero flag marks a copy that is not
  // to be drawn.
  double x, y;
  uint32_t defined, unused;
};

class PointCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both rectangles cover the whole surface, so no dot or line in these tests is lost to
    // clipping unless its own coordinates lie outside.
    port_->PaintRect = port_->LineClipRect = PortRect{0, 0, 640, 480};
    image_->colour = 0x123456;
    image_->fillOpacity = 1.0f;
    image_->pointStyle = 1;
  }
  int Ellipses() const {
    int n = 0;
    for (const RecordedCall& call : recording_.calls()) n += call.kind == RecordedCall::kEllipse;
    return n;
  }

  FixtureSketch sketch_;
  RecordingPort recording_;
  DrawPort* port_ = recording_.port();
  GObj* image_ = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage);
};

TEST_F(PointCopiesTest, DefinedCopiesAreDotsInTheContainersColour) {
  std::vector<PointRecord> copies = {{10, 10, 1, 0}, {20, 20, 0, 0}, {30, 30, 1, 0}};
  SnapshotBlockWalk walk{reinterpret_cast<uint8_t*>(copies.data()), 3, sizeof(PointRecord)};
  DrawPointSnapshots(port_, image_, nullptr, EnumerateSnapshotBlock, &walk);
  ASSERT_EQ(Ellipses(), 2);
  // The second ellipse is the third record, because the one at 20 is undefined.
  EXPECT_EQ(recording_.calls()[1].bounds.center(), QPointF(30, 30));
  // Colours are stored with red in the low byte: 0x123456 is red 0x56, green 0x34, blue 0x12,
  // which reads 0x563412 in Qt's order. The mask drops the alpha byte.
  EXPECT_EQ(recording_.calls()[1].brushColour.rgb() & 0xFFFFFF, 0x563412u);

  recording_.clear();
  image_->hotFlags = kHotFlagHot;
  DrawPointSnapshots(port_, image_, nullptr, EnumerateSnapshotBlock, &walk);
  ASSERT_EQ(Ellipses(), 2);
  Colorref hot = port_->ContrastHighlightColour;
  QColor expected(int(hot & 0xFF), int((hot >> 8) & 0xFF), int((hot >> 16) & 0xFF));
  EXPECT_EQ(recording_.calls()[0].brushColour.rgb(), expected.rgb());
}

TEST_F(PointCopiesTest, TheSelectionOfAPlotOfDotsMarksEveryStepAlongIt) {
  // A plot of 101 separate dots whose bounds are 30 by 30: d = 5, a mark every 20 samples.
  GObjClass plots = GObjClassOf(ObjClass::kPlot);
  // The class row's sample count must agree with the 101 records handed to the walk below.
  plots.SampleCount = [](const GObj*) { return int32_t{101}; };
  GObjClassRowInstaller plotRow(ObjClass::kPlot, plots);
  PlotSnapshotOpsInstaller look({[](const GObj*, PlotSnapshotLook* l) {
    *l = PlotSnapshotLook{1, 1, 0, {1, 1}, {0, 0}};
    return 1;
  }});
  GObj* plot = sketch_.Add(ObjClass::kPlot, Method::kLocusAlongPath, Genus::kLocus);
  plot->bounds = {0, 0, 30, 30};
  std::vector<uint8_t> samples(101 * kPointLocusRecordSize, 0);
  // Only x and the state at byte 24 are written; y stays 0 from the zeroed buffer. At steps of 0.3
  // the last dot falls at x = 30, the width of the bounds.
  for (int i = 0; i < 101; ++i) {
    double x = 0.3 * i;
    uint32_t state = 1;
    std::memcpy(&samples[i * kPointLocusRecordSize], &x, 8);
    std::memcpy(&samples[i * kPointLocusRecordSize + 24], &state, 4);
  }
  SnapshotBlockWalk walk{samples.data(), 101, kPointLocusRecordSize};
  DrawPointSnapshotsSelected(port_, plot, nullptr, EnumerateSnapshotBlock, &walk);
  // Samples 0, 20, 40, 60, 80 and 100 are marked, so both ends are included: 100 / 20 + 1 = 6.
  EXPECT_EQ(Ellipses(), 6);

  // Other containers mark every copy.
  recording_.clear();
  std::vector<PointRecord> copies = {{10, 10, 1, 0}, {20, 20, 1, 0}, {30, 30, 1, 0}};
  SnapshotBlockWalk few{reinterpret_cast<uint8_t*>(copies.data()), 3, sizeof(PointRecord)};
  DrawPointSnapshotsSelected(port_, image_, nullptr, EnumerateSnapshotBlock, &few);
  EXPECT_EQ(Ellipses(), 3);
}

TEST_F(PointCopiesTest, AJoinedPlotIsStrokedAsACurve) {
  GObjClass plots = GObjClassOf(ObjClass::kPlot);
  plots.SampleCount = [](const GObj*) { return int32_t{3}; };
  GObjClassRowInstaller plotRow(ObjClass::kPlot, plots);
  PlotSnapshotOpsInstaller look({[](const GObj*, PlotSnapshotLook* l) {
    *l = PlotSnapshotLook{0, 3, 0, {1, 1}, {0, 0}};
    return 1;
  }});
  GObj* plot = sketch_.Add(ObjClass::kPlot, Method::kLocusAlongPath, Genus::kLocus);
  plot->lineStyle = 2;
  struct Sample {
    double x, y, t;
    uint32_t state, unused;
  };
  // The fourth value is the state: 1 starts a run and 2 continues it, so the three samples form
  // one curve and reach the port as a single polyline.
  std::vector<Sample> samples = {{10, 10, 0, 1, 0}, {20, 10, 0, 2, 0}, {30, 20, 0, 2, 0}};
  SnapshotBlockWalk walk{reinterpret_cast<uint8_t*>(samples.data()), 3, sizeof(Sample)};
  DrawPointSnapshots(port_, plot, nullptr, EnumerateSnapshotBlock, &walk);
  EXPECT_EQ(Ellipses(), 0);
  ASSERT_FALSE(recording_.calls().empty());
  EXPECT_EQ(recording_.calls().back().points.size(), 3u);
}

// --- straight and polygon copies ---

TEST_F(PointCopiesTest, StraightCopiesAllAlongOneAxisAreStrokedOnTheRasterDevice) {
  image_->lineWeight = 1;
  image_->lineStyle = 2;
  // Zeroes the whole record first, so that fields the test does not name hold no stray values.
  auto copyAt = [](double ax, double ay, double bx, double by) {
    StraightRecord r{};
    r.ax = ax, r.ay = ay, r.bx = bx, r.by = by;
    r.defined = 1;
    return r;
  };
  std::vector<StraightRecord> level = {copyAt(0, 10, 100, 10), copyAt(0, 20, 100, 20)};
  SnapshotBlockWalk walk{reinterpret_cast<uint8_t*>(level.data()), 2, sizeof(StraightRecord)};
  DrawStraightSnapshots(port_, image_, nullptr, EnumerateSnapshotBlock, &walk);
  ASSERT_FALSE(recording_.calls().empty());
  for (const RecordedCall& call : recording_.calls()) EXPECT_FALSE(call.antialiased);

  recording_.clear();
  // One slanted copy is enough to move the whole container, the two level lines included, to
  // antialiased drawing.
  level.push_back(copyAt(0, 0, 50, 50));
  // Growing the vector may move its storage, so the walk is rebuilt with the new address as well
  // as the new count.
  walk = {reinterpret_cast<uint8_t*>(level.data()), 3, sizeof(StraightRecord)};
  DrawStraightSnapshots(port_, image_, nullptr, EnumerateSnapshotBlock, &walk);
  ASSERT_FALSE(recording_.calls().empty());
  for (const RecordedCall& call : recording_.calls()) EXPECT_TRUE(call.antialiased);
}

TEST_F(PointCopiesTest, PolygonCopiesAreFilledUnlessUndefined) {
  // The vertex count travels by address as the kind's extra data and must match the number of
  // corners in each record.
  const uint16_t vertices = 3;
  struct Triangle {
    uint32_t defined;
    Point16 corners[3];
  };
  std::vector<Triangle> copies = {
      {1, {{0, 0}, {10, 0}, {0, 10}}}, {0, {{5, 5}, {6, 6}, {7, 5}}}, {1, {{20, 20}, {30, 20}, {20, 30}}}};
  SnapshotBlockWalk walk{reinterpret_cast<uint8_t*>(copies.data()), 3, sizeof(Triangle)};
  DrawPolygonSnapshots(port_, image_, &vertices, EnumerateSnapshotBlock, &walk);
  int fills = 0;
  // Requiring a brush keeps a polygon drawn as a bare outline from being counted as a fill.
  for (const RecordedCall& call : recording_.calls()) fills += call.kind == RecordedCall::kPolygon && call.brush;
  EXPECT_EQ(fills, 2);
}

}  // namespace snapshot_kinds_test
