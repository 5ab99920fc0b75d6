// File > Document Options… in the running program: the first page renamed and a blank page added, kept by OK
// (both tabs shown) and put back by Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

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

class DocumentOptionsViewTest : public ProgramTest {
 protected:
  // In the open dialog: page 1 renamed "Proof", Add Page › Blank Page, then the button that ends it.
  void RenameAndAddPage(QWidget* dialog, int endWith) {
    ASSERT_EQ(dialog->objectName(), "dialog201");
    EXPECT_EQ(dialog->windowTitle(), "Document Options");
    auto* name = qobject_cast<QLineEdit*>(FindControl(dialog, DocOptionsControl::kName));
    auto* list = qobject_cast<QListWidget*>(FindControl(dialog, DocOptionsControl::kList));
    QWidget* add = FindControl(dialog, DocOptionsControl::kAdd);
    ASSERT_TRUE(name && list && add);
    ASSERT_TRUE(WaitUntil([&] { return name->isVisible(); }));
    QTest::mouseClick(name, Qt::LeftButton);
    name->selectAll();
    QTest::keyClicks(name, "Proof");
    bool chosen = false;
    WhenPopupShows([&](QMenu* menu) {
      QAction* blank = ItemOf(menu, "Blank Page");
      ASSERT_NE(blank, nullptr);
      ClickItem(menu, blank);
      chosen = true;
    });
    QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, QPoint(10, add->height() / 2));
    ASSERT_TRUE(WaitUntil([&] { return chosen && list->count() == 2; }));
    EXPECT_EQ(list->item(0)->text(), "Proof");
    EXPECT_EQ(list->currentRow(), 1) << "the new page is selected";
    QTest::mouseClick(FindControl(dialog, endWith), Qt::LeftButton);
  }
  std::u16string FirstTitle() const {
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
  EXPECT_EQ(tabs->tabText(0).remove('&'), "Proof");
}

TEST_F(DocumentOptionsViewTest, CancelPutsTheDocumentBack) {
  SketchDocument* document = page()->document;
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

}  // namespace document_options_view_test
}  // namespace vmrtest
