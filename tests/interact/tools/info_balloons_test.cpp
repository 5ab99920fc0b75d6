// The Information tool's balloons: their text sizes, where they go, how they fade and close, the hints, and a
// described object that leaves the page.
#include <gtest/gtest.h>

#include <string>

#include "interact/tools/info_balloons.h"
#include "interact/tools/picking.h"
#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_clock.h"
#include "text/mfs/mfs_layout.h"
#include "text/sentences/information_sentences.h"

namespace vmrtest {
namespace info_balloons_test {

// Keeps each test apart from the balloon state that outlives a test: the constructor resets it
// before any balloon opens, and the destructor closes the balloons first and resets it after that,
// while the inherited sketch and the fake clock still exist. The 800 by 600 window set here is
// what the placement figures below are worked from.
class InfoBalloonsTest : public InteractTest {
 protected:
  InfoBalloonsTest() {
    ResetInfoBalloonRunState();
    sketch_.sketch()->windowRect = {0, 0, 800, 600};
  }
  ~InfoBalloonsTest() override {
    CloseInfoBalloons(1);
    ResetInfoBalloonRunState();
  }

  static uint32_t At(int x, int y) { return PackPoint(int16_t(x), int16_t(y)); }
  int Count() const {
    int n = 0;
    for (InfoBalloon* b = FirstBalloon(sketch_.sketch()); b; b = b->next) ++n;
    return n;
  }
  // Sends a whole click, press and release at one point. A null object stands for a click that
  // hits no object, which is either empty page or a link inside a balloon.
  static void Press(GObj* object, uint32_t point, int event = InfoEvent::kPress) {
    InfoToolEvent(nullptr, object, point, event);
    InfoToolEvent(nullptr, object, point, InfoEvent::kRelease);
  }
  // The middle of a link of the kind in the balloon, as a sketch point.
  static uint32_t LinkPoint(const InfoBalloon* balloon, int32_t kind) {
    // Link boxes are measured from the text's root, whose origin lies one ascent below textOrigin,
    // so the ascent is added to y only. A link without a box is passed over. ADD_FAILURE does not
    // stop the test, so a caller goes on with point 0 after a miss.
    for (BalloonLink* link = balloon->links; link; link = link->next) {
      Rect16 box{};
      if (link->kind != kind || !NodeBoxInRoot(link->linkNode, &box)) continue;
      const int x = balloon->textOrigin.x + (box.left + box.right) / 2;
      const int y = balloon->textOrigin.y + balloon->tree->ascent + (box.top + box.bottom) / 2;
      return At(x, y);
    }
    ADD_FAILURE() << "no link of kind " << kind;
    return 0;
  }
  // Runs the sketch tick's balloon step until nothing moves (at most a few seconds of the clock).
  void TickUntilStill() {
    // Ticks first and advances after, so a step that is already due runs without waiting. The cap
    // is 200 × 50 ms = 10 s of fake time; a balloon still moving then shows up in the caller's
    // next expectations.
    for (int i = 0; i < 200 && TickInfoBalloons(); ++i) clock_.Advance(50);
  }

  FakeClock clock_;
};

TEST_F(InfoBalloonsTest, TextSizesStepByTheMenuAndStopAtTheirLimits) {
  struct Case {
    int32_t size;
    int larger;
    int32_t next;
  };
  // Both ends hold: 72 made larger stays 72 and 9 made smaller stays 9, while 65 stops at 72.
  // Between them 14 and 17 are neighbours in both directions.
  for (const Case& c : {Case{65, 1, 72}, Case{72, 1, 72}, Case{12, 1, 14}, Case{14, 1, 17}, Case{10, 0, 9},
                        Case{9, 0, 9}, Case{17, 0, 14}})
    EXPECT_EQ(NextBalloonTextSize(c.size, c.larger), c.next) << c.size << (c.larger ? " larger" : " smaller");

  // Larger Text on a balloon grows its text in steps to 14, and the next balloon starts at 14.
  GObj* a = Point(300, 300);
  // The list's array lives until the end of this full expression, so the pointer to the candidate
  // point is good for the length of the call only.
  InfoBalloon* balloon = DescribeInBalloon(std::initializer_list<uint32_t>{At(300, 300)}.begin(), 1, 1, 0, a);
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->style.word[kStyleSize], 12);
  const int width = balloon->body.right - balloon->body.left;
  RunBalloonMenuItem(balloon, 6);
  // The menu item only sets the target. The size in the style follows on the ticks, and a
  // targetSize of 0 means that no change is under way.
  EXPECT_EQ(balloon->targetSize, 14);
  TickUntilStill();
  EXPECT_EQ(balloon->style.word[kStyleSize], 14);
  EXPECT_EQ(balloon->targetSize, 0);
  EXPECT_GT(balloon->body.right - balloon->body.left, width) << "the body grows with its text";
  GObj* b = Point(500, 200);
  InfoBalloon* next = DescribeInBalloon(std::initializer_list<uint32_t>{At(500, 200)}.begin(), 1, 1, 0, b);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->style.word[kStyleSize], 14);

  // Describe Children puts the children sentence in its place, at its anchor.
  RunBalloonMenuItem(next, 3);
  // The menu item replaces the balloon, so the new one is fetched from the head of the list and
  // the old pointer is not used again. The count of 2 is this one and the balloon of the first
  // point.
  InfoBalloon* children = FirstBalloon(sketch_.sketch());
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(children->mode, BalloonMode::kChildren);
  EXPECT_EQ(children->anchor, At(500, 200));
  const std::string text = BalloonText(children);
  // 17 is the length of the phrase with its leading space and full stop.
  EXPECT_EQ(text.substr(text.size() - 17), " has no children.") << text;
}

TEST_F(InfoBalloonsTest, PlacementKeepsToTheWindowAndWeighsWhatLiesOutside) {
  // The window less its margin of 10 is (10, 10) - (790, 590).
  int32_t stages[7] = {};
  EXPECT_EQ(BalloonPlacementCost({900, 100, 1000, 200}, INT32_MAX, nullptr, nullptr, 0, nullptr, stages),
            kBalloonUnusable);
  // 20 % outside on the right, then 2 %.
  BalloonPlacementCost({710, 100, 810, 200}, INT32_MAX, nullptr, nullptr, 0, nullptr, stages);
  EXPECT_EQ(stages[1], 2000);
  BalloonPlacementCost({692, 100, 792, 200}, INT32_MAX, nullptr, nullptr, 0, nullptr, stages);
  EXPECT_EQ(stages[1], 40);
  // A covering window over half of the rectangle weighs 10 × 50 × 10.
  const Rect16 covered{100, 100, 150, 200};
  BalloonPlacementCost({100, 100, 200, 200}, INT32_MAX, nullptr, &covered, 1, nullptr, stages);
  EXPECT_EQ(stages[2], 5000);
  // Areas beyond 32 bits: an unbounded object's bounds met by the rectangle.
  Construct(Method::kLine, {Point(100, 100), Point(200, 150)});
  // 65535 × 65535 is 4,294,836,225, too much for a signed 32-bit int. The 10,000 shared pixels are
  // about 0.0002 % of that, and the stage still has to come out at 50.
  const Rect16 wide{-32768, -32768, 32767, 32767};
  BalloonPlacementCost({100, 100, 200, 200}, INT32_MAX, &wide, nullptr, 0, nullptr, stages);
  EXPECT_EQ(stages[4], 50) << "a small share of a huge anchor rectangle";

  // Of a candidate far outside and one inside, the one inside wins whatever its other costs.
  GObj* p = Point(400, 300);
  // 20000 is far off the window but still fits the 16 bits that At packs for each coordinate.
  const uint32_t candidates[] = {At(20000, 20000), At(400, 300)};
  InfoBalloon* balloon = DescribeInBalloon(candidates, 2, 1, 0, p);
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->anchor, At(400, 300));
  EXPECT_LT(balloon->body.right, 800);
}

TEST_F(InfoBalloonsTest, AHiddenObjectShowsWhileDescribedUnlessItsHiddenMarkWasClicked) {
  GObj* a = Point(200, 200);
  GObj* b = Point(400, 300);
  HideShowGObj(a, kHiddenByUser, 0);
  HideShowGObj(b, kHiddenByUser, 0);

  InfoBalloon* first = DescribeInBalloon(std::initializer_list<uint32_t>{At(200, 200)}.begin(), 1, 1, 0, a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(a->hiddenState, kShown);
  EXPECT_NE(BalloonText(first).find("Hidden"), std::string::npos) << BalloonText(first);
  // Described anew from its menu, it is still marked hidden.
  RunBalloonMenuItem(first, 4);
  ASSERT_EQ(Count(), 1);
  first = FirstBalloon(sketch_.sketch());
  EXPECT_EQ(first->mode, BalloonMode::kBoth);
  EXPECT_NE(BalloonText(first).find("Hidden"), std::string::npos) << BalloonText(first);
  EXPECT_EQ(a->hiddenState, kShown);
  // Hiding happens as the close starts, not when the fade ends, so the state is checked before any
  // tick.
  StartBalloonClose(first);
  EXPECT_EQ(a->hiddenState, kHiddenByUser) << "hidden again as its balloon closes";
  TickUntilStill();
  EXPECT_EQ(Count(), 0);

  InfoBalloon* second = DescribeInBalloon(std::initializer_list<uint32_t>{At(400, 300)}.begin(), 1, 1, 0, b);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(b->hiddenState, kShown);
  Press(nullptr, LinkPoint(second, kLinkHiddenMark));
  EXPECT_EQ(second->toggled, 1);
  EXPECT_EQ(b->hiddenState, kShown);
  CloseInfoBalloons(1);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(b->hiddenState, kShown) << "the mark clicked off keeps the object shown";
}

TEST_F(InfoBalloonsTest, ThreeEmptyClicksAmongObjectsShowTheSecondHintOnce) {
  Point(100, 100);
  for (int i = 0; i < 2; ++i) Press(nullptr, At(600, 500));
  EXPECT_EQ(Count(), 0);
  Press(nullptr, At(600, 500));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(FirstBalloon(sketch_.sketch())->mode, BalloonMode::kFreeText);
  const std::string hint = BalloonText(FirstBalloon(sketch_.sketch()));
  EXPECT_EQ(hint.rfind("The Information tool describes object relationships.", 0), 0u) << hint;
  CloseInfoBalloons(1);
  // Six clicks are twice the three that brought the hint up, so a count that merely started again
  // would be caught.
  for (int i = 0; i < 6; ++i) Press(nullptr, At(600, 500));
  EXPECT_EQ(Count(), 0) << "the hint shows once";

  // After an object was described the hint never shows.
  ResetInfoBalloonRunState();
  GObj* p = Point(300, 300);
  Press(p, At(300, 300));
  ASSERT_EQ(Count(), 1);
  CloseInfoBalloons(1);
  for (int i = 0; i < 6; ++i) Press(nullptr, At(600, 500));
  EXPECT_EQ(Count(), 0);

  // In a page without visible objects the first hint shows once.
  ResetInfoBalloonRunState();
  // With every object hidden, the page counts as one without visible objects, and a single click
  // is enough for the hint.
  for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) HideShowGObj(o, kHiddenByUser, 0);
  Press(nullptr, At(600, 500));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(BalloonText(FirstBalloon(sketch_.sketch())).rfind("The Information tool describes the relationships", 0),
            0u);
}

TEST_F(InfoBalloonsTest, MovingTheDescribedObjectFromTheAnchorDropsThePointerAtTheNextTick) {
  GObj* p = Point(300, 300);
  Press(p, At(300, 300));
  InfoBalloon* balloon = FirstBalloon(sketch_.sketch());
  ASSERT_NE(balloon, nullptr);
  EXPECT_EQ(balloon->anchor, At(300, 300));
  EXPECT_EQ(balloon->pointerShown, 1);
  TickInfoBalloons();
  EXPECT_EQ(balloon->pointerShown, 1) << "unchanged, the pointer stays";
  // The position is written straight into the geometry, so the point is recomputed before the tick
  // compares it with the anchor.
  PointGeometryOf(p).position = {360, 340};
  RecomputeGObj(p, nullptr, 0);
  TickInfoBalloons();
  EXPECT_EQ(balloon->pointerShown, 0);
}

TEST_F(InfoBalloonsTest, FadingAndClosingCountDownOnTheTick) {
  GObj* a = Point(200, 200);
  GObj* b = Point(500, 400);
  Press(a, At(200, 200));
  InfoBalloon* first = FirstBalloon(sketch_.sketch());
  ASSERT_NE(first, nullptr);
  // A balloon goes from held to idle when a second object is described, and starts its countdown
  // when a third is.
  EXPECT_EQ(first->countdown, kBalloonHeld);
  Press(b, At(500, 400));
  EXPECT_EQ(first->countdown, kBalloonIdle) << "held until the next object is described";
  GObj* c = Point(600, 200);
  Press(c, At(600, 200));
  EXPECT_EQ(first->countdown, kBalloonFadeSteps);
  clock_.Advance(kBalloonFadeStepMs);
  EXPECT_EQ(TickInfoBalloons(), 1);
  // One fade step takes a tenth off the alpha. Once the fade has run out this balloon is gone,
  // which leaves those of b and c, and the pointer must not be used any more.
  EXPECT_FLOAT_EQ(first->alpha, 0.9f);
  TickUntilStill();
  EXPECT_EQ(Count(), 2);
  // With 0 the balloons fade out over the ticks; with 1, as in the other tests, they are gone when
  // the call returns.
  CloseInfoBalloons(0);
  EXPECT_EQ(Count(), 2) << "closing balloons fade out first";
  TickUntilStill();
  EXPECT_EQ(Count(), 0);
}

TEST_F(InfoBalloonsTest, NewBalloonsDescribeWhatThePreferenceSays) {
  GObj* a = Point(200, 200);
  GObj* b = Point(500, 300);
  Construct(Method::kSegment, {a, b});
  EngineDefaults defaults = EngineDefaultsRecord();
  // The preference is changed in a copy and installed before the press, because it decides the
  // mode of balloons opened from then on. The segment gives the point the one child that the text
  // names.
  defaults.preferences.balloonsDescribe = BalloonMode::kChildren;
  EngineDefaultsInstaller children{defaults};
  Press(a, At(200, 200));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(FirstBalloon(sketch_.sketch())->mode, BalloonMode::kChildren);
  EXPECT_NE(BalloonText(FirstBalloon(sketch_.sketch())).find("has one child"), std::string::npos)
      << BalloonText(FirstBalloon(sketch_.sketch()));
}

TEST_F(InfoBalloonsTest, ABalloonWhoseObjectWasUndoneAndDestroyedCloses) {
  GObj* p = Point(300, 300);
  // Records the construction of p, so that the undo below has an entry that takes p off the page.
  ASSERT_EQ(RecordSingleObjectUndo({kUndoConstruct, kUndoGenusFromSelection}, p, 0), 0);
  GObj* q = Point(500, 300);
  Press(q, At(500, 300));
  Press(p, At(300, 300), InfoEvent::kShiftPress);
  ASSERT_EQ(Count(), 2);
  InfoBalloon* balloon = FirstBalloon(sketch_.sketch());
  ASSERT_EQ(BalloonObject(balloon), p);
  // The pointer rests on the described object's own name.
  InfoToolEvent(nullptr, nullptr, LinkPoint(balloon, kLinkDescribed), InfoEvent::kMove);
  ASSERT_NE(balloon->hoverLink, nullptr);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // Undo alone keeps p for a redo. Discarding the redo side destroys it while its balloon is still
  // open and one of its links is hovered; the next tick has to close that balloon and leave the
  // one of q.
  DiscardRedoSide(sketch_.sketch());
  TickInfoBalloons();
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(BalloonObject(FirstBalloon(sketch_.sketch())), q);
  // The hovered link went with its balloon, so this move checks that the tool no longer reaches
  // for it. There is no expectation after it: getting through the call is the test.
  InfoToolEvent(nullptr, nullptr, At(10, 10), InfoEvent::kMove);
}

}  // namespace info_balloons_test
}  // namespace vmrtest
