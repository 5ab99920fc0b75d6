#pragma once
// Loci, and images under the transformation that takes a point d to a point b constructed from it. A locus
// records every position of a traced object T while its driver runs through its values: a point D moving
// along a path P, or a number N varying over a range. The image of a path c is the locus of b as d runs along
// c (a transformed path); the image of a point c is where b lies while d is put on c (a transformed point).
//
// Each of these objects keeps, after its first parents, the chain that leads from its driver to what it
// traces: the driver and every object that depends on it and on which the traced object depends, in
// object-list order, ending with the traced object. Sampling moves the driver, recomputes the chain in place
// on the calling thread and copies the traced object through its class's snapshot maker; the driver and the
// chain are put back before a compute returns, so that afterwards the page is as it was.
#include <cstdint>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometric_kinds.h"
#include "kinds/graphs/plot_continuity.h"
#include "model/constraint_table.h"
#include "model/geometry_math.h"
#include "model/gobj_handle.h"
#include "model/prepared_recompute.h"

struct GObj;

// Where a locus's parent list holds its chain: the driver's index and the last element's (the traced
// object, or the image point b). Both 0 for an object that keeps no chain.
struct LocusChainSpan {
  uint32_t driver;
  uint32_t last;
};
LocusChainSpan LocusChainRange(const GObj* object);

// Whether traced depends on driver (and, with the path rule, path does not): 1 with the chain linked through
// the objects' chain links from the driver to the traced object (the traced object's link null), else 0.
int IsUpstreamOf(GObj* path, GObj* driver, GObj* traced, int pathRule, GObj** chain);

// Marks the object and everything that depends on it with a new visit mark of the current sketch, which it
// answers (0 without a current sketch).
uint32_t MarkLocusDescendants(GObj* object);

// The codes BuildLocusParents gives when it makes no list.
constexpr int kLocusNotDefined = 0;  // the traced object does not depend on the driver, or the path does
constexpr int kLocusOutOfMemory = 1;
// The parent list of a locus or image of the method: the traced object (or image point), the path when the
// driver is a point, then the chain. 0 with *code set when there is none.
ListOffset BuildLocusParents(GObj* traced, GObj* path, GObj* driver, ConstraintIndex method, int* code);

// The mesh tolerance a new transformed picture starts with.
constexpr double kPictureMeshTolerance = 0.6;
// Makes and computes the locus of traced as driver moves along path (a point driver) or varies (path none),
// or with image set the image of path (a picture, point or other path) under the transformation that takes
// driver to traced; the factory may find an equal one instead (*status says which). Nothing is recorded
// for undo and the caller labels a new image point. Null when the selection defines none or memory is short.
GObj* CreateLocus(GObj* path, int image, GObj* traced, GObj* driver, uint16_t* status);

// The compute of loci along paths, loci over ranges and transformed paths.
void ComputeLocus(GObj* object, const GObjHandle* parents);
// The compute of transformed points.
void ComputeTransformedPoint(GObj* object, const GObjHandle* parents);
// The point of a locus at a parameter on the calling thread: 1 with the traced point, 0 when it is undefined
// there. The driver and the chain are put back afterwards.
int LocusPointAt(GObj* locus, double t, PointD* point);

// Recomputes the elements of a chain list from start on, up to and including the key. A plot among them
// other than the key is resampled only when a later element up to the key reads its samples; otherwise it
// only exists when one of its parents does.
void LocusRefreshParents(ListOffset chain, const GObj* key, uint32_t start);
// The same refresh worked out once for a chain and key that are refreshed many times over: the elements in
// order, each recomputed or (a plot whose samples nothing up to the key reads) only given defined, with their
// computes and parents looked up once. The runs sample the key as the caller moves the driver: between them
// the caller reads none of the elements but the key, and after them it puts the chain back with
// LocusRefreshParents.
struct LocusRefreshPlan {
  PreparedRecompute prepared;
};
LocusRefreshPlan PlanLocusRefresh(ListOffset chain, const GObj* key, uint32_t start);
void RunLocusRefresh(const LocusRefreshPlan& plan);
// 1 when the driver is a point on an object and a locus or image among the chain's elements up to the key
// holds the driver in its own chain: sampling then moves the driver's stored parameter too.
int LocusLoopGuard(const GObj* driver, ListOffset chain, const GObj* key);
// 1 when the locus runs along a locus (followed down loci along loci) whose driver or chain holds one of the
// objects of this locus's chain after its driver.
int LocusSharesChain(const GObj* locus);
// Stores the driver's parameter on its own path again from its position (when both exist).
void ReplaceDriverParameter(GObj* driver);

// Working copies of a locus's chain: a copy of its parent list whose chain elements are twins made through
// their classes, each twin's parents inside the chain naming the twins. 0 when a twin cannot be made
// (nothing is left behind). The twins are outside the page; recomputing them leaves the page alone.
ListOffset MakeLocusTwins(GObj* locus);
// 1 when every element of the chain can be twinned: its class makes twins and its method may be sampled.
int CanTwinChain(const GObj* locus);
// Destroys the twins of a list made by MakeLocusTwins for the locus and frees the list.
void FreeLocusTwins(const GObj* locus, ListOffset* twins);

// The mode of a locus the motion-state pass asks for (its sample class; -1 for an object that is no plot):
// moving the driver of a locus of mode 0 or 1 along its own path leaves the locus as it is.
int LocusModeOf(const GObj* locus);

// --- what InstallGeometricKinds installs for loci ---
std::vector<MethodOps> LocusMethodOps();
struct LocusPointAtRow {
  ConstraintIndex method;
  PlotPointAtOp pointAt;
};
std::vector<LocusPointAtRow> LocusPointAtOps();
