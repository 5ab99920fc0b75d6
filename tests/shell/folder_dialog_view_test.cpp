// The folder dialog as the running program's host shows it when the engine asks for a folder: a subfolder
// clicked and the OK button chosen comes back with the check box's state; Escape changes nothing.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTest>

#include <cstring>

#include "foundation/host_services.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace folder_dialog_view_test {

class FolderDialogViewTest : public ProgramTest {
 protected:
  FolderDialogViewTest() : folder_(QString::fromStdString(home_.PathOf("tools"))) {
    QDir().mkpath(folder_ + "/geometry");
    QDir().mkpath(folder_ + "/algebra");
  }

  // A request for the tools' folder, starting in the scratch folder.
  FolderRequest Request() const {
    FolderRequest request;
    request.title = u"Choose Tool Folder";
    request.okText = u"Choose";
    request.checkBoxCaption = u"Load the tools at start";
    const QByteArray bytes = folder_.toUtf8();
    std::memcpy(request.folder, bytes.constData(), size_t(bytes.size()));
    return request;
  }

  // Once the dialog shows: clicks the subfolder in its list and the check box, then the OK button (ok) or
  // presses Escape. Records what the dialog showed.
  void AnswerWith(const QString& subfolder, bool ok) {
    WhenModalShows("QFileDialog", [this, subfolder, ok](QWidget* shown) {
      auto* dialog = static_cast<QFileDialog*>(shown);
      title_ = dialog->windowTitle();
      auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      auto* model = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
      const QString path = folder_ + "/" + subfolder;
      // The list fills in the background.
      ASSERT_TRUE(WaitUntil([&] { return model && !view->visualRect(model->index(path)).isEmpty(); }));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                        view->visualRect(model->index(path)).center());
      auto* check = dialog->findChild<QCheckBox*>();
      ASSERT_NE(check, nullptr);
      QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
      QPushButton* choose = nullptr;
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      for (QAbstractButton* button : buttons->buttons()) {
        if (button->text() == "Choose") choose = qobject_cast<QPushButton*>(button);
      }
      ASSERT_NE(choose, nullptr);
      if (ok) {
        QTest::mouseClick(choose, Qt::LeftButton);
      } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
      }
    });
  }

  QString folder_;
  QString title_;
};

TEST_F(FolderDialogViewTest, TheHostsFolderDialogGivesTheClickedSubfolderOrOnEscapeNothing) {
  FolderRequest request = Request();
  AnswerWith("geometry", true);
  ASSERT_TRUE(Host().RunFolderDialog(&request));
  EXPECT_EQ(title_, "Choose Tool Folder");
  EXPECT_EQ(QString::fromUtf8(request.folder), folder_ + "/geometry");
  EXPECT_EQ(request.checkBoxState, 1);

  FolderRequest cancelled = Request();
  AnswerWith("algebra", false);
  EXPECT_FALSE(Host().RunFolderDialog(&cancelled));
  EXPECT_EQ(QString::fromUtf8(cancelled.folder), folder_);
  EXPECT_EQ(cancelled.checkBoxState, 0);
}

}  // namespace folder_dialog_view_test
}  // namespace vmrtest
