#pragma once
// Arcs (class ObjClass::kArc) and arc interiors (ObjClass::kArcInterior: sectors and arc segments): the arc
// geometry with its lazily computed lengths, the constructions, the parameterisation along the arc and
// along the closed outline of a sector or segment, the class operations, the arc path operations (path kind
// arc) and the snapshot records of arc copies.
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "kinds/geometry/path_interface.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "render/snapshot_kinds.h"

// The class part of arcs and arc interiors. Angles turn clockwise on screen from the +x direction; the arc
// runs clockwise from its start angle to its end angle.
struct ArcGeometry {
  ArcHead head;
  PointD startPoint;
  PointD endPoint;
  Point16 screenCentre;
  int16_t screenRadius;
  Point16 screenStart;
  Point16 screenEnd;
  double startCode;  // pseudo-angle of the start point about the centre
  double endCode;    // of the end point, plus 8 when below startCode
  int32_t metricsStamp;
  double span;
  double arcLength;
  double straightHalf;  // segment: half the chord; sector: the radius; arc: 0
  double perimeter;
  double startShare;  // straightHalf / perimeter
  double endShare;    // 1 - startShare
};
static_assert(offsetof(ArcGeometry, head) == 0, "other code reads the arc head at the start of the class part");
constexpr uint32_t kArcObjectSize = sizeof(GObj) + sizeof(ArcGeometry);

inline ArcGeometry& ArcGeometryOf(GObj* object) { return *static_cast<ArcGeometry*>(ClassPartOf(object)); }
inline const ArcGeometry& ArcGeometryOf(const GObj* object) {
  return *static_cast<const ArcGeometry*>(ClassPartOf(object));
}

// After every compute, read, mapping and restore: the screen fields, pseudo-angles and bounds; with
// recomputePoints the start and end points come from the angles first.
void UpdateArcScreen(GObj* object, bool recomputePoints);
// The lengths and shares, recomputed when the metrics stamp differs from the change stamp.
void UpdateArcMetrics(const GObj* object);
// The rectangle test of a sector given by its screen centre, radius, end points and pseudo-angles.
bool SectorMeetsRect(const Rect16& rect, Point16 centre, int16_t radius, Point16 start, Point16 end, double startCode,
                     double endCode);
// The circle an intersection sees of a circle, interior, arc or arc interior; false for other objects.
bool CircleShapeOf(const GObj* object, CircleShape* shape);

// What InstallGeometricKinds installs for arcs and arc interiors.
GObjClass ArcClassOps();
GObjClass ArcInteriorClassOps();
std::span<const MethodOps> ArcMethodOps();
PathInterfaceRecord ArcPathInterface();
SnapshotKind ArcSnapshotOps();

// An arc copy (snapshot kind arcs, 112 bytes).
constexpr uint32_t kArcRecordSize = 112;
