/*
 * Sets up the device context, font and drawing port in that order and releases them in reverse,
 * deselecting the font before deleting it.
 */
#include "dialogs/controls/mfs_text_port.h"

#include <QImage>

MfsTextPort::MfsTextPort(QImage* image, const QFont& font) : dc_(CreateDeviceContext(image)) {
  font_ = CreateFontObject(font);
  if (dc_ && font_) previousFont_ = SelectObject(dc_, font_);
  InitPortForTextStyle(&port_, nullptr, &text_, dc_, 0);
}

MfsTextPort::~MfsTextPort() {
  FreeGraphicsHolder(&port_);
  if (dc_ && previousFont_) SelectObject(dc_, previousFont_);
  DeleteObject(font_);
  DeleteDeviceContext(dc_);
}
