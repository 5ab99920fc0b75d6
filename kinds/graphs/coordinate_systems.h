#pragma once
// Coordinate systems (class ObjClass::kCoordinateSystem): the plane of two axes with an origin, a unit along
// each direction and a grid in polar, square or rectangular form, drawn as lines or dots. The compute from
// the axes, the grid-step rule, the hit test near grid points, snapping to the grid, the search for an
// object's coordinate system, the class-data record and the class row.
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "platform/result_codes.h"

enum GridForm : uint32_t {
  kGridPolar = 0,
  kGridSquare = 1,
  kGridRectangular = 2,
};

// The class part of a coordinate system.
struct CoordinateSystemGeometry {
  double originX, originY;
  double unitX, unitY;          // pixels per unit along x and y
  double gridStepX, gridStepY;  // pixels between grid lines or polar rings
  uint32_t gridForm;            // GridForm
  uint32_t dottedGrid;
  uint32_t wasMarked;
  uint32_t wasDefined;
};
constexpr uint32_t kCoordinateSystemObjectSize = sizeof(GObj) + sizeof(CoordinateSystemGeometry);

inline CoordinateSystemGeometry& CoordinateSystemOf(GObj* object) {
  return *static_cast<CoordinateSystemGeometry*>(ClassPartOf(object));
}
inline const CoordinateSystemGeometry& CoordinateSystemOf(const GObj* object) {
  return *static_cast<const CoordinateSystemGeometry*>(ClassPartOf(object));
}

// What the factory passes to a coordinate system's InitData.
struct CoordinateSystemInitPair {
  uint32_t form;
  uint32_t dotted;
};

// A class-data body with a value out of its range.
constexpr ResultCode kFlattenValueOutOfRange = 12;

// The grid steps from the units, the bounds over the whole sketch, then the grid-step rule.
void UpdateGridSteps(GObj* system);
// The grid-step rule alone: each step onto its axis's ladder between the grid bounds (polar: both steps
// together about the polar cell area).
void ComputeGridSteps(GObj* system);
// 1 when the screen point lies near a grid point of the system.
int HitTestCoordinateSystem(int16_t x, int16_t y, const GObj* system);
// Moves the point to the nearest grid position in whole units (polar: whole radii at 15-degree steps).
void SnapToGrid(const GObj* system, PointD* point);
// The object itself when it is a coordinate system; otherwise the one coordinate system among its
// children, reached directly or through child axes; null when there is none or more than one.
GObj* FindCoordinateSystem(const GObj* object);

int InitCoordinateSystemData(GObj* system, void* pair);
ResultCode FlattenCoordinateSystemData(FlattenContext* context);
uint32_t CoordinateSystemStyleCaps(const GObj* system);

// What InstallGeometricKinds installs for coordinate systems.
GObjClass CoordinateSystemClassOps();
std::span<const MethodOps> CoordinateSystemMethodOps();
