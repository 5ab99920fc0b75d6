#pragma once
// Helpers of the widget tests: acting on a modal window or popup once it shows, and a menu palette with a
// pixel check for painted menu items.
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <functional>

class QObject;
class QWidget;

namespace vmrtest {

// Acts once on the window find gives, as soon as it is up and visible (polled every 10 ms, also inside
// modal loops). The poll belongs to context when one is given.
void WhenUp(QObject* context, std::function<QWidget*()> find, std::function<void(QWidget*)> act);

// The menu colours the item painters are tested with.
inline const QColor kMenuColour{0xF0, 0xF0, 0xF0};
QPalette MenuPalette();
// True when any pixel of the area differs from the colour.
bool AnyPixelOtherThan(const QImage& image, const QRect& area, const QColor& colour);

}  // namespace vmrtest
