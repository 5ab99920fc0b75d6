#pragma once
// A picture object made from an image and its image under a quarter turn about a centre, for display tests
// of transformed pictures.
#include <QImage>

#include "model/geometry_math.h"

struct GObj;

namespace vmrtest {

// Places the image as a picture with its top-left corner at corner on the current sketch; the picture, or
// null when it could not be made.
GObj* PlacePicture(const QImage& image, PointD corner);
// Makes the centre C, the driver d, b = d turned a quarter about C (up the screen) and the picture's image
// under d ↦ b; the image (a transformed picture), or null when any of them could not be made.
GObj* TurnPictureAQuarter(GObj* picture, PointD centre, PointD driver);

}  // namespace vmrtest
