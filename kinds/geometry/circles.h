#pragma once
// Circles (class ObjClass::kCircle) and circle interiors (ObjClass::kCircleInterior): their geometry, the
// constructions by centre and point, by centre and radius, and the interior of a circle, the class
// operations, the circle path operations (path kind circle) and the snapshot records of circle copies.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "kinds/geometry/path_interface.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "render/snapshot_kinds.h"

// The class part of circles and interiors alike.
struct CircleGeometry {
  PointD centre;
  double radius;  // never negative after a compute or mapping
  Point16 screenCentre;
  int16_t screenRadius;
};
static_assert(offsetof(CircleGeometry, centre) == offsetof(CircleHead, centre) &&
                  offsetof(CircleGeometry, radius) == offsetof(CircleHead, radius),
              "the renderers read the circle head at the start of the class part");
constexpr uint32_t kCircleObjectSize = sizeof(GObj) + sizeof(CircleGeometry);

inline CircleGeometry& CircleGeometryOf(GObj* object) { return *static_cast<CircleGeometry*>(ClassPartOf(object)); }
inline const CircleGeometry& CircleGeometryOf(const GObj* object) {
  return *static_cast<const CircleGeometry*>(ClassPartOf(object));
}

// After every compute, read, mapping and restore: the screen centre and radius, and the bounds.
void UpdateCircleScreen(GObj* object);

// The circle outline test on screen: the point lies between the circles of radius r - g (at least 0) and
// r + g about the centre.
bool NearScreenCircle(Point16 point, Point16 centre, int radius, int tolerance);

// What InstallGeometricKinds installs for circles and interiors.
GObjClass CircleClassOps();
GObjClass CircleInteriorClassOps();
std::span<const MethodOps> CircleMethodOps();
PathInterfaceRecord CirclePathInterface();
SnapshotKind CircleSnapshotOps();

// A circle copy (snapshot kind circles, 40 bytes).
struct CircleRecord {
  double centreX, centreY, radius;
  Rect16 bounds;
  int32_t defined;
  uint32_t unused;
};
static_assert(sizeof(CircleRecord) == 40);
