// The function commands in the running program: a document with f(x) = x² on a coordinate system opened by
// File › Open; Graph › Plot Function plots f in one undo step; Edit › Edit Function… and a double click on f
// open the calculator over f, whose edit moves the plot; Graph › Plot New Function… makes a function and its
// plot in one undo step.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression.h"
#include "calc/function_plots.h"
#include "dialogs/controls/dialog_controls.h"
#include "kinds/graphs/grid_forms.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace function_commands_view_test {

class FunctionCommandsViewTest : public ProgramTest {
 protected:
  // f(x) = x² in the page, as the calculator leaves a new function.
  GObj* Square() const {
    CurrentSketchScope scope(page());
    CalculationSpec spec{};
    if (!InitExpressionRecord(ExpressionKind::kYOfX, &spec)) return nullptr;
    const uint16_t tokens[] = {EditToken::kVariable, EditToken::kPower, 2};
    std::free(spec.tokens);
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof tokens));
    std::memcpy(spec.tokens, tokens, sizeof tokens);
    spec.count = 3;
    uint16_t status = 0;
    GObj* f = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, &status);
    if (!f) return nullptr;
    SetLabelText(f, u"f", 0);
    RecomputeAndInvalidate(f);
    return f;
  }
  std::vector<GObj*> Functions() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && IsFunctionObject(o)) found.push_back(o);
    return found;
  }
  std::vector<uint16_t> TokensOf(GObj* f) const {
    const EditTokenList& edit = CalculationPartOf(f)->edit;
    return {edit.tokens, edit.tokens + edit.count};
  }
  // The middle of an object's bounds in the view.
  QPoint MiddleOf(const GObj* object) const {
    const Rect16& r = object->bounds;
    return QPoint((r.left + r.right) / 2 - page()->windowRect.left, (r.top + r.bottom) / 2 - page()->windowRect.top);
  }
  // The view point of the plot at x.
  QPoint PlotAt(GObj* plot, double x) const {
    CurrentSketchScope scope(page());
    PointD point{};
    if (!FunctionPlotPointAt(plot, x, &point)) return QPoint(-1, -1);
    return QPoint(int(std::lround(point.x)) - page()->windowRect.left,
                  int(std::lround(point.y)) - page()->windowRect.top);
  }
  // Answers the next calculator: its title, then the keys typed into the expression and OK.
  void AnswerCalculator(QString* title, std::function<void(QWidget*)> type, bool* answered) {
    WhenModalShows("QDialog", [=](QWidget* dialog) {
      *title = dialog->windowTitle();
      QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
      auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk));
      if (!area || !ok || !type) {
        dialog->close();
        *answered = true;
        return;
      }
      type(area);
      if (WaitUntil([ok] { return ok->isEnabled(); })) QTest::mouseClick(ok, Qt::LeftButton);
      *answered = true;
    });
  }
};

TEST_F(FunctionCommandsViewTest, PlotEditAndPlotNewFunctionsAsAUserMeetsThem) {
  // The document: a coordinate system and f(x) = x², saved and opened again with File › Open.
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  ASSERT_NE(Square(), nullptr);
  CChildFrame* made = window();
  const QString saved = QString::fromStdString(home_.PathOf("made.vmr"));
  ASSERT_TRUE(made->appDocument()->DoSave(saved, true));
  ASSERT_TRUE(QFile::copy(saved, QString::fromStdString(home_.PathOf("square.vmr"))));
  WhenModalShows("QFileDialog", [this](QWidget* widget) {
    static_cast<QFileDialog*>(widget)->setDirectory(QString::fromStdString(home_.PathOf("")));
    auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) TypeFileName(widget, edit, QStringLiteral("square"));
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Open…"}));
  ASSERT_TRUE(WaitUntil([&] { return window() != made && page() && Functions().size() == 1; }));
  GObj* f = Functions()[0];
  ASSERT_EQ(Made(Method::kFunctionPlot).size(), 0u);

  // f selected with the arrow tool; Graph › Plot Function draws its plot.
  ClickPaletteButton(kArrowButton);
  ClickSketch(MiddleOf(f));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == f; }));
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Function"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));
  GObj* plot = Made(Method::kFunctionPlot)[0];
  const QPoint square = PlotAt(plot, 1.3);
  ASSERT_GE(square.x(), 0);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), square); }));
  // One undo step: Undo takes the plot away, f stays; Redo brings it back.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).empty(); }));
  EXPECT_EQ(Functions().size(), 1u);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));

  // Edit › Edit Function…: End, Backspace, 3 and OK make f(x) = x³, and the plot follows.
  ClickSketch(QPoint(5, 5));
  ClickSketch(MiddleOf(f));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == f && f->nextSelected == nullptr; }));
  QString title;
  bool answered = false;
  AnswerCalculator(
      &title,
      [](QWidget* area) {
        QTest::keyClick(area, Qt::Key_End);
        QTest::keyClick(area, Qt::Key_Backspace);
        QTest::keyClicks(area, "3");
      },
      &answered);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Edit Function…"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(title, "Edit Function");
  const std::vector<uint16_t> cube = {EditToken::kVariable, EditToken::kPower, 3};
  ASSERT_TRUE(WaitUntil([&] { return TokensOf(f) == cube; }));
  const QPoint moved = PlotAt(plot, 1.3);
  EXPECT_GT(std::abs(moved.y() - square.y()), 4);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), moved); }));

  // A double click on f with the arrow tool opens the same window.
  title.clear();
  answered = false;
  AnswerCalculator(&title, nullptr, &answered);
  ClickSketch(QPoint(5, 5));
  ClickSketch(MiddleOf(f));
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, MiddleOf(f));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, MiddleOf(f));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(title, "Edit Function");
  EXPECT_EQ(TokensOf(f), cube) << "closed without a change";

  // Graph › Plot New Function…, x and OK: a function and its plot, which one Undo takes away together.
  title.clear();
  answered = false;
  AnswerCalculator(
      &title, [](QWidget* area) { QTest::keyClicks(area, "x"); }, &answered);
  ClickSketch(QPoint(5, 5));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == nullptr; }));
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function…"));
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_EQ(title, "New Function");
  ASSERT_TRUE(WaitUntil([&] { return Functions().size() == 2 && Made(Method::kFunctionPlot).size() == 2; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Functions().size() == 1 && Made(Method::kFunctionPlot).size() == 1; }));
}

}  // namespace function_commands_view_test
}  // namespace vmrtest
