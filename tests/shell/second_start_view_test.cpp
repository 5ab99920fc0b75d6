// A second start while the program runs: `velmorand file.vmr` started again hands the file to the running
// copy and ends on its own; the running copy opens the file in a window of its own, or says that it was not
// found.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <string>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/error_dialog.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace second_start_view_test {

// The longest a second copy may take to start, hand its file over and end on a loaded machine.
constexpr int kSecondCopyMs = 30000;

// A second copy of the program, started with the test's home (and so the running copy's socket); killed when
// it has not ended by the time the test ends, so that no test leaves it behind.
class SecondCopy {
 public:
  explicit SecondCopy(const QStringList& arguments) {
    process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VMR_PROGRAM_PATH), arguments);
  }
  ~SecondCopy() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  SecondCopy(const SecondCopy&) = delete;
  SecondCopy& operator=(const SecondCopy&) = delete;

  bool ended() const { return process_.state() == QProcess::NotRunning; }
  // Ended by itself with exit code 0.
  bool endedWell() const {
    return ended() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0 &&
           process_.error() == QProcess::UnknownError;
  }

 private:
  QProcess process_;
};

class SecondStartTest : public ProgramTest {
 protected:
  SecondStartTest() {
    // The program runs a document: the start-up document has a point, so that a file handed over does not take
    // its window.
    ClickPaletteButton(kPointButton);
    ClickSketch({200, 160});
    // A message box or the program's message dialog is answered with its first button whenever it shows, its
    // text kept; any other modal window still up after a while is closed. A message shown while the test
    // waits runs its own loop inside the test's wait: left unanswered, the wait would never return.
    QObject::connect(&answerer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) {
        modalClock_.invalidate();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages_.append(box->text());
        const QList<QAbstractButton*> buttons = box->buttons();
        if (!buttons.isEmpty()) QTest::mouseClick(buttons.front(), Qt::LeftButton);
        if (box->isVisible()) box->reject();
        return;
      }
      if (auto* message = dynamic_cast<ErrorDialog*>(modal)) {
        auto* label = qobject_cast<QLabel*>(FindControl(message, kErrorDialogMessage));
        messages_.append(label ? label->text() : QStringLiteral("(no message)"));
        const QList<QAbstractButton*> buttons = message->buttonBox()->buttons();
        if (!buttons.isEmpty()) QTest::mouseClick(buttons.front(), Qt::LeftButton);
        if (modal->isVisible()) message->reject();
        return;
      }
      if (!modalClock_.isValid()) modalClock_.start();
      if (modalClock_.elapsed() < 15000) return;
      ADD_FAILURE() << "an unexpected modal window: " << modal->metaObject()->className();
      modal->close();
    });
    answerer_.start(20);
  }
  static QStringList Paths(const QList<CChildFrame*>& windows) {
    QStringList paths;
    for (const CChildFrame* window : windows) paths.append(window->appDocument()->pathName());
    return paths;
  }

  QStringList messages_;

 private:
  QTimer answerer_;
  QElapsedTimer modalClock_;
};

// A document of one free point.
void WriteOnePointDocument(const std::string& path) {
  WriteOnePageDocument(path, [] {
    GObj* point = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
    ASSERT_NE(point, nullptr);
    PointGeometryOf(point).position = {120, 90};
    RecomputeAllObjects(0);
  });
}

TEST_F(SecondStartTest, ASecondStartWithAFileOpensItInAWindowOfItsOwnInTheRunningCopyAndEnds) {
  ASSERT_EQ(Objects().size(), 1u);
  const std::string file = home_.PathOf("Second.vmr");
  WriteOnePointDocument(file);
  const QString path = QString::fromStdString(file);
  const QList<CChildFrame*> before = frame()->children();
  ASSERT_EQ(before.size(), 1);

  SecondCopy second({path});
  ASSERT_TRUE(WaitUntil([&] { return second.ended(); }, kSecondCopyMs)) << "the second copy ends on its own";
  EXPECT_TRUE(second.endedWell());
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().size() == 2; }));
  const QList<CChildFrame*> after = frame()->children();
  EXPECT_EQ(after.front(), before.front()) << "the running document keeps its window";
  EXPECT_EQ(Paths(after).last().toStdString(), path.toStdString());
  EXPECT_TRUE(WaitUntil([&] { return window() == after.last(); })) << "the handed file's window is in front";
  EXPECT_EQ(Objects().size(), 1u) << "the handed document's point";
  EXPECT_NE(window()->appDocument(), before.front()->appDocument());
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
}

TEST_F(SecondStartTest, ASecondStartWithAMissingFileEndsAndTheRunningCopySaysItWasNotFound) {
  const QString missing = QString::fromStdString(home_.PathOf("Missing.vmr"));
  SecondCopy second({missing});
  ASSERT_TRUE(WaitUntil([&] { return second.ended(); }, kSecondCopyMs)) << "the second copy ends on its own";
  EXPECT_TRUE(second.endedWell());
  ASSERT_TRUE(WaitUntil([&] { return !messages_.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(messages_.join(" | ").toStdString(), (missing + " was not found.").toStdString());
  EXPECT_EQ(frame()->children().size(), 1) << "no window for the missing file";
}

}  // namespace second_start_view_test
}  // namespace vmrtest
