// The six motion kinds stepped on a fake clock: points along paths, free points near the window's edges,
// random jumps, the breathing unit length, travel to a destination and parameters keeping their speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/measurement_object.h"
#include "calc/units.h"
#include "foundation/host_services.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_slots.h"
#include "kinds/kind_support.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/motion_commands.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/parameter_animation.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fake_clock.h"

namespace vmrtest {
namespace motion_kinds_test {

// Live preferences with a motion speed of 1: a user speed of 1 is stored as 3 sketch units a tick.
PreferencesRecord UnitMotionSpeed() {
  // A copy is changed, so the live preferences stay as they are until the caller installs the
  // result.
  PreferencesRecord preferences = LivePreferences();
  preferences.motionSpeed = 1;
  return preferences;
}

// Adds to the base fixture what makes a run repeatable: a fixed window, a fixed random seed, a
// clock that moves only when told and a known motion speed. The destructor and the members put the
// seed and the preferences back.
class MotionKinds : public MotionTest {
 protected:
  MotionKinds() {
    // Points that bounce at the window's edges need a known size; the line test expects x to run
    // from 0 to 600.
    sketch_.sketch()->windowRect = {0, 0, 600, 400};
    SetRandomSeed(12345);
  }
  ~MotionKinds() override {
    // The motions are stopped in the destructor's body, while the clock, the engine and the
    // sketch, which are destroyed after it, still exist.
    StopMotions(0);
    SetRandomSeed(seed_);
  }

  // Starts the motion of the kind; its record.
  MotionRecord* Start(GObj* target, GObj* other, int32_t mode, double speed, uint32_t kind) {
    MotionRecord* record = MakeMotion(target, other, mode, speed, kind);
    EXPECT_EQ(StartMotion(nullptr, record, nullptr), kResultOk);
    return FindMotionOfObject(target);
  }
  // One sketch tick, 33 ms after the last.
  int Tick() {
    // The clock moves before the step, so the very first tick already sees 33 ms gone by.
    clock_.Advance(33);
    return StepMotions();
  }
  GObj* PointOn(GObj* path, double x, double y) {
    // The point is made on the path first and then put at the position, which in these tests is a
    // place on the path itself.
    GObj* p = Construct(Method::kPointOnPath, {path});
    SetPointPosition(p, x, y, 1, nullptr, 0);
    return p;
  }

  // Initialized before the constructor's body sets its own seed, so it holds the earlier one for
  // the destructor to restore.
  uint32_t seed_ = RandomSeed();
  FakeClock clock_;
  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  // Installing preferences returns the ones they replace. Keeping those in a member restores them
  // even when an assertion ends the test early.
  struct Speed {
    Speed() { previous = InstallLivePreferences(UnitMotionSpeed()); }
    ~Speed() { InstallLivePreferences(previous); }
    PreferencesRecord previous;
  } speed_;
};

// Builds the motions of three chained points in one call, starts each and follows them for 400
// ticks, or 1200 units. That is three round trips on the 200-unit segment and just one across the
// 600-unit window, so both ends of each are reached.
TEST_F(MotionKinds, AnimatedPointsRunAlongTheirPaths) {
  GObj* a = Point(100, 100);
  GObj* b = Point(300, 100);
  GObj* segment = Construct(Method::kSegment, {a, b});
  GObj* onSegment = PointOn(segment, 200, 100);
  GObj* centre = Point(400, 250);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {centre, Point(450, 250)});
  GObj* onCircle = PointOn(circle, 450, 250);
  GObj* line = Construct(Method::kLine, {Point(100, 300), Point(200, 300)});
  GObj* onLine = PointOn(line, 300, 300);

  // All links are cleared before the chain is made, which leaves onLine with the null that ends
  // it.
  for (GObj* p : {onSegment, onCircle, onLine}) p->chainLink = nullptr;
  onSegment->chainLink = onCircle;
  onCircle->chainLink = onLine;
  MotionRecord* built = BuildTargetMotions(onSegment);
  int count = 0;
  while (built) {
    // The next record is read first, because the link is reset to kMotionUnlinked before the
    // record is started.
    MotionRecord* next = built->temporaryLink;
    built->temporaryLink = kMotionUnlinked;
    EXPECT_EQ(built->kind, MotionKindIndex::kPathMotion);
    EXPECT_EQ(StartMotion(nullptr, built, nullptr), kResultOk);
    built = next;
    ++count;
  }
  // Stops here if a point got no motion, since the ranges below would then fail for a less obvious
  // reason.
  ASSERT_EQ(count, 3);

  double segmentLow = 1e9, segmentHigh = -1e9, lineLow = 1e9, lineHigh = -1e9, turned = 0;
  // The point starts at (450, 250), directly to the right of the centre, so its first angle is 0.
  double angle = 0;
  for (int tick = 0; tick < 400; ++tick) {
    ASSERT_EQ(Tick(), 1);
    const PointD s = At(onSegment), c = At(onCircle), l = At(onLine);
    segmentLow = std::min(segmentLow, s.x);
    segmentHigh = std::max(segmentHigh, s.x);
    EXPECT_DOUBLE_EQ(s.y, 100);
    lineLow = std::min(lineLow, l.x);
    lineHigh = std::max(lineHigh, l.x);
    EXPECT_NEAR(std::hypot(c.x - 400, c.y - 250), 50, 1e-9);
    const double next = std::atan2(c.y - 250, c.x - 400);
    double delta = next - angle;
    // atan2 jumps by a full turn where the angle passes pi. A tick turns the point by only 3 / 50
    // = 0.06 radians, so a difference beyond pi is that jump and is taken out, letting the turns
    // add up past one circle.
    if (delta > kPi) delta -= 2 * kPi;
    if (delta < -kPi) delta += 2 * kPi;
    turned += delta;
    angle = next;
  }
  // The segment's point bounces between its ends, 3 units a tick.
  EXPECT_GE(segmentLow, 100 - 1e-9);
  EXPECT_LE(segmentHigh, 300 + 1e-9);
  // Positions are seen only every 3 units, so the one nearest an end can fall short of it by up to
  // 3; the 0.01 allows for rounding.
  EXPECT_LT(segmentLow, 103.01);
  EXPECT_GT(segmentHigh, 296.99);
  // The circle's point keeps circling one way: 400 ticks of 3 units go 1200 / 50 radians round.
  EXPECT_NEAR(std::fabs(turned), 1200.0 / 50, 1e-6);
  // The line's point runs across the window and bounces at its edges.
  EXPECT_GE(lineLow, -1e-9);
  EXPECT_LE(lineHigh, 600 + 1e-9);
  EXPECT_LT(lineLow, 3.01);
  EXPECT_GT(lineHigh, 596.99);
}

// The point starts 5 units from the edge and must be more than 25 units further in after 60 ticks.
// Its heading may be random, but the fixed seed makes the path the same in each run.
TEST_F(MotionKinds, AFreePointNearTheLeftEdgeDriftsBackInward) {
  GObj* p = Point(5, 200);
  const double speed = 3;
  Start(p, nullptr, kMotionBounce, speed, MotionKindIndex::kFreeMotion);
  PointD last = At(p);
  for (int tick = 0; tick < 60; ++tick) {
    Tick();
    const PointD now = At(p);
    // The heading moves it by the speed; the push adds at most the speed again.
    EXPECT_LE(std::hypot(now.x - last.x, now.y - last.y), 2 * speed + 1e-9);
    last = now;
  }
  EXPECT_GT(At(p).x, 30);
}

// 91 ticks make 3003 ms. At speed 1 the first jump comes at 33 ms and the others at least a second
// apart, so a third fits in but a fourth does not; at 200 each of the 91 ticks jumps.
TEST_F(MotionKinds, RandomJumpsComeOnceASecondAtSpeedOneAndEveryTickAt200) {
  const struct {
    double userSpeed;
    int jumps;
  } kCases[] = {{1, 3}, {200, 91}};
  for (const auto& c : kCases) {
    GObj* segment = Construct(Method::kSegment, {Point(100, 100), Point(500, 100)});
    GObj* p = PointOn(segment, 300, 100);
    // MakeMotion takes the stored speed, which is 3 times the user's.
    MotionRecord* record = MakeMotion(p, segment, kMotionWrap, 3 * c.userSpeed, MotionKindIndex::kRandomPathMotion);
    ASSERT_EQ(StartMotion(nullptr, record, nullptr), kResultOk);
    int jumps = 0;
    PointD last = At(p);
    // 91 ticks of 33 ms: a little over three seconds, the first jump on the first tick.
    for (int tick = 0; tick < 91; ++tick) {
      Tick();
      // The segment is horizontal, so a change of x alone shows a jump.
      if (At(p).x != last.x) ++jumps;
      last = At(p);
      EXPECT_GE(last.x, 100);
      EXPECT_LE(last.x, 500);
    }
    EXPECT_EQ(jumps, c.jumps) << c.userSpeed;
    // Ends this case's motion, so that the next case steps only its own.
    StopMotions(0);
  }
}

TEST_F(MotionKinds, TheUnitLengthBreathesWithinItsBounds) {
  // The range is 150 wide. Around 200 it is 200 - 75 = 125 to 200 + 75 = 275; around 50 it would
  // begin at -25, so it is moved up whole to begin at 1 and end at 151.
  const struct { double unit, low, high; } kCases[] = {{50, 1, 151}, {200, 125, 275}};
  for (const auto& c : kCases) {
    GObj* unitPoint = Point(0, 0);
    ASSERT_TRUE(StoreDataDouble(unitPoint, c.unit));
    Start(unitPoint, nullptr, 0, 3, MotionKindIndex::kUnitLengthMotion);
    double low = 1e9, high = -1e9;
    // 200 ticks of 3 are 600 units, two round trips of the 150-wide range, so both bounds are
    // approached.
    for (int tick = 0; tick < 200; ++tick) {
      Tick();
      double unit = 0;
      ASSERT_TRUE(ReadDataDouble(unitPoint, &unit));
      low = std::min(low, unit);
      high = std::max(high, unit);
    }
    EXPECT_GE(low, c.low) << c.unit;
    EXPECT_LE(high, c.high) << c.unit;
    EXPECT_LT(low, c.low + 3.01) << c.unit;
    EXPECT_GT(high, c.high - 3.01) << c.unit;
    StopMotions(0);
  }
}

// At speed 3 the last step is cut to the 1 unit that remains, giving 110 on tick 4. At speed 0 the
// whole distance is covered on tick 1. In both cases the motion ends one tick after the arrival.
TEST_F(MotionKinds, AMoveTravelsToItsDestinationByTicks) {
  const struct {
    double speed;
    double expectedX[5];  // after ticks 1 to 5
    int endsOnTick;
  } kCases[] = {
      {3, {103, 106, 109, 110, 110}, 5},
      {0, {100, 110, 110, 110, 110}, 2},
  };
  for (const auto& c : kCases) {
    GObj* p = Point(100, 100);
    GObj* destination = Point(110, 100);
    Start(p, destination, 0, c.speed, MotionKindIndex::kMoveToMotion);
    int endedOn = 0;
    for (int tick = 1; tick <= 5; ++tick) {
      Tick();
      EXPECT_NEAR(At(p).x, c.expectedX[tick - 1], 1e-9) << c.speed << " tick " << tick;
      // Keeps the first tick after which the point has no motion; 0 would mean that it never
      // ended.
      if (!endedOn && !FindMotionOfObject(p)) endedOn = tick;
    }
    EXPECT_EQ(endedOn, c.endsOnTick) << c.speed;
    StopMotions(0);
  }
}

// A host that remembers what became of the motion controller bar.
class BarHost final : public HostServices {
 public:
  // SetHostServices returns the host it replaces, which the destructor installs again.
  BarHost() : previous_(SetHostServices(this)) {}
  ~BarHost() override { SetHostServices(previous_); }
  void SetMotionBarHidden(int hide) override { hidden = hide; }
  // -1 means that the bar was never set, which keeps "not called" apart from 0, a request to show
  // it.
  int hidden = -1;

 private:
  HostServices* previous_;
};

// Runs the commands as a user would: animate, faster, pause, resume, stop and undo. The point goes
// from 200 to 230 in ten ticks, then to about 233.78 in one faster tick.
TEST_F(MotionKinds, AnimateStartsTheSelectionsMotionsInOneUndoStep) {
  GObj* segment = Construct(Method::kSegment, {Point(100, 100), Point(300, 100)});
  GObj* p = PointOn(segment, 200, 100);
  SelectGObj(p);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kAnimate)(0), kResultOk);
  ASSERT_NE(FindMotionOfObject(p), nullptr);
  ASSERT_NE(sketch_.sketch()->undoPosition, nullptr);
  for (int tick = 0; tick < 10; ++tick) Tick();
  EXPECT_NEAR(At(p).x, 230, 1e-9);
  // Faster: 2^(1/3) times the speed.
  CommandActionAt(CommandActionIndex::kChangeSpeed)(3);
  Tick();
  EXPECT_NEAR(At(p).x, 230 + 3 * std::cbrt(2.0), 1e-9);
  // Pause and resume; stop keeps the point selected.
  CommandActionAt(CommandActionIndex::kPauseMotions)(0);
  Tick();
  // The tick during the pause leaves the point where it was.
  EXPECT_NEAR(At(p).x, 230 + 3 * std::cbrt(2.0), 1e-9);
  CommandActionAt(CommandActionIndex::kPauseMotions)(1);
  CommandActionAt(CommandActionIndex::kStopMotions)(kStopSelectionMotions);
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  EXPECT_EQ(sketch_.sketch()->selectionHead, p);
  // A single undo goes back to 200, past the speed change, the pause and the stop, so none of them
  // left a step of its own to undo first.
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_NEAR(At(p).x, 200, 1e-9);
}

// The same command is run twice with nothing selected. Only the second run, with a slot bound to
// the show-controller kind, reaches the host; neither starts a motion.
TEST_F(MotionKinds, AnimateWithNothingToAnimateShowsTheControllerWhenItHasACommand) {
  BarHost host;
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kAnimate)(0), kResultOk);
  EXPECT_EQ(host.hidden, -1) << "no command shows the controller";
  const int slot = BindCommandSlot(0, 0, kFirstMenuItemId, kShowMotionControllerKind);
  ASSERT_NE(slot, kNoSlot);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kAnimate)(0), kResultOk);
  EXPECT_EQ(host.hidden, 0);
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  // The slots are not part of the fixture, so the binding is released here.
  FreeCommandSlots();
}

class ParameterMotions : public MotionKinds {
 protected:
  // A parameter of the genus holding the value, written in the sketch's unit of its kind.
  GObj* Parameter(GenusIndex genus, double value) {
    // The value goes in as edit tokens, the form in which an expression is typed, and the object's
    // value comes from the recompute at the end. The result is null if the object could not be
    // made, which callers check.
    CalculationSpec spec{};
    EXPECT_EQ(InitExpressionRecord(ExpressionKind::kCalculation, &spec), 1);
    uint16_t tokens[kParameterTokenCapacity];
    int32_t count = 0;
    EXPECT_EQ(NumberToEditTokens(kParameterTokenCapacity, genus, value, tokens, &count), 1);
    // The tokens that came with the record are released before a copy of exactly count tokens
    // takes their place.
    std::free(spec.tokens);
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * count));
    std::memcpy(spec.tokens, tokens, sizeof(uint16_t) * count);
    spec.count = count;
    spec.flags = kCalculationParameter;
    uint16_t status = 0;
    GObj* parameter = NewGObj(kShown, Method::kCalculation, 0, &spec, 0, 1, 0, &status);
    if (parameter) RecomputeGObj(parameter, nullptr, 0);
    return parameter;
  }
  static double Value(const GObj* parameter) { return MeasurementPartOf(parameter)->value; }
};

TEST_F(ParameterMotions, AnAngleParameterKeepsItsSpeedWhenTheAngleUnitChanges) {
  // Set before the parameter is made, because its value is written in the sketch's current unit.
  sketch_.sketch()->preferences.angleUnit = 1;
  GObj* angle = Parameter(Genus::kAngleParameter, 0);
  ASSERT_NE(angle, nullptr);
  ASSERT_EQ(angle->genus, Genus::kAngleParameter);
  // The default: increasing at 45 degrees a second, 0.033 s a tick.
  Start(angle, nullptr, 0, 3, MotionKindIndex::kParameterAnimation);
  Tick();
  Tick();
  EXPECT_NEAR(Value(angle), 2 * 45 * 0.033, 1e-9);
  sketch_.sketch()->preferences.angleUnit = 0;
  // Brings the value into the new unit before the next tick. The third tick then gives 3 * 1.485 =
  // 4.455 degrees, about 0.0778 radians, so the speed is still 45 degrees a second and not 45 of
  // the new unit.
  RecomputeGObj(angle, nullptr, 0);
  Tick();
  EXPECT_NEAR(Value(angle), 3 * 45 * 0.033 * kPi / 180, 1e-9);
}

TEST_F(ParameterMotions, TheSettingsAreStoredInOrder) {
  GObj* p = Parameter(Genus::kParameter, 1);
  ASSERT_NE(p, nullptr);
  // Equal bounds of 5 are read back as the range 4 to 5, and the speed of -2 as 2 with the
  // direction turned from increasing to decreasing.
  SetParameterAnimation(kParameterIncreasing, p, 1, 5, 5, -2, 1, 0);
  ParameterAnimationSettings s{};
  ASSERT_EQ(GetParameterAnimation(p, ParameterUnits::kSketch, &s), 1);
  EXPECT_EQ(s.minimum, 4);
  EXPECT_EQ(s.maximum, 5);
  EXPECT_EQ(s.speed, 2);
  EXPECT_EQ(s.flags & kParameterDirectionMask, kParameterDecreasing);
  EXPECT_EQ(s.step, 1);
}

// Digits stand for themselves and signs are EditToken values, so 1e20 becomes 1 * 10 ^ 20, seven
// tokens. A unit follows the leading number, ahead of the multiplication.
TEST_F(ParameterMotions, ValuesBecomeTokensWithTheUnitBeforeThePowerOfTen) {
  const struct {
    GenusIndex genus;
    double value;
    std::vector<uint16_t> tokens;
  } kCases[] = {
      {Genus::kParameter, 1e20, {1, EditToken::kMultiply, 1, 0, EditToken::kPower, 2, 0}},
      {Genus::kDistanceParameter,
       1e20,
       {1, static_cast<uint16_t>(EditToken::kDistanceUnit + CurrentDistanceUnit()), EditToken::kMultiply, 1, 0,
        EditToken::kPower, 2, 0}},
      {Genus::kParameter, -2.5, {EditToken::kMinus, 2, EditToken::kDecimalPoint, 5}},
      {Genus::kParameter, 1e-7, {1, EditToken::kMultiply, 1, 0, EditToken::kPower, EditToken::kMinus, 7}},
  };
  for (const auto& c : kCases) {
    uint16_t tokens[kParameterTokenCapacity];
    int32_t count = 0;
    ASSERT_EQ(NumberToEditTokens(kParameterTokenCapacity, c.genus, c.value, tokens, &count), 1) << c.value;
    EXPECT_EQ(std::vector<uint16_t>(tokens, tokens + count), c.tokens) << c.value;
  }
  // The capacity must hold the text and 5 more.
  uint16_t small[8];
  int32_t count = 0;
  // Refused although the seven tokens of this value would fit in 8: the margin is asked for before
  // anything is converted.
  EXPECT_EQ(NumberToEditTokens(8, Genus::kParameter, 1e20, small, &count), 0);
  EXPECT_EQ(NumberToEditTokens(10, Genus::kParameter, 1e20, small, &count), 1);
}

TEST_F(ParameterMotions, ADiscreteAnimationAtTheSlowestSpeedJumpsEvery2To31Milliseconds) {
  GObj* p = Parameter(Genus::kParameter, 0);
  ASSERT_NE(p, nullptr);
  SetParameterAnimation(kParameterIncreasing, p, 0, 0, 100, 1, 60, 1);
  MotionRecord* record = Start(p, nullptr, 0, 3, MotionKindIndex::kParameterAnimation);
  ASSERT_NE(record, nullptr);
  SetMotionSpeed(0, 0, 0);  // clamped to the slowest speed
  Tick();
  EXPECT_EQ(Value(p), 1);  // the first jump comes at once
  // Counted from the first jump, this and the next tick make 2147483613 + 33 = 2147483646 ms, 2
  // short of 2^31, so the value stays at 1. One more tick makes 2147483679 and brings the second
  // jump, which shows that the long wait does not overflow.
  clock_.Advance(INT32_MAX - 34);
  Tick();
  EXPECT_EQ(Value(p), 1);
  Tick();
  EXPECT_EQ(Value(p), 2);
}

}  // namespace motion_kinds_test
}  // namespace vmrtest
