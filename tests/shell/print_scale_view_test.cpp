// The print scale in File > Print Preview: a sketch wider than the page shows two pages side by side, and
// the scale typed in the preview's bar lays it out again (one page at 50 %); the field keeps the scale
// within 1 to 5000 %, Fit To Page keeps a whole percentage, a plot larger than the window prints kept to
// the window unless Print Large Plots is checked, which is only offered when it changes what prints.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <string>

#include "calc/expression.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fixture_plots.h"

namespace vmrtest {
namespace print_scale_view_test {

class PrintScaleViewTest : public ProgramTest {
 protected:
  // Replaces the field's text by typing, one key at a time.
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  static bool Shows(QPrintPreviewWidget* preview, int pages, QPrintPreviewWidget::ViewMode mode) {
    return preview->pageCount() == pages && preview->viewMode() == mode;
  }
  // File > Print Preview; look sees the preview once it is up, then the preview is closed. False when the
  // preview did not come up with its bar.
  bool Preview(const std::function<void(QPrintPreviewWidget* preview, QLineEdit* scale, QCheckBox* large)>& look) {
    bool seen = false, done = false;
    WhenModalShows("QPrintPreviewDialog", [&](QWidget* dialog) {
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      auto* scale = dialog->findChild<QLineEdit*>("printScale");
      auto* large = dialog->findChild<QCheckBox*>("printLargePlots");
      if (preview && scale && large) {
        seen = true;
        look(preview, scale, large);
      }
      static_cast<QDialog*>(dialog)->reject();
      done = true;
    });
    return ChooseMenuItem("File", "Print Preview") && WaitUntil([&] { return done; }) && seen;
  }
};

TEST_F(PrintScaleViewTest, ThePreviewShowsTwoPagesSideBySideAndOneOnceTheScaleIsHalved) {
  // Two points about one and a half portrait pages apart.
  ClickPaletteButton(kPointButton);
  ClickSketch({20, 100});
  ClickSketch({880, 120});
  ASSERT_EQ(Objects().size(), 2u);

  bool twoFacing = false, oneAtHalf = false, largeOffered = true, done = false;
  QString afterZero, afterTooLarge, afterFit;
  double fitted = 0;
  int pagesFitted = 0;
  WhenModalShows("QPrintPreviewDialog", [&](QWidget* dialog) {
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    auto* scale = dialog->findChild<QLineEdit*>("printScale");
    auto* fit = dialog->findChild<QPushButton*>("fitToPage");
    auto* large = dialog->findChild<QCheckBox*>("printLargePlots");
    if (preview && scale && fit && large) {
      twoFacing = WaitUntil([&] { return Shows(preview, 2, QPrintPreviewWidget::FacingPagesView); });
      largeOffered = large->isEnabled();
      Type(scale, "50");
      oneAtHalf = WaitUntil([&] { return Shows(preview, 1, QPrintPreviewWidget::SinglePageView); });
      Type(scale, "0");
      afterZero = scale->text();
      Type(scale, "6000");
      afterTooLarge = scale->text();
      QTest::mouseClick(fit, Qt::LeftButton);
      EXPECT_TRUE(WaitUntil([&] { return preview->pageCount() == 1; })) << "fitted to one page";
      afterFit = scale->text();
      fitted = page()->printSettings.percent;
      pagesFitted = preview->pageCount();
    }
    static_cast<QDialog*>(dialog)->reject();
    done = true;
  });
  ASSERT_TRUE(ChooseMenuItem("File", "Print Preview"));
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_TRUE(twoFacing) << "at 100 % the sketch runs over two pages, shown side by side";
  EXPECT_TRUE(oneAtHalf) << "at 50 % it fits one page";
  EXPECT_EQ(afterZero, "100");
  EXPECT_EQ(afterTooLarge, "5000");
  EXPECT_FALSE(largeOffered) << "points alone print the same under both layouts";
  // Fitted to the page: one page, a whole percentage below 100, shown in the field.
  EXPECT_EQ(pagesFitted, 1);
  EXPECT_EQ(fitted, std::trunc(fitted));
  EXPECT_GT(fitted, 0);
  EXPECT_LT(fitted, 100);
  EXPECT_EQ(afterFit, QString::number(int(fitted)));
  EXPECT_EQ(page()->printSettings.fitToPage, 1);
}

TEST_F(PrintScaleViewTest, TheScaleSetInThePreviewStaysWithThePageAndComesBackWhenThePreviewOpensAgain) {
  ClickPaletteButton(kPointButton);
  ClickSketch({20, 100});
  ClickSketch({880, 120});
  ASSERT_EQ(Objects().size(), 2u);
  EXPECT_EQ(page()->printSettings.percent, 100) << "a new page prints at its screen size";

  // First preview: 50 % typed into the field.
  bool twoFirst = false, halved = false;
  ASSERT_TRUE(Preview([&](QPrintPreviewWidget* preview, QLineEdit* scale, QCheckBox*) {
    twoFirst = WaitUntil([&] { return Shows(preview, 2, QPrintPreviewWidget::FacingPagesView); });
    Type(scale, "50");
    halved = WaitUntil([&] { return Shows(preview, 1, QPrintPreviewWidget::SinglePageView); });
  }));
  EXPECT_TRUE(twoFirst) << "at 100 % the sketch runs over two pages";
  ASSERT_TRUE(halved);
  EXPECT_EQ(page()->printSettings.percent, 50);
  EXPECT_EQ(page()->printSettings.fitToPage, 0);

  // Second preview: it comes up at the page's 50 %, one page, without anything typed.
  QString shown;
  bool onePage = false;
  ASSERT_TRUE(Preview([&](QPrintPreviewWidget* preview, QLineEdit* scale, QCheckBox*) {
    onePage = WaitUntil([&] { return Shows(preview, 1, QPrintPreviewWidget::SinglePageView); });
    shown = scale->text();
  }));
  EXPECT_EQ(shown, "50");
  EXPECT_TRUE(onePage) << "the pages are laid out at the page's own scale";
}

// A parabola over the window at the default scale reaches far above the window: a new page prints only
// what the window holds of it, on the pages the window needs, and Print Large Plots prints it whole.
TEST_F(PrintScaleViewTest, ANewPagePrintsALargePlotKeptToTheWindowAndCheckingPrintLargePlotsPrintsItWhole) {
  // y = x^2 over [-10, 10] at the default 37.8 pixels a unit, the origin in the window's middle.
  const std::string path = home_.PathOf("parabola.vmr");
  WriteOnePageDocument(path, [] {
    const PlottedFunction made = MakeFunctionPlot(
        {400, 300}, 37.795, {EditToken::kVariable, EditToken::kPower, EditToken::kDigit0 + 2}, -10, 10);
    ASSERT_NE(made.plot, nullptr);
    ASSERT_TRUE(made.plot->defined);
  });
  ASSERT_NE(OpenDocumentFile(QString::fromStdString(path)), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));

  bool offered = false, checkedFirst = true;
  int kept = 0, whole = 0;
  ASSERT_TRUE(Preview([&](QPrintPreviewWidget* preview, QLineEdit*, QCheckBox* large) {
    WaitUntil([&] { return preview->pageCount() >= 1; });
    kept = preview->pageCount();
    offered = large->isEnabled();
    checkedFirst = large->isChecked();
    QTest::mouseClick(large, Qt::LeftButton, {}, QPoint(4, large->height() / 2));
    WaitUntil([&] { return preview->pageCount() > kept; });
    whole = preview->pageCount();
  }));
  EXPECT_TRUE(offered) << "the plot prints differently under the two layouts";
  EXPECT_FALSE(checkedFirst) << "a new page keeps large plots to the window";
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, 2) << "the window's part of the plot fills no more pages than the window";
  EXPECT_GT(whole, kept) << "checked, the plot prints whole";
  EXPECT_EQ(page()->printSettings.layoutOption, 0);

  // Opened again, the preview shows the page's choice and lays the pages out by it.
  bool checkedAgain = false, sameCount = false;
  ASSERT_TRUE(Preview([&](QPrintPreviewWidget* preview, QLineEdit*, QCheckBox* large) {
    checkedAgain = large->isChecked();
    sameCount = WaitUntil([&] { return preview->pageCount() == whole; });
  }));
  EXPECT_TRUE(checkedAgain);
  EXPECT_TRUE(sameCount);
}

// Return in the scale field applies the scale typed, as Tab does: the field keeps it and the preview lays
// the sketch out at that scale.
TEST_F(PrintScaleViewTest, ReturnInTheScaleFieldAppliesTheTypedScale) {
  ClickPaletteButton(kPointButton);
  ClickSketch({20, 100});
  ClickSketch({880, 120});
  QString afterReturn;
  bool oneAtHalf = false;
  ASSERT_TRUE(Preview([&](QPrintPreviewWidget* preview, QLineEdit* scale, QCheckBox*) {
    ASSERT_TRUE(WaitUntil([&] { return preview->pageCount() == 2; }));
    Type(scale, "50");
    QTest::keyClick(scale, Qt::Key_Return);
    oneAtHalf = WaitUntil([&] { return Shows(preview, 1, QPrintPreviewWidget::SinglePageView); });
    afterReturn = scale->text();
  }));
  EXPECT_EQ(afterReturn, "50");
  EXPECT_TRUE(oneAtHalf);
  EXPECT_EQ(page()->printSettings.percent, 50);
  EXPECT_EQ(page()->printSettings.fitToPage, 0);
}

}  // namespace print_scale_view_test
}  // namespace vmrtest
