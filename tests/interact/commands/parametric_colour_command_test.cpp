/*
 * Runs the parametric colour command on a test sketch and checks the object it makes, that
 * object's parents, its stored settings and the undo log. A scripted host takes the place of the
 * dialog: it notes the range the command opened with, writes its own answers into the dialog's
 * fields and returns OK or Cancel. The tests select values together with an object, execute the
 * command by its kind, then look up what was made by method.
 */
#include <gtest/gtest.h>

#include <vector>

#include "calc/parametric_colour.h"
#include "foundation/field_descriptor.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "kinds/kind_support.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace parametric_colour_command_test {

constexpr int kParametricColourKind = 102;

// Answers the colour dialogs from a script: the fields it sets, then OK or Cancel; records what it was asked.
class ScriptedColourHost : public RecordingHost {
 public:
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t value) override {
    kinds.push_back(kind);
    helpTopics.push_back(value);
    // The fields are read by position: 0 model, 1 mode, 2 start, 3 end. The cast holds as long as
    // the command passes an array of at least four descriptors.
    auto* fields = static_cast<FieldDescriptor*>(data);
    // Read before the script writes its answers, so these keep the range the command loaded, on
    // Cancel too.
    shownStart = fields[2].value.real;
    shownEnd = fields[3].value.real;
    if (confirm) {
      fields[0].value.integer = model;
      fields[1].value.integer = mode;
      fields[2].value.real = start;
      fields[3].value.real = end;
    }
    return confirm;
  }

  bool confirm = true;
  int32_t model = 0;
  int32_t mode = 0;
  double start = 0;
  double end = 10;
  std::vector<int> kinds;
  std::vector<uint32_t> helpTopics;
  double shownStart = 0, shownEnd = 0;
};

class ParametricColourCommandTest : public InteractTest {
 protected:
  void SetUp() override {
    ActivateCurrentSketch();
    BindCommandSlot(0, 0, kFirstMenuItemId, kParametricColourKind);
  }
  void TearDown() override {
    // TearDown runs before the members below are destroyed, so the selection and log are cleared
    // while the command layer and host still exist.
    DeselectAll();
    DiscardUndoLog();
  }
  GObj* Value() { return sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kDistanceMeasurement, {}); }

  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  ParametricColourScope colours_;
  ScriptedColourHost host_;
};

TEST_F(ParametricColourCommandTest, OneValueColoursTheSegmentInOneUndoStep) {
  GObj* measurement = Value();
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  Select({measurement, segment});
  const Command command = Run(kParametricColourKind);
  ASSERT_TRUE(command.enabled);
  ASSERT_EQ(ExecuteCommandKind(kParametricColourKind), 1);
  ASSERT_EQ(host_.kinds, std::vector<int>{kOneValueColourDialog});
  EXPECT_EQ(host_.helpTopics, std::vector<uint32_t>{kOneValueColourHelp});
  const std::vector<GObj*> made = Made(Method::kParametricColour);
  ASSERT_EQ(made.size(), 1u);
  // The coloured object comes first and the value after it, although the measurement was selected
  // first.
  EXPECT_EQ(Parents(made[0]), (std::vector<GObj*>{segment, measurement}));
  uint32_t words[5] = {};
  // Word 0 joins the model and scale bits, words 1 and 2 hold the start as a double, words 3 and 4
  // the end.
  ASSERT_TRUE(ReadDataWords(made[0], 5, words));
  EXPECT_EQ(words[0], kColourModelSpectrum | kColourScaleClamp);
  EXPECT_EQ(WordsToDouble(words + 1), 0.0);
  EXPECT_EQ(WordsToDouble(words + 3), 10.0);
  double start = -1, end = -1;
  // Starts at a value that differs from the expected mode, so a getter that left it alone would
  // fail the check below.
  uint32_t mode = 9;
  EXPECT_EQ(GetParametricColorSettings(made[0], &start, &mode, &end), kColourModelSpectrum);
  EXPECT_EQ(mode, kColourScaleClamp);
  EXPECT_EQ(FindParametricColorBase(made[0]), segment);
  EXPECT_EQ(GetParametricColorSettings(segment, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(UndoDepth(), 1);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(Made(Method::kParametricColour).empty());
  EXPECT_EQ(segment->hiddenState, kShown);

  // The next run starts from the range used last.
  Select({measurement, segment});
  // Cancel is enough here, because the host notes the range before it answers.
  host_.confirm = false;
  ASSERT_EQ(ExecuteCommandKind(kParametricColourKind), 1);
  EXPECT_EQ(host_.shownStart, 0.0);
  EXPECT_EQ(host_.shownEnd, 10.0);
}

TEST_F(ParametricColourCommandTest, CancelOrEqualEndsMakeNothing) {
  GObj* measurement = Value();
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  // First a cancelled dialog, then a confirmed one whose range runs from 5 to 5 and so has no
  // width.
  for (bool confirm : {false, true}) {
    host_.confirm = confirm;
    host_.start = host_.end = 5;
    Select({measurement, segment});
    ASSERT_EQ(ExecuteCommandKind(kParametricColourKind), 1);
    EXPECT_TRUE(Made(Method::kParametricColour).empty()) << confirm;
    EXPECT_EQ(UndoDepth(), 0);
  }
  // Both runs reached the dialog, so it was the answer that kept the objects from being made.
  EXPECT_EQ(host_.kinds.size(), 2u);
}

TEST_F(ParametricColourCommandTest, ThreeValuesGiveRedFromTheFirstSelected) {
  GObj* values[] = {Value(), Value(), Value()};
  GObj* point = Point(5, 5);
  // The point stands between the values to show that the object to colour is found wherever it is
  // in the selection.
  Select({values[0], values[1], point, values[2]});
  host_.model = 1;
  host_.mode = static_cast<int32_t>(kColourScaleWrap);
  ASSERT_EQ(ExecuteCommandKind(kParametricColourKind), 1);
  ASSERT_EQ(host_.kinds, std::vector<int>{kThreeValueColourDialog});
  const std::vector<GObj*> made = Made(Method::kParametricColour);
  ASSERT_EQ(made.size(), 1u);
  // The value selected last comes first, so the first selected is the last parent: the red or hue value.
  EXPECT_EQ(Parents(made[0]), (std::vector<GObj*>{point, values[2], values[1], values[0]}));
  EXPECT_EQ(GetParametricColorSettings(made[0], nullptr, nullptr, nullptr), kColourModelHsb);
}

}  // namespace parametric_colour_command_test
}  // namespace vmrtest
