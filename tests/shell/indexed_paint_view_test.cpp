// The running program paints a sketch that keeps a bounds index: a point dragged with the pointer shows where
// it now stands and nowhere else, and the points it did not touch stay on the screen; after any mix of what
// a user does (points made, dragged and deleted, captions typed and edited, a picture pasted and resized,
// labels shown, hidden and dragged, undo) the index holds what a walk of the page finds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <cmath>
#include <string>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/bounds_index.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_placement.h"
#include "text/objects/in_place_edit.h"

namespace vmrtest {
namespace indexed_paint_view_test {

class IndexedPaintViewTest : public ProgramTest {
 protected:
  IndexedPaintViewTest() : previousMinimum_(SetBoundsIndexMinimumObjects(0)) {}
  // The clipboard is given up at the end: a program started later would wait on this process for it.
  ~IndexedPaintViewTest() override {
    QApplication::clipboard()->clear();
    SetBoundsIndexMinimumObjects(previousMinimum_);
  }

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

  std::vector<GObj*> OfClass(uint32_t classIndex) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) found.push_back(o);
    return found;
  }
  // A sketch position in the view's coordinates.
  QPoint InView(PointD p) const {
    const Rect16 shown = page()->windowRect;
    return QPoint(int(std::lround(p.x)) - shown.left, int(std::lround(p.y)) - shown.top);
  }
  QPoint InView(const Rect16& r, int dx, int dy) const {
    return InView(PointD{double(r.left + dx), double(r.top + dy)});
  }
  bool Editing() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor() != nullptr;
  }
  // Clicks empty space with the arrow tool: nothing stays selected and no editor stays open.
  void ClearSelection() {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmptySpot);
  }
  // With the text tool: a double click on empty space opens a new caption, a click on a caption edits it;
  // the text is typed and a click on empty space closes the editor.
  bool TypeInto(QPoint at, bool doubleClick, const QString& text) {
    if (!ChooseTool(ToolType::kText)) return false;
    ClickSketch(at);
    if (doubleClick) {
      QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    if (!WaitUntil([&] { return Editing(); })) return false;
    QTest::keyClicks(view(), text);
    ClickSketch(kEmptySpot);
    return WaitUntil([&] { return !Editing(); });
  }

  // Kept clear of what the mix makes: its steps work at x and y from 60 to 500 among points at x 530 to 590.
  static constexpr QPoint kEmptySpot{620, 40};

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

// A seeded mix of what a user does, each step through the window; after each one the page's index agrees
// with a walk of its layers (the same entries, rectangles, cells and content bounds).
TEST_F(IndexedPaintViewTest, AfterAnyMixOfUserStepsTheIndexAgreesWithAWalkOfThePage) {
  uint32_t seed = 61;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  auto spot = [&] { return QPoint(60 + next(440), 60 + next(440)); };
  auto pick = [&](const std::vector<GObj*>& objects) { return objects[size_t(next(int(objects.size())))]; };
  enum Step { kMake, kDrag, kType, kPicture, kDelete, kUndo, kLabels, kLabelDrag, kStepCount };
  const char* const names[] = {"make", "drag", "type", "picture", "delete", "undo", "labels", "label drag"};
  // Points to the right of where the steps work: enough entries for a step's changes to be read again one by
  // one rather than the index built anew.
  for (int x = 530; x <= 590; x += 30)
    for (int y = 80; y <= 430; y += 50) ASSERT_NE(MakePoint({x, y}), nullptr);
  ASSERT_NE(MakePoint(spot()), nullptr);
  ASSERT_TRUE(TypeInto(spot(), true, "ab"));
  ASSERT_TRUE(BoundsIndexAgreesWithWalk(page()));
  for (int round = 0; round < 36; ++round) {
    // The first rounds go through every step once, the others pick them at random.
    const int step = round < kStepCount ? round : next(kStepCount);
    const std::vector<GObj*> points = OfClass(ObjClass::kPoint);
    const std::vector<GObj*> captions = OfClass(ObjClass::kCaption);
    const std::vector<GObj*> pictures = OfClass(ObjClass::kPicture);
    switch (step) {
      case kMake:
        ASSERT_NE(MakePoint(spot()), nullptr);
        break;
      case kDrag:
        if (points.empty()) break;
        ClearSelection();
        Drag(InView(PointGeometryOf(pick(points)).position), spot());
        break;
      case kType:
        if (captions.empty() || next(2)) {
          ASSERT_TRUE(TypeInto(spot(), true, QString::fromStdString(std::string(size_t(1 + next(6)), 'w'))));
        } else {
          const Rect16 b = pick(captions)->bounds;
          ASSERT_TRUE(TypeInto(InView(b, 3, (b.bottom - b.top) / 2), false, "mm"));
        }
        break;
      case kPicture:
        if (pictures.empty()) {
          QImage image(60 + next(60), 40 + next(40), QImage::Format_ARGB32);
          image.fill(0xFF20C040);
          QApplication::clipboard()->setImage(image);
          ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
          ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kPicture).size() == 1; }));
        } else {
          GObj* picture = pictures.front();
          ClearSelection();
          ClickSketch(InView(PictureHeadOf(picture)->corners[0]) + QPoint(6, 6));
          const QPoint corner = InView(PictureHeadOf(picture)->corners[2]);
          MoveTo(corner);
          if (!WaitUntil([&] { return PictureHeadOf(picture)->activeHandle == 2; })) break;  // covered by a point
          const QPoint to = corner + QPoint(next(80) - 30, next(80) - 30);
          QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, corner);
          MoveTo((corner + to) / 2);
          MoveTo(to);
          QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
        }
        break;
      case kDelete:
        if (points.size() < 2) break;
        ClearSelection();
        ClickSketch(InView(PointGeometryOf(pick(points)).position));
        if (page()->selectionHead) PressSketchKey(Qt::Key_Delete);
        break;
      case kLabels:
        // Everything selected, then its labels shown, or hidden once they show.
        ClearSelection();
        ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
        if (MenuItemEnabled("Display", "Show Labels")) {
          ASSERT_TRUE(ChooseMenuItem({"Display", "Show Labels"}));
        } else if (MenuItemEnabled("Display", "Hide Labels")) {
          ASSERT_TRUE(ChooseMenuItem({"Display", "Hide Labels"}));
        }
        break;
      case kLabelDrag: {
        std::vector<GObj*> labelled;
        Rect16 label;
        for (GObj* point : points)
          if (GetLabelRect(point, &label)) labelled.push_back(point);
        if (labelled.empty()) break;
        GetLabelRect(pick(labelled), &label);
        ClearSelection();
        // The index is looked at while the label moves as well.
        const QPoint from = InView(label, (label.right - label.left) / 2, (label.bottom - label.top) / 2);
        const QPoint to = from + QPoint(next(40) - 20, next(40) - 20);
        MovePointer(from);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        for (int move = 1; move <= 4; ++move) {
          MovePointer(from + (to - from) * move / 4);
          ASSERT_TRUE(BoundsIndexAgreesWithWalk(page())) << "round " << round << ", move " << move;
        }
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
        break;
      }
      case kUndo:
        if (MenuItemEnabled("Edit", "Undo")) {
          ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
        }
        break;
    }
    ASSERT_TRUE(BoundsIndexAgreesWithWalk(page())) << "round " << round << ", " << names[step];
    // What the view paints of the page meanwhile is what an index brought up to date finds.
    viewport()->update();
    ASSERT_TRUE(RunLoopUntil([&] { return RectIsEmpty(page()->dirtyRect); })) << "round " << round;
    ASSERT_TRUE(BoundsIndexAgreesWithWalk(page())) << "round " << round << ", " << names[step] << ", painted";
  }
}

}  // namespace indexed_paint_view_test
}  // namespace vmrtest
