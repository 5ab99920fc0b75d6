#pragma once
// Angle markers (class ObjClass::kAngleMarker): one to four concentric arcs, or nested squares on a right
// angle, at the vertex of an angle given by three points, optionally with a tick across the outermost arc.
// The four constructions (simple, reflex, counter-clockwise and clockwise angle), the bounds, hit and
// rectangle tests, drawing, label anchor, the 8-byte data with its 12-byte record, the defaults of new
// markers, and the marked angle that measurements, mark feedback and transformations read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "platform/result_codes.h"

struct FlattenContext;

// The class part. Angles turn clockwise on screen; u < 0 has the two directions and pseudo-angles exchanged,
// so that drawing always runs clockwise from the first direction to the second.
struct AngleMarkerGeometry {
  int32_t arcCount;   // 1 to 4; 0 or less draws nothing
  int32_t tickFlags;  // bit 0: a tick across the outermost arc
  PointD vertex;
  double firstDirection;
  double secondDirection;
  double angle;      // the marked directed angle u (positive turns clockwise on screen)
  double startCode;  // pseudo-angle of the first direction
  double endCode;    // of the second, kept at or above startCode
  int32_t rightAngle;
  double radius;   // of the innermost arc
  double spacing;  // between arcs
};
static_assert(offsetof(AngleMarkerGeometry, arcCount) == 0, "the arc count is the first word of the class part");
constexpr uint32_t kAngleMarkerObjectSize = sizeof(GObj) + sizeof(AngleMarkerGeometry);

inline AngleMarkerGeometry& AngleMarkerOf(GObj* object) {
  return *static_cast<AngleMarkerGeometry*>(ClassPartOf(object));
}
inline const AngleMarkerGeometry& AngleMarkerOf(const GObj* object) {
  return *static_cast<const AngleMarkerGeometry*>(ClassPartOf(object));
}

// The most arcs a marker draws, and the bit of the tick across the outermost one.
constexpr int32_t kMaxMarkerArcs = 4;
constexpr int32_t kMarkerTickFlag = 1;

// The creation pair InitData takes (null: the defaults).
struct MarkerInitPair {
  int32_t arcCount;
  int32_t tickFlags;
};
// The arc count and tick flags of new markers: initially one arc and no tick.
MarkerInitPair MarkerDefaults();
void SetMarkerDefaults(int32_t arcCount, int32_t tickFlags);

// The outer radius: radius + (arc count - 1) x spacing (the radius itself below two arcs).
double MarkerOuterRadius(const AngleMarkerGeometry& g);
// The marked angle u of a defined marker; false for any other object.
bool MarkerAngle(const GObj* marker, double* angle);
// The vertex point (the second parent) of a marker with at least two parents; null for anything else.
GObj* GetMarkerVertex(const GObj* marker);

// The record of the marker's data: 12 bytes {u16 arc count, u16 tick flag, u16 0, u16 0, three colour bytes
// 254 and a zero byte}. A field callback of FlattenDataField: reading starts from one arc and no tick, needs
// 12 bytes (39), takes the count (signed) and bit 0 of the flag word; a count above 4 reads as 4 with the
// warning 12, one of 0 or less stays (and draws nothing).
ResultCode FlattenMarkerField(void* target, const void* source, int toMemory, int toStored, FlattenContext* context);
constexpr uint32_t kMarkerRecordBytes = 12;

// What InstallGeometricKinds installs for angle markers.
GObjClass AngleMarkerClassOps();
std::span<const MethodOps> AngleMarkerMethodOps();
