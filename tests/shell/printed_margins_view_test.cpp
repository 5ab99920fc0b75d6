// A graph lesson printed as a user prints it: Graph > Show Grid fills the window with a coordinate system
// and its grid, File > Print… writes it to a PDF file, and the pages read back (rendered to pixels, their
// words with their boxes) keep every mark a quarter inch inside the printer's printable area, every tick
// number whole. Fit To Page in Print Preview then prints the whole sketch on one page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <vector>

#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace printed_margins_view_test {

constexpr int kDpi = 72;  // the pages are read back at one pixel a point

// A word of a page and its box, in points from the paper's top-left corner.
struct Word {
  QString text;
  QRectF box;
};

struct Page {
  QImage pixels;
  std::vector<Word> words;
};

// The pages of a PDF file rendered at kDpi and their words; empty when the tools are missing.
std::vector<Page> ReadBack(const QString& pdf, const QString& folder) {
  std::vector<Page> pages;
  QProcess render;
  render.start("pdftoppm", {"-r", QString::number(kDpi), "-png", pdf, folder + "/page"});
  if (!render.waitForFinished(60000) || render.exitCode() != 0) return pages;
  QDir dir(folder);
  for (const QString& name : dir.entryList({"page*.png"}, QDir::Files, QDir::Name))
    pages.push_back(Page{QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32), {}});
  QProcess text;
  text.start("pdftotext", {"-bbox", pdf, folder + "/words.html"});
  if (!text.waitForFinished(60000) || text.exitCode() != 0) return {};
  QFile file(folder + "/words.html");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString html = QString::fromUtf8(file.readAll());
  const QRegularExpression word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  const QStringList bodies = html.split("<page ", Qt::SkipEmptyParts);
  int index = -1;
  for (const QString& body : bodies) {
    if (!body.startsWith("width")) continue;
    if (++index >= int(pages.size())) break;
    for (auto m = word.globalMatch(body); m.hasNext();) {
      const auto found = m.next();
      pages[index].words.push_back(
          Word{found.captured(5), QRectF(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                                         QPointF(found.captured(3).toDouble(), found.captured(4).toDouble()))});
    }
  }
  return pages;
}

// The smallest rectangle that holds every pixel away from white.
QRect Ink(const QImage& image) {
  QRect inked;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qGray(row[x]) < 0xF0) inked |= QRect(x, y, 1, 1);
  }
  return inked;
}

class PrintedMarginsTest : public ProgramTest {
 protected:
  // File > Print… answered with the PDF printer and the file's name, as a user answers it.
  bool PrintToPdf(const QString& pdf) {
    QFile::remove(pdf);
    bool printed = false;
    WhenModalShows("QDialog", [&](QWidget* widget) {
      auto* dialog = static_cast<QDialog*>(widget);
      if (!dialog->inherits("QPrintDialog")) {
        dialog->reject();
        return;
      }
      for (QComboBox* printers : dialog->findChildren<QComboBox*>()) {
        const int pdfEntry = printers->findText("PDF", Qt::MatchContains);
        if (pdfEntry >= 0) printers->setCurrentIndex(pdfEntry);
      }
      if (auto* name = dialog->findChild<QLineEdit*>("filename")) name->setText(pdf);
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
      if (!print) {
        dialog->reject();
        return;
      }
      QTest::mouseClick(print, Qt::LeftButton);
      printed = true;
    });
    return ChooseMenuItem("File", "Print…") &&
           WaitUntil([&] { return printed && !QApplication::activeModalWidget() && QFile(pdf).size() > 0; }, 15000);
  }

  // The printer's printable area on the paper and the quarter-inch margin kept inside it, in points.
  QRectF Inside() const {
    QPrinter* printer = view()->document()->printer();
    const QPageLayout layout = printer->pageLayout();
    const QRectF paint = layout.paintRect(QPageLayout::Point);
    return paint.adjusted(18, 18, -18, -18);
  }

  // Every page's ink and words lie inside the margin; answers the tick numbers printed.
  QStringList ExpectInsideTheMargin(const std::vector<Page>& pages) {
    const QRectF inside = Inside();
    // Half a pixel of antialiasing either side.
    const QRectF allowed = inside.adjusted(-1, -1, 1, 1);
    QStringList numbers;
    for (size_t index = 0; index < pages.size(); ++index) {
      const QRect ink = Ink(pages[index].pixels);
      EXPECT_FALSE(ink.isEmpty()) << "page " << index + 1;
      EXPECT_TRUE(allowed.contains(QRectF(ink)))
          << "page " << index + 1 << " inked from (" << ink.left() << ", " << ink.top() << ") to (" << ink.right()
          << ", " << ink.bottom() << "), the margin from (" << inside.left() << ", " << inside.top() << ") to ("
          << inside.right() << ", " << inside.bottom() << ")";
      for (const Word& word : pages[index].words) {
        bool isNumber = false;
        QString(word.text).replace(QChar(0x2212), '-').toInt(&isNumber);
        if (!isNumber) continue;
        numbers << QString(word.text).replace(QChar(0x2212), '-');
        EXPECT_TRUE(allowed.contains(word.box))
            << "tick number " << word.text.toStdString() << " on page " << index + 1 << " is cut";
      }
    }
    return numbers;
  }
};

TEST_F(PrintedMarginsTest, TheGraphLessonPrintsInsideTheMarginWithEveryTickNumberWholeAndFitsOnePage) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
    GTEST_SKIP() << "pdftoppm and pdftotext (poppler-utils) read the pages back";
  // A window wider than a portrait page: the lesson prints on two pages at its screen size.
  frame()->showNormal();
  frame()->resize(1200, 900);
  ASSERT_TRUE(WaitUntil([&] { return viewport()->width() > 900; }));
  ASSERT_TRUE(ChooseMenuItem("Graph", "Show Grid"));
  ASSERT_TRUE(RunLoopUntil([&] { return !Objects().empty() && RectIsEmpty(page()->dirtyRect); }));
  // Two points near the window's sides: the lesson is wider than a portrait page.
  const size_t made = Objects().size();
  ClickPaletteButton(kPointButton);
  ClickSketch({30, 80});
  ClickSketch({viewport()->width() - 30, 90});
  ASSERT_EQ(Objects().size(), made + 2);
  view()->document()->printer()->setPageOrientation(QPageLayout::Portrait);

  const QString folder = QString::fromStdString(home_.PathOf("printed"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString pdf = folder + "/Graph.pdf";
  ASSERT_TRUE(PrintToPdf(pdf));
  std::vector<Page> pages = ReadBack(pdf, folder);
  ASSERT_EQ(pages.size(), 2u);
  const QStringList numbers = ExpectInsideTheMargin(pages);
  EXPECT_TRUE(numbers.contains("10")) << numbers.join(' ').toStdString();

  // Print Preview's Fit To Page, clicked; the preview then shows one page.
  int previewPages = 0;
  bool fitted = false;
  WhenModalShows("QPrintPreviewDialog", [&](QWidget* dialog) {
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    auto* fit = dialog->findChild<QPushButton*>("fitToPage");
    if (preview && fit && fit->isVisible()) {
      QTest::mouseClick(fit, Qt::LeftButton);
      fitted = WaitUntil([&] { return preview->pageCount() == 1; });
      previewPages = preview->pageCount();
    }
    static_cast<QDialog*>(dialog)->reject();
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Print Preview"));
  ASSERT_TRUE(WaitUntil([&] { return !QApplication::activeModalWidget(); }, 15000));
  EXPECT_TRUE(fitted) << previewPages << " pages";

  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(PrintToPdf(pdf));
  pages = ReadBack(pdf, folder);
  ASSERT_EQ(pages.size(), 1u);
  const QStringList fittedNumbers = ExpectInsideTheMargin(pages);
  EXPECT_TRUE(fittedNumbers.contains("10")) << fittedNumbers.join(' ').toStdString();
}

}  // namespace printed_margins_view_test
}  // namespace vmrtest
