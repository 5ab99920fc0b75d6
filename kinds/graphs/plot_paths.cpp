/*
 * Answers geometric questions about sampled curves: the nearest point, a random point, arc length,
 * tangent, pieces and crossings. PlotPathInterface puts most of these functions into one table,
 * and kPlotDescriptor holds those for working piece by piece. Callers speak in u from 0 to 1,
 * while samples and PlotPointAt use t, so TOfU and UOfT convert at the border. The nearest point
 * is first sought among the stored samples and then refined by exact evaluation. A sample's state
 * describes its link to the sample before it. On a closed curve the piece back to sample 0 ends at
 * rangeEnd, not at that sample's own t.
 */
#include "kinds/graphs/plot_paths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kinds/graphs/plot_continuity.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/next_random.h"

namespace {

constexpr int kRandomDraws = 31;
// The batch lives on the stack, so this number bounds the memory SamplePlotAlong needs for any
// count.
constexpr int kSampleBatch = 64;
constexpr int kNearestDepth = 16;
// An upper bound: a double has 53 significant bits, so the step usually vanishes beside the centre
// before the last halving.
constexpr int kHalvingSteps = 64;

// PlotPointAt wants a plot it may change, while the path operations receive a const one. The cast
// relies on each evaluation leaving the plot as it found it.
GObj* Mutable(const GObj* plot) { return const_cast<GObj*>(plot); }

bool IsClosed(const PlotGeometry& g) { return g.plotEnds == PathEndCount::kClosed; }

double TOfU(const PlotGeometry& g, double u) { return g.rangeStart + u * (g.rangeEnd - g.rangeStart); }
// The inverse of TOfU: with the range 2..6, t = 3 gives 0.25. An empty range has no inverse and
// answers 0 instead of dividing by zero.
double UOfT(const PlotGeometry& g, double t) {
  const double span = g.rangeEnd - g.rangeStart;
  return span != 0 ? (t - g.rangeStart) / span : 0;
}

// Function and parametric plots and number-driven loci answer their own parameter in slots 12 and 13.
bool AnswersOwnParameter(const GObj* plot) {
  const ConstraintIndex c = plot->constraintIndex;
  return c == Method::kFunctionPlot || c == Method::kParametricPlot || c == Method::kPolarParametricPlot ||
         c == Method::kLocusOverRange;
}

double Distance2(PointD a, PointD b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// --- the nearest point ---
struct NearestSearch {
  GObj* plot;
  PointD query;
  PointD best;
  double bestT;
  // Squared, as Distance2 gives it; values compared with it must be squared too.
  double bestDistance;
};

// Evaluates the exact curve at t and keeps the point only when it is strictly nearer. False means
// either undefined or no gain, and both end the refinement in RefineNearest.
bool Nearer(NearestSearch& s, double t, PointD* at) {
  if (!PlotPointAt(s.plot, t, at)) return false;
  const double d = Distance2(*at, s.query);
  if (d >= s.bestDistance) return false;
  s.best = *at;
  s.bestT = t;
  s.bestDistance = d;
  return true;
}

// The first two say that the query projects before the start or beyond the end of the chord. The
// other two end the search on that chord; the best point is in NearestSearch either way.
enum RefineAnswer { kFootBefore = 0, kFootAfter = 1, kDone = 2, kStop = 3 };

// Projects the query onto the chord p1–p2, takes the same fraction of the parameter span and
// evaluates the curve there, then repeats on both parts. For the chord (0, 0)–(10, 0) and the
// query (3, 4), d is 0.3; with t1 = 2 and span 0.5 the curve is tried at t = 2.15.
int RefineNearest(NearestSearch& s, int depth, PointD p1, double t1, PointD p2, double span) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  // Coinciding ends would make the division below 0/0.
  if (span <= 0 || (p1.x == p2.x && p1.y == p2.y)) return kDone;
  const double d = ((s.query.x - p1.x) * dx + (s.query.y - p1.y) * dy) / (dx * dx + dy * dy);
  if (d <= 0) return d == 0 ? kDone : kFootBefore;
  if (d >= 1) return d == 1 ? kDone : kFootAfter;
  const PlotGeometry& g = PlotGeometryOf(s.plot);
  double t = t1 + d * span;
  if (IsClosed(g) && t >= g.rangeEnd) t -= g.rangeEnd;
  PointD at{};
  if (!Nearer(s, t, &at)) return kDone;
  // Tested after Nearer, so the point found at the greatest depth still counts.
  if (depth > kNearestDepth) return kStop;
  const int before = RefineNearest(s, depth + 1, p1, t1, at, d * span);
  const int after = RefineNearest(s, depth + 1, at, t, p2, (1 - d) * span);
  // Only when the first part puts the foot past its end and the second before its start do both
  // point at their shared point. Any other pair of answers keeps the best found so far.
  if (before != kFootAfter || after != kFootBefore) return kStop;
  // The foot lies between the two halves: close in on it by halving steps.
  const double low = t1, high = t1 + span;
  double half = span;
  for (int step = 0; step < kHalvingSteps; ++step) {
    half /= 2;
    // Fixed for the whole pass: an improvement on the left does not move the right-hand trial
    // point, which was already computed.
    const double centre = s.bestT;
    const double left = centre - half, right = centre + half;
    // Trials stay inside the chord's own span. Once left equals centre, the step is below the
    // precision of a double and further passes would gain nothing.
    if (left < low || right > high || left == centre) break;
    PointD pl{}, pr{};
    const bool definedLeft = PlotPointAt(s.plot, left, &pl);
    const bool definedRight = PlotPointAt(s.plot, right, &pr);
    if (!definedLeft || !definedRight) break;
    for (auto [tt, pp] : {std::pair{left, pl}, std::pair{right, pr}}) {
      const double dd = Distance2(pp, s.query);
      if (dd < s.bestDistance) {
        s.best = pp;
        s.bestT = tt;
        s.bestDistance = dd;
      }
    }
  }
  return kDone;
}

// Samples inside a straight run count as joined here, though the walks over pieces skip them.
bool IsJoined(uint32_t state) { return state == SampleState::kJoined || state == SampleState::kStraight; }

// Refines toward the neighbour from sample `from` (earlier) to sample `to`, whose parameter span ends at toT.
void RefineBetween(NearestSearch& s, const PointSample& from, PointD to, double toT) {
  // The exact middle splits the span, so a bend between two samples is not judged by one chord
  // alone. Where the middle is undefined, the whole span is refined as one piece.
  const double middleT = (from.t + toT) / 2;
  PointD middle{};
  const bool middleDefined = PlotPointAt(s.plot, middleT, &middle);
  if (middleDefined) {
    const double d = Distance2(middle, s.query);
    if (d < s.bestDistance) {
      s.best = middle;
      s.bestT = middleT;
      s.bestDistance = d;
    }
  }
  const PointD first{from.x, from.y};
  const int answer =
      RefineNearest(s, 0, first, from.t, middleDefined ? middle : to, (middleDefined ? middleT : toT) - from.t);
  // If the first half already places the foot before its start, the second half lies farther along
  // and is not tried.
  if (middleDefined && answer != kFootBefore) RefineNearest(s, 0, middle, middleT, to, toT - middleT);
}

}  // namespace

int PlotPointAtNormalised(const GObj* plot, double u, PointD* point) {
  return PlotPointAt(Mutable(plot), TOfU(PlotGeometryOf(plot), u), point);
}

namespace {

// Where the curve is undefined the caller's point stays unchanged.
void PlotPointAtParameter(const GObj* plot, double u, PointD* point, int* defined) {
  PointD at{};
  const int ok = PlotPointAtNormalised(plot, u, &at);
  if (ok) *point = at;
  *defined = ok;
}

void PlotDomain(const GObj*, const Rect16*, double domain[2]) {
  domain[0] = 0;
  domain[1] = 1;
}

// A one-ended plot also answers two ends here; path code only learns whether the curve is closed.
int PlotPathEnds(const GObj* plot) {
  return PlotGeometryOf(plot).plotEnds == PathEndCount::kClosed ? PathEndCount::kClosed : PathEndCount::kTwoEnds;
}

void PlotLength(const GObj* plot, const double range[2], double* length) {
  PlotArcLength(plot, range, length, nullptr);
}

// The foot is found in u, but plots that answer their own parameter get it back as t: with the
// range −5..5, u = 0.3 becomes −2.
void PlotNormalisedNearest(const GObj* plot, PointD point, PointD* foot, double* parameter) {
  double u = 0;
  NearestPlotParameter(plot, point, foot, &u, nullptr);
  if (parameter) *parameter = AnswersOwnParameter(plot) ? TOfU(PlotGeometryOf(plot), u) : u;
}

void PlotNormalisedRule(const GObj* plot, const double* parameter, int* status, PointD* point) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  // Without a parameter the call asks for the range itself, which comes back in the point as x =
  // start and y = end.
  if (!parameter) {
    *point = {g.rangeStart, g.rangeEnd};
    *status = kNormalisedPlaced;
    return;
  }
  double u = AnswersOwnParameter(plot) ? UOfT(g, *parameter) : *parameter;
  // A closed curve has no outside: 1.25 wraps to 0.25 before the range test.
  if (IsClosed(g)) u = FractionalPart(u);
  // Written as a negation so that NaN is refused too.
  if (!(u >= 0 && u <= 1)) {
    *status = kNormalisedOutOfRange;
    return;
  }
  int defined = 0;
  PlotPointAtParameter(plot, u, point, &defined);
  *status = defined ? kNormalisedPlaced : kNormalisedUndefined;
}

void WalkPlotSegments(void* data, PiecePerStepOp perPiece, const GObj* plot) {
  ForEachPlotSegment(data, perPiece, plot);
}

const PathDescriptor kPlotDescriptor = {SavePlotDriver, RestorePlotDriver, PlotPointAndTangent,
                                        nullptr,        WalkPlotSegments,  PlotSegmentParameter};

}  // namespace

void RandomPlotParameter(const GObj* plot, int, const Rect16* rect, uint32_t* stored, double* parameter,
                         PointD* point) {
  const int draws = plot->defined && rect && RectsOverlap(*rect, plot->bounds) ? kRandomDraws : 1;
  double u = 0;
  for (int i = 0; i < draws; ++i) {
    u = NextRandom() / 32767.0;
    PointD at{};
    // An undefined plot gets a single draw, so the caller still receives a u while the point stays
    // as it was.
    if (!plot->defined || !PlotPointAtNormalised(plot, u, &at)) continue;
    if (point) *point = at;
    const Point16 r = RoundedPoint(at);
    // The test uses the rounded pixel, with all four edges included.
    if (rect && r.x >= rect->left && r.x <= rect->right && r.y >= rect->top && r.y <= rect->bottom) break;
  }
  if (parameter) *parameter = u;
  if (stored) DoubleToWords(u, stored);
}

void NearestPlotParameter(const GObj* plot, PointD point, PointD* foot, double* parameter, uint32_t* stored) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  const PointSample* samples = PointSamplesOf(plot);
  // With no defined sample these starting values are the answer: the foot is the query point
  // itself and u is 0.
  NearestSearch s{Mutable(plot), point, point, g.rangeStart, DBL_MAX};
  int nearest = -1;
  for (int32_t i = 0; samples && i < g.sampleCount; ++i) {
    if (samples[i].state == SampleState::kUndefined) continue;
    const double d = Distance2({samples[i].x, samples[i].y}, point);
    // Strictly less, so the earliest of equally near samples is kept.
    if (d < s.bestDistance) {
      s.bestDistance = d;
      nearest = i;
    }
  }
  if (nearest >= 0) {
    const int32_t n = g.sampleCount;
    const PointSample& here = samples[nearest];
    s.best = {here.x, here.y};
    s.bestT = here.t;
    // Toward the sample before (the first sample's is the last, its span ending at the range end).
    if (IsJoined(here.state)) {
      const PointSample& before = samples[nearest > 0 ? nearest - 1 : n - 1];
      if (before.state != SampleState::kUndefined)
        RefineBetween(s, before, {here.x, here.y}, nearest > 0 ? here.t : g.rangeEnd);
    }
    // Toward the sample after (the last sample's is the first).
    const PointSample& after = samples[nearest + 1 < n ? nearest + 1 : 0];
    // The later sample holds the link, so the state of `after` decides here, not that of `here`.
    // On an open curve the step from the last sample to the first is no piece.
    if (IsJoined(after.state) && (nearest + 1 < n || IsClosed(g)))
      RefineBetween(s, here, {after.x, after.y}, nearest + 1 < n ? after.t : g.rangeEnd);
  }
  const double u = UOfT(g, s.bestT);
  if (foot) *foot = s.best;
  if (parameter) *parameter = u;
  if (stored) DoubleToWords(u, stored);
}

void SamplePlotAlong(const GObj* plot, int count, const double*, PathSampleOp sample, void* data) {
  if (count <= 0 || !sample) return;
  const bool closed = IsClosed(PlotGeometryOf(plot));
  struct Taken {
    double u;
    PointD point;
    int defined;
  } batch[kSampleBatch];
  for (int first = 0; first < count; first += kSampleBatch) {
    const int size = std::min(kSampleBatch, count - first);
    for (int i = 0; i < size; ++i) {
      const int k = first + i;
      Taken& taken = batch[i];
      // On a closed curve u = 1 would repeat u = 0, so a count of 4 gives 0, 0.25, 0.5, 0.75. An
      // open curve includes both ends: 5 gives 0, 0.25, 0.5, 0.75, 1, with the last set to exactly
      // 1.0 so that rounding cannot miss it.
      taken.u = closed ? static_cast<double>(k) / count
                       : (count > 1 ? (k == count - 1 ? 1.0 : static_cast<double>(k) / (count - 1)) : 0.0);
      taken.point = {};
      taken.defined = PlotPointAtNormalised(plot, taken.u, &taken.point);
    }
    // The callbacks run once their batch is fully evaluated, so none comes between two evaluations
    // of the same batch.
    for (int i = 0; i < size; ++i) sample(data, batch[i].u, batch[i].point, batch[i].defined);
  }
}

void PlotArcLength(const GObj* plot, const double range[2], double* inside, double* outside) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  const PointSample* samples = PointSamplesOf(plot);
  const double ta = TOfU(g, std::min(range[0], range[1])), tb = TOfU(g, std::max(range[0], range[1]));
  double in = 0, out = 0;
  for (int32_t i = 0; samples && i < g.sampleCount; ++i) {
    const PointSample& s = samples[i];
    if (!IsJoined(s.state)) continue;
    const PointSample& before = samples[i > 0 ? i - 1 : g.sampleCount - 1];
    const double from = before.t, to = i > 0 ? s.t : g.rangeEnd;
    double length = std::hypot(s.x - before.x, s.y - before.y);
    // The range lies within a single piece, which is shared out by parameter: a piece 20 pixels
    // long over t 0..1 gives 5 for 0.25..0.5. Otherwise a piece counts whole, by where its end
    // falls.
    if (ta >= from && tb <= to && to > from) {
      // Both samples lie on the same spot, so the exact curve is asked for the distance.
      if (length == 0) {
        PointD p{}, q{};
        if (PlotPointAt(Mutable(plot), from, &p) && PlotPointAt(Mutable(plot), to, &q))
          length = std::hypot(q.x - p.x, q.y - p.y);
      }
      in += length * (tb - ta) / (to - from);
    } else if (to >= ta && to <= tb) {
      in += length;
    } else {
      out += length;
    }
  }
  // A reversed range on a closed curve means the way through the closing piece: from 0.9 to 0.1 is
  // the part that 0.1..0.9 leaves out.
  if (range[1] < range[0]) std::swap(in, out);
  *inside = in;
  if (outside) *outside = out;
}

void PlotParameterDistance(const GObj* plot, double first, double second, double range[2], double* length,
                           int* direction) {
  range[0] = 0;
  range[1] = 1;
  const double pair[2] = {first, second};
  if (!IsClosed(PlotGeometryOf(plot))) {
    // An open curve has just one way between two parameters, so the order is removed before
    // measuring.
    const double ordered[2] = {std::min(first, second), std::max(first, second)};
    *direction = first > second ? 1 : 0;
    PlotArcLength(plot, ordered, length, nullptr);
    return;
  }
  double inside = 0, outside = 0;
  // The pair goes in unsorted, so a reversed one measures the way through the closing piece. The
  // shorter way is the distance: 30 inside and 70 outside give 30.
  PlotArcLength(plot, pair, &inside, &outside);
  *direction = outside > inside ? 1 : 0;
  *length = std::min(inside, outside);
}

// Every evaluation of a plot puts its locus driver and chain back itself (PlotPointAt), so a search keeps
// nothing across evaluations; these mark where one begins and ends.
void SavePlotDriver(const GObj*) {}
void RestorePlotDriver(const GObj*) {}

// The tangent is a difference quotient per unit of u, not of unit length. An undefined point
// answers 0 and leaves both outputs alone; a defined point without a usable neighbour answers 1
// with a zero tangent.
int PlotPointAndTangent(const GObj* plot, double u, PointD* point, PointD* tangent) {
  if (IsClosed(PlotGeometryOf(plot))) u = FractionalPart(u);
  PointD at{};
  if (!PlotPointAtNormalised(plot, u, &at)) return 0;
  *point = at;
  if (!tangent) return 1;
  static const double kStepScale = std::sqrt(DBL_EPSILON);
  const double m = std::max(std::fabs(at.x), std::fabs(at.y));
  // Adding u and taking it away again leaves the step that really separates the two parameters
  // after rounding, so the quotient divides by the true difference.
  double h = (u + kStepScale * m) - u;
  // At the origin the scaled step is 0, and a small one may be lost beside u; the unscaled step
  // replaces it.
  if (!(h > 0)) h = kStepScale;
  PointD next{};
  if (!PlotPointAtNormalised(plot, u + h, &next)) {
    // The curve may end or break just ahead, so the step is tried backwards. The division uses the
    // negative h, which keeps the tangent pointing toward growing u.
    h = -h;
    if (!PlotPointAtNormalised(plot, u + h, &next)) {
      *tangent = {0, 0};
      return 1;
    }
  }
  *tangent = {(next.x - at.x) / h, (next.y - at.y) / h};
  return 1;
}

int ForEachPlotSegment(void* data, PiecePerStepOp perPiece, const GObj* plot) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  const PointSample* samples = PointSamplesOf(plot);
  int previous = -1;
  for (int32_t i = 0; samples && i < g.sampleCount; ++i) {
    const PointSample& s = samples[i];
    // A straight sample does not become `previous`, so a run with samples 1 and 2 straight and 3
    // joined yields one piece from 0 to 3.
    if (s.state == SampleState::kStraight) continue;
    if (previous >= 0 && s.state == SampleState::kJoined) {
      const PointSample& p = samples[previous];
      perPiece(data, {p.x, p.y}, p.t, {s.x, s.y}, s.t, previous);
    }
    previous = i;
  }
  // The closing piece, handed on with rangeEnd because sample 0's own t belongs to the other end
  // of the range.
  if (IsClosed(g) && samples && g.sampleCount > 0 && samples[0].state == SampleState::kJoined && previous >= 0) {
    const PointSample& p = samples[previous];
    perPiece(data, {p.x, p.y}, p.t, {samples[0].x, samples[0].y}, g.rangeEnd, previous);
  }
  return previous;
}

double PlotSegmentParameter(const GObj* plot, int sample, double fraction) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  const PointSample* samples = PointSamplesOf(plot);
  if (!samples || sample < 0 || sample >= g.sampleCount) return 0;
  int j = sample + 1;
  while (j < g.sampleCount && samples[j].state == SampleState::kStraight) ++j;
  const double ti = samples[sample].t;
  const double tj = j < g.sampleCount ? samples[j].t : g.rangeEnd;
  return UOfT(g, ti + (tj - ti) * fraction);
}

void IntersectSampledCurves(SampledCrossingOp collect, void* collector, const GObj* first, const GObj* second) {
  const PointSample* a = PointSamplesOf(first);
  const PointSample* b = PointSamplesOf(second);
  if (!a || !b) return;
  const PlotGeometry& ga = PlotGeometryOf(first);
  const PlotGeometry& gb = PlotGeometryOf(second);
  const int32_t countA = ga.sampleCount, countB = gb.sampleCount;
  if (countA <= 0 || countB <= 0) return;
  // A closed curve takes one extra step, which the modulo below brings back to sample 0 for the
  // closing piece.
  const int32_t endA = countA + (IsClosed(ga) ? 1 : 0), endB = countB + (IsClosed(gb) ? 1 : 0);
  int32_t ia = 0, ib = 0, previousA = -1, previousB = -1;
  bool reported = false;
  PointD last{};
  while (ia < endA && ib < endB) {
    const int32_t ka = ia % countA, kb = ib % countB;
    const PointSample& sa = a[ka];
    const PointSample& sb = b[kb];
    const bool segmentA = sa.state == SampleState::kJoined && previousA >= 0;
    const bool segmentB = sb.state == SampleState::kJoined && previousB >= 0;
    if (segmentA && segmentB) {
      LineRecord la{}, lb{};
      MakeLine({a[previousA].x, a[previousA].y}, {sa.x, sa.y}, &la);
      MakeLine({b[previousB].x, b[previousB].y}, {sb.x, sb.y}, &lb);
      PointD at{};
      double params[2] = {};
      // Neighbouring pieces share an end, so a crossing exactly on a sample can turn up twice in a
      // row; it is compared with the last one reported.
      if (IntersectLines(la, lb, kSegmentKind, kSegmentKind, &at, params) &&
          !(reported && at.x == last.x && at.y == last.y)) {
        collect(collector, PlotSegmentParameter(first, previousA, params[0]),
                PlotSegmentParameter(second, previousB, params[1]), at);
        reported = true;
        last = at;
      }
    }
    const bool both = segmentA && segmentB;
    // Works like a merge: a curve without a piece at hand moves on, otherwise the one whose piece
    // ends first does, and equal ends move both. Pieces ending at 1, 2, 3 against 2, 4 are paired
    // as 1–2, 2–2 and 3–4.
    const bool advanceA = !segmentA || (both && sa.t <= sb.t);
    const bool advanceB = !segmentB || (both && sb.t <= sa.t);
    if (advanceA) {
      if (sa.state != SampleState::kStraight) previousA = ka;
      ++ia;
    }
    if (advanceB) {
      if (sb.state != SampleState::kStraight) previousB = kb;
      ++ib;
    }
  }
}

PathInterfaceRecord PlotPathInterface() {
  PathInterfaceRecord r{};
  // The stored parameter is one double, split into two 32-bit words by DoubleToWords.
  r.ParamWords = 2;
  r.PointAtParameter = PlotPointAtParameter;
  r.PlaceFromStoredParameter = PlaceFromStoredDouble;
  r.RandomPoint = RandomPlotParameter;
  r.NearestParameter = NearestPlotParameter;
  r.ParameterDomain = PlotDomain;
  r.ClampParameterToDomain = ClampToDomainByRandomPoint;
  r.SampleAlongPath = SamplePlotAlong;
  r.FlattenParameter = FlattenParameterOneDouble;
  r.PathEnds = PlotPathEnds;
  r.ArcLengthBetween = PlotLength;
  r.StoredFormOfParameter = StoredFormIsParameter;
  r.ParameterDistance = PlotParameterDistance;
  r.NormalisedNearestParameter = PlotNormalisedNearest;
  r.PointAtNormalisedParameter = PlotNormalisedRule;
  r.GetPathDescriptor = [](const GObj*) { return &kPlotDescriptor; };
  return r;
}
