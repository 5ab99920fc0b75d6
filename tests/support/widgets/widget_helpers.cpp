/*
 * WhenUp works from a repeating timer, so it has to be called before the modal call that blocks,
 * whose event loop then delivers the ticks.
 */
#include "tests/support/widgets/widget_helpers.h"

#include <QTimer>
#include <QWidget>

namespace vmrtest {

void WhenUp(QObject* context, std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, [timer, find, act] {
    QWidget* widget = find();
    if (!widget || !widget->isVisible()) return;
    // Stopped before act runs, since act may enter an event loop where another tick would call it
    // again.
    timer->stop();
    timer->deleteLater();
    act(widget);
  });
  timer->start(10);
}

QPalette MenuPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kMenuColour);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 0x80));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  return palette;
}

// Both edges are included, and an empty area gives false.
bool AnyPixelOtherThan(const QImage& image, const QRect& area, const QColor& colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) != colour) return true;
    }
  }
  return false;
}

}  // namespace vmrtest
