#pragma once
// The joins between the point samples of a curve (function and parametric plots, loci of points): which
// neighbouring samples a segment joins, where the curve starts or stops existing between two samples, and
// the ends of the curve with their handles. Every evaluation of the curve goes through the PlotPointAt
// operation of the plot's construction method, which the methods' owners register here.
#include <cstdint>

#include "model/constraint_table.h"
#include "model/geometry_math.h"
#include "model/rect16.h"

struct GObj;
struct PointSample;

// Evaluates a plot or locus at a parameter on the calling thread: 1 with the pixel point, 0 when the curve
// is undefined there.
using PlotPointAtOp = int (*)(GObj* plot, double t, PointD* point);
// The operation of a construction method (null: none); the one registered before.
PlotPointAtOp RegisterPlotPointAt(ConstraintIndex method, PlotPointAtOp op);
PlotPointAtOp PlotPointAtOf(ConstraintIndex method);
// Registers an operation for the registrar's lifetime, then puts back the one it replaced.
class PlotPointAtRegistrar {
 public:
  PlotPointAtRegistrar(ConstraintIndex method, PlotPointAtOp op);
  ~PlotPointAtRegistrar();
  PlotPointAtRegistrar(const PlotPointAtRegistrar&) = delete;
  PlotPointAtRegistrar& operator=(const PlotPointAtRegistrar&) = delete;

 private:
  ConstraintIndex method_;
  PlotPointAtOp previous_;
};
// The plot's curve at t through its method's operation; 0 without one.
int PlotPointAt(GObj* plot, double t, PointD* point);

// Pixel steps between rounded sample positions.
struct PixelStep {
  int32_t dx, dy;
  bool operator==(const PixelStep&) const = default;
};
// A pixel coordinate rounded as floor(v + 0.5), for v within the 32-bit range (defined samples lie within
// +-32768).
inline int32_t RoundPixel(double v) {
  const double r = v + 0.5;
  const auto i = static_cast<int32_t>(r);
  return i - (i > r ? 1 : 0);
}

// Merges a rounded sample position into pixel bounds: left and top as minima, right and bottom become the
// coordinate plus 1 whenever it exceeds them.
inline void MergeSamplePoint(Rect16* bounds, int32_t x, int32_t y) {
  if (x < bounds->left) bounds->left = static_cast<int16_t>(x);
  if (y < bounds->top) bounds->top = static_cast<int16_t>(y);
  if (x > bounds->right) bounds->right = static_cast<int16_t>(x < 0x7FFF ? x + 1 : 0x7FFF);
  if (y > bounds->bottom) bounds->bottom = static_cast<int16_t>(y < 0x7FFF ? y + 1 : 0x7FFF);
}

// 1 when the step from the previous one is a jump: one component grows more than tenfold, the previous step
// is null, the direction reverses or turns by more than about 59 degrees.
int JumpTest(PixelStep previous, PixelStep current);

// Moves the defined one of two neighbouring samples (one defined, one not) to where the curve stops existing
// between them, by up to 40 halvings of their parameter interval; the undefined side's parameter is
// undefinedT. Its rounded position joins the bounds.
void RefineDomainEdge(GObj* plot, PointSample* defined, double undefinedT, Rect16* bounds);

// The least plot whose samples are computed and whose joins are classified on the worker pool; a smaller one
// is done on the calling thread, where it takes less time than waking the workers and waiting for the last of
// them. Measured side by side with bench/plot_bench (BM_FunctionPlotBySize: a function plot's compute with the
// pool the system gives against one processor, medians of 6 interleaved, on a shared 8-processor machine
// otherwise at a load near 10): 16,384 samples 959 us against 524 us; 32,768: 1,389 us against 1,575 us;
// 65,536: 2,520 us against 2,726 us; 131,072: 3,739 us against 6,740 us. With every processor kept busy by
// the bench: 16,384 samples 9,141 us against 2,839 us; 32,768: 5,015 us against 5,674 us; 131,072: 13,859 us
// against 34,372 us.
constexpr int32_t kPooledPlotSamples = 32768;

// Classifies the joins of the plot's samples (SampleState), refines the domain edges and sets the end states
// and directions; the bounds take the moved samples and the end handles. The joins come out the same for any
// number of workers: they are those of one walk over the whole array.
void PlotContinuityPass(GObj* plot, Rect16* bounds);

// Searches the points at t + h and t - h, halving h up to ten times until both are defined and lie within 10
// pixels of each other in x and in y. 1 with the points and *h the step that found them.
int PlotEndSearch(GObj* plot, double* h, double t, PointD* plus, PointD* minus);

// The state and direction of one end (0 the first, 1 the last) for the step h; a handle joins the bounds.
void EndHandle(GObj* plot, int end, double h, Rect16* bounds);
