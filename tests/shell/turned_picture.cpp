/*
 * Builds the pictures that display tests look at: one function places an image on the current
 * sketch, the other constructs a turned point and hands it with its driver to the locus code.
 */
#include "tests/shell/turned_picture.h"

#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "tests/support/fixture_iterations.h"

namespace vmrtest {

GObj* PlacePicture(const QImage& image, PointD corner) {
  if (CreatePictureObject(PictureImageFromImage(1, image), kPictureCornerAtAnchor, corner) != 1) return nullptr;
  // The new picture is picked up from the head of the selection, so an object of another class
  // there yields null.
  GObj* picture = CurrentSketch()->selectionHead;
  return picture && picture->classIndex == ObjClass::kPicture ? picture : nullptr;
}

GObj* TurnPictureAQuarter(GObj* picture, PointD centre, PointD driver) {
  GObj* c = MakeFreePoint(centre.x, centre.y);
  GObj* d = MakeFreePoint(driver.x, driver.y);
  if (!picture || !c || !d) return nullptr;
  ListOffset parents = 0, data = 0;
  ListHeapAppend(&parents, d->handle);
  ListHeapAppend(&parents, c->handle);
  // With y growing downward, sine -1 takes an offset (dx, dy) from c to (dy, -dx): (100, 0)
  // becomes (0, -100). Each double fills two words, eight in all.
  for (double v : {-1.0, 0.0, 90.0, 0.0}) {  // sine, cosine, degrees, unit: a quarter turn up the screen
    uint32_t words[2];
    DoubleToWords(v, words);
    ListHeapAppend(&data, words[0]);
    ListHeapAppend(&data, words[1]);
  }
  GObj* b = NewGObj(kShown, Method::kRotateByStoredAngle, parents, nullptr, data, 1, 0, nullptr);
  if (!b) return nullptr;
  RecomputeGObj(b, nullptr, 0);
  return CreateLocus(picture, 1, b, d, nullptr);
}

}  // namespace vmrtest
