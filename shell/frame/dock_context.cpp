/*
 * Keeps a floating dock bar reachable. An event filter on the bar notes each frame that meets the
 * desktop and, when a move or resize puts the frame wholly outside it, moves the bar back to the
 * last noted place. A free function beside it works out a stretched frame edge by edge.
 */
#include "shell/frame/dock_context.h"

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QRect StretchDockFrame(const QRect& frame, Qt::Edges edges, const QPoint& offset, const QRect& desktop) {
  QRect result = frame;
  // Each edge starts from what the edges before it left, so a refused edge undoes nothing. With a
  // frame 100 wide, a left offset of 100 gives an empty candidate and the left edge stays.
  auto take = [&](QRect candidate) {
    if (!candidate.isEmpty() && candidate.intersects(desktop)) result = candidate;
  };
  if (edges & Qt::LeftEdge) take(QRect(QPoint(result.left() + offset.x(), result.top()), result.bottomRight()));
  if (edges & Qt::TopEdge) take(QRect(QPoint(result.left(), result.top() + offset.y()), result.bottomRight()));
  if (edges & Qt::RightEdge) take(QRect(result.topLeft(), QPoint(result.right() + offset.x(), result.bottom())));
  if (edges & Qt::BottomEdge) take(QRect(result.topLeft(), QPoint(result.right(), result.bottom() + offset.y())));
  return result;
}

CVmrDockContext::CVmrDockContext(QDockWidget* bar) : QObject(bar), bar_(bar) {
  bar->installEventFilter(this);
  if (bar->isFloating()) lastGood_ = bar->frameGeometry();
}

QRect CVmrDockContext::desktop() const {
  if (desktop_.isValid()) return desktop_;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect();
}

bool CVmrDockContext::eventFilter(QObject* watched, QEvent* event) {
  // The bar's own events while it is a whole bar: those its destruction sends come from a plain widget.
  if (watched != bar_ || restoring_ || !qobject_cast<QDockWidget*>(watched) || !bar_->isFloating()) return false;
  if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
  const QRect frame = bar_->frameGeometry();
  const QRect area = desktop();
  if (!area.isValid() || frame.intersects(area)) {
    lastGood_ = frame;
  } else if (lastGood_.isValid()) {
    // move() can send its Move event through this filter before it returns; the flag keeps that
    // event from being judged. Only the position is restored, not the size.
    restoring_ = true;
    bar_->move(lastGood_.topLeft());
    restoring_ = false;
  }
  return false;
}
