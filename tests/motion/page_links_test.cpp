// Link buttons that go to a page: which of them still find their page (and the button they name there), the
// document options' question when an edit leaves such a button without its page, and the caption of a link
// that is one of a tool's objects.
#include "motion/page_links.h"

#include <gtest/gtest.h>

#include "calc/calculation_object.h"
#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "model/document_options.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_buttons.h"
#include "motion/motion_services.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace page_links_test {

// Says Yes to pages removed for good and answers the link question as told.
class LinkQuestionHost : public RecordingHost {
 public:
  bool AskMessageBox(uint32_t flags, int keepIdle, const std::u16string& title, const std::u16string& text) override {
    const bool pagesQuestion = questions.empty();
    RecordingHost::AskMessageBox(flags, keepIdle, title, text);
    return pagesQuestion || answer;
  }
};

class PageLinksTest : public ::testing::Test {
 protected:
  PageLinksTest() {
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    for (int i = 0; i < 3; ++i) {
      Sketch* page = nullptr;
      EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page), kResultOk);
    }
    SetCurrentSketch(document_->frontPage, &previous_);
    ActivateCurrentSketch();
  }
  ~PageLinksTest() override {
    EndDocumentOptions(0);
    SetCurrentSketch(previous_, nullptr);
    ActivateCurrentSketch();
    DestroySketchDocument(document_);
  }

  Sketch* Page(int n) const { return DocumentPage(document_, n); }
  // A link on the front page to page n, naming the button of that key there (0: none).
  GObj* LinkTo(int n, int32_t key) {
    GObj* link = CreateActionButton(ButtonKind::kLinkToPage, 0, 0, 0, 0);
    EXPECT_NE(link, nullptr);
    ButtonDataOf(link)->targetPage = Page(n)->pageId;
    ButtonHeadOf(link)->option = static_cast<uint16_t>(key);
    return link;
  }
  // A hide button on page n with the key.
  GObj* KeyedButtonOn(int n, int32_t key) {
    CurrentSketchScope on(Page(n));
    GObj* button = CreateActionButton(ButtonKind::kHide, 0, 0, 0, 0);
    EXPECT_NE(button, nullptr);
    ButtonHeadOf(button)->spare = key;
    return button;
  }

  GeometricKindsScope kinds_;
  CalculationObjectsScope calculations_;
  TextServicesScope text_;
  MotionEngineScope engine_;
  LinkQuestionHost host_;
  SketchDocument* document_ = nullptr;
  Sketch* previous_ = nullptr;
};

TEST_F(PageLinksTest, ALinkResolvesWhileItsPageAndNamedButtonAreThere) {
  KeyedButtonOn(2, 7);
  GObj* toPage = LinkTo(1, 0);
  GObj* toButton = LinkTo(2, 7);
  GObj* toMissingButton = LinkTo(2, 8);
  EXPECT_TRUE(ResolvePageLink(toPage, document_));
  EXPECT_TRUE(ResolvePageLink(toButton, document_));
  EXPECT_FALSE(ResolvePageLink(toMissingButton, document_));
  EXPECT_EQ(FindBrokenPageLinks(Page(0), 0, document_), 1);

  // Page 2 taken out of the document: its link no longer resolves.
  ASSERT_EQ(RemoveDocumentItem(kDocumentPages, document_, 1, 1), 1);
  EXPECT_FALSE(ResolvePageLink(toPage, document_));
  EXPECT_EQ(FindBrokenPageLinks(Page(0), 0, document_), 2);
}

TEST_F(PageLinksTest, SelectingShowsAndSelectsOnlyTheBrokenLinks) {
  GObj* good = LinkTo(1, 0);
  GObj* broken = LinkTo(2, 5);
  SetGObjHidden(broken, kHiddenByUser, 0);
  SelectGObj(good);
  EXPECT_EQ(FindBrokenPageLinks(Page(0), 1, document_), 1);
  EXPECT_EQ(good->nextSelected, kGObjUnlinked);
  EXPECT_NE(broken->nextSelected, kGObjUnlinked);
  EXPECT_EQ(broken->hiddenState, kShown);
}

TEST_F(PageLinksTest, OkAsksBeforeAnEditBreaksALinkAndNoCancelsIt) {
  LinkTo(2, 0);
  LinkTo(1, 9);  // broken before the edit: not asked about
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    host_.questions.clear();
    host_.answer = yes;
    ASSERT_EQ(BeginDocumentOptions(document_), 1);
    DeletePage(2);
    EndDocumentOptions(1);
    ASSERT_EQ(host_.questions.size(), 2u) << "pages removed for good, then the broken link";
    EXPECT_EQ(host_.questions[1].text,
              u"Your changes will remove a page referred to by one or more Link buttons. These buttons will no longer "
              u"work. Do you really want to make the changes?");
    EXPECT_EQ(DocumentPageCount(document_), yes ? 2 : 3);
  }
}

TEST_F(PageLinksTest, AnEditThatKeepsTheLinkedPagesAsksNothingAboutLinks) {
  LinkTo(1, 0);
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  MovePage(2, 1);
  DeletePage(1);  // the page that was third, which no link names
  EndDocumentOptions(1);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(DocumentPageCount(document_), 2);
}

TEST_F(PageLinksTest, ALinkAmongAToolsObjectsIsCaptionedWithoutThePageName) {
  SetSketchName(u"Proof", Page(1));
  GObj* link = LinkTo(1, 0);
  char16_t caption[257] = {};
  ButtonCaption(link, caption);
  EXPECT_NE(std::u16string(caption).find(u"Proof"), std::u16string::npos);
  link->toolIndex = 0;
  ButtonCaption(link, caption);
  EXPECT_EQ(std::u16string(caption), u"Link");
  link->toolIndex = -1;
}

}  // namespace page_links_test
}  // namespace vmrtest
