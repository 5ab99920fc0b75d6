#pragma once
// A drawing port over an image for the formatted text of a dialog window: the window's font selected, the
// text context plain and black at script level 0 in that font's face at its size (character height less
// internal leading), which the window may change before it takes a context.
#include <QFont>

#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_layout.h"

class QImage;

class MfsTextPort {
 public:
  MfsTextPort(QImage* image, const QFont& font);
  ~MfsTextPort();
  MfsTextPort(const MfsTextPort&) = delete;
  MfsTextPort& operator=(const MfsTextPort&) = delete;

  bool ready() const { return dc_ != nullptr; }
  DeviceContext* dc() const { return dc_; }
  DrawPort* port() { return &port_; }
  // The style the contexts start from.
  TextStyle& style() { return text_.Style; }
  // A context with the pen at (x, y).
  MfsDrawContext Context(int x, int y) { return MakeMfsDrawContext(&port_, &text_.Style, x, y); }

 private:
  DeviceContext* dc_;
  GdiHandle font_ = 0;
  GdiHandle previousFont_ = 0;
  DrawPort port_{};
  TextDrawContext text_{};
};
