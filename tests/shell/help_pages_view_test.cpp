// The help pages as a user meets them: every help address the program names has its page in the help folder
// built beside the program, the Help menu's local entries open those pages, and so does the Help button of a
// dialog. Without the folder a help address gives alert 416.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <string>
#include <utility>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/error_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "shell/app/shell_host.h"
#include "storage/links.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/url_recorder.h"

namespace vmrtest {
namespace help_pages_view_test {

// The string groups that hold help addresses, with their sizes: the help topics of the Help command, the
// dialogs and the menus, and the Help menu's entries.
constexpr std::pair<int, int> kHelpLinkGroups[] = {{21, 68}, {22, 40}};

// The local file a file address names, when it is a page under the help folder beside this program.
QString HelpPageOf(const QString& url) {
  const QString folder = QDir(QCoreApplication::applicationDirPath()).canonicalPath() + "/Velmorand Help/";
  const QString path = QUrl(url).toLocalFile();
  if (!QUrl(url).isLocalFile() || !path.startsWith(folder) || !QFileInfo(path).isFile()) return {};
  return path.mid(folder.size());
}

bool AlertShows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<ErrorDialog*>(w) && w->isVisible()) return true;
  return false;
}

TEST(HelpPages, EveryHelpAddressOfTheTopicsAndTheHelpMenuHasItsPage) {
  ShellHost host;
  ASSERT_FALSE(host.HelpFolderUrl().empty()) << "no help folder beside the program";
  QStringList missing;
  int pages = 0;
  for (const auto& [group, size] : kHelpLinkGroups) {
    for (int index = 0; index < size; ++index) {
      const std::u16string link = GroupString(group, index);
      if (LinkKindOf(link, nullptr) != kLinkHelp) continue;
      ++pages;
      ResultCode error = 0;
      const QString url = QString::fromStdU16String(LinkToUrl({}, link, &error));
      if (error || HelpPageOf(url).isEmpty()) missing << QString::fromStdU16String(link);
    }
  }
  EXPECT_GE(pages, 38);  // 29 topics, 9 Help menu entries
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

class HelpPagesViewTest : public ProgramTest {
 protected:
  // Clicks the Help menu's item that reads text (sub-items stand indented); whether it was there.
  bool ChooseHelpItem(const QString& text) {
    QMenu* help = OpenMenu("Help");
    if (!help) return false;
    for (QAction* item : help->actions()) {
      if (item->text().remove(u'&').trimmed() != text || !item->isEnabled()) continue;
      ClickItem(help, item);
      return WaitUntil([help] { return !help->isVisible(); });
    }
    CloseMenus();
    return false;
  }
  // The page the one address handed to the desktop names, once it came; empty when none came or it names
  // no page of the help folder.
  QString OpenedPage() {
    if (!WaitUntil([this] { return !recorder_.urls.isEmpty(); })) return {};
    const QString page = recorder_.urls.size() == 1 ? HelpPageOf(recorder_.urls[0]) : QString();
    recorder_.urls.clear();
    return page;
  }
  UrlRecorder recorder_;
};

TEST_F(HelpPagesViewTest, TheHelpMenusLocalEntriesOpenTheirPagesWithoutAnAlert) {
  const struct {
    const char* item;
    const char* page;
  } kCases[] = {
      {"Learning Center", "Learning Center/index2.html"},
      {"Welcome Videos", "Learning Center/WelcomeVideos.htm"},
      {"Using Velmorand", "Learning Center/UsingVelmorand.htm"},
      {"Teaching with Velmorand", "Learning Center/TeachingVelmorand.htm"},
      {"Reference Center", "Reference Center/index.html"},
      {"Objects", "Reference Center/objects.htm"},
      {"Tools", "Reference Center/tools.htm"},
      {"Menus", "Reference Center/menus.htm"},
      {"Picture Gallery", "Picture Gallery/index.html"},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(ChooseHelpItem(c.item)) << c.item;
    EXPECT_EQ(OpenedPage(), c.page) << c.item;
    EXPECT_FALSE(AlertShows()) << c.item;
  }
}

TEST_F(HelpPagesViewTest, ThePropertiesSheetsHelpButtonOpensThePageOfItsObjectPage) {
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(QPoint(160, 120));
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch(QPoint(300, 300));
  ClickSketch(QPoint(160, 120));
  ASSERT_TRUE(WaitUntil([this] { return Objects().size() == 1 && Objects()[0]->nextSelected != kGObjUnlinked; }));
  QString page = "(no sheet)";
  bool alert = true;
  WhenSheetWatches([&](CPropDlg* sheet) {
    auto* help = qobject_cast<QAbstractButton*>(FindControl(sheet, kIdSheetHelp));
    if (help && help->isEnabled()) {
      QTest::mouseClick(help, Qt::LeftButton);
      page = OpenedPage();
      alert = AlertShows();
    }
    QTest::mouseClick(qobject_cast<QAbstractButton*>(FindControl(sheet, kIdCancel)), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  EXPECT_EQ(page, "Reference Center/objects_attrib_props.htm");
  EXPECT_FALSE(alert);
}

}  // namespace help_pages_view_test
}  // namespace vmrtest
