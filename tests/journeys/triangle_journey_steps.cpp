/*
 * Plays the part of a user at the sketch window: the steps send mouse and key events and read the
 * outcome back from the page's objects and the menu's actions. Steps that click choose their tool
 * first, then poll with WaitUntil, because the window handles events in its own time. What they
 * return is whether the awaited state arrived, so a journey can assert on each step. Positions
 * pass through rounded view pixels, which lets a clicked point be compared with a point object.
 */
#include "tests/journeys/triangle_journey_steps.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>

#include <string>

#include "interact/custom_tools/tool_type.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"

namespace vmrtest {

bool TriangleJourneyTest::DrawTriangle(QPoint a, QPoint b, QPoint c) {
  if (!ChooseTool(ToolType::kSegment)) return false;
  // The clicks go a, b, b, c, c, a, so each corner is clicked twice and yields one shared point,
  // not two.
  for (auto [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
    ClickSketch(from);
    ClickSketch(to);
  }
  // The counts must match exactly, so the sketch must hold no free points or segments beforehand.
  return WaitUntil([&] { return Made(Method::kSegment).size() == 3 && Made(Method::kFree).size() == 3; });
}

bool TriangleJourneyTest::SelectAt(const std::vector<QPoint>& points) {
  if (!ChooseTool(ToolType::kArrowTranslate)) return false;
  // A selection left from before would spoil the exact count below.
  ClickSketch(kEmpty);
  for (size_t i = 0; i < points.size(); ++i) ClickSketch(points[i], i ? Qt::ShiftModifier : Qt::NoModifier);
  return WaitUntil([&] { return SelectedCount() == int(points.size()); }, 2000);
}

bool TriangleJourneyTest::SaveReopenAndActivate(const QString& fileName) {
  if (!SaveCloseAndReopen(fileName)) return false;
  frame()->activateWindow();
  if (!WaitUntil([this] { return QApplication::activeWindow() == frame(); })) return false;
  view()->setFocus();
  return true;
}

int TriangleJourneyTest::SelectedCount() const {
  int count = 0;
  // The list may end in null or in the kGObjUnlinked marker, and the marker must not be followed.
  for (GObj* o = page()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) ++count;
  return count;
}

void TriangleJourneyTest::MovePointer(QPoint at) const {
  // The real cursor moves along with the sent event, so code that asks for the cursor's position
  // gets the same place.
  QCursor::setPos(viewport()->mapToGlobal(at));
  QTest::mouseMove(viewport(), at);
}

void TriangleJourneyTest::Drag(QPoint from, QPoint to, int steps, const std::function<void(int)>& step) {
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the steps even, and the last one lands exactly on the end:
    // 0 to 10 in 4 steps gives 3, 5, 8, 10.
    const QPoint at = from + (to - from) * i / steps;
    MovePointer(at);
    // The view follows the pointer at its own pace: the step is seen once the pointer's move has been read.
    Pause(30);
    if (step) step(i);
  }
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  Pause(20);
}

bool TriangleJourneyTest::UndoOrRedoAll(bool redo) {
  const QString wanted = redo ? QStringLiteral("Redo All") : QStringLiteral("Undo All");
  view()->setFocus();
  // Shift goes down before the menu opens and comes up on both paths below, or later clicks would
  // count as Shift-clicks.
  QTest::keyPress(view(), Qt::Key_Shift);
  QMenu* edit = OpenMenu(QStringLiteral("Edit"));
  // The item is found by its place, 0 for undo and 1 for redo, and accepted once its text confirms
  // it.
  QAction* item = edit ? edit->actions().value(redo ? 1 : 0) : nullptr;
  const bool shown = item && WaitUntil([&] { return item->text().remove(u'&').startsWith(wanted); }, 2000);
  const bool enabled = shown && item->isEnabled();
  if (enabled) {
    ClickItem(edit, item);
    WaitUntil([edit] { return !edit->isVisible(); });
  } else {
    CloseMenus();
  }
  QTest::keyRelease(view(), Qt::Key_Shift);
  Pause(20);
  return enabled;
}

QString TriangleJourneyTest::UndoItemText() {
  QMenu* edit = OpenMenu(QStringLiteral("Edit"));
  QAction* undo = edit ? edit->actions().value(0) : nullptr;
  QString text = undo ? undo->text() : QString();
  const bool enabled = undo && undo->isEnabled();
  CloseMenus();
  // Drops the shortcut after the tab and the mnemonic mark: "&Undo Move\tCtrl+Z" reads "Undo
  // Move".
  text = text.section(u'\t', 0, 0).remove(u'&').trimmed();
  return enabled ? text : QString();
}

GObj* TriangleJourneyTest::FreePointAt(QPoint at) const {
  for (GObj* o : Made(Method::kFree))
    if (At(o) == at) return o;
  return nullptr;
}

GObj* TriangleJourneyTest::Parent(const GObj* object, int slot) const {
  CurrentSketchScope scope(page());
  return ParentObjectAt(object, slot);
}

QString TriangleJourneyTest::ShownText(const GObj* object) {
  const MfsNode* tree = TextObjectPartOf(object)->tree;
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteChosenOnly | kMfsWriteDashAsMinus,
                          kEncodingUtf8};
  // A first pass without a buffer yields the length, and a second pass fills the text. A negative
  // count is taken as zero, since as a size_t it would be enormous.
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(std::max(count, 0)), '\0');
  if (count > 0) WriteMfs(tree, text.data(), &options);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QPoint TriangleJourneyTest::MiddleOf(const GObj* object) {
  const Rect16& b = object->bounds;
  // The sums are made as int, so two large 16-bit sides do not overflow.
  return QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
}

QPointF TriangleJourneyTest::Position(const GObj* point) {
  const PointD p = PointGeometryOf(point).position;
  return {p.x, p.y};
}

QPoint TriangleJourneyTest::At(const GObj* point) { return Position(point).toPoint(); }

}  // namespace vmrtest
