// Hovering a menu item shows its prompt in the status line, and the prompt stays while the item is
// highlighted, through the program's idle passes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "foundation/host_services.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace menu_prompt_view_test {

class MenuPromptTest : public ProgramTest {};

TEST_F(MenuPromptTest, AHighlightedItemsPromptStaysInTheStatusLine) {
  const QString prompt = "Select all visible objects in the current sketch";
  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* selectAll = ItemOf(edit, "Select All");
  ASSERT_TRUE(WaitUntil([&] { return selectAll && selectAll->isEnabled(); }));
  ASSERT_NE(selectAll, nullptr);
  QTest::mouseMove(edit, edit->actionGeometry(selectAll).center());
  ASSERT_TRUE(WaitUntil([&] { return edit->activeAction() == selectAll; }));
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == prompt; })) << StatusText().toStdString();
  // The idle passes refresh the commands and the engine's status text; the highlighted item keeps the line.
  for (int pass = 0; pass < 20; ++pass) shell()->OnIdle(pass);
  EXPECT_EQ(StatusText(), prompt);
  Host().SetStatusText(u"Selected: Point A");
  EXPECT_EQ(StatusText(), prompt) << "the engine's text waits until the menu closes";
  EXPECT_EQ(edit->activeAction(), selectAll);
  CloseMenus();
}

}  // namespace menu_prompt_view_test
}  // namespace vmrtest
