#pragma once
// Function plots (a function of one variable in a coordinate system, in one of four forms) and parametric
// plots ((x, y) or polar (r, theta) as two functions of t): their compute, which samples the range over the
// worker pool in batches of the compiled programs and then joins the samples (kinds/graphs/plot_continuity.h), the
// evaluation of one point of the curve, and the reset of the ranges of a function's plots when its form
// changes.
#include <cstdint>

#include "kinds/graphs/plot_continuity.h"
#include "model/constraint_table.h"
#include "model/geometry_math.h"
#include "model/gobj_handle.h"

struct GObj;

// Inputs of one batch: one function, or each of two.
constexpr int32_t kFunctionPlotBatch = 1024;
constexpr int32_t kParametricPlotBatch = 512;

// The compute of function plots and of both parametric plots: the object's exists flag, samples and bounds.
void ComputeFunctionPlot(GObj* plot, const GObjHandle* parents);
// The point of a function or parametric plot at t, on the calling thread; 0 when the curve is undefined there.
int FunctionPlotPointAt(GObj* plot, double t, PointD* point);

// The function plots of a function: their number (each adds 24 to *bytes when given); with an undo cursor,
// a range record per plot holding the default range of the form, which applying the entry puts in place.
int32_t ResetFunctionPlotDomains(GObj* function, int32_t form, uint8_t** undoCursor, uint32_t* bytes);

// The plot methods computed here, with their point evaluation.
struct FunctionPlotMethod {
  ConstraintIndex method;
  ConstraintComputeOp compute;
  PlotPointAtOp pointAt;
};
const FunctionPlotMethod* FunctionPlotMethods(int* count);
