// File > Document Options… in the running program: the first page renamed and a blank page added, kept by OK
// (both tabs shown) and put back by Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/document_options_dialog.h"
#include "model/document_options.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/page_tabs.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace document_options_view_test {

// Each test arms its handler before choosing the menu item, since the steps must run while the
// modal dialog is open. The document is checked only once no modal widget is left.
class DocumentOptionsViewTest : public ProgramTest {
 protected:
  // In the open dialog: page 1 renamed "Proof", Add Page › Blank Page, then the button that ends it.
  void RenameAndAddPage(QWidget* dialog, int endWith) {
    ASSERT_EQ(dialog->objectName(), "dialog201");
    EXPECT_EQ(dialog->windowTitle(), "Document Options");
    auto* name = qobject_cast<QLineEdit*>(FindControl(dialog, DocOptionsControl::kName));
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    QWidget* add = FindControl(dialog, DocOptionsControl::kAdd);
    // A failed ASSERT returns from this method alone; the handler that called it carries on.
    ASSERT_TRUE(name && list && add);
    ASSERT_TRUE(WaitUntil([&] { return name->isVisible(); }));
    QTest::mouseClick(name, Qt::LeftButton);
    // Without the selection the typed keys would be inserted into the name already there instead
    // of replacing it.
    name->selectAll();
    QTest::keyClicks(name, "Proof");
    AddBlankPage(dialog);
    ASSERT_EQ(list->count(), 2);
    // Adding the page moved the selection to row 1, so this also shows that the rename outlives
    // leaving page 1.
    EXPECT_EQ(list->item(0)->text(), "Proof");
    EXPECT_EQ(list->currentRow(), 1) << "the new page is selected";
    QTest::mouseClick(FindControl(dialog, endWith), Qt::LeftButton);
  }
  // In the open dialog: Add Page › Blank Page, once the list shows the page added.
  void AddBlankPage(QWidget* dialog) {
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    QWidget* add = FindControl(dialog, DocOptionsControl::kAdd);
    ASSERT_TRUE(list && add);
    // Read before the click, so the wait below compares with the old length: from 1 page it waits
    // for 2.
    const int count = list->count();
    bool chosen = false;
    // Armed before the click that opens the menu. The handler captures this method's locals by
    // reference, and the wait at the end keeps them alive until it has run.
    WhenPopupShows([&](QMenu* menu) {
      QAction* blank = ItemOf(menu, "Blank Page");
      ASSERT_NE(blank, nullptr);
      ClickItem(menu, blank);
      chosen = true;
    });
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, QPoint(10, add->height() / 2));
    ASSERT_TRUE(WaitUntil([&] { return chosen && list->count() == count + 1; }));
  }
  // Runs File › Document Options… with the steps in its dialog; whether it ended.
  bool WithDocumentOptions(const std::function<void(QWidget*)>& steps) {
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* dialog) {
      steps(dialog);
      answered = true;
    });
    // If the menu item can't be chosen, && skips the wait and the result is false. True means only
    // that the steps returned and every modal window closed within 10 seconds; a failed check
    // inside the steps is reported by itself.
    return ChooseOnceEnabled("File", "Document Options") &&
           WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }, 10000);
  }
  std::u16string FirstTitle() const {
    // One element more than the longest name, all zero, leaves room for the terminator that the
    // string conversion stops at.
    char16_t title[kPageNameLength + 1] = {};
    GetPageTitle(title, 0, page()->document);
    return title;
  }
};

TEST_F(DocumentOptionsViewTest, OkKeepsTheRenamedPageAndTheBlankPageWithBothTabsShown) {
  SketchDocument* document = page()->document;
  ASSERT_EQ(DocumentPageCount(document), 1);
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    RenameAndAddPage(dialog, kIdOk);
    answered = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("File", "Document Options"));
  ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_EQ(DocumentPageCount(document), 2);
  EXPECT_EQ(FirstTitle(), u"Proof");
  CPageTabCtrl* tabs = window()->splitter()->tabs();
  EXPECT_TRUE(WaitUntil([&] { return tabs->isVisible() && tabs->count() == 2; }));
  // Qt marks a tab's shortcut letter with an ampersand in its text, so it is dropped before
  // comparing.
  EXPECT_EQ(tabs->tabText(0).remove('&'), "Proof");
}

TEST_F(DocumentOptionsViewTest, CancelPutsTheDocumentBack) {
  SketchDocument* document = page()->document;
  // Kept to show that Cancel leaves the very same Sketch object in place, not an equal copy.
  Sketch* only = page();
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    RenameAndAddPage(dialog, kIdCancel);
    answered = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("File", "Document Options"));
  ASSERT_TRUE(WaitUntil([&] { return answered && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_EQ(DocumentPageCount(document), 1);
  EXPECT_EQ(DocumentPage(document, 0), only);
  EXPECT_EQ(FirstTitle(), u"1");
}

// Removing the first of two pages leaves one page, numbered 1: the window's title names no page then.
TEST_F(DocumentOptionsViewTest, RemovingTheFirstOfTwoPagesLeavesATitleWithoutAPageNumber) {
  SketchDocument* document = page()->document;
  // The first run only sets up the second page, and the title is checked with two pages so that
  // its later change means something.
  ASSERT_TRUE(WithDocumentOptions([&](QWidget* dialog) {
    AddBlankPage(dialog);
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  }));
  ASSERT_EQ(DocumentPageCount(document), 2);
  EXPECT_TRUE(window()->windowTitle().contains(" - ")) << window()->windowTitle().toStdString();
  ASSERT_TRUE(WithDocumentOptions([&](QWidget* dialog) {
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    ASSERT_TRUE(list && list->count() == 2);
    // Rows are not widgets: the click goes to the viewport, whose coordinates visualItemRect uses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    // Row 0 has to be current before Remove is clicked, as the last run left two pages and this
    // test is about losing the first.
    ASSERT_TRUE(WaitUntil([&] { return list->currentRow() == 0; }));
    QTest::mouseClick(FindControl(dialog, DocOptionsControl::kRemove), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 1; }));
    // OK asks whether the removed page goes for good: Yes.
    WhenModalShows("QMessageBox", [](QWidget* box) {
      QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Yes), Qt::LeftButton);
    });
    // Clicked last, with the answer to the question already armed, because the box can open before
    // this click returns.
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  }));
  ASSERT_EQ(DocumentPageCount(document), 1);
  EXPECT_FALSE(window()->windowTitle().contains(" - ")) << window()->windowTitle().toStdString();
}

}  // namespace document_options_view_test
}  // namespace vmrtest
