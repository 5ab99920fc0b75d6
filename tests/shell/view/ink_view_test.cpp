// Ink in the running program: a drag with the Marker tool over empty space draws a stroke that becomes a
// drawing where it was drawn (one Edit > Undo takes it away), and pen points queued by the view's stylus
// record feed the stroke with pressure drawing chosen by whether the pen reports pressure.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "interact/tools/ink_buffer.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "shell/view/view_ink.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace ink_view_test {

constexpr QPoint kFrom{140, 180}, kTo{360, 260};

class InkViewTest : public ProgramTest {
 protected:
  ~InkViewTest() override {
    if (view()) view()->SetStylus(nullptr);
  }
  std::vector<GObj*> Drawings() const {
    std::vector<GObj*> out;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPicture && o->genus == Genus::kDrawing) out.push_back(o);
    return out;
  }
  // Whether some pixel within 2 of the point differs from the paper.
  static bool InkedNear(const QImage& image, QPoint at) {
    const QRgb paper = image.pixel(8, 8);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (image.pixel(at + QPoint(dx, dy)) != paper) return true;
    return false;
  }
};

TEST_F(InkViewTest, AMarkerDragOverEmptySpaceLeavesADrawingWhereItWasDrawnInOneUndoStep) {
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  UndoEntry* const before = page()->undoPosition;
  Drag(kFrom, kTo);
  const QPoint middle = (kFrom + kTo) / 2;
  // The wet stroke shows while inking goes on.
  EXPECT_TRUE(WaitUntil([&] { return InkedNear(Shown(), middle); }));
  EXPECT_FALSE(InkedNear(Shown(), QPoint(kFrom.x(), kTo.y()))) << "only along the stroke";
  EXPECT_TRUE(Drawings().empty());

  // Another tool ends inking: the stroke becomes a drawing over the stroke's rectangle.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ASSERT_TRUE(WaitUntil([&] { return Drawings().size() == 1; }));
  const GObj* drawing = Drawings().front();
  const QRect bounds = view()->SketchRectToClient(drawing->bounds);
  EXPECT_TRUE(bounds.contains(kFrom)) << bounds.x() << "," << bounds.y() << " " << bounds.width();
  EXPECT_TRUE(bounds.contains(kTo));
  EXPECT_LT(bounds.width(), (kTo - kFrom).x() + 40);
  EXPECT_TRUE(WaitUntil([&] { return InkedNear(Shown(), middle); }));

  // One Edit > Undo takes the drawing away, and the ink with it.
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Drawings().empty(); }));
  EXPECT_EQ(page()->undoPosition, before);
  EXPECT_TRUE(WaitUntil([&] { return !InkedNear(Shown(), middle); }));
}

TEST_F(InkViewTest, PenPointsFeedTheStrokeAndPressureChoosesStampedDrawingUnderTheAutomaticPreference) {
  ASSERT_EQ(LivePreferences().markerInk, 2);
  view()->SetStylus(std::make_unique<CVMRInkEvents>());
  CurrentSketchScope scope(page());
  struct Case {
    bool pressure;
    int32_t inkMode;
  } const cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    StartInkStroke();
    for (int i = 0; i < 5; ++i) AppendInkPacket(view()->stylus(), 100.0f + 10 * i, 120, c.pressure, 0.8f);
    ASSERT_EQ(DrainInkPoints(view(), 0), 1);
    const InkBuffer& b = CurrentInkBuffer();
    EXPECT_EQ(b.inkMode, c.inkMode) << "pressure " << c.pressure;
    ASSERT_EQ(b.count, 5);
    EXPECT_FLOAT_EQ(b.points[0].pressure, c.pressure ? 0.4f : 0.5f);
    float x = 0, y = 0, pressure = 0;
    ASSERT_TRUE(view()->GetLastPointerInSketch(&x, &y, &pressure));
    EXPECT_FLOAT_EQ(pressure, b.points[4].pressure);
  }
  StartInkStroke();
  CurrentInkBuffer().inkMode = 0;
}

// A pen on the tablet: each packet reaches the view as a tablet event and then as the pointer event made of
// it, the pointer moved there first, as the window system does.
class Pen {
 public:
  explicit Pen(QWidget* viewport) : viewport_(viewport) {}
  void Send(QEvent::Type tablet, QEvent::Type mouse, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF global = viewport_->mapToGlobal(at);
    QCursor::setPos(global.toPoint());
    QTabletEvent packet(tablet, &device_, at, global, 0.7, 0, 0, 0, 0, 0, Qt::NoModifier, button, held);
    QApplication::sendEvent(viewport_, &packet);
    QMouseEvent pointer(mouse, at, at, global, button, held, Qt::NoModifier, &device_);
    QApplication::sendEvent(viewport_, &pointer);
  }
  void Press(QPoint at) { Send(QEvent::TabletPress, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Move(QPoint at) { Send(QEvent::TabletMove, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void Release(QPoint at) { Send(QEvent::TabletRelease, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

 private:
  QWidget* viewport_;
  QPointingDevice device_{"pen",
                          4711,
                          QInputDevice::DeviceType::Stylus,
                          QPointingDevice::PointerType::Pen,
                          QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                          1,
                          3};
};

// The stroke a pen draws shows while the pen moves, before it is lifted, along the way the pen took (a V,
// so that no straight line from its start to where the pen is passes there); lifted, the stroke stays.
TEST_F(InkViewTest, APenStrokeShowsAsThePenMoves) {
  view()->SetStylus(std::make_unique<CVMRInkEvents>());
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  const QPoint start{140, 160}, bottom{250, 320}, end{360, 160};
  Pen pen(viewport());
  MoveTo(start);
  pen.Press(start);
  constexpr int kSteps = 16;
  for (int i = 1; i <= kSteps; ++i) pen.Move(start + (bottom - start) * i / kSteps);
  for (int i = 1; i <= kSteps; ++i) pen.Move(bottom + (end - bottom) * i / kSteps);
  const QPoint down = (start + bottom) / 2, up = (bottom + end) / 2;
  EXPECT_TRUE(WaitUntil([&] { return InkedNear(Shown(), down) && InkedNear(Shown(), up); }))
      << "the stroke shows before the pen lifts";
  EXPECT_FALSE(InkedNear(Shown(), (start + end) / 2)) << "only along the stroke";
  pen.Release(end);
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ASSERT_TRUE(WaitUntil([&] { return Drawings().size() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return InkedNear(Shown(), down) && InkedNear(Shown(), up); })) << "the drawing";
}

// Pen points drained piece by piece: after every drain the page's dirty rectangle covers the whole stroke so
// far, also when a paint emptied it and the next drain brought no new point (the view was uncovered between
// two pen packets).
TEST_F(InkViewTest, EveryDrainLeavesTheWholeWetStrokeToBeRepainted) {
  view()->SetStylus(std::make_unique<CVMRInkEvents>());
  CurrentSketchScope scope(page());
  StartInkStroke();
  CurrentInkBuffer().strokeBounds = kEmptyRect16;
  const auto covers = [](const Rect16& outer, const Rect16& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
  };
  constexpr int kPoints = 200, kDrains = 10;
  for (int drain = 0; drain < kDrains; ++drain) {
    for (int i = drain * kPoints / kDrains; i < (drain + 1) * kPoints / kDrains; ++i)
      AppendInkPacket(view()->stylus(), 80.0f + 2.5f * i, 200 + 90 * std::sin(i / 12.0f), false, 0);
    page()->dirtyRect = kEmptyRect16;
    ASSERT_EQ(DrainInkPoints(view(), 0), 1);
    const InkBuffer& b = CurrentInkBuffer();
    ASSERT_EQ(b.count, (drain + 1) * kPoints / kDrains);
    Rect16 stroke{};
    WalkInkBounds(b, &stroke);
    EXPECT_TRUE(covers(page()->dirtyRect, stroke)) << "drain " << drain;
    // A paint empties the dirty rectangle; a drain that finds no pen point asks for the stroke again.
    page()->dirtyRect = kEmptyRect16;
    ASSERT_EQ(DrainInkPoints(view(), 0), 1);
    EXPECT_TRUE(covers(page()->dirtyRect, stroke)) << "drain " << drain << " without new points";
  }
  StartInkStroke();
  CurrentInkBuffer().strokeBounds = kEmptyRect16;
}

}  // namespace ink_view_test
}  // namespace vmrtest
