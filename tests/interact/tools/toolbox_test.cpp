/*
 * Checks the toolbox, whose layout is a flat table of 16-bit words and whose buttons are addressed
 * by a group and an index counted from 1. Group 0 is the root; group i holds the variants of root
 * button i, which shows one of them as its face. Pressing a button selects its tool, and cycling,
 * syncing and resyncing move the press. The installed layout, the pressed button and the current
 * tool are shared state, so the fixture installs a fresh default layout before each test and puts
 * the earlier one back afterwards.
 */
#include "interact/tools/toolbox.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "interact/commands/command_slots.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace toolbox_test {

// A host that counts the palette refreshes the toolbox posts.
class PaletteHost : public RecordingHost {
 public:
  void PostToolPaletteRefresh() override { ++refreshes; }
  int refreshes = 0;
};

// The pressed button as (group, index); a pressed variant gives its own address, not that of its
// root button.
std::pair<int, int> Pressed() {
  int g = 0;
  int i = 0;
  GetPressedToolboxButton(&g, &i);
  return {g, i};
}

// The tool type shown at an address, or -1 if there is no such button. GetToolboxButton takes the
// index before the group, the reverse of PressToolboxButton.
int32_t FaceOf(int g, int i) {
  ToolboxButtonState state{};
  return GetToolboxButton(i, g, &state) ? state.toolType : -1;
}

// A layout from its items (four words each) after the header (0, default item, none pressed).
std::unique_ptr<ToolboxLayout> Layout(uint16_t defaultItem, std::vector<uint16_t> items) {
  // The header fills the first four words, so item n starts at word 4 × n: default item 2 is words
  // 8 to 11, the first entry after the root's own item.
  auto layout = std::make_unique<ToolboxLayout>();
  layout->words = {0, defaultItem, 0xFFFF, 0xFFFF};
  layout->words.insert(layout->words.end(), items.begin(), items.end());
  return layout;
}

// A group of n arrow buttons at the root.
std::vector<uint16_t> GroupOf(uint16_t n) {
  // An item's first word is its kind: 2 is a group with its entry count in the second word, 1 a
  // button with its tool type there. A group's entries follow it directly, so n = 2 gives three
  // items, or 12 words.
  std::vector<uint16_t> items = {2, n, 0, 0};
  for (uint16_t k = 0; k < n; ++k) items.insert(items.end(), {1, 1, 0, 0});
  return items;
}

class ToolboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hoverKind_ = CurrentHoverKind();
    ASSERT_EQ(InstallToolboxLayout(NewDefaultToolboxLayout(), &previous_), kResultOk);
    // Whatever the install posted is left out, so tests count refreshes from zero.
    host_.refreshes = 0;
  }
  void TearDown() override {
    // A construction tool chosen by a press starts tracking in the current sketch: end it while that lives.
    EndToolTracking(1, 1, 0);
    // Installing null takes this test's layout out and hands it to a local that frees it.
    std::unique_ptr<ToolboxLayout> ours;
    InstallToolboxLayout(nullptr, &ours);
    // If no layout was installed before the test, the null install has already restored that
    // state.
    if (previous_) InstallToolboxLayout(std::move(previous_), &ours);
    // Selecting tools marked the tool commands dirty and set the hover kind.
    CancelCommandRefresh();
    SetHoverKind(hoverKind_);
  }

  ToolTypeScope tool_{ToolType::kArrowTranslate};
  PaletteHost host_;
  std::unique_ptr<ToolboxLayout> previous_;
  int32_t hoverKind_ = 0;
};

TEST_F(ToolboxTest, TheDefaultLayoutShowsNineButtonsThreeOfThemGroups) {
  // 160 bytes are 80 words, or 20 slots of four: the header, the root, its nine entries and three
  // variants for each of the three groups.
  EXPECT_EQ(NewDefaultToolboxLayout()->words.size() * 2, 160u);
  ASSERT_EQ(GetToolboxGroupCount(0), 9);
  const int32_t faces[] = {1, 4, 5, 6, 11, 13, 17, 12, 14};
  int groups = 0;
  for (int i = 1; i <= 9; ++i) {
    ToolboxButtonState state{};
    ASSERT_TRUE(GetToolboxButton(i, 0, &state));
    EXPECT_EQ(state.toolType, faces[i - 1]) << i;
    // A root button has the variants mark exactly when the group of the same number has three
    // entries.
    EXPECT_EQ(state.hasVariants, GetToolboxGroupCount(i) == 3) << i;
    EXPECT_EQ(state.pressed, i == 1) << i;
    groups += GetToolboxGroupCount(i) > 0;
  }
  EXPECT_EQ(groups, 3);
  ToolboxButtonState beyond{};
  EXPECT_FALSE(GetToolboxButton(10, 0, &beyond));
  // The default item is the first arrow variant, pressed at install with tool type 1.
  EXPECT_EQ(Pressed(), std::make_pair(1, 1));
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowTranslate);
  ToolboxButtonState variant{};
  ASSERT_TRUE(GetToolboxButton(2, 1, &variant));
  EXPECT_EQ(variant.toolType, ToolType::kArrowRotate);
  // The mark is set on a variant inside a group too, not only on the group's face.
  EXPECT_TRUE(variant.hasVariants);
  EXPECT_FALSE(variant.pressed);
}

TEST_F(ToolboxTest, MalformedLayoutsAreRefusedAndTheInstalledOneStays) {
  const ToolboxLayout* installed = InstalledToolboxLayout();
  struct Case {
    const char* what;
    std::unique_ptr<ToolboxLayout> layout;
    ResultCode result;
  };
  std::vector<Case> cases;
  // The root holds a button and a nested group, and the nested group has a single entry, which is
  // too few; the two-entry root itself is allowed.
  cases.push_back(
      {"a group of one entry", Layout(2, {2, 2, 0, 0, 1, 4, 0, 0, 2, 1, 0, 0, 1, 5, 0, 0}), kResultBadToolboxLayout});
  cases.push_back({"a group of 101 entries", Layout(2, GroupOf(101)), kResultBadToolboxLayout});
  // This table is well formed, but type 15 is not shown, so nothing would be left; that has a
  // result code of its own.
  cases.push_back(
      {"a root of two type-15 buttons", Layout(2, {2, 2, 0, 0, 1, 15, 0, 0, 1, 15, 0, 0}), kResultEmptyToolboxLayout});
  cases.push_back(
      {"an item of an unknown type", Layout(2, {2, 2, 0, 0, 1, 4, 0, 0, 7, 4, 0, 0}), kResultBadToolboxLayout});
  // The root promises three entries and only two follow.
  cases.push_back(
      {"entries past the end of the table", Layout(2, {2, 3, 0, 0, 1, 4, 0, 0, 1, 5, 0, 0}), kResultBadToolboxLayout});
  cases.push_back({"a root that is a button", Layout(1, {1, 4, 0, 0}), kResultBadToolboxLayout});
  cases.push_back({"no items at all", Layout(1, {}), kResultBadToolboxLayout});
  auto badHeader = Layout(2, GroupOf(2));
  // The rest of this layout is valid, so only the header word can cause the refusal.
  badHeader->words[0] = 1;
  cases.push_back({"a header word 0 that is not 0", std::move(badHeader), kResultBadToolboxLayout});
  for (Case& c : cases) {
    std::unique_ptr<ToolboxLayout> previous;
    EXPECT_EQ(InstallToolboxLayout(std::move(c.layout), &previous), c.result) << c.what;
    // A refused layout must not hand out the installed one, which is still in use.
    EXPECT_EQ(previous, nullptr) << c.what;
    EXPECT_EQ(InstalledToolboxLayout(), installed) << c.what;
  }
  // A group of 100 entries is still well formed.
  std::unique_ptr<ToolboxLayout> previous;
  EXPECT_EQ(InstallToolboxLayout(Layout(2, GroupOf(100)), &previous), kResultOk);
  EXPECT_EQ(GetToolboxGroupCount(0), 100);
  InstallToolboxLayout(std::move(previous), &previous);
}

TEST_F(ToolboxTest, DroppedEntriesAreSkippedAndTheRestIsInstalled) {
  // Root: a custom-tool entry, a hidden tool, a group of {15, 6, 7}, the point tool.
  auto layout =
      Layout(2, {2, 4, 0, 0, 3, 0, 0, 0, 1, 15, 0, 0, 2, 3, 0, 0, 1, 15, 0, 0, 1, 6, 0, 0, 1, 7, 0, 0, 1, 4, 0, 0});
  // Moving the layout empties the pointer, so its address is kept for the comparison below.
  const ToolboxLayout* raw = layout.get();
  std::unique_ptr<ToolboxLayout> previous;
  ASSERT_EQ(InstallToolboxLayout(std::move(layout), &previous), kResultToolboxEntriesDropped);
  EXPECT_EQ(InstalledToolboxLayout(), raw);
  ASSERT_NE(previous, nullptr);
  // Two of the root's four entries are dropped and the rest are renumbered: the group becomes
  // button 1 and the point tool button 2. The nested group likewise loses its type 15 and starts
  // with the segment.
  EXPECT_EQ(GetToolboxGroupCount(0), 2);
  EXPECT_EQ(GetToolboxGroupCount(1), 2);
  EXPECT_EQ(FaceOf(0, 1), ToolType::kSegment);
  EXPECT_EQ(FaceOf(1, 2), ToolType::kRay);
  EXPECT_EQ(FaceOf(0, 2), ToolType::kPoint);
  // The default item (the custom-tool entry) is not shown: the first shown tool button is pressed.
  EXPECT_EQ(Pressed(), std::make_pair(1, 1));
  EXPECT_EQ(CurrentToolType(), ToolType::kSegment);
  InstallToolboxLayout(std::move(previous), &previous);
}

TEST_F(ToolboxTest, PressingAVariantMakesItTheGroupsFace) {
  PressToolboxButton(0, 4, 0);  // the straight-object group presses its current variant
  EXPECT_EQ(Pressed(), std::make_pair(4, 1));
  EXPECT_EQ(CurrentToolType(), ToolType::kSegment);
  EXPECT_EQ(host_.refreshes, 1);
  PressToolboxButton(4, 3, 0);
  EXPECT_EQ(CurrentToolType(), ToolType::kLine);
  // The root button now shows the variant just pressed.
  EXPECT_EQ(FaceOf(0, 4), ToolType::kLine);
  ToolboxButtonState group{};
  ASSERT_TRUE(GetToolboxButton(4, 0, &group));
  EXPECT_TRUE(group.pressed);
  EXPECT_EQ(host_.refreshes, 2);
  // Pressing the pressed button with its tool current changes nothing and posts nothing.
  PressToolboxButton(4, 3, 0);
  // Root button 4 leads to its current variant (4, 3), which is already pressed, so this press is
  // no change either.
  PressToolboxButton(0, 4, 0);
  EXPECT_EQ(host_.refreshes, 2);
  // The group keeps its last choice when another button is pressed and pressed again.
  PressToolboxButton(0, 2, 0);
  EXPECT_EQ(CurrentToolType(), ToolType::kPoint);
  PressToolboxButton(0, 4, 0);
  EXPECT_EQ(Pressed(), std::make_pair(4, 3));
  EXPECT_EQ(CurrentToolType(), ToolType::kLine);
  // No button: the arrow tool.
  PressToolboxButton(kToolboxNone, kToolboxNone, 0);
  EXPECT_EQ(Pressed(), std::make_pair(kToolboxNone, kToolboxNone));
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowTranslate);
  // An address that names nothing does nothing.
  PressToolboxButton(2, 1, 0);
  // Root button 2 has no variants and the root ends at 9, so neither address exists.
  PressToolboxButton(0, 12, 0);
  EXPECT_EQ(Pressed(), std::make_pair(kToolboxNone, kToolboxNone));
}

TEST_F(ToolboxTest, FindToolboxButtonAnswersTheFaceFirstThenTheVariant) {
  // Types 1 and 6 are faces and are found at the root, while 2, 7 and 9 sit behind a face and are
  // found in their group. Types 15 and 16 are on no button, and the outputs then read -1.
  struct Case {
    int32_t type;
    int found, g, i;
  } cases[] = {{1, 1, 0, 1},  {2, 1, 1, 2},  {4, 1, 0, 2},  {6, 1, 0, 4},    {7, 1, 4, 2},   {9, 1, 5, 3},
               {11, 1, 0, 5}, {14, 1, 0, 9}, {17, 1, 0, 7}, {15, 0, -1, -1}, {16, 0, -1, -1}};
  for (const Case& c : cases) {
    int g = -1;
    int i = -1;
    EXPECT_EQ(FindToolboxButton(c.type, &g, &i), c.found) << c.type;
    EXPECT_EQ(std::make_pair(g, i), std::make_pair(c.g, c.i)) << c.type;
  }
  // With the line as the face, the line is found at (0, 4) instead of (4, 3), and the segment
  // moves from (0, 4) to (4, 1).
  PressToolboxButton(4, 3, 0);
  int g = -1;
  int i = -1;
  ASSERT_TRUE(FindToolboxButton(ToolType::kLine, &g, &i));
  EXPECT_EQ(std::make_pair(g, i), std::make_pair(0, 4));
  ASSERT_TRUE(FindToolboxButton(ToolType::kSegment, &g, &i));
  EXPECT_EQ(std::make_pair(g, i), std::make_pair(4, 1));
}

TEST_F(ToolboxTest, SyncReturnsToTheDefaultButtonAndTellsWhetherThatChangedAnything) {
  PressToolboxButton(0, 2, 0);
  ASSERT_EQ(CurrentToolType(), ToolType::kPoint);
  // The point button and the point tool agree here, yet the call still goes back to the default
  // button; the second call finds it pressed and answers 0.
  EXPECT_EQ(SyncToolboxButtonWithTool(), 1);
  EXPECT_EQ(Pressed(), std::make_pair(1, 1));
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowTranslate);
  EXPECT_EQ(SyncToolboxButtonWithTool(), 0);
  // The custom-tools button gives way to the default button on a resync; other buttons stay.
  PressToolboxButton(0, 9, 0);
  ASSERT_EQ(CurrentToolType(), ToolType::kCustomToolsButton);
  ResyncCustomToolButton();
  EXPECT_EQ(Pressed(), std::make_pair(1, 1));
  PressToolboxButton(0, 3, 0);
  ResyncCustomToolButton();
  EXPECT_EQ(Pressed(), std::make_pair(0, 3));
}

TEST_F(ToolboxTest, CyclingStepsWithinTheGroupOrAmongTheRootButtonsAndWraps) {
  struct Case {
    int g, i;  // pressed first
    // within is 1 to step among the variants of the pressed group and 0 to step among the root
    // buttons; next is 1 for forward and 0 for backward.
    int within, next;
    int32_t tool;  // the tool afterwards
    // Landing on a group presses its current variant: from (4, 2) a root step forward goes from
    // button 4 to 5 and ends at (5, 1). At the ends it wraps, so (1, 1) backward gives (0, 9) and
    // (5, 3) forward gives (5, 1).
    std::pair<int, int> pressed;
  } cases[] = {
      {0, 2, 0, 1, ToolType::kCompass, {0, 3}},
      {0, 2, 0, 0, ToolType::kArrowTranslate, {1, 1}},
      {0, 9, 0, 1, ToolType::kArrowTranslate, {1, 1}},
      {1, 1, 0, 0, ToolType::kCustomToolsButton, {0, 9}},
      {4, 1, 1, 1, ToolType::kRay, {4, 2}},
      {4, 1, 1, 0, ToolType::kLine, {4, 3}},
      {5, 3, 1, 1, ToolType::kPolygonInterior, {5, 1}},
      {4, 2, 0, 1, ToolType::kPolygonInterior, {5, 1}},
      {0, 2, 1, 1, ToolType::kCompass, {0, 3}},  // a root button steps among the root's buttons
  };
  for (const Case& c : cases) {
    std::unique_ptr<ToolboxLayout> previous;
    // Earlier cases change which variant is a group's face, so each case starts from a fresh
    // default layout.
    ASSERT_EQ(InstallToolboxLayout(NewDefaultToolboxLayout(), &previous), kResultOk);
    PressToolboxButton(c.g, c.i, 0);
    EXPECT_EQ(CycleToolboxButton(c.within, c.next), 1);
    EXPECT_EQ(CurrentToolType(), c.tool) << c.g << "," << c.i;
    EXPECT_EQ(Pressed(), c.pressed) << c.g << "," << c.i;
  }
  PressToolboxButton(kToolboxNone, kToolboxNone, 0);
  // With no button pressed there is nowhere to step from, so the call answers 0 and presses
  // nothing.
  EXPECT_EQ(CycleToolboxButton(0, 1), 0);
  EXPECT_EQ(Pressed(), std::make_pair(kToolboxNone, kToolboxNone));
}

TEST_F(ToolboxTest, ANullLayoutRemovesTheInstalledOne) {
  PressToolboxButton(0, 2, 0);
  const ToolboxLayout* installed = InstalledToolboxLayout();
  std::unique_ptr<ToolboxLayout> previous;
  EXPECT_EQ(InstallToolboxLayout(nullptr, &previous), kResultOk);
  EXPECT_EQ(previous.get(), installed);
  EXPECT_EQ(InstalledToolboxLayout(), nullptr);
  // The point tool was chosen above; removing the layout falls back to the arrow.
  EXPECT_EQ(CurrentToolType(), ToolType::kArrowTranslate);
  EXPECT_EQ(GetToolboxGroupCount(0), 0);
  EXPECT_EQ(CycleToolboxButton(0, 1), 0);
  InstallToolboxLayout(std::move(previous), &previous);
}

}  // namespace toolbox_test
}  // namespace vmrtest
