// The colours as a user picks them: Display > Color and the context menu's Color recolour the selected
// objects in one undo step, and the Color menu checks the selection's colour.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace colour_menu_view_test {

constexpr int kRed = 1;  // entries of the 16 colours
constexpr int kGreen = 4;

class ColourMenuTest : public ProgramTest {
 protected:
  // A segment from (100, 100) to (220, 100), selected with the arrow tool.
  GObj* SelectedSegment() {
    EXPECT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch({100, 100});
    ClickSketch({220, 100});
    EXPECT_TRUE(ChooseTool(ToolType::kArrowTranslate));
    // A click on empty paper lets the new segment go; a click on it selects it again.
    ClickSketch({300, 300});
    ClickSketch({160, 100});
    GObj* segment = nullptr;
    for (GObj* o : Objects())
      if (o->genus == Genus::kSegment) segment = o;
    EXPECT_TRUE(segment && segment->nextSelected != kGObjUnlinked);
    return segment;
  }
  static uint32_t Colour(const GObj* object) { return object->colour & 0xFFFFFF; }
  static uint32_t Entry(int k) { return CustomColours()[size_t(k)] & 0xFFFFFF; }
  // The swatches of Display > Color that show a check mark.
  QList<int> CheckedSwatches() {
    QList<int> checked;
    QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
    if (!colours) return {-1};
    for (int k = 0; k < 16; ++k) {
      QAction* swatch = ItemWithId(colours, kCommandPaletteFirst + k);
      if (swatch && swatch->isChecked()) checked.append(k);
    }
    CloseMenus();
    return checked;
  }
};

TEST_F(ColourMenuTest, TheColorMenuAndTheContextMenuRecolourTheSelectionInOneUndoStep) {
  GObj* segment = SelectedSegment();
  ASSERT_NE(segment, nullptr);
  const uint32_t first = Colour(segment);
  ASSERT_NE(first, Entry(kRed));

  QMenu* colours = OpenSubmenu(OpenMenu("Display"), "Color");
  ASSERT_NE(colours, nullptr);
  QAction* red = ItemWithId(colours, kCommandPaletteFirst + kRed);
  ASSERT_NE(red, nullptr);
  ClickItem(colours, red);
  EXPECT_EQ(Colour(segment), Entry(kRed));
  EXPECT_EQ(CheckedSwatches(), QList<int>{kRed});

  // One step back gives the colour it had.
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Undo Change Segment"}));
  EXPECT_EQ(Colour(segment), first);
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Redo Change Segment"}));
  EXPECT_EQ(Colour(segment), Entry(kRed));

  // The context menu's Color on the segment.
  bool chosen = false;
  WhenPopupShows([&](QMenu* context) {
    QMenu* sub = OpenSubmenu(context, "Color");
    QAction* green = sub ? ItemWithId(sub, kCommandPaletteFirst + kGreen) : nullptr;
    if (!green) {
      CloseMenus();
      return;
    }
    chosen = true;
    ClickItem(sub, green);
  });
  RightClickSketch({160, 100});
  ASSERT_TRUE(WaitUntil([&] { return chosen; }));
  EXPECT_EQ(Colour(segment), Entry(kGreen));
  EXPECT_EQ(CheckedSwatches(), QList<int>{kGreen});
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Undo Change Segment"}));
  EXPECT_EQ(Colour(segment), Entry(kRed));
}

}  // namespace colour_menu_view_test
}  // namespace vmrtest
