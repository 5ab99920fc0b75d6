#include "shell/app/banded_paint_style.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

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

// Draws a tall scroll bar band by band into the rows of the image the painter draws on, each band an image of
// its own over those rows, so that the image's edges bound all a band draws (the style's own clips included).
// The area painted stays as it is: the painter's system clip becomes each band's. Only for an unclipped painter
// that draws on an image, moved by whole pixels; otherwise false, having drawn nothing.
template <class Draw>
bool DrawInImageBands(const QRect& area, QPainter* painter, const Draw& draw) {
  if (!painter || !painter->isActive() || painter->hasClipping() || area.isEmpty()) return false;
  QPaintEngine* engine = painter->paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
      engine->paintDevice()->devType() != QInternal::Image)
    return false;
  auto* image = static_cast<QImage*>(engine->paintDevice());
  if (image->isNull() || image->depth() < 8 || image->format() == QImage::Format_Indexed8) return false;
  const QTransform toDevice = painter->deviceTransform();
  if (toDevice.type() > QTransform::TxTranslate || toDevice.dx() != std::floor(toDevice.dx()) ||
      toDevice.dy() != std::floor(toDevice.dy()))
    return false;
  const QRegion systemClip = engine->systemClip();
  QRect rows = toDevice.mapRect(area) & image->rect();
  if (!systemClip.isEmpty()) rows &= systemClip.boundingRect();
  if (rows.isEmpty()) return false;
  // The image's memory is written in place: read without detaching, it is the memory the painter draws on.
  uchar* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  for (int top = rows.top(); top <= rows.bottom(); top += BandedPaintStyle::kBandRows) {
    // The first band reaches to the image's top and the last to its bottom, as the control is drawn unbanded;
    // the control's own rows in a band are at most a band's.
    const int bottom = top + BandedPaintStyle::kBandRows - 1;
    const int from = top == rows.top() ? 0 : top;
    const int to = bottom >= rows.bottom() ? image->height() - 1 : bottom;
    QImage band(bits + qsizetype(from) * stride, image->width(), to - from + 1, stride, image->format());
    band.setDevicePixelRatio(image->devicePixelRatio());
    if (!systemClip.isEmpty()) {
      // A band the painted area misses is left out (an empty system clip would clip nothing).
      const QRegion clip = systemClip.translated(0, -from) & band.rect();
      if (clip.isEmpty()) continue;
      band.paintEngine()->setSystemClip(clip);
    }
    QPainter part(&band);
    part.setTransform(toDevice * QTransform::fromTranslate(0, -from));
    part.setRenderHints(painter->renderHints());
    part.setPen(painter->pen());
    part.setBrush(painter->brush());
    part.setBrushOrigin(painter->brushOrigin());
    part.setBackground(painter->background());
    part.setBackgroundMode(painter->backgroundMode());
    part.setFont(painter->font());
    part.setLayoutDirection(painter->layoutDirection());
    part.setOpacity(painter->opacity());
    part.setCompositionMode(painter->compositionMode());
    draw(&part);
  }
  return true;
}

}  // namespace

BandedPaintStyle::BandedPaintStyle(QStyle* base) : QProxyStyle(base) {}

void BandedPaintStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                          const QWidget* widget) const {
  if (control != CC_ScrollBar || !option) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // A scroll bar that fits one band is drawn clipped, once (its long lines then stay on this thread). A taller
  // one is drawn in bands of the image's rows where it can be: the style replaces and then clears the clip while
  // it draws one, so clipping alone would not keep its drawing in a band.
  if (option->rect.height() > kBandRows) {
    if (!DrawInImageBands(option->rect, painter,
                          [&](QPainter* part) { QProxyStyle::drawComplexControl(control, option, part, widget); }))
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
