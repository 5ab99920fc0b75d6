#pragma once
// Picking: which object of the current sketch lies under the pointer, and on what part of it. The drawing
// layers are walked from the top (layer 11) down, each from the object below its pick start (the sketch's
// last-selected object of the layer, else the layer's ring head; the buttons' layer always from its head), so
// that repeated picks step through objects stacked in one layer. Near the crossing of two paths a pick also
// works out which intersection construction a click would make, and where.
#include <cstdint>

#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/rect16.h"

struct GObj;

// Bits of the hit-flags byte a pick reports.
enum PickHitFlag : uint8_t {
  kPickOnPath = 0x01,          // on a path object: a point could be placed on it
  kPickAtIntersection = 0x02,  // at a crossing of this path with another near the pointer
  kPickOnButton = 0x04,        // on an action button
  kPickOnLabel = 0x08,         // on a shown label, no object body hit
  kPickOnEndHandle = 0x10,     // on an end-point handle of a plot or locus
  kPickOnAxisUnit = 0x20,      // on an axis at a unit point position, no object body hit
};

// Packed sketch points: x in the low 16 bits, y in the high 16 bits, both signed.
inline Point16 UnpackPoint(uint32_t packed) {
  return {static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
}
inline uint32_t PackPoint(int16_t x, int16_t y) {
  return static_cast<uint32_t>(static_cast<uint16_t>(x)) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}

// What a pick was asked, handed to the filter callbacks.
struct PickArguments {
  uint32_t point;  // packed
  GObj** selectedOut;
  int ignoreSelectability;
  uint8_t* hitFlagsOut;
};

// A caller's restriction of a pick. The genus test (Genus::kNone for any) and the pre-filter run before the
// bounds test, the post-filter after the class hit test; a callback answers non-zero to accept.
struct PickFilter {
  int (*preFilter)(GObj* object, const PickArguments* arguments, uint32_t userData);
  int (*postFilter)(GObj* object, const PickArguments* arguments, uint32_t userData);
  uint32_t userData;
  GenusIndex genus;
};

// The object under the packed point, or null. With selected, the first selected object that passes the
// same tests (the result included) comes back there; with hitFlags the result's PickHitFlag bits, and a
// shown label or an axis unit position is found where no object body is.
GObj* PickObjectAt(uint32_t point, GObj** selected, int ignoreSelectability, uint8_t* hitFlags,
                   const PickFilter* filter);
// The first object (layers 11 to 1, each from its pick start) that is defined, shown and whose shown label
// contains the point; null otherwise.
GObj* PickLabelAt(uint32_t point);

// The last intersection a pick snapped to: its two objects in construction order, the intersection
// construction (Method::kStraightIntersection, the first or second straight-curve or curve-curve
// intersection) and its point.
struct SnappedIntersection {
  GObj* first;
  GObj* second;
  ConstraintIndex constraint;
  PointD point;
};
PointD GetSnappedIntersection(GObj** first, GObj** second, ConstraintIndex* constraint);
const SnappedIntersection& LastSnappedIntersection();

// Whether another path object under the point crosses the path within the snap tolerance; the crossing is
// recorded.
bool PickIntersectionNear(const Rect16& rect, uint32_t point, GObj* path);
// Whether an intersection of a and b lies within the snap tolerance of the point; the nearer one is recorded.
bool SnapIntersection(GObj* a, GObj* b, uint32_t point);
// Whether the point, rounded to whole pixels, lies within the pick tolerance + 3 pixels of the packed point
// on both axes.
bool IsWithinSnapTolerance(PointD point, uint32_t packed);
// Whether the point lies on the outline of an area (a polygon's edges, an interior's circle, a sector's
// boundary): the nearest point of its path lies within the stroke's hit tolerance.
bool IsOnOutline(const GObj* object, Point16 p);
// The pick radius: the stroke margin plus the pick tolerance preference.
int PickRadius();
