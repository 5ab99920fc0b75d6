// The folder dialog: folders only, with the asker's title, OK text and check box; OK takes the folder clicked
// in the list or else the folder shown, Cancel and a folder too long for the request change nothing. The
// dialog runs modally and is answered with real clicks and keys.
#include "dialogs/windows/folder_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/scratch_folder.h"

namespace vmrtest {
namespace folder_dialog_test {

// What the user does in the dialog, and what the dialog showed.
struct FolderAnswer {
  QString select;  // the subfolder clicked in the list; empty: none
  bool clickCheckBox = false;
  bool ok = true;  // OK clicked; else Escape pressed
  QString title;   // seen
  QString okText;  // seen
  QString nameLabel;
  bool hadCheckBox = false;
  bool answered = false;
  int minTicks = 0;  // the answer waits for that many of the idle ticks (10 s at most)
};

class FolderDialogTest : public ::testing::Test {
 protected:
  FolderDialogTest() : folder_(QString::fromStdString(scratch_.PathOf("a"))) {
    // The file dialog keeps its state among the user's settings: here in the scratch folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(scratch_.PathOf("config")));
    QDir().mkpath(folder_ + "/b");
    QDir().mkpath(folder_ + "/c");
  }
  ~FolderDialogTest() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }

  static void SetFolder(FolderRequest* request, const QString& path) {
    const QByteArray bytes = path.toUtf8();
    std::memset(request->folder, 0, sizeof request->folder);
    std::memcpy(request->folder, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), 2047)));
  }

  // Runs the dialog over the request and answers it as a user would once it shows.
  bool Run(FolderRequest* request, FolderAnswer* answer) {
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || answer->answered) return;
      if (ticks_ < answer->minTicks && clock.elapsed() < 10000) return;
      answer->answered = true;
      Answer(dialog, answer);
    });
    poll.start();
    ticks_ = 0;
    return RunFolderDialog(nullptr, request, [this] { ++ticks_; });
  }

  static void Answer(QFileDialog* dialog, FolderAnswer* answer) {
    answer->title = dialog->windowTitle();
    QPushButton* ok = nullptr;
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
      for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) ok = qobject_cast<QPushButton*>(button);
      }
    }
    answer->okText = ok ? ok->text() : QString();
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))) answer->nameLabel = label->text();
    auto* check = dialog->findChild<QCheckBox*>();
    answer->hadCheckBox = check && check->isVisible();
    if (!answer->select.isEmpty()) {
      auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
      const QString path = dialog->directory().absolutePath() + "/" + answer->select;
      // The list fills in the background.
      const bool listed = QTest::qWaitFor(
          [&] { return model && model->index(path).isValid() && !view->visualRect(model->index(path)).isEmpty(); });
      EXPECT_TRUE(listed) << path.toStdString();
      if (listed) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(model->index(path)).center());
      }
    }
    if (answer->clickCheckBox && check)
      QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
    if (answer->ok && ok) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
  }

  ScratchFolder scratch_;
  QString folder_;
  int ticks_ = 0;
};

TEST_F(FolderDialogTest, OkTakesTheSubfolderClickedOrElseTheFolderShown) {
  struct Case {
    const char* initial;  // after the scratch folder a
    const char* select;
    const char* want;
  } cases[] = {
      {"", "", ""},
      {"", "b", "/b"},
      {"/", "c", "/c"},   // the folder given with a "/" at its end: one "/" all the same
      {"/b/..", "", ""},  // the folder shown is taken in its plain form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.initial) + " select " + c.select);
    FolderRequest request;
    request.title = u"Choose Tool Folder";
    request.okText = u"Choose";
    SetFolder(&request, folder_ + c.initial);
    FolderAnswer answer;
    answer.select = c.select;
    ASSERT_TRUE(Run(&request, &answer));
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(QString::fromUtf8(request.folder), folder_ + c.want);
    EXPECT_EQ(answer.title, "Choose Tool Folder");
    EXPECT_EQ(answer.okText, "Choose");
    EXPECT_EQ(answer.nameLabel, "Folder name:");
  }
}

TEST_F(FolderDialogTest, TheCheckBoxShowsOnlyWithACaptionAndBringsItsStateBack) {
  // Without a caption: no check box, and the state stays as it was.
  FolderRequest plain;
  SetFolder(&plain, folder_);
  plain.checkBoxState = 7;
  FolderAnswer none;
  none.clickCheckBox = true;
  ASSERT_TRUE(Run(&plain, &none));
  EXPECT_FALSE(none.hadCheckBox);
  EXPECT_EQ(plain.checkBoxState, 7);
  for (int state : {0, 1}) {
    FolderRequest request;
    SetFolder(&request, folder_);
    request.checkBoxCaption = u"Use for all documents";
    request.checkBoxState = state;
    FolderAnswer answer;
    answer.clickCheckBox = true;
    ASSERT_TRUE(Run(&request, &answer));
    EXPECT_TRUE(answer.hadCheckBox);
    EXPECT_EQ(request.checkBoxState, 1 - state);
  }
}

TEST_F(FolderDialogTest, CancelAndAFolderTooLongForTheRequestLeaveTheRequestAsItWas) {
  FolderRequest request;
  SetFolder(&request, folder_);
  request.checkBoxCaption = u"Use for all documents";
  FolderAnswer cancel;
  cancel.select = "b";
  cancel.clickCheckBox = true;
  cancel.ok = false;
  EXPECT_FALSE(Run(&request, &cancel));
  EXPECT_TRUE(cancel.answered);
  EXPECT_EQ(QString::fromUtf8(request.folder), folder_);
  EXPECT_EQ(request.checkBoxState, 0);

  // Folders nested down to about 1,950 bytes; the one inside them makes a path of more than 2,100.
  QString deep = folder_;
  while (deep.toUtf8().size() < 1950) deep += "/" + QString(180, u'x');
  const QString last = QString(180, u'y');
  ASSERT_TRUE(QDir().mkpath(deep + "/" + last));
  ASSERT_GT((deep + "/" + last).toUtf8().size(), 2100);
  FolderRequest tooLong;
  SetFolder(&tooLong, deep);
  tooLong.checkBoxCaption = u"Use for all documents";
  const std::string before(tooLong.folder);
  FolderAnswer choose;
  choose.select = last;
  choose.clickCheckBox = true;
  EXPECT_FALSE(Run(&tooLong, &choose));
  EXPECT_TRUE(choose.answered);
  EXPECT_EQ(std::string(tooLong.folder), before);
  EXPECT_EQ(tooLong.checkBoxState, 0);
}

TEST_F(FolderDialogTest, TheSketchsIdleStepRunsWhileTheDialogIsOpen) {
  FolderRequest request;
  SetFolder(&request, folder_);
  FolderAnswer answer;
  answer.minTicks = 3;
  ASSERT_TRUE(Run(&request, &answer));
  EXPECT_GE(ticks_, 3);
}

}  // namespace folder_dialog_test
}  // namespace vmrtest
