#pragma once
// The list of rows inside the script view. The bar measures and draws the rows; the list handles the
// pointer: a given is dragged to another place among the givens, a double click opens the Properties of a
// row's object, a press shows the object that a step built while the tool is being stepped, and the right
// button opens the row's menu of style, colour, trace, Properties, Page Setup and Print.
#include <QCursor>
#include <QListWidget>

#include <cstdint>

struct GObj;
class CScriptView;
class QMenu;

// Ids of the row menu's items.
namespace ScriptRowMenuId {
enum : int {
  kPointFirst = 1000,  // 1000..1003 the four point styles
  kWidthFirst = 1004,  // 1004..1007 the four line widths
  kSolid = 1008,
  kDashed = 1009,
  kDotted = 1010,
  kTrace = 1011,
  kProperties = 1012,
  kPageSetup = 1013,
  kPrint = 1014,
  kColourFirst = 32859,  // 32859..32874 the 16 custom colours
  kOtherColour = 32875,
};
}  // namespace ScriptRowMenuId
// The main window's Page Setup command.
constexpr uint32_t kScriptPageSetupCommand = 57606;

// The cursors of the list: over a given that may be dragged, and over a row with an object.
QCursor ScriptGivenCursor();
QCursor ScriptObjectCursor();

class CScriptStepListBox : public QListWidget {
 public:
  CScriptStepListBox(CScriptView* bar, QWidget* parent);

  // The 0-based item whose band holds the list point's y (x is taken at 10), or -1.
  int ItemAtY(int y) const;
  // The item's object and whether it is a given that may be dragged (the tool has two givens or more).
  GObj* RowObject(int item, bool* draggable) const;
  // The insert mark's item while a given is dragged (-1: none).
  int insertMark() const { return mark_; }
  bool draggingGiven() const { return dragging_; }
  // The first item shown, and scrolling so that an item is the first shown.
  int TopItem() const;
  void SetTopItem(int item);
  // The row menu for a row's object (owned by parent): a given's menu has no style, colour or trace items.
  // Each item's data is its id.
  static QMenu* BuildRowMenu(GObj* object, QWidget* parent);
  // Runs the row's menu at a point of the list (a screen position for the menu).
  void RunRowMenu(int item, const QPoint& screen);
  // Carries out a row menu item for the object of a row (as choosing it in the menu does).
  void RunRowMenuItem(int id, GObj* object);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The drop item for a list point while a given is dragged, moved into the block of givens.
  int DropItem(int y) const;
  void UpdateCursor(const QPoint& at);
  void EndPress();
  void CancelDrag();
  void Drop(int item);
  void SetMark(int item);

  CScriptView* bar_;
  bool dragging_ = false;
  bool pressed_ = false;
  int dragItem_ = -1;
  int mark_ = -1;
};
