// Copying and pasting a construction in the running program: two points and their segment copied with Edit >
// Copy come back with Edit > Paste as a new segment on new points, down and to the right of the originals,
// in one undo step.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <vector>

#include "calc/measurement_object.h"
#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace copy_paste_view_test {

class CopyPasteViewTest : public ProgramTest {
 protected:
  // The copy leaves this process owning the X clipboard: another program started later would wait for it.
  ~CopyPasteViewTest() override { QGuiApplication::clipboard()->clear(); }

  int Selected() const {
    int selected = 0;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++selected;
    return selected;
  }
};

TEST_F(CopyPasteViewTest, ACopiedSegmentAndItsEndpointsPasteDownAndRightInOneStep) {
  ClickPaletteButton(kStraightObjectsButton);
  ASSERT_EQ(CurrentToolType(), ToolType::kSegment);
  const QPoint a(100, 100), b(220, 100), middle(160, 100);
  ClickSketch(a);
  ClickSketch(b);
  ClickPaletteButton(kArrowButton);
  ASSERT_EQ(Made(Method::kSegment).size(), 1u);
  ASSERT_EQ(Objects().size(), 3u);

  ClickSketch({30, 30});
  for (QPoint at : {a, b, middle}) ClickSketch(at, Qt::ShiftModifier);
  ASSERT_EQ(Selected(), 3);
  const PointD first = PointGeometryOf(Objects()[0]).position;

  const QPoint pastedMiddle = middle + QPoint(20, 20);
  ASSERT_FALSE(Inked(Shown(), pastedMiddle));
  ASSERT_TRUE(ChooseMenuItem("Edit", "Copy"));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  const std::vector<GObj*> segments = Made(Method::kSegment);
  ASSERT_EQ(segments.size(), 2u);
  GObj* pasted = segments[1];
  {
    CurrentSketchScope current(page());
    GObj* start = ParentObjectAt(pasted, 0);
    GObj* end = ParentObjectAt(pasted, 1);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->constraintIndex, Method::kFree);
    EXPECT_NEAR(PointGeometryOf(start).position.x - first.x, 20, 0.5);
    EXPECT_NEAR(PointGeometryOf(start).position.y - first.y, 20, 0.5);
    EXPECT_NEAR(PointGeometryOf(end).position.x - PointGeometryOf(start).position.x, 120, 0.5);
  }
  EXPECT_EQ(Selected(), 3) << "the pasted objects are selected";
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), pastedMiddle); })) << "the pasted segment is drawn";

  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == 3; })) << "one step takes the three away";
  EXPECT_EQ(Made(Method::kSegment).size(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return !Inked(Shown(), pastedMiddle); }));
}

// A measured segment copied and pasted: the pasted measurement shows its value with the original's
// precision and units, and every pasted label keeps its offset from its object, as a saved and reopened
// document does.
TEST_F(CopyPasteViewTest, PastedObjectsKeepTheirPrecisionUnitsAndLabelOffsets) {
  const QPoint a(100, 120), b(400, 120), middle(250, 120);
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(a);
  ClickSketch(b);
  ClickPaletteButton(kArrowButton);
  ClickSketch({30, 30});
  ClickSketch(a);
  ClickSketch(b, Qt::ShiftModifier);
  PressSketchKey(Qt::Key_K, Qt::ControlModifier);
  ClickSketch({30, 30});
  ClickSketch(middle);
  PressSketchKey(Qt::Key_K, Qt::ControlModifier);
  ClickSketch({30, 30});
  ClickSketch(a);
  ClickSketch(b, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 4; }));
  const std::vector<GObj*> originals = Objects();

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ASSERT_TRUE(ChooseMenuItem("Edit", "Copy"));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 8; }));
  const std::vector<GObj*> all = Objects();
  for (size_t i = 0; i < 4; ++i) {
    const GObj* original = originals[i];
    const GObj* pasted = all[4 + i];
    ASSERT_EQ(pasted->classIndex, original->classIndex) << i;
    EXPECT_EQ(pasted->labelOffsetX, original->labelOffsetX) << "object " << i;
    EXPECT_EQ(pasted->labelOffsetY, original->labelOffsetY) << "object " << i;
    if (GenusIsA(original->genus, Genus::kMeasurement)) {
      EXPECT_EQ(MeasurementPartOf(pasted)->precision, MeasurementPartOf(original)->precision);
      EXPECT_EQ(MeasurementPartOf(pasted)->displayForm, MeasurementPartOf(original)->displayForm);
      EXPECT_EQ(MeasurementPartOf(pasted)->value, MeasurementPartOf(original)->value);
    }
  }
}

}  // namespace copy_paste_view_test
}  // namespace vmrtest
