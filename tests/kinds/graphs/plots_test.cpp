// Plots without their computes: the stored record and its checks, sample counts and default ranges, the
// class's look, the joins of point samples over any number of workers, domain edges and end handles (over a
// curve given here as the method's point evaluation), and the copies of a whole plot.
#include "kinds/graphs/plots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/worker_pool.h"
#include "kinds/graphs/plot_continuity.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/render_services.h"
#include "tests/kinds/kinds_fixture.h"

namespace plots_test {

using vmrtest::KindsTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The curve the parametric-plot method evaluates in these tests: (10 t, y(t)) where y is set per test,
// undefined where it answers NaN.
double (*gCurve)(double t) = nullptr;
int CurvePoint(GObj*, double t, PointD* point) {
  const double y = gCurve ? gCurve(t) : kNaN;
  if (std::isnan(y)) return 0;
  *point = {10 * t, y};
  return 1;
}

class PlotsTest : public KindsTest {
 protected:
  ~PlotsTest() override {
    gCurve = nullptr;
    ShutdownWorkerPool();
    SetWorkerPoolProcessorCount(0);
    ResetRememberedParameterRanges();
  }

  // A parametric plot (its compute is not installed here) with n point samples.
  GObj* PointCurve(int32_t n) {
    GObj* plot = Construct(Method::kParametricPlot, {});
    EXPECT_EQ(SetPlotSampleCount(plot, n), 1);
    return plot;
  }
  static PointSample* Samples(GObj* plot) { return PointSamplesOf(plot); }
  // Sets sample i to (x, y) at t, defined unless y is NaN.
  static void Put(GObj* plot, int32_t i, double t, double x, double y) {
    PointSample& s = PointSamplesOf(plot)[i];
    s = {x, y, t, std::isnan(y) ? SampleState::kUndefined : SampleState::kRunStart, 0};
  }
  static std::vector<uint32_t> States(GObj* plot) {
    std::vector<uint32_t> states;
    for (int32_t i = 0; i < PlotGeometryOf(plot).sampleCount; ++i) states.push_back(Samples(plot)[i].state);
    return states;
  }
  static ResultCode Read(GObj* plot, std::vector<uint8_t> body, uint32_t formatVersion = 5) {
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.formatVersion = formatVersion;
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, plot};
    return GObjClassOf(ObjClass::kPlot).FlattenData(&c);
  }
  static std::vector<uint8_t> Record(const StoredPlotData& data, uint32_t size = kPlotRecordSize) {
    std::vector<uint8_t> body(std::max(size, kPlotRecordSize));
    PutPlotRecord(body.data(), data, 5);
    body.resize(size);
    return body;
  }

  RenderServicesScope render_;  // the snapshot budgets of the kinds
  PlotPointAtRegistrar curve_{Method::kParametricPlot, CurvePoint};
};

TEST_F(PlotsTest, TheStoredRecordReadsBackAndItsFieldsAreChecked) {
  GObj* plot = Construct(Method::kFunctionPlot, {});
  const StoredPlotData data{-3, 7, 99, PlotForm::kXOfY, PathEndCount::kNoEnd, 1, 0, 0, 1};
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t formatVersion;
    ResultCode result;
    int32_t form, ends, draggable, distance;
  };
  StoredPlotData wide = data;
  wide.plotForm = 7;
  wide.plotEnds = 9;
  const Case cases[] = {
      {"current", Record(data), 5, 0, PlotForm::kXOfY, 3, 0, 1},
      {"older 32 bytes", Record(data, 32), 5, 0, PlotForm::kXOfY, 3, 1, 0},
      {"36 bytes", Record(data, 36), 5, kFlattenRecordDamaged, -1, -1, -1, -1},
      {"31 bytes", Record(data, 31), 5, kFlattenRecordDamaged, -1, -1, -1, -1},
      {"41 bytes", Record(data, 41), 5, kResultRecordLong, PlotForm::kXOfY, 3, 0, 1},
      {"form and ends too large", Record(wide), 5, 12, PlotForm::kOther, 3, 0, 1},
      {"form too large, older edition", Record(wide), 1, 12, PlotForm::kOther, 3, 0, 1},
  };
  for (const Case& c : cases) {
    StoredPlotData parsed{};
    EXPECT_EQ(ParsePlotRecord(c.body.data(), static_cast<uint32_t>(c.body.size()), c.formatVersion, &parsed), c.result)
        << c.what;
    if (c.form < 0) continue;
    EXPECT_EQ(parsed.rangeStart, -3) << c.what;
    EXPECT_EQ(parsed.rangeEnd, 7) << c.what;
    EXPECT_EQ(parsed.sampleCount, 99) << c.what;
    EXPECT_EQ(parsed.plotForm, c.form) << c.what;
    EXPECT_EQ(parsed.plotEnds, c.ends) << c.what;
    EXPECT_EQ(parsed.drawAsPoints, 1) << c.what;
    EXPECT_EQ(parsed.endsDraggable, c.draggable) << c.what;
    EXPECT_EQ(parsed.distanceDriven, c.distance) << c.what;
  }
  // A form too large alone is no warning in the older edition: it is made the other form there.
  StoredPlotData form = data;
  form.plotForm = 6;
  StoredPlotData parsed{};
  const std::vector<uint8_t> body = Record(form);
  EXPECT_EQ(ParsePlotRecord(body.data(), kPlotRecordSize, 1, &parsed), kResultOk);
  EXPECT_EQ(parsed.plotForm, PlotForm::kOther);

  // Into the object: the range and count are taken, and the sample block is made for the count.
  EXPECT_EQ(Read(plot, Record(data)), kResultOk);
  const PlotGeometry& g = PlotGeometryOf(plot);
  EXPECT_EQ(g.rangeStart, -3);
  EXPECT_EQ(g.rangeEnd, 7);
  EXPECT_EQ(g.sampleCount, 99);
  EXPECT_NE(g.samples, nullptr);
  EXPECT_EQ(g.sampleStride, sizeof(PointSample));
  EXPECT_EQ(Read(plot, Record(data, 36)), kFlattenRecordDamaged);
}

TEST_F(PlotsTest, HostileValuesInTheRecordAreTamed) {
  GObj* plot = Construct(Method::kFunctionPlot, {});
  StoredPlotData data{kNaN, std::numeric_limits<double>::infinity(), -1, 0, 3, 0, 1, 0, 0};
  // A non-finite range takes the plot's default (without a window: 10 to -10), a count below the class
  // minimum the minimum.
  EXPECT_EQ(Read(plot, Record(data)), 12);
  EXPECT_EQ(PlotGeometryOf(plot).rangeStart, 10);
  EXPECT_EQ(PlotGeometryOf(plot).rangeEnd, -10);
  EXPECT_EQ(PlotGeometryOf(plot).sampleCount, kMinPointCurveSamples);
  // A count in the billions is held to the maximum preference.
  data = {0, 1, 0, 0, 3, 0, 1, 0, 0};
  std::vector<uint8_t> body = Record(data);
  const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(body.data() + 16, huge, 4);
  EXPECT_EQ(Read(plot, body), kResultOk);
  EXPECT_EQ(PlotGeometryOf(plot).sampleCount, LivePreferences().maxPlotSamples);
  // The older edition cannot hold an end count above 3.
  data.plotEnds = 4;
  std::vector<uint8_t> out(kPlotRecordSize);
  EXPECT_EQ(PutPlotRecord(out.data(), data, 1), 13);
  EXPECT_EQ(PutPlotRecord(out.data(), data, 5), kResultOk);
}

TEST_F(PlotsTest, ALocusIsNotWrittenWhereTheFormatCannotHoldCopiesOfWhatItTraces) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(50, 0)});
  GObj* ofPlot = Construct(Method::kLocusAlongPath, {PointCurve(20), segment});
  GObj* ofPoint = Construct(Method::kLocusAlongPath, {Point(5, 5), segment});
  const WriteExtraRecordsOp before = GObjClassOf(ObjClass::kPlot).WriteExtraRecords;
  ASSERT_NE(before, nullptr);
  FlattenContext c{};
  c.settings.formatVersion = 4;
  EXPECT_EQ(before(&c, ofPlot, 0), 13);
  EXPECT_EQ(before(&c, ofPlot, 1), kResultOk);
  EXPECT_EQ(before(&c, ofPoint, 0), kResultOk);
  c.settings.formatVersion = 5;
  EXPECT_EQ(before(&c, ofPlot, 0), kResultOk);
}

TEST_F(PlotsTest, ResolutionStepsStayAboveTheClassMinimum) {
  GObj* function = Construct(Method::kFunctionPlot, {});
  ASSERT_EQ(SetPlotSampleCount(function, 20), 1);
  EXPECT_EQ(ScalePlotSamples(function, 0), 1);
  EXPECT_EQ(PlotGeometryOf(function).sampleCount, 20);
  EXPECT_EQ(ScalePlotSamples(function, 1), 1);
  EXPECT_EQ(PlotGeometryOf(function).sampleCount, 26);

  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(0, 0), Point(10, 0)});
  GObj* locus = Construct(Method::kLocusAlongPath, {circle, Construct(Method::kSegment, {Point(0, 0), Point(50, 0)})});
  const PlotGeometry& g = PlotGeometryOf(locus);
  EXPECT_EQ(g.sampleClass, static_cast<int32_t>(ObjClass::kCircle));
  EXPECT_EQ(g.sampleKind, SnapshotKindIndex::kCircles);
  EXPECT_EQ(g.sampleCount, 250) << "half the point-locus preference for circles";
  EXPECT_EQ(g.endsDraggable, 0);
  ASSERT_EQ(SetPlotSampleCount(locus, 6), 1);
  EXPECT_EQ(ScalePlotSamples(locus, 0), 1);
  EXPECT_EQ(g.sampleCount, 5);
  EXPECT_EQ(SetPlotSamplesAtLeast(locus, 1 << 30), 1);
  EXPECT_EQ(g.sampleCount, LivePreferences().maxPlotSamples);
}

TEST_F(PlotsTest, AClosedCurveIsWalkedBackToItsFirstSample) {
  GObj* plot = PointCurve(20);
  int calls = 0;
  auto count = [](void* context, const uint8_t*) {
    ++*static_cast<int*>(context);
    return 1;
  };
  EXPECT_EQ(ForEachPlotSample(plot, count, &calls), 1);
  EXPECT_EQ(calls, 20);
  PlotGeometryOf(plot).plotEnds = PathEndCount::kClosed;
  calls = 0;
  ForEachPlotSample(plot, count, &calls);
  EXPECT_EQ(calls, 21);
  calls = 0;
  EXPECT_EQ(ForEachPlotSample(
                plot, [](void*, const uint8_t*) { return 0; }, &calls),
            0);
}

TEST_F(PlotsTest, NewFunctionPlotsTakeTheirRangeFromTheWindowAndForm) {
  GObj* origin = Point(200, 150);
  GObj* horizontal = Construct(Method::kAxisByUnitPoint, {origin, Point(250, 150)});
  GObj* vertical = Construct(Method::kAxisByUnitPoint, {origin, Point(200, 100)});
  AxisInitPair up{0, 0};
  vmrtest::ReinitAxis(vertical, &up);
  RecomputeGObj(vertical, nullptr, 0);
  GObj* system = Construct(Method::kCoordinateSystem, {horizontal, vertical});
  GObj* plot = Construct(Method::kFunctionPlot, {Point(0, 0), system});
  PlotGeometry& g = PlotGeometryOf(plot);
  Sketch* page = sketch_.sketch();
  page->windowRect = {0, 0, 400, 300};
  int view = 0;
  page->hostView = &view;
  struct Case {
    int32_t form;
    Rect16 window;
    double start, end;
  } cases[] = {
      {PlotForm::kYOfX, {0, 0, 400, 300}, -4, 4},
      {PlotForm::kXOfY, {0, 0, 400, 300}, 3, -3},
      {PlotForm::kThetaOfR, {0, 0, 400, 300}, 0, 4},
      {PlotForm::kThetaOfR, {-300, 0, 100, 300}, 0, 4},  // wholly left of the origin: half the width
      {PlotForm::kROfTheta, {0, 0, 400, 300}, 0, 6.2831853071796},
  };
  for (const Case& c : cases) {
    page->windowRect = c.window;
    SetDefaultPlotRange(plot, c.form);
    EXPECT_DOUBLE_EQ(g.rangeStart, c.start) << c.form;
    EXPECT_DOUBLE_EQ(g.rangeEnd, c.end) << c.form;
  }
  page->hostView = nullptr;
  SetDefaultPlotRange(plot, PlotForm::kYOfX);
  EXPECT_EQ(g.rangeStart, 10);
  EXPECT_EQ(g.rangeEnd, -10);
}

TEST_F(PlotsTest, NumberDrivenLociRememberTheirRangeByDriverKind) {
  double range[2];
  RememberedParameterRange(1, range);
  EXPECT_EQ(range[1], 6.2831853071796);
  sketch_.sketch()->preferences.distanceUnit = 0;
  RememberedParameterRange(2, range);
  EXPECT_EQ(range[0], 0);
  EXPECT_EQ(range[1], 100);
  GObj* locus = Construct(Method::kLocusOverRange, {Point(0, 0), Point(1, 1)});
  PlotGeometry& g = PlotGeometryOf(locus);
  g.rangeStart = 2;
  g.rangeEnd = 5;
  RememberParameterRange(locus);
  RememberedParameterRange(0, range);
  EXPECT_EQ(range[0], 2);
  EXPECT_EQ(range[1], 5);
  // A distance range of exactly one unit stands for one unit of whatever sketch uses it later.
  g.distanceDriven = 1;
  g.rangeStart = 0;
  g.rangeEnd = 100;
  RememberParameterRange(locus);
  sketch_.sketch()->preferences.distanceUnit = 2;
  RememberedParameterRange(2, range);
  EXPECT_EQ(range[1], DistanceUnitPixelLength(2));
}

TEST_F(PlotsTest, TheLookOfAPlotFollowsItsSamplesAndDots) {
  GObj* plot = Construct(Method::kFunctionPlot, {});
  plot->genus = Genus::kFunctionPlot;
  PlotGeometry& g = PlotGeometryOf(plot);
  const GObjClass& row = GObjClassOf(ObjClass::kPlot);
  EXPECT_EQ(row.StyleCaps(plot), 0xFu);
  EXPECT_EQ(DrawLayerOf(plot), DrawLayer::kPaths);
  EXPECT_EQ(row.DefaultStyleSlot(plot), 4u);
  EXPECT_EQ(row.DefaultStyleSlot(nullptr), 4u);
  EXPECT_EQ(plot->colour, sketch_.sketch()->preferences.colourSlots[4]);
  EXPECT_TRUE(row.LabelFollowsObject(plot));
  EXPECT_TRUE(IsCurveObject(plot));
  g.drawAsPoints = 1;
  g.drawLayer = static_cast<int32_t>(DerivePlotDrawLayer(plot));
  EXPECT_EQ(row.StyleCaps(plot), 0x13u);
  EXPECT_EQ(DrawLayerOf(plot), DrawLayer::kPointImages);

  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  GObj* locus = Construct(Method::kLocusOverRange, {segment, Point(1, 1)});
  locus->genus = Genus::kObjectLocus;
  EXPECT_EQ(DrawLayerOf(locus), DrawLayer::kAngleMarkers);
  EXPECT_EQ(row.DefaultStyleSlot(locus), 5u);
  EXPECT_FALSE(row.LabelFollowsObject(locus));
  EXPECT_EQ(PlotGeometryOf(locus).plotEnds, PathEndCount::kNoEnd);
}

TEST_F(PlotsTest, JumpsAreReversalsSharpTurnsTenfoldStepsOrNoStepBefore) {
  struct Case {
    PixelStep previous, current;
    int jump;
  } cases[] = {
      {{10, 0}, {10, 0}, 0},  {{10, 0}, {101, 0}, 1}, {{10, 0}, {100, 0}, 0},
      {{0, 5}, {0, 51}, 1},   {{0, 0}, {1, 1}, 1},    {{10, 10}, {-1, -1}, 1},
      {{10, 0}, {10, 16}, 0}, {{10, 0}, {10, 17}, 1}, {{-10, 3}, {-12, 3}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JumpTest(c.previous, c.current), c.jump)
        << c.previous.dx << "," << c.previous.dy << " -> " << c.current.dx << "," << c.current.dy;
}

TEST_F(PlotsTest, SamplesJoinAlongRunsWhoseStraightMiddlesAreSkippedAndBreakAtJumps) {
  GObj* plot = PointCurve(20);
  PlotGeometryOf(plot).plotEnds = PathEndCount::kTwoEnds;
  PlotGeometryOf(plot).sampleCount = 9;  // the first nine of the block
  const double ys[] = {0, 0, 0, 0, 100, 100, kNaN, 100, 110};
  for (int i = 0; i < 9; ++i) Put(plot, i, i, 10 * i, ys[i]);
  gCurve = [](double t) { return t < 5.5 ? (t < 3.5 ? 0.0 : 100.0) : kNaN; };
  Rect16 bounds = kEmptyRect16;
  PlotContinuityPass(plot, &bounds);
  // A run along x, then a jump of 100 pixels upwards, a short run, a gap and a last pair.
  EXPECT_EQ(States(plot), (std::vector<uint32_t>{1, 3, 3, 2, 1, 2, 0, 1, 2}));
  // The sample before the gap moved to where the curve stops (t = 5.5, to the refinement's resolution of
  // 1e-4 pixels); the one after it stays, as the curve has no point between the gap and it.
  EXPECT_NEAR(Samples(plot)[5].t, 5.5, 1e-4);
  EXPECT_LT(Samples(plot)[5].t, 5.5);
  EXPECT_NEAR(Samples(plot)[5].x, 55, 1e-3);
  EXPECT_EQ(Samples(plot)[7].t, 7);
  EXPECT_EQ(bounds.left, 55);
  EXPECT_EQ(bounds.right, 56);
  // Two ends: each defined end sample is a plain end.
  EXPECT_EQ(PlotGeometryOf(plot).endStates[0], 0);
  EXPECT_EQ(PlotGeometryOf(plot).endStates[1], 0);
}

TEST_F(PlotsTest, JoinsDoNotDependOnTheNumberOfWorkers) {
  constexpr int32_t kCount = kPooledPlotSamples + 2000;  // enough for the pool to take the classification
  GObj* plot = PointCurve(kCount);
  PlotGeometryOf(plot).plotEnds = PathEndCount::kClosed;
  // Poles, gaps, straight stretches and sharp turns, with samples defined or not in runs of every length.
  auto y = [](int32_t i) {
    const double t = i * 0.01;
    if (i % 997 < 3 || (i / 50) % 17 == 3) return kNaN;
    if ((i / 200) % 5 == 2) return 40.0 * (i % 7);
    return 300 * std::tan(t) + ((i / 300) % 3 == 1 ? 0 : 25 * std::sin(7 * t));
  };
  gCurve = [](double t) { return t - std::floor(t) < 0.5 ? 10 * t : kNaN; };
  std::vector<std::vector<uint32_t>> results;
  for (int processors : {1, 2, 7}) {
    for (int32_t i = 0; i < kCount; ++i) Put(plot, i, i * 0.01, i * 3.0, y(i));
    ShutdownWorkerPool();
    SetWorkerPoolProcessorCount(processors);
    Rect16 bounds = kEmptyRect16;
    PlotContinuityPass(plot, &bounds);
    results.push_back(States(plot));
  }
  int counts[4] = {};
  for (uint32_t s : results[0]) ++counts[s];
  EXPECT_GT(counts[0], 100);
  EXPECT_GT(counts[1], 50);
  EXPECT_GT(counts[2], 1000);
  EXPECT_GT(counts[3], 100);
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

// The joins, the samples moved to the domain edges and the bounds keep their exact bits on a curve with
// poles, gaps, straight stretches and sharp turns, for each kind of ends: a faster pass must find the same.
TEST_F(PlotsTest, TheJoinsOfACurveKeepTheirBits) {
  constexpr int32_t kCount = 6000;
  struct Case {
    int32_t ends;
    uint64_t fingerprint;
  } cases[] = {
      {PathEndCount::kClosed, 0x8e17c491c31897d6ull},
      {PathEndCount::kTwoEnds, 0x2ec7197c7014b6ddull},
      {PathEndCount::kNoEnd, 0xf0f773b665a3f52eull},
  };
  auto y = [](int32_t i) {
    const double t = i * 0.01;
    if ((i % 997 >= 500 && i % 997 < 503) || (i / 50) % 17 == 3) return kNaN;
    if ((i / 200) % 5 == 2) return 40.0 * (i % 7);
    if ((i / 100) % 7 == 4) return 2.0 * i - 9000;
    if (i > kCount - 50) return 0.5 * (kCount - i);
    return 300 * std::tan(t) + ((i / 300) % 3 == 1 ? 0 : 25 * std::sin(7 * t));
  };
  gCurve = [](double t) { return std::fmod(std::fabs(t), 1.0) < 0.5 ? 10 * t : kNaN; };
  GObj* plot = PointCurve(kCount);
  for (const Case& c : cases) {
    PlotGeometryOf(plot).plotEnds = c.ends;
    PlotGeometryOf(plot).rangeStart = 0;
    PlotGeometryOf(plot).rangeEnd = kCount * 0.01;
    for (int32_t i = 0; i < kCount; ++i) Put(plot, i, i * 0.01, 2000 * std::cos(i * kTwoPi / kCount), y(i));
    Rect16 bounds = kEmptyRect16;
    PlotContinuityPass(plot, &bounds);
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t size) {
      for (size_t k = 0; k < size; ++k) h = (h ^ static_cast<const uint8_t*>(data)[k]) * 1099511628211ull;
    };
    mix(Samples(plot), sizeof(PointSample) * kCount);
    mix(&bounds, sizeof bounds);
    mix(PlotGeometryOf(plot).endStates, sizeof PlotGeometryOf(plot).endStates);
    mix(PlotGeometryOf(plot).endDirections, sizeof PlotGeometryOf(plot).endDirections);
    EXPECT_EQ(h, c.fingerprint) << "ends " << c.ends << std::hex << " 0x" << h;
  }
}

TEST_F(PlotsTest, AnEndWhoseNeighboursStayApartGetsNoHandle) {
  GObj* plot = PointCurve(20);
  for (int i = 0; i < 20; ++i) Put(plot, i, i, 10 * i, 0);
  PlotGeometry& g = PlotGeometryOf(plot);
  g.rangeStart = 0;
  g.rangeEnd = 19;
  // Past the end the curve jumps 1000 pixels away.
  gCurve = [](double t) { return t > 19 ? 1000.0 : 0.0; };
  Rect16 bounds = kEmptyRect16;
  EndHandle(plot, 1, 0.5, &bounds);
  EXPECT_EQ(g.endStates[1], 1);
  EXPECT_TRUE(RectIsEmpty(bounds));
  gCurve = [](double) { return 0.0; };
  EndHandle(plot, 1, 0.5, &bounds);
  EXPECT_EQ(g.endStates[1], 2);
  EXPECT_NEAR(g.endDirections[1], 0, 1e-12);
  EndHandle(plot, 0, 0.5, &bounds);
  EXPECT_NEAR(g.endDirections[0], 3.1415926535898, 1e-12);
  EXPECT_LT(bounds.left, 0);
  EXPECT_GT(bounds.right, 190);
}

TEST_F(PlotsTest, CopiesOfAPlotAreDrawnAndHitThroughTheLivePlot) {
  GObj* plot = PointCurve(20);
  for (int i = 0; i < 20; ++i) Put(plot, i, i, 10 * i, 50);
  plot->bounds = {0, 45, 195, 55};
  Rect16 ignored = kEmptyRect16;
  PlotContinuityPass(plot, &ignored);
  GObj* container = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {plot});
  const SnapshotKind& kind = SnapshotKindOf(SnapshotKindIndex::kPlots);
  uint32_t contextSize = 0, recordSize = 0;
  kind.SnapshotSize(plot, kSnapshotImageForm, &contextSize, &recordSize);
  EXPECT_EQ(contextSize, 8u);
  ASSERT_EQ(recordSize, 20u);
  uint8_t context[kSnapshotContextBytes] = {};
  auto* records = static_cast<uint8_t*>(kind.AllocateSnapshot(plot, recordSize, 2));
  ASSERT_NE(records, nullptr);
  SnapshotFillerOp fill = kind.GetSnapshotMaker(plot, kSnapshotImageForm, context);
  EXPECT_EQ(fill(plot, records, 0, context), records + recordSize);
  // The second copy lies 100 pixels lower.
  for (int i = 0; i < 20; ++i) Samples(plot)[i].y = 150;
  plot->bounds = {0, 145, 195, 155};
  fill(plot, records + recordSize, 0, context);
  for (int i = 0; i < 20; ++i) Samples(plot)[i].y = 250;
  plot->bounds = {0, 245, 195, 255};
  uint8_t* const live = PlotGeometryOf(plot).samples;

  SnapshotBlockWalk walk{records, 2, recordSize};
  EXPECT_EQ(kind.HitSnapshot({95, 50}, container, context, EnumerateSnapshotBlock, &walk), 1);
  EXPECT_EQ(kind.HitSnapshot({95, 150}, container, context, EnumerateSnapshotBlock, &walk), 1);
  EXPECT_EQ(kind.HitSnapshot({95, 250}, container, context, EnumerateSnapshotBlock, &walk), 0);
  EXPECT_EQ(kind.HitSnapshot({95, 100}, container, context, EnumerateSnapshotBlock, &walk), 0);
  // The live plot has its own samples and bounds back.
  EXPECT_EQ(PlotGeometryOf(plot).samples, live);
  EXPECT_EQ(plot->bounds.top, 245);
  EXPECT_EQ(GObjClassOf(ObjClass::kPlot).HitTest(95, 250, plot), 1);
  kind.FreeSnapshot(records, recordSize, 2);
}

// A marquee takes a plot where it crosses one of the plot's samples, whether the plot holds point samples,
// copies of a whole plot (an iterated image of it), or samples of a kind without a rectangle test (circles),
// whose bounds stand for them.
TEST_F(PlotsTest, AMarqueeMeetsAPlotWhereItCrossesItsSamples) {
  GObj* plot = PointCurve(31);
  for (int i = 0; i < 31; ++i) Put(plot, i, i, 100 + 10 * i, 100);
  plot->bounds = {100, 95, 400, 105};
  Rect16 ignored = kEmptyRect16;
  PlotContinuityPass(plot, &ignored);

  // Copies of the plot: one where the plot is, one 100 pixels lower.
  GObj* container = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {plot});
  const SnapshotKind& copies = SnapshotKindOf(SnapshotKindIndex::kPlots);
  uint32_t contextSize = 0, recordSize = 0;
  copies.SnapshotSize(plot, kSnapshotImageForm, &contextSize, &recordSize);
  uint8_t context[kSnapshotContextBytes] = {};
  auto* records = static_cast<uint8_t*>(copies.AllocateSnapshot(plot, recordSize, 2));
  ASSERT_NE(records, nullptr);
  SnapshotFillerOp fill = copies.GetSnapshotMaker(plot, kSnapshotImageForm, context);
  fill(plot, records, 0, context);
  for (int i = 0; i < 31; ++i) Samples(plot)[i].y = 200;
  plot->bounds = {100, 195, 400, 205};
  fill(plot, records + recordSize, 0, context);
  for (int i = 0; i < 31; ++i) Samples(plot)[i].y = 100;
  plot->bounds = {100, 95, 400, 105};
  SnapshotBlockWalk walk{records, 2, recordSize};

  // A locus of circles: its circles keep no rectangle test.
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(100, 100), Point(110, 100)});
  GObj* circles =
      Construct(Method::kLocusAlongPath, {circle, Construct(Method::kSegment, {Point(100, 100), Point(400, 100)})});
  ASSERT_EQ(SnapshotKindOf(PlotGeometryOf(circles).sampleKind).SnapshotMeetsRect, nullptr);
  circles->bounds = {90, 90, 410, 110};

  IntersectsRectOp meets = GObjClassOf(ObjClass::kPlot).IntersectsRect;
  struct Case {
    Rect16 rect;
    int plot, copies, circles;
  };
  const Case cases[] = {
      {{0, 0, 200, 200}, 1, 1, 1},      // across the plot's left part
      {{0, 150, 500, 180}, 0, 0, 0},    // between the plot and its lower copy
      {{250, 190, 260, 210}, 0, 1, 0},  // across the lower copy alone
      {{420, 0, 500, 300}, 0, 0, 0},    // right of everything
      {{150, 98, 390, 102}, 1, 1, 1},   // inside the bounds, across the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << ", " << c.rect.top << ", " << c.rect.right << ", "
                                    << c.rect.bottom);
    EXPECT_EQ(meets(&c.rect, plot), c.plot);
    EXPECT_EQ(copies.SnapshotMeetsRect(&c.rect, container, context, EnumerateSnapshotBlock, &walk), c.copies);
    EXPECT_EQ(meets(&c.rect, circles), c.circles);
  }
  // The live plot has its own bounds back.
  EXPECT_EQ(plot->bounds.top, 95);
  copies.FreeSnapshot(records, recordSize, 2);
}

}  // namespace plots_test
