// The Parametric Color dialogs: where a preview bar puts its columns and what it draws, the range labels
// following the typed domain, a click on a preview choosing its repetition, Color and Grayscale repainting
// the previews, and the record after the user's changes.
#include "dialogs/commands/colour_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "calc/parametric_colour.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_frame.h"
#include "foundation/field_descriptor.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace colour_dialogs_test {

namespace C = ColourControl;
// Checks the preview bar's arithmetic and painting directly, then the dialogs that use it through
// a four-field record: colour model, repetition, and the two ends of the domain. The bar tests
// need no dialog; they compare the painted pixels with the colours SpectrumColorForValue gives.
// The dialog tests click and type in the controls, then read the labels, the buttons and the
// record. This pointer lets the frame's MainWindow hook reach the fixture's widget, so it is set
// only while a fixture lives.
QWidget* gMain = nullptr;

TEST(ColourPreviewBar, ColumnsSpreadTheValuesAndANarrowBarHasNone) {
  struct Case {
    int width;
    bool columns;
    double step;
    int zero, one;
  };
  // The inside of the bar, width less 2 for the frame, spans 2.8 starting at -0.9. For 282 that is
  // 2.8 / 280 = 0.01 a column, with 0 at column 1 + 90 = 91 and 1 at column 1 + 190 = 191. At
  // width 3 the single inner column takes the whole 2.8, and the markers round to columns 1 and 2.
  const Case cases[] = {{282, true, 0.01, 91, 191}, {142, true, 0.02, 46, 96}, {3, true, 2.8, 1, 2},
                        {2, false, 0, 0, 0},        {1, false, 0, 0, 0},       {0, false, 0, 0, 0}};
  for (const Case& c : cases) {
    const PreviewBarLayout layout = LayOutPreviewBar(c.width);
    EXPECT_EQ(layout.columns, c.columns) << c.width;
    // Without columns the other members of the layout are not checked.
    if (!c.columns) continue;
    EXPECT_DOUBLE_EQ(layout.step, c.step) << c.width;
    EXPECT_EQ(layout.zeroColumn, c.zero) << c.width;
    EXPECT_EQ(layout.oneColumn, c.one) << c.width;
  }
}

// The expected colour comes from the domain 0 to 1. The packed value holds red in its lowest byte,
// then green, then blue.
QColor ColourOf(double value, uint32_t mode, bool spectrum) {
  uint32_t rgb = 0;
  SpectrumColorForValue(0, 1, value, mode, spectrum ? 1 : 0, &rgb);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

QImage Drawn(QSize size, uint32_t mode, bool spectrum) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // White shows through wherever the preview draws nothing, so a missed column or frame pixel
  // fails the comparison.
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawColourPreview(&painter, size, mode, spectrum);
  return image;
}

TEST(ColourPreviewBar, DrawsEachColumnInTheColourOfItsValueWithBlackMarkersAndFrame) {
  for (uint32_t mode : {kColourScaleClamp, kColourScaleWrap, kColourScaleBounce}) {
    for (bool spectrum : {true, false}) {
      const QImage image = Drawn({282, 20}, mode, spectrum);
      // With a step of 0.01 from -0.9 at column 1, column 141 stands for -0.9 + 1.40 = 0.5 and
      // column 240 for -0.9 + 2.39 = 1.49. The samples thus lie below, inside and above the
      // domain, where the repetition modes matter.
      EXPECT_EQ(image.pixelColor(1, 10), ColourOf(-0.9, mode, spectrum)) << mode << spectrum;
      EXPECT_EQ(image.pixelColor(141, 10), ColourOf(0.5, mode, spectrum)) << mode << spectrum;
      EXPECT_EQ(image.pixelColor(240, 10), ColourOf(1.49, mode, spectrum)) << mode << spectrum;
      // The first two points are the markers for 0 and 1; the others are two opposite corners and
      // a point on the top edge.
      for (QPoint black : {QPoint(91, 10), QPoint(191, 10), QPoint(0, 0), QPoint(281, 19), QPoint(140, 0)})
        EXPECT_EQ(image.pixelColor(black), QColor(Qt::black)) << black.x() << "," << black.y();
    }
  }
  // Two pixels wide: the frame covers it all.
  const QImage narrow = Drawn({2, 20}, kColourScaleBounce, true);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(narrow.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}

class ColourDialogsTest : public ::testing::Test {
 protected:
  // The record starts with the first model, bidirectional repetition (2) and the domain 0 to 1.
  // The lower end stays at the zero its empty braces give it.
  ColourDialogsTest() {
    gMain = &main_;
    record_[0] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 1, 0};
    record_[1] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 2, 0};
    record_[1].value.integer = 2;
    record_[2] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
    record_[3] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
    record_[3].value.real = 1;
  }
  // The remembered places outlive a dialog, so the copies taken when the fixture was built are put
  // back for the next test.
  ~ColourDialogsTest() override {
    OneValueColourPlace() = onePlace_;
    ThreeValueColourPlace() = threePlace_;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    // The lambda captures nothing and reads gMain when it is called, so it can be installed before
    // the constructor body sets the pointer.
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  static QString Text(const QWidget* dialog, int id) {
    auto* label = qobject_cast<QLabel*>(FindControl(dialog, id));
    // A missing label gives a text that no expected value matches, so the test fails with a
    // readable message instead of following a null pointer.
    return label ? label->text() : QStringLiteral("(none)");
  }
  static bool Checked(const QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, id));
    return button && button->isChecked();
  }

  RecordingHost host_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  RememberedPlace onePlace_ = OneValueColourPlace();
  RememberedPlace threePlace_ = ThreeValueColourPlace();
  FieldDescriptor record_[4] = {};
};

TEST_F(ColourDialogsTest, TheRangeLabelsCopyTheDomainAsItIsTyped) {
  CUniColorizeDlg dialog(record_);
  for (int id : {C::kNoRepeatFrom, C::kOneWayFrom, C::kBidirectionalFrom}) EXPECT_EQ(Text(&dialog, id), "0.0");
  for (int id : {C::kNoRepeatTo, C::kOneWayTo, C::kBidirectionalTo}) EXPECT_EQ(Text(&dialog, id), "1.0");
  auto* from = dynamic_cast<SmartEdit*>(FindControl(&dialog, C::kFromEdit));
  ASSERT_NE(from, nullptr);
  from->selectAll();
  QTest::keyClicks(from, "2.5");
  // The labels are compared with the edit's own text, since they copy what is typed.
  for (int id : {C::kNoRepeatFrom, C::kOneWayFrom, C::kBidirectionalFrom}) EXPECT_EQ(Text(&dialog, id), from->text());
  for (int id : {C::kNoRepeatTo, C::kOneWayTo, C::kBidirectionalTo}) EXPECT_EQ(Text(&dialog, id), "1.0");
  // Typing is checked through the labels; the numbers in the record are checked only after this
  // save.
  EXPECT_TRUE(dialog.SaveAndApply(true));
  EXPECT_DOUBLE_EQ(record_[2].value.real, 2.5);
  EXPECT_DOUBLE_EQ(record_[3].value.real, 1);
}

TEST_F(ColourDialogsTest, AClickOnAPreviewChoosesItsRepetitionAndTheModelRepaintsThePreviews) {
  CUniColorizeDlg dialog(record_);
  EXPECT_TRUE(Checked(&dialog, C::kBidirectional));
  EXPECT_TRUE(Checked(&dialog, C::kFirstModel));
  const struct {
    int preview, radio, value;
  } cases[] = {{C::kNoRepeatPreview, C::kNoRepeat, 0},
               {C::kOneWayPreview, C::kOneWay, 1},
               {C::kBidirectionalPreview, C::kBidirectional, 2}};
  // The record starts at 2 and the cases run 0, 1, 2, so each click really changes the choice.
  for (const auto& c : cases) {
    Click(&dialog, c.preview);
    EXPECT_TRUE(Checked(&dialog, c.radio)) << c.preview;
    EXPECT_EQ(record_[1].value.integer, c.value) << "saved at once: " << c.preview;
  }
  auto* bar = dynamic_cast<ColourPreviewBar*>(FindControl(&dialog, C::kOneWayPreview));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->spectrum());
  // The bar reports its state directly, so this needs no painting. The record follows the click
  // without a call to SaveAndApply.
  Click(&dialog, C::kSecondModel);
  EXPECT_FALSE(bar->spectrum()) << "Grayscale repaints the previews in grey";
  EXPECT_EQ(record_[0].value.integer, 1);
  Click(&dialog, C::kFirstModel);
  EXPECT_TRUE(bar->spectrum());
}

TEST_F(ColourDialogsTest, AnUnfinishedNumberStaysQuietWhileRadiosAreClicked) {
  CTriColorizeDlg dialog(record_);
  EXPECT_EQ(FindControl(&dialog, C::kOneWayPreview), nullptr) << "three values have no previews";
  auto* to = dynamic_cast<SmartEdit*>(FindControl(&dialog, C::kToEdit));
  ASSERT_NE(to, nullptr);
  to->selectAll();
  // The text ends in an operator, so it is not yet a number. The radio clicks that follow must
  // still save their own fields.
  QTest::keyClicks(to, "3*");
  Click(&dialog, C::kOneWay);
  Click(&dialog, C::kSecondModel);
  // The recording host collects the messages a dialog puts up, so an empty list means the user was
  // not interrupted.
  EXPECT_TRUE(host_.dialogs.empty()) << "no word about the unfinished number";
  // These started at 0 and 2, so both values of 1 come from the clicks.
  EXPECT_EQ(record_[0].value.integer, 1);
  EXPECT_EQ(record_[1].value.integer, 1);
}

}  // namespace colour_dialogs_test
}  // namespace vmrtest
