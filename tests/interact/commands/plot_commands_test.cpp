// Increase and Decrease Resolution and the "+" and "-" keys on selected plots, and the plot mode the census
// reads.
#include "interact/commands/plot_commands.h"

#include <gtest/gtest.h>

#include "interact/commands/command_actions.h"
#include "interact/tools/keyboard_input.h"
#include "kinds/graphs/plots.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "text/text_services.h"

namespace plot_commands_test {

class PlotCommandsTest : public vmrtest::InteractTest {
 protected:
  // Keys reach the active sketch.
  PlotCommandsTest() { ActivateCurrentSketch(); }
  ~PlotCommandsTest() override {
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }
  // A function plot as the class makes it.
  GObj* Plot() {
    GObj* plot = Construct(Method::kFunctionPlot, {});
    EXPECT_EQ(InitPlotData(plot, nullptr), 1);
    return plot;
  }
  PlotCommandsScope commands_;
};

TEST_F(PlotCommandsTest, ResolutionCommandsAndKeysScaleTheSelectedPlots) {
  GObj* plot = Plot();
  GObj* other = Plot();
  const int32_t& count = PlotGeometryOf(plot).sampleCount;
  ASSERT_EQ(count, 750);
  Select({plot});
  // Kinds 131 and 132: action 71 with parameter 0 (more) or 1 (fewer), offered while a plot is selected.
  EXPECT_EQ(Run(131), (vmrtest::Command{266, 0, 1, CommandActionIndex::kChangeResolution, 0}));
  EXPECT_EQ(Run(132), (vmrtest::Command{267, 0, 1, CommandActionIndex::kChangeResolution, 1}));
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kChangeResolution)(0), kResultOk);
  EXPECT_EQ(count, 997);
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kChangeResolution)(1), kResultOk);
  EXPECT_EQ(count, 747);
  EXPECT_TRUE(TypeCharacter(u'+'));
  EXPECT_EQ(count, 993);
  EXPECT_TRUE(TypeCharacter(u'-'));
  EXPECT_EQ(count, 744);
  EXPECT_EQ(PlotGeometryOf(other).sampleCount, 750) << "only the selected plots";
  // At the class minimum "-" changes nothing.
  ASSERT_EQ(SetPlotSampleCount(plot, 20), 1);
  EXPECT_FALSE(TypeCharacter(u'-'));
  EXPECT_EQ(count, 20);
  EXPECT_EQ(PlotModeOf(plot), 1);
}

// Increase Resolution is one undo step, named in the Edit menu, that gives the plot its samples back.
TEST_F(PlotCommandsTest, IncreaseResolutionIsUndoneAsANamedStep) {
  TextServicesScope text;
  GObj* plot = Plot();
  const int32_t& count = PlotGeometryOf(plot).sampleCount;
  ASSERT_EQ(count, 750);
  Select({plot});
  const int depth = UndoDepth();
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kChangeResolution)(0), kResultOk);
  EXPECT_EQ(count, 997);
  EXPECT_EQ(UndoDepth(), depth + 1);
  EXPECT_EQ(UndoText(), u"&Undo Change Function Plot");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(count, 750);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(count, 997);
  DiscardUndoLog();
}

}  // namespace plot_commands_test
