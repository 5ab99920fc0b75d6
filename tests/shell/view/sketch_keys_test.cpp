// Keys pressed in a shown sketch view reach the engine's key commands: a Right press moves the selected point
// by one pixel on the sketch tick, as one undo entry, and a release before the repeat delay ends the move.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "interact/tools/keyboard_input.h"
#include "model/class_table.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "motion/motion_services.h"
#include "shell/app/app_document.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/document_fixture.h"

namespace sketch_keys_test {

// Fixture points follow a drag's translation.
void MapFixturePoint(const GObj*, GObj* target, const void* context, PointMapOp pointMap) {
  vmrtest::FixtureGeometry& g = vmrtest::GeometryOf(target);
  double xy[2] = {g.x1, g.y1};
  pointMap(context, xy, 1);
  g.x1 = xy[0];
  g.y1 = xy[1];
}

GObjClass MovablePoints() {
  GObjClass row = GObjClassOf(ObjClass::kPoint);
  row.MapGeometry = MapFixturePoint;
  return row;
}

class SketchKeysTest : public vmrtest::DocumentTest {
 protected:
  SketchKeysTest() {
    host_.SetKeyCommandHandler([](int code, int shift) { return HandleKeyCommand(shift ? kKeyShift : 0, code); });
    AllocateMemoryReserve();
  }
  ~SketchKeysTest() override {
    FinishKeyboardRuns();
    host_.SetKeyCommandHandler(nullptr);
    FreeMemoryReserve();
  }

  // Idle turns of the front sketch until done answers true or the time is up.
  template <typename Done>
  static bool TurnUntil(Done done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      QTest::qWait(2);
      CurrentSketchScope scope(ActiveSketch());
      RunIdleTasks();
    }
    return true;
  }

  MotionEngineScope motion_;
  GObjClassRowInstaller points_{ObjClass::kPoint, MovablePoints()};
};

TEST_F(SketchKeysTest, ARightPressInTheViewNudgesTheSelectedPoint) {
  CChildFrame* window = NewWindow();
  Sketch* page = window->appDocument()->frontPage();
  GObj* point = AddPoint(page, 100, 80);
  Show(window);
  window->appDocument()->Activate(false);
  ASSERT_EQ(ActiveSketch(), page);
  {
    CurrentSketchScope scope(page);
    SelectGObj(point);
  }
  QTest::keyPress(window->view(), Qt::Key_Right);
  EXPECT_TRUE(NudgeRunning());
  ASSERT_TRUE(TurnUntil([&] { return vmrtest::GeometryOf(point).x1 == 101; }));
  // Let go within the repeat delay: the move ends after one pixel.
  QTest::keyRelease(window->view(), Qt::Key_Right);
  ASSERT_TRUE(TurnUntil([] { return !NudgeRunning(); }));
  EXPECT_EQ(vmrtest::GeometryOf(point).x1, 101);
  EXPECT_EQ(vmrtest::GeometryOf(point).y1, 80);
  EXPECT_NE(page->undoPosition, nullptr);
  {
    CurrentSketchScope scope(page);
    StopSketchActivity(page);
  }
}

}  // namespace sketch_keys_test
