// The fade animation on a stepped clock, and the colour commands on the selection.
#include "interact/commands/edit_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/idle_tasks.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/undo_log.h"
#include "render/object_opacity.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_clock.h"

namespace edit_commands_test {

// The window size matters to the paste target, which is clipped to its right edge at 800.
class EditCommandsTest : public vmrtest::InteractTest {
 protected:
  EditCommandsTest() { sketch_.sketch()->windowRect = {0, 0, 800, 600}; }
};

// --- fading ---

struct FadeWorld {
  vmrtest::FakeClock* clock = nullptr;
  // How far the idle task moves the fake clock each time it runs; 0 makes idle work free.
  int64_t idleMs = 0;
  std::vector<int32_t> levels;
  std::vector<GObj*> objects;
  // Stays true only if both points carried the fading flag at each recorded flush.
  bool allFading = true;
};
// The hooks are lambdas without captures, so they reach the running fixture through this pointer.
FadeWorld* gFade = nullptr;

class FadeTest : public EditCommandsTest {
 protected:
  FadeTest() {
    gFade = &world_;
    world_.clock = &clock_;
    keepDelay_ = BackgroundTickDelay();
    EditCommandLinks links = InstalledEditCommandLinks();
    // Waiting moves the fake clock on in steps of 1 until the deadline is reached, so a fade takes
    // no real time and its length comes out exact.
    links.WaitUntil = [](TimeStamp deadline) {
      while (!TimeStampReached(deadline)) gFade->clock->Advance(1);
    };
    links_.emplace(links);
    RenderServiceOps render = InstalledRenderServiceOps();
    render.FlushSketchViews = [](int) {
      // A flush at amount 0 belongs to no fade level and is not recorded.
      if (GetFadeAmount() == 0) return;
      gFade->levels.push_back(GetFadeAmount());
      for (GObj* o : gFade->objects) gFade->allFading = gFade->allFading && (o->hotFlags & kHotFlagFading);
    };
    render_.emplace(render);
    AddIdleTask(
        &idle_,
        [](IdleTask*, int) {
          gFade->clock->Advance(gFade->idleMs);
          return 1;
        },
        1);
  }
  // The hooks stay installed until the members are destroyed. The amount is set to 0 before the
  // pointer is cleared, so that a late flush returns before it would use the pointer.
  ~FadeTest() override {
    RemoveIdleTask(&idle_);
    SetBackgroundTickDelay(keepDelay_);
    SetFadeAmount(0);
    gFade = nullptr;
  }

  // Fades two points; the fake milliseconds the fade took.
  int64_t Fade(int mode, int half) {
    GObj* a = Point(10, 10);
    GObj* b = Point(30, 10);
    // The fade is given the first object and finds the second through chainLink. It has to leave
    // the chain as it was and clear the fading flag on both.
    a->chainLink = b;
    b->chainLink = nullptr;
    world_.objects = {a, b};
    const int64_t start = clock_.Counter();
    AnimateObjectFade(a, mode, half);
    EXPECT_EQ(a->chainLink, b);
    EXPECT_EQ(b->chainLink, nullptr);
    EXPECT_EQ(a->hotFlags & kHotFlagFading, 0);
    EXPECT_EQ(b->hotFlags & kHotFlagFading, 0);
    // The counter runs at 10,000 ticks to the millisecond.
    return (clock_.Counter() - start) / 10'000;
  }

  vmrtest::FakeClock clock_;
  FadeWorld world_;
  IdleTask idle_{};
  int32_t keepDelay_ = 0;
  std::optional<EditCommandLinksInstaller> links_;
  std::optional<RenderServiceOpsInstaller> render_;
};

std::vector<int32_t> Levels(int32_t from, int32_t to) {
  std::vector<int32_t> out;
  // Both ends are included and the direction follows from them: Levels(10, 1) counts down from 10
  // to 1, ten values in all.
  for (int32_t v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) out.push_back(v);
  return out;
}

TEST_F(FadeTest, LevelsAndDurations) {
  struct Case {
    int mode;
    int half;
    int64_t idleMs;
    std::vector<int32_t> levels;
    int64_t ms;
  };
  // A level lasts 25 ms in most modes: 1 to 20 takes 20 * 25 = 500, 10 to 20 has 11 levels and
  // takes 275. Mode 4 needs 50 ms a level, and mode 9 acts like mode 0. When idle work takes 50
  // ms, levels are skipped to keep up: five are shown, in 5 * 50 = 250. The half fade takes 20 *
  // 12 = 240.
  const Case cases[] = {
      {0, 0, 0, Levels(1, 20), 500},
      {0, 0, 50, {1, 3, 6, 10, 15}, 250},
      {1, 0, 0, Levels(10, 20), 275},
      {2, 0, 0, Levels(10, 1), 250},
      {3, 0, 0, Levels(20, 1), 500},
      {4, 0, 0, Levels(1, 20), 1000},
      {9, 0, 0, Levels(1, 20), 500},
      // Half: a step of 12 ms and no idle tasks, however slow they are.
      {0, 1, 50, Levels(1, 20), 240},
  };
  for (const Case& c : cases) {
    world_.levels.clear();
    world_.idleMs = c.idleMs;
    world_.allFading = true;
    EXPECT_EQ(Fade(c.mode, c.half), c.ms) << c.mode << " " << c.half << " " << c.idleMs;
    EXPECT_EQ(world_.levels, c.levels) << c.mode << " " << c.half << " " << c.idleMs;
    EXPECT_TRUE(world_.allFading);
  }
}

// --- colours ---

struct DirtyLog {
  std::vector<int> categories;
};
DirtyLog* gDirty = nullptr;

class ColourTest : public EditCommandsTest {
 protected:
  // The hook is installed before the sketch is activated, and gDirty is set before both, since the
  // hook writes through it.
  ColourTest() {
    gDirty = &dirty_;
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.MarkCommandsDirty = [](int category) { gDirty->categories.push_back(category); };
    interaction_.emplace(ops);
    ActivateCurrentSketch();
  }
  ~ColourTest() override {
    // The sketch is deactivated while gDirty is still set, because the hook may be called on the
    // way.
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
    gDirty = nullptr;
  }
  DirtyLog dirty_;
  std::optional<InteractionServiceOpsInstaller> interaction_;
};

TEST_F(ColourTest, SelectionColourAndTheClassDefaults) {
  struct Case {
    int keepDefaults;
    int updateColours;
    bool defaultsFollow;
  };
  // The class defaults follow the new colour only when keepDefaults is 0 and the sketch's
  // updateColours is 1; either one alone can hold them back.
  const Case cases[] = {{0, 1, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    GObj* a = Point(10, 10);
    GObj* b = Point(40, 10);
    GObj* segment = Construct(Method::kSegment, {a, b});
    GObj* other = Point(60, 60);
    other->colour = 0x01123456;
    Select({a, segment});
    Sketch* sketch = CurrentSketch();
    sketch->preferences.updateColours = c.updateColours;
    sketch->preferences.colourSlots[0] = sketch->preferences.colourSlots[1] = 0x00808080;
    // Red goes into the lowest byte, so FF, 10, 00 is packed as 0x0010FF. The comparisons on the
    // recoloured objects mask off the top byte.
    const ColourRecord red = {0xFF, 0x10, 0x00, 0};
    dirty_.categories.clear();
    SetSelectionColor(&red, c.keepDefaults);
    EXPECT_EQ(a->colour & 0xFFFFFF, 0x0010FFu);
    EXPECT_EQ(segment->colour & 0xFFFFFF, 0x0010FFu);
    EXPECT_EQ(other->colour, 0x01123456u);
    EXPECT_EQ(sketch->preferences.colourSlots[0], c.defaultsFollow ? 0x0010FFu : 0x00808080u);
    EXPECT_EQ(sketch->preferences.colourSlots[1], c.defaultsFollow ? 0x0010FFu : 0x00808080u);
    EXPECT_NE(std::find(dirty_.categories.begin(), dirty_.categories.end(), kStyleCommandCategory),
              dirty_.categories.end());
    // One undo step gives the objects their colours back; redo recolours them.
    EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_NE(a->colour & 0xFFFFFF, 0x0010FFu);
    EXPECT_NE(segment->colour & 0xFFFFFF, 0x0010FFu);
    EXPECT_EQ(ApplyUndoEntry(0), kResultOk);
    EXPECT_EQ(a->colour & 0xFFFFFF, 0x0010FFu);
    EXPECT_EQ(segment->colour & 0xFFFFFF, 0x0010FFu);
    EXPECT_EQ(other->colour, 0x01123456u);
    // The objects of this pass stay in the sketch, so the selection is emptied before the next
    // pass makes its own.
    DeselectAll();
  }
}

TEST_F(ColourTest, OtherColourStartsFromTheFirstSelectedObject) {
  GObj* first = Point(10, 10);
  GObj* second = Point(40, 10);
  first->colour = 0x00336699;
  second->colour = 0x00111111;
  Select({first, second});
  // Cancelled (the neutral chooser): nothing changes.
  OtherColorCommand(0);
  EXPECT_EQ(first->colour, 0x00336699u);

  // Static, so that the chooser, a lambda without captures, can write to them.
  static uint32_t offered = 0;
  static int offeredSome = 0;
  EditCommandLinks links = InstalledEditCommandLinks();
  links.PickColor = [](uint32_t initial, int hasInitial, uint32_t* chosen) {
    offered = initial;
    offeredSome = hasInitial;
    *chosen = 0x00ABCDEF;
    // A result of 1 means that a colour was chosen; it is then given to both objects, though only
    // the first one's colour was offered.
    return 1;
  };
  EditCommandLinksInstaller chooser(links);
  OtherColorCommand(0);
  EXPECT_EQ(offeredSome, 1);
  EXPECT_EQ(offered, 0x00336699u);
  EXPECT_EQ(first->colour & 0xFFFFFF, 0xABCDEFu);
  EXPECT_EQ(second->colour & 0xFFFFFF, 0xABCDEFu);
}

TEST_F(EditCommandsTest, ThePasteTargetIsTheSelectionGrownAndClipped) {
  GObj* inner = Point(100, 100);
  GObj* edge = Point(795, 300);
  Rect16 target{};
  PasteTargetRect(&target);
  // With nothing selected there is nothing to grow, and the target is empty.
  EXPECT_TRUE(RectIsEmpty(target));
  Select({inner});
  PasteTargetRect(&target);
  EXPECT_LE(target.left, 100 - kPasteTargetMargin);
  EXPECT_GE(target.right, 100 + kPasteTargetMargin);
  // Left and right add up to twice 100, so the rectangle grew equally on both sides of the point.
  EXPECT_EQ(target.left + target.right, 200);
  Select({inner, edge});
  PasteTargetRect(&target);
  EXPECT_EQ(target.right, 800);
  // The growth below the lower point equals the growth above the upper one: if the top were 90,
  // the bottom would have to be 310. Only the right side is cut, at the window edge.
  EXPECT_EQ(target.bottom, 300 + (100 - target.top));
}

}  // namespace edit_commands_test
