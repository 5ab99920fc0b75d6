// The operation fields no owner installs once the program runs as a user starts it. The fields neutral by
// design are listed in neutral_operations.txt beside this test, each with its reason; any other neutral field
// is one whose owner forgot to install it at its start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/operation_record.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

// "Record.Field<TAB>reason" lines; "#" starts a comment line.
std::map<std::string, std::string> AllowedNeutralFields(std::string* error) {
  std::map<std::string, std::string> allowed;
  QFile file(QStringLiteral(VMR_NEUTRAL_OPERATIONS_LIST));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *error = "cannot read " + file.fileName().toStdString();
    return allowed;
  }
  QTextStream in(&file);
  for (int line = 1; !in.atEnd(); ++line) {
    const QString text = in.readLine();
    if (text.trimmed().isEmpty() || text.startsWith(u'#')) continue;
    const QString field = text.section(u'\t', 0, 0).trimmed();
    const QString reason = text.section(u'\t', 1).trimmed();
    if (field.isEmpty() || reason.isEmpty() || !field.contains(u'.'))
      *error += "line " + std::to_string(line) + " is not \"Record.Field<TAB>reason\"; ";
    else if (!allowed.emplace(field.toStdString(), reason.toStdString()).second)
      *error += "line " + std::to_string(line) + " repeats " + field.toStdString() + "; ";
  }
  return allowed;
}

std::set<std::string> NeutralFieldNames() {
  std::set<std::string> names;
  for (const NeutralOperationField& field : NeutralOperationFields()) names.insert(NeutralOperationFieldName(field));
  return names;
}

class NeutralOperationsTest : public ProgramTest {};

TEST_F(NeutralOperationsTest, OnlyTheFieldsNeutralByDesignStayNeutral) {
  std::string error;
  const std::map<std::string, std::string> allowed = AllowedNeutralFields(&error);
  ASSERT_TRUE(error.empty()) << error;
  const std::set<std::string> neutral = NeutralFieldNames();
  std::string unexpected;
  for (const std::string& field : neutral)
    if (!allowed.count(field)) unexpected += "\n  " + field;
  std::string installed;
  for (const auto& [field, reason] : allowed)
    if (!neutral.count(field)) installed += "\n  " + field;
  EXPECT_TRUE(unexpected.empty()) << "neutral, but not in the allowed list (install it at its owner's start; "
                                     "only a field neutral by design goes in the list, with its reason):"
                                  << unexpected;
  EXPECT_TRUE(installed.empty()) << "installed now: take its line out of the allowed list:" << installed;
}

TEST_F(NeutralOperationsTest, EveryRecordIsListedFromTheStart) {
  for (const OperationRecordState& record : ListedOperationRecords())
    EXPECT_TRUE(record.listedAtStart) << OperationRecordTypeName(record.typeName)
                                      << " is known only once installed: list it beside its definition";
}

}  // namespace

// The program prints the same list when asked, and ends.
TEST(NeutralOperationsSwitch, TheProgramPrintsTheNeutralFieldsAndEnds) {
  ScratchFolder home;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", QString::fromStdString(home.Path()));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VMR_PROGRAM_PATH), {"--list-neutral-operations"});
  // The events go on while it runs: a program starting up asks for the clipboard, which an earlier test in this
  // process may still own.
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
  for (const auto& [field, reason] : AllowedNeutralFields(&error)) allowed.insert(field);
  EXPECT_EQ(printed, allowed);
}

}  // namespace vmrtest
