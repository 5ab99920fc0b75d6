// Define Derivative Function in the running program: a function of the page selected with the arrow tool, the
// Number menu's item chosen from the menu bar, and Edit > Undo taking the derivative away again.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/expression_text.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace derivative_menu_test {

class DerivativeMenuTest : public ProgramTest {
 protected:
  // f(x) = x^3 + x in the page, as the calculator leaves a new function.
  GObj* Cubic() const {
    CurrentSketchScope scope(page());
    CalculationSpec spec{};
    if (!InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return nullptr;
    const uint16_t tokens[] = {EditToken::kVariable, EditToken::kPower, 3, EditToken::kAdd, EditToken::kVariable};
    std::free(spec.tokens);
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof tokens));
    std::memcpy(spec.tokens, tokens, sizeof tokens);
    spec.count = 5;
    uint16_t status = 0;
    GObj* f = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, &status);
    if (!f) return nullptr;
    SetLabelText(f, u"f", 0);
    RecomputeAndInvalidate(f);
    return f;
  }
  std::vector<GObj*> Derivatives() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->constraintIndex == Method::kDerivative) found.push_back(o);
    return found;
  }
  std::vector<GObj*> Selection() const {
    std::vector<GObj*> selected;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    return selected;
  }
};

TEST_F(DerivativeMenuTest, NumberDefineDerivativeFunctionMakesFPrimeAndEditUndoTakesItAway) {
  GObj* f = Cubic();
  ASSERT_NE(f, nullptr);
  // The arrow tool selects the function by a click on its text.
  const Rect16 box = f->bounds;
  ClickSketch(QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  ASSERT_EQ(Selection(), std::vector<GObj*>{f});

  ASSERT_TRUE(ChooseOnceEnabled("Number", "Define Derivative Function"));
  ASSERT_TRUE(WaitUntil([this] { return Derivatives().size() == 1; }));
  GObj* derivative = Derivatives()[0];
  EXPECT_EQ(Selection(), std::vector<GObj*>{derivative});
  EXPECT_EQ(derivative->genus, Genus::kExactDerivative);
  {
    CurrentSketchScope scope(page());
    char16_t text[64] = {};
    ExpressionToText(derivative, text, 64);
    EXPECT_EQ(std::u16string(text), u"f'(x)=3*x^2+1");
  }

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([this] { return Derivatives().empty(); }));
}

}  // namespace derivative_menu_test
}  // namespace vmrtest
