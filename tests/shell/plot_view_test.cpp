// A function plot in the running program: a document holding y = x^2 on a coordinate system is opened with
// File > Open, shows its curve, has its right end handle dragged with the arrow tool and the drag undone from
// the Edit menu, and takes more samples from the plot's context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "calc/expression.h"
#include "kinds/graphs/plots.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/app/app_shell.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/document_file.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fixture_plots.h"
#include "tests/support/widgets/widget_helpers.h"

namespace plot_view_test {

using vmrtest::ProgramTest;

// The coordinate system's origin and unit, and the plot's range.
constexpr double kOriginX = 250, kOriginY = 320, kUnit = 50;
constexpr double kRangeEnd = 2;

using vmrtest::WhenUp;

QWidget* PopupMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QString Plain(QString text) { return text.remove('&').section('\t', 0, 0).trimmed(); }

QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (Plain(action->text()).startsWith(text)) return action;
  return nullptr;
}

// Writes a document of one page: axes through the origin, their coordinate system, f(x) = x^2 and its plot
// over [-2, 2].
void WriteParabolaDocument(const std::string& path) {
  vmrtest::WriteOnePageDocument(path, [] {
    const vmrtest::PlottedFunction made = vmrtest::MakeFunctionPlot(
        {kOriginX, kOriginY}, kUnit, {EditToken::kVariable, EditToken::kPower, EditToken::kDigit0 + 2}, -kRangeEnd,
        kRangeEnd);
    ASSERT_NE(made.plot, nullptr);
    ASSERT_TRUE(made.plot->defined);
  });
}

class PlotViewTest : public ProgramTest {
 protected:
  // The menu of the main window's menu bar with the title, opened by a click on its title.
  void OpenMenu(const QString& title, std::function<void(QMenu*)> act) {
    QMenuBar* bar = frame()->menuBar();
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
      if (Plain(action->text()) == title) top = action;
    ASSERT_NE(top, nullptr) << title.toStdString();
    WhenUp(frame(), PopupMenu, [act](QWidget* menu) { act(static_cast<QMenu*>(menu)); });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  }
  // Clicks the item of a popup menu as a user does.
  static void Choose(QMenu* menu, const QString& text) {
    QAction* action = ActionNamed(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    ASSERT_TRUE(action->isEnabled()) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }

  // The window pixel of a point of the plot's coordinate system.
  QPoint Pixel(double x, double y) const {
    return view_->SketchPointToClient({ToSketchCoord(kOriginX + kUnit * x), ToSketchCoord(kOriginY - kUnit * y)});
  }
  // Whether the view shows the plot's colour within two pixels of the point.
  bool ShowsPlotAt(QPoint at) const {
    return vmrtest::ShowsColourNear(view_->viewport()->grab().toImage(), at, plot_->colour);
  }

  CVMRView* view_ = nullptr;
  GObj* plot_ = nullptr;
};

TEST_F(PlotViewTest, AnOpenedPlotShowsItsCurveItsEndDragsAndUndoesAndItsResolutionRises) {
  frame()->resize(1100, 900);
  const std::string path = home_.PathOf("parabola.vmr");
  WriteParabolaDocument(path);
  // File > Open, the file chosen in the dialog.
  CChildFrame* window = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(window, nullptr);
  window->showMaximized();
  view_ = window->view();
  Sketch* page = window->appDocument()->frontPage();
  ASSERT_NE(page, nullptr);
  for (GObj* o = page->firstObject; o; o = o->next)
    if (o->classIndex == ObjClass::kPlot) plot_ = o;
  ASSERT_NE(plot_, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
  ASSERT_TRUE(WaitUntil([&] { return view_->ready() && view_->viewport()->height() > 400; }));
  EXPECT_EQ(PlotGeometryOf(plot_).sampleCount, 750);

  // The curve shows in the plot's colour; the window's background elsewhere.
  for (double x : {-1.5, 0.5, 1.2}) EXPECT_TRUE(WaitUntil([&] { return ShowsPlotAt(Pixel(x, x * x)); })) << x;
  EXPECT_FALSE(ShowsPlotAt(Pixel(0, 2)));
  const QPoint beyond = Pixel(2.2, 2.2 * 2.2);
  EXPECT_FALSE(ShowsPlotAt(beyond));

  // The arrow tool drags the right end handle 50 pixels to the right: the curve goes on past x = 2.
  QWidget* viewport = view_->viewport();
  const QPoint end = Pixel(kRangeEnd, kRangeEnd * kRangeEnd);
  MovePointer(end);
  QTest::mousePress(viewport, Qt::LeftButton, {}, end);
  for (int dx = 10; dx <= 50; dx += 10) MovePointer(end + QPoint(dx, 0));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, end + QPoint(50, 0));
  const double extended = PlotGeometryOf(plot_).rangeEnd;
  EXPECT_GT(extended, 2.2);
  EXPECT_LT(extended, 2.3);
  EXPECT_TRUE(WaitUntil([&] { return ShowsPlotAt(beyond); }));

  // Edit > Undo puts the range back and the curve ends at x = 2 again.
  OpenMenu("Edit", [](QMenu* menu) { Choose(menu, "Undo"); });
  EXPECT_TRUE(WaitUntil([&] { return PlotGeometryOf(plot_).rangeEnd == kRangeEnd; }));
  EXPECT_TRUE(WaitUntil([&] { return !ShowsPlotAt(beyond); }));
  EXPECT_TRUE(ShowsPlotAt(Pixel(1.9, 1.9 * 1.9)));

  // Increase Resolution from the plot's context menu: a third more samples, drawn at once.
  const QPoint on = Pixel(-1, 1);
  WhenUp(frame(), PopupMenu, [](QWidget* menu) { Choose(static_cast<QMenu*>(menu), "Increase Resolution"); });
  QTest::mouseClick(viewport, Qt::RightButton, {}, on);
  EXPECT_TRUE(WaitUntil([&] { return PlotGeometryOf(plot_).sampleCount == 997; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsPlotAt(on) && ShowsPlotAt(Pixel(0.5, 0.25)); }));
  const PointSample* samples = PointSamplesOf(plot_);
  EXPECT_EQ(samples[996].t, kRangeEnd);
  EXPECT_NEAR(samples[498].t, 0, 1e-12);
}

}  // namespace plot_view_test
