// Define Derivative Function through the running program: a function selected in a document window, the
// Number menu opened from the menu bar and its item clicked; then Edit > Undo takes the derivative away.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/expression_text.h"
#include "interact/command_slots.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "shell/app_document.h"
#include "shell/app_shell.h"
#include "shell/child_frame.h"
#include "tests/shell/shell_fixture.h"
#include "text/labels.h"

namespace vmrtest {
namespace {

constexpr int kDefineDerivativeKind = 116;
constexpr int kUndoKind = 24;

class DerivativeMenuTest : public ShellTest {
 protected:
  ~DerivativeMenuTest() override { shell_.ExitInstance(); }

  // f(x) = x^3 + x in the page, selected.
  static GObj* SelectedCubic(Sketch* page) {
    CurrentSketchScope scope(page);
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
    DeselectAll();
    SelectGObj(f);
    return f;
  }
  static std::vector<GObj*> Derivatives(Sketch* page) {
    std::vector<GObj*> found;
    for (GObj* o = page->firstObject; o; o = o->next)
      if (o->constraintIndex == Method::kDerivative) found.push_back(o);
    return found;
  }
  // Opens the menu-bar menu with the title by a click on it, as a user does; its popup.
  QMenu* OpenMenu(const QString& title) {
    QMenuBar* bar = shell_.mainWindow()->menuBar();
    QAction* heading = nullptr;
    for (QAction* action : bar->actions())
      if (action->text().remove('&') == title) heading = action;
    if (!heading) return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(heading).center());
    QMenu* menu = nullptr;
    for (int i = 0; i < 300 && !menu; ++i) {
      QTest::qWait(10);
      menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    return menu;
  }
  // The item of a command kind's slot in the menu.
  static QAction* ItemOfKind(QMenu* menu, int kind) {
    const int slot = FindSlotOfKind(kind);
    for (QAction* action : menu->actions())
      if (slot != kNoSlot && action->data().toUInt() == kFirstMenuItemId + static_cast<uint32_t>(slot)) return action;
    return nullptr;
  }
  // Clicks the item once the idle refresh has enabled it (the program's idle passes run as the event loop
  // waits).
  static bool Choose(QMenu* menu, QAction* item) {
    for (int i = 0; i < 300 && !item->isEnabled(); ++i) QTest::qWait(10);
    if (!item->isEnabled()) return false;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    return true;
  }

  AppShell shell_;
};

TEST_F(DerivativeMenuTest, NumberDefineDerivativeFunctionMakesFPrimeAndEditUndoTakesItAway) {
  ASSERT_TRUE(shell_.InitInstance({}));
  CMainFrame* frame = shell_.mainWindow();
  ASSERT_NE(frame, nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(frame->windowHandle() && frame->windowHandle()->isExposed() && frame->activeChild(), 5000);
  Sketch* page = frame->activeChild()->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  GObj* f = SelectedCubic(page);
  ASSERT_NE(f, nullptr);

  QMenu* number = OpenMenu("Number");
  ASSERT_NE(number, nullptr);
  QAction* define = ItemOfKind(number, kDefineDerivativeKind);
  ASSERT_NE(define, nullptr);
  // The item follows the selection at the next idle turns.
  QTRY_COMPARE_WITH_TIMEOUT(define->text().remove('&'), QString("Define Derivative Function"), 3000);
  ASSERT_TRUE(Choose(number, define));

  QTRY_COMPARE_WITH_TIMEOUT(Derivatives(page).size(), size_t{1}, 5000);
  GObj* derivative = Derivatives(page)[0];
  {
    CurrentSketchScope scope(page);
    EXPECT_EQ(page->selectionHead, derivative);
    EXPECT_EQ(derivative->nextSelected, nullptr) << "the derivative alone is selected";
    EXPECT_EQ(derivative->genus, Genus::kExactDerivative);
    char16_t text[64] = {};
    ExpressionToText(derivative, text, 64);
    EXPECT_EQ(std::u16string(text), u"f'(x)=3*x^2+1");
  }

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* undo = ItemOfKind(edit, kUndoKind);
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(Choose(edit, undo));
  QTRY_VERIFY_WITH_TIMEOUT(Derivatives(page).empty(), 5000);
}

}  // namespace
}  // namespace vmrtest
