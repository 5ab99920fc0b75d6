/*
 * Finds crossings of two paths numerically: a rough candidate list first, then Newton refinement
 * of one candidate. The list comes either from walking the second path in straight pieces and
 * crossing each with the first, or from sampling two comparable plots together. Reads go through
 * CachedList, which builds a list the cache has left unbuilt. ComputePathIntersection takes the
 * candidate at the object's stored index, refines both parameters and places the point on the
 * first path. The pair is ordered throughout, since the two paths use different descriptor
 * operations and an index has meaning only in the list's sorted order.
 */
#include "kinds/geometry/path_intersections.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plot_paths.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

constexpr int kNewtonSteps = 50;
// Bounds the larger of the x and y gaps between the two points, not their distance.
const double kNewtonTolerance = std::pow(10.0, -10.0);

const PathDescriptor* DescriptorOf(const GObj* path) {
  const PathInterfaceRecord* r = path ? PathInterfaceOfObject(path) : nullptr;
  return r && r->GetPathDescriptor ? r->GetPathDescriptor(path) : nullptr;
}

bool IsA(const GObj* object, GenusIndex genus) { return GenusIsA(EffectiveGenus(object), genus) != 0; }
bool IsPlotOrLocus(const GObj* object) { return IsA(object, Genus::kFunctionPlot) || IsA(object, Genus::kLocus); }
bool IsFirstOfPair(const GObj* object) { return IsA(object, Genus::kPlottedPath) || IsA(object, Genus::kSimplePath); }

// Whether the path lists the other among its parents.
bool HasParent(const GObj* path, const GObj* parent) {
  for (int i = 0;; ++i) {
    const GObj* p = ParentObjectAt(path, i);
    if (!p) return false;
    if (p == parent) return true;
  }
}

// A path with its descriptor and when its begin and end entries run: 0 never, 1 around the whole work, 2
// around each evaluation.
struct Walker {
  const GObj* path;
  const PathDescriptor* descriptor;
  int mode;
};

// Mode 0: the first path is evaluated without its Begin and End.
Walker FirstWalker(const GObj* path) { return {path, DescriptorOf(path), 0}; }
Walker SecondWalker(const GObj* path, const GObj* first) {
  const PathDescriptor* d = DescriptorOf(path);
  // A second path built on the first gets mode 2, so its Begin and End close around each
  // evaluation and the first path is never evaluated between them during refinement.
  const int mode = !d || !d->Begin ? 0 : HasParent(path, first) ? 2 : 1;
  return {path, d, mode};
}
void BeginWork(const Walker& w) {
  // Calls can nest: ComputePathIntersection begins the work before asking for the list, and a
  // rebuild at that moment begins it again inside, so a path's Begin and End must bear nesting.
  if (w.mode == 1 && w.descriptor->Begin) w.descriptor->Begin(w.path);
}
void EndWork(const Walker& w) {
  if (w.mode == 1 && w.descriptor->End) w.descriptor->End(w.path);
}
// tangent may be null, as in the last evaluations of ComputePathIntersection, and is handed on as
// it is.
int Evaluate(const Walker& w, double t, PointD* point, PointD* tangent) {
  if (!w.descriptor || !w.descriptor->PointAndTangent) return 0;
  if (w.mode == 2 && w.descriptor->Begin) w.descriptor->Begin(w.path);
  const int ok = w.descriptor->PointAndTangent(w.path, t, point, tangent);
  if (w.mode == 2 && w.descriptor->End) w.descriptor->End(w.path);
  return ok;
}

// --- building the list ---
struct Collector {
  PathPairCandidates* list;
  const GObj* first;
  const GObj* second;
  const PathDescriptor* firstDescriptor;
  const PathDescriptor* secondDescriptor;
};

void Append(PathPairCandidates* list, double first, double second, PointD point) {
  if (list->count >= kMaxPathCandidates) return;
  list->items[list->count++] = {first, second, point};
}

void CollectSampled(void* data, double first, double second, PointD point) {
  Append(static_cast<Collector*>(data)->list, first, second, point);
}

void CollectCrossing(void* data, const PathCrossing& crossing, int pieceIndex) {
  auto* c = static_cast<Collector*>(data);
  double second = crossing.lineParameter;
  // The crossing's parameter is local to one straight piece, so the piece index is needed to turn
  // it into a parameter of the whole second path. Without an index or a conversion it is kept
  // unchanged.
  if (pieceIndex >= 0 && c->secondDescriptor->PieceToPathParameter)
    second = c->secondDescriptor->PieceToPathParameter(c->second, pieceIndex, crossing.lineParameter);
  Append(c->list, crossing.pathParameter, second, crossing.point);
}

// The piece's own end parameters are ignored here; the piece index travels through
// IntersectStraight to CollectCrossing, which converts the parameter. The piece stands in for the
// path between its ends, so these crossings are starting values for refinement.
void CrossPiece(void* data, PointD from, double, PointD to, double, int pieceIndex) {
  auto* c = static_cast<Collector*>(data);
  LineRecord line{};
  MakeLine(from, to, &line);
  c->firstDescriptor->IntersectStraight(c->first, line, CollectCrossing, c, pieceIndex);
}

// A new list is only allocated, marked unbuilt: the cache updates a new value at once (its stamps start
// zeroed), and that update builds it, so that the first use of a pair builds its list once.
constexpr int32_t kListUnbuilt = -1;
void* MakePairList(GObj* const*, int32_t count) {
  if (count != 2) return nullptr;
  // The items stay uninitialised; only those below count may be read.
  auto* list = new (std::nothrow) PathPairCandidates;
  if (list) list->count = kListUnbuilt;
  return list;
}
void UpdatePairList(GObj* const* tuple, int32_t count, void* value) {
  if (count == 2 && value) BuildPathPairCandidates(tuple[0], tuple[1], static_cast<PathPairCandidates*>(value));
}
void FreePairList(void* value) { delete static_cast<PathPairCandidates*>(value); }

// The list belongs to the cache, which frees it through FreePairList, so callers only read it.
PathPairCandidates* CachedList(GObj* first, GObj* second) {
  GObj* const tuple[2] = {first, second};
  auto* list = static_cast<PathPairCandidates*>(GetDerivedDataCached(tuple, 2));
  // Paths whose change stamps are still zero leave a new list without its update.
  if (list && list->count == kListUnbuilt) BuildPathPairCandidates(first, second, list);
  return list;
}

// The candidate nearest to the position (the earlier one on a tie); -1 without any.
int NearestCandidate(const PathPairCandidates& list, PointD position) {
  int best = -1;
  double bestDistance = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const double dx = list.items[i].point.x - position.x, dy = list.items[i].point.y - position.y;
    const double d = dx * dx + dy * dy;
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Solves a x + b y = e, c x + d y = f by elimination with full pivoting; false on a zero pivot.
bool SolveFullPivot(const double m[2][2], const double rhs[2], double out[2]) {
  int row = 0, column = 0;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      if (std::fabs(m[r][c]) > std::fabs(m[row][column])) {
        row = r;
        column = c;
      }
  const double pivot = m[row][column];
  if (pivot == 0) return false;
  // For x + 2y = 5, 3x + 4y = 6 the pivot is 4, the factor 0.5 and the reduced coefficient 1 - 1.5
  // = -0.5; the reduced right side is 5 - 3 = 2, so x = -4 and y = (6 + 12) / 4 = 4.5.
  const int otherRow = 1 - row, otherColumn = 1 - column;
  const double factor = m[otherRow][column] / pivot;
  const double reduced = m[otherRow][otherColumn] - factor * m[row][otherColumn];
  if (reduced == 0) return false;
  const double reducedRhs = rhs[otherRow] - factor * rhs[row];
  out[otherColumn] = reducedRhs / reduced;
  out[column] = (rhs[row] - m[row][otherColumn] * out[otherColumn]) / pivot;
  return true;
}

// Newton's method on both parameters at once; t1 and t2 change only on success.
int RefineWith(const Walker& first, const Walker& second, double* t1, double* t2) {
  double a = *t1, b = *t2;
  for (int step = 0; step < kNewtonSteps; ++step) {
    PointD p{}, q{}, tp{}, tq{};
    if (!Evaluate(first, a, &p, &tp) || !Evaluate(second, b, &q, &tq)) return 0;
    const double dx = q.x - p.x, dy = q.y - p.y;
    // The steps must satisfy p + tp d0 = q + tq d1. With p = (0, 0), tp = (1, 0), q = (3, -2), tq
    // = (0, 1) they are 3 and 2, and both points land on (3, 0).
    const double m[2][2] = {{-tp.x, tq.x}, {-tp.y, tq.y}};
    const double rhs[2] = {-dx, -dy};
    double d[2];
    // Exactly parallel tangents, or a zero tangent, end the refinement here.
    if (!SolveFullPivot(m, rhs, d)) return 0;
    a += d[0];
    b += d[1];
    // The gap was measured before this step, so the parameters returned are one correction further
    // on than the points tested.
    if (std::max(std::fabs(dx), std::fabs(dy)) <= kNewtonTolerance) {
      *t1 = a;
      *t2 = b;
      return 1;
    }
  }
  return 0;
}

}  // namespace

bool ArePlotsComparable(const GObj* a, const GObj* b) {
  if (!a || !b || a->constraintIndex != Method::kFunctionPlot || b->constraintIndex != Method::kFunctionPlot)
    return false;
  // Parent 1 is the coordinate system, compared by identity.
  if (ParentObjectAt(a, 1) != ParentObjectAt(b, 1)) return false;
  const int32_t form = PlotGeometryOf(a).plotForm;
  return form == PlotGeometryOf(b).plotForm && (form == PlotForm::kYOfX || form == PlotForm::kXOfY);
}

void BuildPathPairCandidates(const GObj* first, const GObj* second, PathPairCandidates* list) {
  // Zeroed before any return, so a pair that cannot be crossed has a built, empty list rather than
  // an unbuilt one.
  list->count = 0;
  const PathDescriptor* p = DescriptorOf(first);
  const PathDescriptor* q = DescriptorOf(second);
  if (!p || !q) return;
  if (!p->IntersectStraight && !q->IntersectStraight) {
    Collector c{list, first, second, p, q};
    if (ArePlotsComparable(first, second)) IntersectSampledCurves(CollectSampled, &c, first, second);
  } else if (p->IntersectStraight && q->PieceWalk) {
    Collector c{list, first, second, p, q};
    const Walker w = SecondWalker(second, first);
    BeginWork(w);
    q->PieceWalk(&c, CrossPiece, second);
    EndWork(w);
  }
  const PathInterfaceRecord* r = PathInterfaceOfObject(first);
  // A closed path has no end to count from, so the second path gives the order instead.
  const bool alongFirst = r && r->PathEnds && r->PathEnds(first) != PathEndCount::kClosed;
  // Intersection points store an index into this order: crossings found at first parameters 0.7,
  // 0.2 and 0.5 become candidates 2, 0 and 1. Changing the sort key would move existing points to
  // other crossings.
  std::stable_sort(list->items, list->items + list->count,
                   [alongFirst](const PathCandidate& x, const PathCandidate& y) {
                     return alongFirst ? x.firstParameter < y.firstParameter : x.secondParameter < y.secondParameter;
                   });
}

DerivedCacheOps PathPairCacheOps() { return {MakePairList, UpdatePairList, FreePairList}; }

int OrderPathPairForIntersection(GObj* const in[2], GObj* out[2]) {
  out[0] = in[0];
  out[1] = in[1];
  if (!out[0] || !out[1]) return 0;
  // A path may qualify for both places, so the given order is kept when it already fits; the
  // repeated test rejects pairs that fit neither way.
  if (!IsFirstOfPair(out[0]) || !IsPlotOrLocus(out[1])) std::swap(out[0], out[1]);
  if (!IsFirstOfPair(out[0]) || !IsPlotOrLocus(out[1])) return 0;
  if (IsPlotOrLocus(out[0]) && !ArePlotsComparable(out[0], out[1])) return 0;
  return 1;
}

int MakePathIntersectionList(ListOffset* data, GObj* first, GObj* second, PointD position) {
  const PathPairCandidates* list = CachedList(first, second);
  const int nearest = list ? NearestCandidate(*list, position) : -1;
  if (!ListHeapAllocList(1, data, 1)) return 0;
  uint32_t count = 0;
  // The -1 of an empty list becomes 0; stored as an unsigned word it would later be clamped to the
  // last candidate.
  ListElements(*data, &count)[0] = nearest > 0 ? static_cast<uint32_t>(nearest) : 0;
  return 1;
}

int NearestPathIntersectionPoint(GObj* first, GObj* second, PointD position, PointD* out) {
  const PathPairCandidates* list = CachedList(first, second);
  const int nearest = list ? NearestCandidate(*list, position) : -1;
  if (nearest < 0) return 0;
  *out = list->items[nearest].point;
  return 1;
}

int32_t CountPathIntersections(GObj* first, GObj* second) {
  const PathPairCandidates* list = CachedList(first, second);
  return list ? list->count : -1;
}

void ComputePathIntersection(GObj* object, const GObjHandle* parents) {
  GObj* first = ParentOf(parents, 0);
  GObj* second = ParentOf(parents, 1);
  // Cleared first, so every failure below leaves the point undefined.
  object->defined = 0;
  if (!first || !second || !RectsOverlap(first->bounds, second->bounds)) return;
  if (IsPlotOrLocus(first) && !ArePlotsComparable(first, second)) return;
  const Walker a = FirstWalker(first), b = SecondWalker(second, first);
  // No return may come between this and EndWork, or the second path's Begin would stay without its
  // End.
  BeginWork(b);
  const PathPairCandidates* list = CachedList(first, second);
  uint32_t k = 0;
  ReadDataWords(object, 1, &k);
  if (list && list->count > 0) {
    // With three candidates a stored index of 4 uses candidate 2. The stored word is not
    // rewritten, so the point returns to its own crossing when enough candidates reappear.
    if (k >= static_cast<uint32_t>(list->count)) k = static_cast<uint32_t>(list->count - 1);
    // Copies, so refinement leaves the cached candidates as they were.
    double t1 = list->items[k].firstParameter, t2 = list->items[k].secondParameter;
    PointD p{}, q{};
    // RefineWith steps once more after its last evaluation, so both parameters are evaluated
    // again: the first gives the position, the second only confirms that its parameter is still on
    // its path.
    if (RefineWith(a, b, &t1, &t2) && Evaluate(a, t1, &p, nullptr) && Evaluate(b, t2, &q, nullptr)) {
      object->defined = 1;
      PointGeometryOf(object).position = p;
      RefreshPointBounds(object);
    }
  }
  EndWork(b);
}
