// The online library as a user meets it: the collection code asked from the File menu, and a collection
// served on the loopback interface browsed in the library dialog, through a nested collection, to a
// document that opens in a window of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/windows/library_dialog.h"
#include "foundation/host_services.h"
#include "interact/commands/command_links.h"
#include "kinds/pictures/pictures.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/widgets/widget_helpers.h"

namespace vmrtest {
namespace library_view_test {

class LibraryViewTest : public ProgramTest {
 protected:
  // Double-clicks (or clicks, then presses Open) a row of the library list as a user does.
  static void DoubleClickRow(CRDBDialog* dialog, int row) {
    // As the window system sends it: a click, then the second press as a double click and its release.
    QListWidget* list = dialog->list();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
  static void ClickRowAndOpen(CRDBDialog* dialog, int row) {
    QListWidget* list = dialog->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
  }
  // Whether the row shows anything but the list's background in its icon column.
  static bool IconShown(CRDBDialog* dialog, int row) {
    QListWidget* list = dialog->list();
    const QImage shown = list->viewport()->grab().toImage();
    const QRect rect = list->visualItemRect(list->item(row));
    const QRect icon(rect.left() + 2, rect.top() + 2, dialog->list()->iconColumnWidth(), rect.height() - 4);
    // The row's own background, right of its title.
    return AnyPixelOtherThan(shown, icon, shown.pixelColor(rect.right() - 3, rect.center().y()));
  }
};

TEST_F(LibraryViewTest, TheCodeDialogAsksForACodeAndCancelIsSilent) {
  bool answered = false;
  bool openAtFirst = true, openTyped = false;
  QString title;
  WhenModalShows("QDialog", [&](QWidget* shown) {
    auto* dialog = dynamic_cast<CQVLDialog*>(shown);
    if (!dialog) return;
    title = dialog->windowTitle();
    openAtFirst = dialog->openButton()->isEnabled();
    QTest::mouseClick(dialog->codeField(), Qt::LeftButton);
    QTest::keyClicks(dialog->codeField(), "  ");
    const bool openWithBlanks = dialog->openButton()->isEnabled();
    QTest::keyClicks(dialog->codeField(), "geo7");
    openTyped = dialog->openButton()->isEnabled() && !openWithBlanks;
    QTest::mouseClick(static_cast<QPushButton*>(FindControl(dialog, kIdCancel)), Qt::LeftButton);
    answered = true;
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Velmorand Quivelane"));
  ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(title, "Velmorand Quivelane");
  EXPECT_FALSE(openAtFirst) << "no code yet";
  EXPECT_TRUE(openTyped);
  EXPECT_FALSE(WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 300)) << "no message";
  EXPECT_EQ(frame()->children().size(), 1);
}

TEST_F(LibraryViewTest, ACollectionIsBrowsedIntoItsFolderAndOpensADocumentUnderItsName) {
  const std::string path = home_.PathOf("served.vmr");
  WriteOnePageDocument(path, [] {});
  QFile served(QString::fromStdString(path));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  const std::string document = served.readAll().toStdString();
  LoopbackServer server([&document](const std::string& requested) {
    LoopbackServer::Response r;
    if (requested == "/lib/index.rdb") {
      r.body =
          "[CollectionInfo]\nDescription=Lessons on circles\n"
          "[Document]\nPrimaryDescription=More lessons\nURL=more/index.rdb\n"
          "[Document]\nPrimaryDescription=Passwords\nURL=file:///etc/passwd\n"
          "[Document]\nPrimaryDescription=Round\nURL=docs/round.vmr\n";
    } else if (requested == "/lib/more/index.rdb") {
      r.body = "[Document]\nPrimaryDescription=Chords\nFilename=Chords of a circle.vmr\nURL=chords.vmr";
    } else if (requested == "/lib/more/chords.vmr" || requested == "/lib/docs/round.vmr") {
      r.body = document;
    } else {
      r.status = 404;
    }
    return r;
  });
  const std::u16string index = QString::fromStdString(server.Url("/lib/index.rdb")).toStdU16String();

  struct Seen {
    int rows = 0;
    QString description;
    bool icons = false;
    bool asked = false;
    int windowsAfterQuestion = 0;
    int innerRows = 0;
    QString innerDescription;
    QString innerTitle;
  } seen;
  WhenUp(
      frame(), [] { return static_cast<QWidget*>(CRDBDialog::Open()); },
      [&](QWidget* shown) {
        auto* dialog = static_cast<CRDBDialog*>(shown);
        seen.rows = dialog->list()->count();
        seen.description = dialog->description()->text();
        seen.icons = WaitUntil([&] { return IconShown(dialog, 0) && IconShown(dialog, 1) && IconShown(dialog, 2); });
        // A local file named by a downloaded index is asked about; the answer No opens nothing.
        WhenModalShows("QMessageBox", [&](QWidget* box) {
          seen.asked = true;
          QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::No), Qt::LeftButton);
        });
        ClickRowAndOpen(dialog, 1);
        seen.windowsAfterQuestion = int(frame()->children().size());
        // The folder opens in the same window.
        DoubleClickRow(dialog, 0);
        seen.innerRows = dialog->list()->count();
        seen.innerDescription = dialog->description()->text();
        if (seen.innerRows == 1) seen.innerTitle = QString::fromStdU16String(dialog->collection().entries[0].title);
        DoubleClickRow(dialog, 0);
      });
  // As a link button of a document opens it.
  EXPECT_EQ(CommandLinks().OpenLink(index, HostServices::kLinkFromDocument), 0);
  ASSERT_TRUE(WaitUntil([this] { return window() && window()->appDocument()->title() == "Chords of a circle.vmr"; }));
  EXPECT_EQ(seen.rows, 3);
  EXPECT_EQ(seen.description, "Lessons on circles");
  EXPECT_TRUE(seen.icons) << "a folder, a page and a sketch icon";
  EXPECT_TRUE(seen.asked);
  EXPECT_EQ(seen.windowsAfterQuestion, 1) << "nothing opened";
  EXPECT_EQ(seen.innerRows, 1);
  EXPECT_EQ(seen.innerDescription, "Choose a document to open:");
  EXPECT_EQ(seen.innerTitle, "Chords");
  EXPECT_EQ(CRDBDialog::Open(), nullptr) << "the dialog closed once the document opened";
  EXPECT_FALSE(window()->appDocument()->hasFile());
}

}  // namespace library_view_test
}  // namespace vmrtest
