// Files that are not files: a pipe named like a document, in the tool folder the program scans at idle time
// or opened as a document, is refused at once and the program goes on answering. A disk that is full: a save
// says so in its own words and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "model/methods.h"
#include "storage/tool_folder.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/splash_start.h"
#include "tests/support/scratch_folder.h"

namespace vmrtest {
namespace hostile_files_view_test {

// A tool folder holding a pipe named like a document (nothing ever writes to it), and the next program started
// with that folder as its tool folder, as "velmorand -t folder" starts it.
class PipeInToolFolder {
 public:
  PipeInToolFolder() {
    folder_.MakeFolder("tools");
    pipe_ = folder_.PathOf("tools/fifo.vmr");
    made_ = mkfifo(pipe_.c_str(), 0600) == 0;
    StartNextProgramWith({QStringLiteral("-t"), QString::fromStdString(folder_.PathOf("tools"))});
  }
  bool made_ = false;
  std::string pipe_;

 private:
  ScratchFolder folder_;
};

class HostileFilesViewTest : public PipeInToolFolder, public ProgramTest {
 protected:
  // Clicks with the point tool at a spot of the sketch: whether a new point came of it.
  bool PointMadeAt(QPoint at) {
    const size_t before = Made(Method::kFree).size();
    ClickPaletteButton(kPointButton);
    ClickSketch(at);
    return WaitUntil([&] { return Made(Method::kFree).size() == before + 1; });
  }
};

TEST_F(HostileFilesViewTest, APipeInTheToolFolderLeavesTheProgramAnswering) {
  ASSERT_TRUE(made_);
  ASSERT_TRUE(WaitUntil([] { return !ToolFolderScanPending(); })) << "the tool folder's scan ends";
  EXPECT_EQ(ToolFolderDocumentCount(), 0);
  EXPECT_TRUE(PointMadeAt({200, 200}));
}

TEST_F(HostileFilesViewTest, APipeOpenedAsADocumentIsRefusedAtOnce) {
  ASSERT_TRUE(made_);
  QString text;
  WhenMessageDialogShows([&](QWidget* widget) {
    auto* message = static_cast<ErrorDialog*>(widget);
    auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
    text = label ? label->text() : QStringLiteral("(no message)");
    const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  EXPECT_EQ(OpenDocumentFile(QString::fromStdString(pipe_)), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_EQ(text, QStringLiteral("That document is not a Velmorand document.")) << text.toStdString();
  EXPECT_TRUE(PointMadeAt({220, 240}));
}

// A small file system of its own in a folder, filled to the last byte. Mounting needs root: without it the
// test that uses it is skipped.
class FullDisk {
 public:
  explicit FullDisk(const std::string& path) : path_(path) {
    if (geteuid() != 0 || !QDir().mkpath(QString::fromStdString(path))) return;
    mounted_ = mount("vmrtest", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    if (mounted_) std::ofstream(path + "/filler", std::ios::binary) << std::string(1 << 20, 'x');
  }
  ~FullDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(HostileFilesViewTest, ASaveOntoAFullDiskSaysSoAndLeavesNothingBehind) {
  const std::string folder = home_.PathOf("full");
  FullDisk disk(folder);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a file system of its own needs root";
  ASSERT_TRUE(PointMadeAt({200, 200}));
  // A document, a web page and a picture of the page.
  for (const char* name : {"doc.vmr", "page.htm", "picture.svg"}) {
    SCOPED_TRACE(name);
    const QString path = QString::fromStdString(folder + "/" + name);
    WhenModalShows("QFileDialog", [path](QWidget* dialog) {
      auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (box) TypeFileName(dialog, box, path);
    });
    QString text;
    WhenMessageDialogShows([&](QWidget* widget) {
      auto* message = static_cast<ErrorDialog*>(widget);
      auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
      text = label ? label->text() : QStringLiteral("(no message)");
      const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
      QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
    });
    ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
    ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
    EXPECT_TRUE(text.startsWith(QStringLiteral("The disk is full"))) << text.toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("filler")});
  }
}

}  // namespace hostile_files_view_test
}  // namespace vmrtest
