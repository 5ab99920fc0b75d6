// The dialogs in the running program: an alert raised by opening a damaged document shows in the program's
// message dialog and closes with its key; a sheet asked for by kind stays open on a faulty value; idle work
// goes on under a dialog but not under a message that holds it back.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "dialogs/sheets/prop_sheet.h"
#include "dialogs/windows/error_dialog.h"
#include "foundation/alerts.h"
#include "foundation/idle_tasks.h"
#include "foundation/string_groups.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "storage/document_file.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/counting_idle_task.h"
#include "tests/support/widgets/dialog_check.h"
#include "tests/support/widgets/widget_helpers.h"

namespace vmrtest {
namespace message_dialog_test {

QWidget* MessageUp() { return dynamic_cast<ErrorDialog*>(QApplication::activeModalWidget()); }

QString AlertText(ResultCode code) {
  char16_t text[1024] = {};
  const int n = LoadGroupString(9, FindAlert(AlertCode(code)).textIndex, text, 1024);
  return QString::fromUtf16(text, n);
}

QString MessageOf(QWidget* dialog) {
  auto* label = qobject_cast<QLabel*>(FindControl(dialog, kErrorDialogMessage));
  return label ? label->text() : QString();
}

class DialogRoadTest : public ProgramTest {
 protected:
  ShellHost* host() const { return dynamic_cast<ShellHost*>(&Host()); }
};

TEST_F(DialogRoadTest, OpeningADamagedDocumentShowsItsAlertInTheMessageDialogAndOpensNoWindow) {
  ASSERT_NE(frame(), nullptr);
  // A document cut short inside its header.
  const std::string path = home_.PathOf("damaged.vmr");
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const char header[] = {0, 0, 0, 0, 0, 11, 0, 0};
  ASSERT_EQ(file.write(header, sizeof header), qint64(sizeof header));
  file.close();
  const int windowsBefore = int(frame()->children().size());

  // File > Open, the name typed into the file dialog.
  WhenUp(
      nullptr, [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
      [path](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
        name->setText(QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
      });
  // The alert shows in the message dialog; Enter presses its one button.
  QString shown, caption;
  int buttons = 0;
  WhenUp(nullptr, MessageUp, [&](QWidget* dialog) {
    shown = MessageOf(dialog);
    caption = dialog->windowTitle();
    buttons = int(static_cast<ErrorDialog*>(dialog)->buttonBox()->buttons().size());
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
  });
  ChooseMenuItem(QStringLiteral("File"), QStringLiteral("Open"));
  ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(shown, AlertText(kResultDocumentDamaged));
  EXPECT_FALSE(caption.isEmpty());
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(int(frame()->children().size()), windowsBefore);
}

// The sheet of the test kind: one page with an integer edit for 0..10.
FieldDescriptor gFields[1];
CVMRPropSheet* gSheet = nullptr;
QLineEdit* gEdit = nullptr;
constexpr int kTestKind = 20;

uint32_t OnlyField(int32_t, int32_t index) { return index == 0 ? 1001 : 0; }

bool RunTestSheet(void*, void*, void* data, uint32_t) {
  CVMRPropSheet sheet(QStringLiteral("Values"), nullptr, 0, false, data, nullptr);
  auto* page = new VMRPropPage(500, 0, gFields, nullptr, OnlyField, 1, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("&Count:"), page));
  gEdit = new QLineEdit(page);
  SetControlId(gEdit, 1001);
  layout->addWidget(gEdit);
  sheet.AddPage(page, QStringLiteral("Count"));
  gSheet = &sheet;
  const bool ok = sheet.DoModal() == kIdOk;
  gSheet = nullptr;
  gEdit = nullptr;
  return ok;
}

TEST_F(DialogRoadTest, ASheetWhoseCheckFailsStaysOpenWithTheFocusInTheFaultyEdit) {
  ASSERT_NE(host(), nullptr);
  const ShellHost::DialogMaker previous = host()->dialogMaker(kTestKind);
  host()->SetDialogMaker(kTestKind, RunTestSheet);
  gFields[0] = {kFieldInteger, kFieldEnabled | kFieldVisible, {}, 10, 0};
  gFields[0].value.integer = 3;

  bool stayed = false, focusInEdit = false;
  QString message;
  WhenUp(
      nullptr, [] { return gSheet; },
      [&](QWidget*) {
        QTest::mouseClick(gEdit, Qt::LeftButton);
        gEdit->selectAll();
        QTest::keyClicks(gEdit, QStringLiteral("12"));
        // The message of the range check closes with its key; the sheet stays with the edit focused.
        WhenUp(nullptr, MessageUp, [&](QWidget* dialog) {
          message = MessageOf(dialog);
          QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::keyClick(gEdit, Qt::Key_Return);
        stayed = gSheet && gSheet->isVisible();
        focusInEdit = gSheet && gSheet->focusWidget() == gEdit;
        gEdit->selectAll();
        QTest::keyClicks(gEdit, QStringLiteral("7"));
        QTest::mouseClick(static_cast<QPushButton*>(FindControl(gSheet, kIdOk)), Qt::LeftButton);
      });
  const bool ok = Host().RunDialogByKind(nullptr, nullptr, kTestKind, nullptr, 0);
  host()->SetDialogMaker(kTestKind, previous);
  EXPECT_TRUE(ok);
  EXPECT_EQ(message, QStringLiteral("Please type a value between 0 and 10."));
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(focusInEdit);
  EXPECT_EQ(gFields[0].value.integer, 7);
}

TEST_F(DialogRoadTest, IdleTasksRunUnderADialogButNotUnderAMessageThatHoldsThemBack) {
  CountingTask counter;
  AddIdleTask(&counter.task, CountRun, 5);
  struct Seen {
    int runsAtShow = -1, runsAtEnd = -1;
  } dialogSeen, messageSeen;

  // A dialog over the main window: the task keeps running while it waits.
  CVMRDialog dialog(600);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Waiting"), &dialog));
  ExpectSoundDialogLayout(&dialog);
  WhenUp(
      nullptr, [&dialog] { return QApplication::activeModalWidget() == &dialog ? &dialog : nullptr; },
      [&](QWidget*) {
        dialogSeen.runsAtShow = counter.runs;
        WhenUp(
            nullptr, [&] { return counter.runs >= dialogSeen.runsAtShow + 3 ? &dialog : nullptr; },
            [&](QWidget*) {
              dialogSeen.runsAtEnd = counter.runs;
              QTest::keyClick(&dialog, Qt::Key_Escape);
            });
      });
  EXPECT_EQ(dialog.DoModal(), kIdCancel);
  EXPECT_GE(dialogSeen.runsAtEnd, dialogSeen.runsAtShow + 3);
  EXPECT_GE(dialog.idleSteps(), 1);

  // A message shown without leave holds the tasks back for as long as it is up.
  WhenUp(nullptr, MessageUp, [&](QWidget* message) {
    auto* box = static_cast<ErrorDialog*>(message);
    messageSeen.runsAtShow = counter.runs;
    const int ticks = box->idleTicks();
    WhenUp(
        nullptr, [box, ticks] { return box->idleTicks() >= ticks + 5 ? box : nullptr; },
        [&](QWidget* shown) {
          messageSeen.runsAtEnd = counter.runs;
          QTest::keyClick(shown, Qt::Key_Return);
        });
  });
  EXPECT_EQ(Host().ShowMessageDialog(1, u"Wait.", u"Velmorand", 0, 0), 1);
  RemoveIdleTask(&counter.task);
  EXPECT_GE(messageSeen.runsAtShow, 0);
  EXPECT_EQ(messageSeen.runsAtEnd, messageSeen.runsAtShow);
}

}  // namespace message_dialog_test
}  // namespace vmrtest
