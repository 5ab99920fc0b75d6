// Dragging on a large page in the running program: a free point with segments to its neighbours, dragged with
// the arrow tool by real pointer events on a page of 300 objects, then back on the same page grown to 20,000.
// Every step of the pointer is painted (the view paints the point at each new place and shows it drawn there).
// How long the steps take on each page is measured by bench/view_drag_bench.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace large_page_drag_view_test {

// The places of a point at each paint of the view.
class PaintedPlaces : public QObject {
 public:
  PaintedPlaces(QWidget* viewport, GObj* point) : viewport_(viewport), point_(point) {
    viewport_->installEventFilter(this);
  }
  ~PaintedPlaces() override { viewport_->removeEventFilter(this); }
  PaintedPlaces(const PaintedPlaces&) = delete;
  PaintedPlaces& operator=(const PaintedPlaces&) = delete;

  bool Painted(PointD place) const {
    for (const PointD& p : places_)
      if (p.x == place.x && p.y == place.y) return true;
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Paint) places_.push_back(PointGeometryOf(point_).position);
    return false;
  }

 private:
  QWidget* viewport_;
  GObj* point_;
  std::vector<PointD> places_;
};

class LargePageDragTest : public ProgramTest {
 protected:
  static GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
    if (object) RecomputeAndInvalidate(object);
    return object;
  }
  static GObj* Point(double x, double y) {
    GObj* point = Make(Method::kFree, {});
    if (point) {
      PointGeometryOf(point).position = {x, y};
      RecomputeAndInvalidate(point);
    }
    return point;
  }
  // A sketch point of a pixel of the view.
  PointD At(QPoint pixel) const {
    const Point16 p = view()->ClientToSketchPoint(QPointF(pixel));
    return {double(p.x), double(p.y)};
  }
};

TEST_F(LargePageDragTest, EveryStepOfADragOnALargePageIsPaintedAsOnASmallOne) {
  const QPoint start(120, 120), step(6, 3);
  constexpr int kSteps = 12;
  GObj* dragged = nullptr;
  int made = 1;
  const QRect client = viewport()->rect();
  uint32_t seed = 7;
  auto random = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  // Pairs of points and their segments in the right part of the view, away from the drag, up to count objects.
  auto fill = [&](int count) {
    CurrentSketchScope scope(page());
    for (; made + 3 <= count; made += 3) {
      const PointD a =
          At(QPoint(client.width() / 2 + random(client.width() / 2 - 40), 20 + random(client.height() - 60)));
      Make(Method::kSegment, {Point(a.x, a.y), Point(a.x + random(30), a.y + random(30))});
    }
    view()->InvalidateViewRect(nullptr, true, true);
  };
  {
    CurrentSketchScope scope(page());
    dragged = Point(At(start).x, At(start).y);
    ASSERT_NE(dragged, nullptr);
    for (int i = 0; i < 20; ++i, made += 3) {
      const PointD q = At(QPoint(40 + 17 * i, 300 - 9 * i));
      Make(Method::kMidpoint, {Make(Method::kSegment, {dragged, Point(q.x, q.y)})});
    }
  }
  fill(300);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), start); }));
  // A drag there and back: each step painted with the point at the pointer.
  auto drag = [&](QPoint from, QPoint by) {
    PaintedPlaces painted(viewport(), dragged);
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    // The first move takes the point up; from the next one on, the point follows the pointer.
    MovePointer(from + by);
    for (int k = 2; k <= kSteps + 1; ++k) {
      const QPoint pointer = from + by * k;
      MovePointer(pointer);
      const PointD place = At(pointer);
      EXPECT_TRUE(WaitUntil([&] {
        const PointD now = PointGeometryOf(dragged).position;
        return now.x == place.x && now.y == place.y && painted.Painted(place);
      })) << "step "
          << k << " was not painted: the point is at " << PointGeometryOf(dragged).position.x << ", "
          << PointGeometryOf(dragged).position.y << ", the pointer at " << place.x << ", " << place.y;
      EXPECT_TRUE(Inked(Shown(), pointer)) << "step " << k;
    }
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + by * (kSteps + 1));
    Pause(20);
    const PointD end = At(from + by * (kSteps + 1));
    EXPECT_EQ(PointGeometryOf(dragged).position.x, end.x);
    EXPECT_EQ(PointGeometryOf(dragged).position.y, end.y);
  };
  drag(start, step);
  fill(20000);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), start + step * (kSteps + 1)); }));
  drag(start + step * (kSteps + 1), -step);
}

}  // namespace large_page_drag_view_test
}  // namespace vmrtest
