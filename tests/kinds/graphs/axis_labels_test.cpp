// Axis tick labels: the templates filled with decimal numbers, powers of ten and fractions of pi through the
// formatted-text operations, the measured label extent, label boxes and the pick of an axis by a label.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/string_groups.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "render/formatted_text_ops.h"
#include "tests/kinds/kinds_fixture.h"
#include "text/formatted_text_record.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/text_services.h"

namespace axis_labels_test {

using vmrtest::KindsTest;

// The label as plain text, with ASCII names for symbols.
std::string Plain(const MfsNode* tree) {
  if (!tree) return "<none>";
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteAsciiSymbols | kMfsWriteDashAsMinus,
                          kEncodingUtf16};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  WriteMfs(tree, text.data(), &options);
  return text;
}

class AxisLabelsTest : public KindsTest {
 protected:
  GObj* Axis(double unit, bool horizontal, bool trigonometric = false) {
    GObj* origin = Point(300, 300);
    GObj* axis =
        Construct(Method::kAxisByUnitPoint, {origin, horizontal ? Point(300 + unit, 300) : Point(300, 300 - unit)});
    AxisInitPair pair{horizontal ? 1u : 0u, trigonometric ? 1u : 0u};
    vmrtest::ReinitAxis(axis, &pair);
    RecomputeGObj(axis, nullptr, 0);
    return axis;
  }
  static std::string Label(GObj* axis, int32_t j, bool polar = false) {
    RefreshAxisTicks(axis);
    return Plain(BuildTickLabelText(axis, j * AxisGeometryOf(axis).minorPerLabel, polar));
  }
};

// The formatted-text record lives in a base so that it is installed before the sketch and removed after it.
struct WithFormattedText {
  FormattedTextScope text;
};
class InstalledLabelsTest : public WithFormattedText, public AxisLabelsTest {};

TEST_F(InstalledLabelsTest, PlainLabelsCountInTheAxisUnitsWithAMinusTemplate) {
  GObj* axis = Axis(30, true);  // a label every 5 units
  EXPECT_EQ(Label(axis, 1), "5");
  EXPECT_EQ(Label(axis, -2), "-10");
  EXPECT_EQ(Label(axis, -2, true), "10");  // no sign on the axes of a polar grid
  Rect16 box{};
  EXPECT_EQ(TickLabelRect(axis, 0, &box), 0);  // the origin's label has no box
  ASSERT_EQ(TickLabelRect(axis, 1, &box), 1);
  EXPECT_GT(box.right, box.left);
  EXPECT_LT(box.left, 300 + 150);
  EXPECT_GT(box.right, 300 + 150);
  EXPECT_EQ(box.top, 300 + 7);
}

TEST_F(InstalledLabelsTest, LargeLabelFontsSwitchToScientificSooner) {
  struct Case {
    int16_t size;
    std::string text;
  } cases[] = {{48, "1234567"}, {49, "1.235*10^6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    GObj* axis = Axis(30, true);
    TextStyle style{};
    style.word[kStyleSize] = c.size;
    ApplyAxisLabelStyle(axis, style);
    RefreshAxisTicks(axis);
    // One unit per pixel and per minor step: minor index k stands for the value k.
    AxisGeometry& a = AxisGeometryOf(axis);
    a.unitLength = 1;
    a.minorStep = 1;
    std::string text = Plain(BuildTickLabelText(axis, 1234567, false));
    for (char& ch : text)
      if (ch == ' ') ch = '*';
    EXPECT_NE(text.find(c.text.substr(0, 5)), std::string::npos) << text;
    EXPECT_EQ(text.find("10") != std::string::npos, c.size == 49) << text;
  }
}

TEST_F(InstalledLabelsTest, TrigonometricLabelsAreReducedFractionsOfPi) {
  GObj* axis = Axis(300, true, true);
  RefreshAxisTicks(axis);
  ASSERT_NEAR(AxisGeometryOf(axis).minorStep, 300 * M_PI / 144, 1e-9);
  const std::vector<std::string> first = {Label(axis, 1), Label(axis, 2), Label(axis, 3)};
  EXPECT_NE(first[0].find("12"), std::string::npos) << first[0];
  EXPECT_NE(first[1].find("6"), std::string::npos) << first[1];
  EXPECT_NE(first[2].find("4"), std::string::npos) << first[2];
  for (const std::string& text : first) EXPECT_EQ(text.find('1'), text.find("12")) << text;  // no numerator 1
  const std::string pi = Label(axis, 12);
  EXPECT_EQ(pi.find('1'), std::string::npos) << pi;  // pi alone
  EXPECT_FALSE(pi.empty());
  const std::string twoPi = Label(axis, 24);
  EXPECT_EQ(twoPi.substr(0, 1), "2") << twoPi;
}

TEST_F(InstalledLabelsTest, LabelExtentIsMeasuredAndWidensTheMargin) {
  GObj* vertical = Axis(30, false);
  const AxisGeometry& a = AxisGeometryOf(vertical);
  EXPECT_GT(a.labelWidth, 0);
  EXPECT_GT(a.labelHeight, 0);
  EXPECT_EQ(a.margin.left, -(5 + a.labelWidth + 2));
}

TEST_F(InstalledLabelsTest, AnAxisIsPickedByALabelBetweenItAndTheAxisLine) {
  GObj* axis = Axis(30, true);
  Rect16 box{};
  ASSERT_EQ(TickLabelRect(axis, 2, &box), 1);  // 10 units, 300 pixels right of the origin
  double value = 0;
  const int16_t x = static_cast<int16_t>((box.left + box.right) / 2);
  EXPECT_EQ(HitAxisTickLabel(axis, {x, static_cast<int16_t>(box.bottom - 1)}, &value), 1);
  EXPECT_DOUBLE_EQ(value, 10);
  EXPECT_EQ(HitAxisTickLabel(axis, {x, 302}, &value), 1);  // between the line and the box
  EXPECT_EQ(HitAxisTickLabel(axis, {x, 298}, &value), 0);  // above the line
  EXPECT_EQ(HitAxisTickLabel(axis, {x, static_cast<int16_t>(box.bottom + 3)}, &value), 0);
  EXPECT_EQ(HitAxisTickLabel(axis, {301, 305}, &value), 0);  // the origin's label does not exist
}

// Without the formatted-text operations nothing parses: no templates, no extent.
TEST_F(AxisLabelsTest, WithoutFormattedTextThereAreNoTemplates) {
  GObj* axis = Axis(30, true);
  EXPECT_EQ(BuildTickLabelTemplates(axis), 0);
  EXPECT_EQ(BuildTickLabelText(axis, 5, false), nullptr);
  EXPECT_EQ(AxisGeometryOf(axis).labelHeight, 0);
}

// A template that cannot be parsed leaves none parsed.
int gParses = 0;
int gFreed = 0;
TEST_F(AxisLabelsTest, AFailedTemplateFreesThoseParsedBefore) {
  const FormattedTextOps real = FormattedTextRecord();
  static FormattedTextOps sReal;
  sReal = real;
  gParses = 0;
  gFreed = 0;
  FormattedTextOps failing = real;
  failing.ParseWithSlots = [](const char* markup, int32_t length, MfsNode** filled) -> MfsNode* {
    return ++gParses == 5 ? nullptr : sReal.ParseWithSlots(markup, length, filled);
  };
  failing.FreeTree = [](MfsNode* tree) {
    ++gFreed;
    sReal.FreeTree(tree);
  };
  FormattedTextOpsInstaller installed(failing);
  GObj* axis = Axis(30, true);
  FreeTickLabelTemplates(axis);
  gParses = 0;
  gFreed = 0;
  EXPECT_EQ(BuildTickLabelTemplates(axis), 0);
  EXPECT_EQ(AxisGeometryOf(axis).templates[0].tree, nullptr);
  EXPECT_EQ(gParses, 5);
  EXPECT_EQ(gFreed, 4);
  EXPECT_EQ(BuildTickLabelTemplates(axis), 1);  // the next use parses them all
  FreeTickLabelTemplates(axis);
}

// New axes are called x and y unless the user named them; a change of their label style reaches the ticks.
struct WithTextServices {
  TextServicesScope services;
  FormattedTextScope text;
};
class AxisNamesTest : public WithTextServices, public AxisLabelsTest {
 protected:
  static std::u16string Name(GObj* axis) {
    int length = 0;
    const char16_t* text = GetLabelText(axis, kLabelGiven, &length);
    return std::u16string(text, static_cast<size_t>(length));
  }
};

TEST_F(AxisNamesTest, NewAxesAreCalledXAndYUnlessNamed) {
  GObj* horizontal = Axis(30, true);
  EXPECT_EQ(Name(horizontal), u"x");
  // The fixture's axes are made horizontal first: a vertical one starts over from an unnamed label.
  GObj* vertical = Axis(30, false);
  LabelOf(vertical)->level = 0;
  AxisInitPair pair{0, 0};
  vmrtest::ReinitAxis(vertical, &pair);
  EXPECT_EQ(Name(vertical), u"y");
  SetGivenLabel(vertical, u"t", 0);
  vmrtest::ReinitAxis(vertical, &pair);
  EXPECT_EQ(Name(vertical), u"t");
}

TEST_F(AxisNamesTest, ALabelStyleChangeReachesTheTickLabels) {
  GObj* axis = Axis(30, true);
  EXPECT_EQ(AxisGeometryOf(axis).labelDigits, 6);
  axis->textStyle[kStyleSize] = 49;
  RefreshObjectPresentation(0, axis);
  const AxisGeometry& a = AxisGeometryOf(axis);
  EXPECT_EQ(a.tickLabelStyle.word[kStyleSize], 49);
  EXPECT_EQ(a.labelDigits, 3);
  EXPECT_DOUBLE_EQ(a.plainMax, 9999.0);
}

TEST(AxisStrings, NamesAndReasonsAreInTheirGroups) {
  EXPECT_EQ(GroupString(3, 53), u"x");
  EXPECT_EQ(GroupString(3, 54), u"y");
  for (int item : {16, 17, 18}) {
    const std::u16string text = GroupString(12, item);
    ASSERT_FALSE(text.empty()) << item;
    EXPECT_EQ(text.substr(0, 4), u" It ") << item;
  }
}

}  // namespace axis_labels_test
