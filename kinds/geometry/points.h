#pragma once
// Points (class ObjClass::kPoint): their geometry, constructions, class operations, the setting of a point's
// position from outside (dragging, undo, animation) with the re-binding of points that keep their
// position in their data, the duplicate test of intersections, and the snapshot records of point copies.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "render/snapshot_kinds.h"

// The class part of a point.
struct PointGeometry {
  PointD position;
};
static_assert(offsetof(PointGeometry, position) == offsetof(PointHead, position),
              "the renderers read the point head at the start of the class part");
constexpr uint32_t kPointObjectSize = sizeof(GObj) + sizeof(PointGeometry);

inline PointGeometry& PointGeometryOf(GObj* point) { return *static_cast<PointGeometry*>(ClassPartOf(point)); }
inline const PointGeometry& PointGeometryOf(const GObj* point) {
  return *static_cast<const PointGeometry*>(ClassPartOf(point));
}
// Bounds of a defined point: the rounded position in all four places.
void RefreshPointBounds(GObj* point);
// The first crossing of a straight object's ray with a polygon's boundary; false when there is none.
bool FirstPerimeterCrossing(const GObj* straight, const GObj* polygon, PointD* point);

// Sets the position and defined flag of a point from outside. A point on a path is undefined while its path
// is; otherwise its stored parameter becomes the stored form of parameter, or, without one, that of the
// path point nearest the position (which then moves there). Other points that keep their position in their
// data are re-bound. With relabel a shown label is placed again.
void SetPointPosition(GObj* point, double x, double y, int defined, const double* parameter, int relabel);
// Derives the data of a point that keeps its position in its data (kConstraintPointKeepsPosition) again
// from its position: a point on a path goes to the nearest point of its path; a unit point keeps its
// distance from its origin, at least 0.1. A point whose first parent is undefined becomes undefined.
void RebindPoint(GObj* point);
// Whether a point is the intersection a new construction of the method would make on the two parents
// (duplicate detection of intersections).
int MatchesIntersection(ConstraintIndex method, GObj* second, GObj* candidate, GObj* first);
// The point an intersection construction (two straight objects, a straight object and a circle or arc, two
// circles or arcs, either crossing) computes on the two parents in its parent order; false when it is
// undefined there.
bool IntersectionPointOf(ConstraintIndex method, const GObj* first, const GObj* second, PointD* point);
// The one point that the shown segments, lines and rays through a free point lead to; null when there are
// none or several.
GObj* FindSoleNeighbourPoint(const GObj* point);

// What InstallGeometricKinds installs for points.
GObjClass PointClassOps();
std::span<const MethodOps> PointMethodOps();
SnapshotKind PointSnapshotOps();
