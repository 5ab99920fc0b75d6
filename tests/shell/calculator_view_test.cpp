// Number > Calculate… in the running program: the calculator opens over a new calculation, an expression
// typed with real keys (and a value chosen from its Values popup) previews and enables OK, and OK puts the
// calculation in the sketch.
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression_eval.h"
#include "calc/expression_text.h"
#include "dialogs/controls/dialog_controls.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace calculator_view_test {

// The tests arm a handler first and only then choose the menu item, because the handler is what
// types into the calculator and closes it. Results are left in locals that the test body checks
// once the dialog has gone.
class CalculatorViewTest : public ProgramTest {
 protected:
  // Keeps the order of Objects(); the tests rely on it when they take [0] for the first
  // calculation made and [1] for the second.
  std::vector<GObj*> Calculations() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects()) {
      if (o->classIndex == ObjClass::kCalculation) found.push_back(o);
    }
    return found;
  }
  // The page's sketch is made current for the length of the call. The buffer holds 64 units
  // including the terminator, so this suits short expressions only.
  std::u16string Definition(GObj* calculation) const {
    CurrentSketchScope scope(page());
    char16_t text[64] = {};
    ExpressionToText(calculation, text, 64);
    return text;
  }
  // Null when the dialog has no such control or it is not a push button, so callers check before
  // use.
  static QPushButton* OkOf(QWidget* dialog) { return qobject_cast<QPushButton*>(FindControl(dialog, kIdOk)); }
  // Number > Calculate… with the text typed and OK clicked; whether the calculator answered.
  bool Calculate(const char* text) {
    bool answered = false;
    WhenCalculatorShows(text, &answered);
    return ChooseMenuItem("Number", "Calculate…") && WaitUntil([&answered] { return answered; });
  }
};

TEST_F(CalculatorViewTest, TypedExpressionBecomesACalculation) {
  // Starts true so that a handler that never got as far as reading the button fails the check
  // below.
  bool offeredEmpty = true;
  bool answered = false;
  std::vector<uint16_t> typed;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
    QPushButton* ok = OkOf(dialog);
    if (!area || !ok) {
      // Closing lets the menu command return; answered stays false and the test fails at its wait.
      dialog->close();
      return;
    }
    offeredEmpty = ok->isEnabled();
    QTest::keyClicks(area, "2+3");
    QTest::keyClick(area, Qt::Key_Asterisk);
    QTest::keyClicks(area, "s");
    QTest::keyClicks(area, "q");  // sqrt( ) with the caret inside
    QTest::keyClicks(area, "16");
    // Copied while the dialog is still open, since the editor's state is shared and editing ends
    // with the dialog.
    for (int32_t i = 0; i < TheCalcEditor().count; ++i) typed.push_back(TheCalcEditor().items[i].token);
    if (!WaitUntil([ok] { return ok->isEnabled(); })) {
      dialog->close();
      return;
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    answered = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&answered] { return answered; }));
  // Each digit is a token of its own, so 16 is 1 then 6. The s and q keys leave a single function
  // token, and the closing token comes with it although no parenthesis was typed: eight tokens in
  // all.
  const std::vector<uint16_t> expected = {
      2, EditToken::kAdd,  3, EditToken::kMultiply, EditToken::kFunction + BuiltinFunction::kSqrt, 1,
      6, EditToken::kClose};
  EXPECT_EQ(typed, expected);
  ASSERT_TRUE(WaitUntil([this] { return Calculations().size() == 1; }));
  EXPECT_FALSE(offeredEmpty);
  GObj* calculation = Calculations()[0];
  EXPECT_EQ(Definition(calculation), u"2+3*sqrt(16)");
  double value = 0;
  {
    CurrentSketchScope scope(page());
    ASSERT_EQ(ComputeCalculation(calculation, &value), 1);
  }
  // sqrt(16) is 4, 3*4 is 12, and 2 more is 14; working strictly from left to right would give 20.
  EXPECT_DOUBLE_EQ(value, 14.0);
  EXPECT_FALSE(TheCalcEditor().editing);
}

// A calculation typed while a value is selected but reading none of it is free, and its document opens again.
TEST_F(CalculatorViewTest, ACalculationOfNoneOfTheSelectedValuesSavesAndOpensAgain) {
  ASSERT_TRUE(Calculate("5"));
  ASSERT_TRUE(WaitUntil([this] { return Calculations().size() == 1; }));
  GObj* five = Calculations()[0];
  // The second calculator has to open with the first calculation selected, or the test would not
  // cover its case.
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == five; }));
  ASSERT_TRUE(Calculate("2+3"));
  ASSERT_TRUE(WaitUntil([this] { return Calculations().size() == 2; }));
  GObj* sum = Calculations()[1];
  EXPECT_EQ(sum->constraintIndex, Method::kFree);
  EXPECT_EQ(sum->parents, 0u);

  CChildFrame* saved = window();
  const QString path = QString::fromStdString(home_.PathOf("sum.vmr"));
  ASSERT_TRUE(saved->appDocument()->DoSave(path, true));
  // A copy under another name is opened because the original path still belongs to the open
  // document.
  const QString copy = QString::fromStdString(home_.PathOf("sum again.vmr"));
  ASSERT_TRUE(QFile::copy(path, copy));
  bool alerted = false;
  WhenMessageDialogShows([&alerted](QWidget* alert) {
    alerted = true;
    alert->close();
  });
  ASSERT_NE(OpenDocumentFile(copy), nullptr);
  EXPECT_FALSE(alerted);
  ASSERT_TRUE(WaitUntil([&] { return window() && window() != saved && page(); }));
  EXPECT_TRUE(WaitUntil([this] { return Calculations().size() == 2; })) << Calculations().size();
}

TEST_F(CalculatorViewTest, ValuesPopupInsertsPiAndCancelMakesNothing) {
  bool chosen = false;
  bool inserted = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
    auto* values = dialog->findChild<QPushButton*>("Values");
    if (!area || !values) {
      dialog->close();
      return;
    }
    QTest::keyClicks(area, "2*");
    WhenPopupShows([&](QMenu* menu) {
      QAction* pi = nullptr;
      for (QAction* action : menu->actions()) {
        // Commands count up from kCalcPopupFirstCommand; the first action with the second number
        // is taken.
        if (!action->isSeparator() && !pi && action->data().toUInt() == kCalcPopupFirstCommand + 1) pi = action;
      }
      if (pi) {
        ClickItem(menu, pi);
        chosen = true;
      } else {
        // With chosen still false, the wait after the click gives up and inserted stays false.
        menu->close();
      }
    });
    QTest::mouseClick(values, Qt::LeftButton);
    // Three tokens: 2, the multiplication sign and the chosen value, which counts as one.
    inserted = WaitUntil([&] { return chosen && TheCalcEditor().count == 3; });
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&chosen] { return !TheCalcEditor().editing && chosen; }));
  EXPECT_TRUE(inserted) << "the value chosen from the popup is in the expression";
  EXPECT_TRUE(Calculations().empty());
}

}  // namespace calculator_view_test
}  // namespace vmrtest
