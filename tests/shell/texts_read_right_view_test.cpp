// Texts that read right in the running program: the status line's selection phrase after an Undo took the
// selection away, and the Edit menu's merge item for a picture and a point.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>

#include <cmath>

#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace texts_read_right_view_test {

class TextsReadRightTest : public ProgramTest {
 protected:
  // The clipboard is given up at the end: a program started later would wait on this process for it.
  ~TextsReadRightTest() override { QApplication::clipboard()->clear(); }

  int SelectedCount() const {
    int count = 0;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++count;
    return count;
  }
  GObj* OfClass(uint32_t objectClass) const {
    for (GObj* o : Objects())
      if (o->classIndex == objectClass) return o;
    return nullptr;
  }
  QPoint InView(PointD p) const {
    const Rect16 shown = page()->windowRect;
    return QPoint(int(std::lround(p.x)) - shown.left, int(std::lround(p.y)) - shown.top);
  }
};

// The segment tool leaves its new segment selected and the status line says so; Ctrl+Z takes the segment and
// its selection away, and the line no longer names it.
TEST_F(TextsReadRightTest, TheSelectionPhraseGoesWhenUndoTakesTheSelectionAway) {
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch({200, 300});
  ClickSketch({420, 330});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1 && SelectedCount() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return StatusText() == "Selected: Segment 1"; })) << StatusText().toStdString();
  PressSketchKey(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).empty(); }));
  EXPECT_EQ(SelectedCount(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !StatusText().startsWith("Selected:"); })) << StatusText().toStdString();
}

// A pasted picture and a point selected with the arrow tool: the Edit menu offers "Merge Picture to Point",
// and the item centres the picture on the point.
TEST_F(TextsReadRightTest, APictureAndAPointOfferMergePictureToPoint) {
  QImage image(80, 50, QImage::Format_ARGB32);
  image.fill(0xFF3060C0);
  QApplication::clipboard()->setImage(image);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kPicture) && OfClass(ObjClass::kPicture)->defined; }));
  GObj* picture = OfClass(ObjClass::kPicture);
  const PointD* corners = PictureHeadOf(picture)->corners;
  const QPoint inside = InView({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});

  const QPoint spot{640, 460};
  ClickPaletteButton(kPointButton);
  ClickSketch(spot);
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kPoint) != nullptr; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 600});
  ClickSketch(inside);
  ClickSketch(spot, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return SelectedCount() == 2; }));

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* merge = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (merge = ItemOf(edit, "Merge")) && merge->isEnabled(); }));
  EXPECT_EQ(merge->text().remove('&'), "Merge Picture to Point");
  ClickItem(edit, merge);
  EXPECT_TRUE(WaitUntil([&] { return picture->constraintIndex == Method::kPictureCentred; }, 10000));
}

}  // namespace texts_read_right_view_test
}  // namespace vmrtest
