/*
 * Finds the picture a command acts on, through a filtered pick at a point or from a selection of
 * exactly one object.
 */
#include "interact/tools/picture_picking.h"

#include "interact/tools/picking.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

int PointOrPicture(GObj* object, const PickArguments*, uint32_t) {
  return object->classIndex == ObjClass::kPoint || PictureServices().FindSourcePicture(object) ? 1 : 0;
}

}  // namespace

int FindPictureAt(const uint32_t* point, GObj** object, GObj** picture) {
  *object = nullptr;
  *picture = nullptr;
  GObj* found = nullptr;
  if (point) {
    const PickFilter filter{PointOrPicture, nullptr, 0, Genus::kNone};
    found = PickObjectAt(*point, nullptr, 1, nullptr, &filter);
    // Points pass the filter only to be refused here, so a point picked in front of a picture
    // blocks it.
    if (found && found->classIndex == ObjClass::kPoint) found = nullptr;
  } else if (const Sketch* sketch = CurrentSketch()) {
    GObj* head = sketch->selectionHead;
    // A null nextSelected on the head means that nothing else is selected.
    if (head && head != kGObjUnlinked && !head->nextSelected) found = head;
  }
  GObj* source = found ? PictureServices().FindSourcePicture(found) : nullptr;
  if (!source) return 0;
  *object = found;
  *picture = source;
  return 1;
}
