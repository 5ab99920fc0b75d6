/*
 * Exercises the page tabs of a document window: how a page name becomes tab text and is drawn
 * back, how wide the tab area gets, how the divider hides and restores it, and how tab, front page
 * and title stay in step. PageTabTest opens one window per test and keeps pointers to its splitter
 * and engine document, so that a change made through one can be read back through the other. After
 * adding a page or changing the show flag directly, the tests call RebuildPageTabs before they
 * look at the tabs.
 */
#include "shell/view/page_tabs.h"

#include <gtest/gtest.h>

#include <QTest>

#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/document_fixture.h"

namespace vmrtest {
namespace page_tabs_test {

// Bit i of the mask stands for character i: the ampersand of "A&B" is at index 1, which gives 0x2.
// In long32 it is at index 32, past the last bit of a 32-bit mask, so it stays an ampersand.
TEST(PageTabText, AmpersandsBecomeMWithTheirPositionsMaskedAndComeBackWhenDrawn) {
  const QString long32 = QString(32, u'x') + "&";
  const struct {
    QString name, text;
    uint32_t mask;
  } cases[] = {
      {"A&B", "AmB", 0x2}, {"&&", "mm", 0x3}, {"Plain", "Plain", 0}, {long32, long32, 0}, {"", "", 0},
  };
  for (const auto& c : cases) {
    // Starts nonzero so that the cases expecting 0 prove that TabText writes the mask even when it
    // replaces nothing.
    uint32_t mask = 99;
    EXPECT_EQ(CPageTabCtrl::TabText(c.name, &mask), c.text) << c.name.toStdString();
    EXPECT_EQ(mask, c.mask) << c.name.toStdString();
    EXPECT_EQ(CPageTabCtrl::DrawnText(c.text, mask), c.name.left(40)) << c.name.toStdString();
  }
}

class PageTabTest : public DocumentTest {
 protected:
  void SetUp() override {
    window_ = NewWindow();
    ASSERT_NE(window_, nullptr);
    Show(window_);
    splitter_ = window_->splitter();
    engine_ = window_->document();
  }
  // The name has to be set before the tabs are rebuilt, as they take their text from it. Returns
  // null when the page could not be added.
  Sketch* AddPage(const char16_t* name = nullptr) {
    Sketch* page = nullptr;
    EXPECT_EQ(AddDocumentPage(1, engine_, window_->appDocument(), 0, &page), 0);
    if (page && name) SetSketchName(name, page);
    window_->appDocument()->RebuildPageTabs();
    return page;
  }
  // QRect::right() is the last pixel inside the rectangle, so one more gives the width up to the
  // tab's edge.
  int LastTabRight() const { return splitter_->tabs()->tabRect(splitter_->tabs()->count() - 1).right() + 1; }

  CChildFrame* window_ = nullptr;
  CVmrSplitter* splitter_ = nullptr;
  SketchDocument* engine_ = nullptr;
};

TEST_F(PageTabTest, OnePageHasNoTabAreaAndTwoShownPagesHaveTheirTabsWidthPlusEight) {
  EXPECT_EQ(splitter_->tabAreaWidth(), 0);
  AddPage(u"A&B");
  ASSERT_EQ(splitter_->tabs()->count(), 2);
  EXPECT_EQ(splitter_->tabs()->tabText(0), "1");
  EXPECT_EQ(splitter_->tabs()->tabText(1), "AmB");
  EXPECT_EQ(splitter_->tabs()->Mask(1), 0x2u);
  EXPECT_EQ(splitter_->tabs()->DrawnText(1), "A&B");
  EXPECT_EQ(splitter_->tabAreaWidth(), LastTabRight() + 8);
  EXPECT_TRUE(splitter_->tabs()->isVisible());
  // A document that does not show its tabs keeps them hidden.
  engine_->showPageTabs = 0;
  window_->appDocument()->RebuildPageTabs();
  EXPECT_EQ(splitter_->tabAreaWidth(), CVmrSplitter::kHiddenWidth);
  EXPECT_FALSE(splitter_->tabs()->isVisible());
}

TEST_F(PageTabTest, TheDividerHidesTheTabsWhenDraggedLeftOrReleasedBelowHalfTheirWidth) {
  AddPage();
  // The needed width is the first tab's width plus 39; the hide and restore limits below are
  // halves of it.
  const int needed = splitter_->tabs()->tabRect(0).right() + 1 + 39;
  // The area becomes two pixels wider than the position dragged to, but not narrower than 7: 3
  // would give 5 and is raised to 7.
  splitter_->DragDividerTo(3);
  EXPECT_EQ(splitter_->tabAreaWidth(), 7);
  // With a needed width of 80, dragging to 37 gives 39, one below the half, so the release hides
  // the tabs and clears the document's flag.
  splitter_->DragDividerTo(needed / 2 - 3);
  EXPECT_EQ(splitter_->tabAreaWidth(), needed / 2 - 1);
  splitter_->ReleaseDivider();
  EXPECT_EQ(splitter_->tabAreaWidth(), 7);
  EXPECT_EQ(engine_->showPageTabs, 0);
  EXPECT_FALSE(splitter_->tabs()->isVisible());
  // Released past half the needed width the area takes at least the needed width.
  splitter_->DragDividerTo(needed / 2 + 2);
  splitter_->ReleaseDivider();
  EXPECT_EQ(splitter_->tabAreaWidth(), needed);
  EXPECT_EQ(engine_->showPageTabs, 1);
  EXPECT_TRUE(splitter_->tabs()->isVisible());
  // The area never takes the whole row.
  splitter_->DragDividerTo(5000);
  EXPECT_LE(splitter_->tabAreaWidth(), window_->view()->width() - 50);
}

TEST_F(PageTabTest, ChoosingATabShowsItsPageAndTheTitleNamesThePage) {
  Sketch* first = window_->appDocument()->frontPage();
  const QString title = window_->appDocument()->title();
  EXPECT_EQ(window_->windowTitle(), title + "[*]");
  Sketch* second = AddPage();
  splitter_->tabs()->setCurrentIndex(1);
  EXPECT_EQ(engine_->frontPage, second);
  EXPECT_EQ(window_->windowTitle(), title + " - 2[*]");
  SetSketchName(u"Gamma", second);
  // Renaming a page is followed by an explicit title update; the "[*]" is Qt's placeholder for the
  // modified mark.
  window_->appDocument()->UpdateDocumentFrameTitles();
  EXPECT_EQ(window_->windowTitle(), title + " - Gamma[*]");
  // The engine switching pages selects the tab.
  SwitchToPage(engine_, 0);
  EXPECT_EQ(engine_->frontPage, first);
  EXPECT_EQ(splitter_->tabs()->currentIndex(), 0);
  EXPECT_EQ(window_->windowTitle(), title + " - 1[*]");
  // The window number goes between the document title and the page name, and GetFrameTitle carries
  // no "[*]".
  window_->SetWindowNumber(2);
  EXPECT_EQ(window_->GetFrameTitle(), title + ":2 - 1");
}

TEST_F(PageTabTest, EveryTabIsTallEnoughForItsTextAtTheFontInUseSelectedOrNot) {
  AddPage(u"Second");
  CPageTabCtrl* tabs = splitter_->tabs();
  ASSERT_TRUE(tabs->isVisible());
  for (int pixelSize : {12, 20}) {
    QFont font = tabs->font();
    font.setPixelSize(pixelSize);
    tabs->setFont(font);
    splitter_->RecalcLayout();
    const int lineHeight = tabs->fontMetrics().height();
    // The row is laid out again once the events are handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->height() >= lineHeight + 4; }, 5000)) << pixelSize;
    for (int i = 0; i < tabs->count(); ++i) {
      // The text starts a pixel above the tab's top, the selected tab's five pixels lower.
      const QRect rect = tabs->tabRect(i);
      // For a tab at top 0 with a line of 15 pixels the text ends at 14, or at 19 when selected,
      // which is the lineHeight + 4 waited for above.
      const int textBottom = rect.top() - 1 + (i == tabs->currentIndex() ? 5 : 0) + lineHeight;
      EXPECT_LE(textBottom, std::min(rect.bottom() + 1, tabs->height())) << "tab " << i << " at " << pixelSize << " px";
    }
  }
}

}  // namespace page_tabs_test
}  // namespace vmrtest
