#pragma once
// Frame controls in the look of the application's widget style, for the program to install at start-up.
#include "platform/frame_control.h"

class StyleFrameControls : public FrameControlPainter {
 public:
  void PaintCheckBox(QPainter* painter, const QRect& rect, uint32_t state) override;
};
