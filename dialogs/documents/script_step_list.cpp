/*
 * Handles the pointer over the script's rows: dragging a given to another place, showing a step's
 * object, opening its properties and running the row menu. Handlers turn a y position into a
 * 0-based item, and RowObject turns that item into an object through the 1-based script rows. A
 * left press sets the drag fields, moves go through DropItem to place the insert mark, and a
 * release hands the gap to Drop, which asks the model to move the given. Drawing the rows and
 * marking the bold one are left to the bar, whose pointer the list holds without owning it.
 */
#include "dialogs/documents/script_step_list.h"

#include <QBitmap>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "dialogs/documents/script_view.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "text/labels/labels.h"

namespace {

// The hit position's x while a given is dragged: only the vertical position counts.
constexpr int kHitX = 10;
// Kept even so that half of it lies on either side of the row boundary it marks.
constexpr int kMarkHeight = 4;
// Longest title in characters; the buffer that holds it has one more place for the terminator.
constexpr int kNameLength = 40;
// Texts of the row menu (string groups 1 and 2).
constexpr int kMenuItems = 1;
constexpr int kMenuTitles = 2;
constexpr int kTraceItem = 80;
constexpr int kPropertiesItem = 175;
constexpr int kDottedItem = 179;
constexpr int kDashedItem = 180;
constexpr int kSolidItem = 181;
constexpr int kHairlineItem = 182;
// First of four consecutive texts: 186 to 189 pair with point styles 0 to 3, so the menu adds the
// style to this number. The line width texts from 182 work the same way.
constexpr int kDotItem = 186;
constexpr int kOtherItem = 205;
constexpr int kPageSetupItem = 213;
constexpr int kPrintItem = 215;
constexpr int kLineStyleTitle = 13;
constexpr int kPointTitle = 17;
constexpr int kColourTitle = 19;
// Line style values.
constexpr int32_t kLineDotted = 0;
constexpr int32_t kLineDashed = 1;
constexpr int32_t kLineSolid = 2;

QString Text(int group, int item) { return QString::fromStdU16String(GroupString(group, item)); }

// The row delegate: the bar draws every row.
class RowDelegate : public QStyledItemDelegate {
 public:
  // The list is passed as parent and deletes the delegate with itself; the bar is merely borrowed
  // and must outlive the painting.
  RowDelegate(CScriptView* bar, QObject* parent) : QStyledItemDelegate(parent), bar_(bar) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    bar_->DrawRow(painter, index.row(), option.rect);
  }

 private:
  CScriptView* bar_;
};

// A cursor of ours: the arrow with a small mark beside it.
QCursor MarkedArrow(bool upDown) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPolygon arrow(
      {QPoint(0, 0), QPoint(0, 16), QPoint(4, 12), QPoint(7, 19), QPoint(9, 18), QPoint(6, 11), QPoint(11, 11)});
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  painter.drawPolygon(arrow);
  painter.setBrush(Qt::black);
  if (upDown) {
    painter.drawPolygon(QPolygon({QPoint(18, 12), QPoint(14, 17), QPoint(22, 17)}));
    painter.drawPolygon(QPolygon({QPoint(18, 28), QPoint(14, 23), QPoint(22, 23)}));
    painter.drawLine(18, 17, 18, 23);
  } else {
    // The brush was turned black for the triangles of the other mark, so it goes back to white for
    // the small sheet.
    painter.setBrush(Qt::white);
    painter.drawRect(14, 16, 10, 8);
    painter.drawLine(16, 19, 22, 19);
    painter.drawLine(16, 21, 22, 21);
  }
  // The hot spot 0,0 is the tip of the arrow, its first polygon point, so the mark beside it
  // doesn't shift where a click lands.
  return QCursor(pixmap, 0, 0);
}

}  // namespace

QCursor ScriptGivenCursor() { return MarkedArrow(true); }
QCursor ScriptObjectCursor() { return MarkedArrow(false); }

// Per-item scrolling makes the scroll bar's value an item number, which TopItem and SetTopItem
// depend on. Mouse tracking delivers moves with no button down, needed for the cursor to follow
// the rows. The list's own context menu is off because mousePressEvent opens the row menu itself.
CScriptStepListBox::CScriptStepListBox(CScriptView* bar, QWidget* parent) : QListWidget(parent), bar_(bar) {
  setObjectName(QStringLiteral("ScriptSteps"));
  setItemDelegate(new RowDelegate(bar, this));
  setUniformItemSizes(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  setContextMenuPolicy(Qt::NoContextMenu);
}

int CScriptStepListBox::TopItem() const { return std::max(verticalScrollBar()->value(), 0); }

// The scroll bar clamps the value to its range, so callers may pass one less than 0 or one past
// the end, as a drag does.
void CScriptStepListBox::SetTopItem(int top) { verticalScrollBar()->setValue(top); }

int CScriptStepListBox::ItemAtY(int y) const {
  const QModelIndex index = indexAt(QPoint(kHitX, y));
  return index.isValid() ? index.row() : -1;
}

// Script rows count from 1, so item 0 asks for row 1. The flag is cleared before any return, so a
// caller never reads a stale value. A given may be dragged when the tool has at least two, as a
// single one has nowhere to go.
GObj* CScriptStepListBox::RowObject(int item, bool* draggable) const {
  if (draggable) *draggable = false;
  ScriptRow info{};
  if (item < 0 || !GetScriptRowInfo(item + 1, &info, nullptr)) return nullptr;
  Sketch* tool = ScriptViewTool();
  if (draggable) *draggable = info.object && info.given >= 0 && tool && tool->givenCount >= 2;
  return info.object;
}

void CScriptStepListBox::UpdateCursor(const QPoint& at) {
  if (count() == 0 || !viewport()->rect().contains(at)) {
    viewport()->unsetCursor();
    return;
  }
  const int item = ItemAtY(at.y());
  bool draggable = false;
  GObj* object = nullptr;
  {
    // The active sketch is made current just while the row is read; the scope ends before the
    // cursor is chosen.
    CurrentSketchScope front(ActiveSketch());
    object = RowObject(item, &draggable);
  }
  if (dragging_) {
    viewport()->setCursor(draggable ? QCursor(Qt::SizeVerCursor) : QCursor(Qt::ForbiddenCursor));
  } else if (draggable) {
    viewport()->setCursor(ScriptGivenCursor());
  } else if (object) {
    viewport()->setCursor(ScriptObjectCursor());
  } else {
    viewport()->setCursor(Qt::ArrowCursor);
  }
}

// A right press runs the menu and leaves the drag fields alone. A left press needs a row with an
// object; it then starts a drag, or counts as a held press while the tool is being stepped.
void CScriptStepListBox::mousePressEvent(QMouseEvent* event) {
  const int item = ItemAtY(int(event->position().y()));
  if (event->button() == Qt::RightButton) {
    if (item >= 0) RunRowMenu(item, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton || item < 0) return;
  Sketch* front = ActiveSketch();
  CurrentSketchScope current(front);
  bool draggable = false;
  GObj* object = RowObject(item, &draggable);
  if (!object) return;
  HighlightScriptStepObject(object);
  const bool highlighted = ScriptStepState() == ScriptState::kStepping;
  if (draggable) {
    dragging_ = true;
    dragItem_ = item;
    mark_ = -1;
    // Items count from 0 and bold rows from 1, since 0 there means that no row is bold.
    bar_->SetBoldRow(item + 1);
    viewport()->setCursor(Qt::SizeVerCursor);
  } else if (!highlighted) {
    return;
  }
  // Reached by a drag or by a press during stepping, the two cases in which EndPress has something
  // to undo.
  pressed_ = true;
}

// The result is a gap, named by the item it lies above, so a value equal to the count means after
// the last row. It is -1 when the list is empty or holds no draggable given.
int CScriptStepListBox::DropItem(int y) const {
  const int n = count();
  if (n == 0) return -1;
  int item = 0;
  if (y < 0) {
    item = 0;
  } else if (y >= viewport()->height()) {
    item = n - 1;
  } else {
    item = ItemAtY(y);
    // Inside the list but below its last row: the gap after the last item.
    if (item < 0) item = n;
  }
  // One entry more than there are rows, left false, so that the gap after the last row can be
  // looked up like the others.
  std::vector<bool> given(size_t(n) + 1, false);
  int first = -1;
  for (int i = 0; i < n; ++i) {
    bool draggable = false;
    RowObject(i, &draggable);
    given[size_t(i)] = draggable;
    if (draggable && first < 0) first = i;
  }
  if (first < 0) return -1;
  // Positions above the givens snap to the first one; from below, the gap climbs until it or the
  // row above it is a given. With six rows and givens at items 1 and 2, item 5 climbs through 4 to
  // 3 and stops, as item 2 is a given: the place just after the last. Item 0 gives 1.
  if (item < first) return first;
  while (item > 0 && !given[size_t(item)] && !given[size_t(item - 1)]) --item;
  return item;
}

void CScriptStepListBox::SetMark(int item) {
  if (item == mark_) return;
  mark_ = item;
  // The whole viewport is repainted so that the old band goes away along with the new one being
  // drawn.
  viewport()->update();
}

void CScriptStepListBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!dragging_) {
    UpdateCursor(at);
    return;
  }
  CurrentSketchScope front(ActiveSketch());
  // Above or below the list the list scrolls toward the pointer.
  if (at.y() < 0) SetTopItem(TopItem() - 1);
  // Scrolling comes before DropItem so that the gap is worked out from the rows as they now stand.
  // Each move event scrolls one item, so a pointer at rest outside the list scrolls nothing.
  if (at.y() >= viewport()->height()) SetTopItem(TopItem() + 1);
  const int item = DropItem(at.y());
  SetMark(item);
  viewport()->setCursor(item >= 0 ? QCursor(Qt::SizeVerCursor) : QCursor(Qt::ForbiddenCursor));
}

void CScriptStepListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (dragging_) {
    CurrentSketchScope front(ActiveSketch());
    // Drop clears the drag fields, so the UpdateCursor call below picks the cursor for a pointer
    // that is no longer dragging.
    Drop(DropItem(int(event->position().y())));
  }
  EndPress();
  UpdateCursor(event->position().toPoint());
}

void CScriptStepListBox::EndPress() {
  if (!pressed_) return;
  // Cleared before the state is tested, so a press that outlasts the stepping is still forgotten
  // and can't clear a later highlight.
  pressed_ = false;
  if (ScriptStepState() != ScriptState::kStepping) return;
  CurrentSketchScope front(ActiveSketch());
  HighlightScriptStepObject(nullptr);
}

// The drag state is reset first, so that every early return below leaves no drag, mark or bold row
// behind. A gap equal to the dragged item means no change.
void CScriptStepListBox::Drop(int gap) {
  const int from = dragItem_;
  dragging_ = false;
  dragItem_ = -1;
  SetMark(-1);
  bar_->SetBoldRow(0);
  if (gap < 0 || from < 0 || gap == from) return;
  // The givens between the dragged row and the gap, the last of them the target the dragged given moves to.
  std::vector<int> passed;
  // Moving down stops short of the gap, because the item at the gap stays below the dragged given.
  // Dragging item 1 to gap 4, with givens at 1, 2 and 3, collects 2 and 3, and 3 is the target.
  if (gap > from) {
    for (int i = from + 1; i < gap; ++i) {
      bool draggable = false;
      RowObject(i, &draggable);
      if (draggable) passed.push_back(i);
    }
  } else {
    // Moving up includes the gap, whose item is pushed down. Dragging item 3 to gap 1 collects 2,
    // then 1, and 1 is the target.
    for (int i = from - 1; i >= gap; --i) {
      bool draggable = false;
      RowObject(i, &draggable);
      if (draggable) passed.push_back(i);
    }
  }
  if (passed.empty()) return;
  // Both objects are fetched before the loop, because a move can change which object an item
  // number stands for.
  GObj* dragged = RowObject(from, nullptr);
  GObj* target = RowObject(passed.back(), nullptr);
  bool moved = false;
  for (size_t i = 0; i < passed.size(); ++i) {
    int32_t rows = 0;
    // One request for each given passed, with the same target throughout. A refusal ends the loop,
    // but moves already made stay and still lead to the refresh below.
    if (!MoveScriptGiven(dragged, target, &rows)) break;
    moved = true;
    // The list is rebuilt if the number of rows changed; otherwise its items can stay and the
    // repaint below is enough.
    if (rows != count()) bar_->ResetStepList(rows);
  }
  viewport()->update();
  if (moved) RequestScriptViewRefresh();
}

// Ends a drag without moving anything. EndPress also takes off the highlight set by the press, and
// a later release finds no drag to drop.
void CScriptStepListBox::CancelDrag() {
  dragging_ = false;
  dragItem_ = -1;
  bar_->SetBoldRow(0);
  EndPress();
  SetMark(-1);
}

void CScriptStepListBox::keyPressEvent(QKeyEvent* event) {
  // Escape is taken by the list during a drag alone; at other times it goes to the base class like
  // the other keys.
  if (dragging_ && event->key() == Qt::Key_Escape) {
    CancelDrag();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void CScriptStepListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A drag still in progress is dropped here, so the release that follows the double click can't
  // move a given.
  if (dragging_) CancelDrag();
  Sketch* front = ActiveSketch();
  CurrentSketchScope current(front);
  if (GObj* object = RowObject(ItemAtY(int(event->position().y())), nullptr)) OpenPropertiesFromScript(object);
}

// The base class paints the rows first; the band has to come after, since it inverts what is
// already there.
void CScriptStepListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (mark_ < 0 || count() == 0) return;
  // The insert mark: an inverted band across the list, centred on the top of the item (or the bottom of the
  // last one for the place after it).
  const int n = count();
  const QRect last = visualItemRect(item(n - 1));
  // QRect's bottom is the last pixel inside the row, so one is added to reach its lower edge. A
  // mark at y 40 covers pixels 38 to 41.
  const int y = mark_ < n ? visualItemRect(item(mark_)).top() : last.bottom() + 1;
  QPainter painter(viewport());
  // Exclusive-or with white inverts each colour, which keeps the band visible over plain and
  // tinted rows alike.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.fillRect(QRect(0, y - kMarkHeight / 2, viewport()->width(), kMarkHeight), Qt::white);
}

QMenu* CScriptStepListBox::BuildRowMenu(GObj* object, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("ScriptRowMenu"));
  Sketch* tool = ScriptViewTool();
  uint32_t caps = 0;
  // Objects whose index is below the given count are the tool's givens. For them caps stays 0, and
  // the style, colour and trace parts below are skipped.
  if (tool && object->toolIndex >= tool->givenCount) {
    const GObjClass& row = GObjClassOf(object->classIndex);
    if (row.StyleCaps) caps = row.StyleCaps(object);
  }
  auto add = [](QMenu* to, const QString& text, int id, bool checkable, bool checked) {
    QAction* action = to->addAction(text);
    // RunRowMenu reads the choice back from this data; a negative number, as the title has, counts
    // as no choice.
    action->setData(id);
    if (checkable) {
      action->setCheckable(true);
      action->setChecked(checked);
    }
    return action;
  };
  // The object named as its row names it: in the tool's own sketch, and by the label it reads (a segment
  // keeps the name it takes from its ends rather than taking a letter).
  char16_t name[kNameLength + 1] = {};
  int length = 0;
  {
    CurrentSketchScope described(tool ? tool : CurrentSketch());
    length = GetNameAndLabel(name, object, 0, kLabelFromParents, kNameLength + 1, 1);
  }
  // The clamp keeps the length within the buffer, and keeps a negative one from making fromUtf16
  // search for the end itself.
  QAction* title = add(menu, QString::fromUtf16(name, std::clamp(length, 0, kNameLength)), -1, false, false);
  title->setEnabled(false);
  menu->addSeparator();
  if (caps & kStylePointStyle) {
    QMenu* points = menu->addMenu(Text(kMenuTitles, kPointTitle));
    for (int i = 0; i < 4; ++i)
      add(points, Text(kMenuItems, kDotItem + i), ScriptRowMenuId::kPointFirst + i, true, object->pointStyle == i);
  }
  // Width and style share one submenu, opened if the object has either; the separator appears when
  // it has both.
  if (caps & (kStyleLineWeight | kStyleLineStyle)) {
    QMenu* lines = menu->addMenu(Text(kMenuTitles, kLineStyleTitle));
    if (caps & kStyleLineWeight) {
      for (int i = 0; i < 4; ++i)
        add(lines, Text(kMenuItems, kHairlineItem + i), ScriptRowMenuId::kWidthFirst + i, true,
            object->lineWeight == i);
      if (caps & kStyleLineStyle) lines->addSeparator();
    }
    if (caps & kStyleLineStyle) {
      add(lines, Text(kMenuItems, kSolidItem), ScriptRowMenuId::kSolid, true, object->lineStyle == kLineSolid);
      add(lines, Text(kMenuItems, kDashedItem), ScriptRowMenuId::kDashed, true, object->lineStyle == kLineDashed);
      add(lines, Text(kMenuItems, kDottedItem), ScriptRowMenuId::kDotted, true, object->lineStyle == kLineDotted);
    }
  }
  if (caps & kStyleColour) {
    QMenu* colours = menu->addMenu(Text(kMenuTitles, kColourTitle));
    const auto& palette = CustomColours();
    for (int k = 0; k < int(palette.size()); ++k) {
      QPixmap swatch(16, 16);
      const uint32_t c = palette[size_t(k)];
      // Colours hold red in the lowest byte: 0x00CC9933 gives red 0x33, green 0x99 and blue 0xCC.
      swatch.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
      // The highest byte is masked off on both sides because it isn't part of the colour. The ids
      // run on from the palette position, and RunRowMenuItem accepts 16 of them.
      QAction* action = add(colours, QString(), ScriptRowMenuId::kColourFirst + k, true,
                            (object->colour & 0xFFFFFF) == (c & 0xFFFFFF));
      action->setIcon(QIcon(swatch));
    }
    colours->addSeparator();
    add(colours, Text(kMenuItems, kOtherItem), ScriptRowMenuId::kOtherColour, false, false);
  }
  if (caps & kStyleStroked) add(menu, Text(kMenuItems, kTraceItem), ScriptRowMenuId::kTrace, true, object->traced != 0);
  add(menu, Text(kMenuItems, kPropertiesItem), ScriptRowMenuId::kProperties, false, false);
  menu->addSeparator();
  add(menu, Text(kMenuItems, kPageSetupItem), ScriptRowMenuId::kPageSetup, false, false);
  add(menu, Text(kMenuItems, kPrintItem), ScriptRowMenuId::kPrint, false, false);
  return menu;
}

void CScriptStepListBox::RunRowMenu(int item, const QPoint& screen) {
  CurrentSketchScope front(ActiveSketch());
  GObj* object = RowObject(item, nullptr);
  if (!object) return;
  QMenu* menu = BuildRowMenu(object, this);
  bar_->SetBoldRow(item + 1);
  // Blocks until the menu closes, with the row bold meanwhile to show which one it belongs to. A
  // null action means it was dismissed.
  QAction* chosen = menu->exec(screen);
  const int id = chosen ? chosen->data().toInt() : -1;
  // The menu owns its actions, so the id has to be read before this.
  delete menu;
  bar_->SetBoldRow(0);
  if (id >= 0) RunRowMenuItem(id, object);
}

void CScriptStepListBox::RunRowMenuItem(int id, GObj* object) {
  if (!object) return;
  // Writing a value the field already has causes no refresh, so choosing the checked item again
  // does nothing.
  auto setField = [](int32_t* field, int32_t value) {
    if (*field == value) return;
    *field = value;
    RequestScriptViewRefresh();
  };
  if (id >= ScriptRowMenuId::kColourFirst && id < ScriptRowMenuId::kColourFirst + 16) {
    const uint32_t colour = CustomColours()[size_t(id - ScriptRowMenuId::kColourFirst)] & 0xFFFFFF;
    if ((object->colour & 0xFFFFFF) != colour) {
      // The highest byte of the stored colour is kept and the lower three are replaced.
      object->colour = (object->colour & 0xFF000000) | colour;
      RequestScriptViewRefresh();
    }
  } else if (id >= ScriptRowMenuId::kPointFirst && id < ScriptRowMenuId::kPointFirst + 4) {
    setField(&object->pointStyle, id - ScriptRowMenuId::kPointFirst);
  } else if (id >= ScriptRowMenuId::kWidthFirst && id < ScriptRowMenuId::kWidthFirst + 4) {
    setField(&object->lineWeight, id - ScriptRowMenuId::kWidthFirst);
  } else if (id == ScriptRowMenuId::kSolid) {
    setField(&object->lineStyle, kLineSolid);
  } else if (id == ScriptRowMenuId::kDashed) {
    setField(&object->lineStyle, kLineDashed);
  } else if (id == ScriptRowMenuId::kDotted) {
    setField(&object->lineStyle, kLineDotted);
  } else if (id == ScriptRowMenuId::kOtherColour) {
    uint32_t chosen = 0;
    if (Host().PickColor(object->colour & 0xFFFFFF, 1, &chosen))
      object->colour = (object->colour & 0xFF000000) | (chosen & 0xFFFFFF);
  } else if (id == ScriptRowMenuId::kTrace) {
    object->traced = object->traced ? 0 : 1;
  } else if (id == ScriptRowMenuId::kProperties) {
    OpenPropertiesFromScript(object);
  } else if (id == ScriptRowMenuId::kPageSetup) {
    Host().SendMainWindowCommand(kScriptPageSetupCommand);
  } else if (id == ScriptRowMenuId::kPrint) {
    bar_->PrintScript();
  }
}
