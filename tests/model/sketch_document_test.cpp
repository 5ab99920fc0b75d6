/*
 * Runs the document functions on a real SketchDocument while the host and the service tables only
 * record what they are asked. The fixture installs the recorders, fixes the random seed and
 * creates the document; the tests then add, attach, remove and free pages, menus and tools. Two
 * pieces of global state matter throughout: the current sketch, which CurrentSketchScope switches
 * for a while, and the active sketch, which ActivateCurrentSketch takes from it and which outlasts
 * the scope. Many checks concern what remains of both when their document or page goes away.
 */
#include "model/sketch_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/object_handles.h"
#include "model/gobj.h"
#include "model/next_random.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/tool_list.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace sketch_document_test {

// What the host and the services above the model were asked.
struct Calls {
  std::vector<int> shownPages;
  std::vector<int> dirtyCategories;
  std::vector<GObj*> pressed;
  int resyncs = 0;
  std::vector<Sketch*> forgotten;
};
// The recording lambdas capture nothing and reach the running test's record through this pointer,
// so it is valid only during the fixture's lifetime.
Calls* gCalls = nullptr;

class PageHost : public vmrtest::RecordingHost {
 public:
  void ShowDocumentPage(void*, int page) override { gCalls->shownPages.push_back(page); }
};

InteractionServiceOps RecordingInteraction() {
  InteractionServiceOps ops{};
  ops.MarkCommandsDirty = [](int category) { gCalls->dirtyCategories.push_back(category); };
  ops.ResyncCustomToolButton = [] { ++gCalls->resyncs; };
  ops.ForgetScriptViewTool = [](Sketch* tool) { gCalls->forgotten.push_back(tool); };
  return ops;
}

// A button's key is kept in its colour word here.
MotionServiceOps RecordingMotion() {
  MotionServiceOps ops{};
  ops.ButtonKey = [](const GObj* button) { return static_cast<int32_t>(button->colour); };
  ops.PerformButton = [](GObj* button, int) { gCalls->pressed.push_back(button); };
  return ops;
}

class SketchDocumentTest : public ::testing::Test {
 protected:
  SketchDocumentTest() : interaction_(RecordingInteraction()), motion_(RecordingMotion()) {
    gCalls = &calls_;
    // The seed is global to the program: it is saved here, set to 1 to make page ids repeatable,
    // and put back by the destructor.
    keepSeed_ = RandomSeed();
    SetRandomSeed(1);
    EXPECT_EQ(NewSketchDocument(&host_, &document_), kResultOk);
  }
  // The document goes first, while gCalls is still set, because freeing its tools reports to the
  // recorders. Activating with no current sketch then clears the active one, so nothing leaks into
  // the next test. Tests that destroy the document themselves set document_ to null and rely on
  // this call accepting it.
  ~SketchDocumentTest() override {
    DestroySketchDocument(document_);
    SetCurrentSketch(nullptr, nullptr);
    ActivateCurrentSketch();
    SetRandomSeed(keepSeed_);
    gCalls = nullptr;
  }
  Sketch* AddPage() {
    Sketch* page = nullptr;
    // Passing 0 here leaves the document unmodified, which the tests of the modified state build
    // on.
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, &host_, 0, &page), kResultOk);
    return page;
  }
  // A button with a key on a page.
  static GObj* AddButton(Sketch* page, int32_t key) {
    // Make and InsertIntoObjectList are given no sketch, so the page must be current while they
    // run; the scope then restores the previous one.
    CurrentSketchScope scope(page);
    GObj* button = vmrtest::FixtureSketch::Make(ObjClass::kButton, ConstraintIndex{0}, GenusIndex{0});
    button->colour = static_cast<uint32_t>(key);
    InsertIntoObjectList(button, kGObjUnlinked);
    return button;
  }

  // Members are destroyed in reverse order, so both installers are gone before the host and the
  // record.
  Calls calls_;
  PageHost host_;
  InteractionServiceOpsInstaller interaction_;
  MotionServiceOpsInstaller motion_;
  SketchDocument* document_ = nullptr;
  uint32_t keepSeed_ = 1;
};

TEST_F(SketchDocumentTest, PageIdsComeFromTheSeedAndTheFirstPageIsFront) {
  EXPECT_EQ(document_->showPageTabs, 1);
  EXPECT_EQ(document_->hostDocument, &host_);
  Sketch* first = AddPage();
  EXPECT_EQ(document_->items[kDocumentPages].capacity, 1);
  Sketch* second = AddPage();
  // These exact ids hold only for the first two draws after seed 1; an extra random draw before
  // them would shift both. Bit 0x8000 is set in each.
  EXPECT_EQ(first->pageId, 0xC1C6);
  EXPECT_EQ(second->pageId, 0x967E);
  // Page storage grows from 1 slot straight to 4, unlike the menus, which hold 2 after two
  // additions.
  EXPECT_EQ(document_->items[kDocumentPages].capacity, 4);
  EXPECT_EQ(document_->frontPage, first);
  EXPECT_EQ(first->document, document_);
  EXPECT_EQ(second->hostDocument, &host_);
  EXPECT_EQ(FrontPageIndex(document_), 0);
  EXPECT_EQ(FindPageById(document_, 0x967E, nullptr), second);
}

TEST_F(SketchDocumentTest, AttachedPagesGetAFreshIdWhenTheirsIsZeroOrTaken) {
  Sketch* taken = AddPage();
  // Zero means no id yet, and the second value collides with the page already there; both must be
  // replaced.
  for (uint16_t id : {uint16_t{0}, taken->pageId}) {
    Sketch* page = NewSketch(document_);
    ASSERT_NE(page, nullptr);
    page->pageId = id;
    ASSERT_EQ(AttachDocumentItem(kDocumentPages, page, document_, &host_), kResultOk);
    EXPECT_NE(page->pageId, id);
    EXPECT_NE(page->pageId & 0x8000, 0);
    EXPECT_EQ(page->hostDocument, &host_);
  }
  EXPECT_EQ(document_->frontPage, taken);
  // A null item is reported as lack of memory, so the result of NewSketch can be passed on
  // unchecked.
  EXPECT_EQ(AttachDocumentItem(kDocumentPages, nullptr, document_, &host_), kResultOutOfMemory);
  EXPECT_EQ(DocumentPageCount(document_), 3);
}

TEST_F(SketchDocumentTest, AnAttachedFirstPageKeepsItsFreeIdAndBecomesFront) {
  Sketch* page = NewSketch(document_);
  page->pageId = 0x9001;
  ASSERT_EQ(AttachDocumentItem(kDocumentPages, page, document_, &host_), kResultOk);
  EXPECT_EQ(page->pageId, 0x9001);
  EXPECT_EQ(document_->frontPage, page);
}

TEST_F(SketchDocumentTest, NoPageIsAddedWhenEveryIdIsTaken) {
  // Every one of the 32,768 ids held by a page.
  std::vector<Sketch> pages(0x8000);
  std::vector<Sketch*> pointers;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::memset(static_cast<void*>(&pages[i]), 0, sizeof(Sketch));
    pages[i].pageId = static_cast<uint16_t>(0x8000 | i);
    pointers.push_back(&pages[i]);
  }
  // The real array is set aside and put back at the end; otherwise the fixture would destroy a
  // document pointing into this test's vectors.
  DocumentItems saved = document_->items[kDocumentPages];
  document_->items[kDocumentPages] = {pointers.data(), 0x8000, 0x8000};
  EXPECT_EQ(NewPageId(document_), 0);
  // A junk pointer, to prove that failure writes null to the result.
  Sketch* added = reinterpret_cast<Sketch*>(1);
  DocumentItems full = document_->items[kDocumentPages];
  // The array has to come from malloc because adding a page may reallocate it, which vector
  // storage would not survive. For the same reason the pointer freed later is read back from the
  // document.
  void* copy = std::malloc(sizeof(Sketch*) * 0x8000);
  std::memcpy(copy, pointers.data(), sizeof(Sketch*) * 0x8000);
  document_->items[kDocumentPages].elements = copy;
  EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, &host_, 1, &added), kResultOutOfMemory);
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(document_->items[kDocumentPages].count, full.count);
  EXPECT_EQ(document_->modified, 0);
  std::free(document_->items[kDocumentPages].elements);
  document_->items[kDocumentPages] = saved;
}

TEST_F(SketchDocumentTest, RemovingTheActivePageLeavesNoActiveSketch) {
  Sketch* first = AddPage();
  AddPage();
  {
    CurrentSketchScope scope(first);
    ActivateCurrentSketch();
  }
  ASSERT_EQ(ActiveSketch(), first);
  EXPECT_EQ(RemoveDocumentItem(kDocumentPages, document_, 0, 1), 1);
  EXPECT_EQ(ActiveSketch(), nullptr);
  EXPECT_EQ(ActiveDocument(), nullptr);
  // The remaining page does not move up: the document has a page but no front page.
  EXPECT_EQ(document_->frontPage, nullptr);
  EXPECT_EQ(DocumentPageCount(document_), 1);
  // An empty page at its saved undo position leaves the document unmodified.
  EXPECT_FALSE(IsDocumentModified(document_, nullptr));
  // One page is left, at index 0, so index 1 is out of range.
  EXPECT_EQ(RemoveDocumentItem(kDocumentPages, document_, 1, 1), 0);
}

TEST_F(SketchDocumentTest, APageWithObjectsMarksTheDocumentModifiedWhenRemoved) {
  Sketch* page = AddPage();
  AddButton(page, 0);
  // With 0 as last argument the page is detached but not destroyed, and the test has to destroy
  // it.
  EXPECT_EQ(RemoveDocumentItem(kDocumentPages, document_, 0, 0), 1);
  EXPECT_TRUE(IsDocumentModified(document_, nullptr));
  EXPECT_EQ(page->document, document_);  // handed back as it was
  DestroySketch(page);
}

TEST_F(SketchDocumentTest, ModifiedByFlagUndoPositionOrToolChanges) {
  Sketch* page = AddPage();
  int32_t tools = -1;
  EXPECT_FALSE(IsDocumentModified(document_, &tools));
  EXPECT_EQ(tools, 0);

  SetDocumentModified(document_, 1);
  EXPECT_TRUE(IsDocumentModified(document_, nullptr));
  SetDocumentModified(document_, 0);

  // Any value that differs from the saved position, null for a new page, will do. It points to no
  // real UndoEntry, so it is taken back at once.
  page->undoPosition = reinterpret_cast<UndoEntry*>(page);
  EXPECT_TRUE(IsDocumentModified(document_, nullptr));
  page->undoPosition = nullptr;

  Sketch* tool = NewSketch(nullptr);
  ASSERT_EQ(AttachDocumentItem(kDocumentTools, tool, document_, &host_), kResultOk);
  EXPECT_FALSE(IsDocumentModified(document_, &tools));
  // The total counts attached tools, changed or not: it is 1 while the document is still
  // unmodified.
  EXPECT_EQ(tools, 1);
  ToolListItems(DocumentToolList(document_))[0].flags = kToolEntryChanged;
  EXPECT_TRUE(IsDocumentModified(document_, nullptr));
}

TEST_F(SketchDocumentTest, TheActiveDocumentsModifiedFlagRefreshesTheSaveCommand) {
  Sketch* page = AddPage();
  SetDocumentModified(document_, 1);
  EXPECT_TRUE(calls_.dirtyCategories.empty());
  CurrentSketchScope scope(page);
  ActivateCurrentSketch();
  // Activation may mark commands of its own, so the record is emptied to leave just the effect of
  // the flag.
  calls_.dirtyCategories.clear();
  SetDocumentModified(document_, 0);
  EXPECT_EQ(calls_.dirtyCategories, std::vector<int>{4});
}

TEST_F(SketchDocumentTest, GoToPageChecksTheIndexAndPressesTheKeyedButton) {
  Sketch* first = AddPage();
  Sketch* second = AddPage();
  GObj* button = AddButton(second, 7);
  CurrentSketchScope scope(first);
  ActivateCurrentSketch();

  EXPECT_EQ(GoToPage(2, 0), kResultMissingPage);
  EXPECT_EQ(GoToPage(-1, 0), kResultMissingPage);
  // The front page with key 0: nothing happens, the host is not asked.
  EXPECT_EQ(GoToPage(0, 0), kResultOk);
  EXPECT_TRUE(calls_.shownPages.empty());

  // The page is switched before the button is looked up, so a missing button still leaves page 1
  // in front and active. The current sketch stays first.
  EXPECT_EQ(GoToPage(1, 9), kResultMissingButton);
  EXPECT_EQ(document_->frontPage, second);
  EXPECT_EQ(ActiveSketch(), second);
  EXPECT_EQ(calls_.shownPages, std::vector<int>{1});
  EXPECT_EQ(CurrentSketch(), first);

  EXPECT_EQ(GoToPage(1, 7), kResultOk);
  EXPECT_EQ(calls_.pressed, std::vector<GObj*>{button});
  // Page 1 was already in front when key 7 was pressed, so the host was not asked again; going
  // back to page 0 adds the second entry.
  EXPECT_EQ(GoToPage(0, 0), kResultOk);
  EXPECT_EQ(calls_.shownPages, (std::vector<int>{1, 0}));
}

TEST_F(SketchDocumentTest, GoToPageWithoutACurrentDocumentIsAMissingPage) {
  AddPage();
  // The document does have a page 0, but GoToPage finds its document through global state, and
  // nothing is current here.
  EXPECT_EQ(GoToPage(0, 0), kResultMissingPage);
}

TEST_F(SketchDocumentTest, RemovedMenusLeaveEmptySlotsThatReadersSkip) {
  const uint8_t a[] = {1, 2, 3};
  const uint8_t b[] = {4, 5};
  ASSERT_EQ(AddDocumentMenu(document_, a, sizeof a), kResultOk);
  ASSERT_EQ(AddDocumentMenu(document_, b, sizeof b), kResultOk);
  EXPECT_EQ(document_->items[kDocumentMenus].capacity, 2);
  // The result is 0 although the menu is gone: its slot stays as a gap, the count remains 2 and
  // the other menu keeps index 1.
  EXPECT_EQ(RemoveDocumentItem(kDocumentMenus, document_, 0, 1), 0);
  EXPECT_EQ(document_->items[kDocumentMenus].count, 2);
  uint32_t size = 0;
  const uint8_t* first = FirstDocumentMenu(document_, &size);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(first[0], 4);
  EXPECT_EQ(AddDocumentPage(kDocumentMenus, document_, &host_, 0, nullptr), kResultOk);
  // The new item goes to the end; the gap at index 0 is not filled again.
  EXPECT_EQ(document_->items[kDocumentMenus].count, 3);
}

TEST_F(SketchDocumentTest, DestroyingTheActiveDocumentRestoresASurvivingCurrentSketch) {
  Sketch* page = AddPage();
  // Creating this fixture makes its sketch current, so the active sketch and the current one
  // belong to different owners.
  vmrtest::FixtureSketch other;
  {
    CurrentSketchScope scope(page);
    ActivateCurrentSketch();
  }
  ASSERT_EQ(CurrentSketch(), other.sketch());
  DestroySketchDocument(document_);
  // Keeps the fixture's destructor from destroying the document a second time.
  document_ = nullptr;
  EXPECT_EQ(ActiveSketch(), nullptr);
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_EQ(CurrentSketch(), other.sketch());
}

TEST_F(SketchDocumentTest, DestroyingTheCurrentDocumentLeavesNoCurrentSketch) {
  Sketch* page = AddPage();
  SetCurrentSketch(page, nullptr);
  DestroySketchDocument(document_);
  document_ = nullptr;
  // Unlike the test above, the current sketch was a page of the destroyed document, so it must not
  // remain.
  EXPECT_EQ(CurrentSketch(), nullptr);
}

TEST_F(SketchDocumentTest, ToolListsGrowAndTheSelectionFollowsTheMovedList) {
  std::vector<Sketch*> tools;
  for (int i = 0; i < 6; ++i) {
    tools.push_back(NewSketch(nullptr));
    ASSERT_EQ(AttachDocumentItem(kDocumentTools, tools.back(), document_, &host_), kResultOk);
    // Selecting right after the first tool means that the list grows, and may move, while
    // selected. A ToolList pointer kept across an attach can go stale, so it is fetched anew each
    // time.
    if (i == 0) {
      ++ToolListItems(DocumentToolList(document_))[0].useCount;
      SetSelectedCustomTool(DocumentToolList(document_), 0);
    }
  }
  ToolList* list = DocumentToolList(document_);
  EXPECT_EQ(list->count, 6u);
  EXPECT_EQ(list->capacity, 10u);
  EXPECT_EQ(list->owner, document_);
  EXPECT_EQ(SelectedCustomTool().list, list);
  EXPECT_EQ(ToolListItems(SelectedCustomTool().list)[SelectedCustomTool().index].tool, tools[0]);

  // Freeing the document's tools releases the selection, empties the script view and resyncs the toolbox.
  FreeDocumentItems(document_, kDocumentTools);
  EXPECT_EQ(SelectedCustomTool().list, nullptr);
  // One resync covers the whole list, while each tool is reported separately. The recorded
  // sketches are compared by address only, as they no longer exist.
  EXPECT_EQ(calls_.resyncs, 1);
  EXPECT_EQ(calls_.forgotten, tools);
  EXPECT_EQ(DocumentToolList(document_), nullptr);
}

TEST_F(SketchDocumentTest, ASelectionInAnotherListIsKept) {
  ToolList* other = NewToolList(0, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(AppendToolListEntry(&other, nullptr, 0), 1);
  // Selected only after the append, which takes the address of other because it may replace the
  // list.
  SetSelectedCustomTool(other, 0);
  ASSERT_EQ(AttachDocumentItem(kDocumentTools, NewSketch(nullptr), document_, &host_), kResultOk);
  FreeDocumentItems(document_, kDocumentTools);
  EXPECT_EQ(SelectedCustomTool().list, other);
  EXPECT_EQ(calls_.resyncs, 0);
  // The selection is dropped before its list is freed; otherwise the global selection would
  // outlive it.
  SetSelectedCustomTool(nullptr, -1);
  FreeToolList(other);
}

TEST(SketchDocumentPages, ASketchOutsideADocumentIsItsOwnFrontPage) {
  vmrtest::FixtureSketch fixture;
  // With no document there is no frontPage to compare with, and the answer is still 1; a null
  // sketch gives 0.
  EXPECT_EQ(IsFrontPage(fixture.sketch()), 1);
  EXPECT_EQ(IsFrontPage(nullptr), 0);
}

}  // namespace sketch_document_test
