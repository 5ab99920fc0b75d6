/*
 * Checks the exchange between a starting copy of the program and one already running. The fixture
 * plays the running copy with an InstanceServer, while a thread calling FindOtherInstance, or a
 * real second process, plays the starting one. The server answers from the main thread's event
 * loop, so that thread must keep processing events while the other side waits. FindOtherInstance
 * gives true when the starting copy should go on and false when it should end.
 */
#include "shell/app/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/shell/shell_fixture.h"

namespace single_instance_test {

using vmrtest::ShellTest;

class SingleInstanceTest : public ShellTest {
 protected:
  SingleInstanceTest()
      : server_([this](const QString& path) {
          opened_.append(path);
          if (duringOpen_) duringOpen_();
        }) {
    // EXPECT, because an ASSERT cannot return early from a constructor.
    EXPECT_TRUE(server_.Listen());
  }
  // Runs the other copy's side on a thread while this one serves.
  bool RunOtherCopy(const QStringList& paths, QString* asked) {
    otherDone_ = false;
    bool goOn = false;
    // FindOtherInstance waits for the server's answer, so on the main thread it would hold up the
    // very loop that gives it.
    std::thread other([&] {
      goOn = FindOtherInstance(paths, [asked](const QString& question) {
        *asked = question;
        return false;
      });
      otherDone_ = true;
    });
    while (!otherDone_) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joining first makes it sound to read goOn and the question text, which the thread wrote
    // without a lock.
    other.join();
    return goOn;
  }

  QStringList opened_;
  std::function<void()> duringOpen_;  // runs as each document opens
  std::atomic<bool> otherDone_{false};
  // Declared last, so it is destroyed first and its callback never meets members that are already
  // gone.
  InstanceServer server_;
};

TEST_F(SingleInstanceTest, ASecondStartEndsAtOnceAndHandsItsDocumentToTheRunningCopy) {
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child must share the fixture's scratch home to find this server, and not a copy running
  // under the user's own home.
  environment.insert("HOME", QString::fromStdString(home_.Path()));
  second.setProcessEnvironment(environment);
  QElapsedTimer elapsed;
  elapsed.start();
  second.start(QStringLiteral(VMR_PROGRAM_PATH), {"/tmp/handed.vmr"});
  ASSERT_TRUE(second.waitForStarted(5000));
  // Polls instead of calling waitForFinished, which would block the event loop the child depends
  // on. The limit of 20 seconds keeps a stuck child from hanging the test.
  while (second.state() != QProcess::NotRunning && elapsed.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(opened_, QStringList{"/tmp/handed.vmr"});
}

TEST_F(SingleInstanceTest, UnderAModalDialogTheSecondCopyAsksAndNoEndsIt) {
  QDialog dialog;
  // Shown without exec, so the test goes on while the dialog counts as the active modal widget.
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  ASSERT_NE(QApplication::activeModalWidget(), nullptr);
  QString asked;
  EXPECT_FALSE(RunOtherCopy({"/tmp/b.vmr"}, &asked));
  EXPECT_EQ(asked, "Do you really want to run a second copy of Velmorand?");
  EXPECT_TRUE(opened_.isEmpty());
  dialog.hide();
}

TEST_F(SingleInstanceTest, WithoutAModalDialogTheDocumentsAreHandedOver) {
  QString asked;
  // The path with a space must arrive as one item, and the order must hold.
  EXPECT_FALSE(RunOtherCopy({"/tmp/c.vmr", "/tmp/d e.vmr"}, &asked));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(opened_, (QStringList{"/tmp/c.vmr", "/tmp/d e.vmr"}));
}

// Opening a handed-over document can wait on the user (the alert for a missing file); the other copy has its
// answer before that and is not kept waiting.
TEST_F(SingleInstanceTest, TheOtherCopyHasItsAnswerBeforeTheDocumentsOpen) {
  bool answeredWhileOpening = false;
  // Waits inside the opening itself. If the server opened documents before answering, the other
  // thread could not finish during this wait, and after 3 seconds the flag would stay false.
  duringOpen_ = [&] {
    QElapsedTimer waited;
    waited.start();
    while (!otherDone_ && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    answeredWhileOpening = otherDone_;
  };
  QString asked;
  EXPECT_FALSE(RunOtherCopy({"/tmp/missing.vmr"}, &asked));
  EXPECT_TRUE(answeredWhileOpening);
  EXPECT_EQ(opened_, QStringList{"/tmp/missing.vmr"});
}

TEST(SingleInstanceAlone, WithNoRunningCopyThisOneGoesOn) {
  vmrtest::ScratchFolder home;
  // The environment belongs to the whole process, so the old value is put back for later tests.
  const QByteArray keep = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.Path()));
  // The callback would say no, so true also shows that no question stopped this copy.
  EXPECT_TRUE(FindOtherInstance({}, [](const QString&) { return false; }));
  qputenv("HOME", keep);
}

}  // namespace single_instance_test
