// Duplicating a page through a memory stream: the copy joins the same document with the page's objects and
// name, its link buttons' targets go through the installed link record, and Cancel of the document options
// destroys it again.
#include "storage/page_duplicate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kinds/geometric_kinds.h"
#include "model/document_options.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace page_duplicate_test {

// Points at the vector of the fixture now alive, because the recording lambda captures nothing; it
// is null between tests.
std::vector<std::pair<Sketch*, int>>* gRemaps = nullptr;

// Copies the installed operations and replaces one entry, so the others stay as installed. The
// replacement records the call without passing it on, so no button's target changes here.
DocumentFileLinkOps RecordingLinks() {
  DocumentFileLinkOps ops = InstalledDocumentFileLinkOps();
  ops.RemapLinkButtonPages = [](Sketch* page, int toIndex) { gRemaps->push_back({page, toIndex}); };
  return ops;
}

class PageDuplicateTest : public vmrtest::PreferencesTest {
 protected:
  PageDuplicateTest() {
    gRemaps = &remaps_;
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page_), kResultOk);
    page_->document = document_;
    SetSketchName(u"Triangle", page_);
    // InsertIntoObjectList takes no sketch argument, so the page is made current before the points
    // are inserted.
    CurrentSketchScope scope(page_);
    for (int i = 0; i < 3; ++i) {
      GObj* point = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      InsertIntoObjectList(point, kGObjUnlinked);
      vmrtest::SetPointPosition(point, 10 * i, 5 * i);
    }
  }
  // Runs while the kinds, the host and the link record are still in place, since members are
  // destroyed after this body.
  ~PageDuplicateTest() override {
    DestroySketchDocument(document_);
    gRemaps = nullptr;
  }
  static int Count(const Sketch* sketch) {
    int count = 0;
    for (GObj* o = sketch->firstObject; o; o = o->next) ++count;
    return count;
  }

  GeometricKindsScope kinds_;
  vmrtest::RecordingHost host_;
  std::vector<std::pair<Sketch*, int>> remaps_;
  DocumentFileLinkOpsInstaller links_{RecordingLinks()};
  SketchDocument* document_ = nullptr;
  Sketch* page_ = nullptr;
};

TEST_F(PageDuplicateTest, TheCopyJoinsTheDocumentWithThePagesObjectsAndLinks) {
  Sketch* copy = nullptr;
  ASSERT_EQ(DuplicatePage(page_, nullptr, &copy), kResultOk);
  ASSERT_EQ(DocumentPageCount(document_), 2);
  EXPECT_EQ(DocumentPage(document_, 1), copy);
  EXPECT_EQ(copy->document, document_);
  EXPECT_NE(copy->pageId, page_->pageId);
  EXPECT_EQ(Count(copy), 3);
  EXPECT_EQ(std::u16string(copy->pageName), u"Triangle");
  EXPECT_TRUE(document_->modified);
  // Order counts here: the source page is remapped to 1, then back to 0, and the copy to 0 comes
  // last.
  EXPECT_EQ(remaps_, (std::vector<std::pair<Sketch*, int>>{{page_, 1}, {page_, 0}, {copy, 0}}));
}

TEST_F(PageDuplicateTest, ACopyMadeWhileTheOptionsAreOpenGoesWithCancel) {
  CurrentSketchScope scope(page_);
  ActivateCurrentSketch();
  // The options must be open before the copy is made, or Cancel would have no new page to take
  // back.
  ASSERT_EQ(BeginDocumentOptions(document_), 1);
  ASSERT_EQ(DuplicatePage(page_, nullptr), kResultOk);
  ASSERT_EQ(DocumentPageCount(document_), 2);
  // Zero is Cancel: the page count falls from 2 to 1, and the source page stays at index 0.
  EndDocumentOptions(0);
  EXPECT_EQ(DocumentPageCount(document_), 1);
  EXPECT_EQ(DocumentPage(document_, 0), page_);
}

}  // namespace page_duplicate_test
