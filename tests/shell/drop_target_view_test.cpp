// Pointing at sketch objects from a dialog, in the running program: a segment drawn with the segment tool is
// drawn in the highlight colour once a drop-target session tracks the pointer over it, and a point hidden with
// Display > Hide Point shows while it is the hot object and is gone again when none is.
#include <gtest/gtest.h>

#include <QImage>

#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/picking.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace drop_target_view_test {

// Where the segment's ends and the point are clicked (window pixels).
constexpr QPoint kA{150, 300}, kB{450, 300}, kP{300, 150}, kEmpty{40, 40};
// The highlight colour on white paper.
constexpr uint32_t kHighlight = 0x0505FA;

struct Told {
  GObj* target = nullptr;
  int changes = 0;
};

int AcceptAll(GObj*, int32_t, void*) { return 1; }
int TakeDrop(GObj*, GObj*, int32_t, void*, void*) { return 1; }
int Changed(GObj*, GObj* target, int32_t, void* context) {
  auto* told = static_cast<Told*>(context);
  told->target = target;
  ++told->changes;
  return 0;
}

class DropTargetViewTest : public ProgramTest {
 protected:
  ~DropTargetViewTest() override {
    CurrentSketchScope current(page());
    CancelDropTargetSession();
    SetHotObject(nullptr);
  }
  std::vector<GObj*> OfClass(uint32_t objectClass) const {
    std::vector<GObj*> out;
    for (GObj* o : Objects())
      if (o->classIndex == objectClass) out.push_back(o);
    return out;
  }
  // The packed sketch point of a window pixel, as a dialog's drag handling maps its pointer.
  uint32_t InSketch(QPoint client) const {
    const QPoint origin = view()->SketchPointToClient({0, 0});
    return PackPoint(static_cast<int16_t>(client.x() - origin.x()), static_cast<int16_t>(client.y() - origin.y()));
  }
};

TEST_F(DropTargetViewTest, ATrackedSegmentIsDrawnInTheHighlightColourAndAHotHiddenPointShows) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_EQ(OfClass(ObjClass::kStraight).size(), 1u);
  GObj* segment = OfClass(ObjClass::kStraight).front();
  const QPoint middle = (kA + kB) / 2;
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), middle); }));
  // The pointer rests elsewhere (the view's own hover highlight stays off the segment).
  MoveTo(kEmpty);
  ASSERT_TRUE(WaitUntil([&] { return !ShowsColourNear(Shown(), middle, kHighlight); }));

  // A dialog begins its session and follows its drag over the sketch.
  Told told;
  {
    CurrentSketchScope current(page());
    BeginDropTargetSession(AcceptAll, TakeDrop, Changed, nullptr, &told);
  }
  {
    CurrentSketchScope current(page());
    ASSERT_EQ(TrackDropTargetAt(InSketch(middle)), 1);
  }
  EXPECT_EQ(told.target, segment);
  EXPECT_TRUE(WaitUntil([&] { return ShowsColourNear(Shown(), middle, kHighlight); }));
  {
    CurrentSketchScope current(page());
    EXPECT_EQ(CancelDropTargetSession(), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return !ShowsColourNear(Shown(), middle, kHighlight); }));
  EXPECT_EQ(told.target, segment) << "cancelling tells the dialog nothing";

  // A point hidden from the Display menu shows while it is hot.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(kP);
  ASSERT_EQ(OfClass(ObjClass::kPoint).size(), 3u);
  GObj* point = OfClass(ObjClass::kPoint).back();
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), kP); }));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide Point"));
  ASSERT_TRUE(WaitUntil([&] { return point->hiddenState != kShown && !Inked(Shown(), kP); }));
  {
    CurrentSketchScope current(page());
    EXPECT_EQ(SetHotObject(point), nullptr);
  }
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), kP); }));
  {
    CurrentSketchScope current(page());
    EXPECT_EQ(SetHotObject(nullptr), point);
  }
  EXPECT_TRUE(WaitUntil([&] { return !Inked(Shown(), kP); }));
  EXPECT_NE(point->hiddenState, kShown);
}

}  // namespace drop_target_view_test
}  // namespace vmrtest
