// Parameters as a user changes them: the Parameter dialog (a scripted one) over a new and an existing
// parameter, New Parameter through the calculator's command, and the + and - keys, whose quick repeats make
// one undo step, each step counted in the sketch's units.
#include "motion/parameter_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/measurement_object.h"
#include "calc/units.h"
#include "calc/value_property_page.h"
#include "foundation/field_descriptor.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/properties_command.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/tool_handlers.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/parameter_animation.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace vmrtest {
namespace parameter_commands_test {

// A host whose Parameter dialog is a script over its fields; it answers OK when the script says so.
class ParameterDialogHost : public RecordingHost {
 public:
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t value) override {
    kinds.push_back(kind);
    helpTopics.push_back(value);
    if (kind == kPropertiesDialogKind) return sheet ? sheet(static_cast<PropertyPageRecords*>(data)) : false;
    auto* fields = static_cast<FieldDescriptor*>(data);
    if (kind != kParameterDialogKind || !fields) return false;
    shownValue = fields[ParameterField::kValue].value.real;
    shownName = fields[ParameterField::kName].value.text;
    shownCaption = fields[ParameterField::kCaption].value.text;
    unitsOffered = fields[ParameterField::kUnitKind].flags != 0;
    return script ? script(fields) : false;
  }
  std::function<bool(FieldDescriptor*)> script;
  std::function<bool(PropertyPageRecords*)> sheet;
  std::vector<int> kinds;
  std::vector<uint32_t> helpTopics;
  double shownValue = 0;
  std::u16string shownName, shownCaption;
  bool unitsOffered = false;
};

// The script of a user who types a value (and a name, and picks a unit kind) and presses OK.
std::function<bool(FieldDescriptor*)> Answer(double value, int unitKind = -1, const char16_t* name = nullptr) {
  return [=](FieldDescriptor* fields) {
    fields[ParameterField::kValue].value.real = value;
    if (unitKind >= 0) fields[ParameterField::kUnitKind].value.integer = unitKind;
    if (name) {
      char16_t* text = fields[ParameterField::kName].value.text;
      text[std::u16string(name).copy(text, 64)] = u'\0';
    }
    return true;
  };
}

// The text code's label operations, in force until the sketch and its objects are gone.
struct WithTextServices {
  TextServiceOpsInstaller text{TextServicesRecord()};
};

class ParameterCommands : private WithTextServices, public MotionTest {
 protected:
  ParameterCommands() { ForgetParameterNudge(); }
  ~ParameterCommands() override {
    ForgetParameterNudge();
    DiscardUndoLog();
    SetUnits(1, 1);
  }
  static void SetUnits(int32_t distance, int32_t angle) {
    CurrentSketch()->preferences.distanceUnit = distance;
    CurrentSketch()->preferences.angleUnit = angle;
  }
  static double ValueOf(const GObj* p) { return MeasurementPartOf(p)->value; }
  static void SelectOnly(GObj* p) {
    DeselectAll();
    SelectGObj(p);
  }
  // A parameter made as New Parameter… makes it, through the dialog.
  GObj* NewParameter(double value, int unitKind = 0) {
    host_.script = Answer(value, unitKind);
    char16_t label[256] = {};
    GObj* made = nullptr;
    EXPECT_EQ(RunNewParameterDialog(kCalculationParameter, label, &made), 1);
    return made;
  }
  static int UndoSteps() {
    int n = 0;
    while (ApplyUndoEntry(1) == kResultOk) ++n;
    return n;
  }
  static std::u16string UndoText() {
    char16_t text[256] = u"Undo ^A^B ^C";
    UndoMenuText(text, 68);
    std::u16string shown(text);
    while (!shown.empty() && shown.back() == u' ') shown.pop_back();
    return shown;
  }

  ParameterDialogHost host_;
  FakeClock clock_{0};
};

TEST_F(ParameterCommands, QuickPressesOfPlusMakeOneUndoStepALaterOneAnother) {
  GObj* t = NewParameterWithValue(2);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->genus, Genus::kParameter);
  SetParameterAnimation(kParameterBidirectional, t, 1, -10, 10, 1, 1, 0.5);
  SelectOnly(t);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(KeyboardLinks().NudgeSelectedParameters(1), 1);
    clock_.Advance(300);
  }
  EXPECT_DOUBLE_EQ(ValueOf(t), 3.5);
  UndoEntry* first = CurrentSketch()->undoPosition;
  EXPECT_EQ(UndoText(), u"Undo Change Parameter");
  clock_.Advance(1000);
  ASSERT_EQ(NudgeSelectedParameters(1), 1);
  EXPECT_DOUBLE_EQ(ValueOf(t), 4);
  EXPECT_NE(CurrentSketch()->undoPosition, first);
  // A press the other way is a step of its own too.
  ASSERT_EQ(NudgeSelectedParameters(0), 1);
  EXPECT_DOUBLE_EQ(ValueOf(t), 3.5);

  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_DOUBLE_EQ(ValueOf(t), 4);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_DOUBLE_EQ(ValueOf(t), 3.5);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);
  EXPECT_EQ(t->genus, Genus::kParameter);

  // The context menu's Decrease Value and Increase Value: action 70 with 1 and 0.
  clock_.Advance(1000);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kNudgeParameters)(1), kResultOk);
  EXPECT_DOUBLE_EQ(ValueOf(t), 1.5);
  clock_.Advance(1000);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kNudgeParameters)(0), kResultOk);
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);
}

// A new parameter is named by its label, not by its definition (which is the number itself).
TEST_F(ParameterCommands, ANewParameterIsNamedByItsLabel) {
  GObj* t = NewParameterWithValue(2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(MeasurementPartOf(t)->displayForm, kDisplayLabel);
  // The name part of the text in plain UTF-8: the label, which is no digit.
  const MfsNode* nameNode = DisplayListNode(t, kSlotName);
  ASSERT_NE(nameNode, nullptr);
  MfsWriteOptions plain{};
  plain.flags = kMfsWritePlainText;
  std::string name(static_cast<size_t>(WriteMfs(nameNode, nullptr, &plain)), '\0');
  WriteMfs(nameNode, name.data(), &plain);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find('2'), std::string::npos) << name;
  EXPECT_NE(std::isalpha(static_cast<unsigned char>(name[0])), 0) << name;
}

// What the sketch views showed at each flush: the motion states of a labelled and an unlabelled dependant.
std::vector<std::pair<int32_t, int32_t>>* gFlushed = nullptr;
GObj* gLabelled = nullptr;
GObj* gUnlabelled = nullptr;

TEST_F(ParameterCommands, APressCountsTheLabelledDependantsAsMovingWhileTheyFollow) {
  GObj* t = NewParameterWithValue(2);
  ASSERT_NE(t, nullptr);
  SetParameterAnimation(kParameterBidirectional, t, 1, -10, 10, 1, 1, 1);
  GObj* centre = Point(0, 0);
  gLabelled = Construct(Method::kDilateByValue, {Point(20, 30), centre, t});
  gUnlabelled = Construct(Method::kDilateByValue, {Point(40, 10), centre, t});
  ASSERT_TRUE(gLabelled && gUnlabelled);
  LabelOf(gLabelled)->shown = 1;
  ASSERT_EQ(IsLabelShown(gLabelled), 1);
  ASSERT_EQ(IsLabelShown(gUnlabelled), 0);
  std::vector<std::pair<int32_t, int32_t>> flushed;
  gFlushed = &flushed;
  RenderServiceOps render = InstalledRenderServiceOps();
  render.FlushSketchViews = [](int) { gFlushed->push_back({gLabelled->motionState, gUnlabelled->motionState}); };
  {
    RenderServiceOpsInstaller views(render);
    SelectOnly(t);
    ASSERT_EQ(NudgeSelectedParameters(1), 1);
  }
  gFlushed = nullptr;
  using Seen = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(flushed, (Seen{{9, 0}, {9, 0}})) << "the views flushed before and after the dependants followed";
  EXPECT_EQ(gLabelled->motionState, 0) << "only for the time of the press";
  EXPECT_DOUBLE_EQ(ValueOf(t), 3);
}

TEST_F(ParameterCommands, TheStepIsCountedInTheSketchsUnits) {
  struct Case {
    int32_t distanceUnit, angleUnit, unitKind;
    double value, rawStep, expected;
  };
  const double pixelsPerCm = DistanceUnitPixelLength(1);
  const Case kCases[] = {
      {1, 1, 1, 30, 5 * kPi / 180, 35},  // degrees: the step in degrees
      {1, 0, 1, 0.5, 0.25, 0.75},        // radians
      {1, 1, 2, 4, 2 * pixelsPerCm, 6},  // cm: pixels divided by the unit factor
      {0, 1, 2, 4, 3, 7},                // pixels
      {1, 1, 0, -0.5, 1, 0.5},           // a plain parameter through 0
  };
  for (const Case& c : kCases) {
    SetUnits(c.distanceUnit, c.angleUnit);
    ForgetParameterNudge();
    GObj* p = NewParameter(c.value, c.unitKind);
    ASSERT_NE(p, nullptr);
    CalculationPartOf(p)->parameterReals[ParameterSetting::kStep] = c.rawStep;
    SelectOnly(p);
    ASSERT_EQ(NudgeSelectedParameters(1), 1);
    EXPECT_NEAR(ValueOf(p), c.expected, 1e-9) << c.unitKind << " " << c.distanceUnit << c.angleUnit;
    EXPECT_EQ(IsParameter(p), 1);
  }
}

TEST_F(ParameterCommands, AnAngleParameterInDegreesStepsByFive) {
  SetUnits(1, 1);
  GObj* a = NewParameter(30, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->genus, Genus::kAngleParameter);
  SelectOnly(a);
  ASSERT_EQ(NudgeSelectedParameters(1), 1);
  EXPECT_NEAR(ValueOf(a), 35, 1e-9);
}

TEST_F(ParameterCommands, NewParameterMakesTheParameterTheDialogAnswersInOneStep) {
  host_.script = Answer(2.5, 2, u"len");
  SetUnits(1, 1);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kNewParameter)(0), kResultOk);
  ASSERT_EQ(host_.kinds, std::vector<int>{kParameterDialogKind});
  EXPECT_EQ(host_.helpTopics.front(), 45u);
  EXPECT_EQ(host_.shownValue, 1);
  EXPECT_EQ(host_.shownCaption, u"New Parameter");
  EXPECT_EQ(host_.shownName, u"t[1]");
  EXPECT_TRUE(host_.unitsOffered);
  GObj* made = CurrentSketch()->selectionHead;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->genus, Genus::kDistanceParameter);
  EXPECT_NEAR(ValueOf(made), 2.5, 1e-9);
  int length = 0;
  const char16_t* given = GetLabelText(made, kLabelGiven, &length);
  EXPECT_EQ(std::u16string(given, length), u"len") << LabelOf(made)->level;
  EXPECT_EQ(IsPlainNumberExpression(made), 1);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(CurrentSketch()->firstObject, nullptr);

  // Cancel makes nothing.
  host_.script = nullptr;
  EXPECT_EQ(CommandActionAt(CommandActionIndex::kNewParameter)(0), kResultCancelled);
  EXPECT_EQ(CurrentSketch()->firstObject, nullptr);
}

TEST_F(ParameterCommands, TheDialogOverAParameterSetsItsValueInOneStep) {
  GObj* t = NewParameter(2);
  ASSERT_NE(t, nullptr);
  host_.script = Answer(2.5);
  ToolHandlers().OpenParameterDialog(t);
  EXPECT_EQ(host_.shownValue, 2);
  EXPECT_EQ(host_.shownCaption, u"Edit Parameter Value");
  EXPECT_FALSE(host_.unitsOffered);
  EXPECT_EQ(host_.helpTopics.back(), 44u);
  EXPECT_DOUBLE_EQ(ValueOf(t), 2.5);
  EXPECT_EQ(t->genus, Genus::kParameter);
  EXPECT_EQ(UndoText(), u"Undo Edit Parameter");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);

  // Cancel changes nothing.
  host_.script = nullptr;
  ToolHandlers().OpenParameterDialog(t);
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);
}

TEST_F(ParameterCommands, TheValuePageSetsAParametersValueAndEditBoxInTheSheetsOneStep) {
  PropertiesSheetScope properties;
  GObj* t = NewParameter(2);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(CalculationPartOf(t)->parameter, 1);
  DiscardUndoLog();
  host_.sheet = [](PropertyPageRecords* records) {
    FieldDescriptor* value = records->pages[PropertyPage::kValue];
    if (!value) return false;
    EXPECT_EQ(value[ValuePageField::kParameterValue].flags & kFieldVisible, kFieldVisible);
    EXPECT_EQ(value[ValuePageField::kParameterValue].value.real, 2);
    EXPECT_EQ(value[ValuePageField::kUnitKind].value.integer, ValuePageUnitKind::kPlain);
    EXPECT_EQ(value[ValuePageField::kEditBox].value.integer, 1);
    value[ValuePageField::kParameterValue].value.real = 3.5;
    value[ValuePageField::kEditBox].value.integer = 0;
    return true;
  };
  ASSERT_EQ(RunPropertiesDialog(t, PropertyPage::kValue, 0, nullptr), 1);
  EXPECT_DOUBLE_EQ(ValueOf(t), 3.5);
  EXPECT_EQ(CalculationPartOf(t)->parameter, 0) << "no edit box in the sketch";
  EXPECT_EQ(UndoSteps(), 1) << "the value joins the sheet's step";
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);
  EXPECT_EQ(CalculationPartOf(t)->parameter, 1);

  // An angle parameter's value is in the sketch's angle unit; Cancel leaves it.
  SetUnits(1, 1);
  GObj* angle = NewParameter(30, 1);
  ASSERT_NE(angle, nullptr);
  ASSERT_TRUE(GenusIsA(angle->genus, Genus::kAngleParameter));
  const double before = ValueOf(angle);
  host_.sheet = [before](PropertyPageRecords* records) {
    FieldDescriptor* value = records->pages[PropertyPage::kValue];
    EXPECT_EQ(value[ValuePageField::kUnitKind].value.integer, ValuePageUnitKind::kAngle);
    EXPECT_EQ(value[ValuePageField::kParameterValue].value.real, before);
    value[ValuePageField::kParameterValue].value.real = 45;
    return false;
  };
  EXPECT_EQ(RunPropertiesDialog(angle, PropertyPage::kValue, 0, nullptr), 0);
  EXPECT_DOUBLE_EQ(ValueOf(angle), before);
}

TEST_F(ParameterCommands, ANewKindNamesTheParameterAgainUnlessTheUserNamedIt) {
  GObj* t = NewParameterWithValue(2);
  ASSERT_NE(t, nullptr);
  const auto label = [t] {
    int length = 0;
    const char16_t* text = GetLabelText(t, kLabelAutomatic, &length);
    return std::u16string(text ? text : u"", static_cast<size_t>(length));
  };
  // Named as a calculation first, as a plain number typed as a function is: its label starts afresh.
  t->genus = Genus::kMeasurement;
  ResetObjectLabel(t);
  const std::u16string asCalculation = label();
  ASSERT_FALSE(asCalculation.empty());
  ASSERT_NE(asCalculation.front(), u't');
  SetParameterKind(-1, t, 1);
  EXPECT_EQ(t->genus, Genus::kParameter);
  EXPECT_EQ(label().front(), u't') << "a parameter's name";
  EXPECT_EQ(LabelOf(t)->level, kLabelAutomatic);
  SetGivenLabel(t, u"speed", 0);
  SetParameterKind(-1, t, 1);
  EXPECT_EQ(label(), u"speed");
}

TEST_F(ParameterCommands, TheValueTextEditedInPlaceSetsTheValueInOneStep) {
  GObj* t = NewParameterWithValue(2);
  ASSERT_NE(t, nullptr);
  MeasurementPartOf(t)->precision = 3;
  MfsNode* text = ParameterValueText(t);
  ASSERT_NE(text, nullptr);
  int32_t length = 0;
  const char16_t* chars = GetTextNodeText(text, &length);
  EXPECT_EQ(std::u16string(chars, static_cast<size_t>(length)), u"2.000");
  SetTextNodeString(u"3/4", text);
  EXPECT_EQ(SetParameterFromText(t, text), 1);
  EXPECT_DOUBLE_EQ(ValueOf(t), 0.75);
  // No number: nothing changes; the same value: no step.
  SetTextNodeString(u"abc", text);
  EXPECT_EQ(SetParameterFromText(t, text), 0);
  SetTextNodeString(u"0.75", text);
  EXPECT_EQ(SetParameterFromText(t, text), 1);
  FreeMfsNode(text);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_DOUBLE_EQ(ValueOf(t), 2);
}

TEST_F(ParameterCommands, TabGoesToTheNearestParameterInReadingColumns) {
  const Rect16 window{0, 0, 600, 400};
  const Rect16 current{100, 100, 160, 120};
  const struct {
    Rect16 candidate;
    int32_t distance;
  } kCases[] = {
      {{200, 100, 260, 120}, 40},  // to the right: from its right edge
      {{100, 150, 160, 170}, 30},  // below: from its bottom edge
      {{50, 300, 90, 320}, 180},   // lower left: the larger offset, from the near edges
      {{120, 90, 180, 110}, 20},   // overlapping: from the near edges
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ParameterTabDistance(&current, c.candidate, window), c.distance) << c.candidate.left;
  EXPECT_EQ(ParameterTabDistance(nullptr, current, window), 200);
  EXPECT_EQ(ParameterTabBefore({10, 50, 20, 60}, {20, 0, 30, 10}), 1);
  EXPECT_EQ(ParameterTabBefore({10, 50, 20, 60}, {10, 50, 30, 70}), 1) << "equal: not lower";
  EXPECT_EQ(ParameterTabBefore({10, 60, 20, 70}, {10, 50, 30, 70}), 0);

  GObj* t = NewParameterWithValue(1);
  ASSERT_NE(t, nullptr);
  CalculationPartOf(t)->parameter = 1;
  EXPECT_EQ(IsTabbableParameter(t, current, window), 1);
  EXPECT_EQ(IsTabbableParameter(t, {700, 0, 760, 20}, window), 0) << "outside the window";
  CalculationPartOf(t)->parameter = 0;
  EXPECT_EQ(IsTabbableParameter(t, current, window), 0) << "no edit box";
}

TEST_F(ParameterCommands, APlainNumberIsOneConstantPossiblyNegatedOrAPowerOfTen) {
  const struct {
    double value;
    int plain;
  } kCases[] = {{5, 1}, {-5, 1}, {1e20, 1}, {-2.5e-7, 1}};
  for (const auto& c : kCases) {
    GObj* p = NewParameterWithValue(c.value);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(IsPlainNumberExpression(p), c.plain) << c.value;
    EXPECT_EQ(p->genus, Genus::kParameter) << c.value;
    EXPECT_NEAR(ValueOf(p), c.value, std::fabs(c.value) * 1e-12) << c.value;
  }
}

}  // namespace parameter_commands_test
}  // namespace vmrtest
