// The angles of a triangle add up to a straight angle: the three angles measured from the Measure menu, their
// sum made in the Calculator (a key typed, a key of its keypad clicked, the measurements clicked in the sketch),
// a corner dragged while the sum keeps reading 180°, then radians and thousandths chosen in Edit › Preferences…:
// every measurement and the sum follow, and the document saved and opened again keeps them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <array>
#include <cmath>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/calculation_records.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/pref_dialog.h"
#include "interact/custom_tools/tool_type.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "storage/preferences_dialog.h"
#include "tests/journeys/triangle_journey_steps.h"

namespace vmrtest {
namespace angle_sum_journey_test {

constexpr QPoint kA{250, 520}, kB{690, 540}, kC{520, 200};
constexpr QPoint kDraggedC{380, 170}, kDraggedB{760, 470};
// The Units page's combos of the angle unit, of its precision and of the precision of other values
// (calculations among them), and their items for radians and thousandths.
constexpr int kAngleUnitCombo = 1111;
constexpr int kAnglePrecisionCombo = 1112;
constexpr int kOtherPrecisionCombo = 1115;
constexpr int kRadiansItem = 0;
constexpr int kThousandthsItem = 3;

class AngleSumJourney : public TriangleJourneyTest {
 protected:
  ~AngleSumJourney() override {
    CalcDialogPlace() = calculatorPlace_;
    SetLastPreferencePage(preferencePage_);
  }

  std::vector<GObj*> Angles() const { return Made(Method::kMeasureAngle); }
  std::vector<GObj*> Calculations() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation) found.push_back(o);
    return found;
  }
  GObj* Sum() const { return Calculations().empty() ? nullptr : Calculations().front(); }

  // Number › Calculate… with the calculator dragged clear of the measurements; enter builds the expression
  // (true when it did) and OK is clicked once the calculator enables it. Whether a new calculation came.
  bool Calculate(const std::function<bool(QWidget* dialog, QWidget* area)>& enter) {
    const size_t before = Calculations().size();
    bool built = false;
    WhenModalShows("QDialog", [&](QWidget* dialog) {
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      QWidget* area = FindControl(dialog, CalcControl::kExpression);
      QWidget* ok = FindControl(dialog, kIdOk);
      if (!area || !ok || !enter(dialog, area) || !WaitUntil([ok] { return ok->isEnabled(); })) {
        dialog->close();
        return;
      }
      QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
      built = true;
    });
    return ChooseMenuItem("Number", "Calculate…") &&
           WaitUntil([&] { return built && Calculations().size() == before + 1; });
  }
  // A click on a key of the calculator's keypad.
  static void ClickKey(QWidget* dialog, int id) {
    if (QWidget* key = FindControl(dialog, id)) QTest::mouseClick(key, Qt::LeftButton, {}, key->rect().center());
  }
  // A click on a value in the sketch while the calculator is open; whether the expression then holds count
  // items.
  bool ClickValue(GObj* value, int count) {
    ClickSketch(MiddleOf(value));
    return WaitUntil([count] { return TheCalcEditor().count == count; });
  }
  double ValueOf(GObj* object) const {
    CurrentSketchScope scope(page());
    double value = std::nan("");
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (row.ObjectValue) row.ObjectValue(object, &value);
    return value;
  }
  // The number a value's text shows after its " = ", and the unit after the number.
  static bool ShownNumber(const GObj* object, double* number, QString* unit, int* decimals) {
    static const QRegularExpression kValue(QStringLiteral(" = (-?[0-9]+)(?:\\.([0-9]+))?\\s*(.*)$"));
    const QRegularExpressionMatch match = kValue.match(ShownText(object));
    if (!match.hasMatch()) return false;
    *number = (match.captured(1) + u'.' + match.captured(2)).toDouble();
    *unit = match.captured(3).trimmed();
    *decimals = int(match.captured(2).size());
    return true;
  }
  // Whether the angles show their values in the unit with as many decimals, adding up to the straight angle
  // within their rounding, and the sum reads the straight angle in the unit.
  ::testing::AssertionResult TextsRead(const QString& unit, int decimals, const QString& straight) const {
    const bool degrees = unit == QStringLiteral("°");
    double total = 0;
    for (GObj* angle : Angles()) {
      double number = 0;
      QString shownUnit;
      int shownDecimals = 0;
      if (!ShownNumber(angle, &number, &shownUnit, &shownDecimals) || shownUnit != unit || shownDecimals != decimals)
        return ::testing::AssertionFailure() << "\"" << ShownText(angle).toStdString() << "\" is not in "
                                             << unit.toStdString() << " to " << decimals << " decimals";
      total += number;
    }
    const double wanted = degrees ? 180.0 : M_PI;
    if (std::abs(total - wanted) > 1.5 * std::pow(10.0, -decimals))
      return ::testing::AssertionFailure() << "the shown angles add up to " << total;
    const QString sum = Sum() ? ShownText(Sum()) : QString();
    if (!sum.endsWith(QStringLiteral(" = ") + straight + (degrees ? QString() : u' ' + unit)))
      return ::testing::AssertionFailure() << "the sum reads \"" << sum.toStdString() << "\"";
    return ::testing::AssertionSuccess();
  }
  // Whether the sum's value is the straight angle, whatever the unit the value is kept in.
  ::testing::AssertionResult SumIsStraight() const {
    GObj* sum = Sum();
    if (!sum) return ::testing::AssertionFailure() << "no sum";
    double angles = 0;
    for (GObj* angle : Angles()) angles += ValueOf(angle);
    const double value = ValueOf(sum);
    if (std::abs(value - angles) > 1e-9)
      return ::testing::AssertionFailure() << "the sum is " << value << ", the angles add up to " << angles;
    if (std::abs(value - 180.0) > 1e-9 && std::abs(value - M_PI) > 1e-12)
      return ::testing::AssertionFailure() << "the sum is " << value;
    return ::testing::AssertionSuccess();
  }

  // Whether the second calculation (the angles at A and B added) is the straight angle less the angle at C and
  // shows it in radians with as many decimals.
  ::testing::AssertionResult TwoAnglesRead(int decimals) const {
    const std::vector<GObj*> calculations = Calculations();
    if (calculations.size() < 2) return ::testing::AssertionFailure() << "no second calculation";
    GObj* two = calculations[1];
    const QString text = ShownText(two);
    const double wanted = M_PI - ValueOf(Angles()[2]);
    if (std::abs(ValueOf(two) - wanted) > 1e-9)
      return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" is not pi less the angle at C";
    double number = 0;
    QString unit;
    int shownDecimals = 0;
    if (!ShownNumber(two, &number, &unit, &shownDecimals) || unit != QStringLiteral("radians") ||
        shownDecimals != decimals || std::abs(number - wanted) > std::pow(10.0, -decimals))
      return ::testing::AssertionFailure()
             << "\"" << text.toStdString() << "\" is not in radians to " << decimals << " decimals";
    return ::testing::AssertionSuccess();
  }

  // Edit › Preferences…, the Units page shown by a click on its tab, the angle unit, and the precision of
  // angles and of other values, chosen from their lists with the keys, and OK; whether the sheet showed and was
  // answered.
  bool ChooseAngleUnits(int unitItem, int precisionItem) {
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* widget) {
      auto* sheet = dynamic_cast<CPrefDlg*>(widget);
      if (!sheet) {
        widget->close();
        return;
      }
      QTabBar* bar = sheet->tabs()->tabBar();
      for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == QStringLiteral("Units"))
          QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
      QWidget* page = sheet->tabs()->currentWidget();
      auto* unit = dynamic_cast<QComboBox*>(FindControl(page, kAngleUnitCombo));
      auto* precision = dynamic_cast<QComboBox*>(FindControl(page, kAnglePrecisionCombo));
      auto* others = dynamic_cast<QComboBox*>(FindControl(page, kOtherPrecisionCombo));
      if (!unit || !precision || !others) {
        sheet->reject();
        return;
      }
      for (auto [combo, item] :
           {std::pair{unit, unitItem}, std::pair{precision, precisionItem}, std::pair{others, precisionItem}}) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < item; ++i) QTest::keyClick(combo, Qt::Key_Down);
      }
      answered = unit->currentIndex() == unitItem && precision->currentIndex() == precisionItem &&
                 others->currentIndex() == precisionItem;
      QWidget* ok = FindControl(sheet, kIdOk);
      if (ok) QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
      if (sheet->isVisible()) sheet->reject();
    });
    return ChooseMenuItem("Edit", "Preferences…") && WaitUntil([&] { return answered; });
  }

  RememberedPlace calculatorPlace_ = CalcDialogPlace();
  int32_t preferencePage_ = LastPreferencePage();
};

TEST_F(AngleSumJourney, TheAnglesOfATriangleAddUpToAStraightAngleInEveryUnit) {
  ASSERT_TRUE(DrawTriangle(kA, kB, kC));
  ASSERT_TRUE(SelectAt({kA, kB, kC}));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Labels"));

  // The angle at each corner (the corner clicked second), each turning counter-clockwise from the corner before
  // it to the one after: in radians an angle keeps the sign of its turn.
  const std::array<std::array<QPoint, 3>, 3> corners = {{{kB, kA, kC}, {kC, kB, kA}, {kA, kC, kB}}};
  for (size_t i = 0; i < corners.size(); ++i) {
    ASSERT_TRUE(SelectAt({corners[i][0], corners[i][1], corners[i][2]})) << i;
    ASSERT_TRUE(ChooseOnceEnabled("Measure", "Angle")) << i;
    ASSERT_TRUE(WaitUntil([&] { return Angles().size() == i + 1; })) << i;
  }
  for (GObj* angle : Angles()) ASSERT_TRUE(WaitUntil([angle] { return angle->bounds.right > angle->bounds.left; }));
  ClickSketch(kEmpty);

  // Number › Calculate…: the first angle clicked in the sketch, + typed, the second clicked, + clicked on the
  // keypad, the third clicked, and OK.
  ASSERT_TRUE(Calculate([&](QWidget* dialog, QWidget* area) {
    if (!ClickValue(Angles()[0], 1)) return false;
    QTest::keyClicks(area, "+");
    if (!ClickValue(Angles()[1], 3)) return false;
    ClickKey(dialog, CalcControl::kFirstOperator);
    return ClickValue(Angles()[2], 5);
  })) << "the sum of the three clicked angles";
  EXPECT_TRUE(SumIsStraight());
  EXPECT_TRUE(TextsRead(QStringLiteral("°"), 2, QStringLiteral("180.00°")));
  EXPECT_TRUE(ShownText(Sum()).startsWith(QStringLiteral("m∠BAC + m∠CBA + m∠ACB = ")))
      << ShownText(Sum()).toStdString();
  EXPECT_TRUE(UndoItemText().startsWith(QStringLiteral("Undo "))) << UndoItemText().toStdString();

  // C dragged: at every step the sum reads 180°.
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch(kEmpty);
  int straight = 0;
  Drag(kC, kDraggedC, 5, [&](int) {
    if (SumIsStraight() && TextsRead(QStringLiteral("°"), 2, QStringLiteral("180.00°"))) ++straight;
  });
  ASSERT_TRUE(WaitUntil([&] { return FreePointAt(kDraggedC) != nullptr; })) << "the arrow dragged C";
  EXPECT_EQ(straight, 5);
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("angle-sum-1-degrees");

  // Radians, and thousandths for angles and other values, for this sketch: every angle and the sum follow the
  // unit at once, each keeping the precision it was made with.
  ASSERT_TRUE(ChooseAngleUnits(kRadiansItem, kThousandthsItem));
  EXPECT_TRUE(WaitUntil([&] { return bool(TextsRead(QStringLiteral("radians"), 2, QStringLiteral("π"))); }))
      << TextsRead(QStringLiteral("radians"), 2, QStringLiteral("π")).message();
  EXPECT_TRUE(SumIsStraight());
  // A value calculated now takes the new precision: the angles at A and B added (clicked in the sketch, + typed)
  // show thousandths.
  ASSERT_TRUE(Calculate([&](QWidget*, QWidget* area) {
    if (!ClickValue(Angles()[0], 1)) return false;
    QTest::keyClicks(area, "+");
    return ClickValue(Angles()[1], 3);
  })) << "the angles at A and B added";
  ASSERT_TRUE(TwoAnglesRead(3));
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("angle-sum-2-radians");

  // Saved and opened again: still radians to thousandths, and B dragged keeps the sum straight.
  const size_t objects = Objects().size();
  ASSERT_TRUE(SaveReopenAndActivate(QStringLiteral("angle sum.vmr")));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == objects && Sum() != nullptr; })) << Objects().size();
  EXPECT_TRUE(TextsRead(QStringLiteral("radians"), 2, QStringLiteral("π")));
  EXPECT_TRUE(TwoAnglesRead(3));
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch(kEmpty);
  straight = 0;
  Drag(kB, kDraggedB, 4, [&](int) {
    if (SumIsStraight() && TextsRead(QStringLiteral("radians"), 2, QStringLiteral("π")) && TwoAnglesRead(3)) ++straight;
  });
  ASSERT_TRUE(WaitUntil([&] { return FreePointAt(kDraggedB) != nullptr; })) << "the arrow dragged B";
  EXPECT_EQ(straight, 4);
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("angle-sum-3-reopened");
}

}  // namespace angle_sum_journey_test
}  // namespace vmrtest
