// Files that are not files: a pipe named like a document, in the tool folder the program scans at idle time
// or opened as a document, is refused at once and the program goes on answering.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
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

}  // namespace hostile_files_view_test
}  // namespace vmrtest
