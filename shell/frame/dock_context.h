#pragma once
// The docking context of a dockable bar: a floating bar is resized by the window system from its corners as
// well as its edges, and a move or a resize that would leave it entirely off the desktop is not taken: the
// bar goes back to where it last met the desktop.
#include <QObject>
#include <QRect>

class QDockWidget;

// A frame rectangle with the given edges moved by the pointer's offset; each edge is taken over only when the
// resulting rectangle is not empty and still meets the desktop.
QRect StretchDockFrame(const QRect& frame, Qt::Edges edges, const QPoint& offset, const QRect& desktop);

class CVmrDockContext : public QObject {
 public:
  explicit CVmrDockContext(QDockWidget* bar);
  // The desktop the bar must meet (every screen); replaceable for tests.
  void SetDesktop(const QRect& desktop) { desktop_ = desktop; }
  QRect desktop() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QDockWidget* bar_;
  QRect lastGood_;
  QRect desktop_;
  bool restoring_ = false;
};
