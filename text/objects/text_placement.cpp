/*
 * Finds a free top-left corner for a new text-like object. PlaceNewTextObject first looks for a
 * shown, defined object of the same placement kind to stand under, and FitBox walks the assumed
 * box from there past whatever covers it, column by column. When that walk fails, a second one
 * starts near the window's corner. The window rectangle is read only after SyncSketchWindowRect
 * has run.
 */
#include "text/objects/text_placement.h"

#include <algorithm>

#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "render/view_paint.h"

namespace {

constexpr uint32_t kPlacedByConstruction = 3;
// Each overlap moves the box down or right; a crowded window gives up after this many moves.
constexpr int kMaxPlacementSteps = 10000;

// Boxes that merely touch do not overlap: one ending at right 60 and one starting at left 60 can
// stand side by side.
bool Overlaps(const Rect16& a, const Rect16& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Shown(const GObj* object) { return object->hiddenState == kShown; }

// Moves the box at *point until it fits in the window without covering a shown object; false when it would
// pass the window's right edge.
bool FitBox(const Sketch& sketch, const Rect16& window, const TextPlacementRecord& record, Point16* point) {
  // A window 500 wide gives columns 100 apart. One narrower than 5 gives a step of 0, which the
  // loop below turns into a failure, since x could not advance.
  const int32_t step = (int32_t{window.right} - window.left) / 5;
  int32_t x = point->x, y = point->y;
  for (int i = 0; i < kMaxPlacementSteps; ++i) {
    while (y + record.height > window.bottom) {
      if (step <= 0) return false;
      x += step;
      y = window.top + record.y;
    }
    if (x + record.width > window.right) return false;
    const Rect16 box{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + record.width),
                     static_cast<int16_t>(y + record.height)};
    // One blocker is enough to force a move; the moved box is then tested against the whole list
    // again, because it may now cover an object passed earlier.
    const GObj* blocking = nullptr;
    for (const GObj* object = sketch.firstObject; object && !blocking; object = object->next) {
      if (!Shown(object) || GObjClassOf(object->classIndex).PlacementKind == kPlacedByConstruction) continue;
      if (Overlaps(box, object->bounds)) blocking = object;
    }
    if (!blocking) {
      *point = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      return true;
    }
    // x never goes back left. With a gap of 1, a box at x 10 blocked by bounds with left 30 and
    // bottom 80 moves to (30, 81).
    x = std::max<int32_t>(x, blocking->bounds.left);
    y = int32_t{blocking->bounds.bottom} + record.gap;
  }
  return false;
}

}  // namespace

TextPlacementRecord TextPlacementOf(uint32_t placementKind) {
  if (placementKind == 1) return {10, 5, 3, 50, 15};
  return {10, 5, 1, 60, 15};
}

Point16 PlaceNewTextObject(uint32_t classIndex) {
  const uint32_t kind = GObjClassOf(classIndex).PlacementKind;
  const TextPlacementRecord record = TextPlacementOf(kind);
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->hostView) return {record.x, record.y};
  SyncSketchWindowRect(sketch);
  const Rect16 window = sketch->windowRect;
  for (const GObj* object = sketch->firstObject; object; object = object->next) {
    if (GObjClassOf(object->classIndex).PlacementKind != kind || !Shown(object) || !object->defined ||
        !Overlaps(object->bounds, window) || object->constraintIndex == Method::kTextOnPoint)
      continue;
    Point16 proposal{object->bounds.left,
                     static_cast<int16_t>(std::min<int32_t>(object->bounds.bottom + record.gap, 32767))};
    if (FitBox(*sketch, window, record, &proposal)) return proposal;
    // Only the first matching object is tried; if no place follows from it, the search restarts
    // from the window's corner.
    break;
  }
  const Point16 start{static_cast<int16_t>(window.left + record.x), static_cast<int16_t>(window.top + record.y)};
  Point16 place = start;
  return FitBox(*sketch, window, record, &place) ? place : start;
}
