/*
 * Draws check boxes by translating frame state bits into a Qt style option and letting the
 * application's style paint the indicator. Without a painter or style, the base class handles the
 * call.
 */
#include "platform/ui/style_frame_controls.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

void StyleFrameControls::PaintCheckBox(QPainter* painter, const QRect& rect, uint32_t state) {
  QStyle* style = QApplication::style();
  if (!painter || !style) {
    FrameControlPainter::PaintCheckBox(painter, rect, state);
    return;
  }
  QStyleOptionButton option;
  option.rect = rect;
  option.state = QStyle::State_Enabled;
  // The third state takes precedence, so the checked bit is ignored when both are set.
  if (state & kFrameThreeState) {
    option.state |= QStyle::State_NoChange;
  } else {
    option.state |= (state & kFrameChecked) ? QStyle::State_On : QStyle::State_Off;
  }
  if (state & kFrameHot) option.state |= QStyle::State_MouseOver;
  if (state & kFramePushed) option.state |= QStyle::State_Sunken;
  painter->save();
  if (!(state & kFrameTransparent)) painter->fillRect(rect, option.palette.base());
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, nullptr);
  painter->restore();
}
