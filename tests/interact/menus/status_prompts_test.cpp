// The status-line prompt: requests filtered before any work, one idle task and one build per change, the
// hover hints and tool prompts as the status line shows them, and the engine's seams that show, queue and
// free the prompt.
#include "interact/menus/status_prompts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/idle_tasks.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/census_services.h"
#include "interact/menus/selection_census.h"
#include "interact/tools/tool_handlers.h"
#include "interact/tools/tool_services.h"
#include "kinds/geometry/tick_marks.h"
#include "model/service_ops.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"

namespace {

// Counts the builds of a provider whose text is its argument's digits.
int gBuilds = 0;
void CountingBuild(char16_t** text, const PromptProvider* provider) {
  ++gBuilds;
  *text = static_cast<char16_t*>(std::malloc(4 * sizeof(char16_t)));
  (*text)[0] = static_cast<char16_t>(u'0' + provider->argument);
  (*text)[1] = 0;
}

class StatusPromptTest : public vmrtest::InteractTest {
 protected:
  StatusPromptTest() { gBuilds = 0; }
  ~StatusPromptTest() override {
    FreeStatusPrompt();
    ResetStatusRefresh();
  }
  // Runs idle turns until the list is empty; what the status line was given meanwhile.
  std::vector<std::u16string> Idle() {
    host_.statusTexts.clear();
    for (int i = 0; i < 10 && RunIdleTasks(); ++i) {
    }
    return host_.statusTexts;
  }
  using Texts = std::vector<std::u16string>;

  vmrtest::RecordingHost host_;
};

TEST_F(StatusPromptTest, TheSameHintTwiceQueuesOneTaskAndBuildsOnce) {
  ScheduleStatusPrompt(13);
  ScheduleStatusPrompt(13);
  EXPECT_TRUE(StatusPromptTask().active);
  EXPECT_EQ(Idle(), Texts{u"Click to begin scrolling the window"});
  EXPECT_FALSE(StatusPromptTask().active);
  // The hint is in force: asking again queues nothing.
  ScheduleStatusPrompt(13);
  EXPECT_FALSE(StatusPromptTask().active);
  // A later kind replaces a hint not fetched yet.
  ScheduleStatusPrompt(14);
  ScheduleStatusPrompt(11);
  EXPECT_EQ(Idle(), Texts{u"Drag the label, or double-click to edit this label"});
}

TEST_F(StatusPromptTest, AnEmptyHintLeavesTheIdlePrompt) {
  for (int kind : {8, 1, 59, -1}) {
    ScheduleStatusPrompt(kind);
    EXPECT_EQ(Idle(), Texts{u""}) << kind;
  }
}

TEST_F(StatusPromptTest, ProvidersAreBuiltOnlyWhenTheStatusLineAsks) {
  PromptProvider provider = {CountingBuild, 7};
  SetPromptProvider(&provider, 0);
  SetPromptProvider(&provider, 0);
  EXPECT_EQ(gBuilds, 0);
  EXPECT_EQ(Idle(), Texts{u"7"});
  EXPECT_EQ(gBuilds, 1);
  const char16_t* text = nullptr;
  EXPECT_FALSE(TakeStatusPrompt(&text));
  EXPECT_EQ(std::u16string(text), u"7");
  // Shown now: the queued task goes and the text is shown at once.
  PromptProvider other = {CountingBuild, 3};
  ScheduleStatusPrompt(0);
  EXPECT_TRUE(StatusPromptTask().active);
  host_.statusTexts.clear();
  SetPromptProvider(&other, 1);
  EXPECT_FALSE(StatusPromptTask().active);
  EXPECT_EQ(host_.statusTexts, Texts{u"3"});
  // Removing it shows the idle prompt.
  ResetStatusPrompt(0);
  EXPECT_EQ(Idle(), Texts{u""});
}

TEST_F(StatusPromptTest, ResettingWithoutAProviderLeavesAPendingTaskAlone) {
  ResetStatusPrompt(0);
  EXPECT_FALSE(StatusPromptTask().active);
  ScheduleStatusPrompt(2);
  ResetStatusPrompt(1);  // removes the hint at once
  EXPECT_FALSE(StatusPromptTask().active);
  ScheduleStatusPrompt(3);
  FreeStatusPrompt();
  ScheduleStatusPrompt(3);
  ASSERT_TRUE(StatusPromptTask().active);
  host_.statusTexts.clear();
  ResetStatusPrompt(0);
  ResetStatusPrompt(0);
  EXPECT_TRUE(StatusPromptTask().active);
  EXPECT_EQ(Idle(), Texts{u""});
}

TEST_F(StatusPromptTest, ToolPromptsNameTheGenus) {
  struct Case {
    int32_t tool;
    GenusIndex genus;
    int32_t prompt;
    std::u16string shown;
  };
  const Case cases[] = {
      {ToolType::kPoint, Genus::kPoint, 0, u"Construct Point…"},
      {ToolType::kCompass, Genus::kCircle, 10, u"…on Circle."},
      {ToolType::kSegment, Genus::kSegment, 4, u"…from Point on Segment…"},
      {ToolType::kCustomTool, Genus::kPoint, 0, u"1. Match Point…"},
  };
  for (const Case& c : cases) {
    ToolTypeScope tool(c.tool);
    ToolPromptRequest request = {c.genus, c.prompt, nullptr};
    SetToolPrompt(&request);
    EXPECT_EQ(Idle(), Texts{c.shown}) << c.prompt;
    // The same request again changes nothing.
    const uint32_t counter = CurrentToolPrompt().changeCounter;
    SetToolPrompt(&request);
    EXPECT_EQ(CurrentToolPrompt().changeCounter, counter);
    EXPECT_FALSE(StatusPromptTask().active);
  }
  // Prompt 12 takes the tool prompt down once.
  ToolPromptRequest none = {Genus::kNone, kNoToolPrompt, nullptr};
  SetToolPrompt(&none);
  EXPECT_EQ(Idle(), Texts{u""});
  const uint32_t counter = CurrentToolPrompt().changeCounter;
  SetToolPrompt(nullptr);
  EXPECT_EQ(CurrentToolPrompt().changeCounter, counter);
  EXPECT_FALSE(StatusPromptTask().active);
}

TEST_F(StatusPromptTest, TheEngineSeamsShowQueueAndFreeThePrompt) {
  ToolServicesScope services;
  ScheduleStatusPrompt(17);
  host_.statusTexts.clear();
  InteractionServices().FlushPendingStatusPrompt();
  EXPECT_EQ(host_.statusTexts, Texts{u"Click objects to describe their definitions"});
  EXPECT_FALSE(StatusPromptTask().active);
  InteractionServices().FlushPendingStatusPrompt();
  EXPECT_EQ(host_.statusTexts.size(), 1u);

  // The selection phrase stands where no provider gives a text.
  ResetStatusPrompt(1);
  Select({Point(10, 10), Point(20, 20)});
  TakeSelectionCensus();
  ScheduleStatusRefresh(nullptr);
  EXPECT_TRUE(StatusPromptTask().active);
  const Texts shown = Idle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], SelectionPhrase());
  EXPECT_FALSE(shown[0].empty());

  ScheduleStatusPrompt(2);
  EngineStartServices().FreeStatusPrompt();
  EXPECT_FALSE(StatusPromptTask().active);
  const char16_t* text = u"x";
  EXPECT_FALSE(TakeStatusPrompt(&text));
  EXPECT_EQ(text, nullptr);
}

}  // namespace

namespace {

TEST(ToolLayerHandlers, ChoosingTheMarkerToolStartsNewTickMarksWithOneStroke) {
  const TickMarkData saved = TickMarkDefaults();
  TickMarkData three = saved;
  three.tickCount = 3;
  SetTickMarkDefaults(three);
  {
    ToolServicesScope services;
    ToolHandlers().ResetTickMarkCount();
    EXPECT_EQ(TickMarkDefaults().tickCount, 1);
  }
  SetTickMarkDefaults(three);
  ToolHandlers().ResetTickMarkCount();  // the neutral handler once the scope is gone
  EXPECT_EQ(TickMarkDefaults().tickCount, 3);
  SetTickMarkDefaults(saved);
}

}  // namespace
