/*
 * Keeps the rows of a list widget in step with a UserStringList: row i shows string slot i, and
 * the list's selection field holds the current row plus one, or 0 for none. Deleting and moving
 * change both sides with filling_ raised, which mutes the row-change signal, then call
 * OnSelectionChange once to refresh the companion edit and notify the owner. A drag starts from
 * the row noted at the press, shows an insert mark as the pointer moves, and ends at the release
 * in DropAt, which reorders through MoveItem.
 */
#include "dialogs/controls/user_string_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// One element of the slot is kept for the terminating null.
constexpr int kTextLimit = kUserStringSlot - 1;
constexpr int kMarkHeight = 4;

void CopyIntoSlot(std::array<char16_t, kUserStringSlot>& slot, const QString& text) {
  const int length = std::min<int>(int(text.size()), kTextLimit);
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), length, slot.begin());
  // Units after the terminator keep their old content, so readers must stop at the first null, as
  // StringAt does.
  slot[size_t(length)] = 0;
}

}  // namespace

void UserStringList::Append(uint32_t id, const QString& text) {
  const int size = Size();
  // Both vectors are cut to the usable size first, so that the new id and string land at the same
  // index even if one vector was longer.
  ids.resize(size_t(size));
  strings.resize(size_t(size));
  ids.push_back(id);
  strings.emplace_back();
  CopyIntoSlot(strings.back(), text);
  count = size + 1;
}

// The usable size is the smallest of count and the two vector lengths: a count of 5 with 3 ids and
// 4 strings gives 3, and a negative count gives 0.
int UserStringList::Size() const { return std::clamp<int>(count, 0, int(std::min(ids.size(), strings.size()))); }

QString UserStringList::StringAt(int index) const {
  if (index < 0 || index >= Size()) return QString();
  const auto& slot = strings[size_t(index)];
  // Without a null in the slot the search ends at the slot's end, so the read never leaves it.
  const auto end = std::find(slot.begin(), slot.end(), u'\0');
  return QString::fromUtf16(slot.data(), end - slot.begin());
}

VMRUserStringListBox::VMRUserStringListBox(UserStringList* list, QWidget* parent) : QListWidget(parent), list_(list) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setMouseTracking(true);
  connect(this, &QListWidget::currentRowChanged, this, [this] {
    if (!filling_) OnSelectionChange();
  });
}

void VMRUserStringListBox::SetCompanionEdit(QLineEdit* edit) {
  edit_ = edit;
  if (edit_) edit_->setReadOnly(!list_->renameAllowed);
}

void VMRUserStringListBox::FillFromList() {
  // Without the flag, clearing the rows could run OnSelectionChange, which would overwrite the
  // stored selection before it is restored below.
  filling_ = true;
  clear();
  for (int i = 0; i < list_->Size(); ++i) addItem(list_->StringAt(i));
  if (list_->selection > 0 && list_->selection <= count()) setCurrentRow(list_->selection - 1);
  filling_ = false;
  OnSelectionChange();
}

void VMRUserStringListBox::RenameSelected() {
  const int index = currentRow();
  if (!edit_ || index < 0 || index >= list_->Size()) return;
  QString text = edit_->text().left(kTextLimit);
  const uint32_t id = list_->ids[size_t(index)];
  if (list_->renamed && id) {
    std::array<char16_t, kUserStringSlot> copy{};
    CopyIntoSlot(copy, text);
    // The callback works on a copy and may alter it. A result of 0 takes the text it left there;
    // any other result keeps the text from the edit. Entries with id 0 skip the callback.
    if (list_->renamed(id, copy.data(), list_->userData) == 0) {
      // Ends the text within the slot even if the callback filled it completely.
      copy.back() = 0;
      text = QString::fromUtf16(copy.data());
    }
  }
  SetItemText(index, text);
}

void VMRUserStringListBox::SetItemText(int index, const QString& text) {
  if (index < 0 || index >= count() || index >= list_->Size()) return;
  item(index)->setText(text.left(kTextLimit));
  CopyIntoSlot(list_->strings[size_t(index)], text);
}

void VMRUserStringListBox::DeleteItem(int index) {
  const int size = list_->Size();
  if (index < 0 || index >= count() || index >= size) return;
  const int selected = currentRow();
  filling_ = true;
  delete takeItem(index);
  // Deleting the selected last row, say row 4 of 0 to 4, selects the new last row, 3.
  if (selected >= 0 && count() > 0) setCurrentRow(std::min(selected, count() - 1));
  filling_ = false;
  list_->ids.resize(size_t(size));
  list_->strings.resize(size_t(size));
  list_->ids.erase(list_->ids.begin() + index);
  list_->strings.erase(list_->strings.begin() + index);
  list_->count = size - 1;
  OnSelectionChange();
}

// Moves one entry and shifts those between by one place: in A B C D, moving 1 to 3 gives A C D B,
// and moving 3 to 1 gives A D B C. Ids and strings get the same rotation so that they stay paired.
void VMRUserStringListBox::MoveItem(int from, int to) {
  const int size = list_->Size();
  if (from < 0 || from >= size || to < 0 || to >= size || from == to) return;
  auto rotate = [from, to](auto& items) {
    if (from < to) {
      std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
    } else {
      std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
    }
  };
  rotate(list_->ids);
  rotate(list_->strings);
  filling_ = true;
  // Rows outside the span from one index to the other keep their text, so only that span is
  // rewritten.
  for (int i = std::min(from, to); i <= std::max(from, to) && i < count(); ++i) item(i)->setText(list_->StringAt(i));
  setCurrentRow(to);
  filling_ = false;
  OnSelectionChange();
}

void VMRUserStringListBox::OnSelectionChange() {
  const int index = currentRow();
  const bool selected = index >= 0 && index < list_->Size();
  if (edit_) {
    edit_->setEnabled(selected);
    edit_->setText(selected ? list_->StringAt(index) : QString());
  }
  list_->selection = selected ? index + 1 : 0;
  if (list_->selectionChanged) list_->selectionChanged(selected ? list_->ids[size_t(index)] : 0, list_->userData);
}

// Answers the row to insert before, or count() for the position after the last row, which is taken
// up to one row height below it. Elsewhere the answer is -1, meaning no drop.
int VMRUserStringListBox::TargetAt(QPoint point) const {
  if (const QListWidgetItem* under = itemAt(point)) return row(under);
  if (count() == 0) return -1;
  const QRect last = visualItemRect(item(count() - 1));
  if (point.y() > last.bottom() && point.y() <= last.bottom() + last.height()) return count();
  return -1;
}

void VMRUserStringListBox::DropAt(int from, int target) {
  // Inserting before the row itself or before its successor would leave the order as it is.
  if (target < 0 || from < 0 || target == from || target == from + 1) return;
  // The target is counted with the dragged row still in place; taking that row out shifts later
  // positions down, so dragging row 1 to target 3 moves it to index 2.
  MoveItem(from, target > from ? target - 1 : target);
}

void VMRUserStringListBox::SetInsertMark(int target) {
  if (target == insertMark_) return;
  insertMark_ = target;
  viewport()->update();
}

void VMRUserStringListBox::CancelDrag() {
  dragging_ = false;
  dragFrom_ = -1;
  SetInsertMark(-1);
  unsetCursor();
}

void VMRUserStringListBox::mousePressEvent(QMouseEvent* event) {
  QListWidget::mousePressEvent(event);
  dragFrom_ = -1;
  if (event->button() != Qt::LeftButton || !list_->reorderAllowed) return;
  if (const QListWidgetItem* under = itemAt(event->position().toPoint())) {
    dragFrom_ = row(under);
    pressPoint_ = event->position().toPoint();
  }
}

void VMRUserStringListBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (dragFrom_ >= 0 && !dragging_ && (event->buttons() & Qt::LeftButton) &&
      (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
    dragging_ = true;
  }
  if (!dragging_) {
    if (!list_->reorderAllowed || !viewport()->rect().contains(point)) {
      unsetCursor();
    } else {
      setCursor(itemAt(point) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
    // The base class gets moves only while no drag is on, so its own selection handling does not
    // follow the pointer during a drag.
    QListWidget::mouseMoveEvent(event);
    return;
  }
  // Dragging near the edges scrolls the list.
  if (point.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
  if (point.y() > viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
  const int target = TargetAt(point);
  SetInsertMark(target);
  setCursor(target >= 0 ? Qt::SizeVerCursor : Qt::ForbiddenCursor);
}

void VMRUserStringListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) {
    dragFrom_ = -1;
    QListWidget::mouseReleaseEvent(event);
    return;
  }
  // The source row has to be read before CancelDrag, which resets it to -1.
  const int from = dragFrom_;
  const int target = TargetAt(event->position().toPoint());
  CancelDrag();
  DropAt(from, target);
}

void VMRUserStringListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (const QListWidgetItem* under = itemAt(event->position().toPoint())) OnItemDoubleClick(row(under));
}

void VMRUserStringListBox::keyPressEvent(QKeyEvent* event) {
  if (dragging_ && event->key() == Qt::Key_Escape) {
    // This also forgets the pressed row, so further movement with the button held cannot restart
    // the drag.
    CancelDrag();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void VMRUserStringListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (insertMark_ < 0 || count() == 0) return;
  // The insert mark: an inverted band across the list, centred on the top of the target item, or on the
  // bottom of the last item for the position after it.
  const int y =
      insertMark_ < count() ? visualItemRect(item(insertMark_)).top() : visualItemRect(item(count() - 1)).bottom() + 1;
  QPainter painter(viewport());
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // White combined by exclusive or inverts the colours beneath. With y at 40 the band covers pixel
  // rows 38 to 41.
  painter.fillRect(QRect(0, y - kMarkHeight / 2, viewport()->width(), kMarkHeight), Qt::white);
}
