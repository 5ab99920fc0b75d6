/*
 * Moves the settings of an angle marker or a tick mark between the object and the fields of its
 * property page, and decides which fields show. The template starts with only the strokes list
 * visible; loading fills in the values and reveals the fields that suit the object, while storing
 * clamps the fields, compares them with the object and writes only when something differs. The
 * exchange function picks one of the two by direction. A separate check, run on the page's own
 * fields, keeps the arrow direction enabled only while the tick style is not 0.
 */
#include "kinds/geometry/marker_property_page.h"

#include <algorithm>

#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/tick_marks.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/selection.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;
// The undo value of a changed tick mark.
constexpr uint16_t kTickMarkChanged = 1;

bool IsAngleMarker(const GObj* object) { return object->classIndex == ObjClass::kAngleMarker; }

uint32_t DirectionFlags(int32_t style) { return style != 0 ? kShownEnabled : kFieldVisible; }

void MarkerTemplate(FieldDescriptor* fields) {
  using namespace MarkerPageField;
  // Flags of 0 keep a field hidden until LoadMarker gives it flags, so an angle marker does not
  // show the tick fields and a tick mark does not show the angle fields.
  fields[kAngleKind] = {kFieldRadioGroup, 0, {}, 3, 0};
  fields[kStrokes] = {kFieldListIndex, kShownEnabled, {}, kMaxMarkerArcs - 1, 0};
  fields[kShowDirection] = {kFieldCheckBox, 0, {}, 1, 0};
  fields[kTickStyle] = {kFieldRadioGroup, 0, {}, kMaxTickStyle, 0};
  fields[kTickDirection] = {kFieldRadioGroup, 0, {}, 1, 0};
}

void LoadMarker(FieldDescriptor* fields, GObj* object) {
  using namespace MarkerPageField;
  if (IsAngleMarker(object)) {
    const AngleMarkerGeometry& g = AngleMarkerOf(object);
    // The choice is the distance of the object's method from kSimpleAngleMarker, which relies on
    // the four angle marker methods having consecutive indices. StoreMarker adds the same base
    // back, so the two must change together.
    fields[kAngleKind].value.integer =
        std::clamp(int32_t(ToU32(object->constraintIndex)) - int32_t(ToU32(Method::kSimpleAngleMarker)), 0, 3);
    fields[kAngleKind].flags = kShownEnabled;
    // The list index counts from 0 and the arcs from 1, so one arc selects index 0; StoreMarker
    // adds the 1 again.
    fields[kStrokes].value.integer = std::clamp(g.arcCount - 1, 0, kMaxMarkerArcs - 1);
    fields[kShowDirection].value.integer = (g.tickFlags & kMarkerTickFlag) ? 1 : 0;
    fields[kShowDirection].flags = kShownEnabled;
    return;
  }
  const TickMarkData data = TickMarkDataOf(object);
  fields[kStrokes].value.integer = std::clamp(data.tickCount - 1, 0, kMaxTickCount - 1);
  fields[kTickStyle].value.integer = std::clamp(data.style, 0, kMaxTickStyle);
  fields[kTickStyle].flags = kShownEnabled;
  // Forward Arrow, the first button, stands for a reversed tick mark.
  fields[kTickDirection].value.integer = data.reversed ? 0 : 1;
  fields[kTickDirection].flags = DirectionFlags(data.style);
}

void StoreMarker(const FieldDescriptor* fields, GObj* object) {
  using namespace MarkerPageField;
  const int32_t strokes = std::clamp(fields[kStrokes].value.integer, 0, kMaxMarkerArcs - 1) + 1;
  bool changed = false;
  if (IsAngleMarker(object)) {
    AngleMarkerGeometry& g = AngleMarkerOf(object);
    const ConstraintIndex method{ToU32(Method::kSimpleAngleMarker) +
                                 uint32_t(std::clamp(fields[kAngleKind].value.integer, 0, 3))};
    const int32_t tick = fields[kShowDirection].value.integer ? kMarkerTickFlag : 0;
    const bool looks = strokes != g.arcCount || tick != (g.tickFlags & kMarkerTickFlag);
    if (method != object->constraintIndex || looks) {
      InvalidateObject(object);
      object->constraintIndex = method;
      g.arcCount = strokes;
      // Only the direction bit is replaced; the other bits of tickFlags keep their values.
      g.tickFlags = (g.tickFlags & ~kMarkerTickFlag) | tick;
      changed = true;
    }
    // New angle markers take the strokes and the direction (not the angle they mark).
    if (looks) SetMarkerDefaults(strokes, tick);
  } else {
    TickMarkData data = TickMarkDataOf(object);
    const TickMarkData before = data;
    data.tickCount = strokes;
    data.style = std::clamp(fields[kTickStyle].value.integer, 0, kMaxTickStyle);
    // The direction counts only while its field is enabled. With style 0 it is disabled, so the
    // tick mark keeps the direction it had before.
    if (fields[kTickDirection].flags & kFieldEnabled) data.reversed = fields[kTickDirection].value.integer ? 0 : 1;
    changed = data.tickCount != before.tickCount || data.style != before.style || data.reversed != before.reversed;
    // Inside a tool definition the values go straight into the object, without an undo record or a
    // recompute; elsewhere RecordTickMarkUndo receives them.
    if (changed && InToolDefinition()) {
      TickMarkHead& head = TickMarkOf(object);
      head.tickCount = data.tickCount;
      head.style = data.style;
      head.reversed = data.reversed;
    } else if (changed) {
      RecordTickMarkUndo(object, &data, kTickMarkChanged, 1);
    }
  }
  if (changed && !InToolDefinition()) RecomputeDependents(object);
}

void MarkerExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  FieldDescriptor* fields = records->pages[PropertyPage::kMarker];
  if (direction == PageExchange::kLoad) {
    LoadMarker(fields, object);
  } else if (direction == PageExchange::kStore) {
    StoreMarker(fields, object);
  }
}

}  // namespace

// Returns 1 only when the enabled state really flips: going from style 0 to 1 enables the
// direction and asks for a reload, while going from 1 to 2 leaves the flags equal and returns 0.
int ApplyMarkerPageLive(PropertyPageRecords* records, GObj* object) {
  FieldDescriptor* fields = records->pages[PropertyPage::kMarker];
  if (!fields || !object || !GenusIsA(object->genus, Genus::kTickMark)) return 0;
  FieldDescriptor& direction = fields[MarkerPageField::kTickDirection];
  const uint32_t flags = DirectionFlags(fields[MarkerPageField::kTickStyle].value.integer);
  if (direction.flags == flags) return 0;
  direction.flags = flags;
  return 1;
}

PropertyPageRow MarkerPageRow() { return {MarkerPageField::kCount, MarkerExchange, MarkerTemplate, 4}; }
