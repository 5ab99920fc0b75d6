// An Animate button's stored targets: their records from the motions animating a selection would start,
// back into those motions, across the older one-word format, after a parameter's unit kind changed, and
// described in a sentence.
#include "motion/animate_targets.h"
#include "motion/animation_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calc/measurement_object.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/parameter_animation.h"
#include "motion/parameter_commands.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fake_clock.h"
#include "text/labels/labels.h"
#include "text/sentences/text_templates.h"
#include "text/text_services.h"

namespace vmrtest {
namespace animate_targets_test {

using namespace AnimateTargetFlag;

// The text code's label operations, in force until the sketch and its objects are gone.
struct WithTextServices {
  TextServiceOpsInstaller text{TextServicesRecord()};
};

// The order of the bases matters: bases are built from left to right and destroyed the other way
// round, so the label operations are in place before MotionTest is built and go after it. With the
// bases swapped, objects of the sketch would be freed without them.
class AnimateTargets : private WithTextServices, public MotionTest {
 protected:
  AnimateTargets() { sketch_.sketch()->windowRect = {0, 0, 600, 400}; }
  // The body runs before the bases are torn down, so the lists are freed and the preference is put
  // back while the sketch still stands. An angle unit of 1 means degrees in these tests.
  ~AnimateTargets() override {
    ListHeapFree(&targets_);
    ListHeapFree(&records_);
    CurrentSketch()->preferences.angleUnit = 1;
  }
  GObj* PointOn(GObj* path, double x, double y) {
    GObj* p = Construct(Method::kPointOnPath, {path});
    SetPointPosition(p, x, y, 1, nullptr, 0);
    return p;
  }
  // A parameter of the genus holding the value in the sketch's unit of its kind.
  static GObj* Parameter(GenusIndex genus, double value) {
    // The parameter is made as a plain one and then given its genus. The value is set a second
    // time so that it is taken in the unit of the new genus, and the animation is reset last so
    // that its settings fit that genus too.
    GObj* p = NewParameterWithValue(value);
    if (!p) return nullptr;
    p->genus = genus;
    SetParameterValue(p, value);
    ResetParameterAnimation(p, 2);
    return p;
  }
  // Gives null unless the list holds record i whole. The pointer leads into the list itself, so a
  // write through it changes the record that the animation code reads next.
  AnimateTargetRecord* Record(uint32_t i) const {
    uint32_t count = 0;
    uint32_t* words = ListElements(records_, &count);
    return (i + 1) * kAnimateTargetWords <= count ? reinterpret_cast<AnimateTargetRecord*>(words + 8 * i) : nullptr;
  }
  static AnimateTargetRecord Default() {
    AnimateTargetRecord r{};
    InitAnimateTargetRecord(&r);
    return r;
  }

  FakeClock clock_;
  // Both lists start empty at 0. MotionsToAnimateTargets fills them in step, so record i describes
  // target i; the destructor frees them.
  ListOffset targets_ = 0;
  ListOffset records_ = 0;
};

TEST_F(AnimateTargets, APointOnASegmentBouncesAndTheBuiltMotionsAreFreed) {
  GObj* segment = Construct(Method::kSegment, {Point(100, 100), Point(300, 100)});
  GObj* p = PointOn(segment, 200, 100);
  // Targets are handed over as a chain through chainLink, which a null ends; here it holds one
  // point.
  p->chainLink = nullptr;
  ASSERT_EQ(MotionsToAnimateTargets(p, &targets_, &records_), 1);
  uint32_t count = 0;
  ListCount(targets_, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(ListElementAt(targets_, 0), p->handle);
  const AnimateTargetRecord& r = *Record(0);
  EXPECT_EQ(AnimateDirectionOf(r.flags), AnimateDirection::kBidirectional);
  EXPECT_EQ(r.speed, EncodePackedReal(3));
  // The motions are built only to read their settings, so none may be left in the sketch.
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);

  char16_t text[kAnimateTargetTextRoom] = {};
  // Targets are counted from 1 here, while Record counts from 0. Asking for target 2 of one gives
  // a length of 0 further down.
  const int length = DescribeAnimateTarget(1, text, targets_, records_);
  EXPECT_EQ(std::u16string(text, length), u"Point " + PlainLabelOf(p, kLabelAutomatic) +
                                              u" bidirectionally along segment " +
                                              PlainLabelOf(segment, kLabelAutomatic) + u" at medium speed.");
  // A long label stops the sentence at 99 characters.
  const std::u16string longLabel(200, u'x');
  SetGivenLabel(p, longLabel.c_str(), 0);
  EXPECT_EQ(DescribeAnimateTarget(1, text, targets_, records_), 99);
  EXPECT_EQ(DescribeAnimateTarget(2, text, targets_, records_), 0);
}

TEST_F(AnimateTargets, RecordsShapeTheMotionsAPressStarts) {
  GObj* segment = Construct(Method::kSegment, {Point(100, 100), Point(300, 100)});
  GObj* p = PointOn(segment, 200, 100);
  p->chainLink = nullptr;

  // Direction 3: a random-path motion on the same segment.
  MotionRecord* built = BuildTargetMotions(p);
  ASSERT_NE(built, nullptr);
  AnimateTargetRecord random = Default();
  random.flags = AnimateDirection::kRandom << kDirectionShift;
  // The record reshapes the built motion in place: its kind changes from a path motion to a random
  // one, while its path stays the same segment.
  ApplyTargetRecord(built, random);
  EXPECT_EQ(built->kind, MotionKindIndex::kRandomPathMotion);
  EXPECT_EQ(MotionPathOf(built), segment);
  // These motions are never started, so the test frees each of them itself before building the
  // next.
  FreeBuiltMotions(built);

  // Bit 30: the path motion as it was built.
  built = BuildTargetMotions(p);
  const int32_t mode = PathMotionMode(built);
  AnimateTargetRecord kept = Default();
  // The two flags conflict on purpose. Once only would change the mode, as the last case shows,
  // but kKeepAsBuilt wins and the mode stays.
  kept.flags = kKeepAsBuilt | kOnceOnly;
  ApplyTargetRecord(built, kept);
  EXPECT_EQ(built->kind, MotionKindIndex::kPathMotion);
  EXPECT_EQ(PathMotionMode(built), mode);
  FreeBuiltMotions(built);

  // Once only, forward: a path motion that stops at the end.
  built = BuildTargetMotions(p);
  AnimateTargetRecord once = Default();
  once.flags = kOnceOnly;
  ApplyTargetRecord(built, once);
  EXPECT_EQ(PathMotionMode(built), kMotionOnce);
  FreeBuiltMotions(built);
}

TEST_F(AnimateTargets, AnAngleParametersRecordGivesItsDomainInDegrees) {
  CurrentSketch()->preferences.angleUnit = 1;
  GObj* a = Parameter(Genus::kAngleParameter, 10);
  ASSERT_EQ(a->genus, Genus::kAngleParameter);
  AnimateTargetRecord r = Default();
  r.flags = kUnitAngle | (AnimateDirection::kForward << kDirectionShift);
  r.minimum = EncodePackedReal(0);
  // The record holds its domain in radians whatever the sketch's unit, while the parameter's value
  // below is read in degrees: a maximum of pi / 2 comes out as 90.
  r.maximum = EncodePackedReal(kPi / 2);
  r.duration = EncodePackedReal(1);
  r.speed = EncodePackedReal(45);
  // Started from its record, the animation keeps to [0, 90] degrees, wrapping at 90.
  MotionRecord* motion = MakeMotion(a, nullptr, 0, 1, MotionKindIndex::kParameterAnimation);
  // The record is applied before the motion starts, so that the motion runs in the record's domain
  // from its first step.
  ApplyTargetRecord(motion, r);
  ASSERT_EQ(StartMotion(nullptr, motion, nullptr), kResultOk);
  double highest = 0, lowest = 1e9;
  // The fake clock moves 33 at a time, 3960 in all, so the run does not depend on real time. Both
  // extremes are taken after each step: passing 80 shows that the value climbs, and staying within
  // 0 and 90 shows that it wraps.
  for (int i = 0; i < 120; ++i) {
    clock_.Advance(33);
    StepMotions();
    highest = std::max(highest, MeasurementPartOf(a)->value);
    lowest = std::min(lowest, MeasurementPartOf(a)->value);
  }
  EXPECT_GT(highest, 80);
  EXPECT_LE(highest, 90 + 1e-9);
  EXPECT_GE(lowest, 0);
  StopMotions(0);
}

TEST_F(AnimateTargets, ARecordFollowsAParameterThatBecameAnAngle) {
  GObj* t = Parameter(Genus::kParameter, 1);
  t->chainLink = nullptr;
  ASSERT_EQ(MotionsToAnimateTargets(t, &targets_, &records_), 1);
  AnimateTargetRecord* r = Record(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->flags & kUnitKindMask, 0u);
  EXPECT_EQ(AnimateDirectionOf(r->flags), AnimateDirection::kBidirectional);
  // This bit serves as a mark. If the sync rewrote a record whose unit kind has not changed, the
  // bit would be gone.
  r->flags |= kOnceOnly;

  // The same kind: left alone.
  SyncAnimateTargetUnits(targets_, records_);
  EXPECT_TRUE(r->flags & kOnceOnly);

  t->genus = Genus::kAngleParameter;
  SetParameterValue(t, 30);
  ResetParameterAnimation(t, 2);
  SyncAnimateTargetUnits(targets_, records_);
  // The kind of unit in the record no longer matches the parameter, so the record is made anew
  // from the parameter's present animation: forward, and up to 2 * pi, a full turn in radians.
  EXPECT_EQ(r->flags & kUnitKindMask, kUnitAngle);
  EXPECT_EQ(AnimateDirectionOf(r->flags), AnimateDirection::kForward);
  EXPECT_NEAR(DecodePackedReal(r->maximum), 2 * kPi, 1e-5);
  // Forward once only stays once only.
  r->flags |= kOnceOnly;
  t->genus = Genus::kParameter;
  SetParameterAnimation(kParameterBidirectional, t, 1, 0, 10, 1, 1, 1);
  SyncAnimateTargetUnits(targets_, records_);
  EXPECT_EQ(AnimateDirectionOf(r->flags), AnimateDirection::kBidirectional);
  // The return to a plain parameter changes the unit kind again, and the once-only bit set above
  // does not outlive the change to both directions.
  EXPECT_FALSE(r->flags & kOnceOnly);
}

TEST_F(AnimateTargets, OlderRecordsConvertBothWays) {
  // An old record is one word, with the flags in its top four bits and the index of a speed preset
  // below. 0x30000003 thus gives flags 0x30000000 and preset 3, a speed of 400. Index 9 reads as
  // that same preset, so it goes back as 3.
  const struct {
    uint32_t old;
    double speed;
    uint32_t back;
  } kCases[] = {
      {0x00000000, 1, 0x00000000},   {0x80000001, 3, 0x80000001},   {0x20000002, 5, 0x20000002},
      {0x30000003, 400, 0x30000003}, {0x10000009, 400, 0x10000003},  // an index past the table reads its last preset
  };
  ListOffset old = 0;
  for (const auto& c : kCases) ASSERT_TRUE(ListHeapAppend(&old, c.old));
  ASSERT_EQ(ConvertOldTargetRecords(old, &records_), 1);
  ListHeapFree(&old);
  for (uint32_t i = 0; i < std::size(kCases); ++i) {
    const AnimateTargetRecord& r = *Record(i);
    EXPECT_EQ(r.flags, kCases[i].old & 0xF0000000) << i;
    EXPECT_EQ(DecodePackedReal(r.speed), kCases[i].speed) << i;
    EXPECT_NEAR(DecodePackedReal(r.duration), 0.01, 1e-6) << i;
    EXPECT_EQ(DecodePackedReal(r.maximum), 100) << i;
  }
  // Speeds between presets go to the nearest, ties to the lower.
  Record(0)->speed = EncodePackedReal(2);
  Record(1)->speed = EncodePackedReal(4.2);
  ASSERT_EQ(ToOldTargetRecords(records_, &old), 1);
  const uint32_t expected[] = {0x00000000, 0x80000002, 0x20000002, 0x30000003, 0x10000003};
  for (uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(ListElementAt(old, i), expected[i]) << i;
  ListHeapFree(&old);

  EXPECT_EQ(SpeedPresetIndex(EncodePackedReal(1)), 0);
  EXPECT_EQ(SpeedPresetIndex(EncodePackedReal(5)), 2);
  // Distance does not decide here: 6 is far nearer to 5 than to 400, yet it gets the last index.
  EXPECT_EQ(SpeedPresetIndex(EncodePackedReal(6)), 3);
}

TEST_F(AnimateTargets, ThePageShowsATargetsFieldsAndWritesThemBackOrdered) {
  namespace Field = AnimationPageField;
  CurrentSketch()->preferences.angleUnit = 1;
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(200, 200), Point(260, 200)});
  GObj* p = PointOn(circle, 200, 140);
  GObj* a = Parameter(Genus::kAngleParameter, 10);
  // The chain holds two targets, the point and then the angle parameter, so record 0 is the
  // point's and record 1 the parameter's.
  p->chainLink = a;
  a->chainLink = nullptr;
  ASSERT_EQ(MotionsToAnimateTargets(p, &targets_, &records_), 1);
  AnimationPage page{targets_, records_, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  // The point on the circle: a clockwise list, the speeds and once only.
  EXPECT_EQ(ApplyAnimationPageChanges(&page), 1);
  EXPECT_EQ(page.fieldStates,
            Field::kDirectionList | Field::kClockwiseList | Field::kSpeedPresets | Field::kOnceOnlyBox);
  EXPECT_EQ(page.speedPreset, 1);
  page.speedPreset = 3;
  page.customSpeed = 2;
  EXPECT_EQ(ApplyAnimationPageChanges(&page), 1) << "the custom speed box comes";
  EXPECT_TRUE(page.fieldStates & Field::kCustomSpeedBox);
  // The custom speed on the page is 2 and the record holds 6, three times as much.
  EXPECT_EQ(DecodePackedReal(Record(0)->speed), 6);
  EXPECT_TRUE(Record(0)->flags & kCustomSpeed);
  EXPECT_EQ(ApplyAnimationPageChanges(&page), 0) << "nothing new to show";

  // The angle parameter: its domain in degrees, written back ordered and in radians.
  page.target = 2;
  EXPECT_EQ(ApplyAnimationPageChanges(&page), 1);
  EXPECT_EQ(page.fieldStates, Field::kDirectionList | Field::kContinuity | Field::kDomainEnds | Field::kOnceOnlyBox);
  EXPECT_NEAR(page.maximum, 360, 1e-3);
  // The ends are given the wrong way round, the amount is negative and the duration zero. The
  // record gets 45 and 90 degrees in order as pi / 4 and pi / 2, the amount as a positive pi / 6,
  // and a duration of 1.
  page.minimum = 90;
  page.maximum = 45;
  page.amount = -30;
  page.duration = 0;
  ApplyAnimationPageChanges(&page);
  EXPECT_NEAR(DecodePackedReal(Record(1)->minimum), kPi / 4, 1e-6);
  EXPECT_NEAR(DecodePackedReal(Record(1)->maximum), kPi / 2, 1e-6);
  EXPECT_NEAR(DecodePackedReal(Record(1)->speed), kPi / 6, 1e-6);
  EXPECT_EQ(DecodePackedReal(Record(1)->duration), 1);
  EXPECT_NEAR(ToPageUnits(&page, kPi), 180, 1e-9);
  EXPECT_NEAR(FromPageUnits(&page, 180), kPi, 1e-9);
  // Random: the domain only; once only then drops nothing a parameter shows.
  page.direction = AnimateDirection::kRandom;
  EXPECT_EQ(ApplyAnimationPageChanges(&page), 1);
  EXPECT_EQ(page.fieldStates, Field::kDirectionList | Field::kDomainEnds | Field::kOnceOnlyBox);
}

TEST_F(AnimateTargets, ACircleThatStandsForAWiderGenusOfACustomToolReadsForwardAndBackward) {
  namespace Field = AnimationPageField;
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(200, 200), Point(260, 200)});
  GObj* p = PointOn(circle, 200, 140);
  p->chainLink = nullptr;
  ASSERT_EQ(MotionsToAnimateTargets(p, &targets_, &records_), 1);
  AnimationPage page{targets_, records_, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Sketch* sketch = CurrentSketch();
  const struct {
    const char* what;
    GenusIndex standsFor;
    bool clockwise;
  } cases[] = {
      {"a circle given as a circle", Genus::kCircle, true},
      {"a circle given as a curve, a circle or an arc", Genus::kCircularCurve, false},
      {"a circle given as a path of a plot's genus", Genus::kParametricPlot, true},
  };
  for (const auto& c : cases) {
    // The pair lives for one round only, and the sketch holds a bare pointer to it. That pointer
    // is cleared before the round ends, or the sketch would be left pointing at a dead object.
    PendingPair pair{circle, c.standsFor};
    sketch->pendingPairs = &pair;
    sketch->pendingCount = 1;
    // The group is the index of the object's pair in the sketch's pending pairs; -1 means that it
    // has none.
    circle->pendingGroup = 0;
    // The list of clockwise directions goes only in the case where the circle might as well be an
    // arc.
    EXPECT_EQ((TargetFieldStates(&page) & Field::kClockwiseList) != 0, c.clockwise) << c.what;
    sketch->pendingPairs = nullptr;
    sketch->pendingCount = 0;
    circle->pendingGroup = -1;
  }
  EXPECT_TRUE(TargetFieldStates(&page) & Field::kClockwiseList) << "outside a custom tool a circle turns";
}

}  // namespace animate_targets_test
}  // namespace vmrtest
