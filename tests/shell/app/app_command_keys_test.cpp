/*
 * Sends key presses through QApplication to a plain widget and to a modal dialog, and checks which
 * ones become application commands. The help command is replaced by a counter, so a press shows up
 * either there or in the widget's own count. The key handler is never called by the tests that
 * press keys; it only has to exist while they run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include "interact/commands/command_links.h"
#include "shell/app/app_command_keys.h"

namespace vmrtest {
namespace app_command_keys_test {

// At namespace scope because the lambda that replaces the help command captures nothing; the
// fixture's constructor sets it back to 0 for each test.
int gHelpOpened = 0;

// Counts the keys that reach it.
class KeyCounter : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++keys;
    event->accept();
  }
};

class AppCommandKeysTest : public ::testing::Test {
 protected:
  AppCommandKeysTest() { gHelpOpened = 0; }
  // Returns the running total, not the effect of this press: after Help gives 1, an unmapped Find
  // still gives 1.
  static int Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    return gHelpOpened;
  }
  static CommandLinkOps CountingHelp() {
    CommandLinkOps ops = {};
    ops.OpenHelp = [] { ++gHelpOpened; };
    return ops;
  }

  CommandLinkOpsInstaller links_{CountingHelp()};
  AppCommandKeys keys_;
  KeyCounter widget_;
};

TEST_F(AppCommandKeysTest, ApplicationKeysMapToTheirCommands) {
  // Key_A stands for ordinary keys: 0 means no command.
  const std::pair<int, int> cases[] = {{Qt::Key_Help, 27},    {Qt::Key_Find, 28}, {Qt::Key_New, 29},
                                       {Qt::Key_Printer, 33}, {Qt::Key_Undo, 34}, {Qt::Key_Paste, 38},
                                       {Qt::Key_A, 0}};
  for (const auto& [key, command] : cases) EXPECT_EQ(AppCommandKeys::AppCommandOfKey(key), command) << key;
}

TEST_F(AppCommandKeysTest, TheHelpKeyRunsItsCommandAndAnUnmappedKeyPassesOn) {
  EXPECT_EQ(Press(&widget_, Qt::Key_Help), 1);
  EXPECT_EQ(widget_.keys, 0);
  EXPECT_EQ(Press(&widget_, Qt::Key_Find), 1);
  EXPECT_EQ(widget_.keys, 1);
}

TEST_F(AppCommandKeysTest, AModalWindowKeepsTheKeyFromItsCommand) {
  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  QApplication::processEvents();
  if (!QApplication::activeModalWidget()) GTEST_SKIP() << "no modal window on this display";
  EXPECT_EQ(Press(&dialog, Qt::Key_Help), 0);
  dialog.hide();
}

}  // namespace app_command_keys_test
}  // namespace vmrtest
