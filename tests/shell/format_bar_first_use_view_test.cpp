// The format bar from a fresh start: it is made the first time the user needs it, and then stands where it
// always stood, docked at the bottom, listed in the bars' menu between the tool palette and the motion bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include "interact/custom_tools/tool_type.h"
#include "model/sketch.h"
#include "shell/frame/format_bar.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/motion_controller_bar.h"
#include "shell/frame/tool_palette.h"
#include "tests/shell/program_fixture.h"
#include "text/objects/in_place_edit.h"

namespace vmrtest {
namespace format_bar_first_use_view_test {

class FormatBarFirstUseViewTest : public ProgramTest {
 protected:
  // The format bar shows docked at the bottom, under the documents.
  void ExpectShownAtTheBottom() {
    ASSERT_TRUE(WaitUntil([&] { return frame()->formatBarVisible(); }));
    CFormatBar* bar = frame()->formatBar();
    EXPECT_EQ(frame()->toolBarArea(bar), Qt::BottomToolBarArea);
    EXPECT_FALSE(bar->isFloating());
    const QWidget* documents = frame()->centralWidget();
    EXPECT_GE(bar->geometry().top(), documents->geometry().bottom());
    EXPECT_GT(bar->height(), 0);
  }
};

TEST_F(FormatBarFirstUseViewTest, TheBarsMenuOffersItInItsPlaceAndShowsItAtTheBottom) {
  EXPECT_FALSE(frame()->formatBarVisible());
  WhenPopupShows([&](QMenu* menu) {
    const QList<QAction*> items = menu->actions();
    const qsizetype palette = items.indexOf(frame()->toolPalette()->toggleViewAction());
    const qsizetype format = items.indexOf(frame()->formatBar()->toggleViewAction());
    const qsizetype motion = items.indexOf(frame()->motionBar()->toggleViewAction());
    EXPECT_GE(palette, 0);
    EXPECT_GT(format, palette);
    EXPECT_GT(motion, format);
    EXPECT_FALSE(frame()->formatBar()->toggleViewAction()->isChecked());
    if (format >= 0) ClickItem(menu, items[format]);
  });
  // A right click on the tool palette opens the bars' menu.
  QWidget* palette = frame()->toolPalette();
  const QPoint at(palette->width() / 2, palette->height() - 4);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, palette->mapToGlobal(at));
  QApplication::sendEvent(palette, &click);
  ExpectShownAtTheBottom();
  EXPECT_TRUE(frame()->formatBarWanted());
}

TEST_F(FormatBarFirstUseViewTest, EditingACaptionShowsItAtTheBottom) {
  EXPECT_FALSE(frame()->formatBarVisible());
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  DoubleClickSketch({200, 150});
  ASSERT_TRUE(WaitUntil([&] {
    CurrentSketchScope scope(page());
    return CurrentTextEditor() != nullptr;
  }));
  ExpectShownAtTheBottom();
}

}  // namespace format_bar_first_use_view_test
}  // namespace vmrtest
