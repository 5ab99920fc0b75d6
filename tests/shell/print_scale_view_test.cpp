// The print scale in File > Print Preview: a sketch wider than the page shows two pages side by side, and
// the scale typed in the preview's bar lays it out again (one page at 50 %); the field keeps the scale
// within 1 to 5000 %, Fit To Page keeps a whole percentage, and Print Large Plots is only offered when it
// changes what prints.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>

#include <cmath>

#include "shell/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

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
      WaitUntil([&] { return preview->pageCount() == 1; });
      afterFit = scale->text();
      fitted = view()->printSettings().percent;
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
  EXPECT_EQ(view()->printSettings().fitToPage, 1);
}

}  // namespace
}  // namespace vmrtest
