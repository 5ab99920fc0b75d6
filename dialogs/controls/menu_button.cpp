/*
 * Implements a push button that opens a menu, or sends a single command when it has no items. A
 * left press or the release of the mnemonic key leads to Activate, which runs the drop callback,
 * shows the menu and passes the chosen id to the sink. While this runs, a flag shared by all menu
 * buttons is set, and the idle tick covers the menu or the command. Painting is done entirely
 * here, by a free function that needs no button object, with the arrow added on top.
 */
#include "dialogs/controls/menu_button.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace {

constexpr int kCaptionItemLength = 80;
constexpr int kCaptionIndent = 18;

bool gMenuButtonActive = false;

// Marks a menu button active for the scope's lifetime.
class ActiveScope {
 public:
  // Tying the flag to a scope clears it on each way out of Activate, including the early return
  // after a menu.
  ActiveScope() { gMenuButtonActive = true; }
  ~ActiveScope() { gMenuButtonActive = false; }
  // A copy would clear the flag when destroyed, while the original scope was still running.
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;
};

}  // namespace

void DrawBorder3D(QPainter* painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  painter->setPen(topLeft);
  painter->drawLine(r.topLeft(), r.topRight());
  painter->drawLine(r.topLeft(), r.bottomLeft());
  // The second colour is drawn last and so takes the two corners both pairs of lines share, top
  // right and bottom left.
  painter->setPen(bottomRight);
  painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->drawLine(r.topRight(), r.bottomRight());
}

int MenuButtonMnemonic(const QString& caption) {
  const qsizetype amp = caption.indexOf(QLatin1Char('&'));
  if (amp < 0 || amp + 1 >= caption.size()) return 0;
  // Upper case is needed because Qt's key codes for letters equal the capitals: "&file" gives 70,
  // which is Qt::Key_F. Zero means no mnemonic.
  return caption.at(amp + 1).toUpper().unicode();
}

CMenuButton::CMenuButton(int controlId, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), controlId_(controlId), mnemonic_(MenuButtonMnemonic(caption)) {}

CMenuButton::~CMenuButton() = default;

QSize CMenuButton::sizeHint() const {
  QSize size = QPushButton::sizeHint();
  // The caption starts past the indent inside the two borders and ends at the arrow, with a pixel to spare.
  const QString shown = QString(text()).remove(QLatin1Char('&'));
  int caption = fontMetrics().horizontalAdvance(shown);
  // A button that shows its chosen item as its caption is wide enough for any item it may come to show.
  if (!shown.isEmpty() && items_.contains(shown)) {
    for (const QString& item : items_) caption = std::max(caption, fontMetrics().horizontalAdvance(item));
  }
  if (!text().isEmpty()) size.setWidth(std::max(size.width(), caption + kCaptionIndent + kMenuButtonArrowWidth + 5));
  return size;
}

QSize CMenuButton::minimumSizeHint() const {
  QSize size = QPushButton::minimumSizeHint();
  // Raising the minimum to the full hint keeps layouts from squeezing the button until its caption
  // is elided.
  size.setWidth(std::max(size.width(), sizeHint().width()));
  return size;
}

void CMenuButton::SetItems(const QStringList& items, int firstId) {
  items_ = items;
  firstId_ = firstId;
  // The size hint depends on the items, so layouts must ask for it again.
  updateGeometry();
}

bool CMenuButton::AnyActive() { return gMenuButtonActive; }

void CMenuButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QPushButton::mousePressEvent(event);
    return;
  }
  // The base class does not see a left press, so the button never enters Qt's pressed state and
  // the menu opens on the press itself.
  event->accept();
  Activate();
}

void CMenuButton::keyReleaseEvent(QKeyEvent* event) {
  // A held key can produce repeated releases; ignoring them keeps the menu from reopening again
  // and again.
  if (mnemonic_ == 0 || event->key() != mnemonic_ || event->isAutoRepeat()) {
    QPushButton::keyReleaseEvent(event);
    return;
  }
  event->accept();
  Activate();
}

void CMenuButton::Activate() {
  ActiveScope active;
  // The callback runs before the items are tested, so it can still fill them through SetItems.
  if (drop_) drop_(this);
  if (!items_.isEmpty()) {
    RunMenu();
    return;
  }
  idleTick_.Start();
  if (sink_) sink_(controlId_ + kMenuButtonCommandOffset, this);
  idleTick_.Stop();
}

void CMenuButton::RunMenu() {
  QMenu menu(this);
  menu.addAction(text().left(kCaptionItemLength))->setEnabled(false);
  menu.addSeparator();
  for (int k = 0; k < items_.size(); ++k) {
    if (items_[k] == QLatin1String("-")) {
      menu.addSeparator();
      continue;
    }
    // Separators use up an id too: with firstId 100, the items "A", "-", "B" give 100 and 102.
    menu.addAction(items_[k])->setData(firstId_ + k);
  }
  if (hover_) {
    QObject::connect(&menu, &QMenu::hovered, &menu, [this](QAction* action) {
      if (hover_) hover_(action->data().isValid() ? action->data().toInt() : 0);
    });
  }
  idleTick_.Start();
  QAction* chosen = menu.exec(mapToGlobal(QPoint(0, 0)));
  idleTick_.Stop();
  // Clears the last hover report before the command runs, also when the menu was dismissed without
  // a choice.
  if (hover_) hover_(0);
  if (chosen && chosen->data().isValid() && sink_) sink_(chosen->data().toInt(), this);
}

void CMenuButton::SetArrowHidden(bool hidden) {
  if (arrowHidden_ == hidden) return;
  arrowHidden_ = hidden;
  update();
}

void CMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool enabled = isEnabled();
  const QRect item = rect();
  DrawMenuButton(&painter, item, enabled, hasFocus(), text(), kMenuButtonArrowWidth, palette());
  if (arrowHidden_) return;
  // One past the last pixel: a button 100 wide at x 0 gives 100, so the arrow spans 85 to 93 with
  // its tip at 89. A button narrower than the arrow area centres that area instead.
  int right = item.right() + 1;
  if (item.width() < kMenuButtonArrowWidth) right = item.left() + (item.width() + kMenuButtonArrowWidth) / 2;
  const QPolygon arrow(
      {QPoint(right - 15, item.top() + 8), QPoint(right - 7, item.top() + 8), QPoint(right - 11, item.top() + 12)});
  painter.setRenderHint(QPainter::Antialiasing, false);
  auto fill = [&](const QPolygon& shape, const QColor& colour) {
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPolygon(shape);
  };
  if (enabled) {
    fill(arrow, Qt::black);
  } else {
    // The white copy, one pixel down and right, goes first so that the grey arrow covers it and
    // only an etched edge remains.
    fill(arrow.translated(1, 1), Qt::white);
    fill(arrow, palette().color(QPalette::Disabled, QPalette::WindowText));
  }
}

void DrawMenuButton(QPainter* painter, const QRect& item, bool enabled, bool focus, const QString& text, int arrowWidth,
                    const QPalette& palette) {
  painter->fillRect(item, palette.color(QPalette::Button));
  QRect outer = item;
  // Makes room at the right and bottom for the black focus frame drawn last.
  if (focus) outer.adjust(0, 0, -1, -1);
  DrawBorder3D(painter, outer, palette.color(QPalette::Light), Qt::black);
  const QRect inner = outer.adjusted(1, 1, -1, -1);
  DrawBorder3D(painter, inner, palette.color(QPalette::Button), palette.color(QPalette::Dark));
  QRect caption = inner.adjusted(kCaptionIndent, 2, 0, 0);
  // The arrow's space is reserved only if some caption width remains.
  if (caption.right() - arrowWidth > caption.left()) caption.setRight(item.right() - arrowWidth);
  const QString shown =
      painter->fontMetrics().elidedText(QString(text).remove(QLatin1Char('&')), Qt::ElideRight, caption.width());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
  if (enabled) {
    painter->setPen(palette.color(QPalette::ButtonText));
    painter->drawText(caption, flags, shown);
  } else {
    painter->setPen(Qt::white);
    painter->drawText(caption.translated(1, 1), flags, shown);
    painter->setPen(palette.color(QPalette::Disabled, QPalette::WindowText));
    painter->drawText(caption, flags, shown);
  }
  if (focus) {
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(item.adjusted(0, 0, -1, -1));
    QPen dotted(palette.color(QPalette::WindowText), 1, Qt::DotLine);
    painter->setPen(dotted);
    // An outline reaches one pixel past its rectangle's width, so -5 matches the 4 on the other
    // side: in 100 pixels the lines fall at 4 and 95.
    painter->drawRect(item.adjusted(4, 4, -5, -5));
  }
}
