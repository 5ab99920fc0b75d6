#include "dialogs/controls/mfs_menu.h"

#include <QImage>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>

#include "dialogs/controls/mfs_text_port.h"
#include "dialogs/controls/popup_items.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

MfsDrawContext MfsItemPort::Context(int x, int y, const QColor* colour) {
  TextStyle style = this->style();
  if (colour) {
    style.word[kStyleRed] = int16_t(colour->red() + 1);
    style.word[kStyleGreen] = int16_t(colour->green() + 1);
    style.word[kStyleBlue] = int16_t(colour->blue() + 1);
  }
  return MakeMfsDrawContext(MfsTextPort::port(), &style, x, y);
}

namespace {

void LayOut(MfsNode* tree, const QFont& font) {
  if (!tree || tree->layoutState == kMfsClean) return;
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  MfsItemPort port(&scratch, font);
  if (!port.ready()) return;
  MfsDrawContext context = port.Context(0, 0, nullptr);
  LayoutMfsTree(tree, &context);
}

}  // namespace

namespace {

// The outline the style draws round a menu's panel without counting it in the panel's width: the items are
// placed inside it.
constexpr int kMenuOutline = 1;

}  // namespace

CMfsMenu::CMfsMenu(QWidget* parent) : QMenu(parent) {
  setContentsMargins(kMenuOutline, kMenuOutline, kMenuOutline, kMenuOutline);
}
CMfsMenu::CMfsMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {
  setContentsMargins(kMenuOutline, kMenuOutline, kMenuOutline, kMenuOutline);
}

CMfsMenu::~CMfsMenu() {
  // The items' widgets paint from the trees: they go first.
  clear();
  for (MfsNode* tree : trees_) FreeMfsNode(tree);
}

int CMfsMenu::checkMarkWidth() const { return kMenuCheckMarkWidth; }

QSize CMfsMenu::MeasureItem(MfsNode* tree, const QFont& font, int checkMarkWidth) {
  if (!tree) return QSize();
  LayOut(tree, font);
  return QSize(checkMarkWidth + tree->width + 4, tree->ascent + tree->descent + 6);
}

void CMfsMenu::DrawItem(QPainter* painter, const QRect& rect, MfsNode* tree, const QFont& font, int checkMarkWidth,
                        const QPalette& palette, const ItemLook& look) {
  painter->save();
  painter->fillRect(rect, palette.color(look.selected ? QPalette::Highlight : QPalette::Window));
  QColor text = palette.color(look.selected ? QPalette::HighlightedText : QPalette::WindowText);
  if (!look.enabled) text = palette.color(QPalette::Disabled, QPalette::WindowText);
  if (look.checked) PaintMenuCheckMark(painter, QPoint(rect.left() + 2, rect.top() + 4), text);
  if (tree && rect.width() > 0 && rect.height() > 0) {
    LayOut(tree, font);
    // The tree is drawn over a transparent image of the item's size, then laid over the background.
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      MfsItemPort port(&image, font);
      if (port.ready()) {
        MfsDrawContext context = port.Context(checkMarkWidth + 3, tree->ascent + 1, &text);
        DrawMfsTree(tree, &context, nullptr);
      }
    }
    painter->drawImage(rect.topLeft(), image);
  }
  painter->restore();
}

QAction* CMfsMenu::ExecChoice(const QPoint& at, QAction* under) {
  QAction* chosen = nullptr;
  const QMetaObject::Connection noted =
      connect(this, &QMenu::triggered, this, [&chosen](QAction* action) { chosen = action; });
  // The menu puts the item under the point by the heights of the items above it, not counting the outline:
  // the item's corner comes to the point.
  const QPoint place = under ? at - QPoint(contentsMargins().left(), contentsMargins().top()) : at;
  if (QAction* picked = exec(place, under)) chosen = picked;
  disconnect(noted);
  return chosen;
}

QAction* CMfsMenu::AppendMfsItem(int id, MfsNode* tree) {
  if (!tree) return nullptr;
  trees_.push_back(tree);
  auto* action = new QWidgetAction(this);
  action->setData(id);
  const QSize size = MeasureItem(tree, font(), checkMarkWidth());
  auto* item = new PopupItemWidget(
      size,
      [this, tree, action](QPainter* painter, const QRect& rect, bool selected, bool enabled) {
        DrawItem(painter, rect, tree, font(), checkMarkWidth(), palette(),
                 {selected, enabled && action->isEnabled(), action->isChecked()});
      },
      [this, action] {
        action->trigger();
        close();
      },
      this);
  // Each item spans the menu's width, so no bare panel shows beside a narrow one.
  item->setMaximumWidth(QWIDGETSIZE_MAX);
  item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  action->setDefaultWidget(item);
  addAction(action);
  return action;
}
