// Action buttons that keep running, on a fake clock and the sketch's own tick: move buttons whose pairs arrive
// together (along the circle when both points lie on it), sequential presentations and their pause,
// simultaneous presentations that land an instant move first (and do not wait for one that cannot land),
// second presses that stop, and running buttons that are destroyed or hidden, or silenced by Escape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression_tokens.h"
#include "interact/commands/command_layer.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/undo_log.h"
#include "motion/action_buttons.h"
#include "motion/motion_engine.h"
#include "motion/running_buttons.h"
#include "motion/sound_player.h"
#include "tests/calc/calc_test_support.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"
#include "tests/support/scratch_folder.h"
#include "text/text_services.h"

namespace vmrtest {
namespace running_buttons_test {

// A device that takes every buffer and counts them.
class CountingDevice : public SoundDevice {
 public:
  explicit CountingDevice(int* writes) : writes_(writes) {}
  ResultCode Open() override { return kResultOk; }
  bool Write(int index, const int16_t*, int32_t) override {
    ++*writes_;
    NotifyDone(index);
    return true;
  }
  void Reset() override {}

 private:
  int* writes_;
};

// Remembers whether the motions were paused while the last message showed.
class PauseWatchingHost : public RecordingHost {
 public:
  int ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title, uint32_t helpLink,
                        int keepIdle) override {
    pausedDuring = CurrentSketch() ? CurrentSketch()->motion.paused : -1;
    return RecordingHost::ShowMessageDialog(notice, text, title, helpLink, keepIdle);
  }
  int pausedDuring = -1;
};

PreferencesRecord UnitMotionSpeed() {
  PreferencesRecord preferences = LivePreferences();
  preferences.motionSpeed = 1;  // the medium preset moves 3 units a tick
  preferences.newButtonOptions = 0;
  return preferences;
}

class RunningButtonTest : public MotionTest {
 protected:
  RunningButtonTest() { sketch_.sketch()->windowRect = {0, 0, 600, 400}; }
  ~RunningButtonTest() override {
    StopMotions(0);
    ReleaseSoundButtons();
    sketch_.End();
    CloseIdleSoundDevices();
  }

  GObj* Button(int32_t kind, std::initializer_list<GObj*> targets, uint16_t flags = 0, uint16_t option = 0) {
    ListOffset list = 0;
    for (GObj* t : targets) ListHeapAppend(&list, t->handle);
    GObj* button = CreateActionButton(kind, list, 0, 0, 0);
    if (button && kind != ButtonKind::kAnimate) {
      ButtonHeadOf(button)->flags = flags;
      ButtonHeadOf(button)->option = option;
    }
    return button;
  }
  GObj* PointOn(GObj* path, double x, double y) {
    GObj* p = Construct(Method::kPointOnPath, {path});
    SetPointPosition(p, x, y, 1, nullptr, 0);
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  GObj* Function(const std::string& text) {
    CalculationSpec spec{};
    if (!InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return nullptr;
    std::free(spec.tokens);
    const std::vector<uint16_t> tokens = Tokens(text);
    spec.tokens = static_cast<uint16_t*>(std::malloc(tokens.size() * sizeof(uint16_t)));
    std::memcpy(spec.tokens, tokens.data(), tokens.size() * sizeof(uint16_t));
    spec.count = static_cast<int32_t>(tokens.size());
    GObj* function = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, nullptr);
    if (function) RecomputeGObj(function, nullptr, 0);
    return function;
  }
  // One sketch tick, 33 ms after the last.
  void Tick() {
    clock_.Advance(33);
    now_ += 33;
    SketchTick(&sketch_.sketch()->tick);
  }
  static bool Running(const GObj* button) { return ButtonIsRunning(button); }
  int MotionCount() const {
    int count = 0;
    for (MotionRecord* r = sketch_.sketch()->motion.head; r; r = r->next) count += r->stopped ? 0 : 1;
    return count;
  }

  FakeClock clock_;
  int64_t now_ = 0;  // milliseconds of ticks since the test began
  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  struct Speed {
    Speed() { previous = InstallLivePreferences(UnitMotionSpeed()); }
    ~Speed() { InstallLivePreferences(previous); }
    PreferencesRecord previous;
  } speed_;
  TextServicesScope text_;
  PauseWatchingHost host_;
  int writes_ = 0;
  static inline int* gWrites = nullptr;
  SoundDeviceOpsInstaller devices_{{[]() -> SoundDevice* { return new CountingDevice(gWrites); }}};
  void SetUp() override { gWrites = &writes_; }
};

TEST_F(RunningButtonTest, MovePairsAtThirtySixtyAndNinetyArriveOnOneTickInOneUndoStep) {
  GObj* a = Point(100, 100);
  GObj* b = Point(100, 200);
  GObj* c = Point(100, 300);
  GObj* move =
      Button(ButtonKind::kMove, {a, Point(130, 100), b, Point(160, 200), c, Point(190, 300)}, kMoveSpeedMedium);
  EXPECT_EQ(PerformButton(move, nullptr), kResultOk);
  EXPECT_EQ(ButtonHeadOf(move)->runningCount, 3);
  ASSERT_NE(sketch_.sketch()->undoPosition, nullptr);
  // The farthest goes 90 units at 3 a tick: 30 ticks; the others take as long at 1 and 2 a tick.
  int arrived[3] = {0, 0, 0};
  GObj* points[3] = {a, b, c};
  const double goal[3] = {130, 160, 190};
  for (int tick = 1; tick <= 40; ++tick) {
    Tick();
    for (int i = 0; i < 3; ++i)
      if (!arrived[i] && std::fabs(At(points[i]).x - goal[i]) < 1e-9) arrived[i] = tick;
  }
  EXPECT_EQ(arrived[0], 30);
  EXPECT_EQ(arrived[1], 30);
  EXPECT_EQ(arrived[2], 30);
  EXPECT_FALSE(Running(move)) << "the button stops when its motions end";
  EXPECT_EQ(MotionCount(), 0);
  // One undo step takes all three back.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_DOUBLE_EQ(At(a).x, 100);
  EXPECT_DOUBLE_EQ(At(b).x, 100);
  EXPECT_DOUBLE_EQ(At(c).x, 100);
}

TEST_F(RunningButtonTest, PointsDefinedInTermsOfEachOtherAreToldOfWhileTheMotionsWait) {
  GObj* a = Point(100, 100);
  GObj* segment = Construct(Method::kSegment, {a, Point(200, 100)});
  GObj* midpoint = Construct(Method::kMidpoint, {segment});
  // Moving the midpoint drags its segment's ends: the move of the first pair gives way to it.
  GObj* move = Button(ButtonKind::kMove, {a, Point(50, 50), midpoint, Point(150, 300)}, kMoveSpeedMedium);
  EXPECT_EQ(PerformButton(move, nullptr), kResultOk);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].title, u"Motion");
  EXPECT_EQ(host_.dialogs[0].text,
            u"Not all of that button\u2019s points will move to their separate destinations, "
            u"because they are geometrically defined in terms of each other.");
  EXPECT_EQ(host_.pausedDuring, 1) << "the motions wait while the message shows";
  EXPECT_FALSE(sketch_.sketch()->motion.paused);
  EXPECT_EQ(MotionCount(), 1);
  EXPECT_TRUE(Running(move));
  for (int tick = 0; tick < 200 && Running(move); ++tick) Tick();
  EXPECT_NEAR(At(midpoint).x, 150, 0.05);
  EXPECT_NEAR(At(midpoint).y, 300, 0.05);
}

TEST_F(RunningButtonTest, APointMovedToAPointOnItsCircleTravelsAlongTheCircle) {
  GObj* centre = Point(300, 200);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {centre, Point(400, 200)});
  GObj* p = PointOn(circle, 400, 200);
  GObj* q = PointOn(circle, 300, 300);
  GObj* move = Button(ButtonKind::kMove, {p, q}, kMoveSpeedMedium);
  ASSERT_EQ(PerformButton(move, nullptr), kResultOk);
  ASSERT_TRUE(Running(move));
  bool halfway = false;
  for (int tick = 0; tick < 200 && Running(move); ++tick) {
    Tick();
    const PointD at = At(p);
    ASSERT_NEAR(std::hypot(at.x - 300, at.y - 200), 100, 1e-6) << "tick " << tick;
    // Halfway round the quarter the point lies where a straight chord never goes.
    halfway = halfway || (std::fabs(at.x - 370.7) < 3 && std::fabs(at.y - 270.7) < 3);
  }
  EXPECT_FALSE(Running(move));
  EXPECT_NEAR(At(p).x, 300, 0.05);
  EXPECT_NEAR(At(p).y, 300, 0.05);
  EXPECT_TRUE(halfway);
}

TEST_F(RunningButtonTest, ASequentialPresentationPausesAfterEachTargetStops) {
  GObj* x = Point(50, 50);
  GObj* y = Point(60, 50);
  GObj* mover = Point(100, 100);
  GObj* hideX = Button(ButtonKind::kHide, {x});
  // The move takes longer than the pause: 80 ticks.
  GObj* move = Button(ButtonKind::kMove, {mover, Point(340, 100)}, kMoveSpeedMedium);
  GObj* hideY = Button(ButtonKind::kHide, {y});
  // Two seconds between actions.
  GObj* sequence = Button(ButtonKind::kPresentation, {hideX, move, hideY}, kPresentationSequential, 20);
  ASSERT_EQ(PerformButton(sequence, nullptr), kResultOk);
  EXPECT_EQ(x->hiddenState, kHiddenByUser) << "the first target at once";
  EXPECT_TRUE(Running(sequence));
  // The hide keeps nothing running: the pause starts at once.
  int64_t moveStarted = -1, moveStopped = -1, yHidden = -1;
  for (int tick = 0; tick < 400 && yHidden < 0; ++tick) {
    Tick();
    if (moveStarted < 0 && Running(move)) moveStarted = now_;
    if (moveStarted >= 0 && moveStopped < 0 && !Running(move)) moveStopped = now_;
    if (y->hiddenState == kHiddenByUser) yHidden = now_;
  }
  ASSERT_GE(moveStarted, 0);
  EXPECT_GE(moveStarted, 2000);
  EXPECT_LT(moveStarted, 2000 + 33);
  ASSERT_GE(moveStopped, 0);
  EXPECT_GE(yHidden - moveStopped, 2000) << "the pause begins when the move stops";
  EXPECT_LT(yHidden - moveStopped, 2000 + 33);
  EXPECT_FALSE(Running(sequence)) << "the last target did not keep running";
  EXPECT_EQ(sketch_.sketch()->buttonsRunning, 0);
}

TEST_F(RunningButtonTest, ASecondPressStopsARunningButton) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(300, 200), Point(400, 200)});
  GObj* onCircle = PointOn(circle, 400, 200);
  GObj* free = Point(100, 100);
  GObj* tone = Function("sin(1000*x)");
  ASSERT_NE(tone, nullptr);
  struct Case {
    const char* name;
    GObj* button;
  } cases[] = {
      {"animate", Button(ButtonKind::kAnimate, {onCircle})},
      {"move", Button(ButtonKind::kMove, {free, Point(500, 300)}, kMoveSpeedSlow)},
      {"presentation", Button(ButtonKind::kPresentation, {Button(ButtonKind::kAnimate, {onCircle})}, 0, 600)},
      {"sound", Button(ButtonKind::kSound, {tone})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.button, nullptr);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(PerformButton(c.button, nullptr), kResultOk);
      EXPECT_TRUE(Running(c.button));
      Tick();
      Tick();
      EXPECT_TRUE(Running(c.button)) << "it goes on with the tick";
      EXPECT_EQ(PerformButton(c.button, nullptr), kResultOk);
      EXPECT_FALSE(Running(c.button));
      EXPECT_EQ(MotionCount(), 0);
      EXPECT_EQ(sketch_.sketch()->buttonsRunning, 0);
    }
  }
  EXPECT_GT(writes_, 0) << "the sound button played";
}

TEST_F(RunningButtonTest, ASimultaneousPresentationDoesNotWaitForAnInstantMoveThatCannotLand) {
  // Two parallel lines meet nowhere: the destination does not exist, and a following move waits for it.
  GObj* l1 = Construct(Method::kLine, {Point(0, 0), Point(100, 0)});
  GObj* l2 = Construct(Method::kLine, {Point(0, 50), Point(100, 50)});
  GObj* nowhere = Construct(Method::kStraightIntersection, {l1, l2});
  ASSERT_FALSE(nowhere->defined);
  GObj* a = Point(10, 10);
  GObj* b = Point(20, 20);
  GObj* lost = Button(ButtonKind::kMove, {a, nowhere}, kMoveSpeedInstant);
  GObj* lands = Button(ButtonKind::kMove, {b, Point(220, 20)}, kMoveSpeedInstant);
  GObj* shown = Point(30, 30);
  GObj* hide = Button(ButtonKind::kHide, {shown});
  GObj* together = Button(ButtonKind::kPresentation, {lands, lost, hide}, 0, 0);
  EXPECT_EQ(PerformButton(together, nullptr), kResultOk);
  EXPECT_DOUBLE_EQ(At(b).x, 220) << "the instant move landed before the next target";
  EXPECT_FALSE(Running(lands));
  EXPECT_TRUE(Running(lost)) << "the lost move goes on with the normal tick";
  EXPECT_EQ(shown->hiddenState, kHiddenByUser);
  EXPECT_TRUE(Running(together));
  EXPECT_EQ(PerformButton(together, nullptr), kResultOk);
  EXPECT_FALSE(Running(lost));
  EXPECT_FALSE(Running(together));
}

// A move whose point is already at its destination has nothing to do: pressed alone it says so (110), but a
// presentation passes over it silently and presents the others: a simultaneous one beside an animation, a
// sequential one before a hide button, without a pause.
TEST_F(RunningButtonTest, APresentationPassesOverAMoveThatHasArrived) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(300, 200), Point(400, 200)});
  GObj* onCircle = PointOn(circle, 400, 200);
  GObj* arrived = Button(ButtonKind::kMove, {Point(50, 50), Point(50, 50)}, kMoveSpeedMedium);
  EXPECT_EQ(PerformButton(arrived, nullptr), 110);

  GObj* animate = Button(ButtonKind::kAnimate, {onCircle});
  GObj* together = Button(ButtonKind::kPresentation, {animate, arrived}, 0, 600);
  EXPECT_EQ(PerformButton(together, nullptr), kResultOk);
  EXPECT_TRUE(Running(animate));
  EXPECT_EQ(PerformButton(together, nullptr), kResultOk);
  EXPECT_FALSE(Running(animate));

  GObj* shown = Point(30, 30);
  GObj* hide = Button(ButtonKind::kHide, {shown});
  GObj* sequence = Button(ButtonKind::kPresentation, {arrived, hide}, kPresentationSequential, 0);
  EXPECT_EQ(PerformButton(sequence, nullptr), kResultOk);
  EXPECT_EQ(shown->hiddenState, kHiddenByUser);
  EXPECT_FALSE(Running(sequence));
}

TEST_F(RunningButtonTest, ASoundButtonOfTwoFunctionsPlaysThemLeftAndRight) {
  sketch_.sketch()->preferences.angleUnit = 0;
  ScratchFolder folder;
  static std::string gPath;
  gPath = folder.PathOf("two.wav");
  SoundDeviceOpsInstaller wav{{[]() -> SoundDevice* { return new WavSoundDevice(gPath); }}};
  GObj* low = Function("sin(1000*x)");
  GObj* high = Function("sin(2000*x)");
  GObj* both = Button(ButtonKind::kSoundOfTwo, {low, high});
  ASSERT_EQ(PerformButton(both, nullptr), kResultOk);
  ASSERT_TRUE(Running(both));
  for (int tick = 0; tick < 5; ++tick) Tick();
  ASSERT_EQ(PerformButton(both, nullptr), kResultOk);
  EXPECT_FALSE(Running(both));
  CloseIdleSoundDevices();
  const std::string file = folder.ReadFile("two.wav");
  ASSERT_GE(file.size(), 44u + 4u * 1000);
  for (int frame = 0; frame < 1000; ++frame) {
    for (int channel = 0; channel < 2; ++channel) {
      const std::size_t at = 44 + 4 * std::size_t(frame) + 2 * std::size_t(channel);
      const auto sample = static_cast<int16_t>(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
      const double expected = 32767 * std::sin((channel ? 2000.0 : 1000.0) * frame / kSoundSampleRate);
      ASSERT_NEAR(sample, expected, 2) << "frame " << frame << " channel " << channel;
    }
  }
}

TEST_F(RunningButtonTest, DestroyingOrHidingARunningButtonStopsIt) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(300, 200), Point(400, 200)});
  GObj* onCircle = PointOn(circle, 400, 200);
  GObj* tone = Function("sin(1000*x)");
  GObj* animate = Button(ButtonKind::kAnimate, {onCircle});
  GObj* sound = Button(ButtonKind::kSound, {tone});
  GObj* presentation = Button(ButtonKind::kPresentation, {animate, sound}, 0x20, 600);
  ASSERT_EQ(PerformButton(presentation, nullptr), kResultOk);
  ASSERT_TRUE(Running(animate));
  ASSERT_TRUE(Running(sound));
  EXPECT_EQ(ButtonDataOf(animate)->presenter, presentation->handle);
  EXPECT_EQ(ButtonHeadOf(presentation)->runningCount, 2);

  // The presentation goes: what it presented forgets it and runs on.
  DestroyGObj(presentation, 1, 1);
  EXPECT_EQ(ButtonDataOf(animate)->presenter, 0u);
  EXPECT_EQ(ButtonDataOf(sound)->presenter, 0u);
  EXPECT_TRUE(Running(animate));
  Tick();
  // Hidden, the animate button's motion ends; destroyed, the sound button's player goes.
  HideShowGObj(animate, kHiddenByUser, 0);
  EXPECT_FALSE(Running(animate));
  EXPECT_EQ(MotionCount(), 0);
  ASSERT_TRUE(Running(sound));
  DestroyGObj(sound, 1, 1);
  EXPECT_EQ(sketch_.sketch()->buttonsRunning, 0);

  // Escape stops the sketch's sounds.
  GObj* again = Button(ButtonKind::kSound, {tone});
  ASSERT_EQ(PerformButton(again, nullptr), kResultOk);
  EXPECT_TRUE(Running(again));
  EscapeKeyCommand();
  EXPECT_FALSE(Running(again));
  EXPECT_EQ(sketch_.sketch()->buttonsRunning, 0);
}

TEST_F(RunningButtonTest, APresentationThatStopsAfterTheFirstActionStopsTheOthers) {
  GObj* near = Point(100, 100);
  GObj* far = Point(100, 200);
  GObj* quick = Button(ButtonKind::kMove, {near, Point(106, 100)}, kMoveSpeedMedium);
  GObj* slow = Button(ButtonKind::kMove, {far, Point(400, 200)}, kMoveSpeedSlow);
  GObj* presentation = Button(ButtonKind::kPresentation, {quick, slow}, 0x10, 0);
  ASSERT_EQ(PerformButton(presentation, nullptr), kResultOk);
  EXPECT_EQ(ButtonHeadOf(presentation)->runningCount, 2);
  for (int tick = 0; tick < 10 && Running(presentation); ++tick) Tick();
  EXPECT_FALSE(Running(presentation));
  EXPECT_FALSE(Running(slow)) << "the first to stop stops the rest";
  EXPECT_LT(At(far).x, 150);
  EXPECT_EQ(ButtonHeadOf(presentation)->flags, 0x10) << "the stop rule is kept";
}

TEST_F(RunningButtonTest, ASimultaneousPresentationStopsAfterItsElapsedTime) {
  sketch_.sketch()->preferences.angleUnit = 0;
  GObj* tone = Function("sin(1000*x)");
  GObj* sound = Button(ButtonKind::kSound, {tone});
  GObj* presentation = Button(ButtonKind::kPresentation, {sound}, 0x20, 10);  // one second
  ASSERT_EQ(PerformButton(presentation, nullptr), kResultOk);
  int64_t stopped = -1;
  for (int tick = 0; tick < 100 && stopped < 0; ++tick) {
    Tick();
    if (!Running(presentation)) stopped = now_;
  }
  EXPECT_GE(stopped, 1000);
  EXPECT_LT(stopped, 1000 + 33);
  EXPECT_FALSE(Running(sound));
  EXPECT_EQ(sketch_.sketch()->buttonsRunning, 0);
}

}  // namespace running_buttons_test
}  // namespace vmrtest
