#pragma once
// Action buttons, pictures and tables for tests of their drawing and picking: while a FixtureBoxes lives,
// their classes have object sizes that cover the heads their kinds start with and the box renderers as
// Draw and DrawSelected (buttons and tables are hit within their bounds, as their rows say). The rows come
// back when it ends.
#include <cstdint>

#include "model/class_table.h"
#include "model/methods.h"
#include "model/rect16.h"
#include "platform/device_context.h"
#include "tests/support/scoped_tables.h"

struct GObj;

namespace vmrtest {

class FixtureBoxes {
 public:
  FixtureBoxes();

 private:
  ScopedClassRows rows_{ObjClass::kButton, ObjClass::kPicture, ObjClass::kTable};
};

// New objects at the end of the current sketch's object list, defined, shown and selectable.
// An idle hide button over the rectangle, in the colour, whose face (the part a press presses) starts right
// of its strip.
GObj* MakeFixtureButton(const Rect16& bounds, Colorref colour, ConstraintIndex method = Method::kActionButton);
// A picture of an image of width × height pixels without an image, its frame scaling the image to the
// rectangle; its bounds are the rectangle grown by 4 pixels.
GObj* MakeFixturePicture(ConstraintIndex method, double left, double top, double right, double bottom,
                         int16_t width = 40, int16_t height = 20);
GObj* MakeFixtureTable(const Rect16& bounds);

}  // namespace vmrtest
