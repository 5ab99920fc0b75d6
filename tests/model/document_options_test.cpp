// The document options' page and tool edits: the snapshot that Cancel restores, the pages and tools the
// dialog leaves behind on OK, and the question before pages are removed for good.
#include "model/document_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "tests/support/recording_host.h"

namespace document_options_test {

// Counts the page-tab rebuilds and title refreshes, and runs the dialog's part when kind 14 opens.
class OptionsHost : public vmrtest::RecordingHost {
 public:
  void RebuildPageTabs(void*) override { ++tabRebuilds; }
  void UpdateDocumentFrameTitles(void*) override { ++titleUpdates; }
  // Plays the user: the callback makes its edits while the dialog would be open, and confirm is
  // the button that closes it. The data is read as DocumentOptionsData whatever the kind, so a
  // test with this host may open no dialog that passes something else.
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t) override {
    kinds.push_back(kind);
    const auto* given = static_cast<const DocumentOptionsData*>(data);
    toolsViews.push_back(given->toolsView);
    if (dialog) dialog(given->document);
    return confirm;
  }
  int tabRebuilds = 0;
  int titleUpdates = 0;
  std::vector<int> kinds;
  std::vector<int32_t> toolsViews;
  std::function<void(SketchDocument*)> dialog;
  bool confirm = true;
};

class DocumentOptionsTest : public ::testing::Test {
 protected:
  // Builds pages One, Two, Three and tools a, b, c, the starting state that the expected lists in
  // the tests assume. EXPECT is used because the ASSERT macros return from the function, which a
  // constructor does not allow.
  DocumentOptionsTest() {
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    for (const char16_t* name : {u"One", u"Two", u"Three"}) {
      Sketch* page = nullptr;
      EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page), kResultOk);
      SetSketchName(name, page);
    }
    for (const char16_t* name : {u"a", u"b", u"c"}) {
      Sketch* tool = NewSketch(nullptr);
      SetSketchName(name, tool);
      EXPECT_EQ(AttachDocumentItem(kDocumentTools, tool, document_, nullptr), kResultOk);
    }
    // Keeps the sketch that was current before, so that the destructor can put it back.
    SetCurrentSketch(document_->frontPage, &previous_);
    ActivateCurrentSketch();
  }
  ~DocumentOptionsTest() override {
    // Cancels an edit that a test left open, as the last one does, while the document still
    // exists. After the other tests no edit is open, and the call must then do nothing harmful.
    EndDocumentOptions(0);
    DestroySketchDocument(document_);
    SetCurrentSketch(previous_, nullptr);
    ActivateCurrentSketch();
  }

  std::vector<std::u16string> PageTitles() const {
    std::vector<std::u16string> titles;
    for (int32_t i = 0; i < DocumentPageCount(document_); ++i) {
      // Zero-filled, with one place more than the longest name for the terminator.
      char16_t title[kPageNameLength + 1] = {};
      GetPageTitle(title, i, document_);
      titles.push_back(title);
    }
    return titles;
  }
  std::vector<std::u16string> ToolNames() const {
    std::vector<std::u16string> names;
    const ToolList* list = DocumentToolList(document_);
    // A document may have no tool list, which gives an empty result. Each listed tool needs a
    // name, because a string cannot be built from a null pointer.
    for (uint32_t i = 0; list && i < list->count; ++i) names.push_back(ToolListItems(list)[i].tool->pageName);
    return names;
  }
  int32_t FrontIndex() const { return FrontPageIndex(document_); }

  OptionsHost host_;
  SketchDocument* document_ = nullptr;
  Sketch* previous_ = nullptr;
};

TEST_F(DocumentOptionsTest, PageEditsAndWhatOkOrCancelLeaves) {
  // Deleting the front page when it is the last fronts the one before; Cancel restores it in its place.
  ASSERT_EQ(SwitchToPage(document_, 2), kResultOk);
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  // The page calls that take no document work on the one given to BeginDocumentOptions, so an edit
  // has to be open.
  DeletePage(2);
  EXPECT_EQ(PageTitles(), (std::vector<std::u16string>{u"One", u"Two"}));
  EXPECT_EQ(FrontIndex(), 1);
  // 0 ends the edit as Cancel and 1 as OK. Cancel must bring back the front page too, not only the
  // list: page 2 is in front again, although the deletion had moved the front to 1.
  EndDocumentOptions(0);
  EXPECT_EQ(PageTitles(), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
  EXPECT_EQ(FrontIndex(), 2);

  // Renaming page 3 to its number or to nothing leaves it unnamed; a moved page Cancel puts back.
  for (const char16_t* name : {u"3", u""}) {
    ASSERT_EQ(BeginDocumentOptions(document_), 1);
    EXPECT_EQ(SetPageName(document_, 2, name), kResultOk);
    // The name is stored as null rather than as the text "3". The title is then made from the
    // position, index 2 plus one, and would follow the page if it moved.
    EXPECT_EQ(DocumentPage(document_, 2)->pageName, nullptr);
    EXPECT_EQ(PageTitles()[2], u"3");
    EndDocumentOptions(1);
    // OK has kept the page unnamed, so the name is set again for the next round and for the checks
    // after the loop.
    SetPageName(document_, 2, u"Three");
  }
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  // The page is taken out first and then put in at index 2, so the other two each move up by one.
  MovePage(0, 2);
  EXPECT_EQ(PageTitles(), (std::vector<std::u16string>{u"Two", u"Three", u"One"}));
  EndDocumentOptions(0);
  EXPECT_EQ(PageTitles(), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
  EXPECT_GT(host_.tabRebuilds, 0);
  EXPECT_GT(host_.titleUpdates, 0);
}

TEST_F(DocumentOptionsTest, APageAddedDuringTheDialogGoesWithCancel) {
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  Sketch* copy = nullptr;
  ASSERT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &copy), kResultOk);
  SetSketchName(u"Copy", copy);
  // The new page is the fourth, at index 3. Bringing it to the front makes Cancel remove the very
  // page being shown, so the front has to return to the page from before the dialog.
  ASSERT_EQ(SwitchToPage(document_, 3), kResultOk);
  EndDocumentOptions(0);
  EXPECT_EQ(PageTitles(), (std::vector<std::u16string>{u"One", u"Two", u"Three"}));
  EXPECT_EQ(FrontIndex(), 0);
}

TEST_F(DocumentOptionsTest, RemovingPagesForGoodIsAskedAndNoCancelsIt) {
  // "No" comes first because it leaves all three pages, so the second round starts from the same
  // document.
  for (const bool yes : {false, true}) {
    host_.answer = yes;
    host_.questions.clear();
    host_.dialog = [](SketchDocument*) { DeletePage(1); };
    // The result is 1 in both rounds, so it does not tell whether the pages were removed; the page
    // count does.
    EXPECT_EQ(RunDocumentOptionsDialog(), 1);
    EXPECT_EQ(host_.kinds.back(), kDocumentOptionsDialog);
    EXPECT_EQ(host_.questions.size(), 1u) << "alert 411";
    EXPECT_EQ(DocumentPageCount(document_), yes ? 2 : 3);
  }
  EXPECT_EQ(PageTitles(), (std::vector<std::u16string>{u"One", u"Three"}));
}

TEST_F(DocumentOptionsTest, ToolEditsAndWhatOkOrCancelLeaves) {
  // Reordered [a, b, c] to [c, a, b]: OK leaves that order, each tool marked changed.
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  ASSERT_EQ(ToolsListCount(), 3);
  MoveDocumentTool(2, 0);
  char16_t name[8] = {};
  EXPECT_EQ(GetDocumentToolName(0, name, 8), 1);
  EXPECT_EQ(std::u16string(name), u"c");
  EXPECT_EQ(EndDocumentOptions(1), 1);
  EXPECT_EQ(ToolNames(), (std::vector<std::u16string>{u"c", u"a", u"b"}));
  // All three entries must carry the mark, b and a included, although those two kept their order
  // relative to each other.
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(ToolListItems(DocumentToolList(document_))[i].flags & kToolEntryChanged, kToolEntryChanged) << i;

  // A tool deleted and renamed, then Cancel: all back as it was.
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  // The order is now c, a, b, so index 1 is a. The deletion leaves c at index 0, and the rename
  // applies to it.
  DeleteDocumentTool(1);
  SetDocumentToolName(0, u"Kite");
  EXPECT_EQ(ToolsListCount(), 2);
  EndDocumentOptions(0);
  EXPECT_EQ(ToolNames(), (std::vector<std::u16string>{u"c", u"a", u"b"}));
  // Restoring the names is not enough: bits 5 to 7 of each entry's flags must be clear after
  // Cancel as well.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(ToolListItems(DocumentToolList(document_))[i].flags & 0xE0, 0) << i;

  // The same with OK: the tool is gone and the other renamed.
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  DeleteDocumentTool(1);
  SetDocumentToolName(0, u"Kite");
  EndDocumentOptions(1);
  EXPECT_EQ(ToolNames(), (std::vector<std::u16string>{u"Kite", u"b"}));
}

TEST_F(DocumentOptionsTest, AToolAddedDuringTheDialogGoesWithCancel) {
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  Sketch* tool = NewSketch(nullptr);
  SetSketchName(u"d", tool);
  ASSERT_EQ(AttachDocumentItem(kDocumentTools, tool, document_, nullptr), kResultOk);
  // Adding takes two steps: the tool is attached to the document, and then this call gives it an
  // entry in the dialog's list, which grows from 3 to 4.
  ASSERT_EQ(AddDocumentToolEntry(), 1);
  EXPECT_EQ(ToolsListCount(), 4);
  EndDocumentOptions(0);
  EXPECT_EQ(ToolNames(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // The first call succeeds because Cancel has closed the earlier edit. This one stays open until
  // the fixture's destructor cancels it.
  EXPECT_EQ(BeginDocumentOptions(document_), 1);
  EXPECT_EQ(BeginDocumentOptions(document_), 0) << "one edit at a time";
}

}  // namespace document_options_test
