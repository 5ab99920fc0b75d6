/*
 * Draws a check box into a device context through a painter that can be swapped. DrawFrameControl
 * accepts the button type alone, gets the context's painter, lets the installed control painter
 * draw, then reports the rectangle as drawn. The installed painter is one unowned global pointer,
 * which falls back to a static plain one.
 */
#include "platform/frame_control.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

void FrameControlPainter::PaintCheckBox(QPainter* painter, const QRect& rect, uint32_t state) {
  if (!painter || rect.width() <= 1 || rect.height() <= 1) return;
  painter->save();
  // A one-pixel outline covers one column and row more than its rectangle: 13 by 13 becomes 12 by
  // 12 here, so the outline stays inside rect.
  const QRect box = rect.adjusted(0, 0, -1, -1);
  const QColor ink = (state & kFrameThreeState) ? QColor(128, 128, 128) : QColor(0, 0, 0);
  if (!(state & kFrameTransparent) || (state & kFramePushed))
    painter->fillRect(rect, (state & kFramePushed) ? QColor(192, 192, 192) : QColor(255, 255, 255));
  painter->setPen(QPen(ink, 1));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(box);
  if (state & (kFrameChecked | kFrameThreeState)) {
    const double w = box.width(), h = box.height();
    const QPointF tick[3] = {{box.left() + w * 0.2, box.top() + h * 0.5},
                             {box.left() + w * 0.42, box.top() + h * 0.75},
                             {box.left() + w * 0.8, box.top() + h * 0.25}};
    painter->setPen(QPen(ink, std::max(1.0, w / 8)));
    painter->drawPolyline(tick, 3);
  }
  painter->restore();
}

namespace {
FrameControlPainter gHeadless;
FrameControlPainter* gPainter = &gHeadless;
}  // namespace

FrameControlPainter& FrameControls() { return *gPainter; }

FrameControlPainter* SetFrameControlPainter(FrameControlPainter* painter) {
  // The headless painter is reported as null, so handing the result back later restores it.
  FrameControlPainter* previous = gPainter == &gHeadless ? nullptr : gPainter;
  gPainter = painter ? painter : &gHeadless;
  return previous;
}

bool DrawFrameControl(DeviceContext* dc, int left, int top, int right, int bottom, uint32_t type, uint32_t state) {
  if (!dc || type != kFrameControlButton) return false;
  QPainter* painter = PrepareDcPainter(dc, false, false);
  if (!painter) return false;
  const QRect logical(left, top, right - left, bottom - top);
  FrameControls().PaintCheckBox(painter, logical, state);
  ReportDcDrawn(dc, logical);
  return true;
}
