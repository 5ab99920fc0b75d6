#include "shell/app/banded_paint_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace {

// Runs draw once for each band of the area's rows, the painter clipped to the band. The bands reach without
// limit to either side, and the first and last above and below the area, so that whatever the style draws
// beyond its area comes out as it would unbanded.
template <class Draw>
void DrawInBands(const QRect& area, QPainter* painter, const Draw& draw) {
  if (!painter || area.isEmpty()) {
    draw();
    return;
  }
  constexpr int kFar = 1 << 24;
  for (int top = area.top(); top <= area.bottom(); top += BandedPaintStyle::kBandRows) {
    const int bottom = top + BandedPaintStyle::kBandRows - 1;
    const QRect band(QPoint(-kFar, top == area.top() ? -kFar : top),
                     QPoint(kFar, bottom >= area.bottom() ? kFar : bottom));
    painter->save();
    painter->setClipRect(band, Qt::IntersectClip);
    draw();
    painter->restore();
  }
}

}  // namespace

BandedPaintStyle::BandedPaintStyle(QStyle* base) : QProxyStyle(base) {}

void BandedPaintStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                          const QWidget* widget) const {
  // A scroll bar that fits one band is drawn clipped, once (its long lines then stay on this thread); a taller
  // one whole, as the style replaces and then clears the clip while it draws one.
  if (control != CC_ScrollBar || !option || option->rect.height() > kBandRows) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  DrawInBands(option->rect, painter, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

void BandedPaintStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
  if (element != CE_ToolBar || !option) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  DrawInBands(option->rect, painter, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void UseBandedPaintStyle() {
  QStyle* current = QApplication::style();
  if (!current || dynamic_cast<BandedPaintStyle*>(current)) return;
  QApplication::setStyle(new BandedPaintStyle(QStyleFactory::create(current->name())));
}
