// Floating bars and their frames kept on the desktop.
#include "shell/frame/dock_context.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMainWindow>

namespace vmrtest {
namespace dock_context_test {

TEST(DockContext, AStretchTakesEachEdgeOnlyWhileTheBarMeetsTheDesktop) {
  const QRect desktop(0, 0, 1000, 800);
  const QRect bar(100, 100, 200, 300);
  struct Case {
    Qt::Edges edges;
    QPoint offset;
    QRect result;
  } cases[] = {
      {Qt::TopEdge | Qt::LeftEdge, {-30, -20}, {70, 80, 230, 320}},
      {Qt::BottomEdge | Qt::RightEdge, {50, 40}, {100, 100, 250, 340}},
      {Qt::LeftEdge, {20, 0}, {120, 100, 180, 300}},
      // Dragging the right edge past the left would leave nothing; dragging off the desktop is refused.
      {Qt::RightEdge, {-400, 0}, bar},
  };
  for (const Case& c : cases) EXPECT_EQ(StretchDockFrame(bar, c.edges, c.offset, desktop), c.result) << int(c.edges);
  // A bar that hangs over the desktop's right edge: its left edge may not follow the pointer off the desktop,
  // its top edge may.
  EXPECT_EQ(StretchDockFrame(QRect(950, 100, 200, 100), Qt::LeftEdge | Qt::TopEdge, QPoint(60, -50), desktop),
            QRect(950, 50, 200, 150));
}

TEST(DockContext, AFloatingBarMovedOffTheDesktopGoesBack) {
  QMainWindow frame;
  QDockWidget bar(QStringLiteral("Bar"), &frame);
  frame.addDockWidget(Qt::RightDockWidgetArea, &bar);
  bar.setFloating(true);
  bar.setGeometry(100, 100, 150, 120);
  CVmrDockContext context(&bar);
  context.SetDesktop(QRect(0, 0, 800, 600));
  frame.show();
  bar.show();
  auto settlesAt = [&](const QPoint& at) {
    QElapsedTimer timer;
    timer.start();
    while (bar.frameGeometry().topLeft() != at && timer.elapsed() < 2000) QApplication::processEvents();
    return bar.frameGeometry().topLeft() == at;
  };
  bar.move(300, 200);
  EXPECT_TRUE(settlesAt(QPoint(300, 200)));
  bar.move(5000, 5000);
  EXPECT_TRUE(settlesAt(QPoint(300, 200)));
}

}  // namespace dock_context_test
}  // namespace vmrtest
