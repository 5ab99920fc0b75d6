#pragma once
// Plots (class ObjClass::kPlot): every object whose curve is known only through samples: function and
// parametric plots, loci, transformed paths and transformed pictures. A plot keeps a block of samples, each a
// snapshot (render/snapshot_kinds.h) of the object the curve follows taken at one value of the parameter, and
// draws, hits and sizes them through that object's snapshot kind. Here: the class part, its creation, its
// stored record, the sample count and the parameter range, the class row, the plot snapshots (the copies of a
// whole plot that traces and iterations keep), the end handles and their drag with its undo record. The
// samples are computed by the construction methods: function and parametric plots in calc/function_plots.h,
// with the continuity pass of kinds/graphs/plot_continuity.h.
#include <cstddef>
#include <cstdint>

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/undo_log.h"
#include "platform/result_codes.h"
#include "render/snapshot_kinds.h"

struct FlattenContext;

// PlotForm: the form of a function plot, the rest of the plots have kPlotFormOther.
namespace PlotForm {
enum : int32_t {
  kYOfX = 0,
  kXOfY = 1,
  kROfTheta = 2,
  kThetaOfR = 3,
  kOther = 4,
};
}  // namespace PlotForm

// The state of a point sample.
namespace SampleState {
enum : uint32_t {
  kUndefined = 0,  // no curve at the sample's parameter, or the point lies beyond +-30000 pixels
  kRunStart = 1,   // defined, not joined to the sample before it
  kJoined = 2,     // joined by a segment to the last sample before it whose state is not kStraight
  kStraight = 3,   // joined, on a straight run (its step equals the step before): drawing skips it
};
}  // namespace SampleState

// The class part of a plot.
struct PlotGeometry {
  double rangeStart;  // the lowest value of the curve's parameter
  double rangeEnd;    // the highest
  int32_t plotForm;   // PlotForm
  int32_t sampleCount;
  int32_t plotEnds;      // PathEndCount: 0 closed, 1 two ends, 2 one end, 3 no end
  int32_t drawAsPoints;  // 1: separate dots instead of a joined curve
  int32_t endsDraggable;
  int32_t angleDriven;      // number-driven loci: the number is an angle ...
  int32_t distanceDriven;   // ... or a distance
  uint8_t* samples;         // sampleCount records of sampleStride bytes, owned
  double endDirections[2];  // per end: the direction (radians, pixel coordinates) the curve continues in
  int32_t endStates[2];     // 2 a draggable handle, 1 a plain end, 0 a defined end without handles
  int32_t drawLayer;
  uint16_t sampleStride;
  int32_t sampleClass;      // the class of the object whose snapshots the samples are
  uint32_t sampleKind;      // the SnapshotKind row of the samples
  int32_t colouredSamples;  // every sample begins with the traced object's colour word
  uint8_t snapshotContext[kSnapshotContextBytes];
};
constexpr uint32_t kPlotObjectSize = sizeof(GObj) + sizeof(PlotGeometry);

inline PlotGeometry& PlotGeometryOf(GObj* object) { return *static_cast<PlotGeometry*>(ClassPartOf(object)); }
inline const PlotGeometry& PlotGeometryOf(const GObj* object) {
  return *static_cast<const PlotGeometry*>(ClassPartOf(object));
}

// A point sample (snapshot kind points, the locus form): 32 bytes.
struct PointSample {
  double x, y;     // sketch pixels
  double t;        // the parameter of the sample
  uint32_t state;  // SampleState
  uint32_t unused;
};
static_assert(sizeof(PointSample) == kPointLocusRecordSize);
// The point samples of a plot whose samples are points (sampleClass 1, no colour words); null otherwise.
PointSample* PointSamplesOf(GObj* plot);
const PointSample* PointSamplesOf(const GObj* plot);

// The fields of a plot that its stored record carries: the creation context of InitPlotData.
struct StoredPlotData {
  double rangeStart, rangeEnd;
  int32_t sampleCount;
  int32_t plotForm;
  int32_t plotEnds;
  int32_t drawAsPoints;
  int32_t endsDraggable;
  int32_t angleDriven;
  int32_t distanceDriven;
};

// The stored record: 40 bytes (the older 32-byte record reads too).
constexpr uint32_t kPlotRecordSize = 40;
constexpr uint32_t kOlderPlotRecordSize = 32;
// The sample class of transformed pictures: their samples are the vertices of a colour mesh.
constexpr int32_t kMeshSampleClass = 20;
// Class minimums of the sample count: point curves, and everything else.
constexpr int32_t kMinPointCurveSamples = 20;
constexpr int32_t kMinOtherSamples = 5;
// The most samples of a transformed picture.
constexpr int32_t kMaxPictureSamples = 50000;
// The operation codes of a sketch InitPlotData tells apart.
constexpr int32_t kOperationReading = 1;
constexpr int32_t kOperationClipboardSource = 2;
constexpr int32_t kOperationToolReplay = 5;

// The class's initialise-data operation: the context is a StoredPlotData or null (built fresh). 1, or 0
// when the sample block cannot be allocated.
int InitPlotData(GObj* plot, void* stored);
void FreePlotData(GObj* plot);
// The class data record; reading checks every field and builds the sample block for the stored count.
ResultCode FlattenPlotData(FlattenContext* context);
// Converts between the stored record and the fields; the result of the reading rules (12 for a form or an
// end count out of range, both then clamped; 12 for a range that is not finite, which then takes the
// plot's default) or of writing (13 for a form or end count the older edition cannot hold).
ResultCode ParsePlotRecord(const uint8_t* body, uint32_t size, uint32_t formatVersion, StoredPlotData* out);
ResultCode PutPlotRecord(uint8_t* body, const StoredPlotData& data, uint32_t formatVersion);
StoredPlotData StoredFormOf(const GObj* plot);

// Calls perCopy for every sample in order (once more with the first sample when the curve is closed); 0 when
// perCopy stopped the walk. The enumerator of the class's drawing (data: the plot).
int ForEachPlotSample(const void* plot, SnapshotPerCopyOp perCopy, void* context);
// A new block of n samples in place of the old one; the plot is recomputed (with its dependants when a point
// value or a path intersection depends on it) and invalidated. 1, or 0 when the block cannot be allocated
// (the old samples stay).
int SetPlotSampleCount(GObj* plot, int32_t n);
// The count between the class minimum and the maximum preference, then SetPlotSampleCount.
int SetPlotSamplesAtLeast(GObj* plot, int32_t n);
// One third more samples (more) or a quarter fewer.
int ScalePlotSamples(GObj* plot, int more);
// The class minimum of a plot's sample count.
int32_t MinimumPlotSamples(const GObj* plot);

// The default range of a function plot in a form, from its coordinate system (second parent) and the window.
void SetDefaultPlotRange(GObj* plot, int32_t form);
// 0 to one distance unit of the current sketch (100 without a distance unit).
void ParameterRangeDefault(double range[2]);
// The kind of number that drives a number-driven locus: 0 plain, 1 angle, 2 distance.
int32_t PlotDriverKind(const GObj* plot);
// After a number-driven locus is edited: its range becomes the default of its driver kind.
void RememberParameterRange(const GObj* locus);
// The remembered default range of a driver kind (a distance range of one unit becomes 0 to one unit of the
// current sketch).
void RememberedParameterRange(int32_t driverKind, double range[2]);
// Puts the remembered ranges back to their starting values (tests).
void ResetRememberedParameterRanges();
// The samples of a transformed picture: the picture's pixels, capped at 50000 and at the maximum preference.
int32_t TransformedPictureSampleCount(uint32_t pixelWidth, uint32_t pixelHeight);

uint32_t PlotStyleCaps(const GObj* plot);
// The drawing layer of a plot, derived from its sample class.
uint32_t DerivePlotDrawLayer(const GObj* plot);

// --- the end handles ---
// 1 for the first end, 2 for the last when its handle lies within 4 pixels of the point; 0 otherwise.
int HitLocusEndpoint(const GObj* plot, int16_t x, int16_t y);
// Starts dragging an end from the point (its range is recorded for undo first); null when it cannot.
EndHandleDrag* BeginPlotEndpointDrag(GObj* plot, int end, int16_t x, int16_t y);
// The undo record of a plot's range: {object handle, 0, range start, range end}.
constexpr uint32_t kPlotRangeRecordSize = 24;
void WritePlotRangeRecord(GObj* plot, const double range[2], uint8_t** cursor);
// One undo entry holding the plot's range as it is now; 0, or 100 when memory is short.
int RecordPlotRangeUndo(GObj* plot);
// Exchanges the plot's range with the record's and recomputes what depends on it (undo and redo alike).
ResultCode SwapPlotRangeUndo(int undo, uint32_t type, uint32_t size, uint8_t* payload);

// --- what InstallGeometricKinds installs for plots ---
GObjClass PlotClassOps();
// The class's drawing slots: draw, selected and scaled drawing, hit and rectangle tests through the sample
// kind with ForEachPlotSample.
GObjClass PlotDrawingOps();
SnapshotKind PlotSnapshotKindOps();
PlotSnapshotOps PlotLookOps();
UndoRecordOps PlotRangeUndoOps();
