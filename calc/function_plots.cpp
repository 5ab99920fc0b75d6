/*
 * Samples function and parametric plots into pixel points and finds the pixel bounds they cover.
 * ComputeFunctionPlot gathers the coordinate system and the compiled programs into a read-only
 * context, and Sample splits the samples into jobs that evaluate batches and map them by the
 * plot's form. The jobs' bounds are merged, then the continuity pass and the margin follow.
 * FunctionPlotPointAt applies the same formulas to one parameter value. ResetFunctionPlotDomains
 * works apart from this and writes undo records with default ranges for a function's plots.
 */
#include "calc/function_plots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "calc/compiled_expression.h"
#include "calc/units.h"
#include "calc/vector_evaluator.h"
#include "foundation/worker_pool.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/plot_continuity.h"
#include "kinds/graphs/plots.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/undo_log.h"

namespace {

constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kRadiansPerDegree = 0.017453292519943334;
// A sample's pixel coordinates must lie in [kLowestCoordinate, kCoordinateLimit).
constexpr double kCoordinateLimit = 32767;
// The limits keep a rounded coordinate within the 16-bit fields of Rect16.
constexpr double kLowestCoordinate = -32768;
constexpr int kBoundsMargin = 5;

bool InDegrees(int angleUnit) { return angleUnit == 1 || angleUnit == 2; }

// What every sampling job reads: the programs, the form and the coordinate system's origin and scales.
struct PlotContext {
  // All jobs read this at the same time, so it must be complete before they start and stay alive
  // and unchanged until they have finished.
  const CompiledExpression* first;
  const CompiledExpression* second;  // parametric plots
  int32_t form;                      // PlotForm (parametric plots: 0 or 2)
  int polarByParameter;              // form 2: the parameter is an angle
  double rangeStart;
  double step;
  double ox, oy, sx, sy;
  double angleFactor;  // function input per radian (form 2), radians per function value (form 3)
};

// One job of the sampling: its samples and its own bounds and batch buffers. Every sample's input is
// computed from its index in the whole plot, so the samples do not depend on how the plot is split.
struct SamplingJob {
  // The record lives in raw worker slot memory: Sample fills in the fields up to bounds, and the
  // batch arrays hold nothing until a job writes them.
  const PlotContext* context;
  int32_t count;
  int32_t firstIndex;
  uint8_t* firstSample;
  double start;
  double end;
  Rect16 bounds;
  double inputs[kFunctionPlotBatch];
  double values[kFunctionPlotBatch];
  int32_t valid[kFunctionPlotBatch];
};

// The parameter of a sample of the plot.
double ParameterAt(const PlotContext& c, int32_t index) { return c.rangeStart + double(index) * c.step; }

bool Usable(int32_t valid, double v) { return valid && std::isfinite(v); }

// The pixel point of a function value v at the input t (form 2: t is theta in radians, with its cosine and
// sine) in the form.
template <int32_t Form>
PointD FormPoint(const PlotContext& c, double t, double v, double cosine, double sine) {
  // Pixel y grows downwards, so the vertical part is subtracted from the origin in every form.
  if constexpr (Form == PlotForm::kXOfY) return {c.ox + c.sx * v, c.oy - c.sy * t};
  if constexpr (Form == PlotForm::kROfTheta) return {c.ox + c.sx * v * cosine, c.oy - c.sy * v * sine};
  if constexpr (Form == PlotForm::kThetaOfR) {
    // Here t is the radius and the function's value is the angle, which may be in degrees and is
    // turned into radians first.
    const double theta = v * c.angleFactor;
    return {c.ox + c.sx * t * std::cos(theta), c.oy - c.sy * t * std::sin(theta)};
  }
  return {c.ox + c.sx * t, c.oy - c.sy * v};
}

// Picks the form at run time for a single point; the sampling jobs pick it once per batch instead.
PointD FunctionPoint(const PlotContext& c, double t, double v, double cosine, double sine) {
  switch (c.form) {
    case PlotForm::kXOfY:
      return FormPoint<PlotForm::kXOfY>(c, t, v, cosine, sine);
    case PlotForm::kROfTheta:
      return FormPoint<PlotForm::kROfTheta>(c, t, v, cosine, sine);
    case PlotForm::kThetaOfR:
      return FormPoint<PlotForm::kThetaOfR>(c, t, v, cosine, sine);
    default:
      return FormPoint<PlotForm::kYOfX>(c, t, v, cosine, sine);
  }
}

// Stores the sample's point, or makes it undefined when it lies beyond the pixel limits.
inline void StoreSample(PointSample* sample, PointD p, Rect16* bounds) {
  // Written as a negated range test so that a NaN, which fails every comparison, also makes the
  // sample undefined.
  if (!(p.x < kCoordinateLimit && p.x >= kLowestCoordinate && p.y < kCoordinateLimit && p.y >= kLowestCoordinate)) {
    sample->state = SampleState::kUndefined;
    return;
  }
  sample->x = p.x;
  sample->y = p.y;
  sample->state = SampleState::kRunStart;
  MergeSamplePoint(bounds, RoundPixel(p.x), RoundPixel(p.y));
}

PointSample* SamplesOfJob(const SamplingJob& job) { return reinterpret_cast<PointSample*>(job.firstSample); }

// Maps one evaluated batch of a function's samples (the job's from done on) to pixels in the form.
template <int32_t Form>
void MapBatch(SamplingJob* job, int32_t done, int32_t n, double* cosine, double* sine) {
  // The cosine and sine come in by pointer because they carry on from one batch of the job to the
  // next.
  const PlotContext& c = *job->context;
  // The rotation that advances (cos theta, sin theta) by one step.
  const double stepCos = Form == PlotForm::kROfTheta ? std::cos(c.step) : 1;
  const double stepSin = Form == PlotForm::kROfTheta ? std::sin(c.step) : 0;
  PointSample* out = SamplesOfJob(*job) + done;
  for (int32_t i = 0; i < n; ++i) {
    const double t = ParameterAt(c, job->firstIndex + done + i);
    PointSample& sample = out[i];
    sample.t = t;
    sample.state = SampleState::kUndefined;
    sample.unused = 0;
    const double v = job->values[i];
    if (Usable(job->valid[i], v)) StoreSample(&sample, FormPoint<Form>(c, t, v, *cosine, *sine), &job->bounds);
    // The rotation advances for undefined samples too, otherwise all later points would lag behind
    // their angle. With a step of a quarter turn, (1, 0) becomes (0, 1).
    if constexpr (Form == PlotForm::kROfTheta) {
      // The sine's update still needs the old cosine, so the new one waits in a temporary.
      const double rotated = *cosine * stepCos - *sine * stepSin;
      *sine = *sine * stepCos + *cosine * stepSin;
      *cosine = rotated;
    }
  }
}

void SampleFunctionJob(void* slot) {
  auto* job = static_cast<SamplingJob*>(slot);
  const PlotContext& c = *job->context;
  const bool polar = c.polarByParameter != 0;
  double cosine = std::cos(job->start), sine = std::sin(job->start);
  EvaluationStack stack;  // the job's batches share one working stack
  for (int32_t done = 0; done < job->count; done += kFunctionPlotBatch) {
    const int32_t n = std::min(kFunctionPlotBatch, job->count - done);
    for (int32_t i = 0; i < n; ++i) {
      const double t = ParameterAt(c, job->firstIndex + done + i);
      // In degrees the function gets theta converted: a quarter turn of 1.5708 radians is passed
      // as 90. The sample itself keeps t in radians.
      job->inputs[i] = polar ? t * c.angleFactor : t;
    }
    EvaluateExpression(c.first, n, job->inputs, 0, job->values, job->valid, &stack);
    switch (c.form) {
      case PlotForm::kXOfY:
        MapBatch<PlotForm::kXOfY>(job, done, n, &cosine, &sine);
        break;
      case PlotForm::kROfTheta:
        MapBatch<PlotForm::kROfTheta>(job, done, n, &cosine, &sine);
        break;
      case PlotForm::kThetaOfR:
        MapBatch<PlotForm::kThetaOfR>(job, done, n, &cosine, &sine);
        break;
      default:
        MapBatch<PlotForm::kYOfX>(job, done, n, &cosine, &sine);
        break;
    }
  }
  // For the last job this replaces a start plus steps that may be off by rounding with the exact
  // end of the range. The job must hold at least one sample.
  SamplesOfJob(*job)[job->count - 1].t = job->end;
}

void SampleParametricJob(void* slot) {
  auto* job = static_cast<SamplingJob*>(slot);
  const PlotContext& c = *job->context;
  double* fValues = job->values;
  // Both functions share the job's buffers, one half each, so kParametricPlotBatch may be at most
  // half of kFunctionPlotBatch.
  double* gValues = job->values + kParametricPlotBatch;
  int32_t* fValid = job->valid;
  int32_t* gValid = job->valid + kParametricPlotBatch;
  PointSample* out = SamplesOfJob(*job);
  EvaluationStack stack;  // the job's batches share one working stack
  for (int32_t done = 0; done < job->count; done += kParametricPlotBatch) {
    const int32_t n = std::min(kParametricPlotBatch, job->count - done);
    for (int32_t i = 0; i < n; ++i) job->inputs[i] = ParameterAt(c, job->firstIndex + done + i);
    EvaluateExpression(c.first, n, job->inputs, 0, fValues, fValid, &stack);
    EvaluateExpression(c.second, n, job->inputs, 0, gValues, gValid, &stack);
    for (int32_t i = 0; i < n; ++i) {
      PointSample& sample = out[done + i];
      sample.t = job->inputs[i];
      sample.state = SampleState::kUndefined;
      sample.unused = 0;
      const double f = fValues[i], g = gValues[i];
      // A point needs both coordinates, so one failing function is enough to leave the sample
      // undefined.
      if (Usable(fValid[i], f) && Usable(gValid[i], g)) {
        // In the polar case the first function gives the radius and the second the angle in
        // radians; the degree setting plays no part.
        const PointD p = c.polarByParameter ? PointD{c.ox + c.sx * f * std::cos(g), c.oy - c.sy * f * std::sin(g)}
                                            : PointD{c.ox + c.sx * f, c.oy - c.sy * g};
        StoreSample(&sample, p, &job->bounds);
      }
    }
  }
  out[job->count - 1].t = job->end;
}

// The coordinate system of a plot (its last parent) and its functions.
struct PlotParents {
  GObj* first = nullptr;
  GObj* second = nullptr;
  const GObj* system = nullptr;
};

PlotParents ParentsOf(GObj* plot) {
  PlotParents p;
  // A function plot has the parents function and system, a parametric one has two functions and
  // then the system.
  const bool parametric = plot->constraintIndex != Method::kFunctionPlot;
  p.first = ParentObjectAt(plot, 0);
  if (parametric) p.second = ParentObjectAt(plot, 1);
  const GObj* system = ParentObjectAt(plot, parametric ? 2 : 1);
  // A last parent of another class leaves system null, and ContextOf then refuses the plot.
  if (system && system->classIndex == ObjClass::kCoordinateSystem) p.system = system;
  return p;
}

int32_t FormOfFunction(const GObj* function) {
  ObjectFormOp form = function ? GObjClassOf(function->classIndex).PlotForm : nullptr;
  const int32_t f = form ? form(function) : PlotForm::kYOfX;
  // A missing form operation, a missing function or a value outside the known forms falls back to
  // y of x.
  return f >= PlotForm::kYOfX && f <= PlotForm::kThetaOfR ? f : PlotForm::kYOfX;
}

int32_t FormOfPlot(const GObj* plot, const PlotParents& parents) {
  if (plot->constraintIndex == Method::kParametricPlot) return PlotForm::kYOfX;
  // This form is also what makes ContextOf set polarByParameter, which the parametric job reads as
  // the choice of polar mapping.
  if (plot->constraintIndex == Method::kPolarParametricPlot) return PlotForm::kROfTheta;
  return FormOfFunction(parents.first);
}

// The context of a plot's sampling, without its programs; false without a coordinate system.
bool ContextOf(const GObj* plot, const PlotParents& parents, int32_t form, PlotContext* c) {
  // On success the whole context is reset, so programs, range start and step have to be filled in
  // after this call, not before.
  if (!parents.system) return false;
  const CoordinateSystemGeometry& cs = CoordinateSystemOf(parents.system);
  const bool parametric = plot->constraintIndex != Method::kFunctionPlot;
  const bool degrees = !parametric && InDegrees(CurrentAngleUnit());
  *c = PlotContext{};
  c->form = form;
  c->polarByParameter = form == PlotForm::kROfTheta ? 1 : 0;
  c->ox = cs.originX;
  c->oy = cs.originY;
  c->sx = cs.unitX;
  c->sy = cs.unitY;
  // The two factors are reciprocal because they work on opposite ends: this one turns the radian
  // parameter into the function's input, the next one turns the function's value into radians.
  // Other forms leave the factor 0 and never read it.
  if (form == PlotForm::kROfTheta) c->angleFactor = degrees ? kDegreesPerRadian : 1;
  if (form == PlotForm::kThetaOfR) c->angleFactor = degrees ? kRadiansPerDegree : 1;
  return true;
}

// Counted references to a plot's programs, released with the holder.
struct HeldPrograms {
  CompiledExpression* first = nullptr;
  CompiledExpression* second = nullptr;
  ~HeldPrograms() {
    ReleaseCompiledExpression(first);
    ReleaseCompiledExpression(second);
  }
  // False when a function cannot be compiled.
  bool Take(const PlotParents& parents) {
    int invalid = 0;
    // The reference is stored before it is judged, so the destructor also releases a program that
    // turns out to be invalid.
    first = parents.first ? GetCompiledExpression(parents.first, &invalid) : nullptr;
    if (!first || invalid) return false;
    if (!parents.second) return true;
    second = GetCompiledExpression(parents.second, &invalid);
    return second && !invalid;
  }
};

// Runs the sampling jobs over the worker pool (on the calling thread for a plot too small to pay for it);
// false when memory is short.
bool Sample(const PlotContext& context, GObj* plot, bool parametric, Rect16* bounds) {
  PlotGeometry& g = PlotGeometryOf(plot);
  const int32_t count = g.sampleCount;
  const double end = g.rangeEnd;
  WorkerSet set;
  // A pooled plot asks for one job per 1024 samples plus one, so 5000 samples ask for 5. The
  // pool's answer may differ, so the split below uses the returned number.
  const int workers = AcquireWorkers(count < kPooledPlotSamples ? 1 : (count >> 10) + 1, sizeof(SamplingJob), &set);
  if (workers <= 0) return false;
  const int32_t per = count / workers;
  for (int k = 0; k < workers; ++k) {
    auto* job = static_cast<SamplingJob*>(WorkerSlotAt(set, k));
    const bool last = k == workers - 1;
    job->context = &context;
    // The last job takes the remainder: 5003 samples over 5 jobs give four of 1000 and one of
    // 1003.
    job->count = last ? count - k * per : per;
    job->firstIndex = k * per;
    job->firstSample = g.samples + size_t(k) * per * sizeof(PointSample);
    job->start = ParameterAt(context, job->firstIndex);
    job->end = last ? end : ParameterAt(context, job->firstIndex + job->count - 1);
    job->bounds = kEmptyRect16;
  }
  RunOnWorkers(parametric ? SampleParametricJob : SampleFunctionJob, &set);
  // Each job has kept its own bounds, so they are merged without locking, and before the slots are
  // given back.
  for (int k = 0; k < workers; ++k) RectUnion(*bounds, static_cast<SamplingJob*>(WorkerSlotAt(set, k))->bounds);
  ReleaseWorkers(&set);
  return true;
}

int16_t Grow(int16_t v, int by, int limit) {
  // Moves an edge only when the result still fits 16 bits: with limit -32763, an edge at -32762
  // goes to -32767, while one at -32763 stays.
  if (by < 0) return v > limit ? static_cast<int16_t>(v + by) : v;
  return v < limit ? static_cast<int16_t>(v + by) : v;
}

int EvaluateAt(const CompiledExpression* program, double input, double* value) {
  int32_t valid = 0;
  EvaluateExpression(program, 1, &input, 0, value, &valid);
  return Usable(valid, *value) ? 1 : 0;
}

// All three methods share the same two functions, because ParentsOf and FormOfPlot tell them apart
// by the plot's constraintIndex.
constexpr FunctionPlotMethod kMethods[] = {
    {Method::kFunctionPlot, ComputeFunctionPlot, FunctionPlotPointAt},
    {Method::kParametricPlot, ComputeFunctionPlot, FunctionPlotPointAt},
    {Method::kPolarParametricPlot, ComputeFunctionPlot, FunctionPlotPointAt},
};

}  // namespace

void ComputeFunctionPlot(GObj* plot, const GObjHandle*) {
  PlotGeometry& g = PlotGeometryOf(plot);
  const PlotParents parents = ParentsOf(plot);
  const int32_t form = FormOfPlot(plot, parents);
  g.plotForm = form;
  // The swapped range and the form stay stored in the plot even when it ends up undefined.
  if (g.rangeStart > g.rangeEnd) std::swap(g.rangeStart, g.rangeEnd);
  PlotContext context;
  HeldPrograms programs;
  // At least two samples are needed because the step divides by sampleCount - 1. The programs are
  // taken last, once the cheaper checks have passed.
  if (!PointSamplesOf(plot) || g.sampleCount < 2 || !ContextOf(plot, parents, form, &context) ||
      !programs.Take(parents)) {
    plot->defined = 0;
    return;
  }
  context.first = programs.first;
  context.second = programs.second;
  context.rangeStart = g.rangeStart;
  // Both ends of the range are samples: 0 to 10 with 5 samples gives a step of 2.5.
  context.step = (g.rangeEnd - g.rangeStart) / (g.sampleCount - 1);
  Rect16 bounds = kEmptyRect16;
  // Empty bounds mean that no sample gave a usable point, so the plot counts as undefined just as
  // when memory runs out.
  if (!Sample(context, plot, parents.second != nullptr, &bounds) || RectIsEmpty(bounds)) {
    plot->defined = 0;
    return;
  }
  plot->defined = 1;
  // The pass receives the bounds by address, so it must come before the margin is added and the
  // result stored.
  PlotContinuityPass(plot, &bounds);
  bounds.left = Grow(bounds.left, -kBoundsMargin, -32763);
  bounds.top = Grow(bounds.top, -kBoundsMargin, -32763);
  bounds.right = Grow(bounds.right, kBoundsMargin, 32762);
  bounds.bottom = Grow(bounds.bottom, kBoundsMargin, 32762);
  plot->bounds = bounds;
  plot->visibleBounds = bounds;
}

int FunctionPlotPointAt(GObj* plot, double t, PointD* point) {
  const PlotParents parents = ParentsOf(plot);
  const int32_t form = FormOfPlot(plot, parents);
  PlotContext c;
  HeldPrograms programs;
  if (!ContextOf(plot, parents, form, &c) || !programs.Take(parents)) return 0;
  double f = 0, g = 0;
  if (!programs.second) {
    // Only r of theta scales its input, as in the sampling job; t itself stays in radians for the
    // cosine and sine.
    const double input = form == PlotForm::kROfTheta ? t * c.angleFactor : t;
    if (!EvaluateAt(programs.first, input, &f)) return 0;
    *point = FunctionPoint(c, t, f, std::cos(t), std::sin(t));
    return 1;
  }
  // When either function fails, *point is left unwritten.
  if (!EvaluateAt(programs.first, t, &f) || !EvaluateAt(programs.second, t, &g)) return 0;
  *point = c.polarByParameter ? PointD{c.ox + c.sx * f * std::cos(g), c.oy - c.sy * f * std::sin(g)}
                              : PointD{c.ox + c.sx * f, c.oy - c.sy * g};
  return 1;
}

int32_t ResetFunctionPlotDomains(GObj* function, int32_t form, uint8_t** undoCursor, uint32_t* bytes) {
  int32_t count = 0;
  uint32_t n = 0;
  const uint32_t* children = ListElements(function->children, &n);
  for (uint32_t i = 0; i < n; ++i) {
    GObj* plot = GObjOfHandle(children[i]);
    // Parametric plots are passed over, and so are children that use the function other than as
    // their first parent.
    if (!plot || plot->constraintIndex != Method::kFunctionPlot || ParentObjectAt(plot, 0) != function) continue;
    ++count;
    if (bytes) *bytes += kPlotRangeRecordSize;
    // Without a cursor the call only counts plots and adds up record sizes, so a caller can size
    // the undo space first and call again to write.
    if (!undoCursor) continue;
    PlotGeometry& g = PlotGeometryOf(plot);
    const double kept[2] = {g.rangeStart, g.rangeEnd};
    // SetDefaultPlotRange writes into the plot itself, so the new range is copied out and the old
    // one put back. The plot therefore still holds its old range when the record is written.
    SetDefaultPlotRange(plot, form);
    const double range[2] = {g.rangeStart, g.rangeEnd};
    g.rangeStart = kept[0];
    g.rangeEnd = kept[1];
    WritePlotRangeRecord(plot, range, undoCursor);
  }
  return count;
}

const FunctionPlotMethod* FunctionPlotMethods(int* count) {
  *count = static_cast<int>(std::size(kMethods));
  return kMethods;
}
