/*
 * Registers the real box renderers for buttons, pictures and tables and builds objects of those
 * classes with their heads filled in by hand. The makers set the geometry directly instead of
 * running a compute step, then append the object to the object list. A FixtureBoxes should be
 * alive before a button or picture is made, since its rows give the object sizes that leave room
 * for the heads.
 */
#include "tests/support/fixture_boxes.h"

#include <cmath>

#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "render/box_renderers.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

FixtureBoxes::FixtureBoxes() {
  GObjClass ops{};
  ops.ObjectSize = sizeof(GObj) + sizeof(ButtonHead);
  ops.Draw = DrawActionButtonObject;
  ops.DrawSelected = DrawActionButtonObjectSelected;
  RegisterGObjClass(ObjClass::kButton, ops);
  ops.ObjectSize = sizeof(GObj) + sizeof(PictureHead);
  ops.Draw = DrawPictureObject;
  ops.DrawSelected = DrawPictureObjectSelected;
  RegisterGObjClass(ObjClass::kPicture, ops);
  // The same ops record serves all three classes, so the size is cleared here; otherwise the table
  // row would be given the picture's size.
  ops.ObjectSize = 0;
  ops.Draw = DrawTableObject;
  ops.DrawSelected = DrawTableObjectSelected;
  RegisterGObjClass(ObjClass::kTable, ops);
}

GObj* MakeFixtureButton(const Rect16& bounds, Colorref colour, ConstraintIndex method) {
  GObj* button = FixtureSketch::Make(ObjClass::kButton, method, Genus::kActionButton);
  if (!button) return nullptr;
  button->bounds = button->visibleBounds = bounds;
  button->colour = colour;
  button->selectable = 1;
  ButtonHead* head = ButtonHeadOf(button);
  head->x = bounds.left;
  head->y = bounds.top;
  // The strip is 5 pixels and two 1-pixel edges wide; the face fills the rest below the top edge.
  head->textLeft = 7;
  head->textTop = 1;
  // For bounds from 10 to 60 the face is 60 - 10 - 7 = 43 pixels wide and starts 7 pixels in, so
  // it ends at the right bound.
  head->innerWidth = static_cast<int16_t>(bounds.right - bounds.left - 7);
  head->innerHeight = static_cast<int16_t>(bounds.bottom - bounds.top - 1);
  InsertIntoObjectList(button, kGObjUnlinked);
  return button;
}

GObj* MakeFixturePicture(ConstraintIndex method, double left, double top, double right, double bottom, int16_t width,
                         int16_t height) {
  GObj* picture = FixtureSketch::Make(ObjClass::kPicture, method, Genus::kPicture);
  if (!picture) return nullptr;
  picture->selectable = 1;
  PictureHead* head = PictureHeadOf(picture);
  // Maps image pixels to the sketch. With left 100, right 180 and a width of 40 the scale is 2, so
  // pixel column 40 lands on 2 * 40 + 100 = 180. Width and height must not be zero.
  head->frame = {(right - left) / width, 0, left, 0, (bottom - top) / height, top};
  head->pixelWidth = head->displayWidth = width;
  head->pixelHeight = head->displayHeight = height;
  const double corners[8] = {0, 0, double(width), 0, double(width), double(height), 0, double(height)};
  // The corners go round the image from the top left to the bottom left. They are derived from the
  // frame, so the frame has to be set first.
  ApplyAffineToPoints(&head->frame, corners, &head->corners[0].x, 4);
  head->activeHandle = kNoPictureHandle;
  picture->bounds = picture->visibleBounds = {ToSketchCoord(left - 4), ToSketchCoord(top - 4), ToSketchCoord(right + 4),
                                              ToSketchCoord(bottom + 4)};
  InsertIntoObjectList(picture, kGObjUnlinked);
  return picture;
}

GObj* MakeFixtureTable(const Rect16& bounds) {
  GObj* table = FixtureSketch::Make(ObjClass::kTable, Method::kTable, Genus::kTable);
  if (!table) return nullptr;
  table->bounds = table->visibleBounds = bounds;
  table->selectable = 1;
  InsertIntoObjectList(table, kGObjUnlinked);
  return table;
}

}  // namespace vmrtest
