#pragma once
// The three points an angle marker takes where two straight objects meet at a shared end: the vertex and
// one point on each of the two rays leaving it. Existing points are used where they fit; what has to be made
// or shown again goes into a provisional-object list (interact/tools/provisional_objects.h), which the caller
// commits or discards. Marking an angle by two selected rays or segments arranges the selection into those
// three points first.
#include "foundation/list_heap.h"
#include "model/geometry_math.h"

struct GObj;

// No point on a ray nearer the vertex than this, in pixels along the ray's dominant axis.
constexpr double kMarkerRayLimit = 10.0;
// A new point on a ray stands this many marker sizes from the vertex along the dominant axis.
constexpr double kNewRayPointFactor = 2.5;

// The size of new angle markers, in pixels: the marker column of the default point style.
double MarkerSize();

// The intersection point of straight objects a and b, an equal existing one reused; for images of two
// straight objects under one transformation, the image of their pre-images' intersection. What is made is
// listed; null on failure.
GObj* MarkerVertexOf(GObj* a, GObj* b, ListOffset* list);
// The point an angle marker takes on the ray leaving vertex along the straight object in the direction: the
// best existing point beyond kMarkerRayLimit other than skip (shown again when hidden), for an image the
// image of its pre-image's point, else a new point on the object kNewRayPointFactor marker sizes out. What
// is made or shown is listed; null when there is none (a ray or segment too short) or memory fails.
GObj* PointOnMarkerRay(GObj* object, PointD vertex, PointD direction, const GObj* skip, ListOffset* list);

// For straight objects a and b sharing an end point: finds or makes the vertex (their intersection point)
// and a point beyond kMarkerRayLimit on each of the rays from the vertex along a and along b, listing every
// object made or shown again. 1 with *first (on a), *vertex and *second (on b); 0 on failure, with the
// list cut back to its length at the start.
int MatchSharedEndpointMarker(GObj* a, GObj* b, ListOffset* list, GObj** first, GObj** vertex, GObj** second);

// Turns a selection holding two rays or segments that share an end point into the three points of their
// angle: the points are made as one creation step when needed, and the far point, the vertex and the other
// far point end up selected in that order. 0 when there was nothing to arrange (the selection is then left
// alone).
int ArrangeSelectionForMarking();
