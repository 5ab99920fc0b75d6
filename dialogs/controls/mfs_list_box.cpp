/*
 * Puts the painting and sizing of list items in the hands of the list itself. A delegate passes
 * Qt's paint and size requests to the list, which draws background and focus and then calls the
 * virtual content methods. The formatted-text list measures its entries once, when the count is
 * set, and answers later size requests from that table. So after a change of font or entries
 * SetItemCount must be called again.
 */
#include "dialogs/controls/mfs_list_box.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>

#include "dialogs/controls/mfs_text_port.h"

namespace {

// Hands the painting and sizing of the items to the list.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  explicit OwnerDrawDelegate(COwnerDrawListBox* list) : QStyledItemDelegate(list), list_(list) {}
  // An invalid index becomes -1, for which DrawItem paints background and focus but no content.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    list_->DrawItem(painter, index.isValid() ? index.row() : -1, option.rect, option.state & QStyle::State_Selected,
                    option.state & QStyle::State_HasFocus);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return list_->MeasureItemContent(index.row());
  }

 private:
  COwnerDrawListBox* list_;
};

// Sizes are kept in 16 bits: -5 becomes 0 and 70000 becomes 65535 instead of wrapping round.
uint16_t Clamp16(int value) { return uint16_t(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

COwnerDrawListBox::COwnerDrawListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new OwnerDrawDelegate(this));
  setUniformItemSizes(false);
}

// The items are empty strings that only provide rows; what a row shows comes from its index. A
// count of 0 or less leaves the list empty with no current row.
void COwnerDrawListBox::SetItemCount(int count) {
  clear();
  for (int i = 0; i < count; ++i) addItem(QString());
  if (count > 0) setCurrentRow(0);
}

void COwnerDrawListBox::DrawItemContent(QPainter*, int, const QRect&) {}

QSize COwnerDrawListBox::MeasureItemContent(int) { return QSize(100, 12); }

bool COwnerDrawListBox::OnSetCursorHook(const QPoint&) { return false; }

// The content comes last, so it lies over the background and the focus rectangle.
void COwnerDrawListBox::DrawItem(QPainter* painter, int index, const QRect& rect, bool selected, bool focused) {
  painter->fillRect(rect, palette().color(selected ? QPalette::Highlight : QPalette::Base));
  if (focused) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
  }
  if (index != -1) DrawItemContent(painter, index, rect);
}

// When the hook sets no cursor, one left from an earlier point is removed.
void COwnerDrawListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!OnSetCursorHook(event->position().toPoint())) unsetCursor();
  QListWidget::mouseMoveEvent(event);
}

CMFSListBox::CMFSListBox(QWidget* parent) : COwnerDrawListBox(parent) {}

void CMFSListBox::SetItemCount(int count) {
  // The table is filled before the base adds the rows, since the view may ask for their sizes from
  // then on. If the port isn't ready the entries stay 0 × 0.
  sizes_.assign(size_t(std::max(count, 0)), EntrySize{0, 0});
  {
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    MfsTextPort port(&scratch, font());
    MfsZoomScope zoom(nullptr);
    if (port.ready()) {
      for (int i = 0; i < count; ++i) {
        // A fresh context for each entry keeps one entry's changes to it out of the next.
        MfsDrawContext context = port.Context(0, 0);
        context.zoom = 1.0f;
        QSize size;
        MeasureEntry(&context, i, &size);
        sizes_[size_t(i)] = {Clamp16(size.width()), Clamp16(size.height())};
      }
    }
  }
  COwnerDrawListBox::SetItemCount(count);
}

// An index outside the table gives QSize(), which is -1 × -1, so MeasureItemContent answers 1 × 1
// for it.
QSize CMFSListBox::entrySize(int index) const {
  if (index < 0 || size_t(index) >= sizes_.size()) return QSize();
  return QSize(sizes_[size_t(index)].width, sizes_[size_t(index)].height);
}

QSize CMFSListBox::MeasureItemContent(int index) { return entrySize(index) + QSize(2, 2); }

void CMFSListBox::DrawItemContent(QPainter* painter, int index, const QRect& rect) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The port lives only in this block and is gone before the image is painted onto the list.
    MfsTextPort port(&image, font());
    MfsZoomScope zoom(nullptr);
    if (!port.ready()) return;
    MfsDrawContext context = port.Context(0, 0);
    context.zoom = 1.0f;
    DrawEntry(&context, index, QRect(QPoint(0, 0), rect.size()).adjusted(2, 2, -2, -2));
  }
  painter->drawImage(rect.topLeft(), image);
}
