#pragma once
// Polygons (class ObjClass::kPolygon): their three blocks of vertices, screen vertices and edge lengths, the
// genus rule that follows the vertex count, the construction through vertices, the class operations, the
// boundary path operations (path kind polygon) and the snapshot records of polygon copies.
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

// One edge of the edge table: edge i runs from vertex i to vertex i + 1, the last back to vertex 0.
struct PolygonEdge {
  double length;
  double endShare;  // the share of the perimeter up to the edge's end
};

// The class part of a polygon. The blocks belong to it: InitData makes them, FreeData frees them.
struct PolygonGeometry {
  uint16_t count;
  PointD* vertices;
  Point16* screenVertices;
  int32_t lengthsStamp;  // the change stamp at which the edge table was computed
  PolygonEdge* edges;
  double perimeter;
};
static_assert(offsetof(PolygonGeometry, count) == offsetof(PolygonHead, count) &&
                  offsetof(PolygonGeometry, vertices) == offsetof(PolygonHead, vertices) &&
                  offsetof(PolygonGeometry, screenVertices) == offsetof(PolygonHead, screenVertices),
              "the renderers read the polygon head at the start of the class part");
constexpr uint32_t kPolygonObjectSize = sizeof(GObj) + sizeof(PolygonGeometry);

inline PolygonGeometry& PolygonGeometryOf(GObj* object) { return *static_cast<PolygonGeometry*>(ClassPartOf(object)); }
inline const PolygonGeometry& PolygonGeometryOf(const GObj* object) {
  return *static_cast<const PolygonGeometry*>(ClassPartOf(object));
}

// After every compute, mapping, read and restore: the screen vertices, the defined flag (some vertex differs
// from vertex 0) and the bounds.
void UpdatePolygonScreen(GObj* object);
// The edge lengths, perimeter and shares, recomputed when the lengths stamp differs from the change stamp.
void UpdatePolygonEdgeLengths(const GObj* object);
// The genus of a polygon from the vertex count of the source polygon of its chain of images.
void UpdatePolygonGenus(GObj* object);
// The genera of the polygons that descend from an object, each from its own distinct parents or the count
// handed down.
void UpdateChildPolygonGenera(GObj* object, uint32_t count);
// The genus of a vertex count: Triangle to Hexagon for 3 to 6, else Polygon.
GenusIndex PolygonGenusOfCount(uint32_t count);

// What InstallGeometricKinds installs for polygons.
GObjClass PolygonClassOps();
std::span<const MethodOps> PolygonMethodOps();
PathInterfaceRecord PolygonPathInterface();
SnapshotKind PolygonSnapshotOps();
