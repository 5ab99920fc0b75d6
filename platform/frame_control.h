#pragma once
// Frame controls: the system's look of a control drawn into a device context (a check box inside text). The
// engine draws through DrawFrameControl; the program installs a painter in the look of its widget style at
// start-up. Without one (headless) a plain box is drawn, with a tick when checked.
#include <QRect>
#include <cstdint>

#include "platform/device_context.h"

class QPainter;

// Control types and state flags.
constexpr uint32_t kFrameControlButton = 4;
constexpr uint32_t kFrameCheckBox = 0x0000;    // with kFrameControlButton: a check box
constexpr uint32_t kFrameThreeState = 0x0008;  // a check box in its third state
constexpr uint32_t kFramePushed = 0x0200;
constexpr uint32_t kFrameChecked = 0x0400;
constexpr uint32_t kFrameTransparent = 0x0800;  // the background is left as it is
constexpr uint32_t kFrameHot = 0x1000;

class FrameControlPainter {
 public:
  virtual ~FrameControlPainter() = default;
  // Paints a check box filling rect in the state of the flags.
  virtual void PaintCheckBox(QPainter* painter, const QRect& rect, uint32_t state);
};

// The installed painter (the headless one until the program installs its own).
FrameControlPainter& FrameControls();
// Installs a painter (not owned); nullptr restores the headless one. Returns the previous one.
FrameControlPainter* SetFrameControlPainter(FrameControlPainter* painter);

// Draws a control of a type in a state over left..right-1 by top..bottom-1 of the device context (logical
// coordinates). False for a type other than a check-box button or a null device context.
bool DrawFrameControl(DeviceContext* dc, int left, int top, int right, int bottom, uint32_t type, uint32_t state);
