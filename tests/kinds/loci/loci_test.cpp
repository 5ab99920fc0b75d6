// Loci along paths and over ranges, transformed points and paths: the chain a locus keeps, its samples,
// where it does not exist, its point at a parameter, the page left as it was after every compute, and the
// working copies of its chain.
#include "kinds/loci/loci.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/straights.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/prepared_recompute.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_numbers.h"
#include "tests/support/heap_failures.h"
#include "tests/support/scoped_tables.h"

namespace loci_test {

using vmrtest::KindsTest;

// What a compute may change of an object: its class part, exists flag and both bounds.
struct ObjectState {
  std::vector<uint8_t> part;
  int32_t defined;
  Rect16 bounds;
  Rect16 visibleBounds;

  explicit ObjectState(const GObj* o)
      : part(static_cast<const uint8_t*>(ClassPartOf(o)),
             static_cast<const uint8_t*>(ClassPartOf(o)) + (GObjClassOf(o->classIndex).ObjectSize - sizeof(GObj))),
        defined(o->defined),
        bounds(o->bounds),
        visibleBounds(o->visibleBounds) {}
  bool operator==(const ObjectState& other) const {
    return part == other.part && defined == other.defined && std::memcmp(&bounds, &other.bounds, sizeof bounds) == 0 &&
           std::memcmp(&visibleBounds, &other.visibleBounds, sizeof visibleBounds) == 0;
  }
};

std::vector<ObjectState> StatesOf(std::initializer_list<const GObj*> objects) {
  std::vector<ObjectState> states;
  for (const GObj* o : objects) states.emplace_back(o);
  return states;
}

std::vector<GObj*> ParentsOf(const GObj* object) {
  std::vector<GObj*> parents;
  uint32_t count = 0;
  ListCount(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) parents.push_back(ParentObjectAt(object, static_cast<int>(i)));
  return parents;
}

class LociTest : public KindsTest {
 protected:
  ~LociTest() override { ResetRememberedParameterRanges(); }

  // A point on a circle at an angle (counter-clockwise on the screen).
  GObj* PointOnCircle(GObj* circle, double angle) {
    return Construct(Method::kPointOnPath, {circle}, {std::cos(angle), std::sin(angle)});
  }
  GObj* Circle(double x, double y, double radius) {
    return Construct(Method::kCircleByCentreAndPoint, {Point(x, y), Point(x + radius, y)});
  }
  // A on the circle about (100, 100) of radius 50, B at (200, 100) and the midpoint M of AB.
  void BuildMidpoint() {
    circle_ = Circle(100, 100, 50);
    a_ = PointOnCircle(circle_, 0.7);
    b_ = Point(200, 100);
    segment_ = Construct(Method::kSegment, {a_, b_});
    m_ = Construct(Method::kMidpoint, {segment_});
  }

  GObj *circle_ = nullptr, *a_ = nullptr, *b_ = nullptr, *segment_ = nullptr, *m_ = nullptr;
};

int CountCopy(void* context, const uint8_t* record) {
  static_cast<std::vector<const uint8_t*>*>(context)->push_back(record);
  return 1;
}

TEST_F(LociTest, TheMidpointOfAPointOnACircleTracesTheHalfRadiusCircleAndLeavesThePageAsItWas) {
  BuildMidpoint();
  const std::vector<ObjectState> before = StatesOf({circle_, a_, b_, segment_, m_});
  uint16_t status = 1;
  GObj* locus = CreateLocus(circle_, 0, m_, a_, &status);
  ASSERT_NE(locus, nullptr);
  EXPECT_EQ(status, kCreatedNew);
  EXPECT_EQ(locus->constraintIndex, Method::kLocusAlongPath);
  EXPECT_EQ(locus->genus, Genus::kLocus);
  EXPECT_EQ(ParentsOf(locus), (std::vector<GObj*>{m_, circle_, a_, segment_, m_}));
  const LocusChainSpan span = LocusChainRange(locus);
  EXPECT_EQ(span.driver, 2u);
  EXPECT_EQ(span.last, 4u);

  const PlotGeometry& g = PlotGeometryOf(locus);
  EXPECT_TRUE(locus->defined);
  EXPECT_EQ(g.plotEnds, PathEndCount::kClosed);
  ASSERT_GT(g.sampleCount, 20);
  const PointSample* samples = PointSamplesOf(locus);
  ASSERT_NE(samples, nullptr);
  for (int32_t i = 0; i < g.sampleCount; ++i) {
    EXPECT_NE(samples[i].state, SampleState::kUndefined) << i;
    EXPECT_NEAR(std::hypot(samples[i].x - 150, samples[i].y - 100), 25, 1e-9) << i;
  }
  EXPECT_TRUE(StatesOf({circle_, a_, b_, segment_, m_}) == before) << "the chain is back where it was";

  // A closed curve: the walk over the samples ends with the first one again.
  std::vector<const uint8_t*> walked;
  EXPECT_EQ(ForEachPlotSample(locus, CountCopy, &walked), 1);
  ASSERT_EQ(walked.size(), size_t(g.sampleCount) + 1);
  EXPECT_EQ(walked.back(), walked.front());
  EXPECT_EQ(walked.front(), reinterpret_cast<const uint8_t*>(samples));
  EXPECT_EQ(LocusModeOf(locus), 1);
  EXPECT_EQ(LocusModeOf(m_), -1);
}

TEST_F(LociTest, TheLocusAtAParameterIsTheTracedPointThereAndThePageStaysAsItWas) {
  BuildMidpoint();
  GObj* locus = CreateLocus(circle_, 0, m_, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  const std::vector<ObjectState> before = StatesOf({a_, segment_, m_});
  uint32_t words[4];
  ASSERT_TRUE(ReadDataWords(a_, 4, words));
  PointD p{};
  ASSERT_EQ(PlotPointAt(locus, kPi / 2, &p), 1);
  EXPECT_NEAR(p.x, 150, 1e-9);
  EXPECT_NEAR(p.y, 75, 1e-9);
  EXPECT_TRUE(StatesOf({a_, segment_, m_}) == before);
  uint32_t after[4];
  ASSERT_TRUE(ReadDataWords(a_, 4, after));
  EXPECT_EQ(std::memcmp(words, after, sizeof words), 0) << "the driver's stored parameter is put back";
}

TEST_F(LociTest, AnObjectThatDoesNotDependOnTheDriverOrAPathThatDoesDefinesNoLocus) {
  BuildMidpoint();
  GObj* other = Point(300, 300);
  int code = kLocusOutOfMemory;
  EXPECT_EQ(BuildLocusParents(other, circle_, a_, Method::kLocusAlongPath, &code), 0u);
  EXPECT_EQ(code, kLocusNotDefined);
  EXPECT_EQ(CreateLocus(circle_, 0, other, a_, nullptr), nullptr);
  // The path of a locus along a path may not depend on its driver; an image's may.
  GObj* around = Construct(Method::kCircleByCentreAndPoint, {b_, m_});
  code = kLocusOutOfMemory;
  EXPECT_EQ(BuildLocusParents(m_, around, a_, Method::kLocusAlongPath, &code), 0u);
  EXPECT_EQ(code, kLocusNotDefined);
  GObj* chain = nullptr;
  EXPECT_EQ(IsUpstreamOf(around, a_, m_, 0, &chain), 1);
  std::vector<GObj*> linked;
  for (GObj* o = chain; o; o = o->chainLink) linked.push_back(o);
  EXPECT_EQ(linked, (std::vector<GObj*>{a_, segment_, m_}));
}

TEST_F(LociTest, ADriverOnALineOutsideTheRangeWidensIt) {
  GObj* line = Construct(Method::kLine, {Point(0, 100), Point(100, 100)});
  GObj* d = Construct(Method::kPointOnPath, {line}, {5.0});
  ASSERT_NEAR(At(d).x, 500, 1e-9);
  GObj* q = Point(0, 0);
  GObj* m = Construct(Method::kMidpoint, {Construct(Method::kSegment, {d, q})});
  GObj* locus = CreateLocus(line, 0, m, d, nullptr);
  ASSERT_NE(locus, nullptr);
  PlotGeometry& g = PlotGeometryOf(locus);
  EXPECT_EQ(g.plotEnds, PathEndCount::kNoEnd);
  g.rangeStart = -1;
  g.rangeEnd = 1;
  RecomputeGObj(locus, nullptr, 0);
  EXPECT_EQ(g.rangeStart, -1);
  EXPECT_NEAR(g.rangeEnd, 5, 1e-9);
  EXPECT_NEAR(PointSamplesOf(locus)[g.sampleCount - 1].x, 250, 1e-6);
}

// The point where the perpendicular at D on a segment meets a circle exists only while D lies under the
// circle: the samples outside are undefined, no join spans them, and the curve ends at the circle's sides.
TEST_F(LociTest, WhereTheTracedPointDoesNotExistTheSamplesAreUndefinedAndTheEdgesAreFound) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 100), Point(400, 100)});
  GObj* d = Construct(Method::kPointOnPath, {segment}, {0.1});
  GObj* perpendicular = Construct(Method::kPerpendicularLine, {d, segment});
  GObj* circle = Circle(200, 100, 50);
  GObj* t = Construct(Method::kFirstStraightCurveIntersection, {perpendicular, circle});
  GObj* locus = CreateLocus(segment, 0, t, d, nullptr);
  ASSERT_NE(locus, nullptr);
  ASSERT_TRUE(locus->defined);
  const PlotGeometry& g = PlotGeometryOf(locus);
  EXPECT_EQ(g.plotEnds, PathEndCount::kTwoEnds);
  const PointSample* s = PointSamplesOf(locus);
  int first = -1, last = -1;
  for (int32_t i = 0; i < g.sampleCount; ++i) {
    // The samples at the edges have moved there (to within what the intersection takes as a touch).
    const double x = 400 * s[i].t;
    if (x < 150 - 0.01 || x > 250 + 0.01) {
      EXPECT_EQ(s[i].state, SampleState::kUndefined) << i;
    }
    if (s[i].state == SampleState::kUndefined) continue;
    if (first < 0) first = i;
    last = i;
    if (s[i].state == SampleState::kJoined || s[i].state == SampleState::kStraight) {
      ASSERT_GT(i, 0);
      EXPECT_NE(s[i - 1].state, SampleState::kUndefined) << i;
    }
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(s[first].x, 150, 0.01);
  EXPECT_NEAR(s[first].y, 100, 0.01);
  EXPECT_NEAR(s[last].x, 250, 0.01);
  EXPECT_NEAR(s[last].y, 100, 0.01);
  EXPECT_NEAR(At(d).x, 40, 1e-9) << "the driver is back";
  EXPECT_FALSE(t->defined);
}

class NumberLocusTest : public LociTest {
 protected:
  GObj* Number(GenusIndex genus, double value) { return vmrtest::FixtureNumbers::AddNumber(sketch_, genus, value); }
  GObj* PointOf(GObj* number) { return vmrtest::FixtureNumbers::AddPointOf(sketch_, number); }
  static double ValueOf(GObj* number) { return vmrtest::FixtureNumbers::NumberOf(number).value; }

  vmrtest::FixtureNumbers numbers_;
  std::vector<double>& seen_ = numbers_.seen();
};

TEST_F(NumberLocusTest, AnAngleInADegreeSketchTakesDegreesWhileTheSamplesKeepRadians) {
  sketch_.sketch()->preferences.angleUnit = 1;
  GObj* angle = Number(Genus::kAngleParameter, 7);
  GObj* traced = PointOf(angle);
  GObj* locus = CreateLocus(nullptr, 0, traced, angle, nullptr);
  ASSERT_NE(locus, nullptr);
  EXPECT_EQ(locus->constraintIndex, Method::kLocusOverRange);
  EXPECT_EQ(ParentsOf(locus), (std::vector<GObj*>{traced, angle, traced}));
  const PlotGeometry& g = PlotGeometryOf(locus);
  EXPECT_EQ(g.angleDriven, 1);
  EXPECT_EQ(g.plotEnds, PathEndCount::kNoEnd);
  EXPECT_EQ(g.rangeStart, 0);
  EXPECT_EQ(g.rangeEnd, kTwoPi);
  ASSERT_EQ(SetPlotSampleCount(locus, 21), 1);
  seen_.clear();
  RecomputeGObj(locus, nullptr, 0);
  ASSERT_GE(seen_.size(), 21u);
  const PointSample* s = PointSamplesOf(locus);
  for (int k = 0; k <= 20; ++k) {
    EXPECT_NEAR(seen_[size_t(k)], 18.0 * k, 1e-9) << k;
    EXPECT_NEAR(s[k].t, k * kPi / 10, 1e-12) << k;
    EXPECT_NEAR(s[k].x, 100 + 18.0 * k, 1e-9) << k;
  }
  EXPECT_EQ(s[20].t, kTwoPi);
  EXPECT_EQ(ValueOf(angle), 7) << "the number is put back";
  EXPECT_NEAR(At(traced).x, 107, 1e-12);
  PointD p{};
  ASSERT_EQ(PlotPointAt(locus, kPi, &p), 1);
  EXPECT_NEAR(p.x, 280, 1e-9);
  EXPECT_NEAR(At(traced).x, 107, 1e-12);
}

TEST_F(NumberLocusTest, ADistanceDrivesInTheSketchsDistanceUnitAndAPlainNumberAsItIs) {
  sketch_.sketch()->preferences.distanceUnit = 2;  // inches
  const double inch = DistanceUnitPixelLength(2);
  struct Case {
    GenusIndex genus;
    double range[2];
    double lastValue;
  } cases[] = {{Genus::kDistanceParameter, {0, 2 * inch}, 2}, {Genus::kParameter, {-3, 5}, 5}};
  for (const Case& c : cases) {
    GObj* number = Number(c.genus, 1);
    GObj* traced = PointOf(number);
    GObj* locus = CreateLocus(nullptr, 0, traced, number, nullptr);
    ASSERT_NE(locus, nullptr);
    PlotGeometry& g = PlotGeometryOf(locus);
    g.rangeStart = c.range[0];
    g.rangeEnd = c.range[1];
    seen_.clear();
    RecomputeGObj(locus, nullptr, 0);
    ASSERT_GE(seen_.size(), size_t(g.sampleCount));
    EXPECT_NEAR(seen_[0], c.range[0] == 0 ? 0 : -3, 1e-12);
    EXPECT_EQ(seen_[size_t(g.sampleCount) - 1], c.lastValue);
  }
}

TEST_F(LociTest, ATransformedPointIsWhereTheImageGoesWhenTheDriverStandsOnThePreimage) {
  GObj* d = Point(0, 0);
  GObj* q = Point(100, 40);
  GObj* b = Construct(Method::kMidpoint, {Construct(Method::kSegment, {d, q})});
  GObj* c = Point(60, 80);
  const std::vector<ObjectState> before = StatesOf({d, b});
  uint16_t status = 1;
  GObj* image = CreateLocus(c, 1, b, d, &status);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->constraintIndex, Method::kTransformedPoint);
  EXPECT_EQ(image->genus, Genus::kTransformedPoint);
  ASSERT_TRUE(image->defined);
  EXPECT_NEAR(At(image).x, 80, 1e-12);
  EXPECT_NEAR(At(image).y, 60, 1e-12);
  EXPECT_EQ(image->bounds.left, 80);
  EXPECT_TRUE(StatesOf({d, b}) == before);
  Drag(c, 20, 0);
  EXPECT_NEAR(At(image).x, 60, 1e-12);
  EXPECT_NEAR(At(image).y, 20, 1e-12);
}

TEST_F(LociTest, ATransformedPathIsTheImageOfEachPointOfThePath) {
  GObj* d = Point(0, 0);
  GObj* q = Point(100, 40);
  GObj* b = Construct(Method::kMidpoint, {Construct(Method::kSegment, {d, q})});
  GObj* circle = Circle(300, 300, 60);
  GObj* image = CreateLocus(circle, 1, b, d, nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->constraintIndex, Method::kTransformedPath);
  EXPECT_EQ(image->genus, Genus::kTransformedPath);
  ASSERT_TRUE(image->defined);
  const PlotGeometry& g = PlotGeometryOf(image);
  EXPECT_EQ(g.plotEnds, PathEndCount::kClosed);
  EXPECT_EQ(image->colour, circle->colour);
  const PointSample* s = PointSamplesOf(image);
  for (int32_t i = 0; i < g.sampleCount; ++i) EXPECT_NEAR(std::hypot(s[i].x - 200, s[i].y - 170), 30, 1e-9) << i;
  EXPECT_NEAR(At(d).x, 0, 0);
  EXPECT_NEAR(At(b).x, 50, 1e-12);
}

TEST_F(LociTest, ALocusOfACircleKeepsCircleCopiesInTheFadedColour) {
  BuildMidpoint();
  GObj* around = Construct(Method::kCircleByCentreAndPoint, {m_, b_});
  GObj* locus = CreateLocus(circle_, 0, around, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  EXPECT_EQ(locus->genus, Genus::kObjectLocus);
  const PlotGeometry& g = PlotGeometryOf(locus);
  EXPECT_EQ(g.sampleClass, static_cast<int32_t>(ObjClass::kCircle));
  EXPECT_EQ(g.sampleKind, SnapshotKindIndex::kCircles);
  EXPECT_TRUE(locus->defined);
  EXPECT_EQ(LocusModeOf(locus), static_cast<int>(ObjClass::kCircle));
  // Every copy reaches at least as far as the point B the circles pass through.
  EXPECT_LE(locus->bounds.left, around->bounds.left);
  EXPECT_GE(locus->bounds.right, 200);
}

TEST_F(LociTest, TwinsOfTheChainComputeApartFromThePage) {
  BuildMidpoint();
  GObj* locus = CreateLocus(circle_, 0, m_, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  EXPECT_EQ(CanTwinChain(locus), 1);
  const std::vector<ObjectState> before = StatesOf({a_, segment_, m_});
  ListOffset twins = MakeLocusTwins(locus);
  ASSERT_NE(twins, 0u);
  uint32_t count = 0;
  ListCount(twins, &count);
  ASSERT_EQ(count, 5u);
  auto at = [&](uint32_t i) { return GObjOfHandle(ListElementAt(twins, i)); };
  EXPECT_EQ(at(0), m_);
  EXPECT_EQ(at(1), circle_);
  GObj* a = at(2);
  GObj* segment = at(3);
  GObj* m = at(4);
  for (GObj* twin : {a, segment, m}) {
    EXPECT_NE(twin, nullptr);
    EXPECT_EQ(twin->next, kGObjUnlinked) << "outside the page";
  }
  EXPECT_EQ(ParentsOf(segment), (std::vector<GObj*>{a, b_}));
  EXPECT_EQ(ParentsOf(m), (std::vector<GObj*>{segment}));
  EXPECT_EQ(ParentsOf(a), (std::vector<GObj*>{circle_}));
  EXPECT_EQ(vmrtest::FixtureSketch::ChildrenOf(a_), (std::vector<GObj*>{segment_, locus}))
      << "the originals keep theirs";

  // Sampling the twins moves none of the originals.
  PointGeometryOf(a).position = {100, 50};
  a->defined = 1;
  LocusRefreshParents(twins, m, 3);
  EXPECT_NEAR(At(m).x, 150, 1e-12);
  EXPECT_NEAR(At(m).y, 75, 1e-12);
  EXPECT_TRUE(StatesOf({a_, segment_, m_}) == before);
  FreeLocusTwins(locus, &twins);
  EXPECT_EQ(twins, 0u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(LociTest, TwinsThatCannotAllBeMadeLeaveNothingBehind) {
  BuildMidpoint();
  GObj* locus = CreateLocus(circle_, 0, m_, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  const vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
      40,
      [&](int) {
        ListOffset twins = MakeLocusTwins(locus);
        if (!twins) return false;
        FreeLocusTwins(locus, &twins);
        return true;
      },
      [&](int, bool) {
        EXPECT_EQ(ListHeapCheck(), 1);
        EXPECT_EQ(vmrtest::FixtureSketch::ChildrenOf(segment_), (std::vector<GObj*>{m_, locus}));
      });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_GT(sweep.failedRuns, 0);
}

TEST_F(LociTest, AChainWithAnElementThatCannotBeTwinnedIsNotTwinned) {
  BuildMidpoint();
  GObj* locus = CreateLocus(circle_, 0, m_, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  vmrtest::ScopedClassRows rows{ObjClass::kStraight};
  GObjClass row = GObjClassOf(ObjClass::kStraight);
  row.MakeTwin = nullptr;
  ReplaceGObjClassRow(ObjClass::kStraight, row);
  EXPECT_EQ(CanTwinChain(locus), 0);
  EXPECT_EQ(MakeLocusTwins(locus), 0u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

// The bits of every sample of a locus, its bounds and its exists flag, folded into one number (FNV-1a).
uint64_t SamplesFingerprint(const GObj* locus) {
  const PlotGeometry& g = PlotGeometryOf(locus);
  uint64_t hash = 14695981039346656037ull;
  auto fold = [&hash](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
  };
  fold(g.samples, size_t(g.sampleCount) * g.sampleStride);
  fold(&locus->bounds, sizeof locus->bounds);
  fold(&locus->visibleBounds, sizeof locus->visibleBounds);
  fold(&locus->defined, sizeof locus->defined);
  return hash;
}

// A prepared chain reads each object's parents where the list heap holds them at the run: a heap that grew
// and moved since the preparing still gives the computes their parents, over the parents list and resolved.
TEST_F(LociTest, APreparedChainFindsItsParentsAfterTheListHeapMoves) {
  for (const bool overList : {true, false}) {
    SCOPED_TRACE(overList ? "computes over the parents list" : "resolved computes");
    vmrtest::ScopedMethodOps ops{Method::kSegment, Method::kMidpoint};
    // The same computes without their resolved forms.
    for (ConstraintIndex m : {Method::kSegment, Method::kMidpoint})
      if (overList) RegisterConstraintOperations(m, ConstraintAt(m).Compute, nullptr);
    BuildMidpoint();
    GObj* chain[] = {segment_, m_};
    PreparedRecompute prepared;
    PrepareRecompute(chain, 2, nullptr, &prepared);
    ASSERT_EQ(prepared.steps.size(), 2u);
    EXPECT_EQ(prepared.steps[0].resolvedCompute == nullptr, overList);
    EXPECT_EQ(prepared.steps[1].resolvedCompute == nullptr, overList);
    const ListHeap* before = list_heap_detail::gCurrentHeap;
    std::vector<ListOffset> filler;
    while (list_heap_detail::gCurrentHeap == before && filler.size() < 64) {
      ListOffset list = 0;
      ASSERT_TRUE(ListHeapAlloc(0xFFF0, &list, 0));
      filler.push_back(list);
    }
    ASSERT_NE(list_heap_detail::gCurrentHeap, before) << "the heap moved";
    SetPointPosition(b_, 240, 60, 1, nullptr, 0);
    RunPreparedRecompute(prepared);
    const PointD a = PointGeometryOf(a_).position;
    EXPECT_TRUE(m_->defined);
    EXPECT_EQ(PointGeometryOf(m_).position.x, (a.x + 240) / 2);
    EXPECT_EQ(PointGeometryOf(m_).position.y, (a.y + 60) / 2);
    for (ListOffset& list : filler) ListHeapFree(&list);
  }
}

// The samples of loci of several constructions keep their exact bits, at the count a new locus takes and at
// a count of their own, and again after a free point of the construction is dragged: a faster compute must
// find the very same doubles.
TEST_F(LociTest, TheSamplesOfLociKeepTheirBits) {
  struct Built {
    GObj* path;
    GObj* traced;
    GObj* driver;
    GObj* dragged;  // a free point of the construction
  };
  struct Case {
    const char* name;
    std::function<Built()> build;
    uint64_t made, counted, dragged;
  };
  const Case cases[] = {
      {"the midpoint of a point on a circle and a free point",
       [this] {
         BuildMidpoint();
         return Built{circle_, m_, a_, b_};
       },
       0xd3973c2c7778f996ull, 0xbc441dea83974caull, 0x3d5e3ea8b1f34fefull},
      {"a point on a segment from a point on a circle",
       [this] {
         BuildMidpoint();
         GObj* on = Construct(Method::kPointOnPath, {segment_}, {0.3});
         return Built{circle_, on, a_, b_};
       },
       0x830b035bed85ea4ull, 0xaca3b94c78be7f28ull, 0xf3334d2a1d9beb6dull},
      {"the segment from a point on a circle",
       [this] {
         BuildMidpoint();
         return Built{circle_, segment_, a_, b_};
       },
       0x4bbd7cf9b713e95ull, 0x88161729f1d4c653ull, 0x17ea4d5a23b29e0ull},
      {"where the line through a point on a circle meets another circle",
       [this] {
         GObj* circle = Circle(100, 100, 50);
         GObj* a = PointOnCircle(circle, 0.2);
         GObj* b = Point(260, 130);
         GObj* line = Construct(Method::kLine, {a, b});
         GObj* met = Construct(Method::kFirstStraightCurveIntersection, {line, Circle(220, 120, 40)});
         return Built{circle, met, a, b};
       },
       0x1adb155fccdeb6f5ull, 0x74b30926ea0acb4full, 0x18cfb7fb54ebab4aull},
      {"where the perpendicular at a point on a segment meets a circle",
       [this] {
         GObj* start = Point(0, 100);
         GObj* segment = Construct(Method::kSegment, {start, Point(400, 100)});
         GObj* d = Construct(Method::kPointOnPath, {segment}, {0.1});
         GObj* perpendicular = Construct(Method::kPerpendicularLine, {d, segment});
         GObj* met = Construct(Method::kFirstStraightCurveIntersection, {perpendicular, Circle(200, 100, 50)});
         return Built{segment, met, d, start};
       },
       0x9073646cd18c0ff2ull, 0xafe4111b075ff93eull, 0x5183c4b7a0ca8c88ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = c.build();
    GObj* locus = CreateLocus(b.path, 0, b.traced, b.driver, nullptr);
    ASSERT_NE(locus, nullptr);
    ASSERT_TRUE(locus->defined);
    const uint64_t made = SamplesFingerprint(locus);
    ASSERT_EQ(SetPlotSampleCount(locus, 997), 1);
    RecomputeGObj(locus, nullptr, 0);
    const uint64_t counted = SamplesFingerprint(locus);
    const PointD at = At(b.dragged);
    Drag(b.dragged, at.x + 7.25, at.y - 3.5);
    const uint64_t dragged = SamplesFingerprint(locus);
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(counted, c.counted);
    EXPECT_EQ(dragged, c.dragged);
  }
}

// After a locus's compute, at the count a new locus takes and at a count of its own, every object of its chain
// holds the very bytes it held before: the samples leave no trace of the positions the driver took, in the
// geometry, the exists flags or the boxes of segments, lines, rays, circles and intersections.
TEST_F(LociTest, TheChainOfALocusHoldsWhatItHeldBeforeTheCompute) {
  struct Built {
    GObj* path;
    GObj* traced;
    GObj* driver;
    std::vector<const GObj*> chain;  // the driver and the objects computed from it
  };
  struct Case {
    const char* name;
    std::function<Built()> build;
  };
  const Case cases[] = {
      {"a segment and its midpoint",
       [this] {
         BuildMidpoint();
         return Built{circle_, m_, a_, {a_, segment_, m_}};
       }},
      {"a line met with a circle",
       [this] {
         GObj* circle = Circle(100, 100, 50);
         GObj* a = PointOnCircle(circle, 0.2);
         GObj* line = Construct(Method::kLine, {a, Point(260, 130)});
         GObj* met = Construct(Method::kFirstStraightCurveIntersection, {line, Circle(220, 120, 40)});
         return Built{circle, met, a, {a, line, met}};
       }},
      {"a ray and its parallel through a point met with a line",
       [this] {
         GObj* circle = Circle(100, 100, 50);
         GObj* a = PointOnCircle(circle, 0.9);
         GObj* ray = Construct(Method::kRay, {a, Point(180, 40)});
         GObj* parallel = Construct(Method::kParallelLine, {Point(300, 200), ray});
         GObj* line = Construct(Method::kLine, {Point(0, 260), Point(400, 230)});
         GObj* met = Construct(Method::kStraightIntersection, {parallel, line});
         return Built{circle, met, a, {a, ray, parallel, met}};
       }},
      {"the perpendicular at a point on a segment met with a circle",
       [this] {
         GObj* segment = Construct(Method::kSegment, {Point(0, 100), Point(400, 100)});
         GObj* d = Construct(Method::kPointOnPath, {segment}, {0.45});
         GObj* perpendicular = Construct(Method::kPerpendicularLine, {d, segment});
         GObj* met = Construct(Method::kFirstStraightCurveIntersection, {perpendicular, Circle(200, 100, 50)});
         return Built{segment, met, d, {d, perpendicular, met}};
       }},
      {"a circle through a point on a circle met with a line",
       [this] {
         GObj* circle = Circle(100, 100, 50);
         GObj* a = PointOnCircle(circle, 2.1);
         GObj* through = Construct(Method::kCircleByCentreAndPoint, {Point(130, 90), a});
         GObj* line = Construct(Method::kLine, {Point(0, 95), Point(400, 105)});
         GObj* met = Construct(Method::kSecondStraightCurveIntersection, {line, through});
         return Built{circle, met, a, {a, through, met}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = c.build();
    ASSERT_TRUE(b.traced->defined);
    std::vector<ObjectState> before;
    for (const GObj* o : b.chain) before.emplace_back(o);
    auto now = [&b] {
      std::vector<ObjectState> states;
      for (const GObj* o : b.chain) states.emplace_back(o);
      return states;
    };
    GObj* locus = CreateLocus(b.path, 0, b.traced, b.driver, nullptr);
    ASSERT_NE(locus, nullptr);
    ASSERT_TRUE(locus->defined);
    EXPECT_TRUE(now() == before) << "at the count a new locus takes";
    ASSERT_EQ(SetPlotSampleCount(locus, 997), 1);
    RecomputeGObj(locus, nullptr, 0);
    EXPECT_TRUE(now() == before) << "at a count of its own";
  }
}

// Places the point on the centre of its parent's box: a compute that reads a parent's pixel box.
void PlaceAtParentBoxCentre(GObj* object, const GObjHandle* parents) {
  const Rect16& box = ParentOf(parents, 0)->bounds;
  PointGeometryOf(object).position = {(box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0};
  RefreshPointBounds(object);
}

// A compute in a locus's chain that reads its parent's pixel box finds it where the parent stands at every
// sample: the box's centre follows the segment's midpoint to within the rounding of its ends.
TEST_F(LociTest, AComputeThatReadsItsParentsBoxSeesItAtEverySample) {
  BuildMidpoint();
  vmrtest::ScopedMethodOps ops{Method::kPointOnPath};
  RegisterConstraintOperations(Method::kPointOnPath, PlaceAtParentBoxCentre, nullptr);
  GObj* centre = Construct(Method::kPointOnPath, {segment_}, {0.5});
  GObj* locus = CreateLocus(circle_, 0, centre, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  const PlotGeometry& g = PlotGeometryOf(locus);
  const PointSample* samples = PointSamplesOf(locus);
  ASSERT_NE(samples, nullptr);
  ASSERT_GT(g.sampleCount, 20);
  for (int32_t i = 0; i < g.sampleCount; ++i) {
    // A at the sample's angle, counter-clockwise on the screen; B at (200, 100).
    const double mx = (100 + 50 * std::cos(samples[i].t) + 200) / 2, my = (100 - 50 * std::sin(samples[i].t) + 100) / 2;
    EXPECT_NEAR(samples[i].x, mx, 0.5 + 1e-9) << i;
    EXPECT_NEAR(samples[i].y, my, 0.5 + 1e-9) << i;
  }
}

// Places the point a third of the way along its parent segment.
void PlaceAtThirdOfSegment(GObj* object, const GObjHandle* parents) {
  const LineRecord& line = StraightGeometryOf(ParentOf(parents, 0)).line;
  PointGeometryOf(object).position = {line.start.x + (line.end.x - line.start.x) / 3,
                                      line.start.y + (line.end.y - line.start.y) / 3};
  RefreshPointBounds(object);
}

// A compute registered in place of a method's own, without a resolved form, is what a locus's chain runs at
// every sample: the samples trace the point a third of the way from A to B.
TEST_F(LociTest, AComputeRegisteredInPlaceOfAMethodsOwnRunsAtEverySample) {
  BuildMidpoint();
  vmrtest::ScopedMethodOps ops{Method::kMidpoint};
  RegisterConstraintOperations(Method::kMidpoint, PlaceAtThirdOfSegment, nullptr);
  GObj* locus = CreateLocus(circle_, 0, m_, a_, nullptr);
  ASSERT_NE(locus, nullptr);
  const PlotGeometry& g = PlotGeometryOf(locus);
  const PointSample* samples = PointSamplesOf(locus);
  ASSERT_NE(samples, nullptr);
  ASSERT_GT(g.sampleCount, 20);
  for (int32_t i = 0; i < g.sampleCount; ++i) {
    // A at the sample's angle, counter-clockwise on the screen; B at (200, 100).
    const double ax = 100 + 50 * std::cos(samples[i].t), ay = 100 - 50 * std::sin(samples[i].t);
    EXPECT_NEAR(samples[i].x, ax + (200 - ax) / 3, 1e-9) << i;
    EXPECT_NEAR(samples[i].y, ay + (100 - ay) / 3, 1e-9) << i;
  }
}

TEST_F(LociTest, APlotInTheChainIsResampledOnlyWhenALaterElementReadsItsSamples) {
  BuildMidpoint();
  GObj* inner = CreateLocus(circle_, 0, m_, a_, nullptr);
  ASSERT_NE(inner, nullptr);
  // A chain list: the driver, the inner locus and a key that does not read its samples.
  GObj* key = Construct(Method::kSegment, {a_, b_});
  ListOffset chain = vmrtest::HandleList({a_, inner, key});
  const uint32_t stamp = inner->changeStamp;
  circle_->defined = 0;
  segment_->defined = 0;
  b_->defined = 0;
  a_->defined = 0;
  m_->defined = 0;
  LocusRefreshParents(chain, key, 1);
  EXPECT_EQ(inner->changeStamp, stamp) << "not resampled";
  EXPECT_FALSE(inner->defined) << "none of its parents exists";
  ListHeapFree(&chain);
}

}  // namespace loci_test
