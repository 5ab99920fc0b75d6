// The sketch's keys driven as the view drives them, with engine key codes and typed characters, on real kinds
// with the motion engine, a fake clock and a host that reports the arrow keys held: nudging, Tab stepping,
// stacking texts, Escape and the typed characters.
#include "interact/tools/keyboard_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/census_services.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/toolbox.h"
#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/motion_services.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"
#include "text/text_services.h"
#include "text/typed_letters.h"

namespace keyboard_input_test {

class KeyboardInputTest : public vmrtest::InteractTest {
 protected:
  KeyboardInputTest() {
    sketch_.sketch()->windowRect = {0, 0, 399, 299};
    ActivateCurrentSketch();
    AllocateMemoryReserve();
  }
  ~KeyboardInputTest() override {
    FinishKeyboardRuns();
    AbortInteraction();
    MotionServices().EndDrag();
    FreeStatusPrompt();
    ResetStatusRefresh();
    StoreInteractionState(InteractionState::kIdle);
    FreeMemoryReserve();
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }

  // Idle turns a millisecond apart for the given time.
  void Run(int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
      clock_.Advance(1);
      RunIdleTasks();
    }
  }
  static std::vector<GObj*> Selection() {
    std::vector<GObj*> out;
    for (GObj* o = CurrentSketch()->selectionHead; o; o = o->nextSelected) out.push_back(o);
    return out;
  }
  static PointD At(const GObj* p) { return PointGeometryOf(p).position; }
  GObj* Text(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    GObj* text = sketch_.Add(ObjClass::kCaption, Method::kFree, Genus::kCaption);
    text->bounds = {left, top, right, bottom};
    return text;
  }

  MotionEngineScope motion_;
  vmrtest::FakeClock clock_;
  vmrtest::RecordingHost host_;
};

TEST_F(KeyboardInputTest, HeldRightMovesOnePixelPerTickAfterTwoPausesAsOneUndoEntry) {
  TextServicesScope text;  // the Edit menu's texts
  GObj* p = Point(100, 100);
  GObj* q = Point(300, 200);
  Select({p});
  host_.heldHorizontal = 1;
  ASSERT_TRUE(HandleKeyCommand(0, KeyCode::kRight));
  // The first step at once, then two pauses of 300 ms.
  Run(60);
  EXPECT_EQ(At(p).x, 101);
  Run(230);
  EXPECT_EQ(At(p).x, 101);
  Run(70);
  EXPECT_EQ(At(p).x, 102);
  Run(230);
  EXPECT_EQ(At(p).x, 102);
  // Then one pixel per tick of 33 ms until the key is let go at 1 s.
  const uint32_t ticksBefore = sketch_.sketch()->tick.tickCounter;
  Run(410);
  const int ticks = static_cast<int>(sketch_.sketch()->tick.tickCounter - ticksBefore);
  EXPECT_NEAR(At(p).x - 102, ticks, 2);
  EXPECT_GE(ticks, 10);
  host_.heldHorizontal = 0;
  Run(100);
  EXPECT_FALSE(NudgeRunning());
  const double moved = At(p).x;
  Run(100);
  EXPECT_EQ(At(p).x, moved);
  EXPECT_EQ(At(p).y, 100);
  EXPECT_EQ(At(q).x, 300);
  // One undo entry, named by what moved, takes the whole move back.
  EXPECT_EQ(UndoText(), u"&Undo Translate Point");
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(At(p).x, 100);
  EXPECT_EQ(sketch_.sketch()->undoPosition, nullptr);
}

TEST_F(KeyboardInputTest, HeldKeysSteerTheNudgeDiagonally) {
  GObj* p = Point(100, 100);
  Select({p});
  host_.heldVertical = -1;
  ASSERT_TRUE(HandleKeyCommand(0, KeyCode::kUp));
  Run(700);
  const PointD afterPauses = At(p);
  EXPECT_EQ(afterPauses.x, 100);
  EXPECT_LT(afterPauses.y, 99);
  host_.heldHorizontal = -1;
  Run(200);
  EXPECT_LT(At(p).x, 99);
  EXPECT_LT(At(p).y, afterPauses.y);
  // Both axes step together once Left joins (the upward step set before it was still under way).
  EXPECT_NEAR(100 - At(p).x, afterPauses.y - At(p).y, 1);
}

TEST_F(KeyboardInputTest, KeysThatDoNotApplyAreNotHandled) {
  Point(100, 100);
  struct Case {
    int modifiers;
    int code;
  } cases[] = {{0, KeyCode::kRight}, {0, KeyCode::kAltLeft}, {0, KeyCode::kCtrlRight}, {0, 10}, {0, 99}};
  for (const Case& c : cases) EXPECT_FALSE(HandleKeyCommand(c.modifiers, c.code)) << c.code;
  // Arrow keys during an interaction are left to the view.
  GObj* p = Point(50, 50);
  Select({p});
  InteractionStateScope dragging(InteractionState::kMarquee);
  EXPECT_FALSE(HandleKeyCommand(0, KeyCode::kLeft));
  EXPECT_FALSE(NudgeRunning());
}

TEST_F(KeyboardInputTest, EscapeEmptiesTheSelectionAndForgetsThePointer) {
  GObj* p = Point(100, 100);
  Select({p});
  MutableInteraction().lastPoint = PackPoint(5, 5);
  EXPECT_TRUE(HandleKeyCommand(0, KeyCode::kEscape));
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(CurrentInteraction().lastPoint, kNoPoint);
}

TEST_F(KeyboardInputTest, TabStartsNearestTheCentreAndWalksNearestFirstWrapping) {
  // The window's centre is (199.5, 149.5): b is nearest; from b, a is nearer than c; from a, d is.
  GObj* a = Point(100, 100);
  GObj* b = Point(210, 160);
  GObj* c = Point(300, 250);
  GObj* d = Point(20, 280);
  Point(500, 150);  // outside the window
  GObj* s = sketch_.AddSegment(a, c);
  RecomputeGObj(s, nullptr, 0);
  const std::vector<GObj*> expected = {b, a, d, c, b};
  for (GObj* want : expected) {
    ASSERT_TRUE(HandleKeyCommand(0, KeyCode::kTab));
    EXPECT_EQ(Selection(), std::vector<GObj*>{want});
  }
  // Shift+Tab keeps what was selected.
  ASSERT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kTab));
  EXPECT_EQ(Selection(), (std::vector<GObj*>{a, b}));
}

TEST_F(KeyboardInputTest, TabWithoutPointsTakesTextsInReadingOrder) {
  GObj* lower = Text(20, 200, 80, 215);
  GObj* upperRight = Text(200, 20, 260, 35);
  GObj* upperLeft = Text(30, 25, 90, 40);
  const std::vector<GObj*> expected = {upperLeft, upperRight, lower, upperLeft};
  for (GObj* want : expected) {
    ASSERT_TRUE(HandleKeyCommand(0, KeyCode::kTab));
    EXPECT_EQ(Selection(), std::vector<GObj*>{want});
  }
}

TEST_F(KeyboardInputTest, ShiftEnterStacksTextsInTenStepsThenWidensTheGapAtOnce) {
  GObj* a = Text(10, 10, 60, 25);
  GObj* b = Text(100, 50, 150, 62);
  GObj* c = Text(30, 120, 90, 140);
  Select({a, b, c});
  ASSERT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kEnter));
  EXPECT_TRUE(StackingRunning());
  // Step 1 of 10 at once; step 5 after four pauses of 50 ms.
  EXPECT_EQ(b->bounds.left, 91);
  Run(200);
  EXPECT_EQ(b->bounds.left, 55);
  Run(300);
  EXPECT_FALSE(StackingRunning());
  struct Want {
    GObj* object;
    Rect16 bounds;
  } placed[] = {{a, {10, 10, 60, 25}}, {b, {10, 27, 60, 39}}, {c, {10, 41, 70, 61}}};
  for (const Want& w : placed) {
    EXPECT_EQ(w.object->bounds.left, w.bounds.left);
    EXPECT_EQ(w.object->bounds.top, w.bounds.top);
    EXPECT_EQ(w.object->bounds.bottom, w.bounds.bottom);
  }
  EXPECT_EQ(Selection(), (std::vector<GObj*>{c, b, a}));
  // Again: the gap grows by one pixel in one step.
  ASSERT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kEnter));
  EXPECT_FALSE(StackingRunning());
  EXPECT_EQ(b->bounds.top, 28);
  EXPECT_EQ(c->bounds.top, 43);
  // Each stack is one undo entry, named by what it did.
  TextServicesScope text;
  EXPECT_EQ(UndoText(), u"&Undo Align Captions");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(c->bounds.top, 41);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(b->bounds.left, 100);
  EXPECT_EQ(c->bounds.top, 120);
}

TEST_F(KeyboardInputTest, AKeyDuringStackingBringsTheTextsToTheirPlaces) {
  GObj* a = Text(10, 10, 60, 25);
  GObj* b = Text(100, 50, 150, 62);
  Select({a, b});
  ASSERT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kEnter));
  EXPECT_TRUE(HandleKeyCommand(0, KeyCode::kTab));
  EXPECT_FALSE(StackingRunning());
  EXPECT_EQ(b->bounds.left, 10);
  EXPECT_EQ(b->bounds.top, 27);
}

TEST_F(KeyboardInputTest, OneTextOrAnAttachedOneDoesNotStack) {
  GObj* a = Text(10, 10, 60, 25);
  GObj* p = Point(100, 100);
  Select({a, p});
  EXPECT_FALSE(HandleKeyCommand(kKeyShift, KeyCode::kEnter));
  EXPECT_EQ(sketch_.sketch()->undoPosition, nullptr);
}

// The built-in toolbox installed; the tool, the hover kind and the layout before it come back afterwards.
class ToolboxKeysTest : public KeyboardInputTest {
 protected:
  ToolboxKeysTest() : hoverKind_(CurrentHoverKind()) {
    EXPECT_EQ(InstallToolboxLayout(NewDefaultToolboxLayout(), &previous_), kResultOk);
  }
  ~ToolboxKeysTest() override {
    EndToolTracking(1, 1, 0);
    std::unique_ptr<ToolboxLayout> ours;
    InstallToolboxLayout(nullptr, &ours);
    if (previous_) InstallToolboxLayout(std::move(previous_), &ours);
    CancelCommandRefresh();
    SetHoverKind(hoverKind_);
  }
  static std::pair<int, int> Pressed() {
    int g = 0, i = 0;
    GetPressedToolboxButton(&g, &i);
    return {g, i};
  }

  ToolTypeScope tool_{ToolType::kArrowTranslate};
  std::unique_ptr<ToolboxLayout> previous_;
  int32_t hoverKind_;
};

TEST_F(ToolboxKeysTest, ShiftRightOnAGroupsLastVariantWrapsToItsFirst) {
  const int variants = GetToolboxGroupCount(1);
  ASSERT_GT(variants, 1);
  PressToolboxButton(1, variants, 0);
  ToolboxButtonState first{};
  ASSERT_TRUE(GetToolboxButton(1, 1, &first));
  EXPECT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kRight));
  EXPECT_EQ(Pressed(), std::make_pair(1, 1));
  EXPECT_EQ(CurrentToolType(), first.toolType);
  // Shift+Left goes back round to the last; Shift+Down leaves the group for the next top-level button.
  EXPECT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kLeft));
  EXPECT_EQ(Pressed(), std::make_pair(1, variants));
  EXPECT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kDown));
  EXPECT_NE(Pressed().first, 1);
  // Without a pressed button the keys are not taken.
  PressToolboxButton(kToolboxNone, kToolboxNone, 0);
  EXPECT_FALSE(HandleKeyCommand(kKeyShift, KeyCode::kRight));
}

TEST(GreekLetters, TypedLettersBecomeGreek) {
  struct Case {
    char16_t typed, result;
    bool replaced;
  } cases[] = {{u'p', u'π', true}, {u'P', u'π', true},  {u't', u'θ', true},
               {u'T', u'θ', true}, {u'x', u'x', false}, {u'π', u'π', false}};
  for (const Case& c : cases) {
    char16_t ch = c.typed;
    EXPECT_EQ(SubstituteGreekLetter(&ch), c.replaced) << int(c.typed);
    EXPECT_EQ(ch, c.result) << int(c.typed);
  }
}

// An in-place editor that records what it is handed.
struct EditorRecord {
  int editsValue = 0;
  std::u16string typed;
  std::vector<int> keys;
};
EditorRecord* gEditor = nullptr;

TEST_F(KeyboardInputTest, TypedCharactersGoToTheEditorGreekOnlyInValues) {
  EditorRecord editor;
  gEditor = &editor;
  CensusTextServiceOps text = InstalledCensusTextServiceOps();
  text.CaptionEditState = [](const Sketch*) -> uint32_t { return kCaptionBeingEdited; };
  CensusTextServiceOpsInstaller editing(text);
  KeyboardLinkOps links{};
  links.EditorEditsValue = [](Sketch*) { return gEditor->editsValue; };
  links.InsertEditorCharacter = [](Sketch*, char16_t c) { gEditor->typed.push_back(c); };
  links.RouteEditorKey = [](Sketch*, int code, int extend) { gEditor->keys.push_back(code * 10 + extend); };
  KeyboardLinkOpsInstaller installed(links);
  EXPECT_TRUE(TypeCharacter(u'p'));
  editor.editsValue = 1;
  EXPECT_TRUE(TypeCharacter(u'p'));
  EXPECT_TRUE(TypeCharacter(u'x'));
  EXPECT_EQ(editor.typed, u"pπx");
  // Keys other than Escape go to the editor.
  EXPECT_TRUE(HandleKeyCommand(kKeyShift, KeyCode::kLeft));
  EXPECT_TRUE(HandleKeyCommand(0, KeyCode::kTab));
  EXPECT_EQ(editor.keys, (std::vector<int>{KeyCode::kLeft * 10 + 1, KeyCode::kTab * 10}));
  gEditor = nullptr;
}

struct TypedRecord {
  int beeps = 0;
  std::vector<int> tableDeltas;
  std::vector<int> parameterSteps;
  std::vector<double> plotFactors;
  int tableRows = 3;
};
TypedRecord* gTyped = nullptr;

TEST_F(KeyboardInputTest, PlusAndMinusReachTablesPlotsAndParameters) {
  TypedRecord record;
  gTyped = &record;
  CommandLinkOps beeps = InstalledCommandLinkOps();
  beeps.Beep = [] { ++gTyped->beeps; };
  CommandLinkOpsInstaller beeping(beeps);
  KeyboardLinkOps links{};
  links.ChangeTableRows = [](GObj*, int delta) {
    gTyped->tableDeltas.push_back(delta);
    if (delta < 0 && gTyped->tableRows <= 3) return 0;
    gTyped->tableRows += delta;
    return 1;
  };
  links.NudgeSelectedParameters = [](int direction) {
    gTyped->parameterSteps.push_back(direction);
    return 1;
  };
  links.ScalePlotSamples = [](GObj*, double factor) {
    gTyped->plotFactors.push_back(factor);
    return 1;
  };
  KeyboardLinkOpsInstaller installed(links);

  GObj* table = sketch_.Add(ObjClass::kTable, Method::kTable, Genus::kValueTable);
  Select({table});
  // "-" on a table of 3 rows beeps and changes nothing.
  EXPECT_FALSE(TypeCharacter(u'-'));
  EXPECT_EQ(record.beeps, 1);
  EXPECT_EQ(record.tableRows, 3);
  EXPECT_TRUE(TypeCharacter(u'+'));
  EXPECT_EQ(record.tableRows, 4);
  EXPECT_TRUE(TypeCharacter(u'-'));
  EXPECT_EQ(record.tableRows, 3);
  EXPECT_EQ(record.beeps, 1);

  GObj* parameter = sketch_.Add(ObjClass::kCalculation, Method::kFree, Genus::kParameter);
  GObj* plot = sketch_.Add(ObjClass::kPlot, Method::kFree, Genus::kFunctionPlot);
  Select({parameter, plot});
  EXPECT_TRUE(TypeCharacter(u'+'));
  EXPECT_TRUE(TypeCharacter(u'-'));
  EXPECT_EQ(record.parameterSteps, (std::vector<int>{1, -1}));
  EXPECT_EQ(record.plotFactors, (std::vector<double>{1.33, 0.75}));
  // Nothing takes a plain letter without a button for it.
  EXPECT_FALSE(TypeCharacter(u'q'));
  gTyped = nullptr;
}

}  // namespace keyboard_input_test
