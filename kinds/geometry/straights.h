#pragma once
// Straight objects (class ObjClass::kStraight): segments, rays and lines and the perpendicular, parallel and
// bisector constructions; their line record and drawn extent, class operations, the straight path
// operations (path kinds segment, ray and line, and the line operations axes share) and the snapshot
// records of straight copies.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "kinds/geometry/path_interface.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "render/snapshot_kinds.h"

// The class part of a straight object: the line record first (model/class_part_heads.h), then the ends of
// the drawn extent.
struct StraightGeometry {
  LineRecord line;
  Point16 screenStart;
  Point16 screenEnd;
};
static_assert(offsetof(StraightGeometry, line) == 0, "other code reads the line record at the start of the class part");
constexpr uint32_t kStraightObjectSize = sizeof(GObj) + sizeof(StraightGeometry);

inline StraightGeometry& StraightGeometryOf(GObj* object) {
  return *static_cast<StraightGeometry*>(ClassPartOf(object));
}
inline const StraightGeometry& StraightGeometryOf(const GObj* object) {
  return *static_cast<const StraightGeometry*>(ClassPartOf(object));
}

// The straight kind of an object: its genus's principal genus (Genus::kLine, kRay, kSegment or kAxis).
GenusIndex StraightKindOf(const GObj* object);
// After every compute, read and mapping: dx, dy and the slope from the ends (coinciding ends make the
// object undefined), the drawn extent by the kind, the bounds and the visible bounds.
void UpdateLineRecord(GObj* object);

// The parameters of a ray or line that lie in the rectangle; false when none.
bool VisibleParameterRange(const LineRecord& line, const Rect16& rect, double* low, double* high);

// What InstallGeometricKinds installs for straight objects.
GObjClass StraightClassOps();
std::span<const MethodOps> StraightMethodOps();
// The records of path kinds segment, ray and line, and the line operations of axes.
PathInterfaceRecord StraightPathInterface(uint32_t pathKind);
SnapshotKind StraightSnapshotOps();
