// The running program paints a sketch that keeps a bounds index: a point dragged with the pointer shows where
// it now stands and nowhere else, and the points it did not touch stay on the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "kinds/points.h"
#include "model/bounds_index.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

class IndexedPaintViewTest : public ProgramTest {
 protected:
  IndexedPaintViewTest() : previousMinimum_(SetBoundsIndexMinimumObjects(0)) {}
  ~IndexedPaintViewTest() override { SetBoundsIndexMinimumObjects(previousMinimum_); }

  PointD At(const GObj* point) const { return PointGeometryOf(point).position; }

  GObj* MakePoint(QPoint at) {
    ClickPaletteButton(kPointButton);
    ClickSketch(at);
    const std::vector<GObj*> objects = Objects();
    return objects.empty() ? nullptr : objects.back();
  }

  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }

  // Presses at from, moves the pointer to to in ten steps and releases it there.
  void Drag(QPoint from, QPoint to) const {
    MovePointer(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) MovePointer(from + (to - from) * step / 10);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  }

 private:
  uint32_t previousMinimum_;
};

TEST_F(IndexedPaintViewTest, ADraggedPointIsPaintedWhereItNowStandsAndNowhereElse) {
  GObj* dragged = MakePoint({150, 150});
  ASSERT_NE(dragged, nullptr);
  ASSERT_NE(MakePoint({400, 150}), nullptr);
  ASSERT_NE(MakePoint({150, 350}), nullptr);
  ASSERT_TRUE(RunLoopUntil([&] { return Inked(Shown(), {150, 150}) && Inked(Shown(), {400, 150}); }));

  ClickPaletteButton(kArrowButton);
  ClickSketch({300, 300});  // empty space: nothing selected
  // Two drags: the second starts where the first left the point, and the point is painted only at its end.
  Drag({150, 150}, {280, 230});
  ASSERT_TRUE(RunLoopUntil([&] { return At(dragged).x == 280 && At(dragged).y == 230; }))
      << At(dragged).x << ", " << At(dragged).y;
  Drag({280, 230}, {330, 300});
  ASSERT_TRUE(RunLoopUntil([&] { return At(dragged).x == 330 && At(dragged).y == 300; }))
      << At(dragged).x << ", " << At(dragged).y;

  EXPECT_TRUE(RunLoopUntil([&] {
    const QImage shown = Shown();
    return Inked(shown, {330, 300}) && !Inked(shown, {280, 230}) && !Inked(shown, {150, 150}) &&
           Inked(shown, {400, 150}) && Inked(shown, {150, 350});
  }));
}

}  // namespace
}  // namespace vmrtest
