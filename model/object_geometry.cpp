/*
 * Answers two geometry questions about one object: whether a screen point picks it, and which
 * straight line it carries. Picking goes from cheap to costly, with state, then bounds, then the
 * class's own hit test; the line is copied from a stored record or built from a degenerate arc.
 */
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

// Keeps the sum inside 16 bits, where a plain cast would wrap: 32760 + 10 gives 32767, not -32766.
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
  if (object->classIndex == ObjClass::kStraight || object->classIndex == ObjClass::kAxis) {
    if (IsCompoundGenus(object->genus) || !IsGenusInTable(object->genus)) return 0;
    const auto foundKind = ToU32(GenusTable[ToU32(object->genus)].Alternative);
    if (!IsStraightKind(foundKind)) return 0;
    if (line) *line = *LineRecordOf(object);
    if (kind) *kind = static_cast<int>(foundKind);
    if (isChord) *isChord = 0;
    return 1;
  }
  if (object->classIndex != ObjClass::kArc) return 0;
  const ArcHead& arc = *ArcHeadOf(object);
  // With orientation 0 the radius and startAngle fields hold the second point's coordinates, so
  // they are passed to MakeLine as a point. Any other orientation has no chord.
  if (arc.orientation != 0) return 0;
  LineRecord found{};
  MakeLine(arc.centre, {arc.radius, arc.startAngle}, &found);
  // A vertical chord keeps the infinite slope of a vertical straight object.
  if (found.dx == 0) found.slope = std::copysign(HUGE_VAL, found.dy);
  if (line) *line = found;
  if (kind) *kind = kSegmentKind;
  if (isChord) *isChord = 1;
  return 1;
}
