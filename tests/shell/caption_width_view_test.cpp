// Captions through the main window as a user handles them: the arrow tool drags a selected two-line caption's
// width handle 40 pixels to the left and the caption flows into more lines, which Edit > Undo takes back; and
// with Shift held, Edit > Merge Text to Point on a caption and a point makes a text that follows the point
// when the arrow tool drags it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace caption_width_view_test {

// A press, move or release of the primary button on the view, the pointer put where the event says.
void Send(QWidget* viewport, QEvent::Type type, QPoint at) {
  const QPoint global = viewport->mapToGlobal(at);
  QCursor::setPos(global);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, global, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

// Drags from one point of the view to another in steps of ten pixels.
void DragWith(QWidget* viewport, QPoint from, QPoint to) {
  Send(viewport, QEvent::MouseButtonPress, from);
  const int steps = std::max(1, (to - from).manhattanLength() / 10);
  for (int i = 1; i <= steps; ++i) Send(viewport, QEvent::MouseMove, from + (to - from) * i / steps);
  Send(viewport, QEvent::MouseButtonRelease, to);
}

class CaptionWidthViewTest : public ProgramTest {
 protected:
  // A caption of a few words at (100, 100), wrapped at the width.
  GObj* WrappedCaption(int32_t width) {
    CurrentSketchScope scope(page());
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    const char16_t markup[] = u"<T'alpha beta gamma delta epsilon zeta'>";
    EXPECT_EQ(ParseMfs(&options, &tree, markup, static_cast<int32_t>(std::size(markup) - 1)), kMfsParseOk);
    TextContent content{tree, {}, 100, 100};
    GObj* caption = NewFreeCaption(&content);
    if (!caption) return nullptr;
    SetParagraphWrap(&TextObjectPartOf(caption)->tree, 0, width);
    RemeasureTextObject(caption);
    FitTextObjectBounds(caption);
    RecomputeAndInvalidate(caption);
    return caption;
  }
  GObj* FreePoint(double x, double y) {
    CurrentSketchScope scope(page());
    GObj* point = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 0, nullptr);
    if (!point) return nullptr;
    PointGeometryOf(point).position = {x, y};
    RecomputeAndInvalidate(point);
    return point;
  }
  static int Lines(GObj* caption) {
    const MfsNode* paragraph = FindParagraphNode(TextObjectPartOf(caption)->tree);
    return paragraph ? ParagraphLineCount(paragraph) : 1;
  }
  QPoint At(int x, int y) const { return view()->SketchPointToClient({int16_t(x), int16_t(y)}); }
  std::vector<GObj*> Selection() const {
    std::vector<GObj*> selected;
    for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
    return selected;
  }
};

TEST_F(CaptionWidthViewTest, DraggingTheWidthHandleRewrapsTheCaptionAndUndoRestoresIt) {
  GObj* caption = WrappedCaption(150);
  ASSERT_NE(caption, nullptr);
  ASSERT_EQ(Lines(caption), 2);
  const Rect16 before = caption->bounds;
  ClickSketch(At((before.left + before.right) / 2, (before.top + before.bottom) / 2));
  ASSERT_TRUE(WaitUntil([&] { return Selection() == std::vector<GObj*>{caption}; }));

  // Over the handle the status line offers the drag; the drag 40 pixels to the left narrows the text.
  const QPoint handle = At(before.right - 2, before.bottom - 2);
  Send(viewport(), QEvent::MouseMove, handle);
  ASSERT_TRUE(WaitUntil([&] { return StatusText().contains(QString::fromUtf8("margin")); }))
      << StatusText().toStdString();
  DragWith(viewport(), handle, handle - QPoint(40, 0));
  ASSERT_TRUE(WaitUntil([&] { return Lines(caption) > 2; })) << Lines(caption);
  EXPECT_LT(caption->bounds.right - caption->bounds.left, before.right - before.left);

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo Resize Caption"));
  EXPECT_TRUE(WaitUntil([&] { return Lines(caption) == 2; })) << Lines(caption);
  EXPECT_EQ(caption->bounds.left, before.left);
  EXPECT_EQ(caption->bounds.top, before.top);
}

TEST_F(CaptionWidthViewTest, AMergedTextFollowsThePointTheArrowDrags) {
  GObj* caption = WrappedCaption(0);
  GObj* point = FreePoint(300, 250);
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(point, nullptr);
  const Rect16 box = caption->bounds;
  ClickSketch(At((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  ClickSketch(At(300, 250), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return Selection().size() == 2; }));

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QTest::keyPress(edit->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
  QAction* merge = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    merge = ItemOf(edit, "Merge Text to Point");
    return merge && merge->isEnabled();
  }));
  QTest::mouseClick(edit, Qt::LeftButton, Qt::ShiftModifier, edit->actionGeometry(merge).center());
  QTest::keyRelease(edit->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
  GObj* merged = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    merged = Made(Method::kTextOnPoint).empty() ? nullptr : Made(Method::kTextOnPoint).front();
    return merged != nullptr;
  }));
  const Rect16 start = merged->bounds;
  EXPECT_LE(std::abs((start.left + start.right) / 2 - 300), 1);

  // A click on the empty page lets the selection go; the arrow drags the point 100 pixels to the right.
  ClickSketch(At(500, 450));
  DragWith(viewport(), At(300, 250), At(400, 250));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(PointGeometryOf(point).position.x - 400) < 0.5; }));
  EXPECT_TRUE(WaitUntil([&] { return merged->bounds.left == start.left + 100; }))
      << merged->bounds.left << " from " << start.left;
  EXPECT_EQ(caption->bounds.left, box.left);
}

}  // namespace caption_width_view_test
}  // namespace vmrtest
