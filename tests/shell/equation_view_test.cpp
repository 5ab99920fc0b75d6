// An equation in the running program: a saved document with a coordinate system and a line through two points
// opens in the main window; the line selected with the arrow tool, Measure > Equation shows its equation as a
// text "y = …" that changes when the arrow tool drags one of the line's points and reads the same in a saved
// copy opened again; Edit > Undo takes the drag back and then the equation.
#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QMdiArea>

#include <initializer_list>
#include <string>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace equation_view_test {

// The system's origin and unit (sketch pixels), and the line's points in the system's units.
constexpr double kOriginX = 300, kOriginY = 300, kUnit = 50;
constexpr PointD kFirst{0, 1}, kSecond{2, 3};

PointD SketchPoint(PointD at) { return {kOriginX + kUnit * at.x, kOriginY - kUnit * at.y}; }

GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents, void* context = nullptr) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  return NewGObj(kShown, method, list, context, 0, 1, 0, nullptr);
}

GObj* FreePoint(PointD at) {
  GObj* point = Make(Method::kFree, {});
  if (point) {
    PointGeometryOf(point).position = at;
    RecomputeGObj(point, nullptr, 0);
  }
  return point;
}

// Axes through the origin, their square coordinate system, and the line through the two points.
void WriteLineDocument(const std::string& path) {
  WriteOnePageDocument(path, [] {
    GObj* o = FreePoint({kOriginX, kOriginY});
    AxisInitPair across{1, 0}, upwards{0, 0};
    GObj* x = Make(Method::kAxisByUnitPoint, {o, FreePoint({kOriginX + kUnit, kOriginY})}, &across);
    GObj* y = Make(Method::kAxisByUnitPoint, {o, FreePoint({kOriginX, kOriginY - kUnit})}, &upwards);
    ASSERT_TRUE(x && y);
    // The axes are named as the program names them.
    SetGivenLabel(x, u"x", 0);
    SetGivenLabel(y, u"y", 0);
    CoordinateSystemInitPair square{kGridSquare, 0};
    ASSERT_NE(Make(Method::kCoordinateSystem, {x, y}, &square), nullptr);
    GObj* line = Make(Method::kLine, {FreePoint(SketchPoint(kFirst)), FreePoint(SketchPoint(kSecond))});
    ASSERT_NE(line, nullptr);
    RecomputeAllObjects(0);
  });
}

class EquationViewTest : public ProgramTest {
 protected:
  GObj* Find(ConstraintIndex method) const {
    for (GObj* o : Objects())
      if (o->constraintIndex == method) return o;
    return nullptr;
  }
  GObj* Equation() const { return Find(Method::kLinearEquation); }
  // The equation's text as plain text, minus signs as hyphens.
  static std::string Shown(const GObj* equation) {
    const MfsNode* tree = TextObjectPartOf(equation)->tree;
    if (!tree) return {};
    MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteDashAsMinus, kEncodingUtf16};
    std::string text(static_cast<size_t>(WriteMfs(tree, nullptr, &options)), '\0');
    WriteMfs(tree, text.data(), &options);
    return text;
  }
  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
  void Drag(std::initializer_list<QPoint> through) const {
    MovePointer(*through.begin());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, *through.begin());
    for (const QPoint& at : through) MovePointer(at);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, *(through.end() - 1));
  }
};

TEST_F(EquationViewTest, MeasureEquationShowsTheLinesEquationFollowingDragsAndUndoTakesItAway) {
  frame()->resize(1000, 800);
  const std::string path = home_.PathOf("line.vmr");
  WriteLineDocument(path);
  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  opened->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && viewport()->width() > 500; }));
  GObj* line = Find(Method::kLine);
  ASSERT_NE(line, nullptr);

  // The line selected with the arrow tool, between its two points.
  ClickPaletteButton(kArrowButton);
  const PointD between = SketchPoint({(kFirst.x + kSecond.x) / 2, (kFirst.y + kSecond.y) / 2});
  ClickSketch(Pixel(between));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == line; }));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Equation"));
  GObj* equation = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (equation = Equation()) != nullptr; }));
  ASSERT_TRUE(equation->defined);
  const std::string first = Shown(equation);
  EXPECT_NE(first.find("y = "), std::string::npos) << first;
  EXPECT_NE(first.find("x + 1"), std::string::npos) << first;

  // Dragging the line's second point up by a unit makes the line steeper.
  ClickSketch(Pixel(SketchPoint({kSecond.x + 3, kSecond.y - 3})));  // empty space: nothing selected
  const QPoint end = Pixel(SketchPoint(kSecond));
  Drag({end, end + QPoint(0, -10), end + QPoint(0, -30), end + QPoint(0, -int(kUnit))});
  ASSERT_TRUE(WaitUntil([&] { return Shown(equation) != first; })) << Shown(equation);
  EXPECT_NE(Shown(equation).find("y = "), std::string::npos) << Shown(equation);

  // Saved, a copy of the file opened (the saved one stays open) shows the same equation.
  const std::string moved = Shown(equation);
  CChildFrame* saved = window();
  const QString path2 = QString::fromStdString(home_.PathOf("line moved.vmr"));
  ASSERT_TRUE(saved->appDocument()->DoSave(path2, true));
  const QString copy = QString::fromStdString(home_.PathOf("line again.vmr"));
  ASSERT_TRUE(QFile::copy(path2, copy));
  ASSERT_NE(OpenDocumentFile(copy), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return window() && window() != saved && view() && Equation(); }));
  EXPECT_TRUE(WaitUntil([&] { return Shown(Equation()) == moved; })) << Shown(Equation()) << " for " << moved;
  CChildFrame* reopened = window();
  reopened->close();
  frame()->mdiArea()->setActiveSubWindow(saved);
  ASSERT_TRUE(WaitUntil([&] { return window() == saved; }));

  // Edit > Undo takes the drag back, and then the equation.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Shown(equation) == first; })) << Shown(equation);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Equation() == nullptr; }));
}

}  // namespace equation_view_test
}  // namespace vmrtest
