// The commands that do nothing and say nothing in the program as a user starts it: command actions a menu item
// or rule program names that no folder registered, and dialog kinds a command asks for that have no maker. The
// roads allowed to lead nowhere are listed in unhandled_commands.txt beside this test, each with the open issue
// that fills it ("issue <number> (<title>)"); the list only shrinks: a folder that registers the action or the
// dialog's maker takes its line out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextStream>

#include <map>
#include <set>
#include <string>

#include "tests/shell/program_fixture.h"
#include "tests/support/scratch_folder.h"

namespace vmrtest {
namespace {

// "action <index><TAB>reason" or "dialog <kind><TAB>reason" lines; "#" starts a comment line.
std::map<std::string, std::string> AllowedUnhandled(std::string* error) {
  std::map<std::string, std::string> allowed;
  QFile file(QStringLiteral(VMR_UNHANDLED_COMMANDS_LIST));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *error = "cannot read " + file.fileName().toStdString();
    return allowed;
  }
  QTextStream in(&file);
  for (int line = 1; !in.atEnd(); ++line) {
    const QString text = in.readLine();
    if (text.trimmed().isEmpty() || text.startsWith(u'#')) continue;
    const QString road = text.section(u'\t', 0, 0).trimmed();
    const QString reason = text.section(u'\t', 1).trimmed();
    bool number = false;
    road.section(u' ', 1).toInt(&number);
    const QString kind = road.section(u' ', 0, 0);
    static const QRegularExpression namesAnIssue(QStringLiteral("^issue [0-9]+ \\("));
    if (!number || (kind != u"action" && kind != u"dialog") || !reason.contains(namesAnIssue))
      *error += "line " + std::to_string(line) + " is not \"action|dialog <number><TAB>the issue that fills it\"; ";
    else if (!allowed.emplace(road.toStdString(), reason.toStdString()).second)
      *error += "line " + std::to_string(line) + " repeats " + road.toStdString() + "; ";
  }
  return allowed;
}

class UnhandledCommandsTest : public ProgramTest {};

TEST_F(UnhandledCommandsTest, OnlyTheRoadsOfOpenIssuesLeadNowhere) {
  std::string error;
  const std::map<std::string, std::string> allowed = AllowedUnhandled(&error);
  ASSERT_TRUE(error.empty()) << error;
  std::set<std::string> unhandled;
  for (const QString& line : shell()->UnhandledCommands()) unhandled.insert(line.toStdString());
  std::string unexpected;
  for (const std::string& road : unhandled)
    if (!allowed.count(road)) unexpected += "\n  " + road;
  std::string handled;
  for (const auto& [road, reason] : allowed)
    if (!unhandled.count(road)) handled += "\n  " + road;
  EXPECT_TRUE(unexpected.empty()) << "leads nowhere, but not in the allowed list (register its action or maker, or "
                                     "add it with the open issue that fills it):"
                                  << unexpected;
  EXPECT_TRUE(handled.empty()) << "handled now: take its line out of the allowed list:" << handled;
}

}  // namespace

// The program prints the same list when asked, and ends.
TEST(UnhandledCommandsSwitch, TheProgramPrintsTheUnhandledCommandsAndEnds) {
  ScratchFolder home;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", QString::fromStdString(home.Path()));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VMR_PROGRAM_PATH), {"--list-unhandled-commands"});
  QElapsedTimer elapsed;
  elapsed.start();
  while (program.state() != QProcess::NotRunning && elapsed.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(program.state(), QProcess::NotRunning);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  std::set<std::string> printed;
  for (const QByteArray& line : program.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) printed.insert(line.toStdString());
  std::string error;
  std::set<std::string> allowed;
  for (const auto& [road, reason] : AllowedUnhandled(&error)) allowed.insert(road);
  EXPECT_EQ(printed, allowed);
}

}  // namespace vmrtest
