#pragma once
// Plots and loci as paths: the path operations of path kind 6 (function and parametric plots, loci and
// transformed paths), over their point samples, with the curve evaluated exactly through PlotPointAt where a
// sample is not enough. The path parameter of a plot is normalised: u in [0, 1] stands for
// t = range start + u × (range end − range start). Every evaluation puts a locus's driver and chain back as
// they were.
#include <cstdint>

#include "kinds/geometry/path_interface.h"
#include "model/geometry_math.h"
#include "model/rect16.h"

struct GObj;

// The curve at a normalised parameter: 1 with the point, 0 where it is undefined.
int PlotPointAtNormalised(const GObj* plot, double u, PointD* point);
// Slot 2: up to 31 draws (one when no rectangle is given or it misses the plot's bounds) until a defined
// point lies in the rectangle; the last u drawn is the answer either way.
void RandomPlotParameter(const GObj* plot, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                         PointD* point);
// Slot 3: the nearest defined sample, refined along its joined neighbours.
void NearestPlotParameter(const GObj* plot, PointD point, PointD* foot, double* parameter, uint32_t* stored);
// Slot 6: n samples along the whole curve, in batches, the driver put back after each.
void SamplePlotAlong(const GObj* plot, int count, const double* range, PathSampleOp sample, void* data);
// The pixel length of the curve between two normalised parameters, and of the rest of it (outside may be
// null).
void PlotArcLength(const GObj* plot, const double range[2], double* inside, double* outside);
// Slot 11.
void PlotParameterDistance(const GObj* plot, double first, double second, double range[2], double* length,
                           int* direction);

// The path descriptor of plots.
void SavePlotDriver(const GObj* plot);
void RestorePlotDriver(const GObj* plot);
int PlotPointAndTangent(const GObj* plot, double u, PointD* point, PointD* tangent);
// Calls perPiece once per joined run of samples (a straight run counts once); the answer is the last sample
// kept, -1 when none.
int ForEachPlotSegment(void* data, PiecePerStepOp perPiece, const GObj* plot);
// The normalised parameter at a fraction of the piece that starts at sample i.
double PlotSegmentParameter(const GObj* plot, int sample, double fraction);

// Hands every crossing of two sampled curves to the collector, meeting both curves' parameters in increasing
// order (for two function plots, segments over the same x are paired).
using SampledCrossingOp = void (*)(void* collector, double firstParameter, double secondParameter, PointD point);
void IntersectSampledCurves(SampledCrossingOp collect, void* collector, const GObj* first, const GObj* second);

// The record of path kind 6, for InstallGeometricKinds.
PathInterfaceRecord PlotPathInterface();
