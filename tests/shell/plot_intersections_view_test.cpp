// Intersections of a function plot in the running program: a segment across y = x^2 is intersected from
// the Construct menu, dragged with its points following their crossings, undone from the Edit menu, and a
// click of the point tool beside a crossing makes an intersection point there.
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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "calc/expression.h"
#include "foundation/list_heap.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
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

namespace plot_intersections_view_test {

using vmrtest::ProgramTest;

// The coordinate system's origin and unit, and the plot's range.
constexpr double kOriginX = 250, kOriginY = 320, kUnit = 50;
constexpr double kRangeEnd = 2;
// The height of the segment across the parabola, before and after it is dragged down.
constexpr double kAcross = 1, kLowered = 0.5;

using vmrtest::WhenUp;

QWidget* PopupMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QString Plain(QString text) { return text.remove('&').section('\t', 0, 0).trimmed(); }

QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (Plain(action->text()).startsWith(text)) return action;
  return nullptr;
}

// Writes a document of one page: y = x^2 on a coordinate system over [-2, 2] and a segment from (-2, 1) to
// (2, 1) across it.
void WriteCrossedParabolaDocument(const std::string& path) {
  vmrtest::WriteOnePageDocument(path, [] {
    const vmrtest::PlottedFunction made = vmrtest::MakeFunctionPlot(
        {kOriginX, kOriginY}, kUnit, {EditToken::kVariable, EditToken::kPower, EditToken::kDigit0 + 2}, -kRangeEnd,
        kRangeEnd);
    ASSERT_NE(made.plot, nullptr);
    ListOffset ends = 0;
    for (double x : {-2.0, 2.0}) {
      GObj* end = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
      ASSERT_NE(end, nullptr);
      PointGeometryOf(end).position = {kOriginX + kUnit * x, kOriginY - kUnit * kAcross};
      RecomputeGObj(end, nullptr, 0);
      ListHeapAppend(&ends, end->handle);
    }
    GObj* segment = NewGObj(kShown, Method::kSegment, ends, nullptr, 0, 1, 0, nullptr);
    ASSERT_NE(segment, nullptr);
    RecomputeAllObjects(0);
  });
}

class PlotIntersectionsViewTest : public ProgramTest {
 protected:
  void OpenMenu(const QString& title, std::function<void(QMenu*)> act) {
    QMenuBar* bar = frame()->menuBar();
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
      if (Plain(action->text()) == title) top = action;
    ASSERT_NE(top, nullptr) << title.toStdString();
    WhenUp(frame(), PopupMenu, [act](QWidget* menu) { act(static_cast<QMenu*>(menu)); });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  }
  static void Choose(QMenu* menu, const QString& text) {
    QAction* action = ActionNamed(menu, text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    ASSERT_TRUE(action->isEnabled()) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = {}) const {
    MovePointer(at + QPoint(1, 1));
    MovePointer(at);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers, at);
  }
  QPoint Pixel(double x, double y) const {
    return view_->SketchPointToClient({ToSketchCoord(kOriginX + kUnit * x), ToSketchCoord(kOriginY - kUnit * y)});
  }
  int SelectedCount() const {
    int count = 0;
    for (GObj* o = page_->selectionHead; o; o = o->nextSelected) ++count;
    return count;
  }
  // The intersection points of the page, left to right.
  std::vector<GObj*> Intersections() const {
    std::vector<GObj*> found;
    for (GObj* o = page_->firstObject; o; o = o->next)
      if (o->constraintIndex == Method::kPathIntersection && !o->provisional) found.push_back(o);
    std::sort(found.begin(), found.end(),
              [](GObj* a, GObj* b) { return PointGeometryOf(a).position.x < PointGeometryOf(b).position.x; });
    return found;
  }
  // Whether the points stand on the crossings of the parabola with the height y (in units).
  bool OnCrossings(const std::vector<GObj*>& points, double y) const {
    if (points.size() != 2) return false;
    for (int i = 0; i < 2; ++i) {
      const PointD p = PointGeometryOf(points[i]).position;
      const double x = (i == 0 ? -1 : 1) * std::sqrt(y);
      if (!points[i]->defined || std::fabs(p.x - (kOriginX + kUnit * x)) > 1e-6 ||
          std::fabs(p.y - (kOriginY - kUnit * y)) > 1e-6)
        return false;
    }
    return true;
  }

  CVMRView* view_ = nullptr;
  Sketch* page_ = nullptr;
};

TEST_F(PlotIntersectionsViewTest, ASegmentAcrossAParabolaIsIntersectedDraggedUndoneAndClickedOn) {
  frame()->resize(1100, 900);
  const std::string path = home_.PathOf("crossed.vmr");
  WriteCrossedParabolaDocument(path);
  // File > Open, the file chosen in the dialog.
  CChildFrame* window = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(window, nullptr);
  window->showMaximized();
  view_ = window->view();
  page_ = window->appDocument()->frontPage();
  ASSERT_NE(page_, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame()));
  ASSERT_TRUE(WaitUntil([&] { return view_->ready() && view_->viewport()->height() > 400; }));

  // The arrow tool selects the segment, then the parabola with Shift.
  Click(Pixel(0.5, kAcross));
  Click(Pixel(-1.5, 2.25), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return SelectedCount() == 2; }));

  // Construct > Intersections: two points on the crossings.
  OpenMenu("Construct", [](QMenu* menu) { Choose(menu, "Intersections"); });
  ASSERT_TRUE(WaitUntil([&] { return Intersections().size() == 2; }));
  EXPECT_TRUE(OnCrossings(Intersections(), kAcross));

  // The segment dragged down: each point stays on its crossing.
  const QPoint grip = Pixel(0.3, kAcross);
  const QPoint lowered = Pixel(0.3, kLowered);
  MovePointer(grip + QPoint(1, 0));
  MovePointer(grip);
  QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, grip);
  for (int step = 1; step <= 5; ++step) MovePointer(grip + (lowered - grip) * step / 5);
  QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, lowered);
  EXPECT_TRUE(WaitUntil([&] { return OnCrossings(Intersections(), kLowered); }));

  // Edit > Undo takes the drag back, and once more both points.
  OpenMenu("Edit", [](QMenu* menu) { Choose(menu, "Undo"); });
  EXPECT_TRUE(WaitUntil([&] { return OnCrossings(Intersections(), kAcross); }));
  OpenMenu("Edit", [](QMenu* menu) { Choose(menu, "Undo"); });
  EXPECT_TRUE(WaitUntil([&] { return Intersections().empty(); }));

  // A click of the point tool 2 pixels from a crossing makes one intersection point on it.
  {
    CurrentSketchScope scope(page_);
    SelectTool(ToolType::kPoint);
  }
  Click(Pixel(1, kAcross) + QPoint(2, 1));
  ASSERT_TRUE(WaitUntil([&] { return Intersections().size() == 1; }));
  const PointD made = PointGeometryOf(Intersections()[0]).position;
  EXPECT_NEAR(made.x, kOriginX + kUnit, 1e-6);
  EXPECT_NEAR(made.y, kOriginY - kUnit * kAcross, 1e-6);
  {
    CurrentSketchScope scope(page_);
    SelectTool(ToolType::kArrowTranslate);
  }
}

}  // namespace plot_intersections_view_test
