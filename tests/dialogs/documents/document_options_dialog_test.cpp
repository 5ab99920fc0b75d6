// Document Options over a live document: drops reorder the pages, a lone page can be neither removed nor
// given tabs, and a page copied from another open document is named after that document.
#include "dialogs/documents/document_options_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

#include "interact/custom_tools/script_view.h"
#include "model/document_options.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace document_options_dialog_test {

// Lists the open documents and names them.
class OpenDocumentsHost : public RecordingHost {
 public:
  // The callback gets each listed document with its front page, and the caller's context is handed
  // on unread.
  void ForEachOpenDocument(OpenDocumentCallback callback, void* context) override {
    for (SketchDocument* document : open) callback(document, document->frontPage, context);
  }
  std::u16string GetDocumentTitle(void* document) const override {
    const auto found = titles.find(static_cast<SketchDocument*>(document));
    // A document without an entry in titles has an empty title.
    return found == titles.end() ? std::u16string() : found->second;
  }
  // The fixture's Close destroys the documents listed here, so a test that adds one hands it over.
  std::vector<SketchDocument*> open;
  std::map<SketchDocument*, std::u16string> titles;
};

// Makes a document with one page for each name, in order. A null name leaves the page unnamed, and
// its number then serves as its title.
SketchDocument* MakeDocument(const std::vector<const char16_t*>& names) {
  SketchDocument* document = nullptr;
  EXPECT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
  for (const char16_t* name : names) {
    Sketch* page = nullptr;
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
    page->document = document;
    if (name) SetSketchName(name, page);
  }
  return document;
}

std::vector<std::u16string> Titles(SketchDocument* document) {
  std::vector<std::u16string> titles;
  for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
    // One more than the longest name, for the ending zero; the buffer is cleared anew for each
    // page.
    char16_t title[kPageNameLength + 1] = {};
    GetPageTitle(title, i, document);
    titles.push_back(title);
  }
  return titles;
}

// The document active and under edit for the test's length; the edit cancelled and the documents freed after.
class DocumentOptionsDialogTest : public ::testing::Test {
 protected:
  void Open(SketchDocument* document) {
    document_ = document;
    // The sketch current before the test is saved on the first Open only. A later Open in the same
    // test would otherwise replace it with a page of a document that Close has already destroyed.
    SetCurrentSketch(document->frontPage, saved_ ? nullptr : &previous_);
    saved_ = true;
    ActivateCurrentSketch();
    ASSERT_EQ(BeginDocumentOptions(document), 1);
    host_.open.push_back(document);
  }
  void Close() {
    // The edit is cancelled before the documents go, as it works on one of them. The drop test and
    // the destructor can get here with nothing open, so this has to cope with no edit under way.
    EndDocumentOptions(0);
    for (SketchDocument* document : host_.open) DestroySketchDocument(document);
    host_.open.clear();
    document_ = nullptr;
  }
  ~DocumentOptionsDialogTest() override {
    Close();
    SetCurrentSketch(previous_, nullptr);
    ActivateCurrentSketch();
  }

  OpenDocumentsHost host_;
  SketchDocument* document_ = nullptr;
  Sketch* previous_ = nullptr;
  bool saved_ = false;
};

// The target is the row in front of which the page lands, counted before it is taken out. Page 0
// dropped on 2 puts A before C, giving B, A, C, D; a target of 4, one past the last row, moves A
// to the end. Page 1 dropped on 1 or 2 would land where it already is.
TEST_F(DocumentOptionsDialogTest, ADropMovesThePageExceptOntoItselfOrJustBelowIt) {
  const struct {
    int from, target;
    std::vector<std::u16string> order;
  } cases[] = {
      {0, 2, {u"B", u"A", u"C", u"D"}}, {3, 1, {u"A", u"D", u"B", u"C"}}, {1, 1, {u"A", u"B", u"C", u"D"}},
      {1, 2, {u"A", u"B", u"C", u"D"}}, {0, 4, {u"B", u"C", u"D", u"A"}},
  };
  for (const auto& c : cases) {
    Close();
    Open(MakeDocument({u"A", u"B", u"C", u"D"}));
    // Declared inside the loop, so the dialog is gone before the next Close destroys the document
    // it shows.
    CDocOptions dialog(document_);
    dialog.listBox()->DropAt(c.from, c.target);
    EXPECT_EQ(Titles(document_), c.order) << c.from << " on " << c.target;
    QStringList shown;
    for (int i = 0; i < dialog.listBox()->count(); ++i) shown << dialog.listBox()->item(i)->text();
    EXPECT_EQ(shown.join(""), QString::fromStdU16String(c.order[0] + c.order[1] + c.order[2] + c.order[3]));
    // Among the orders above, just the unmoved A, B, C, D both starts with A and ends with D, so
    // this picks out the cases where a page moved.
    if (c.order[0] != u"A" || c.order[3] != u"D") {
      // The moved page is selected and in front.
      EXPECT_EQ(FrontPageIndex(document_), dialog.selection());
      EXPECT_EQ(dialog.listBox()->currentRow(), dialog.selection());
    }
  }
}

TEST_F(DocumentOptionsDialogTest, ALonePageCanBeNeitherRemovedNorGivenTabs) {
  Open(MakeDocument({u"Only"}));
  CDocOptions dialog(document_);
  auto* remove = static_cast<QPushButton*>(FindControl(&dialog, DocOptionsControl::kRemove));
  auto* tabs = static_cast<QCheckBox*>(FindControl(&dialog, DocOptionsControl::kShowTabs));
  ASSERT_TRUE(remove && tabs);
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(tabs->isEnabled());

  // The command is run directly, without a menu. The two controls found earlier are the same
  // widgets afterwards, so they show the change of state.
  dialog.RunAddPageCommand(kAddBlankPage);
  EXPECT_EQ(DocumentPageCount(document_), 2);
  EXPECT_EQ(dialog.selection(), 1) << "the new page is selected";
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_TRUE(tabs->isEnabled());
}

TEST_F(DocumentOptionsDialogTest, TheMnemonicOfRemoveTypedInTheListRemovesThePage) {
  Open(MakeDocument({u"A", u"B"}));
  CDocOptions dialog(document_);
  // No row is chosen first: the dialog opens with the front page A selected, and that is the page
  // removed.
  QTest::keyClick(dialog.listBox(), Qt::Key_R);
  EXPECT_EQ(Titles(document_), (std::vector<std::u16string>{u"B"}));
  EXPECT_EQ(dialog.listBox()->count(), 1);
  // With one page left Remove is off, and the letter does nothing.
  QTest::keyClick(dialog.listBox(), Qt::Key_R);
  EXPECT_EQ(DocumentPageCount(document_), 1);
}

TEST_F(DocumentOptionsDialogTest, TheTypedNameNamesThePageAndItsNumberClearsIt) {
  Open(MakeDocument({u"A", u"B"}));
  CDocOptions dialog(document_);
  auto* name = static_cast<QLineEdit*>(FindControl(&dialog, DocOptionsControl::kName));
  ASSERT_NE(name, nullptr);
  name->setText("Proof");
  // Setting the text does not by itself name the page; the name reaches the document here.
  dialog.CommitName();
  EXPECT_EQ(Titles(document_), (std::vector<std::u16string>{u"Proof", u"B"}));
  EXPECT_EQ(dialog.listBox()->item(0)->text(), "Proof");
  // The first page's own number, typed as its name, is taken as no name: pageName becomes null and
  // the list falls back to "1".
  name->setText("1");
  dialog.CommitName();
  EXPECT_EQ(DocumentPage(document_, 0)->pageName, nullptr);
  EXPECT_EQ(dialog.listBox()->item(0)->text(), "1");
}

TEST_F(DocumentOptionsDialogTest, APageOfAnotherDocumentIsCopiedInNamedAfterThatDocument) {
  Open(MakeDocument({u"Mine"}));
  // Three pages without names, so that the menu lists them by number.
  SketchDocument* other = MakeDocument({nullptr, nullptr, nullptr});
  // Being listed makes the document appear in the menu and also leaves its destruction to Close.
  host_.open.push_back(other);
  host_.titles[other] = u"Foo.vmr";
  // Kept to show that copying a page out does not mark the source document as changed.
  const int32_t otherModified = other->modified;
  CDocOptions dialog(document_);
  QMenu menu;
  dialog.BuildAddPageMenu(&menu);

  // Duplicate › "Foo.vmr" › 2.
  QMenu* duplicate = nullptr;
  for (QAction* action : menu.actions())
    if (action->menu()) duplicate = action->menu();
  ASSERT_NE(duplicate, nullptr);
  QMenu* foo = nullptr;
  QStringList texts;
  for (QAction* action : duplicate->actions()) {
    texts << action->text();
    if (action->menu()) foo = action->menu();
  }
  EXPECT_TRUE(texts.contains("-- Other Open Documents --")) << texts.join('|').toStdString();
  ASSERT_NE(foo, nullptr);
  QAction* second = nullptr;
  for (QAction* action : foo->actions())
    if (action->text() == "2") second = action;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(foo->actions().last()->text(), "All Pages");

  // The action's data carries the command number that the dialog expects, so the menu need not be
  // opened.
  dialog.RunAddPageCommand(second->data().toInt());
  // "Foo.vmr" loses its extension and gains the number of the copied page, giving "Foo:2".
  EXPECT_EQ(Titles(document_), (std::vector<std::u16string>{u"Mine", u"Foo:2"}));
  EXPECT_EQ(DocumentPage(document_, 1)->document, document_);
  EXPECT_EQ(DocumentPageCount(other), 3) << "the other document keeps its pages";
  EXPECT_EQ(other->modified, otherModified);
  EXPECT_EQ(dialog.selection(), 1);
}

// A script view that is only a flag.
int gScriptViewShown = 0;

TEST_F(DocumentOptionsDialogTest, AnEmptyToolsViewExplainsAndItsBoxSwitchesTheScriptView) {
  ScriptViewOpsInstaller view{[] {
    ScriptViewOps ops = ScriptView();
    ops.IsScriptViewVisible = [] { return gScriptViewShown; };
    ops.ShowScriptView = [](int show) { gScriptViewShown = show; };
    return ops;
  }()};
  // The flag is global and keeps its value between tests, so it is cleared before the dialog reads
  // it.
  gScriptViewShown = 0;
  Open(MakeDocument({u"A", u"B"}));
  CDocOptions dialog(document_, true);
  EXPECT_FALSE(dialog.pagesView());
  QWidget* explanation = FindControl(&dialog, DocOptionsControl::kNoTools);
  // One check box serves both views: page tabs on Pages, the script view on Tools. Its id is the
  // same in both.
  auto* box = static_cast<QCheckBox*>(FindControl(&dialog, DocOptionsControl::kShowTabs));
  ASSERT_TRUE(explanation && box);
  // The dialog is not shown in this test, so isVisible would be false for its children whatever
  // the view; isHidden tells whether the control itself was hidden.
  EXPECT_FALSE(explanation->isHidden());
  EXPECT_TRUE(dialog.listBox()->isHidden());
  EXPECT_EQ(box->text(), "Show &Script View");
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(box->isChecked());
  box->click();
  EXPECT_EQ(gScriptViewShown, 1);

  // Back on Pages the list shows the pages and the box the page tabs.
  dialog.SetView(true);
  EXPECT_TRUE(explanation->isHidden());
  EXPECT_FALSE(dialog.listBox()->isHidden());
  EXPECT_EQ(dialog.listBox()->count(), 2);
  EXPECT_EQ(box->text(), "Show Page &Tabs");
}

// An extension of up to three letters goes (".vmr", ".vm"), while ".text" stays, and "a.b.vm"
// loses just its last part. The index counts from 0 and the number from 1, so index 1 of 3 gives
// "Foo:2"; a document with a single page gets no number.
TEST(CopiedPageNameTest, TheTitleLosesAShortExtensionAndGainsThePageNumber) {
  const struct {
    const char* title;
    int index, count;
    const char* name;
  } cases[] = {
      {"Foo.vmr", 1, 3, "Foo:2"}, {"Foo.vmr", 0, 1, "Foo"},  {"Notes.text", 0, 2, "Notes.text:1"},
      {"Plain", 2, 3, "Plain:3"}, {"a.b.vm", 0, 2, "a.b:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(CopiedPageName(c.title, c.index, c.count), c.name) << c.title;
  // A number that would pass 80 characters is left off.
  const QString long79(79, 'x');
  // 79 characters and ":2" would make 81, one past the limit.
  EXPECT_EQ(CopiedPageName(long79, 1, 2), long79);
}

}  // namespace document_options_dialog_test
}  // namespace vmrtest
