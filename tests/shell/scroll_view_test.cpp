// Scrolling the sketch view as a user does, by the arrow keys, the scroll bars (their arrows and a drag of a
// slider) and the wheel, on a page that keeps a bounds index and on one that does not: after every scroll
// the window shows what a fresh paint at that position shows, every object stands where the same page
// stood before the scroll, moved by the scroll, a click lands where the pointer is, and a document saved
// and opened again shows the same pixels.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/bounds_index.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace scroll_view_test {

// The parameter: the least object count for which a page keeps a bounds index (0: every page keeps one;
// a large count: the paint walks the layers).
class ScrollViewTest : public ProgramTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  ScrollViewTest() : previousMinimum_(SetBoundsIndexMinimumObjects(GetParam())) {}
  ~ScrollViewTest() override { SetBoundsIndexMinimumObjects(previousMinimum_); }

  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
  void Drag(QPoint from, QPoint to) const {
    MovePointer(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) MovePointer(from + (to - from) * step / 10);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  }

  // A segment with both ends labelled, nothing selected afterwards.
  void MakeLabelledSegment(QPoint from, QPoint to) {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    Drag(from, to);
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() >= 2; }));
    ClickPaletteButton(kArrowButton);
    ClickSketch(from);
    ClickSketch(to, Qt::ShiftModifier);
    PressSketchKey(Qt::Key_K, Qt::ControlModifier);
    ClickSketch(kEmptySpot);
  }

  QPoint Origin() const { return view()->scrollOrigin(); }
  // The view once every change is painted.
  QImage Settled() {
    EXPECT_TRUE(RunLoopUntil([&] { return RectIsEmpty(page()->dirtyRect); }));
    return Shown();
  }
  // The view painted afresh at its present position.
  QImage FreshPaint() {
    view()->InvalidateViewRect(nullptr, true, true);
    return Settled();
  }
  // The pixels in which two images differ, within rect of the first (the second read at rect + shift).
  static int Differing(const QImage& a, const QImage& b, const QRect& rect, QPoint shift = {}) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (a.pixel(x, y) != b.pixel(QPoint(x, y) + shift)) ++count;
    return count;
  }

  // What must hold after a scroll: the window equals a fresh paint, and the part of it that showed
  // before the scroll equals the picture before it, moved by the scroll.
  void ExpectPaintedRight(const QImage& before, QPoint originBefore, const char* how) {
    const QImage shown = Settled();
    const QImage fresh = FreshPaint();
    const QRect all(QPoint(0, 0), shown.size());
    EXPECT_EQ(Differing(shown, fresh, all), 0) << how << ": the window against a fresh paint";
    const QPoint moved = Origin() - originBefore;
    const QRect common = all.translated(-moved) & all;
    // Pixels of the window at p showed at p + moved before the scroll.
    EXPECT_EQ(Differing(fresh, before, common.translated(-moved) & all, moved), 0)
        << how << ": the page moved by " << moved.x() << ", " << moved.y();
  }

  bool WaitForOrigin(std::function<bool(QPoint)> done) {
    return RunLoopUntil([&] { return done(Origin()); });
  }

  static constexpr QPoint kEmptySpot{120, 120};

 private:
  uint32_t previousMinimum_;
};

// Presses the primary button on a scroll bar's slider, drags it along the bar by a distance and releases it.
void DragSlider(QScrollBar* bar, int by) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = false;
  option.subControls = QStyle::SC_All;
  const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  const QPoint from = slider.center();
  const QPoint step = bar->orientation() == Qt::Horizontal ? QPoint(1, 0) : QPoint(0, 1);
  QTest::mousePress(bar, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(bar, from + step * (by * i / 5));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, from + step * by);
}

// A click on a scroll bar's arrow at its far (forward) or near end.
void ClickBarArrow(QScrollBar* bar, bool forward) {
  const bool across = bar->orientation() == Qt::Horizontal;
  const int length = across ? bar->width() : bar->height();
  const int thickness = across ? bar->height() : bar->width();
  const int along = forward ? length - thickness / 2 - 1 : thickness / 2;
  const QPoint at = across ? QPoint(along, thickness / 2) : QPoint(thickness / 2, along);
  QTest::mouseClick(bar, Qt::LeftButton, {}, at);
}

void Wheel(QWidget* viewport, QPoint angle) {
  const QPointF at(200, 200);
  QWheelEvent notch(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(viewport, &notch);
}

TEST_P(ScrollViewTest, EveryWayOfScrollingDrawsThePageWhereItIsAndClicksLandUnderThePointer) {
  MakeLabelledSegment({300, 400}, {600, 400});
  ClickPaletteButton(kPointButton);
  ClickSketch({200, 250});
  // A point beyond the window's bottom right: the page is larger than the window, and the bars scroll.
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmptySpot);
  for (int i = 0; i < 60; ++i) {
    PressSketchKey(Qt::Key_Right);
    PressSketchKey(Qt::Key_Down);
  }
  ASSERT_TRUE(WaitForOrigin([](QPoint now) { return now == QPoint(480, 480); }));
  ClickPaletteButton(kPointButton);
  ClickSketch({viewport()->width() - 40, viewport()->height() - 40});
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmptySpot);
  for (int i = 0; i < 60; ++i) {
    PressSketchKey(Qt::Key_Left);
    PressSketchKey(Qt::Key_Up);
  }
  ASSERT_TRUE(WaitForOrigin([](QPoint now) { return now == QPoint(0, 0); }));

  struct Scroll {
    const char* how;
    std::function<void()> act;
    std::function<bool(QPoint before, QPoint after)> done;
  };
  QScrollBar* across = view()->horizontalScrollBar();
  QScrollBar* down = view()->verticalScrollBar();
  const Scroll scrolls[] = {
      {"five presses of Right",
       [&] {
         for (int i = 0; i < 5; ++i) PressSketchKey(Qt::Key_Right);
       },
       [](QPoint b, QPoint a) { return a == b + QPoint(40, 0); }},
      {"five presses of Left",
       [&] {
         for (int i = 0; i < 5; ++i) PressSketchKey(Qt::Key_Left);
       },
       [](QPoint b, QPoint a) { return a == b - QPoint(40, 0); }},
      {"the down arrow of the vertical bar", [&] { ClickBarArrow(down, true); },
       [](QPoint b, QPoint a) { return a.y() > b.y() && a.x() == b.x(); }},
      {"the up arrow of the vertical bar", [&] { ClickBarArrow(down, false); },
       [](QPoint b, QPoint a) { return a.y() < b.y() && a.x() == b.x(); }},
      {"the horizontal slider dragged right", [&] { DragSlider(across, 30); },
       [](QPoint b, QPoint a) { return a.x() > b.x(); }},
      {"the left arrow of the horizontal bar", [&] { ClickBarArrow(across, false); },
       [](QPoint b, QPoint a) { return a.x() < b.x() && a.y() == b.y(); }},
      {"the wheel turned towards the user", [&] { Wheel(viewport(), QPoint(0, -120)); },
       [](QPoint b, QPoint a) { return a.y() > b.y(); }},
      {"the wheel turned away", [&] { Wheel(viewport(), QPoint(0, 120)); },
       [](QPoint b, QPoint a) { return a.y() < b.y(); }},
  };
  for (const Scroll& scroll : scrolls) {
    const QImage before = FreshPaint();
    const QPoint origin = Origin();
    scroll.act();
    ASSERT_TRUE(WaitForOrigin([&](QPoint now) { return scroll.done(origin, now); }))
        << scroll.how << ": the view stays at " << Origin().x() << ", " << Origin().y();
    ExpectPaintedRight(before, origin, scroll.how);
  }

  // Scrolled: a click makes a point under the pointer, and the point shows there.
  for (int i = 0; i < 5; ++i) PressSketchKey(Qt::Key_Right);
  ASSERT_TRUE(WaitForOrigin([](QPoint now) { return now.x() >= 40; }));
  const QPoint origin = Origin();
  const size_t count = Objects().size();
  ClickPaletteButton(kPointButton);
  ClickSketch({450, 250});
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == count + 1; }));
  const PointD made = PointGeometryOf(Objects().back()).position;
  EXPECT_EQ(made.x, 450 + origin.x());
  EXPECT_EQ(made.y, 250 + origin.y());
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmptySpot);
  const QImage shown = Settled();
  EXPECT_TRUE(Inked(shown, {450, 250})) << "the new point shows under the click";
  EXPECT_FALSE(Inked(shown, {490, 250})) << "and not a scroll away from it";
  // The segment's end at sketch (600, 400) is hit where it shows.
  ClickSketch(QPoint(600, 400) - origin);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead != nullptr; }));
  EXPECT_EQ(PointGeometryOf(page()->selectionHead).position.x, 600);
  ClickSketch(kEmptySpot);

  // Saved and opened again, the document shows the same pixels.
  const QImage saved = Settled();
  const QString path = QString::fromStdString(home_.PathOf("scrolled.vmr"));
  WhenModalShows("QFileDialog", [path](QWidget* dialog) {
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) TypeFileName(dialog, name, path);
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path) && !window()->isWindowModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(WaitUntil([&] { return window() == nullptr; }));
  ASSERT_NE(OpenDocumentFile(path), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->hasBackBuffer(); }));
  const QImage reopened = Settled();
  ASSERT_EQ(reopened.size(), saved.size());
  EXPECT_EQ(Differing(reopened, saved, QRect(QPoint(0, 0), saved.size())), 0);
}

INSTANTIATE_TEST_SUITE_P(IndexedAndWalked, ScrollViewTest, ::testing::Values(0u, 100000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param == 0 ? std::string("Indexed") : std::string("Walked");
                         });

}  // namespace scroll_view_test
}  // namespace vmrtest
