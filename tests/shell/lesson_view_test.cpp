// A lesson prepared as a teacher prepares it, in the running program from a fresh start: triangle ABC by the
// Segment tool, its midpoints by Ctrl+M, the medians and their intersection, a median's two parts measured and
// their ratio calculated; the view scrolled away and back, a vertex dragged: the ratio still reads 2 and every
// object stands where a click finds it; saved, closed and opened again the window shows the same pixels, and
// every text prints at a readable size.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "calc/calc_editor.h"
#include "dialogs/controls/dialog_controls.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/text_printer.h"

namespace vmrtest {
namespace lesson_view_test {

constexpr QPoint kA{200, 400}, kB{500, 400}, kC{350, 150}, kEmpty{640, 520};

class LessonViewTest : public ProgramTest {
 protected:
  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
  // A press at from, the pointer moved to to in steps, and a release there.
  void Drag(QPoint from, QPoint to) const {
    MovePointer(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) MovePointer(from + (to - from) * step / 10);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  }
  std::vector<GObj*> OfClass(uint32_t classIndex) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) found.push_back(o);
    return found;
  }
  double ValueOf(GObj* object) const {
    CurrentSketchScope scope(page());
    double value = std::nan("");
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (row.ObjectValue) row.ObjectValue(object, &value);
    return value;
  }
  static QPoint Middle(const GObj* object) {
    const Rect16& b = object->bounds;
    return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  }
  static QPoint At(const GObj* point) {
    const PointD p = PointGeometryOf(point).position;
    return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
  }
  // Selects the objects under the points in order, nothing else.
  void Select(std::initializer_list<QPoint> points) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    bool first = true;
    for (QPoint at : points) {
      ClickSketch(at, first ? Qt::NoModifier : Qt::ShiftModifier);
      first = false;
    }
  }
  // The view once every change is painted.
  QImage Settled() {
    EXPECT_TRUE(RunLoopUntil([&] { return RectIsEmpty(page()->dirtyRect); }));
    return Shown();
  }
};

TEST_F(LessonViewTest, AMediansLessonKeepsItsRatioThroughScrollDragSaveAndPrint) {
  // Triangle ABC by the Segment tool, each side dragged from the vertex before.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  Drag(kA, kB);
  Drag(kB, kC);
  Drag(kC, kA);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 3 && Made(Method::kFree).size() == 3; }));

  // The three sides' midpoints with Ctrl+M.
  Select({(kA + kB) / 2 + QPoint(30, 0), (kB + kC) / 2 + QPoint(12, 20), (kC + kA) / 2 + QPoint(-12, 20)});
  PressSketchKey(Qt::Key_M, Qt::ControlModifier);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 3; }));
  const QPoint midAB = (kA + kB) / 2, midBC = (kB + kC) / 2, midCA = (kC + kA) / 2;

  // The medians, each from a vertex to the midpoint across, and their intersection by the Point tool.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  Drag(kA, midBC);
  Drag(kB, midCA);
  Drag(kC, midAB);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 6; }));
  const QPoint centroid = (kA + kB + kC) / 3;
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(centroid);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kStraightIntersection).size() == 1; }));
  GObj* g = Made(Method::kStraightIntersection).front();

  // Measure > Distance of the median's two parts, C to G and G to the midpoint of AB.
  Select({kC, At(g)});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; }));
  Select({At(g), midAB});
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 2; }));
  GObj* longPart = Made(Method::kMeasureDistance)[0];
  GObj* shortPart = Made(Method::kMeasureDistance)[1];
  ASSERT_TRUE(WaitUntil([&] {
    return longPart->bounds.right > longPart->bounds.left && shortPart->bounds.right > shortPart->bounds.left;
  }));
  ClickSketch(kEmpty);

  // Number > Calculate: the first distance clicked, "/", the second clicked, OK.
  bool answered = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
    QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
    ClickSketch(Middle(longPart));
    if (!WaitUntil([] { return TheCalcEditor().count == 1; })) return;
    QTest::keyClicks(area, "/");
    ClickSketch(Middle(shortPart));
    if (!WaitUntil([] { return TheCalcEditor().count == 3; })) return;
    QWidget* ok = FindControl(dialog, kIdOk);
    if (!ok || !WaitUntil([ok] { return ok->isEnabled(); })) return;
    QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    answered = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return answered && OfClass(ObjClass::kCalculation).size() == 1; }));
  GObj* ratio = OfClass(ObjClass::kCalculation).front();
  EXPECT_NEAR(ValueOf(ratio), 2.0, 1e-9);

  // The view scrolled right by the keys and back.
  ClickSketch(kEmpty);
  const QPoint origin = view()->scrollOrigin();
  for (int i = 0; i < 5; ++i) PressSketchKey(Qt::Key_Right);
  ASSERT_TRUE(WaitUntil([&] { return view()->scrollOrigin() != origin; }));
  for (int i = 0; i < 5; ++i) PressSketchKey(Qt::Key_Left);
  ASSERT_TRUE(WaitUntil([&] { return view()->scrollOrigin() == origin; }));

  // A vertex dragged: the ratio still reads 2, and a click on each point finds it where it is drawn.
  GObj* a = Made(Method::kFree).front();
  ClickPaletteButton(kArrowButton);
  const QPoint moved = kA + QPoint(40, 30);
  for (GObj* text : {longPart, shortPart, ratio}) {
    const Rect16& b = text->bounds;
    ASSERT_FALSE(moved.x() >= b.left && moved.x() <= b.right && moved.y() >= b.top && moved.y() <= b.bottom)
        << "the vertex is dragged clear of the texts";
  }
  Drag(kA, moved);
  ASSERT_TRUE(WaitUntil([&] { return At(a) == moved; }));
  EXPECT_NEAR(ValueOf(ratio), 2.0, 1e-9);
  const QImage shown = Settled();
  for (GObj* point : Made(Method::kFree)) {
    EXPECT_TRUE(Inked(shown, At(point))) << At(point).x() << "," << At(point).y();
    ClickSketch(kEmpty);
    ClickSketch(At(point));
    EXPECT_TRUE(WaitUntil([&] { return page()->selectionHead == point; }))
        << "a click finds the point it shows at " << At(point).x() << "," << At(point).y();
  }
  ClickSketch(kEmpty);

  // Saved, closed and opened again: the same pixels.
  const QImage before = Settled();
  const QString path = QString::fromStdString(home_.PathOf("medians.vmr"));
  WhenModalShows("QFileDialog", [path](QWidget* widget) {
    auto* dialog = static_cast<QFileDialog*>(widget);
    TypeFileName(dialog, dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), path);
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path) && window()->appDocument()->pathName() == path; }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return frame()->children().isEmpty() || !window(); }));
  ASSERT_NE(OpenDocumentFile(path), nullptr);
  const QImage after = Settled();
  ASSERT_EQ(after.size(), before.size());
  int differing = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) differing += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0) << "the reopened lesson shows as it was saved";

  // Printed on a fine printer, every text stands at least 6 points high on paper.
  TextPrinter printer(1200);
  ASSERT_GE(view()->PrintSketch(&printer, false), 1);
  ASSERT_GE(printer.texts().size(), 3u) << "the two distances and the ratio";
  for (const auto& [text, height] : printer.texts())
    EXPECT_GE(height / 1200.0 * 72.0, 6.0) << "\"" << text.toStdString() << "\"";
}

}  // namespace lesson_view_test
}  // namespace vmrtest
