// Window > Cascade lays the document windows one below and beside the other, each keeping its size.
#include <gtest/gtest.h>

#include <QAction>
#include <QList>
#include <QMenu>
#include <QRect>

#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace window_cascade_view_test {

class WindowCascadeTest : public ProgramTest {};

TEST_F(WindowCascadeTest, CascadeKeepsEachWindowsSize) {
  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2; }));
  QList<CChildFrame*> windows = frame()->children();
  // Each window at a size of its own, not maximised.
  for (CChildFrame* w : windows) w->showNormal();
  windows[0]->resize(600, 420);
  windows[1]->resize(520, 380);
  ASSERT_TRUE(
      WaitUntil([&] { return windows[0]->size() == QSize(600, 420) && windows[1]->size() == QSize(520, 380); }));
  ASSERT_TRUE(ChooseMenuItem({"Window", "Cascade"}));
  ASSERT_TRUE(WaitUntil([&] { return windows[0]->pos() != windows[1]->pos(); }));
  EXPECT_EQ(windows[0]->size(), QSize(600, 420));
  EXPECT_EQ(windows[1]->size(), QSize(520, 380));
  const QPoint offset = windows[1]->pos() - windows[0]->pos();
  EXPECT_NE(offset.x(), 0);
  EXPECT_EQ(offset.x(), offset.y()) << "one a title bar lower and further right than the other";
}

// The Window menu lists each document window as its title reads, with the modified mark once the document
// has changes.
TEST_F(WindowCascadeTest, TheWindowListShowsTheModifiedMark) {
  const auto listed = [&] {
    QMenu* menu = OpenMenu("Window");
    QString text;
    const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>();
    if (!items.isEmpty()) text = items.back()->text().remove('&');
    CloseMenus();
    return text;
  };
  const QString title = window()->GetFrameTitle();
  EXPECT_EQ(listed(), "1 " + title);
  ClickPaletteButton(kPointButton);
  ClickSketch(QPoint(200, 200));
  ASSERT_TRUE(WaitUntil([&] { return window()->isWindowModified(); }));
  EXPECT_EQ(listed(), "1 " + title + "*");
}

}  // namespace window_cascade_view_test
}  // namespace vmrtest
