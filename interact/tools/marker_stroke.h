#pragma once
// The angle stroke of the marker tool: a drag from a vertex, or from a straight object over or across
// another, that marks an angle. The stroke finds the two rays of the angle while the pointer moves, draws a
// preview of the marker on the overlay, and at the release builds the marker with the points it stands on in
// a provisional-object list (interact/tools/provisional_objects.h), which the caller commits or discards.
#include <cstdint>

#include "foundation/deferred_tasks.h"
#include "foundation/list_heap.h"
#include "model/geometry_math.h"
#include "model/rect16.h"

struct GObj;
struct Sketch;

// A direction leaving the vertex along a straight object (index 0 towards its second defining point, 1
// away from it) or along a polygon's edge (index: the neighbouring vertex the edge runs to).
struct MarkerRay {
  double angle;  // atan2(dy, dx), sketch coordinates
  GObj* object;
  int32_t index;
};

// The stroke's modes: from a point where rays meet, or from a straight object.
enum class MarkerStrokeMode : int32_t { kNone = 0, kVertex = 1, kLine = 2 };

struct MarkerStroke {
  OverlayHandler overlay;  // first: the overlay list hands the stroke back through it
  int32_t hasTarget;
  double windowRadius;  // 0: no search window
  double windowFrom, windowTo;
  Rect16 invalid;     // what the preview covers
  GObj* highlighted;  // the pressed object, highlighted while there is a target; null when not asked
  int32_t directed;
  int32_t direction;
  PointD centre;
  double radius;  // the default arc radius
  MarkerRay rays[2];
  MarkerStrokeMode mode;
  GObj* vertex;  // vertex mode
  GObj* line;    // line mode: the pressed straight object
  double pressParameter, pressDistance;
  GObj* existingPoint;  // the point on the pressed line a stroke back over it marks a straight angle at
  int32_t leftLine;
  int32_t leftSide;  // the side of the pressed line the stroke left it on
  int32_t side;      // the side it is on now
  PointD last;
  int32_t crossings;
  double crossingParameter;
};

// Pixels the pointer moves from a vertex before rays are looked up, beyond the vertex's drawn radius.
constexpr double kVertexClearance = 5;
// Pixels from the vertex at which the search window starts to widen, and over which it reaches its width.
constexpr double kWindowStart = 120;
// The widest half window: 0.99 of a half turn.
constexpr double kWidestHalfWindow = 3.110176727053902;

// The search window's half width at distance d from the vertex, wrapped into (-π, π].
double MarkerWindowHalfWidth(double d);

// The distance from the point to the straight object (its line, clamped to the object for rays and
// segments) and, in *parameter, the parameter of the nearest point along the object's line record; -1 for
// an object that is not straight.
double DistanceToStraightObject(const GObj* object, PointD point, double* parameter);
// The side of the line the point lies on: +1 to the left of its direction as seen on the screen, -1 to the
// right, 0 on it.
int SideOfLine(const LineRecord& line, PointD point);

// The rays leaving the point along the existing, shown straight objects and polygons of the current sketch
// whose bounds hold it; at most max are written, the count found is returned.
int RaysThroughPoint(PointD point, MarkerRay* rays, int max);

// Whether an angle stroke can start on the object: vertex mode on a point two rays pass through, line mode on
// a straight object that meets another existing, shown straight object; kNone otherwise.
MarkerStrokeMode CanStartAngleStroke(uint32_t point, GObj* object);

// Starts a stroke on the object (highlighting it while there is a target when highlight is set) and links it
// at the head of the overlay list; 1 with *out, 0 when no stroke can start there or memory fails.
int BeginMarkerStroke(int highlight, GObj* object, MarkerStroke** out, uint32_t point);
// Follows the pointer; 1 when the stroke has a target.
int StepMarkerStroke(uint32_t point, MarkerStroke* stroke);
// Builds the marker the stroke shows and its points into the list (made and re-shown objects, the marker
// last); 1 with *marker (may be null) on success, 0 with the list cut back to its length at the start. The
// stroke is freed in every case.
int FinishMarkerStroke(MarkerStroke* stroke, ListOffset* list, GObj** marker);
// Takes the stroke off the overlay list, clears its highlight and preview, and frees it; null is ignored.
void FreeMarkerStroke(MarkerStroke* stroke);
