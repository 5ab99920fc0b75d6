// The program's message box: the icon a type gets, the buttons it shows and the answer each one gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/app/shell_host.h"
#include "shell/app/vmr_app.h"
#include "tests/shell/shell_fixture.h"

namespace vmrtest {
namespace message_box_test {

// What the box showed while it was up.
struct Seen {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString caption, text;
  bool modalMessage = false;
};

// Opens a box of the type and clicks the button with a real mouse click once the box shows.
class MessageBoxTest : public ShellTest {
 protected:
  int Answer(uint32_t type, QMessageBox::StandardButton click, Seen* seen) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll.stop();
      seen->icon = box->icon();
      seen->buttons = box->standardButtons();
      seen->caption = box->windowTitle();
      seen->text = box->text();
      seen->modalMessage = host_.modalMessage();
      if (QAbstractButton* button = box->button(click)) {
        QTest::mouseClick(button, Qt::LeftButton);
      } else {
        box->done(QMessageBox::Cancel);
      }
    });
    poll.start(10);
    return CVMRApp::DoMessageBox(QStringLiteral("Go on?"), type);
  }

  ShellHost host_;
};

TEST_F(MessageBoxTest, TypesWithoutAnIconTakeTheExclamationExceptAbortRetryIgnore) {
  using B = QMessageBox;
  struct Case {
    uint32_t type;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton click;
    int answer;
  } cases[] = {
      {kMbOk, B::Warning, B::Ok, B::Ok, kIdOk},
      {kMbOkCancel, B::Warning, B::Ok | B::Cancel, B::Cancel, kIdCancel},
      {kMbYesNoCancel, B::Warning, B::Yes | B::No | B::Cancel, B::No, kIdNo},
      {kMbYesNo, B::Warning, B::Yes | B::No, B::Yes, kIdYes},
      {kMbYesNo | kMbIconQuestion, B::Question, B::Yes | B::No, B::No, kIdNo},
      {kMbYesNoCancel | kMbIconQuestion, B::Question, B::Yes | B::No | B::Cancel, B::Yes, kIdYes},
      {kMbOk | kMbIconInformation, B::Information, B::Ok, B::Ok, kIdOk},
      {kMbOk | kMbIconStop, B::Critical, B::Ok, B::Ok, kIdOk},
      {kMbAbortRetryIgnore, B::NoIcon, B::Abort | B::Retry | B::Ignore, B::Retry, kIdRetry},
      {kMbAbortRetryIgnore, B::NoIcon, B::Abort | B::Retry | B::Ignore, B::Abort, kIdAbort},
      {kMbAbortRetryIgnore, B::NoIcon, B::Abort | B::Retry | B::Ignore, B::Ignore, kIdIgnore},
      {kMbRetryCancel, B::NoIcon, B::Retry | B::Cancel, B::Cancel, kIdCancel},
  };
  for (const Case& c : cases) {
    Seen seen;
    EXPECT_EQ(Answer(c.type, c.click, &seen), c.answer) << c.type;
    EXPECT_EQ(seen.icon, c.icon) << c.type;
    EXPECT_EQ(seen.buttons, c.buttons) << c.type;
    EXPECT_EQ(seen.caption, QCoreApplication::applicationName());
    EXPECT_EQ(seen.text, QStringLiteral("Go on?"));
    // Idle work pauses while the box is up and goes on afterwards.
    EXPECT_TRUE(seen.modalMessage);
    EXPECT_FALSE(host_.modalMessage());
  }
}

}  // namespace message_box_test
}  // namespace vmrtest
