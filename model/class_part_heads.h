#pragma once
// The leading fields of the class parts that code outside their kinds reads. The kinds' own records start
// with exactly these fields; everything after them belongs to the kind.
#include <cstddef>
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

// Tick marks (class 19) start with their 24 bytes of data (what creation copies, undo swaps and the record
// stores), then their placement: the path point, the step along the path, the rounded point and the four
// corners of the quadrilateral their strokes fill.
struct TickMarkHead {
  double position;  // parameter on the path
  int32_t tickCount;  // 1 to 4
  int32_t style;      // 0 plain strokes; 1 open, 2 hollow, 3 solid arrows
  int32_t reversed;
  int32_t spare;
  PointD point;
  PointD along;
  Point16 screenPoint;
  Point16 corners[4];
};
static_assert(offsetof(TickMarkHead, point) == 24, "the data block is the first 24 bytes");
inline const TickMarkHead* TickMarkHeadOf(const GObj* object) {
  return static_cast<const TickMarkHead*>(ClassPartOf(object));
}
