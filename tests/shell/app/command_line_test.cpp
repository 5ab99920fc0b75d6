/*
 * Checks how command-line items become start-up options, how settings flags are stored, and how a
 * shell brings the engine up and down. The parsing tests run items through CommandLineInfoEx and
 * apply the result to fresh StartOptions. The start-up tests drive a RecordingShell from
 * InitInstance to ExitInstance and look at its window, its documents and the engine's state. That
 * state is asked through a free function and not through the shell, so a test whose start succeeds
 * ends it with ExitInstance.
 */
#include "shell/app/command_line.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QWidget>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "shell/app/app_shell.h"
#include "shell/frame/child_frame.h"
#include "storage/engine_start.h"
#include "tests/shell/shell_fixture.h"

namespace command_line_test {

using vmrtest::ShellTest;

// Passes false as the middle argument, so the results depend on the items alone; with true, as a
// later test shows, both maximize options become 1 without any -ma.
StartOptions Options(const QStringList& items) {
  CommandLineInfoEx line;
  line.Parse(items);
  StartOptions options;
  ApplyCommandLine(line, false, &options);
  return options;
}

TEST(CommandLine, SwitchesBySlashOrHyphenAndFiles) {
  struct Case {
    QStringList items;
    int maximizeApplication;
    QString folder;
    QStringList files;
  };
  // Switch names are matched by case: "-MA" sets nothing and is dropped, while "/MA" stays as a
  // file, because a leading slash also begins an absolute path. A folder gains a closing slash if
  // it has none, but an empty one stays empty and does not become "/".
  const Case cases[] = {
      {{"-ma"}, 1, "", {}},
      {{"/ma"}, 1, "", {}},
      {{"-MA"}, 0, "", {}},
      {{"/MA"}, 0, "", {"/MA"}},
      {{"-f", "/tmp/x"}, 0, "/tmp/x/", {}},
      {{"-f", "/tmp/x/"}, 0, "/tmp/x/", {}},
      {{"-f", ""}, 0, "", {}},
      {{"/tmp/a.vmr"}, 0, "", {"/tmp/a.vmr"}},
      {{"/home/u/a.vmr", "-ma"}, 1, "", {"/home/u/a.vmr"}},
      // A switch that takes no value still passes the item on as a document.
      {{"-md", "/tmp/b.vmr"}, 0, "", {"/tmp/b.vmr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.join(' ').toStdString());
    StartOptions options = Options(c.items);
    EXPECT_EQ(options.maximizeApplication, c.maximizeApplication);
    EXPECT_EQ(options.lastDocumentFolder, c.folder);
    EXPECT_EQ(options.files, c.files);
  }
}

TEST(CommandLine, ValuedSwitchesAndEmbedding) {
  CommandLineInfoEx line;
  // Both -pref and -t take the next item as their value. Were a value not consumed, "/tmp/p.dat"
  // would turn up in files(), which must be empty.
  line.Parse({"-pref", "/tmp/p.dat", "-t", "/tmp/tools", "-Embedding"});
  QString value;
  EXPECT_TRUE(line.HasSwitch("pref", &value));
  EXPECT_EQ(value, "/tmp/p.dat");
  EXPECT_TRUE(line.embedding());
  EXPECT_TRUE(line.files().isEmpty());
  StartOptions options;
  ApplyCommandLine(line, true, &options);
  EXPECT_EQ(options.toolFolder, "/tmp/tools");
  EXPECT_EQ(options.maximizeApplication, 1);
  EXPECT_EQ(options.maximizeDocuments, 1);
}

class SettingsTest : public ShellTest {};

TEST_F(SettingsTest, FlagsReadOneAndZeroElseTheDefault) {
  QSettings settings = ProgramSettings();
  // The default 7 is neither 0 nor 1, so a fallback cannot be mistaken for a stored value. "yes"
  // counts as unreadable and gives 7, just as a missing key does.
  const struct {
    const char* stored;
    int expected;
  } cases[] = {{"1", 1}, {"0", 0}, {"yes", 7}, {nullptr, 7}};
  for (const auto& c : cases) {
    if (c.stored) {
      settings.setValue("Settings/Flag", QString::fromLatin1(c.stored));
    } else {
      settings.remove("Settings/Flag");
    }
    // Puts the change into the file before ReadSettingsFlag looks for it.
    settings.sync();
    EXPECT_EQ(ReadSettingsFlag("Flag", 7), c.expected) << (c.stored ? c.stored : "missing");
  }
  // A nonzero value is stored as 1: a stored "5" would be unreadable by the rule above and give
  // the default 0 here.
  WriteSettingsFlag("Flag", 5);
  EXPECT_EQ(ReadSettingsFlag("Flag", 0), 1);
}

// The settings file is written anew (a new file renamed over it) only when a flag changes.
TEST_F(SettingsTest, AFlagWrittenWithTheValueItHoldsLeavesTheFileAlone) {
  const QString file = ProgramSettingsPath();
  // The inode number tells a replaced file from an untouched one even when content and times
  // agree. It is 0 when the file cannot be examined, which the assertion below rules out.
  const auto fileNumber = [&file] {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  WriteSettingsFlag("Flag", 0);
  WriteSettingsFlag("Other", 1);
  const ino_t written = fileNumber();
  ASSERT_NE(written, ino_t(0));
  WriteSettingsFlag("Flag", 0);
  WriteSettingsFlag("Other", 1);
  EXPECT_EQ(fileNumber(), written);
  WriteSettingsFlag("Flag", 1);
  EXPECT_NE(fileNumber(), written);
  EXPECT_EQ(ReadSettingsFlag("Flag", 0), 1);
  EXPECT_EQ(ReadSettingsFlag("Other", 0), 1);
}

// Records what start-up hands over as documents.
class RecordingShell : public AppShell {
 public:
  // Does not call the base method, so the paths in these tests need not exist.
  void OpenDocumentFile(const QString& path) override { opened.append(path); }
  QStringList opened;
};

class StartUpTest : public ShellTest {};

TEST_F(StartUpTest, TheCommandLinesDocumentsAreOpenedAndTheEngineRunsUntilExit) {
  RecordingShell shell;
  ASSERT_TRUE(shell.InitInstance({"/tmp/a.vmr", "-f", "/tmp/x"}));
  EXPECT_EQ(shell.opened, QStringList{"/tmp/a.vmr"});
  EXPECT_EQ(shell.options().lastDocumentFolder, "/tmp/x/");
  EXPECT_TRUE(EngineRunning());
  EXPECT_EQ(shell.chain().count(), 4);
  ASSERT_NE(shell.mainWindow(), nullptr);
  EXPECT_TRUE(shell.mainWindow()->isVisible());
  shell.ExitInstance();
  EXPECT_FALSE(EngineRunning());
  // With 7 as the default, a 1 or 0 here proves that the flag was really stored.
  EXPECT_EQ(ReadSettingsFlag("MaximizeDocuments", 7), 1);
  EXPECT_EQ(ReadSettingsFlag("MaximizeApplication", 7), 0);
}

TEST_F(StartUpTest, AFailingEngineStartShowsNoWindowAndEndsWithAFailure) {
  RecordingShell shell;
  SetEngineHeapFailures(0, -1);
  EXPECT_FALSE(shell.InitInstance({"/tmp/a.vmr"}));
  // Ends the forced failures before the checks, so that they do not reach into later tests.
  SetEngineHeapFailures(0, 0);
  EXPECT_NE(shell.exitCode(), 0);
  EXPECT_EQ(shell.mainWindow(), nullptr);
  EXPECT_TRUE(shell.opened.isEmpty());
  EXPECT_FALSE(EngineRunning());
  EXPECT_EQ(shell.chain().count(), 0);
  // The top-level list includes hidden widgets, so this also catches a main frame that was created
  // and left behind while mainWindow() is null.
  for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<CMainFrame*>(widget), nullptr);
}

// The task must stay the first member: CountTaskRun casts the IdleTask pointer back to the whole
// struct.
struct CountedTask {
  IdleTask task{};
  int runs = 0;
};

int CountTaskRun(IdleTask* task, int) {
  ++reinterpret_cast<CountedTask*>(task)->runs;
  // A result of 1 keeps the task listed for further turns.
  return 1;
}

TEST_F(StartUpTest, TheEngineRestsWhileTheScreenSaverRuns) {
  RecordingShell shell;
  ASSERT_TRUE(shell.InitInstance({}));
  CountedTask counted;
  AddIdleTask(&counted.task, CountTaskRun, 5);
  bool saver = true;
  shell.mainWindow()->SetScreenSaverQuery([&] { return saver; });
  // The shell takes up the saver's state on the frame timer, so the timer is run by hand after
  // each change of the flag.
  shell.mainWindow()->OnFrameTimer();
  EXPECT_FALSE(shell.OnIdle(0));
  EXPECT_EQ(counted.runs, 0);
  saver = false;
  shell.mainWindow()->OnFrameTimer();
  // Other idle tasks of the engine may take the first turns.
  for (int turn = 0; turn < 100 && counted.runs == 0; ++turn) shell.OnIdle(turn);
  EXPECT_GT(counted.runs, 0);
  // The task lives on this test's stack and must leave the engine's list before the function
  // returns.
  RemoveIdleTask(&counted.task);
  shell.ExitInstance();
}

TEST_F(StartUpTest, EmbeddingIsRefused) {
  RecordingShell shell;
  EXPECT_FALSE(shell.InitInstance({"-Embedding"}));
  EXPECT_NE(shell.exitCode(), 0);
  EXPECT_FALSE(EngineRunning());
}

}  // namespace command_line_test
