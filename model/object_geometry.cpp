#include "model/object_geometry.h"

#include <algorithm>
#include <cmath>

#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/service_ops.h"

namespace {

int16_t Clamped(int v) { return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

bool IsStraightKind(uint32_t kind) {
  return kind == kLineKind || kind == kRayKind || kind == kSegmentKind || kind == kAxisKind;
}

}  // namespace

int HitTestGObj(Point16 point, const GObj* object) {
  if (!IsShownObject(object)) return 0;
  int reach = LivePreferences().selectionMagnetism + RenderServices().LargestStrokeExtent();
  Rect16 square = {Clamped(point.x - reach), Clamped(point.y - reach), Clamped(point.x + reach),
                   Clamped(point.y + reach)};
  if (!RectsOverlap(object->bounds, square)) return 0;
  HitTestOp hitTest = GObjClassOf(object->classIndex).HitTest;
  return hitTest && hitTest(point.x, point.y, object) ? 1 : 0;
}

int GetStraightLine(const GObj* object, LineRecord* line, int* kind, int* isChord) {
  LineRecord found{};
  int foundKind;
  int chord = 0;
  if (object->classIndex == ObjClass::kStraight || object->classIndex == ObjClass::kAxis) {
    if (IsCompoundGenus(object->genus) || !IsGenusInTable(object->genus)) return 0;
    foundKind = static_cast<int>(ToU32(GenusTable[ToU32(object->genus)].Alternative));
    if (!IsStraightKind(static_cast<uint32_t>(foundKind))) return 0;
    found = *LineRecordOf(object);
  } else if (object->classIndex == ObjClass::kArc) {
    const ArcHead& arc = *ArcHeadOf(object);
    if (arc.orientation != 0) return 0;
    MakeLine(arc.centre, {arc.radius, arc.startAngle}, &found);
    // A vertical chord keeps the infinite slope of a vertical straight object.
    if (found.dx == 0) found.slope = std::copysign(HUGE_VAL, found.dy);
    foundKind = kSegmentKind;
    chord = 1;
  } else {
    return 0;
  }
  if (line) *line = found;
  if (kind) *kind = foundKind;
  if (isChord) *isChord = chord;
  return 1;
}
