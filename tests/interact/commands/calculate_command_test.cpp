// The calculation commands over a scripted calculator: what the calculator is given (its window, its
// references, the values the user clicks in the sketch), what OK makes or redefines in one undo step, and
// what Cancel leaves (nothing, not even the parameters made inside the calculator).
#include "interact/commands/calculate_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/expression_eval.h"
#include "calc/measurement_display.h"
#include "foundation/alerts.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_handlers.h"
#include "kinds/graphs/plots.h"
#include "model/genera.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/undo_log.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/counting_idle_task.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace calculate_command_test {

// A host whose calculator runs a script over the editor and answers OK when the script says so.
class ScriptedCalculatorHost : public RecordingHost {
 public:
  // The value is recorded before the script runs, so a test can tell whether the calculator was
  // opened at all. Without a script the answer is false, which the command takes as Cancel.
  bool RunCalculatorDialog(void*, uint32_t value) override {
    values.push_back(value);
    return script ? script() : false;
  }
  std::function<bool()> script;
  std::vector<uint32_t> values;
};

// The Parameter dialog as its owner will run it: OK makes the parameter (the value 1) and selects it.
CalcParameterOps ScriptedParameterOps() {
  // Starts from the services already given and replaces only the number conversion and the dialog.
  CalcParameterOps ops = CalcParameterServicesGiven();
  // Ignores the number it is given and writes the single digit token 1, or returns 0 when there is
  // no room for it.
  ops.NumberToEditTokens = [](int32_t capacity, int32_t, double, uint16_t* tokens, int32_t* count) {
    if (capacity < 1) return 0;
    tokens[0] = 1;
    *count = 1;
    return 1;
  };
  ops.RunParameterDialog = [](CalculationSpec* spec, char16_t*, GObj** parameter) {
    CalculationSpec made{};
    if (!InitExpressionRecord(ExpressionKind::kCalculation, &made)) return 0;
    // The initialised record owns a token buffer that is released with free, so its replacement
    // comes from malloc. The tokens are copied because those in spec still belong to the caller.
    std::free(made.tokens);
    made.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * spec->count));
    std::memcpy(made.tokens, spec->tokens, sizeof(uint16_t) * spec->count);
    made.count = spec->count;
    made.flags = kCalculationParameter;
    uint16_t status = 0;
    *parameter = NewGObj(kShown, Method::kFree, 0, &made, 0, 1, 0, &status);
    // Runs before the null check, so the record is also released when no object was made.
    InitCalculationData(nullptr, &made);  // what the new object did not take
    if (!*parameter) return 0;
    RecomputeGObj(*parameter, nullptr, 0);
    SelectGObj(*parameter);
    return 1;
  };
  return ops;
}

class CalculateCommandTest : public CalculationTest {
 protected:
  // Sets the units so that the expected values hold whatever an earlier test chose, and remembers
  // the radians answer, which is kept outside the sketch.
  CalculateCommandTest() : declined_(RadiansDeclinedForDerivatives()) { SetUnits(0, 0); }
  // A failed assertion can leave a drop session, a prompt or undo entries behind; they are cleared
  // here so that the next test starts without them.
  ~CalculateCommandTest() override {
    CancelDropTargetSession();
    ResetStatusPrompt(0);
    DiscardUndoLog();
    SetRadiansDeclinedForDerivatives(declined_);
  }

  // Types the text into the editor (v<i> and f<i> refer to the calculator's references).
  static void Type(const std::string& text) {
    // Each token replaces the editor's current selection, so tokens sent one after another build
    // up the expression as typing does.
    for (uint16_t token : Tokens(text)) ReplaceCalcSelection(token);
  }
  // Reads the shared editor, so it belongs inside a script, while the calculator is open.
  static std::vector<uint16_t> Edited() {
    std::vector<uint16_t> tokens;
    for (int32_t i = 0; i < TheCalcEditor().count; ++i) tokens.push_back(TheCalcEditor().items[i].token);
    return tokens;
  }
  // The calculator's references, in order.
  static std::vector<GObj*> References() {
    std::vector<GObj*> found;
    uint32_t count = 0;
    const uint32_t* handles = ListElements(*TheCalcEditor().parents, &count);
    // The null test on handles covers an editor without references, for which the result is an
    // empty vector.
    for (uint32_t i = 0; handles && i < count; ++i) found.push_back(GObjOfHandle(handles[i]));
    return found;
  }
  std::vector<GObj*> ObjectsInPage() const {
    std::vector<GObj*> found;
    for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) found.push_back(o);
    return found;
  }
  // Taken before a command and compared after a single undo, the position shows that the command
  // wrote exactly one entry.
  UndoEntry* Position() const { return sketch_.sketch()->undoPosition; }
  // The point in the middle of an object's bounds.
  static uint32_t Middle(const GObj* object) {
    const Rect16& r = object->bounds;
    return PackPoint(static_cast<int16_t>((r.left + r.right) / 2), static_cast<int16_t>((r.top + r.bottom) / 2));
  }
  // Selects the objects in the order given (the first given is the earliest selected).
  static void Select(std::initializer_list<GObj*> objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
  }
  GObj* Function(const std::string& text, const char16_t* label) {
    GObj* f = Make(text, {}, ExpressionKind::kYOfX);
    if (f) SetGivenLabel(f, label, 0);
    return f;
  }

  ScriptedCalculatorHost host_;
  CalcParameterOpsInstaller parameters_{ScriptedParameterOps()};
  EngineDefaultsInstaller pick_{PickDefaults()};

 private:
  bool declined_;
};

TEST_F(CalculateCommandTest, AConfirmedExpressionBecomesASelectedCalculationInOneStep) {
  UndoEntry* before = Position();
  host_.script = [] {
    Type("2+3");
    return true;
  };
  ASSERT_EQ(CalculateCommand(0x8000), kResultOk);
  // The window is in the low 16 bits and the help topic in the high ones: 40 + 39 * 65536 =
  // 2555944.
  ASSERT_EQ(host_.values, std::vector<uint32_t>{40 | 39 << 16}) << "New Calculation, help topic 39";
  GObj* made = sketch_.sketch()->selectionHead;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->nextSelected, nullptr);
  EXPECT_EQ(EditTokensOf(made), (std::vector<uint16_t>{2, EditToken::kAdd, 3}));
  EXPECT_DOUBLE_EQ(MeasurementPartOf(made)->value, 5);
  EXPECT_FALSE(TheCalcEditor().editing);
  // An argument of 1 undoes and 0 redoes, as the parameter test below shows by doing both.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Position(), before) << "one entry";
  EXPECT_TRUE(ObjectsInPage().empty());
}

TEST_F(CalculateCommandTest, TheWindowIsNamedByTheMode) {
  const struct {
    uint32_t parameter;
    uint32_t value;
  } kCases[] = {{0x8000, 40 | 39 << 16}, {0x8001, 41 | 41 << 16}, {0x8005, 41 | 41 << 16},
                {0x4002, 42 | 40 << 16}, {0x4003, 43 | 42 << 16}, {0x400a, 44 | 43 << 16}};
  // In the tests of this file the parameters with 0x8000 make something new and those with 0x4000
  // edit the selected object. 0x8001 and 0x8005 must open the same window.
  for (const auto& c : kCases) EXPECT_EQ(CalculatorWindowValue(c.parameter), c.value) << c.parameter;
}

TEST_F(CalculateCommandTest, TheSelectedValuesAreTheReferencesAndTheNewObjectReadsOnlyThoseItUses) {
  GObj* a = Make("5", {});
  GObj* b = Make("7", {});
  // Selected against the order of creation, so the reference list can only match if it follows the
  // selection.
  Select({b, a});
  std::vector<GObj*> references;
  host_.script = [&] {
    references = References();
    // v1 is a, which is 5, so the result is 10. As b is not used, it does not become a parent, and
    // the stored expression is renumbered from v1 to v0.
    Type("v1*2");
    return true;
  };
  ASSERT_EQ(CalculateCommand(0x8000), kResultOk);
  EXPECT_EQ(references, (std::vector<GObj*>{b, a})) << "in the order they were selected";
  GObj* made = sketch_.sketch()->selectionHead;
  ASSERT_EQ(ParentObjectAt(made, 0), a);
  EXPECT_EQ(ParentObjectAt(made, 1), nullptr);
  EXPECT_EQ(EditTokensOf(made), Tokens("v0*2"));
  EXPECT_DOUBLE_EQ(MeasurementPartOf(made)->value, 10);
}

TEST_F(CalculateCommandTest, ParametersMadeInsideTheCalculatorGoWithCancelAndComeFirstInTheStep) {
  // Enters one parameter, a plus sign and a second parameter, so the finished calculation has two
  // parents made while the calculator was open.
  const auto twoParameters = [] {
    int done = 0;
    EXPECT_EQ(InsertNewParameter(&done), 1);
    Type("+");
    EXPECT_EQ(InsertNewParameter(&done), 1);
  };
  UndoEntry* before = Position();
  host_.script = [&] {
    twoParameters();
    EXPECT_EQ(ObjectsInPage().size(), 2u) << "made while the calculator is open";
    return false;
  };
  EXPECT_EQ(CalculateCommand(0x8000), kResultCancelled);
  EXPECT_TRUE(ObjectsInPage().empty());
  EXPECT_EQ(Position(), before) << "no entry";

  host_.script = [&] {
    twoParameters();
    return true;
  };
  ASSERT_EQ(CalculateCommand(0x8000), kResultOk);
  // The list is in page order. Both parameters must stand before the calculation, since it reads
  // them and a redo has to bring back parents before their child.
  const std::vector<GObj*> objects = ObjectsInPage();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(ParentObjectAt(objects[2], 0), objects[0]);
  EXPECT_EQ(ParentObjectAt(objects[2], 1), objects[1]);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Position(), before) << "one entry";
  EXPECT_TRUE(ObjectsInPage().empty());
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  // Compares addresses, so the redo must bring back the same objects and not equal copies.
  EXPECT_EQ(ObjectsInPage(), objects);
}

TEST_F(CalculateCommandTest, EditingACalculationWhoseUnitsChangeWarnsOnceAndTakesTheScalarPrecision) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  // The points are 30 and 40 apart, so the distance is 50, c starts at 50 and d at 100.
  GObj* ab = Measure(Method::kMeasureDistance, {a, b});
  GObj* c = Make("v0", {ab});
  GObj* d = Make("v0*2", {c});
  ASSERT_EQ(MeasurementPartOf(c)->precision, GetValuePrecision(true, false));
  Select({c});
  std::vector<uint16_t> offered;
  host_.script = [&] {
    offered = Edited();
    // The editor opens with v0 and typing goes on at its end, giving v0*v0. The result is no
    // longer a plain distance, which is what causes the warning.
    Type("*v0");
    return true;
  };
  ASSERT_EQ(CalculateCommand(0x4002), kResultOk);
  EXPECT_EQ(host_.values, std::vector<uint32_t>{42 | 40 << 16});
  EXPECT_EQ(offered, Tokens("v0"));
  EXPECT_EQ(EditTokensOf(c), Tokens("v0*v0"));
  const std::u16string warning = GroupString(9, FindAlert(128).textIndex);
  int warnings = 0;
  // Counts only dialogs with the text of alert 128, so another message would not disturb the check
  // for exactly one warning.
  for (const auto& dialog : host_.dialogs) warnings += dialog.text == warning ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(MeasurementPartOf(c)->precision, GetValuePrecision(false, false));
  // c is now 50 * 50 = 2500, and d must have been recomputed from it to 5000, although only c was
  // edited.
  EXPECT_DOUBLE_EQ(MeasurementPartOf(d)->value, 5000);
}

TEST_F(CalculateCommandTest, DerivativesAndFunctionsDefinedByDataAreNotEdited) {
  GObj* f = Function("x^2", u"f");
  Select({f});
  // The command leaves the derivative it made selected, which is where the next line picks it up.
  ASSERT_EQ(DefineDerivativeCommand(), kResultOk);
  GObj* derivative = sketch_.sketch()->selectionHead;
  GObj* data = Make("", {}, ExpressionKind::kYOfX, kShown, nullptr, Method::kDataDefinedFunction);
  // Makes sure the object really is data-defined; otherwise the refusal below would be tested on
  // an ordinary function.
  ASSERT_EQ(data->genus, Genus::kDataDefinedFunction);
  const struct {
    GObj* object;
    ResultCode alert;
  } kCases[] = {{derivative, 137}, {data, 427}};
  for (const auto& c : kCases) {
    // Both records are cleared for each case, so the one expected dialog and the missing
    // calculator belong to this object alone.
    host_.dialogs.clear();
    host_.values.clear();
    Select({c.object});
    EXPECT_EQ(CalculateCommand(0x4003), kResultCancelled);
    EXPECT_TRUE(host_.values.empty()) << "no calculator";
    ASSERT_EQ(host_.dialogs.size(), 1u);
    EXPECT_EQ(host_.dialogs[0].text, GroupString(9, FindAlert(c.alert).textIndex));
  }
}

TEST_F(CalculateCommandTest, AClickOnAValueOrFunctionInTheSketchPutsItIntoTheExpression) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  GObj* listed = Measure(Method::kMeasureDistance, {a, b});
  GObj* other = Measure(Method::kMeasureDistance, {b, a});
  GObj* f = Function("x+1", u"f");
  // The drops aim at the middle of the bounds, so an object with an empty width would give them
  // nothing to hit.
  for (GObj* o : {listed, other, f}) ASSERT_LT(o->bounds.left, o->bounds.right);
  // Only this measurement is a reference at first. The dropped objects are appended to the list:
  // other gets index 1 and f index 2.
  Select({listed});
  struct Drop {
    int dropped;
    int (*value)(void*);
    uint16_t token;
  };
  std::vector<Drop> drops;
  std::vector<std::u16string> prompts;
  const auto prompt = [&] {
    const char16_t* text = nullptr;
    TakeStatusPrompt(&text);
    // The text stays null when no prompt is waiting; it is then recorded as empty, so the sequence
    // keeps its length.
    prompts.push_back(text ? text : u"");
  };
  host_.script = [&] {
    prompt();
    for (GObj* target : {other, f}) {
      EXPECT_EQ(TrackDropTargetAt(Middle(target)), 1);
      prompt();
      int (*value)(void*) = nullptr;
      // The drop only names a function to call and leaves the token in the editor. Nothing enters
      // the expression until that function is called below, so the token is read first.
      const int dropped = DropOnTargetAt(&value, Middle(target));
      const uint16_t token = TheCalcEditor().droppedToken;
      drops.push_back({dropped, value, token});
      if (value) value(&TheCalcEditor());
      // Makes the expression other + f(3): the plus sign follows the value, and 3 becomes the
      // argument of the call.
      Type(target == other ? "+" : "3");
    }
    EndDropTargetSession();
    prompt();
    return true;
  };
  ASSERT_EQ(CalculateCommand(0x8000), kResultOk);
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[0].dropped, 1);
  EXPECT_EQ(drops[0].value, &InsertDroppedCalcToken);
  EXPECT_EQ(drops[0].token, EditToken::kValue + 1) << "appended after the selected measurement";
  EXPECT_EQ(drops[1].token, EditToken::kCall + 2);
  const auto hint = [](int item) { return GroupString(kHoverHintGroup, item); };
  // The general hint comes first, then the one for a value, then the one for a function, and after
  // the session has ended the general one again.
  EXPECT_EQ(prompts, (std::vector<std::u16string>{hint(43), hint(44), hint(45), hint(43)}));
  GObj* made = sketch_.sketch()->selectionHead;
  // The measurement selected at the start is never used in the expression, so other is the first
  // parent although its token had index 1.
  EXPECT_EQ(ParentObjectAt(made, 0), other);
  EXPECT_EQ(ParentObjectAt(made, 1), f);
}

TEST_F(CalculateCommandTest, PlotFunctionPlotsEachSelectedFunctionInTheMarkedSystemInOneStep) {
  GObj* system = CoordinateSystem(200, 200, 10, 10);
  GObj* f = Function("x^2", u"f");
  GObj* g = Function("x+1", u"g");
  Select({f, g});
  UndoEntry* before = Position();
  // The command table and the tool handlers are looked up only after this scope has been set up.
  CommandLayerScope layer;
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kPlotFunction)(0), kResultOk);
  std::vector<GObj*> plots;
  for (GObj* o : ObjectsInPage())
    if (o->constraintIndex == Method::kFunctionPlot) plots.push_back(o);
  ASSERT_EQ(plots.size(), 2u);
  std::vector<GObj*> plotted;
  for (GObj* plot : plots) {
    plotted.push_back(ParentObjectAt(plot, 0));
    EXPECT_EQ(ParentObjectAt(plot, 1), system);
  }
  // Either order of the two plots is accepted; what counts is that each function is plotted once.
  EXPECT_TRUE((plotted == std::vector<GObj*>{f, g}) || (plotted == std::vector<GObj*>{g, f}));
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Position(), before) << "one entry";
}

TEST_F(CalculateCommandTest, TheCommandLayerRunsTheEditorOfADoubleClickedFunction) {
  GObj* f = Function("x^2", u"f");
  Select({f});
  CommandLayerScope layer;
  EXPECT_EQ(CommandActionAt(CommandActionIndex::kCalculate), &CalculateCommand);
  host_.script = [] {
    ReplaceCalcSelection(EditToken::kAdd);
    ReplaceCalcSelection(1);
    return true;
  };
  // Goes in through the handler that the tools call, so this checks the connection to the command
  // as well as the edit itself.
  ToolHandlers().EditCalculation(1);
  EXPECT_EQ(host_.values, std::vector<uint32_t>{43 | 42 << 16}) << "Edit Function";
  EXPECT_EQ(EditTokensOf(f), Tokens("x^2+1"));
}

TEST_F(CalculateCommandTest, TheCalculatorsTimerStepRunsTheIdleTasksUnderTheTickRule) {
  CountingTask counter;
  AddIdleTask(&counter.task, CountRun, 5);
  // The delay is shared by the whole program, so it is saved here and put back at the end.
  const int32_t delay = BackgroundTickDelay();
  SetBackgroundTickDelay(100);
  CalcTimerStep();
  CalcTimerStep();
  EXPECT_EQ(counter.runs, 2);
  // Two steps take 15 off each: 100, 85, 70.
  EXPECT_EQ(BackgroundTickDelay(), 70) << "no step ran late: 15 ms less each time";
  // The task is part of a local variable and must leave the list before the test returns.
  RemoveIdleTask(&counter.task);
  SetBackgroundTickDelay(delay);
}

TEST_F(CalculateCommandTest, NewParameterKeepsTheParameterOfAConfirmedDialogInOneStep) {
  UndoEntry* before = Position();
  // This parameter goes straight to the scripted Parameter dialog, so the host's calculator is
  // never asked.
  EXPECT_EQ(CalculateCommand(0x8008), kResultOk);
  ASSERT_EQ(ObjectsInPage().size(), 1u);
  EXPECT_EQ(sketch_.sketch()->selectionHead, ObjectsInPage()[0]);
  EXPECT_TRUE(host_.values.empty()) << "no calculator";
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(Position(), before) << "one entry";
  EXPECT_TRUE(ObjectsInPage().empty());
}

}  // namespace calculate_command_test
}  // namespace vmrtest
