#pragma once
// Intersections of two paths that have no closed formula: one of them a function plot or a locus. The
// crossings of an ordered pair of paths form a candidate list, kept in the derived-data cache and rebuilt when
// either path changes; an intersection point (Method::kPathIntersection) keeps the index of its candidate in
// its data list and refines that candidate by Newton's method on every recompute, so that it follows the
// same crossing while the paths are dragged.
#include <cstdint>

#include "foundation/list_heap.h"
#include "model/derived_cache.h"
#include "model/geometry_math.h"
#include "model/gobj_handle.h"

struct GObj;

// A crossing of two paths: the parameter on each and the point.
struct PathCandidate {
  double firstParameter;
  double secondParameter;
  PointD point;
};
static_assert(sizeof(PathCandidate) == 32);
constexpr int32_t kMaxPathCandidates = 1024;
// The candidate list of an ordered pair of paths; crossings beyond the last slot are dropped.
struct PathPairCandidates {
  PathCandidate items[kMaxPathCandidates];
  int32_t count;
};

// Builds the list of the ordered pair (first, second), sorted along the first path when it has ends, else
// along the second; equal keys keep the order found.
void BuildPathPairCandidates(const GObj* first, const GObj* second, PathPairCandidates* list);
// The cache's operations for path pairs, for InstallGeometricKinds.
DerivedCacheOps PathPairCacheOps();

// Two function plots of one coordinate system whose forms are both y(x) or both x(y).
bool ArePlotsComparable(const GObj* a, const GObj* b);
// Puts a simple or plotted path first and a function plot or locus second; 1 when the pair can be
// intersected so, 0 otherwise.
int OrderPathPairForIntersection(GObj* const in[2], GObj* out[2]);
// The data list of a new intersection point: the index of the candidate nearest to the position (0 without
// any). 0 when the list cannot be made.
int MakePathIntersectionList(ListOffset* data, GObj* first, GObj* second, PointD position);
// The crossing nearest to the position; 0 when the pair has none.
int NearestPathIntersectionPoint(GObj* first, GObj* second, PointD position, PointD* out);
// The number of crossings, -1 when no list could be made.
int32_t CountPathIntersections(GObj* first, GObj* second);
// The compute of intersection points of two paths.
void ComputePathIntersection(GObj* object, const GObjHandle* parents);
