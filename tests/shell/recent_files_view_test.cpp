// The File menu's recently used documents, as a user meets them: every document saved under a new name or
// opened comes first in the list, numbered, by its file name (its folder in the item's prompt); the list is
// kept in the settings for the next start, shows with and without a document open, and an item opens its
// document; a file that is gone says so and leaves the list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

#include "interact/custom_tools/tool_type.h"
#include "shell/app/app_document.h"
#include "shell/app/command_line.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace recent_files_view_test {

class RecentFilesTest : public ProgramTest {
 protected:
  QString PathOf(const QString& name) const { return QString::fromStdString(home_.PathOf(name.toStdString())); }

  // The next file dialog is answered with a whole path typed into its name box.
  void AnswerFileDialog(const QString& path, bool* seen) {
    WhenModalShows("QFileDialog", [path, seen](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      *seen = true;
      if (!edit) {
        dialog->reject();
        return;
      }
      TypeFileName(dialog, edit, path);
    });
  }

  // A point drawn at at (the document changes), then the document saved under path.
  void SaveAs(const QString& path, QPoint at) {
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    ClickSketch(at);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
    bool seen = false;
    AnswerFileDialog(path, &seen);
    ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
    ASSERT_TRUE(WaitUntil([&] { return seen && QFile::exists(path); }));
    ASSERT_TRUE(WaitUntil([&] { return window() && window()->appDocument()->pathName() == path; }));
  }

  // The recent-file items of the File menu as it opens (texts without their & marks), and their prompts.
  QStringList RecentItems(QStringList* prompts = nullptr) {
    QStringList texts;
    QMenu* file = OpenMenu("File");
    if (!file) return {QStringLiteral("(no File menu)")};
    for (QAction* action : file->actions()) {
      const int id = action->data().toInt();
      if (id < kCommandRecentFileFirst || id >= kCommandRecentFileFirst + kRecentFileCount) continue;
      texts.append(QString(action->text()).remove(u'&'));
      if (prompts) prompts->append(action->statusTip());
    }
    CloseMenus();
    return texts;
  }
};

TEST_F(RecentFilesTest, SavedAndOpenedDocumentsAreListedNumberedKeptAndOpenedAndAMissingOneLeaves) {
  EXPECT_TRUE(RecentItems().isEmpty()) << "a fresh start lists nothing";
  QDir().mkpath(PathOf("lessons"));
  const QString one = PathOf("one.vmr");
  const QString two = PathOf("lessons/two.vmr");
  SaveAs(one, {100, 120});
  SaveAs(two, {160, 120});

  // The latest first, numbered, by file name; the whole path in the prompt.
  QStringList prompts;
  EXPECT_EQ(RecentItems(&prompts), (QStringList{"1 two.vmr", "2 one.vmr"}));
  EXPECT_EQ(prompts, (QStringList{QDir::toNativeSeparators(two), QDir::toNativeSeparators(one)}));
  {
    QSettings settings = ProgramSettings();
    EXPECT_EQ(settings.value("Recent File List/File1").toString(), two) << "kept for the next start";
    EXPECT_EQ(settings.value("Recent File List/File2").toString(), one);
  }

  // With no document open the File menu lists them too, and an item opens its document, which comes first.
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty() || !window(); }));
  EXPECT_EQ(RecentItems(), (QStringList{"1 two.vmr", "2 one.vmr"}));
  ASSERT_TRUE(ChooseMenuItem({"File", "2 one.vmr"}));
  ASSERT_TRUE(WaitUntil([&] { return window() && window()->appDocument()->pathName() == one; }));
  EXPECT_EQ(RecentItems(), (QStringList{"1 one.vmr", "2 two.vmr"}));

  // A file that is gone: the alert says so, and its item leaves the list.
  ASSERT_TRUE(QFile::remove(two));
  QString text;
  WhenModalShows("QMessageBox", [&](QWidget* widget) {
    auto* box = static_cast<QMessageBox*>(widget);
    text = box->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "2 two.vmr"}));
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_TRUE(text.contains("two.vmr")) << text.toStdString();
  EXPECT_TRUE(WaitUntil([&] { return RecentItems() == QStringList{"1 one.vmr"}; }));
  QSettings settings = ProgramSettings();
  EXPECT_EQ(settings.value("Recent File List/File1").toString(), one);
  EXPECT_FALSE(settings.contains("Recent File List/File2"));
}

}  // namespace recent_files_view_test
}  // namespace vmrtest
