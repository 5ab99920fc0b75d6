#pragma once
// The animated feedback shown when the user marks an object for a transformation: rings around a marked
// centre or mirror, a travelling segment for a vector or a three-point ratio, a sweeping dash for an angle
// and nested boxes for a marked ratio. The feedback runs its own short timed loop (about half a second),
// drawing one frame per paint through an overlay handler with inverting lines, so that painting the same
// frame twice erases it.
//
// Kinds are mark slot numbers: 0 centre, 1 mirror, 4 vector, 8 angle by three points, 12 angle measurement,
// 13 angle marker, 14 ratio measurement, 17 vector between two points, 21 three-point ratio, 22 and 23
// distances, 24 ratio box.
#include <cstdint>

#include "foundation/deferred_tasks.h"
#include "model/geometry_math.h"
#include "model/gobj_handle.h"
#include "model/rect16.h"

struct DrawPort;
struct GObj;
struct Sketch;

// The arcs of a marked angle measurement: centre and vertex, the first arc's radius and the step between
// arcs, their number, the start angles (the second one is used with a negative sweep) and the sweep.
struct MarkedAngleArcs {
  PointD Centre;
  GObj* Vertex;  // null when the marker has none
  double FirstRadius;
  double RadiusStep;
  int32_t ArcCount;
  double StartAngle;
  double SecondStartAngle;
  double Sweep;
};

// The geometry of the marked objects comes from their classes' Position, PathDomain, PathPoint and
// MarkedAngle operations (model/class_table.h); where a class has none, the feedback of such a mark shows
// nothing.

constexpr int32_t kMarkFrameMs = 50;

struct MarkFeedback {
  OverlayHandler Handler;  // first: the overlay list hands the record back through it
  ::Sketch* Sketch;
  int32_t Kind;
  int16_t Steps;
  int16_t HalfSteps;
  int16_t Step;  // 1 .. Steps
  Rect16 Bounds;
  GObj* Objects[3];
  GObjHandle ObjectHandles[3];  // the objects are found again each frame: an idle task may destroy one
  Rect16 PointA;                // two points (left, top) and (right, bottom), or a box around one point
  Rect16 PointB;
  int32_t Radius;
  double AngleFrom;
  double AngleTo;
  int32_t AngleValid;
};

// Shows the feedback of a mark of the given kind on the current sketch: Steps frames of 50 ms, running the
// idle tasks once per frame. objects holds the kind's objects (two for kinds 4 and 17, three for 8 and 21,
// else one). Returns at once for a kind that has no feedback.
void MakeMarkRecord(GObj* const* objects, int32_t kind);
// PointA, PointB and the area the current frame covers (empty when an object is not shown or its geometry
// is unavailable). Returns Bounds.
Rect16 MarkRecordBounds(MarkFeedback* record);
// Draws the current frame with inverting lines; nothing when Bounds is empty.
void DrawMarkRecords(MarkFeedback* record, DrawPort* port);
// count rings around a box, each 4 pixels larger on every side than the one before: ellipses or rectangles.
void DrawMarkRings(const Rect16& point, DrawPort* port, int count, int asEllipses);
