#pragma once
// Steps the triangle journeys (the centroid and the angle sum) share: a triangle drawn with the segment tool,
// a selection made with the arrow tool, a drag, Undo All and Redo All from the Edit menu with Shift held, and
// the texts the sketch shows read through the engine.
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

#include "model/methods.h"
#include "tests/journeys/journey_fixture.h"

struct GObj;

namespace vmrtest {

class TriangleJourneyTest : public JourneyTest {
 protected:
  // Three segments drawn with the segment tool, a to b, b to c and c to a (each later segment starts on the
  // point the one before ended on); whether the sketch then holds three free points and three segments.
  bool DrawTriangle(QPoint a, QPoint b, QPoint c);
  // Selects what lies under the points with the arrow tool: a click in empty space, a click, then
  // Shift-clicks; whether the selection holds as many objects as points were given.
  bool SelectAt(const std::vector<QPoint>& points);
  // SaveCloseAndReopen, then the main window made the active one again, as the window manager makes it once
  // the file dialog is gone (the virtual screen has none, and the view follows the pointer only in the active
  // window); whether the reopened document is active in the active window.
  bool SaveReopenAndActivate(const QString& fileName);
  // The number of objects selected.
  int SelectedCount() const;
  // A drag with the arrow tool from one point of the view to another in steps; after each step (the pointer
  // still down) step is called with its number, from 1.
  void Drag(QPoint from, QPoint to, int steps, const std::function<void(int)>& step = {});
  // The pointer resting at a point of the view.
  void MovePointer(QPoint at) const;
  // Edit › Undo All (or Redo All) with Shift held as the menu opens; whether the item was there and enabled.
  bool UndoOrRedoAll(bool redo);
  // The Edit menu's first item as it reads (Undo …), empty while it is disabled.
  QString UndoItemText();
  // The free point whose position is at the view point.
  GObj* FreePointAt(QPoint at) const;
  // An object's parent in a slot of its parents list, or null.
  GObj* Parent(const GObj* object, int slot) const;
  // The text an object shows, as plain text (the chosen form of a choice, minus signs as hyphens).
  static QString ShownText(const GObj* object);
  // A point of the view's client area on an object (the middle of its bounds).
  static QPoint MiddleOf(const GObj* object);

  // Where the view shows a point.
  static QPoint At(const GObj* point);
  static QPointF Position(const GObj* point);

  static constexpr QPoint kEmpty{900, 660};
};

}  // namespace vmrtest
