#pragma once
// The three points an angle marker takes where two straight objects meet at a shared end: the vertex and
// one point on each of the two rays leaving it. Existing points are used where they fit; what has to be made
// or shown again goes into a provisional-object list (interact/provisional_objects.h), which the caller
// commits or discards. Marking an angle by two selected rays or segments arranges the selection into those
// three points first.
#include "foundation/list_heap.h"

struct GObj;

// No point on a ray nearer the vertex than this, in pixels along the ray's dominant axis.
constexpr double kMarkerRayLimit = 10.0;
// A new point on a ray stands this many marker sizes from the vertex along the dominant axis.
constexpr double kNewRayPointFactor = 2.5;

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
