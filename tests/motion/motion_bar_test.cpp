// The engine side of the motion controller: its commands act on the selection's motions or on all, its speed
// read-out and typed speeds, the targets of the target menu, the state of its controls, and the commands that
// show it and stop every document's motions.
#include <gtest/gtest.h>

#include <string>

#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "interact/commands/command_actions.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "motion/motion_bar.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fake_clock.h"

namespace vmrtest {
namespace motion_bar_test {

// Copies the live preferences and sets only the motion speed to 1, so the speeds expected in the
// tests do not depend on the user's setting.
PreferencesRecord UnitMotionSpeed() {
  PreferencesRecord preferences = LivePreferences();
  preferences.motionSpeed = 1;
  return preferences;
}

// A host with one open document, the test's sketch, that remembers what became of the bar.
class OneDocumentHost final : public HostServices {
 public:
  // Installs itself as the host and keeps the one it replaced, which the destructor puts back. A
  // test therefore needs only a local object of this class.
  explicit OneDocumentHost(Sketch* sketch) : sketch_(sketch), previous_(SetHostServices(this)) {}
  ~OneDocumentHost() override { SetHostServices(previous_); }
  void ForEachOpenDocument(OpenDocumentCallback callback, void* context) override {
    callback(nullptr, sketch_, context);
  }
  void SetMotionBarHidden(int hide) override { hidden = hide; }
  // Stays -1 until the bar is shown or hidden, so a command that never reaches the host cannot
  // pass for one that shows the bar.
  int hidden = -1;

 private:
  Sketch* sketch_;
  HostServices* previous_;
};

class MotionBarTest : public MotionTest {
 protected:
  // Puts one point in the middle of each of two separate horizontal segments, so a motion of
  // either point leaves the other alone and has 200 pixels of room both ways.
  MotionBarTest() {
    sketch_.sketch()->windowRect = {0, 0, 600, 400};
    first_ = Construct(Method::kSegment, {Point(100, 100), Point(500, 100)});
    second_ = Construct(Method::kSegment, {Point(100, 200), Point(500, 200)});
    p_ = Construct(Method::kPointOnPath, {first_});
    SetPointPosition(p_, 300, 100, 1, nullptr, 0);
    q_ = Construct(Method::kPointOnPath, {second_});
    SetPointPosition(q_, 300, 200, 1, nullptr, 0);
  }
  // Stops the motions while the clock, defaults and preferences below are still installed; those
  // members are destroyed after this body has run.
  ~MotionBarTest() override { StopMotions(0); }

  // Runs both points along their segments at user speeds a and b.
  void Animate(double a, double b) {
    // The stored speed is three times the user speed, so a user speed of 2 is held as 6.
    ASSERT_EQ(StartMotion(nullptr, MakeMotion(p_, first_, kMotionWrap, 3 * a, MotionKindIndex::kPathMotion), nullptr),
              kResultOk);
    ASSERT_EQ(StartMotion(nullptr, MakeMotion(q_, second_, kMotionWrap, 3 * b, MotionKindIndex::kPathMotion), nullptr),
              kResultOk);
  }
  void Tick() {
    // The clock is moved on by hand before the step, so the time that passes between steps does
    // not depend on how fast the test runs.
    clock_.Advance(33);
    StepMotions();
  }
  bool Selected(const GObj* object) const {
    // The selection list may end in null or in the unlinked marker, so the walk must stop at both
    // before it follows a pointer.
    for (GObj* o = sketch_.sketch()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
      if (o == object) return true;
    return false;
  }

  FakeClock clock_;
  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  struct Speed {
    Speed() { previous = InstallLivePreferences(UnitMotionSpeed()); }
    ~Speed() { InstallLivePreferences(previous); }
    PreferencesRecord previous;
  } speed_;
  GObj* first_ = nullptr;
  GObj* second_ = nullptr;
  GObj* p_ = nullptr;
  GObj* q_ = nullptr;
};

// With nothing selected, Stop ends both motions and selects their points. With only P selected, it
// ends P's motion and leaves Q running.
TEST_F(MotionBarTest, StopActsOnTheSelectionsMotionsOrOnAllAndReselectsTheTargets) {
  EXPECT_EQ(UpdateMotionBarState().states[MotionBarCommand::kTarget], kMotionTargetNone);
  Animate(1, 1);
  EXPECT_EQ(UpdateMotionBarState().states[MotionBarCommand::kTarget], kMotionTargetAll);
  RunMotionBarCommand(MotionBarCommandType(kMotionBarStopId));
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  EXPECT_TRUE(Selected(p_) && Selected(q_));

  // The first Stop left both points selected; without this, the second one would take Q for a
  // chosen target as well.
  DeselectAll();
  Animate(1, 1);
  SelectGObj(p_);
  EXPECT_EQ(UpdateMotionBarState().states[MotionBarCommand::kTarget], kMotionTargetSelection);
  RunMotionBarCommand(MotionBarCommandType(kMotionBarStopId));
  EXPECT_EQ(FindMotionOfObject(p_), nullptr);
  EXPECT_NE(FindMotionOfObject(q_), nullptr);
}

// Zero and negative speeds are refused and leave the read-out alone. A typed 2 applies to both
// motions, giving 2*3 = 6 times the base speed, and the range then collapses to one number.
TEST_F(MotionBarTest, TheSpeedReadOutShowsOneSpeedOrARangeAndATypedSpeedSetsEveryTarget) {
  Animate(1, 2);
  EXPECT_EQ(UpdateMotionBarState().speedText, u"1.0\u20262.0");
  EXPECT_FALSE(ApplyMotionBarSpeed(0));
  EXPECT_FALSE(ApplyMotionBarSpeed(-1));
  EXPECT_EQ(UpdateMotionBarState().speedText, u"1.0\u20262.0");
  EXPECT_TRUE(ApplyMotionBarSpeed(2));
  EXPECT_DOUBLE_EQ(MotionSpeedOf(FindMotionOfObject(p_)), 6 * BaseMotionSpeed());
  EXPECT_DOUBLE_EQ(MotionSpeedOf(FindMotionOfObject(q_)), 6 * BaseMotionSpeed());
  EXPECT_EQ(UpdateMotionBarState().speedText, u"2.0");

  // Smaller speeds are shown with more decimals, zero is shown as an empty text, and 1 with
  // 1.00005 counts as one speed and not as a range.
  struct Case {
    double smallest, largest;
    const char16_t* text;
  } const cases[] = {
      {0, 0, u""},
      {0.5, 0.5, u"0.50"},
      {0.05, 0.05, u"0.050"},
      {0.005, 0.005, u"0.0050"},
      {0.0005, 0.0005, u"0.0005"},
      {1, 1.00005, u"1.0"},
      {0.5, 12, u"0.50\u202612.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatMotionSpeedText(c.smallest, c.largest), c.text) << c.smallest << " " << c.largest;
}

TEST_F(MotionBarTest, AChosenTargetIsSelectedSoThatReverseTurnsOnlyItsMotion) {
  Animate(1, 1);
  ListOffset targets = CollectMotionTargets();
  uint32_t count = 0;
  const uint32_t* handles = ListElements(targets, &count);
  ASSERT_EQ(count, 2u);
  // Either order is accepted, because the test relies only on which targets are offered.
  EXPECT_TRUE((GObjOfHandle(GObjHandle{handles[0]}) == p_ && GObjOfHandle(GObjHandle{handles[1]}) == q_) ||
              (GObjOfHandle(GObjHandle{handles[0]}) == q_ && GObjOfHandle(GObjHandle{handles[1]}) == p_));
  // The caller owns the collected list and must free it before the variable takes the next one.
  ListHeapFree(&targets);
  // A hidden target is not offered.
  q_->hiddenState = 1;
  targets = CollectMotionTargets();
  ListCount(targets, &count);
  EXPECT_EQ(count, 1u);
  ListHeapFree(&targets);
  q_->hiddenState = kShown;

  // What choosing p from the menu does.
  DeselectAll();
  SelectGObj(p_);
  Tick();
  // Taken after a first tick, while both points still move to the right. After the reversal P must
  // fall below its value and Q must rise above its own.
  const double p0 = At(p_).x, q0 = At(q_).x;
  RunMotionBarCommand(MotionBarCommandType(kMotionBarReverseId));
  Tick();
  Tick();
  EXPECT_LT(At(p_).x, p0);
  EXPECT_GT(At(q_).x, q0);
}

// The controller command takes 1 to show the bar and 0 to hide it, which the host receives the
// other way round as its hide flag. Stopping every document goes through the host's list of open
// documents, here just the test's sketch.
TEST_F(MotionBarTest, ShowingTheControllerAndStoppingEveryDocument) {
  OneDocumentHost host(sketch_.sketch());
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kMotionController)(1), kResultOk);
  EXPECT_EQ(host.hidden, 0);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kMotionController)(0), kResultOk);
  EXPECT_EQ(host.hidden, 1);

  Animate(1, 1);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kStopAllSketches)(0), kResultOk);
  EXPECT_EQ(sketch_.sketch()->motion.head, nullptr);
  EXPECT_EQ(sketch_.sketch()->selectionHead, nullptr) << "stopping every document selects nothing";
}

}  // namespace motion_bar_test
}  // namespace vmrtest
