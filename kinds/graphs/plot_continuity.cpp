#include "kinds/graphs/plot_continuity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/worker_pool.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/graphs/plots.h"
#include "model/gobj.h"
#include "render/stroke_tables.h"

namespace {

PlotPointAtOp gPlotPoints[kConstraintCount] = {};

// Samples per classification job.
constexpr int32_t kClassifyJobSamples = 512;
constexpr int kRefineHalvings = 40;
constexpr int kEndSearchTries = 10;
constexpr double kEndSearchSpan = 10;
constexpr double kCoincident = 0.00004;
constexpr double kPointLimit = 30000;

// The point samples of a plot where they lie in its records (after a colour word when the copies carry
// colours), read and written field by field.
struct SampleArray {
  uint8_t* base;
  uint32_t stride;
  uint32_t offset;
  int32_t count;

  uint8_t* At(int32_t i) const { return base + size_t(i) * stride + offset; }
  PointSample Load(int32_t i) const {
    PointSample s;
    std::memcpy(&s, At(i), sizeof s);
    return s;
  }
  void Store(int32_t i, const PointSample& s) const { std::memcpy(At(i), &s, sizeof s); }
  uint32_t State(int32_t i) const {
    uint32_t v;
    std::memcpy(&v, At(i) + offsetof(PointSample, state), sizeof v);
    return v;
  }
  void SetState(int32_t i, uint32_t v) const { std::memcpy(At(i) + offsetof(PointSample, state), &v, sizeof v); }
  double Coordinate(int32_t i, size_t field) const {
    double v;
    std::memcpy(&v, At(i) + field, sizeof v);
    return v;
  }
};

bool SamplesOf(GObj* plot, SampleArray* out) {
  PlotGeometry& g = PlotGeometryOf(plot);
  if (!g.samples || g.sampleCount <= 0 || g.sampleClass != ObjClass::kPoint) return false;
  const uint32_t offset = g.colouredSamples ? 4 : 0;
  if (g.sampleStride < offset + sizeof(PointSample)) return false;
  *out = {g.samples, g.sampleStride, offset, g.sampleCount};
  return true;
}

inline bool QuickAxis(int32_t c, int32_t p) {
  if (std::abs(c) < 26) return true;
  const bool same = (c > 0 && p > 0) || (c < 0 && p < 0);
  return same && std::abs(int64_t{c}) <= 8 * std::abs(int64_t{p});
}

inline bool StepJoins(PixelStep previous, PixelStep current) {
  if (QuickAxis(current.dx, previous.dx) && QuickAxis(current.dy, previous.dy)) return true;
  return JumpTest(previous, current) == 0;
}

// JumpTest's answer of no jump, kept out of line: the classification's loop keeps its steps in registers.
[[gnu::noinline]] bool NoJump(int32_t previousX, int32_t previousY, int32_t currentX, int32_t currentY) {
  return JumpTest({previousX, previousY}, {currentX, currentY}) == 0;
}

// The state of a defined sample whose next sample is defined too, from the step into it and the step onward
// (joins: the step into it joins the one before; previousDefined: there is one before); *nextJoins gets
// whether the step onward joins the step into it.
[[gnu::always_inline]] inline uint32_t StateBetween(bool joins, bool previousDefined, int32_t intoX, int32_t intoY,
                                                    int32_t onwardX, int32_t onwardY, bool* nextJoins) {
  *nextJoins = (QuickAxis(onwardX, intoX) && QuickAxis(onwardY, intoY)) || NoJump(intoX, intoY, onwardX, onwardY);
  uint32_t state = joins ? SampleState::kJoined : SampleState::kRunStart;
  if (state == SampleState::kRunStart && previousDefined && *nextJoins && NoJump(onwardX, onwardY, intoX, intoY))
    state = SampleState::kJoined;
  if (state == SampleState::kJoined && onwardX == intoX && onwardY == intoY) state = SampleState::kStraight;
  return state;
}

// What the classification reads: the definedness of every sample as computed and the sample positions,
// neither of which it changes. It writes only the states.
struct ClassifyContext {
  const SampleArray* samples;
  const uint8_t* defined;
  bool closed;
};

struct ClassifyJob {
  const ClassifyContext* context;
  int32_t first;
  int32_t end;  // one past the job's last sample
};

int32_t RoundedCoordinate(const SampleArray& s, int32_t i, size_t field) { return RoundPixel(s.Coordinate(i, field)); }

// The step from the sample before i to i (from the last sample to the first of a closed curve); none when
// either is undefined.
PixelStep StepInto(const ClassifyContext& c, int32_t i) {
  const SampleArray& s = *c.samples;
  int32_t before = i - 1;
  if (i == 0) {
    if (!c.closed) return {0, 0};
    before = s.count - 1;
  }
  if (before < 0 || !c.defined[i] || !c.defined[before]) return {0, 0};
  return {RoundedCoordinate(s, i, offsetof(PointSample, x)) - RoundedCoordinate(s, before, offsetof(PointSample, x)),
          RoundedCoordinate(s, i, offsetof(PointSample, y)) - RoundedCoordinate(s, before, offsetof(PointSample, y))};
}

// Gives each sample of the job the state the walk over the whole array leaves at it: its own join to the
// sample before it, then what the walk's visit of the next sample does to it (joining it after all, or
// marking it as the middle of a straight run). Each decision reads the steps into the sample before, the
// sample itself and the next one, carried along the job with each position rounded once.
void Classify(void* slot) {
  const auto* job = static_cast<const ClassifyJob*>(slot);
  const ClassifyContext& c = *job->context;
  const SampleArray& s = *c.samples;
  const uint8_t* defined = c.defined;
  const int32_t n = s.count;
  const int32_t first = job->first;
  const int32_t end = job->end;
  uint8_t* const base = s.base + s.offset;
  const size_t stride = s.stride;
  const PixelStep firstInto = StepInto(c, first);
  bool here = defined[first] != 0;
  bool previousDefined = first >= 1 && defined[first - 1];
  bool joins = first >= 1 && here && previousDefined && StepJoins(StepInto(c, first - 1), firstInto);
  // The step into the sample and its rounded position, kept in registers along the job.
  int32_t intoX = firstInto.dx, intoY = firstInto.dy, x = 0, y = 0;
  if (here) {
    x = RoundedCoordinate(s, first, offsetof(PointSample, x));
    y = RoundedCoordinate(s, first, offsetof(PointSample, y));
  }
  const int32_t lastWithNext = std::min(end, n - 1);  // the samples of the job that have a next one
  for (int32_t i = first; i < end; ++i) {
    // The common stretch first: the sample, the one before it and the next one all defined, walked by the
    // sample's record and the next one's flag.
    if (here && previousDefined && i < lastWithNext) {
      uint8_t* at = base + size_t(i) * stride;
      const uint8_t* nextDefined = defined + i + 1;
      const uint8_t* const lastNext = defined + lastWithNext;
      for (; nextDefined <= lastNext && *nextDefined; ++nextDefined, at += stride) {
        double v[2];
        std::memcpy(v, at + stride + offsetof(PointSample, x), sizeof v);
        const int32_t nextX = RoundPixel(v[0]), nextY = RoundPixel(v[1]);
        const int32_t onwardX = nextX - x, onwardY = nextY - y;
        bool nextJoins = false;
        const uint32_t state = StateBetween(joins, true, intoX, intoY, onwardX, onwardY, &nextJoins);
        std::memcpy(at + offsetof(PointSample, state), &state, sizeof state);
        intoX = onwardX;
        intoY = onwardY;
        joins = nextJoins;
        x = nextX;
        y = nextY;
      }
      i = static_cast<int32_t>(nextDefined - defined) - 1;
    }
    if (i >= end) break;
    uint8_t* const at = base + size_t(i) * stride;
    const bool nextDefined = i + 1 < n && defined[i + 1];
    int32_t nextX = 0, nextY = 0;
    if (nextDefined) {
      double v[2];
      std::memcpy(v, at + stride + offsetof(PointSample, x), sizeof v);
      nextX = RoundPixel(v[0]);
      nextY = RoundPixel(v[1]);
    }
    uint32_t state = SampleState::kUndefined;
    int32_t onwardX = 0, onwardY = 0;
    bool nextJoins = false;
    if (here) {
      state = joins ? SampleState::kJoined : SampleState::kRunStart;
      if (nextDefined) {
        onwardX = nextX - x;
        onwardY = nextY - y;
        state = StateBetween(joins, previousDefined, intoX, intoY, onwardX, onwardY, &nextJoins);
      }
    }
    std::memcpy(at + offsetof(PointSample, state), &state, sizeof state);
    intoX = onwardX;
    intoY = onwardY;
    joins = nextJoins;
    x = nextX;
    y = nextY;
    previousDefined = here;
    here = nextDefined;
  }
}

// Classifies the joins on the worker pool (a plot large enough to pay for it), each job writing the states of
// its own slice.
void ClassifyJoins(const ClassifyContext& context) {
  const int32_t n = context.samples->count;
  WorkerSet set;
  const int workers =
      AcquireWorkers(n < kPooledPlotSamples ? 1 : n / kClassifyJobSamples + 1, sizeof(ClassifyJob), &set);
  if (workers <= 0) {
    ClassifyJob all{&context, 0, n};
    Classify(&all);
    return;
  }
  const int32_t per = n / workers;
  for (int k = 0; k < workers; ++k) {
    auto* job = static_cast<ClassifyJob*>(WorkerSlotAt(set, k));
    job->context = &context;
    job->first = k * per;
    job->end = k == workers - 1 ? n : (k + 1) * per;
  }
  RunOnWorkers(Classify, &set);
  ReleaseWorkers(&set);
}

void Refine(GObj* plot, const SampleArray& s, int32_t definedIndex, double undefinedT, Rect16* bounds) {
  PointSample sample = s.Load(definedIndex);
  RefineDomainEdge(plot, &sample, undefinedT, bounds);
  s.Store(definedIndex, sample);
}

void SetEndStates(GObj* plot, const SampleArray& s, Rect16* bounds) {
  PlotGeometry& g = PlotGeometryOf(plot);
  const int32_t n = s.count;
  auto plain = [&](int end) { g.endStates[end] = s.State(end == 0 ? 0 : n - 1) == SampleState::kUndefined ? 1 : 0; };
  switch (g.plotEnds) {
    case PathEndCount::kClosed:
      g.endStates[0] = g.endStates[1] = 1;
      break;
    case PathEndCount::kTwoEnds:
      plain(0);
      plain(1);
      break;
    case PathEndCount::kOneEnd:
    case PathEndCount::kNoEnd: {
      const double h = (g.rangeEnd - g.rangeStart) / (2.0 * n);
      if (g.plotEnds == PathEndCount::kNoEnd || g.rangeStart != 0)
        EndHandle(plot, 0, h, bounds);
      else
        plain(0);
      EndHandle(plot, 1, h, bounds);
      break;
    }
    default:
      break;
  }
}

}  // namespace

PlotPointAtOp RegisterPlotPointAt(ConstraintIndex method, PlotPointAtOp op) {
  if (!IsConstraintInTable(method)) return nullptr;
  PlotPointAtOp previous = gPlotPoints[ToU32(method)];
  gPlotPoints[ToU32(method)] = op;
  return previous;
}

PlotPointAtOp PlotPointAtOf(ConstraintIndex method) {
  return IsConstraintInTable(method) ? gPlotPoints[ToU32(method)] : nullptr;
}

PlotPointAtRegistrar::PlotPointAtRegistrar(ConstraintIndex method, PlotPointAtOp op)
    : method_(method), previous_(RegisterPlotPointAt(method, op)) {}

PlotPointAtRegistrar::~PlotPointAtRegistrar() { RegisterPlotPointAt(method_, previous_); }

int PlotPointAt(GObj* plot, double t, PointD* point) {
  PlotPointAtOp op = plot ? PlotPointAtOf(plot->constraintIndex) : nullptr;
  return op ? op(plot, t, point) : 0;
}

int JumpTest(PixelStep previous, PixelStep current) {
  const int64_t a = previous.dx, c = previous.dy, b = current.dx, d = current.dy;
  if (a != 0 && std::abs(b) > 10 * std::abs(a)) return 1;
  if (c != 0 && std::abs(d) > 10 * std::abs(c)) return 1;
  if (a == 0 && c == 0) return 1;
  const int64_t dot = a * b + c * d;
  if (dot < 0) return 1;
  return 3 * std::abs(a * d - c * b) > 5 * dot ? 1 : 0;
}

void RefineDomainEdge(GObj* plot, PointSample* defined, double undefinedT, Rect16* bounds) {
  double u = undefinedT, d = defined->t;
  PointD last{defined->x, defined->y};
  double lastT = d;
  bool found = false;
  for (int i = 0; i < kRefineHalvings; ++i) {
    const double m = (u + d) / 2;
    if (m == u || m == d) break;
    PointD p{};
    if (!PlotPointAt(plot, m, &p) || !(std::fabs(p.x) <= kPointLimit) || !(std::fabs(p.y) <= kPointLimit)) {
      u = m;
      continue;
    }
    d = m;
    const double q = (p.x - last.x) * (p.x - last.x) + (p.y - last.y) * (p.y - last.y);
    last = p;
    lastT = m;
    found = true;
    if (!(q > 1e-8 && q < 10000)) break;
  }
  if (!found) return;
  defined->x = last.x;
  defined->y = last.y;
  defined->t = lastT;
  if (bounds) MergeSamplePoint(bounds, RoundPixel(last.x), RoundPixel(last.y));
}

void PlotContinuityPass(GObj* plot, Rect16* bounds) {
  SampleArray s;
  if (!SamplesOf(plot, &s)) return;
  const PlotGeometry& g = PlotGeometryOf(plot);
  const int32_t n = s.count;
  const bool closed = g.plotEnds == PathEndCount::kClosed;
  std::vector<uint8_t> defined(static_cast<size_t>(n));
  bool gaps = false;
  for (int32_t i = 0; i < n; ++i) {
    const bool here = s.State(i) != SampleState::kUndefined;
    defined[size_t(i)] = here ? 1 : 0;
    gaps = gaps || !here;
  }

  // Where the curve starts to exist after a gap, the first defined sample moves to the edge before the joins
  // are classified: the step after it is measured from there.
  for (int32_t i = 1; gaps && i < n; ++i)
    if (defined[size_t(i)] && !defined[size_t(i - 1)]) Refine(plot, s, i, s.Load(i - 1).t, bounds);

  const ClassifyContext context{&s, defined.data(), closed};
  ClassifyJoins(context);

  // Where it stops existing, the last defined sample moves to the edge after its join was decided.
  for (int32_t i = 0; gaps && i + 1 < n; ++i)
    if (defined[size_t(i)] && !defined[size_t(i + 1)]) Refine(plot, s, i, s.Load(i + 1).t, bounds);

  if (closed && n > 1) {
    const int32_t last = n - 1;
    const double width = g.rangeEnd - g.rangeStart;
    if (defined[size_t(last)] && !defined[0]) Refine(plot, s, last, s.Load(0).t + width, bounds);
    if (!defined[size_t(last)] && defined[0]) Refine(plot, s, 0, s.Load(last).t - width, bounds);
    if (defined[0] && defined[size_t(last)] && n > 2 && defined[size_t(last - 1)] &&
        StepJoins(StepInto(context, last), StepInto(context, 0)))
      s.SetState(0, SampleState::kJoined);
  }
  SetEndStates(plot, s, bounds);
}

int PlotEndSearch(GObj* plot, double* step, double t, PointD* plus, PointD* minus) {
  double h = *step;
  for (int i = 0; i < kEndSearchTries; ++i) {
    PointD a{}, b{};
    const bool both = PlotPointAt(plot, t + h, &a) && PlotPointAt(plot, t - h, &b);
    if (both && std::fabs(a.x - b.x) < kEndSearchSpan && std::fabs(a.y - b.y) < kEndSearchSpan) {
      *plus = a;
      *minus = b;
      *step = h;
      return 1;
    }
    h /= 2;
  }
  return 0;
}

void EndHandle(GObj* plot, int end, double h, Rect16* bounds) {
  SampleArray s;
  if (!SamplesOf(plot, &s)) return;
  PlotGeometry& g = PlotGeometryOf(plot);
  const int32_t index = end == 0 ? 0 : s.count - 1;
  const PointSample sample = s.Load(index);
  g.endStates[end] = 1;
  PointD plus{}, minus{};
  if (sample.state == SampleState::kUndefined || !PlotEndSearch(plot, &h, sample.t, &plus, &minus)) return;
  const PointD inner = end == 0 ? plus : minus;
  const PointD outer = end == 0 ? minus : plus;
  const double dx = outer.x - inner.x, dy = outer.y - inner.y;
  if (std::fabs(dx) < kCoincident && std::fabs(dy) < kCoincident) return;
  double direction;
  if (std::fabs(dx) < 1e-12) {
    direction = dy < 0 ? -kHalfPi : kHalfPi;
  } else {
    direction = std::atan(dy / dx);
    if (dx < 0) direction += dy < 0 ? -kPi : kPi;
  }
  g.endDirections[end] = direction;
  g.endStates[end] = 2;
  if (!bounds) return;
  // The handle is drawn as an arrowhead reaching past the end sample in its direction.
  const LineWeightRecord& weight = LineWeightOf(plot->lineWeight);
  const auto reach = static_cast<int32_t>(std::ceil(weight.PenWidth + weight.ArrowSize));
  const int32_t cx = RoundPixel(sample.x), cy = RoundPixel(sample.y);
  MergeSamplePoint(bounds, cx - reach, cy - reach);
  MergeSamplePoint(bounds, cx + reach, cy + reach);
}
