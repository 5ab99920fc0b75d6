#pragma once
// A picture object's image for tests: a new image of one colour registered in the picture table and shown
// by the picture at its pixel size.
#include <QImage>

#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/resource_registry.h"
#include "render/picture_image.h"

namespace vmrtest {

// Shows a w × h image filled with the colour on the picture (its display and pixel sizes set to it); the
// picture holds the only reference.
inline void ShowFilledImage(GObj* picture, int16_t w, int16_t h, QRgb colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  PictureHead* head = PictureHeadOf(picture);
  head->pixelWidth = head->displayWidth = w;
  head->pixelHeight = head->displayHeight = h;
  const uint32_t id = RegisterPictureImage(PictureImageFromImage(1, image), 0);
  ShowPictureImage(picture, id);
  ReleaseSharedResource(id);
}

}  // namespace vmrtest
