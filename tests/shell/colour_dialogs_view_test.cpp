// Display › Color › Parametric… in the running program: a segment and its length selected open the
// one-value dialog; a domain typed and OK give a coloured copy of the segment drawn in the colour of the
// length; equal domain ends make nothing; three values selected open the three-value dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

#include "calc/parametric_colour.h"
#include "dialogs/commands/colour_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace colour_dialogs_view_test {

namespace C = ColourControl;
// Window pixels: the segment's ends, a point off it, and a place of nothing.
constexpr QPoint kP{150, 300}, kQ{450, 300}, kR{300, 160}, kEmpty{40, 40};

class ColourDialogsViewTest : public ProgramTest {
 protected:
  ~ColourDialogsViewTest() override {
    OneValueColourPlace() = onePlace_;
    ThreeValueColourPlace() = threePlace_;
  }
  static QPoint Middle(QPoint a, QPoint b) { return (a + b) / 2; }
  QPoint CentreOf(const GObj* object) const {
    const Rect16 box = object->bounds;
    return view()->SketchPointToClient({int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)});
  }
  // The segment PQ and its length measured; the length.
  GObj* MakeMeasuredSegment() {
    ClickPaletteButton(kStraightObjectsButton);
    ClickSketch(kP);
    ClickSketch(kQ);
    SelectOnly({Middle(kP, kQ)});
    EXPECT_TRUE(ChooseOnceEnabled("Measure", "Length"));
    GObj* length = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (length = One(Method::kMeasureLength)) != nullptr; }));
    return length;
  }
  GObj* One(ConstraintIndex method) const {
    const std::vector<GObj*> made = Made(method);
    return made.size() == 1 ? made.front() : nullptr;
  }
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint p : at) ClickSketch(p, p == *at.begin() ? Qt::NoModifier : Qt::ShiftModifier);
  }
  static void Click(QWidget* dialog, int id) {
    QWidget* control = FindControl(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(5, control->height() / 2));
  }
  static void TypeInto(QWidget* dialog, int id, const QString& text) {
    QWidget* edit = FindControl(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  // Opens Display › Color › Parametric… and answers the dialog of the class with the domain, Don't Repeat
  // and the first model; whether that dialog showed.
  template <typename Dialog>
  bool ColourBy(const QString& from, const QString& to) {
    bool shown = false;
    WhenModalShows("QDialog", [&](QWidget* modal) {
      auto* dialog = dynamic_cast<Dialog*>(modal);
      shown = dialog != nullptr;
      if (!dialog) {
        Click(modal, kIdCancel);
        return;
      }
      Click(dialog, C::kFirstModel);
      Click(dialog, C::kNoRepeat);
      TypeInto(dialog, C::kFromEdit, from);
      TypeInto(dialog, C::kToEdit, to);
      Click(dialog, kIdOk);
    });
    EXPECT_TRUE(ChooseMenuItem({"Display", "Color", "Parametric"}));
    return shown;
  }

  RememberedPlace onePlace_ = OneValueColourPlace();
  RememberedPlace threePlace_ = ThreeValueColourPlace();
};

TEST_F(ColourDialogsViewTest, ASegmentColouredByItsLengthIsDrawnInTheColourOfTheValue) {
  GObj* length = MakeMeasuredSegment();
  ASSERT_NE(length, nullptr);
  SelectOnly({Middle(kP, kQ), CentreOf(length)});
  ASSERT_TRUE(ColourBy<CUniColorizeDlg>("0", "10"));
  GObj* coloured = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (coloured = One(Method::kParametricColour)) != nullptr; }));
  double value = 0;
  ASSERT_TRUE(GObjClassOf(length->classIndex).ObjectValue(length, &value));
  uint32_t rgb = 0;
  SpectrumColorForValue(0, 10, value, kColourScaleClamp, 1, &rgb);
  EXPECT_EQ(coloured->colour & 0xFFFFFF, rgb & 0xFFFFFF);
  const QColor expected(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
  ClickSketch(kEmpty);
  // The thin line is blended with the paper: its hue is the value's.
  auto near = [](QColor a, QColor b) { return a.hsvSaturation() > 40 && std::abs(a.hsvHue() - b.hsvHue()) <= 6; };
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shown = Shown();
    const QPoint middle = Middle(kP, kQ) + QPoint(20, 0);
    for (int dy = -2; dy <= 2; ++dy)
      if (near(shown.pixelColor(middle + QPoint(0, dy)), expected)) return true;
    return false;
  })) << "the copy shows in the colour of the length";
}

TEST_F(ColourDialogsViewTest, EqualDomainEndsMakeNothing) {
  GObj* length = MakeMeasuredSegment();
  ASSERT_NE(length, nullptr);
  SelectOnly({Middle(kP, kQ), CentreOf(length)});
  const size_t before = Objects().size();
  ASSERT_TRUE(ColourBy<CUniColorizeDlg>("5", "5"));
  QTest::qWait(0);
  EXPECT_TRUE(Made(Method::kParametricColour).empty());
  EXPECT_EQ(Objects().size(), before);
}

TEST_F(ColourDialogsViewTest, ThreeValuesOpenTheRedGreenBlueDialog) {
  GObj* length = MakeMeasuredSegment();
  ASSERT_NE(length, nullptr);
  ClickPaletteButton(kPointButton);
  ClickSketch(kR);
  SelectOnly({kP, kR});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  SelectOnly({kQ, kR});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  std::vector<GObj*> distances;
  ASSERT_TRUE(WaitUntil([&] { return (distances = Made(Method::kMeasureDistance)).size() == 2; }));
  // The three values taken by a marquee around them, then the segment.
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty + QPoint(0, 80));
  const QPoint from{2, 2}, to{260, 100};
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 5; ++step) MoveTo(from + (to - from) * step / 5);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
  ClickSketch(Middle(kP, kQ), Qt::ShiftModifier);
  bool rgb = false;
  int selected = 0;
  for (GObj* o = page()->selectionHead; o; o = o->nextSelected) ++selected;
  EXPECT_EQ(selected, 4);
  WhenModalShows("QDialog", [&](QWidget* modal) {
    auto* radio = qobject_cast<QAbstractButton*>(FindControl(modal, C::kFirstModel));
    rgb = dynamic_cast<CTriColorizeDlg*>(modal) && radio && radio->text() == "&Red, Green, Blue";
    Click(modal, C::kFirstModel);
    TypeInto(modal, C::kFromEdit, "0");
    TypeInto(modal, C::kToEdit, "20");
    Click(modal, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Display", "Color", "Parametric"}));
  EXPECT_TRUE(rgb) << "three values open the \"Red, Green, Blue\" dialog";
  EXPECT_TRUE(WaitUntil([&] { return One(Method::kParametricColour) != nullptr; }));
}

// A segment that shows its label gives its coloured copy a label shown too, made from the segment's (k gives
// k'), not a placeholder number.
TEST_F(ColourDialogsViewTest, AColouredCopyOfALabelledSegmentShowsTheSegmentsLabelPrimed) {
  GObj* length = MakeMeasuredSegment();
  ASSERT_NE(length, nullptr);
  GObj* segment = One(Method::kSegment);
  ASSERT_NE(segment, nullptr);
  SelectOnly({Middle(kP, kQ)});
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Label"));
  ASSERT_TRUE(WaitUntil([&] { return LabelOf(segment)->shown != 0; }));
  int length16 = 0;
  const char16_t* text = LabelText(LabelOf(segment), &length16);
  const QString segmentLabel = QString::fromUtf16(text, length16);
  ASSERT_FALSE(segmentLabel.isEmpty());
  SelectOnly({Middle(kP, kQ), CentreOf(length)});
  ASSERT_TRUE(ColourBy<CUniColorizeDlg>("0", "10"));
  GObj* coloured = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (coloured = One(Method::kParametricColour)) != nullptr; }));
  EXPECT_NE(LabelOf(coloured)->shown, 0);
  text = LabelText(LabelOf(coloured), &length16);
  EXPECT_EQ(QString::fromUtf16(text, length16), segmentLabel + "'");
}

}  // namespace colour_dialogs_view_test
}  // namespace vmrtest
