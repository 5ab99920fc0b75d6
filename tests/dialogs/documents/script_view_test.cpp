// The script view bar: where the list scrolls to show a row, its script and help modes, the row text's size
// steps, and the script's pages printed to a PDF file.
#include "dialogs/documents/script_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>

#include <set>

#include "dialogs/documents/script_print.h"
#include "dialogs/documents/script_step_list.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace vmrtest {
namespace script_view_test {

TEST(ScriptScrollTest, TheTopItemFollowsTheRowAsTheRowHeightsGiveIt) {
  const std::vector<int> sixOf20(6, 20);
  const std::vector<int> tenOf20(10, 20);
  struct Case {
    const std::vector<int>* heights;
    int top;
    int row;
    bool toolAction;
    int expected;  // -1: the list stays
  };
  const Case cases[] = {
      {&sixOf20, 0, 2, false, -1},  // in view
      {&sixOf20, 0, 1, false, -1},  // the first visible row itself
      {&sixOf20, 0, 5, false, 3},   // below: it and the row after it end the visible part
      {&sixOf20, 3, 1, false, 0},   // above, and everything up to it fits: back to the top
      {&sixOf20, 3, 6, false, -1},  // the last row ends the visible part already
      {&sixOf20, 0, 6, false, 3},   // the last row has no row after it
      {&tenOf20, 0, 8, true, 7},    // while a tool acts a row below is centred by the space around it
      {&tenOf20, 8, 5, false, 4},   // above, and the rows up to it do not fit: centred
      {&sixOf20, 0, 7, false, -1},  // no such row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptScrollTopItem(*c.heights, 60, c.top, c.row, c.toolAction), c.expected)
        << "top " << c.top << " row " << c.row << " tool action " << c.toolAction;
  }
}

class ScriptViewBarTest : public ::testing::Test {
 protected:
  CScriptView bar{nullptr};
};

TEST_F(ScriptViewBarTest, TheModeShowsEitherTheScriptOrTheHelpText) {
  bar.show();
  EXPECT_TRUE(bar.isVisible());
  EXPECT_FALSE(bar.helpText()->isHidden());
  EXPECT_TRUE(bar.splitter()->isHidden());

  bar.SetMode(3, u"c");
  EXPECT_EQ(bar.list()->count(), 3);
  EXPECT_EQ(bar.commentEdit()->toPlainText(), "c");
  EXPECT_TRUE(bar.helpText()->isHidden());
  for (QWidget* shown : {static_cast<QWidget*>(bar.splitter()), static_cast<QWidget*>(bar.nextStepButton()),
                         static_cast<QWidget*>(bar.allStepsButton()), static_cast<QWidget*>(bar.applyLabel()),
                         static_cast<QWidget*>(bar.largerButton()), static_cast<QWidget*>(bar.smallerButton())})
    EXPECT_FALSE(shown->isHidden()) << shown->metaObject()->className();
  EXPECT_TRUE(bar.isVisible());

  bar.SetMode(0, nullptr);
  EXPECT_EQ(bar.list()->count(), 0);
  EXPECT_TRUE(bar.commentEdit()->toPlainText().isEmpty());
  EXPECT_FALSE(bar.helpText()->isHidden());
  EXPECT_TRUE(bar.nextStepButton()->isHidden());
  EXPECT_FALSE(bar.isVisible()) << "a bar that showed rows hides when it gets none";
  EXPECT_TRUE(bar.helpText()->text().startsWith("Choose a custom tool to display its Script View."));
}

TEST_F(ScriptViewBarTest, TheOperationsReachTheBarAndTheTitle) {
  const ScriptViewOps ops = ScriptViewWindowOps();
  EXPECT_EQ(ops.IsScriptViewVisible(), 0);
  ops.ShowScriptView(1);
  EXPECT_EQ(ops.IsScriptViewVisible(), 1);
  ops.SetScriptViewMode(1, 2, u"about");
  std::u16string comment;
  ASSERT_EQ(ops.GetScriptComment(&comment), 1);
  EXPECT_EQ(comment, u"about");
  ops.SetScriptViewTitle(u"Edge Script");
  EXPECT_EQ(bar.windowTitle(), "Edge Script");
  ops.ShowScriptView(0);
  EXPECT_FALSE(bar.isVisible());
}

TEST_F(ScriptViewBarTest, TheTextSizeStopsAtItsLimitsAndAHeldButtonRepeats) {
  EXPECT_EQ(bar.textSize(), 12);
  while (bar.textSize() < kScriptTextSizeMax) bar.StepTextSize(1);
  bar.largerButton()->click();
  EXPECT_EQ(bar.textSize(), kScriptTextSizeMax);
  while (bar.textSize() > kScriptTextSizeMin) bar.StepTextSize(-1);
  bar.smallerButton()->click();
  EXPECT_EQ(bar.textSize(), kScriptTextSizeMin);

  // Held down, "+" steps once each time the repeat timer fires while the bar shows.
  bar.show();
  bar.largerButton()->setDown(true);
  bar.OnRepeatTimer();
  bar.OnRepeatTimer();
  EXPECT_EQ(bar.textSize(), kScriptTextSizeMin + 2);
  bar.largerButton()->setDown(false);
  bar.OnRepeatTimer();
  EXPECT_EQ(bar.textSize(), kScriptTextSizeMin + 2);
}

// Rows of plain text ("Step n"); the rows listed in rules are rule rows.
ScriptPrintRowSource TextRows(std::set<int32_t> rules = {}) {
  return [rules](int32_t row, int32_t* kind, MfsNode** text) {
    *text = nullptr;
    *kind = rules.count(row) ? kScriptRowBlankBeforeSteps : kScriptRowPlain;
    if (*kind != kScriptRowPlain) return 1;
    const std::u16string words = u"Step " + QString::number(row).toStdU16String();
    MfsNode* line = NewMfsNode(kMfsRow, nullptr, 0);
    NewTextNode(line, words.data(), int32_t(words.size()));
    *text = line;
    return 1;
  };
}

class ScriptPrintTest : public ::testing::Test {
 protected:
  // A PDF page of width by height points at 72 dots per inch (one point a pixel) without margins.
  std::unique_ptr<QPdfWriter> Writer(double width, double height) {
    auto writer = std::make_unique<QPdfWriter>(dir_.filePath("script.pdf"));
    writer->setResolution(72);
    writer->setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
    writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    return writer;
  }
  int PdfPages() const {
    QFile file(dir_.filePath("script.pdf"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return int(QString::fromLatin1(file.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
  }
  QTemporaryDir dir_;
};

TEST_F(ScriptPrintTest, PagesRepeatTheTitleSmallerAndGoOnWhereTheLastRowDidNotFit) {
  const ScriptPrintTexts texts{"Edge Script", "Two points and the segment between them.", 60};
  std::vector<ScriptPageLayout> pages;
  {
    auto writer = Writer(300, 400);
    EXPECT_GE(PrintScriptPages(writer.get(), texts, TextRows({3}), &pages), 2);
  }
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(PdfPages(), int(pages.size()));

  const ScriptPrintItem& title1 = pages[0].items.front();
  EXPECT_EQ(title1.kind, ScriptPrintItem::kTitle);
  EXPECT_EQ(title1.pixelSize, 12);
  EXPECT_TRUE(title1.bold);
  EXPECT_EQ(title1.rect.top(), 72) << "one inch down";
  EXPECT_EQ(pages[0].items[1].kind, ScriptPrintItem::kComment);
  const ScriptPrintItem& title2 = pages[1].items.front();
  EXPECT_EQ(title2.kind, ScriptPrintItem::kTitle);
  EXPECT_EQ(title2.pixelSize, 10);
  EXPECT_TRUE(title2.bold);
  for (const ScriptPrintItem& item : pages[1].items) EXPECT_NE(item.kind, ScriptPrintItem::kComment);

  // Every text row prints once, in order; a page ends at the row that would cross the bottom margin.
  std::vector<int32_t> printed;
  for (const ScriptPageLayout& page : pages) {
    int lastBottom = 0;
    for (const ScriptPrintItem& item : page.items) {
      if (item.kind != ScriptPrintItem::kRow) continue;
      printed.push_back(item.row);
      lastBottom = item.rect.bottom() + 1;
      EXPECT_LE(lastBottom, 400 - 72);
    }
    if (&page != &pages.back()) {
      const int rowHeight = pages[0].items.back().rect.height();
      EXPECT_GT(lastBottom + rowHeight, 400 - 72) << "the next row did not fit";
      EXPECT_EQ(page.nextRow, printed.back() + 1);
    }
  }
  std::vector<int32_t> expected;
  for (int32_t row = 1; row <= 60; ++row)
    if (row != 3) expected.push_back(row);
  EXPECT_EQ(printed, expected);
}

TEST_F(ScriptPrintTest, ARowTallerThanAnEmptyPagePrintsOnceClipped) {
  // One inch of margin on a page 160 points high leaves less room than a row takes.
  const ScriptPrintTexts texts{QString(), QString(), 2};
  std::vector<ScriptPageLayout> pages;
  {
    auto writer = Writer(300, 160);
    EXPECT_EQ(PrintScriptPages(writer.get(), texts, TextRows(), &pages), 2);
  }
  ASSERT_EQ(pages.size(), 2u);
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(pages[size_t(page)].items.size(), 1u);
    EXPECT_EQ(pages[size_t(page)].items[0].row, page + 1);
  }
  EXPECT_FALSE(pages[1].more);
  EXPECT_EQ(PdfPages(), 2);
}

}  // namespace script_view_test
}  // namespace vmrtest
