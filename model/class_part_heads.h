#pragma once
// The leading fields of the class parts that code outside their kinds reads. The kinds' own records start
// with exactly these fields; everything after them belongs to the kind.
#include <cstdint>

#include "model/geometry_math.h"
#include "model/gobj.h"

// Straight objects (class 2) and axes (class 9) start with their line record.
inline LineRecord* LineRecordOf(GObj* object) { return static_cast<LineRecord*>(ClassPartOf(object)); }
inline const LineRecord* LineRecordOf(const GObj* object) {
  return static_cast<const LineRecord*>(ClassPartOf(object));
}

// Arcs (class 12) and their interiors (class 13) start with the circle they lie on and their orientation.
// A degenerate arc (its three points collinear, orientation 0) is the segment from its first point, kept in
// centre, to its second point, kept as (radius, startAngle).
struct ArcHead {
  PointD centre;
  double radius;
  double startAngle;
  double endAngle;
  int32_t orientation;  // 1 or -1: the direction in which the parameter runs; 0 degenerate
};

inline const ArcHead* ArcHeadOf(const GObj* object) { return static_cast<const ArcHead*>(ClassPartOf(object)); }
inline ArcHead* ArcHeadOf(GObj* object) { return static_cast<ArcHead*>(ClassPartOf(object)); }

// Points (class 1) start with their position.
struct PointHead {
  PointD position;
};
inline const PointHead* PointHeadOf(const GObj* object) { return static_cast<const PointHead*>(ClassPartOf(object)); }

// Circles (class 3) and circle interiors (class 5) start with their centre and radius.
struct CircleHead {
  PointD centre;
  double radius;
};
inline const CircleHead* CircleHeadOf(const GObj* object) {
  return static_cast<const CircleHead*>(ClassPartOf(object));
}

// Polygons (class 4) start with their vertex count and the blocks of their vertices and rounded vertices.
struct PolygonHead {
  uint16_t count;
  PointD* vertices;
  Point16* screenVertices;
};
inline const PolygonHead* PolygonHeadOf(const GObj* object) {
  return static_cast<const PolygonHead*>(ClassPartOf(object));
}
