// The menus and the status line as a user reads them: the File menu names New Sketch, Open and Quit alike
// with and without a document, the bar shows each menu once as the last document closes and a new one opens,
// Transform ends with its Edit Custom Transforms item, and the status line keeps guiding a construction
// between its clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "interact/custom_tools/tool_type.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace program_menus_view_test {

class ProgramMenusTest : public ProgramTest {
 protected:
  // The texts of a menu's items (without "&" and shortcuts), separators left out.
  QStringList Items(const QString& title) {
    QStringList texts;
    QMenu* menu = OpenMenu(title);
    if (!menu) return {"(no menu)"};
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      QString text = action->text();
      text.truncate(text.indexOf('\t') < 0 ? text.size() : text.indexOf('\t'));
      texts.append(text.remove('&'));
    }
    CloseMenus();
    return texts;
  }

  // The titles along the menu bar (without "&"), each with the menu it opens.
  QStringList BarTitles() {
    QStringList titles;
    for (QAction* top : frame()->menuBar()->actions())
      titles.append(top->menu() ? top->text().remove('&') : QStringLiteral("(no menu)"));
    return titles;
  }
};

TEST_F(ProgramMenusTest, TheFileMenuNamesItsCommandsAlikeWithAndWithoutADocument) {
  const QStringList withDocument = Items("File");
  for (const char* text : {"New Sketch", "Open…", "Quit"}) EXPECT_TRUE(withDocument.contains(text)) << text;

  // Transform ends with its own last item, greyed while the sketch has no custom transformations.
  QMenu* transform = OpenMenu("Transform");
  ASSERT_NE(transform, nullptr);
  QAction* last = transform->actions().last();
  EXPECT_EQ(last->text(), "&Edit Custom Transforms…");
  EXPECT_FALSE(last->isEnabled());
  CloseMenus();

  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty(); }));
  EXPECT_EQ(Items("File"), QStringList({"New Sketch", "Open…", "Quit"}));
}

TEST_F(ProgramMenusTest, TheBarShowsEachMenuOnceAsTheLastDocumentClosesAndANewOneOpens) {
  const QStringList withDocument = BarTitles();
  ASSERT_GT(withDocument.size(), 4);
  EXPECT_EQ(QStringList(withDocument).removeDuplicates(), 0) << withDocument.join(' ').toStdString();
  EXPECT_EQ(withDocument.first(), "File");
  EXPECT_EQ(withDocument.last(), "Help");

  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty(); }));
  EXPECT_TRUE(WaitUntil([&] {
    return BarTitles() == QStringList({"File", "Edit", "Window", "Help"});
  })) << BarTitles().join(' ').toStdString();

  ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
  EXPECT_TRUE(WaitUntil([&] { return BarTitles() == withDocument; })) << BarTitles().join(' ').toStdString();
  for (const char* text : {"New Sketch", "Open…", "Quit"}) EXPECT_TRUE(Items("File").contains(text)) << text;
}

TEST_F(ProgramMenusTest, TheStatusLineGuidesAClickClickConstructionUntilItsLastClick) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  MoveTo({100, 100});
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == "Construct Segment…"; })) << StatusText().toStdString();
  ClickSketch({100, 100});
  MoveTo({180, 140});
  EXPECT_TRUE(WaitUntil([&] { return StatusText() == "…to Point."; })) << StatusText().toStdString();
  ClickSketch({180, 140});
}

}  // namespace program_menus_view_test
}  // namespace vmrtest
