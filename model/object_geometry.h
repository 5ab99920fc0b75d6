#pragma once
// Geometry questions asked of sketch objects: whether a screen point picks an object, and the straight line
// of an object that has one.
#include "model/class_part_heads.h"
#include "model/genus_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/rect16.h"

struct GObj;

// 1 when the screen point picks the object: it must be defined and shown, its bounds must overlap the square
// of half-size pick radius + the largest stroke extent around the point, and its class's hit test must accept the
// point. A class without a hit test is never picked.
int HitTestGObj(Point16 point, const GObj* object);

// The line of a straight object or an axis with its kind (the genus's principal genus: kLineKind, kRayKind,
// kSegmentKind or kAxisKind), or of a degenerate arc as the segment between its two points (kind
// kSegmentKind, *isChord 1). 0 for every other object; the outputs are then left alone. Outputs may be null.
int GetStraightLine(const GObj* object, LineRecord* line, int* kind, int* isChord);
// The line record of a straight object or an axis whose kind is a straight kind, read in place; null for every
// other object (arcs included, whose chord GetStraightLine makes).
// Inline: a midpoint or a point on a straight object reads it at every recompute.
inline const LineRecord* StraightLineRecord(const GObj* object) {
  if (object->classIndex != ObjClass::kStraight && object->classIndex != ObjClass::kAxis) return nullptr;
  if (IsCompoundGenus(object->genus) || !IsGenusInTable(object->genus)) return nullptr;
  const uint32_t kind = ToU32(GenusTable[ToU32(object->genus)].Alternative);
  return kind == kLineKind || kind == kRayKind || kind == kSegmentKind || kind == kAxisKind ? LineRecordOf(object)
                                                                                            : nullptr;
}
