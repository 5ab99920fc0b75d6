/*
 * Keeps page tabs and a draggable divider in the row of the view's horizontal scroll bar.
 * tabAreaWidth_ drives the layout: showing the tabs and dragging or releasing the divider set it,
 * RecalcLayout limits it to the row, and Apply carries it over to the row, the tabs and the scroll
 * bar's height. One event filter watches both the row and the view; it draws the divider and
 * handles its mouse events. The tab methods block the strip's signals, so that choosing a tab
 * switches the page but rebuilding the strip does not.
 */
#include "shell/view/page_tabs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTab>
#include <QVBoxLayout>

#include <algorithm>

#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/view/sketch_view.h"

namespace {

constexpr int kMaskedCharacters = 32;
constexpr int kDrawnCharacters = 40;
constexpr int kMinimumTabWidth = 20;
// The selected tab's text is moved this far right and down.
constexpr int kSelectedTextShift = 5;
// How far below the tab's top the selected tab's text starts.
constexpr int kSelectedTextDrop = kSelectedTextShift - 1;

}  // namespace

// --- tabs ---

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QTabBar(parent) {
  setShape(QTabBar::RoundedSouth);
  setDrawBase(false);
  setExpanding(false);
  setFocusPolicy(Qt::NoFocus);
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px; padding: 0 4px; }").arg(kMinimumTabWidth));
}

QString CPageTabCtrl::TabText(const QString& name, uint32_t* mask) {
  QString text = name;
  uint32_t bits = 0;
  // One "m" replaces one "&", so positions stay the same: "A&B" becomes "AmB" with bit 1 set, mask
  // 2. From index 32 on an "&" stays as it is, since the mask has no bit for it.
  for (int i = 0; i < std::min<int>(int(text.size()), kMaskedCharacters); ++i) {
    if (text[i] != u'&') continue;
    text[i] = u'm';
    bits |= uint32_t(1) << i;
  }
  if (mask) *mask = bits;
  return text;
}

QString CPageTabCtrl::DrawnText(const QString& text, uint32_t mask) {
  QString drawn = text.left(kDrawnCharacters);
  for (int i = 0; i < std::min<int>(int(drawn.size()), kMaskedCharacters); ++i) {
    if (mask & (uint32_t(1) << i)) drawn[i] = u'&';
  }
  return drawn;
}

// A tab without data gives 0: AddPageTab stores a mask only when it is not 0.
uint32_t CPageTabCtrl::Mask(int index) const { return tabData(index).toUInt(); }

QString CPageTabCtrl::DrawnText(int index) const { return DrawnText(tabText(index), Mask(index)); }

int CPageTabCtrl::NeededHeight() const { return fontMetrics().height() + kSelectedTextDrop + 2; }

QSize CPageTabCtrl::tabSizeHint(int index) const {
  QSize size = QTabBar::tabSizeHint(index);
  size.setHeight(std::max(size.height(), NeededHeight()));
  return size;
}

void CPageTabCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int scrollBarHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (int i = 0; i < count(); ++i) {
    const QRect rect = tabRect(i);
    const bool selected = i == currentIndex();
    painter.fillRect(rect, selected ? QColor(Qt::white) : palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::ButtonText));
    // With a scroll bar of 12 pixels or more the selected text starts at -1 + 5 = 4 pixels below
    // the tab's top, the kSelectedTextDrop that NeededHeight allows for.
    QRect textRect = rect.adjusted(4, scrollBarHeight >= 12 ? -1 : -2, 0, 0);
    // The selected tab's text stands out a little to the right and down.
    if (selected) textRect.translate(kSelectedTextShift, kSelectedTextShift);
    textRect.setHeight(fontMetrics().height());
    // Without Qt::TextShowMnemonic an "&" is drawn as itself.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, DrawnText(i));
  }
}

// --- splitter ---

CVmrSplitter::CVmrSplitter(CVMRView* view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  row_ = new QWidget;
  row_->setMouseTracking(true);
  tabs_ = new CPageTabCtrl(row_);
  tabs_->addTab(QStringLiteral("1"));
  tabs_->hide();
  view_->addScrollBarWidget(row_, Qt::AlignLeft);
  row_->installEventFilter(this);
  view_->installEventFilter(this);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    CVMRAppDoc* document = view_->document();
    if (index >= 0 && document && document->engineDocument()) SwitchToPage(document->engineDocument(), index);
  });
  Apply();
}

CVmrSplitter::~CVmrSplitter() {
  // The view must still exist here. Child widgets are destroyed only after this body has run, and
  // their late events must not reach the filter of a half-destroyed object.
  view_->removeEventFilter(this);
  row_->removeEventFilter(this);
}

void CVmrSplitter::AddPageTab(const QString& name) {
  uint32_t mask = 0;
  const QString text = CPageTabCtrl::TabText(name, &mask);
  // The first tab added becomes the current one, and the signal for that would switch the page.
  const QSignalBlocker quiet(tabs_);
  const int index = tabs_->addTab(text);
  if (mask) tabs_->setTabData(index, mask);
}

void CVmrSplitter::DeleteAllPageTabs() {
  const QSignalBlocker quiet(tabs_);
  while (tabs_->count()) tabs_->removeTab(tabs_->count() - 1);
}

void CVmrSplitter::SelectPageTab(int index) {
  const QSignalBlocker quiet(tabs_);
  tabs_->setCurrentIndex(index);
  tabs_->update();
}

int CVmrSplitter::LastTabRight() const { return tabs_->count() ? tabs_->tabRect(tabs_->count() - 1).right() + 1 : 0; }

int CVmrSplitter::NeededWidth() const {
  if (!tabs_->count()) return 0;
  return tabs_->tabRect(0).right() + 1 + (tabs_->count() == 1 ? 9 : 39);
}

int CVmrSplitter::RowWidth() const {
  return view_->width() - view_->verticalScrollBar()->sizeHint().width() - 2 * view_->frameWidth();
}

void CVmrSplitter::ShowPageTabs(bool show) {
  if (show) {
    tabsShown_ = true;
    tabAreaWidth_ = std::min(LastTabRight() + 8, view_->width() - 50);
  } else {
    tabAreaWidth_ = kHiddenWidth;
    tabsShown_ = false;
  }
  RecalcLayout();
}

void CVmrSplitter::DragDividerTo(int x) {
  const int before = tabAreaWidth_;
  const int width = std::min(x, view_->width() - 20);
  // In a view 400 pixels wide, x = 395 is cut to 380 and gives 382, which RecalcLayout may reduce
  // further; x = 5 is under 6 and hides the tabs.
  tabAreaWidth_ = width < 6 ? kHiddenWidth : width + 2;
  if (tabAreaWidth_ != kHiddenWidth) tabsShown_ = true;
  RecalcLayout();
  if (tabAreaWidth_ != before) row_->update();
}

void CVmrSplitter::ReleaseDivider() {
  dragging_ = false;
  const int needed = NeededWidth();
  // The divider snaps: with 70 pixels needed, a release at a width of 30 hides the tabs, 50 widens
  // to 70, and 90 stays.
  if (tabAreaWidth_ < needed / 2) {
    tabAreaWidth_ = kHiddenWidth;
    tabsShown_ = false;
  } else {
    tabAreaWidth_ = std::max(tabAreaWidth_, needed);
    tabsShown_ = true;
  }
  // The user's choice is kept in the document; ShowPageTabs leaves showPageTabs untouched.
  CVMRAppDoc* document = view_->document();
  if (SketchDocument* engine = document ? document->engineDocument() : nullptr)
    engine->showPageTabs = tabAreaWidth_ >= needed / 2 && tabAreaWidth_ != kHiddenWidth ? 1 : 0;
  RecalcLayout();
}

void CVmrSplitter::RecalcLayout() {
  // The width is only ever reduced here, so tabs added later do not bring it back from 0:
  // ShowPageTabs has to follow them.
  if (tabs_->count() < 2) tabAreaWidth_ = 0;
  // In a row of 500 pixels a width of 480 becomes 450; in a row of 40 the limit would be -10, so
  // the width becomes 0 and Apply hides the row.
  if (tabAreaWidth_ != 0 && tabAreaWidth_ > RowWidth() - 50) tabAreaWidth_ = std::max(RowWidth() - 50, 0);
  Apply();
}

void CVmrSplitter::Apply() {
  // Shown tabs make the row as tall as their text needs: the selected tab's text stands 4 pixels lower.
  const bool tabsShown = tabsShown_ && tabAreaWidth_ > kDividerWidth && tabAreaWidth_ != kHiddenWidth;
  view_->SetScrollBarRowHeight(tabsShown ? tabs_->NeededHeight() : 0);
  row_->setVisible(tabAreaWidth_ > 0);
  row_->setFixedWidth(std::max(tabAreaWidth_, 0));
  const int tabsWidth = std::max(tabAreaWidth_ - kDividerWidth, 0);
  tabs_->setGeometry(0, 0, tabsWidth, row_->height());
  tabs_->setVisible(tabsShown_ && tabsWidth > 0 && tabAreaWidth_ != kHiddenWidth);
  row_->update();
}

bool CVmrSplitter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_) {
    if (event->type() == QEvent::Resize) RecalcLayout();
    return false;
  }
  if (watched != row_) return false;
  switch (event->type()) {
    case QEvent::Resize:
      // The scroll area's layout may change the row's height after Apply has run, so the tabs
      // follow it here.
      tabs_->setGeometry(0, 0, std::max(tabAreaWidth_ - kDividerWidth, 0), row_->height());
      return false;
    case QEvent::Paint: {
      QPainter painter(row_);
      const QRect divider(tabAreaWidth_ - kDividerWidth, 0, kDividerWidth, row_->height());
      painter.fillRect(row_->rect(), row_->palette().color(QPalette::Window));
      painter.fillRect(divider, row_->palette().color(QPalette::Button));
      painter.setPen(row_->palette().color(QPalette::Dark));
      painter.drawRect(divider.adjusted(0, 0, -1, -1));
      // True skips the row's own painting; the tabs are a child widget and paint themselves.
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || mouse->position().x() < tabAreaWidth_ - kDividerWidth) return false;
      dragging_ = true;
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool onDivider = mouse->position().x() >= tabAreaWidth_ - kDividerWidth;
      row_->setCursor(dragging_ || onDivider ? Qt::SplitHCursor : Qt::ArrowCursor);
      if (dragging_) DragDividerTo(int(mouse->position().x()));
      return dragging_;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      ReleaseDivider();
      return true;
    default:
      return false;
  }
}
