// Iteration rules and iterated images: image counts and their limits, the order of the snapshots of branching
// rules and what "final iteration only" shows of them, the orbit of a midpoint, swaps, depths from values,
// random relocation, the stored record and its checks, depth changes from the selection, and terminal points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/kind_support.h"
#include "kinds/loci/iterations.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace iterations_test {

using vmrtest::IteratedImageOfSource;
using vmrtest::KindsTest;
using vmrtest::MakeConstruction;
using vmrtest::MakeFreePoint;

// Keeps the address of the record and not its bytes, so a collected list has to be read before
// anything regenerates the image. Returning 1 lets the walk go on to the next snapshot.
int Collect(void* context, const uint8_t* record) {
  static_cast<std::vector<const uint8_t*>*>(context)->push_back(record);
  return 1;
}

// Gives what the walk shows, which can be less than what is stored: with final iteration only, a
// single map of depth 3 stores three snapshots and this list holds one.
std::vector<const uint8_t*> Snapshots(const GObj* image) {
  std::vector<const uint8_t*> records;
  EnumerateIteratedSnapshots(image, Collect, &records);
  return records;
}

// The x coordinates of a point image's snapshots, as they are walked.
std::vector<double> Xs(const GObj* image) {
  std::vector<double> xs;
  for (const uint8_t* record : Snapshots(image)) xs.push_back(ReadPointCopy(image, record).x);
  return xs;
}

// The tests come at the rules from two sides: BareRule checks the settings alone, without parents
// or images, while the others build real constructions and read the snapshots back.
class IterationsTest : public KindsTest {
 protected:
  // A rule of the class with the settings, not in any chain.
  GObj* BareRule(uint16_t d, uint16_t b, uint32_t depth) {
    // The rule gets no parents, and InitData is called directly instead of through
    // CreateIterationRule. The settings are the pre-image count, the map count and the depth, with
    // final iteration only and the seed left at 0. InitData may lower the depth, so tests read it
    // back from the rule.
    GObj* rule = sketch_.Add(ObjClass::kIterationRule, Method::kIterationRule, Genus::kIterationRule);
    IterationRuleSettings s{d, b, depth, 0, 0, 0};
    EXPECT_EQ(GObjClassOf(ObjClass::kIterationRule).InitData(rule, &s), 1);
    return rule;
  }
  void Select(GObj* object) {
    // Clears first, so that the selection commands act on this one object and on nothing selected
    // earlier in the test.
    DeselectAll();
    SelectGObj(object);
  }
};

TEST_F(IterationsTest, ImageCountsSaturateAndDepthsFallWithinTheLimit) {
  EXPECT_EQ(SumOfPowers(1, 7), 7u);
  // The sum starts at the first power: 2 + 4 + ... + 2^15 = 2^16 - 2 = 65534. Depth 0 therefore
  // sums to 0.
  EXPECT_EQ(SumOfPowers(2, 15), 65534u);
  EXPECT_EQ(SumOfPowers(3, 0), 0u);
  // 65535 + 65535^2 = 65535 x 65536 = 4294901760, which still fits in 32 bits. One more power does
  // not.
  EXPECT_EQ(SumOfPowers(65535, 2), 4294901760u);
  EXPECT_EQ(SumOfPowers(65535, 3), UINT32_MAX) << "saturates instead of wrapping";

  GObj* two = BareRule(1, 2, 20);
  // Two maps at depth 16 would need 2^17 - 2 = 131070 images, more than the 100000 a single map is
  // held to below, so the depth asked for, 20, comes down to 15.
  EXPECT_EQ(IterationRuleOf(two).depth, 15u);
  uint32_t depth = 20;
  // The depth goes in and comes out through the pointer. A result of 0 means it had to be lowered,
  // 1 that it fitted as given; in both cases the rule's image total is set for the resulting
  // depth, as with 2 + 4 + 8 = 14 for depth 3.
  EXPECT_EQ(CountIterationImages(two, &depth), 0);
  EXPECT_EQ(depth, 15u);
  EXPECT_EQ(IterationRuleOf(two).imageTotal, 65534u);
  depth = 3;
  EXPECT_EQ(CountIterationImages(two, &depth), 1);
  EXPECT_EQ(IterationRuleOf(two).imageTotal, 14u);

  GObj* wide = BareRule(1, 65535, 20);
  // One step already makes 65535 images, and a second would bring the sum to 4294901760, so a rule
  // this wide stops at depth 1.
  EXPECT_EQ(IterationRuleOf(wide).depth, 1u);
  EXPECT_EQ(IterationRuleOf(wide).imageTotal, 65535u);

  GObj* deep = BareRule(1, 1, 250000);
  EXPECT_EQ(IterationRuleOf(deep).depth, 100000u);
}

TEST_F(IterationsTest, TheMidpointOrbitIsStoredAndTheConstructionIsLeftAsItWas) {
  const vmrtest::MidpointIteration it = vmrtest::MakeMidpointIteration({300, 40}, {100, 200}, 5);
  ASSERT_NE(it.image, nullptr);
  // Copies taken before the recompute. Generating the orbit moves P and the midpoint through every
  // step, and the byte comparisons below demand that they come back exactly, not just within
  // rounding.
  const PointD p = At(it.p), m = At(it.midpoint);
  RecomputeDependents(it.p);
  EXPECT_EQ(IterationRuleOf(it.rule).imageTotal, 5u);
  const std::vector<const uint8_t*> records = Snapshots(it.image);
  ASSERT_EQ(records.size(), 5u);
  for (size_t k = 1; k <= records.size(); ++k) {
    const PointCopy copy = ReadPointCopy(it.image, records[k - 1]);
    // In record k, P has been moved k times and the midpoint halves the distance to the fixed end
    // once more, hence 2^-(k+1). For k = 1 the copy is at x = 100 + 200 / 4 = 150, y = 200 - 160 /
    // 4 = 160.
    const double scale = std::ldexp(1.0, -static_cast<int>(k + 1));
    EXPECT_NEAR(copy.x, 100 + 200 * scale, 1e-12) << k;
    EXPECT_NEAR(copy.y, 200 - 160 * scale, 1e-12) << k;
    EXPECT_EQ(copy.state, 1u);
  }
  EXPECT_EQ(std::memcmp(&p, &PointGeometryOf(it.p).position, sizeof p), 0);
  EXPECT_EQ(std::memcmp(&m, &PointGeometryOf(it.midpoint).position, sizeof m), 0);
  EXPECT_TRUE(it.image->defined);
  EXPECT_FALSE(it.rule->defined) << "a rule is never drawn";
  // The fifth copy is at x = 100 + 200 / 64 = 103.125 and the first at 150, which gives the left
  // and right bounds in whole pixels.
  EXPECT_EQ(it.image->bounds.left, 103);
  EXPECT_EQ(it.image->bounds.right, 150);
}

TEST_F(IterationsTest, FinalIterationOnlyShowsTheLastOfOneMap) {
  const vmrtest::MidpointIteration it = vmrtest::MakeMidpointIteration({256, 0}, {0, 0}, 3, kIterateFinalOnly);
  ASSERT_NE(it.image, nullptr);
  // All three steps are stored although only the last is shown. P starts at 256 and its midpoint
  // at 128, so the stored copies are 64, 32 and 16, and clearing the option brings the first two
  // into view.
  EXPECT_EQ(IteratedImageOf(it.image).written, 3u);
  EXPECT_EQ(Xs(it.image), std::vector<double>{16});
  SetIterationOption(it.rule, 0, IterationOptionKind::kFinalOnly);
  EXPECT_EQ(Xs(it.image), (std::vector<double>{64, 32, 16}));
}

// Two maps, P -> midpoint(P, Q) and P -> midpoint(P, R), with Q at 0 and R at 1024 on a line and P at 512:
// the image of the first map's midpoint A records A(P) at each node of the tree, in pre-order.
TEST_F(IterationsTest, TwoMapsStoreTheirTreeInPreOrderAndFinalOnlyShowsTheLeaves) {
  GObj* p = MakeFreePoint(512, 0);
  GObj* q = MakeFreePoint(0, 0);
  GObj* r = MakeFreePoint(1024, 0);
  GObj* a = MakeConstruction(Method::kMidpoint, {MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser)});
  GObj* b = MakeConstruction(Method::kMidpoint, {MakeConstruction(Method::kSegment, {p, r}, kHiddenByUser)});
  // The pre-images come first, then one group of images for each map: P goes to A under the first
  // map and to B under the second. With d pre-images and b maps the list holds (b + 1) x d
  // entries, here 3.
  GObj* mapping[] = {p, a, b};
  uint32_t outcome = 0;
  GObj* rule = CreateIterationRule(1, 2, mapping, nullptr, 2, 0, 0, &outcome);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(outcome, kIteratedPoints);
  GObj* image = IteratedImageOfSource(rule, a);
  ASSERT_NE(image, nullptr);
  // Nodes (1), (1,1), (1,2), (2), (2,1), (2,2): P is 256, 128, 640, 768, 384, 896 there.
  EXPECT_EQ(Xs(image), (std::vector<double>{128, 64, 320, 384, 192, 448}));
  SetIterationOption(rule, 1, IterationOptionKind::kFinalOnly);
  // The two nodes of depth 1, with 128 and 384, drop out. The four leaves keep the order they had
  // in the full walk.
  EXPECT_EQ(Xs(image), (std::vector<double>{64, 320, 192, 448}));
  SetIterationOption(rule, 3, IterationOptionKind::kDepth);
  EXPECT_EQ(Snapshots(image).size(), 8u) << "the leaves of depth 3";
  // The first leaf is (1,1,1), where P has gone 256, 128, 64 and A(P) is 32. The last is (2,2,2),
  // where P has gone 768, 896, 960 and A(P) is 480.
  EXPECT_EQ(Xs(image).front(), 32);
  EXPECT_EQ(Xs(image).back(), 480);
  EXPECT_EQ(At(p).x, 512);
}

TEST_F(IterationsTest, ASwapAlternatesExactly) {
  GObj* a = MakeFreePoint(10.25, 20.5);
  GObj* b = MakeFreePoint(300.75, -40.125);
  GObj* segment = MakeConstruction(Method::kSegment, {a, b});
  // Two pre-images and one map: A goes to B and B goes to A. Both new places have to be taken from
  // the old state; if A moved before B had read it, the two ends would fall together and the
  // segment would collapse.
  GObj* mapping[] = {a, b, b, a};
  GObj* rule = CreateIterationRule(2, 1, mapping, nullptr, 4, 0, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* image = IteratedImageOfSource(rule, segment);
  ASSERT_NE(image, nullptr);
  const std::vector<const uint8_t*> records = Snapshots(image);
  ASSERT_EQ(records.size(), 4u);
  for (size_t k = 0; k < records.size(); ++k) {
    const StraightRecord s = ReadStraightCopy(image, records[k], nullptr);
    // Index 0 is the state after one swap, so even records start at B and odd ones at A. A swap
    // only passes coordinates on, so they are compared without a tolerance.
    const PointD start = k % 2 == 0 ? At(b) : At(a);
    EXPECT_EQ(s.ax, start.x) << k;
    EXPECT_EQ(s.ay, start.y) << k;
  }
  EXPECT_EQ(At(a).x, 10.25);
  EXPECT_EQ(At(b).x, 300.75);
}

// A value of the class calculations use, answering the double its class part holds.
class DepthValueTest : public IterationsTest {
 protected:
  static int ValueOf(const GObj* object, double* out) {
    // The double sits in the bytes behind the GObj. Copying it with memcpy asks nothing of their
    // alignment or declared type.
    std::memcpy(out, ClassPartOf(object), sizeof *out);
    return 1;
  }
  static GObjClass ValueRow() {
    // Starts from the installed calculation row, so everything but the size and the value
    // operation stays as it is. The size has to include the double, because Value writes it behind
    // the object header.
    GObjClass row = GObjClassOf(ObjClass::kCalculation);
    row.ObjectSize = sizeof(GObj) + sizeof(double);
    row.ObjectValue = ValueOf;
    return row;
  }
  GObj* Value(double v) {
    GObj* value = sketch_.Add(ObjClass::kCalculation, Method::kCalculation, Genus::kParameter);
    std::memcpy(ClassPartOf(value), &v, sizeof v);
    return value;
  }
  // The base class is constructed first, so the calculation row that ValueRow copies is already
  // installed when this member is made.
  GObjClassRowInstaller values_{ObjClass::kCalculation, ValueRow()};
};

TEST_F(DepthValueTest, ADepthValueSetsTheDepthAndANegativeOneLeavesTheImagesEmpty) {
  // Neither a negative number nor NaN has a defined conversion to an unsigned integer in C++, so
  // both must be dealt with before any cast; each gives depth 0. A fraction is cut off and not
  // rounded, so 7.9 gives 7.
  EXPECT_EQ(IterationDepthFromValue(Value(-2), 1), 0u);
  EXPECT_EQ(IterationDepthFromValue(Value(7.9), 1), 7u);
  EXPECT_EQ(IterationDepthFromValue(Value(1e9), 1), 100000u);
  // The ceiling depends on the number of maps: 100000 for one map, 20 for two. The image count can
  // still lower it further, as the two-map rule in the first test shows when its 20 becomes 15.
  EXPECT_EQ(IterationDepthFromValue(Value(35), 2), 20u);
  EXPECT_EQ(IterationDepthFromValue(Value(std::nan("")), 1), 0u);

  GObj* p = MakeFreePoint(300, 40);
  GObj* q = MakeFreePoint(100, 200);
  GObj* m = MakeConstruction(Method::kMidpoint, {MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser)});
  GObj* depth = Value(-2);
  GObj* mapping[] = {p, m};
  // With a depth value given, the rule takes the by-value method and the plain depth 3 has no say:
  // the value -2 makes the depth 0. The image object is still created, undefined and without
  // snapshots, so that it can fill up when the value changes.
  GObj* rule = CreateIterationRule(1, 1, mapping, depth, 3, 0, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->constraintIndex, Method::kIterationRuleByValue);
  GObj* image = IteratedImageOfSource(rule, m);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(IterationRuleOf(rule).depth, 0u);
  EXPECT_FALSE(image->defined);
  EXPECT_TRUE(Snapshots(image).empty());

  const double four = 4;
  // The value is changed behind the engine's back, so the rule learns of it only through the
  // recompute of the value's dependents.
  std::memcpy(ClassPartOf(depth), &four, sizeof four);
  RecomputeDependents(depth);
  EXPECT_EQ(IterationRuleOf(rule).depth, 4u);
  EXPECT_TRUE(image->defined);
  EXPECT_EQ(Snapshots(image).size(), 4u);
}

TEST_F(IterationsTest, RandomRelocationRepeatsForASeedAndKeepsTheEngineSeed) {
  GObj* p = MakeFreePoint(0, 0);
  GObj* q = MakeFreePoint(400, 100);
  GObj* segment = MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser);
  GObj* on = MakeConstruction(Method::kPointOnPath, {segment});
  ASSERT_NE(on, nullptr);
  // The place on the path is the point's stored parameter, so the point is computed again after
  // the parameter is set and before the rule starts from it.
  StoreDataDouble(on, 0.25);
  RecomputeGObj(on, nullptr, 0);
  GObj* mapping[] = {p, on};
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 6, kIterateRandomRelocation, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* image = IteratedImageOfSource(rule, on);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(IterationRuleOf(rule).relocationBuffer, nullptr);
  const std::vector<double> first = Xs(image);
  const PointD at = At(on);
  // The relocation has to repeat from the rule's own seed. A recompute that drew from the engine's
  // random sequence would change the picture at every drag and would shift this seed as well.
  const uint32_t seed = RandomSeed();
  RecomputeDependents(p);
  EXPECT_EQ(Xs(image), first);
  EXPECT_EQ(RandomSeed(), seed);
  EXPECT_EQ(std::memcmp(&at, &PointGeometryOf(on).position, sizeof at), 0) << "the point is back at its place";

  Select(image);
  // The first argument picks the action: 2 draws a new seed, while 0, used in the next test,
  // changes the depth by the second argument.
  EXPECT_EQ(AdjustSelectedIterations(2, 0), 1) << "a new seed";
  EXPECT_NE(Xs(image), first);
}

TEST_F(IterationsTest, TheSelectionsIterationsDeepenAndShallowWithinTheirLimits) {
  const vmrtest::MidpointIteration it = vmrtest::MakeMidpointIteration({300, 40}, {100, 200}, 2);
  ASSERT_NE(it.image, nullptr);
  Select(it.image);
  // Only the image is selected; the rule behind it is found through the image. The midpoint is a
  // source and not an image, so asking it for a depth change below answers 0.
  EXPECT_EQ(CollectSelectedIterations(), std::vector<GObj*>{it.rule});
  EXPECT_EQ(SelectionHasIterationRule(0), 1);
  EXPECT_EQ(CanChangeIterationDepth(it.image, 1), 1);
  EXPECT_EQ(CanChangeIterationDepth(it.image, -1), 1);
  EXPECT_EQ(CanChangeIterationDepth(it.midpoint, 1), 0);
  EXPECT_EQ(IterationMapCount(it.rule), 1);

  // The command deepens by one step, from 2 to 3. The two calls with -1 then bring the depth to 1,
  // the lowest that shallowing allows, and a third call changes nothing and returns 0.
  EXPECT_EQ(IterationDepthCommand(0), kResultOk);
  EXPECT_EQ(IterationRuleOf(it.rule).depth, 3u);
  EXPECT_EQ(Snapshots(it.image).size(), 3u);
  EXPECT_EQ(AdjustSelectedIterations(0, -1), 1);
  EXPECT_EQ(AdjustSelectedIterations(0, -1), 1);
  EXPECT_EQ(IterationRuleOf(it.rule).depth, 1u);
  EXPECT_EQ(CanChangeIterationDepth(it.image, -1), 0);
  EXPECT_EQ(AdjustSelectedIterations(0, -1), 0) << "a depth stays above 0";
  EXPECT_EQ(Snapshots(it.image).size(), 1u);

  EngineDefaults limited = EngineDefaultsRecord();
  // The rule is at depth 1 with one map, so it has one image. Another step would make two, past
  // this limit, and deepening is refused. The installer is local, so the limit holds until the end
  // of the test.
  limited.preferences.maxIterationSamples = 1;
  EngineDefaultsInstaller limit{limited};
  EXPECT_EQ(CanChangeIterationDepth(it.image, 1), 0);
  EXPECT_EQ(AdjustSelectedIterations(0, 1), 0);
}

TEST_F(IterationsTest, DeferredOptionsRegenerateOnceAtTheEnd) {
  const vmrtest::MidpointIteration it = vmrtest::MakeMidpointIteration({300, 40}, {100, 200}, 2);
  ASSERT_NE(it.rule, nullptr);
  // Regenerating moves the midpoint and raises its change stamp, so an equal stamp shows that no
  // images were made in between, and a larger one that they were.
  const uint32_t stamp = it.midpoint->changeStamp;
  SetIterationOption(it.rule, 0, IterationOptionKind::kBeginDeferral);
  // The result tells whether the setting changed: 1 for the move from 2 to 4, and 0 when 4 is set
  // again, even though the images have not been regenerated yet.
  EXPECT_EQ(SetIterationOption(it.rule, 4, IterationOptionKind::kDepth), 1);
  EXPECT_EQ(SetIterationOption(it.rule, 4, IterationOptionKind::kDepth), 0) << "unchanged";
  EXPECT_EQ(it.midpoint->changeStamp, stamp) << "only noted";
  EXPECT_EQ(SetIterationOption(it.rule, 0, IterationOptionKind::kEndDeferral), 1);
  EXPECT_GT(it.midpoint->changeStamp, stamp);
  EXPECT_EQ(Snapshots(it.image).size(), 4u);
}

// Circles keep no test of their copies against a rectangle: the image's bounds stand for them, and meeting a
// rectangle is overlapping it, as for every other object a selection rectangle gathers.
TEST_F(IterationsTest, AnImageWithoutItsKindsRectangleTestMeetsRectanglesItsBoundsOverlap) {
  GObj* p = MakeFreePoint(300, 200);
  GObj* q = MakeFreePoint(100, 200);
  GObj* m = MakeConstruction(Method::kMidpoint, {MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser)});
  GObj* circle = MakeConstruction(Method::kCircleByCentreAndPoint, {m, q});
  GObj* mapping[] = {p, m};
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 3, kIterateNonPointImagesOnly, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* image = IteratedImageOfSource(rule, circle);
  ASSERT_NE(image, nullptr);
  // This is the premise of the test. If circles gain a rectangle test of their own, the bounds are
  // no longer what decides and another kind has to be used here.
  ASSERT_EQ(SnapshotKindOf(GObjClassOf(ObjClass::kCircle).SnapshotKind).SnapshotMeetsRect, nullptr);
  const Rect16 b = image->bounds;
  ASSERT_LT(b.left, b.right);
  IntersectsRectOp meets = GObjClassOf(ObjClass::kIteratedImage).IntersectsRect;
  // Reaches 5 pixels to either side of the upper left corner, so it overlaps the bounds without
  // containing them. The casts are needed because the sums are int and braces do not narrow
  // silently.
  const Rect16 corner{static_cast<int16_t>(b.left - 5), static_cast<int16_t>(b.top - 5),
                      static_cast<int16_t>(b.left + 5), static_cast<int16_t>(b.top + 5)};
  // Keeps the vertical span of the bounds and starts 10 pixels past their right side, so only the
  // horizontal distance keeps the two apart.
  const Rect16 apart{static_cast<int16_t>(b.right + 10), b.top, static_cast<int16_t>(b.right + 20), b.bottom};
  EXPECT_EQ(meets(&corner, image), 1) << "overlaps the bounds without holding them";
  EXPECT_EQ(meets(&apart, image), 0);
}

TEST_F(IterationsTest, ATerminalPointStandsWhereTheLastStepLeftItsSource) {
  const vmrtest::MidpointIteration it = vmrtest::MakeMidpointIteration({256, 0}, {0, 0}, 3);
  ASSERT_NE(it.image, nullptr);
  GObj* terminal = MakeConstruction(Method::kTerminalPoint, {it.image});
  ASSERT_NE(terminal, nullptr);
  EXPECT_TRUE(terminal->defined);
  // The source midpoint starts at 128 and three steps take it to 64, 32 and 16, so the terminal
  // point agrees with the last snapshot.
  EXPECT_EQ(At(terminal).x, 16);
}

TEST_F(IterationsTest, AMappingWhosePreimagesDependOnEachOtherMakesNoRule) {
  GObj* p = MakeFreePoint(0, 0);
  GObj* q = MakeFreePoint(100, 0);
  GObj* m = MakeConstruction(Method::kMidpoint, {MakeConstruction(Method::kSegment, {p, q})});
  // The pre-images are P and M, but M is built on P through the segment. Moving P would move M
  // too, so the two cannot be placed independently, and M is reported as the offending one.
  GObj* mapping[] = {p, m, m, p};
  std::vector<GObj*> collected;
  GObj* offending = nullptr;
  EXPECT_FALSE(DependentsOfChain(mapping, 2, &collected, &offending));
  EXPECT_EQ(offending, m);
  EXPECT_EQ(CreateIterationRule(2, 1, mapping, nullptr, 3, 0, 0, nullptr), nullptr);
  GObj* lone = MakeFreePoint(50, 50);
  // A point that goes to itself and has nothing built on it leaves no object to make images of.
  GObj* unmoved[] = {lone, lone};
  EXPECT_EQ(CreateIterationRule(1, 1, unmoved, nullptr, 3, 0, 0, nullptr), nullptr) << "nothing to iterate";
}

// The stored record, read into a rule P -> M whose chain is [segment, M] (four parents).
class RuleRecordTest : public IterationsTest {
 protected:
  std::vector<uint8_t> Body(uint16_t d, uint16_t b, uint32_t depth, uint32_t size = kIterationRuleRecordSize) {
    // The writer fills a whole record, so the buffer is never smaller than that, whatever size is
    // asked for. The resize afterwards cuts the end off or adds zero bytes, which gives the short
    // and long bodies.
    std::vector<uint8_t> body(std::max(size, kIterationRuleRecordSize));
    PutIterationRuleRecord(body.data(), {d, b, depth, 1, 0, 0x12345678});
    body.resize(size);
    return body;
  }
  // Takes the body by value, so the cases stay unchanged and the context's pointers remain valid
  // through the call. The result is read into the fixture's own rule, which keeps what earlier
  // reads in the same test left in it.
  ResultCode Read(std::vector<uint8_t> body) {
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.formatVersion = 5;
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, it_.rule};
    return FlattenIterationRuleData(&c);
  }
  vmrtest::MidpointIteration it_ = vmrtest::MakeMidpointIteration({300, 40}, {100, 200}, 3);
};

TEST_F(RuleRecordTest, HostileCountsAndShortBodiesAreDamage) {
  ASSERT_NE(it_.rule, nullptr);
  uint32_t parents = 0;
  ListCount(it_.rule->parents, &parents);
  ASSERT_EQ(parents, 4u);
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    ResultCode result;
  };
  // The mapping needs (b + 1) x d parents out of the four: d = 3 with one map needs 6, and four
  // maps on one pre-image need 5. Zero counts would pass that check, since they need only 0 or 1,
  // so they have to be refused separately.
  const Case cases[] = {
      {"d = 3 on four parents", Body(3, 1, 5), kFlattenRecordDamaged},
      {"no pre-image", Body(0, 1, 5), kFlattenRecordDamaged},
      {"no map", Body(1, 0, 5), kFlattenRecordDamaged},
      {"(b + 1) x d past the parents", Body(1, 4, 5), kFlattenRecordDamaged},
      {"23 bytes", Body(1, 1, 5, 23), kFlattenRecordDamaged},
      {"25 bytes", Body(1, 1, 6, 25), kResultRecordLong},
      {"fits", Body(1, 1, 7), kResultOk},
  };
  // The order matters, because all the cases read into one rule. The fitting record comes last and
  // alone carries depth 7, so the expectations after the loop show that its settings are the ones
  // in force.
  for (const Case& c : cases) EXPECT_EQ(Read(c.body), c.result) << c.what;
  EXPECT_EQ(IterationRuleOf(it_.rule).depth, 7u);
  EXPECT_EQ(IterationRuleOf(it_.rule).finalIterationOnly, 1u);
  EXPECT_EQ(IterationRuleOf(it_.rule).randomSeed, 0x12345678u);
  RecomputeDependents(it_.p);
  EXPECT_EQ(Snapshots(it_.image).size(), 1u) << "final iteration only";

  // A rule whose depth a value gives needs a value in its first slot, not the point P.
  it_.rule->constraintIndex = Method::kIterationRuleByValue;
  EXPECT_EQ(Read(Body(1, 1, 5)), kFlattenRecordDamaged);
  // Put back so that the checks below see a rule with a plain depth, whose first slot is the point
  // P.
  it_.rule->constraintIndex = Method::kIterationRule;

  // The slots ask for points in the mapping and any object in the chain.
  const GenusIndex expected[] = {Genus::kPoint, Genus::kPoint, Genus::kObject, Genus::kObject};
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(ExpectedIterationParentGenus(it_.rule, slot), expected[slot]) << slot;

  // A point may only take the state of a point: the segment in the image slot does not fit.
  GObj* segment = it_.segment;
  ListRemove(it_.midpoint->children, it_.rule->handle, 0);
  ListHeapFree(&it_.rule->parents);
  // The parents become P, segment, segment, midpoint. The count is still four, so the counts in
  // the record fit, and only the segment in slot 1, where the image of P belongs, can cause the
  // refusal. Each link is entered on both sides, in the rule's parents and in the parent's
  // children.
  for (GObj* o : {it_.p, segment, segment, it_.midpoint}) {
    ListHeapAppend(&it_.rule->parents, o->handle);
    ListHeapAppend(&o->children, it_.rule->handle);
  }
  EXPECT_EQ(Read(Body(1, 1, 5)), kFlattenRecordDamaged);
}

TEST_F(RuleRecordTest, TheRecordRoundTripsAndAnOlderDepthReads) {
  ASSERT_NE(it_.rule, nullptr);
  uint8_t out[kIterationRuleRecordSize] = {};
  FlattenContext w{};
  w.mode = kFlattenTransfer;
  w.advance = 1;
  // The reverse of Read: the object is the source and the buffer the target, and the size given
  // with the target is that of one whole record.
  w.source = {kFlattenSideObject, 0, nullptr, nullptr, it_.rule};
  w.target = {kFlattenSideFileRecord, sizeof out, out, out, nullptr};
  ASSERT_EQ(FlattenIterationRuleData(&w), kResultOk);
  IterationRuleSettings s{};
  ASSERT_EQ(ParseIterationRuleRecord(out, sizeof out, &s), kResultOk);
  EXPECT_EQ(s.preimageCount, 1);
  EXPECT_EQ(s.mapCount, 1);
  EXPECT_EQ(s.depth, 3u);
  EXPECT_EQ(s.randomSeed, IterationRuleOf(it_.rule).randomSeed);
  // The depth field is 0 here and the first byte holds 9. For such a record the reader takes the
  // depth from that byte.
  std::vector<uint8_t> older = Body(1, 1, 0);
  older[0] = 9;
  EXPECT_EQ(Read(older), kResultOk);
  EXPECT_EQ(IterationRuleOf(it_.rule).depth, 9u);
}

TEST_F(IterationsTest, ImagesOfKindsAFormatCannotHoldAreNotWritten) {
  const vmrtest::MidpointIteration it = vmrtest::MakeMidpointIteration({300, 40}, {100, 200}, 2);
  ASSERT_NE(it.image, nullptr);
  FlattenContext c{};
  c.settings.formatVersion = 1;
  WriteExtraRecordsOp hook = GObjClassOf(ObjClass::kIteratedImage).WriteExtraRecords;
  EXPECT_EQ(hook(&c, it.image, 0), kResultOk) << "points go into every format";
  GObj* plot = sketch_.Add(ObjClass::kPlot, Method::kFunctionPlot, Genus::kFunctionPlot);
  GObj* plotImage =
      sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {plot, it.rule});
  // The image is of a plot because the plot is its first parent. The same hook accepts it once the
  // format version is 5, so the refusal comes from the kind and the format together, not from the
  // image itself.
  EXPECT_EQ(hook(&c, plotImage, 0), 13);
  c.settings.formatVersion = 5;
  EXPECT_EQ(hook(&c, plotImage, 0), kResultOk);
}

}  // namespace iterations_test
