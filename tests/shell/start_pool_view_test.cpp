// Qt's global thread pool at the program's start: one thread until the main window is first on the screen, its
// own count again from then on, and back as it was after a start that never showed the window.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

#include <memory>

#include "shell/app/app_shell.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/shell_fixture.h"

namespace vmrtest {
namespace start_pool_view_test {

class StartPoolViewTest : public ShellTest {
 protected:
  StartPoolViewTest() : threads_(QThreadPool::globalInstance()->maxThreadCount()) {
    // A count the pool would not have by itself, so that the one given back is known to be the one found.
    QThreadPool::globalInstance()->setMaxThreadCount(kThreads);
  }
  ~StartPoolViewTest() override { QThreadPool::globalInstance()->setMaxThreadCount(threads_); }

  static int PoolThreads() { return QThreadPool::globalInstance()->maxThreadCount(); }

  static constexpr int kThreads = 5;
  const int threads_;
};

TEST_F(StartPoolViewTest, ThePoolKeepsToOneThreadUntilTheMainWindowIsFirstExposed) {
  AppShell shell;
  ASSERT_TRUE(shell.InitInstance(QStringList()));
  EXPECT_EQ(PoolThreads(), 1) << "while the window is not yet on the screen";
  QWindow* window = shell.mainWindow()->windowHandle();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isExposed() && PoolThreads() == kThreads; }))
      << "exposed " << window->isExposed() << ", pool threads " << PoolThreads();
  shell.ExitInstance();
  EXPECT_EQ(PoolThreads(), kThreads);
}

TEST_F(StartPoolViewTest, AnEndBeforeTheWindowIsExposedGivesThePoolItsThreadsBack) {
  AppShell shell;
  ASSERT_TRUE(shell.InitInstance(QStringList()));
  ASSERT_EQ(PoolThreads(), 1);
  shell.ExitInstance();
  EXPECT_EQ(PoolThreads(), kThreads);
}

}  // namespace start_pool_view_test
}  // namespace vmrtest
