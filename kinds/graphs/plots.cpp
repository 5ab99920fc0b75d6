/*
 * Builds, stores, resizes and describes the block of samples behind plots, loci and transformed
 * pictures. Creation and reading both end in one set-up routine, which derives the sample class,
 * snapshot kind, stride, count and draw layer from the construction and its parents, then
 * allocates the block. Records pass through a plain stored form that is checked on the way in and
 * written at fixed offsets on the way out. Block, kind, stride and count must agree, because
 * walking and freeing the samples rely on them together. The remembered locus ranges are shared by
 * the whole program and seed later loci. The class table at the end connects these routines to the
 * object engine.
 */
#include "kinds/graphs/plots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kinds/geometry/path_interface.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_flatten.h"
#include "model/class_part_heads.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Colour slots of a page: new plots, and the background loci fade toward.
constexpr int kPlotColourSlot = 4;
constexpr int kBackgroundColourSlot = 7;
// Warnings of the stored record.
constexpr ResultCode kPlotNotSaveable = 13;
constexpr uint32_t kOlderEdition = 1;

bool IsFunctionOrParametric(ConstraintIndex c) {
  return c == Method::kFunctionPlot || c == Method::kParametricPlot || c == Method::kPolarParametricPlot;
}
bool IsLocus(ConstraintIndex c) {
  return c == Method::kLocusAlongPath || c == Method::kLocusOverRange || c == Method::kTransformedPath;
}

// The remembered default ranges of number-driven loci by driver kind: plain, angle, distance (-1, -1: one
// distance unit of the sketch in use).
struct RememberedRanges {
  double ranges[3][2];
};
// The row number is the result of PlotDriverKind, and angles are in radians. The distance row
// holds a mark instead of a length, so it is worked out from the unit in force each time it is
// read.
constexpr RememberedRanges kStartingRanges = {{{0, 1}, {0, kTwoPi}, {-1, -1}}};
RememberedRanges gRemembered = kStartingRanges;

const DocumentPreferences& Preferences() { return PreferencesInForce(); }

uint32_t ColourSlot(int slot) { return Preferences().colourSlots[slot]; }

// The traced colour faded toward the background.
uint32_t FadedColour(uint32_t traced) {
  const uint32_t background = ColourSlot(kBackgroundColourSlot);
  // The top byte comes from the traced colour unchanged; the loop blends the three lower bytes.
  uint32_t out = traced & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double b = (background >> shift) & 0xFF, t = (traced >> shift) & 0xFF;
    // Each channel is 40% background and 60% traced, cut to a whole number: background 255 and
    // traced 128 give 102 + 76.8 = 178.8, stored as 178.
    out |= (static_cast<uint32_t>(std::trunc(0.4 * b + 0.6 * t)) & 0xFF) << shift;
  }
  return out;
}

const PathInterfaceRecord* PathOf(const GObj* path) { return path ? PathInterfaceOfObject(path) : nullptr; }

int PathEndsOf(const GObj* path) {
  const PathInterfaceRecord* r = PathOf(path);
  // A missing path, or one without this operation, counts as having no ends.
  return r && r->PathEnds ? r->PathEnds(path) : PathEndCount::kNoEnd;
}

// The path's domain over the window when the page has a view, else its whole domain.
void PathDomainFor(const GObj* path, double range[2], bool window) {
  // This range stands when the path has no interface or its record lacks the operation asked for,
  // so callers get usable numbers either way.
  range[0] = 0;
  range[1] = 1;
  const PathInterfaceRecord* r = PathOf(path);
  if (!r) return;
  const Sketch* sketch = CurrentSketch();
  if (window && r->ParameterDomain) {
    const bool view = sketch && sketch->hostView && !RectIsEmpty(sketch->windowRect);
    r->ParameterDomain(path, view ? &sketch->windowRect : nullptr, range);
  } else if (!window && r->ClampParameterToDomain) {
    r->ClampParameterToDomain(path, nullptr, range);
  }
}

// The form of plots of a function: its kind, read through the function's class.
int32_t FunctionPlotForm(const GObj* function) {
  ObjectFormOp form = function ? GObjClassOf(function->classIndex).PlotForm : nullptr;
  const int32_t f = form ? form(function) : 0;
  // A missing function, a class without the operation or a form outside the accepted span falls
  // back to y as a function of x.
  return f >= PlotForm::kYOfX && f <= PlotForm::kThetaOfR ? f : PlotForm::kYOfX;
}

int32_t Operation() {
  const Sketch* sketch = CurrentSketch();
  return sketch ? sketch->operationCode : 0;
}

int32_t ClampCount(int64_t n, int32_t minimum) {
  // The cap is raised to the minimum when the preference is lower, because std::clamp needs its
  // bounds in order: a preference of 5 with a minimum of 10 gives exactly 10.
  const int64_t maximum = std::max<int64_t>(LivePreferences().maxPlotSamples, minimum);
  return static_cast<int32_t>(std::clamp<int64_t>(n, minimum, maximum));
}

// The default range of a plot whose stored range cannot be used.
void DefaultRangeOf(GObj* plot) {
  PlotGeometry& g = PlotGeometryOf(plot);
  const ConstraintIndex c = plot->constraintIndex;
  double range[2] = {0, 1};
  if (c == Method::kFunctionPlot) {
    // The plot's form must already be set here, since it decides which axis or angle the range
    // covers.
    SetDefaultPlotRange(plot, g.plotForm);
    return;
  }
  if (c == Method::kLocusOverRange) RememberedParameterRange(PlotDriverKind(plot), range);
  // Uses the whole domain of the path, not the part in the window. Constructions that match no
  // case keep 0 to 1.
  if (c == Method::kLocusAlongPath || c == Method::kTransformedPath)
    PathDomainFor(ParentObjectAt(plot, 1), range, false);
  g.rangeStart = range[0];
  g.rangeEnd = range[1];
}

// Sets up a new plot (stored null: built fresh) or one read from its record (styles: the object's style
// words are still its creation's, so the construction may choose them).
int SetUpPlot(GObj* plot, const StoredPlotData* stored, bool styles) {
  PlotGeometry& g = PlotGeometryOf(plot);
  // This also clears the samples pointer without freeing it, so a plot that already owns a block
  // must go through FreeSamples first, as ReadPlotRecord does.
  std::memset(&g, 0, sizeof g);
  const bool fresh = stored == nullptr;
  const int32_t operation = Operation();
  if (stored) {
    g.rangeStart = stored->rangeStart;
    g.rangeEnd = stored->rangeEnd;
    g.sampleCount = stored->sampleCount;
    g.plotForm = stored->plotForm;
    g.plotEnds = stored->plotEnds;
    g.drawAsPoints = stored->drawAsPoints;
    g.endsDraggable = stored->endsDraggable;
    g.angleDriven = stored->angleDriven;
    g.distanceDriven = stored->distanceDriven;
  } else {
    g.endsDraggable = 1;
  }
  g.endStates[0] = g.endStates[1] = 1;
  const ConstraintIndex c = plot->constraintIndex;
  GObj* first = ParentObjectAt(plot, 0);
  GObj* second = ParentObjectAt(plot, 1);
  // Stays null for everything but loci. The sample budget and the stride below use that to tell
  // copies of an object from plain points.
  const GObj* traced = nullptr;
  if (IsFunctionOrParametric(c)) {
    // The form is read from the function again even when a record supplied one, so the plot agrees
    // with the function it now hangs on.
    g.plotForm = c == Method::kFunctionPlot ? FunctionPlotForm(first) : PlotForm::kOther;
    if (styles) plot->colour = ColourSlot(kPlotColourSlot);
    // A replayed tool gets a range fitted to the current window instead of the stored one. Polar
    // plots keep their stored angles, which do not depend on the window.
    if (c == Method::kFunctionPlot &&
        (fresh || (operation == kOperationToolReplay && g.plotForm != PlotForm::kROfTheta)))
      SetDefaultPlotRange(plot, g.plotForm);
    g.plotEnds = PathEndCount::kNoEnd;
    g.sampleClass = ObjClass::kPoint;
    g.sampleKind = SnapshotKindIndex::kPoints;
  } else if (c == Method::kTransformedPicture) {
    g.sampleClass = kMeshSampleClass;
    g.plotEnds = PathEndCount::kTwoEnds;
    g.plotForm = PlotForm::kOther;
    g.rangeStart = 0;
    g.rangeEnd = 1;
    g.sampleKind = SnapshotKindIndex::kColourMeshes;
  } else if (IsLocus(c) && first) {
    traced = first;
    g.colouredSamples = first->constraintIndex == Method::kParametricColour ? 1 : 0;
    g.sampleClass = static_cast<int32_t>(first->classIndex);
    g.sampleKind = GObjClassOf(first->classIndex).SnapshotKind;
    if (fresh) {
      if (c == Method::kLocusOverRange) {
        const GenusIndex driver = second ? second->genus : kNoGenus;
        // Both driver flags must be set before PlotDriverKind is called below, because it reads
        // them to pick the remembered range.
        g.distanceDriven = GenusIsA(driver, Genus::kDistanceParameter) ? 1 : 0;
        g.angleDriven = GenusIsA(driver, Genus::kAngleParameter) ? 1 : 0;
        double range[2];
        RememberedParameterRange(PlotDriverKind(plot), range);
        g.rangeStart = range[0];
        g.rangeEnd = range[1];
        g.plotEnds = PathEndCount::kNoEnd;
      } else {
        g.plotEnds = PathEndsOf(second);
        double range[2];
        // A new locus starts with the part of the path seen in the window, while the read and
        // replay step further down takes the whole domain.
        PathDomainFor(second, range, true);
        g.rangeStart = range[0];
        g.rangeEnd = range[1];
      }
      g.plotForm = PlotForm::kOther;
      if (styles) {
        if (c == Method::kTransformedPath && second) {
          // A transformed path looks like the path it came from, so its colour and line style come
          // from the second parent and not from the traced object.
          plot->colour = second->colour;
        } else if (g.sampleClass != ObjClass::kPoint && !g.colouredSamples) {
          plot->colour = FadedColour(first->colour);
        }
        if (c == Method::kTransformedPath && second) {
          StyleCapsOp caps = GObjClassOf(second->classIndex).StyleCaps;
          const uint32_t bits = caps ? caps(second) : 0;
          // Copies only the style words that the path's class says it uses; the others keep what
          // creation gave them.
          if (bits & kStyleLineStyle) plot->lineStyle = second->lineStyle;
          if (bits & kStyleLineWeight) plot->lineWeight = second->lineWeight;
        } else if (g.sampleClass != ObjClass::kPoint) {
          plot->lineWeight = first->lineWeight;
          plot->lineStyle = first->lineStyle;
          plot->pointStyle = first->pointStyle;
        }
      }
      if (c == Method::kTransformedPath) {
        const int ends = PathEndsOf(second);
        // The image of a plot follows that plot's own setting. For other paths the ends can be
        // dragged only if the path has one end or none, so a segment-like path with two ends gives
        // 0.
        g.endsDraggable = second && second->classIndex == ObjClass::kPlot
                              ? PlotGeometryOf(second).endsDraggable
                              : (ends == PathEndCount::kOneEnd || ends == PathEndCount::kNoEnd ? 1 : 0);
      }
      // Comes after the choices above so that it overrides them: loci of anything but a point have
      // no draggable ends.
      if (g.sampleClass != ObjClass::kPoint) g.endsDraggable = 0;
      if (first->classIndex == ObjClass::kPlot && PlotGeometryOf(first).sampleClass == ObjClass::kPoint)
        g.drawAsPoints = PlotGeometryOf(first).drawAsPoints;
    }
  } else {
    g.plotForm = PlotForm::kOther;
    g.sampleClass = ObjClass::kPoint;
    g.sampleKind = SnapshotKindIndex::kPoints;
  }

  // For loci along a path the stored range and ends give way to those of the path itself, since
  // the path may differ from the one the record was written with.
  if (stored && (c == Method::kLocusAlongPath || c == Method::kTransformedPath) &&
      (operation == kOperationReading || operation == kOperationToolReplay)) {
    double range[2];
    PathDomainFor(second, range, false);
    g.rangeStart = range[0];
    g.rangeEnd = range[1];
    g.plotEnds = PathEndsOf(second);
  }
  // ParsePlotRecord marks an unusable range by setting both ends to NaN. This step replaces it,
  // after the form and driver flags that the default depends on are in place.
  if (stored && (!std::isfinite(g.rangeStart) || !std::isfinite(g.rangeEnd))) DefaultRangeOf(plot);

  // Depends on the sample class chosen above, so it cannot move before that choice.
  const int32_t minimum = MinimumPlotSamples(plot);
  if (fresh || operation == kOperationToolReplay) {
    if (IsFunctionOrParametric(c)) {
      g.sampleCount = LivePreferences().functionPlotSamples;
    } else if (c == Method::kTransformedPicture) {
      // One cell for each pixel of the picture (the second parent), up to the cap.
      const bool picture = second && second->classIndex == ObjClass::kPicture;
      const PictureHead* head = picture ? PictureHeadOf(second) : nullptr;
      // Without known pixel dimensions it asks for the largest picture count, which the preference
      // may still lower.
      g.sampleCount = head && head->pixelWidth > 0 && head->pixelHeight > 0
                          ? TransformedPictureSampleCount(uint32_t(head->pixelWidth), uint32_t(head->pixelHeight))
                          : TransformedPictureSampleCount(kMaxPictureSamples, 1);
    } else {
      g.sampleCount = traced ? SnapshotBudget(g.sampleKind, traced->genus) : minimum;
    }
  }
  // Counts read from a record pass through here too, so a stored count of 0 or a huge one ends
  // within the limits before anything is allocated.
  g.sampleCount = ClampCount(g.sampleCount, minimum);

  const SnapshotKind& kind = SnapshotKindOf(g.sampleKind);
  uint32_t contextSize = 0, recordSize = 0;
  if (kind.SnapshotSize) kind.SnapshotSize(traced, kSnapshotLocusForm, &contextSize, &recordSize);
  if (g.sampleClass == ObjClass::kPoint && !traced) recordSize = kPointLocusRecordSize;
  // Samples that carry colours take four more bytes each. The stride is fixed from here on, and
  // the walk over the samples steps by it.
  g.sampleStride = static_cast<uint16_t>(recordSize + (g.colouredSamples ? 4 : 0));
  // Needs the sample class and the separate-dots setting, so it follows both.
  g.drawLayer = static_cast<int32_t>(DerivePlotDrawLayer(plot));

  // A clipboard source succeeds without a block; the walk and the freeing code both accept a null
  // samples pointer.
  if (stored && operation == kOperationClipboardSource) return 1;
  // A stride of 0 means there is nothing to hold and counts as success. A real stride whose kind
  // cannot allocate is a failure.
  if (!kind.AllocateSnapshot || g.sampleStride == 0) return g.sampleStride == 0 ? 1 : 0;
  g.samples =
      static_cast<uint8_t*>(kind.AllocateSnapshot(traced, g.sampleStride, static_cast<uint32_t>(g.sampleCount)));
  return g.samples ? 1 : 0;
}

void FreeSamples(GObj* plot) {
  // Must run while kind, stride and count still describe the block, because the kind's own free
  // routine is given them. Clearing the pointer makes a second call do nothing.
  PlotGeometry& g = PlotGeometryOf(plot);
  if (!g.samples) return;
  const SnapshotKind& kind = SnapshotKindOf(g.sampleKind);
  if (kind.FreeSnapshot)
    kind.FreeSnapshot(g.samples, g.sampleStride, static_cast<uint32_t>(g.sampleCount));
  else
    std::free(g.samples);
  g.samples = nullptr;
}

// --- the stored record ---

bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

// Reads the record into the object: every field checked, then the plot set up again for what it holds.
ResultCode ReadPlotRecord(FlattenContext* context) {
  FlattenSide& source = context->source;
  GObj* plot = context->target.object;
  const uint32_t left = FlattenBytesLeft(source);
  StoredPlotData stored{};
  // Parsing comes before any change to the object, so a damaged record leaves the plot and its
  // samples as they were.
  ResultCode result = ParsePlotRecord(source.cursor, left, context->settings.formatVersion, &stored);
  if (IsFailure(result)) return result;
  FreeSamples(plot);
  if (!SetUpPlot(plot, &stored, false)) return kResultOutOfMemory;
  // Steps over all the bytes left, so the extra tail of a longer record is consumed with it.
  AdvanceRecordSide(context, &source, left);
  return result;
}

ResultCode WritePlotRecord(FlattenContext* context) {
  FlattenSide& target = context->target;
  if (FlattenBytesLeft(target) < kPlotRecordSize) return kFlattenRecordDamaged;
  const ResultCode result =
      PutPlotRecord(target.cursor, StoredFormOf(context->source.object), context->settings.formatVersion);
  // The side moves on even when the result says the plot cannot be saved in this format, since the
  // record's bytes have been written.
  AdvanceRecordSide(context, &target, kPlotRecordSize);
  return result;
}

// --- class slots ---

int32_t SampleCountOfPlot(const GObj* plot) { return PlotGeometryOf(plot).sampleCount; }
int SamplesCarryColours(const GObj* plot) { return PlotGeometryOf(plot).colouredSamples; }
uint32_t PlotDrawLayerOf(const GObj* plot) { return static_cast<uint32_t>(PlotGeometryOf(plot).drawLayer); }
int32_t PlotFormOf(const GObj* plot) { return PlotGeometryOf(plot).plotForm; }
int IsPointCurve(const GObj* plot) { return PlotGeometryOf(plot).sampleClass == ObjClass::kPoint ? 1 : 0; }

float PlotOpacity(const GObj* plot) {
  const ConstraintIndex c = plot->constraintIndex;
  if (!IsLocus(c)) return 1.0f;
  // For all three kinds of locus the first parent is the traced object, and its opacity applies to
  // the copies. Other plots are fully opaque.
  const GObj* traced = ParentObjectAt(plot, 0);
  OpacityOp opacity = traced ? GObjClassOf(traced->classIndex).Opacity : nullptr;
  return opacity ? opacity(traced) : 1.0f;
}

uint32_t PlotStyleSlot(const GObj* plot) {
  if (!plot) return 4;
  const GenusIndex g = plot->genus;
  if (GenusIsA(g, Genus::kFunctionPlot) || GenusIsA(g, Genus::kParametricPlot)) return 4;
  if (GenusIsA(g, Genus::kLocus) || GenusIsA(g, Genus::kObjectLocus)) return 5;
  return 15;
}

// Before a locus of a point moving along a path is written: a document format that cannot hold copies of
// the traced object's kind cannot hold the locus (13).
ResultCode PlotWriteExtraRecords(FlattenContext* context, GObj* plot, int phase) {
  // Only the first phase makes the check, and a missing traced object is let through.
  if (phase != 0 || plot->constraintIndex != Method::kLocusAlongPath) return kResultOk;
  const GObj* traced = ParentObjectAt(plot, 0);
  if (!traced) return kResultOk;
  const SnapshotKind& kind = SnapshotKindOf(GObjClassOf(traced->classIndex).SnapshotKind);
  // A snapshot kind without an Applies operation is taken to fit every format.
  return kind.Applies && !kind.Applies(&context->settings) ? kPlotNotSaveable : kResultOk;
}

int PlotLabelAnchor(const GObj* plot, int position, int16_t* outX, int16_t* outY) {
  // A point curve places its label along itself like a path. Other plots use a fixed anchor and
  // ignore the position.
  if (IsPointCurve(plot)) return PathLabelAnchor(plot, position, outX, outY);
  return LabelAnchorPoint(plot, 0, outX, outY);
}

}  // namespace

PointSample* PointSamplesOf(GObj* plot) {
  PlotGeometry& g = PlotGeometryOf(plot);
  // The cast below holds only for samples laid out exactly as PointSample, so coloured samples or
  // another stride give null. Callers must also expect null when no block has been allocated.
  if (g.sampleClass != ObjClass::kPoint || g.colouredSamples || g.sampleStride != sizeof(PointSample)) return nullptr;
  return reinterpret_cast<PointSample*>(g.samples);
}

const PointSample* PointSamplesOf(const GObj* plot) { return PointSamplesOf(const_cast<GObj*>(plot)); }

int InitPlotData(GObj* plot, void* stored) {
  if (!plot) return 1;
  // Passes true for the styles, so a fresh plot takes its colour and line style from its
  // construction; reading a record into an object passes false.
  return SetUpPlot(plot, static_cast<const StoredPlotData*>(stored), true);
}

void FreePlotData(GObj* plot) { FreeSamples(plot); }

ResultCode ParsePlotRecord(const uint8_t* body, uint32_t size, uint32_t formatVersion, StoredPlotData* out) {
  *out = StoredPlotData{};
  // Accepts exactly the older size, or the current size and above. A length between the two means
  // the newer fields were cut off, so it is damaged.
  if (!body || size < kOlderPlotRecordSize || (size > kOlderPlotRecordSize && size < kPlotRecordSize))
    return kFlattenRecordDamaged;
  // A longer record is still read in full; the code only reports the extra bytes.
  ResultCode result = size > kPlotRecordSize ? kResultRecordLong : kResultOk;
  const uint8_t* cursor = body;
  const uint8_t* end = body + size;
  uint32_t count = 0;
  // These starting values are what an older record yields for the fields it lacks: ends draggable,
  // and a plain number as driver.
  uint16_t form = 0, ends = 0, dots = 0, draggable = 1, driver = 0;
  TakeDouble(&cursor, end, &out->rangeStart);
  TakeDouble(&cursor, end, &out->rangeEnd);
  TakeU32(&cursor, end, &count);
  TakeU16(&cursor, end, &form);
  TakeU16(&cursor, end, &ends);
  TakeU16(&cursor, end, &dots);
  if (size >= kPlotRecordSize) {
    // The newer fields sit at a fixed offset, so the cursor is placed there and does not rely on
    // where the last read stopped.
    cursor = body + kOlderPlotRecordSize;
    TakeU16(&cursor, end, &draggable);
    TakeU16(&cursor, end, &driver);
  }
  // The count is unsigned in the record; capping it before the cast keeps large values from
  // turning negative.
  out->sampleCount = static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
  out->plotForm = form;
  out->plotEnds = ends;
  out->drawAsPoints = dots ? 1 : 0;
  out->endsDraggable = draggable ? 1 : 0;
  // Codes are 1 for an angle and 2 for a distance. Any other value leaves both flags off, which
  // means a plain number.
  out->angleDriven = driver == 1 ? 1 : 0;
  out->distanceDriven = driver == 2 ? 1 : 0;
  if (out->plotForm > PlotForm::kOther) {
    out->plotForm = PlotForm::kOther;
    // An unknown form is replaced in every edition but reported only outside the older one. Taking
    // the maximum keeps a higher code that was set earlier.
    if (formatVersion != kOlderEdition) result = std::max(result, kFlattenValueOutOfRange);
  }
  if (out->plotEnds > PathEndCount::kNoEnd) {
    out->plotEnds = PathEndCount::kNoEnd;
    result = std::max(result, kFlattenValueOutOfRange);
  }
  if (!std::isfinite(out->rangeStart) || !std::isfinite(out->rangeEnd)) {
    // Both ends become NaN even if one was good, so that SetUpPlot drops the pair and derives a
    // default range.
    out->rangeStart = out->rangeEnd = kNaN;
    result = std::max(result, kFlattenValueOutOfRange);
  }
  return result;
}

ResultCode PutPlotRecord(uint8_t* body, const StoredPlotData& data, uint32_t formatVersion) {
  // The caller must provide kPlotRecordSize bytes. Zeroing them first keeps stale memory out of
  // any bytes the fields do not cover.
  std::memset(body, 0, kPlotRecordSize);
  uint8_t* cursor = body;
  uint8_t* const end = body + kPlotRecordSize;
  PutDouble(&cursor, end, data.rangeStart);
  PutDouble(&cursor, end, data.rangeEnd);
  PutU32(&cursor, end, static_cast<uint32_t>(std::max(data.sampleCount, 0)));
  PutU16(&cursor, end, static_cast<uint16_t>(data.plotForm));
  PutU16(&cursor, end, static_cast<uint16_t>(data.plotEnds));
  PutU16(&cursor, end, data.drawAsPoints ? 1 : 0);
  cursor = body + kOlderPlotRecordSize;
  PutU16(&cursor, end, data.endsDraggable ? 1 : 0);
  // Uses the same codes that ParsePlotRecord reads; if both flags are set, the angle wins.
  PutU16(&cursor, end, data.angleDriven ? 1 : data.distanceDriven ? 2 : 0);
  const bool unsaveable = data.plotForm > 5 || data.plotEnds > PathEndCount::kNoEnd;
  // The verdict comes after the record is complete, so the bytes are filled in even when the plot
  // is reported as not saveable.
  return formatVersion == kOlderEdition && unsaveable ? kPlotNotSaveable : kResultOk;
}

StoredPlotData StoredFormOf(const GObj* plot) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  // The values are matched by position, so this order must follow the field order of
  // StoredPlotData.
  return {g.rangeStart,   g.rangeEnd,      g.sampleCount, g.plotForm,      g.plotEnds,
          g.drawAsPoints, g.endsDraggable, g.angleDriven, g.distanceDriven};
}

ResultCode FlattenPlotData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  if (context->mode == kFlattenSize) {
    target.size = kPlotRecordSize;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (!IsRecord(source) && IsRecord(target)) {
    if (!source.object || !target.cursor) return kFlattenMessageRefused;
    return WritePlotRecord(context);
  }
  if (IsRecord(source) && !IsRecord(target)) {
    if (!source.cursor || !target.object) return kFlattenMessageRefused;
    return ReadPlotRecord(context);
  }
  // Record to record goes through the stored form: bad fields are repaired on the way, and an
  // older, shorter record comes out at the current size.
  if (IsRecord(source) && IsRecord(target) && source.cursor && target.cursor) {
    const uint32_t left = FlattenBytesLeft(source);
    StoredPlotData stored{};
    ResultCode result = ParsePlotRecord(source.cursor, left, context->settings.formatVersion, &stored);
    if (IsFailure(result)) return result;
    // Room is checked before writing, and neither side has advanced yet if this fails.
    if (FlattenBytesLeft(target) < kPlotRecordSize) return kFlattenRecordDamaged;
    AccumulateResult(result, PutPlotRecord(target.cursor, stored, context->settings.formatVersion));
    AdvanceRecordSide(context, &source, left);
    AdvanceRecordSide(context, &target, kPlotRecordSize);
    return result;
  }
  return kFlattenMessageRefused;
}

int ForEachPlotSample(const void* data, SnapshotPerCopyOp perCopy, void* context) {
  const auto* plot = static_cast<const GObj*>(data);
  const PlotGeometry& g = PlotGeometryOf(plot);
  if (!g.samples || !perCopy) return 1;
  for (int32_t i = 0; i < g.sampleCount; ++i) {
    // A callback that returns 0 ends the walk, and the caller sees 0.
    if (!perCopy(context, g.samples + size_t(i) * g.sampleStride)) return 0;
  }
  // A closed curve visits its first sample again to join up: three samples are visited as 0, 1, 2,
  // 0. The result of this last call is ignored.
  if (g.plotEnds == PathEndCount::kClosed && g.sampleCount > 0) perCopy(context, g.samples);
  return 1;
}

int32_t MinimumPlotSamples(const GObj* plot) {
  return PlotGeometryOf(plot).sampleClass == ObjClass::kPoint ? kMinPointCurveSamples : kMinOtherSamples;
}

// Applies the count as given, without limits, so callers that want them go through
// SetPlotSamplesAtLeast. An unchanged count returns at once and recomputes nothing.
int SetPlotSampleCount(GObj* plot, int32_t n) {
  PlotGeometry& g = PlotGeometryOf(plot);
  if (n == g.sampleCount) return 1;
  if (n <= 0) return 0;
  const SnapshotKind& kind = SnapshotKindOf(g.sampleKind);
  if (!kind.AllocateSnapshot) return 0;
  const GObj* traced = IsLocus(plot->constraintIndex) ? ParentObjectAt(plot, 0) : nullptr;
  // The new block is obtained before the old one is freed, so a failed allocation leaves the plot
  // intact.
  auto* block = static_cast<uint8_t*>(kind.AllocateSnapshot(traced, g.sampleStride, static_cast<uint32_t>(n)));
  if (!block) return 0;
  // Must come before the count changes, because the old block is freed with its old count.
  FreeSamples(plot);
  g.samples = block;
  g.sampleCount = n;
  // Marks the area of the old drawing before the samples are recomputed; the calls after the
  // recompute cover the new one.
  if (plot->defined) InvalidateObject(plot);
  // A position measured on the curve or an intersection with it rests on the samples, so one such
  // child is enough to recompute the dependents and not just the plot.
  bool dependants = false;
  uint32_t count = 0;
  const uint32_t* children = ListElements(plot->children, &count);
  for (uint32_t i = 0; i < count && !dependants; ++i) {
    const GObj* child = GObjOfHandle(children[i]);
    dependants = child && (child->constraintIndex == Method::kMeasurePositionOnPath ||
                           child->constraintIndex == Method::kPathIntersection);
  }
  if (dependants) {
    RecomputeDependents(plot);
  } else {
    RecomputeGObj(plot, nullptr, 1);
  }
  if (plot->defined) InvalidateObject(plot);
  InvalidateObject(plot);
  return 1;
}

int SetPlotSamplesAtLeast(GObj* plot, int32_t n) {
  // Despite the name, the count is held to the maximum as well as the minimum.
  return SetPlotSampleCount(plot, ClampCount(n, MinimumPlotSamples(plot)));
}

int ScalePlotSamples(GObj* plot, int more) {
  const double factor = more ? 1.33 : 0.75;
  // The result is cut to a whole number before the limits apply: 50 samples become 66 or 37. A
  // count of 3 grows to 3.99 and so stays 3 unless the minimum lifts it.
  const double scaled = std::trunc(PlotGeometryOf(plot).sampleCount * factor);
  return SetPlotSamplesAtLeast(plot, static_cast<int32_t>(std::clamp(scaled, 0.0, double(INT32_MAX))));
}

void SetDefaultPlotRange(GObj* plot, int32_t form) {
  PlotGeometry& g = PlotGeometryOf(plot);
  if (form == PlotForm::kROfTheta) {
    g.rangeStart = 0;
    g.rangeEnd = kTwoPi;
    return;
  }
  const GObj* system = ParentObjectAt(plot, 1);
  const Sketch* sketch = CurrentSketch();
  const bool window = sketch && sketch->hostView && !RectIsEmpty(sketch->windowRect);
  // The divisions below need a defined coordinate system and a window that is not empty, so
  // anything less gets a fixed range.
  if (!system || !system->defined || system->classIndex != ObjClass::kCoordinateSystem || !window) {
    g.rangeStart = 10;
    g.rangeEnd = -10;
    return;
  }
  const CoordinateSystemGeometry& cs = CoordinateSystemOf(system);
  const Rect16& w = sketch->windowRect;
  if (form == PlotForm::kXOfY) {
    // Window rows grow downward while y grows upward, hence the minus sign. With the origin at
    // 200, a unit of 50 and a window from 0 to 400, the range runs from 4 at the top to -4 at the
    // bottom.
    g.rangeStart = -(w.top - cs.originY) / cs.unitY;
    g.rangeEnd = -(w.bottom - cs.originY) / cs.unitY;
    return;
  }
  g.rangeEnd = (w.right - cs.originX) / cs.unitX;
  if (form == PlotForm::kThetaOfR) {
    g.rangeStart = 0;
    // A radius should not end below 0, which happens when the origin lies right of the window.
    // With a window from 0 to 600, the origin at 700 and a unit of 50, the end of -2 is replaced
    // by 300 / 50 = 6.
    if (g.rangeEnd < 0) g.rangeEnd = ((w.right - w.left) / 2) / cs.unitX;
  } else {
    g.rangeStart = (w.left - cs.originX) / cs.unitX;
  }
}

void ParameterRangeDefault(double range[2]) {
  const int unit = Preferences().distanceUnit;
  range[0] = 0;
  // Distances are kept in pixels, so the range is one unit long in pixels, except that unit 0 gets
  // 100.
  range[1] = unit == 0 ? 100 : DistanceUnitPixelLength(unit);
}

int32_t PlotDriverKind(const GObj* plot) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  // The angle flag wins if both are set. The result is 0, 1 or 2, which RememberParameterRange
  // uses as a row number unchecked.
  return g.angleDriven ? 1 : g.distanceDriven ? 2 : 0;
}

void RememberParameterRange(const GObj* locus) {
  const PlotGeometry& g = PlotGeometryOf(locus);
  const int32_t kind = PlotDriverKind(locus);
  double* remembered = gRemembered.ranges[kind];
  remembered[0] = g.rangeStart;
  remembered[1] = g.rangeEnd;
  if (kind == 2) {
    double unit[2];
    ParameterRangeDefault(unit);
    // A range equal to the current default is stored as the mark and not as numbers, so after a
    // change of distance unit the next locus spans the new unit. Any other range is kept as it is.
    if (g.rangeStart == unit[0] && g.rangeEnd == unit[1]) remembered[0] = remembered[1] = -1;
  }
}

void RememberedParameterRange(int32_t driverKind, double range[2]) {
  // The clamp keeps an unexpected driver kind inside the table.
  const double* remembered = gRemembered.ranges[std::clamp(driverKind, 0, 2)];
  if (remembered[0] == -1 && remembered[1] == -1) {
    ParameterRangeDefault(range);
    return;
  }
  range[0] = remembered[0];
  range[1] = remembered[1];
}

void ResetRememberedParameterRanges() { gRemembered = kStartingRanges; }

int32_t TransformedPictureSampleCount(uint32_t pixelWidth, uint32_t pixelHeight) {
  // Multiplied in 64 bits, since 70000 by 70000 is 4.9 billion and would overflow 32.
  const uint64_t pixels = uint64_t{pixelWidth} * pixelHeight;
  // A negative preference is treated as 0 before it joins the unsigned comparison; otherwise it
  // would turn into a huge cap.
  const uint64_t cap = std::min<uint64_t>(kMaxPictureSamples, std::max(LivePreferences().maxPlotSamples, 0));
  return static_cast<int32_t>(std::min(pixels, cap));
}

uint32_t PlotStyleCaps(const GObj* plot) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  const ConstraintIndex c = plot->constraintIndex;
  if (IsFunctionOrParametric(c)) return g.drawAsPoints ? 0x13 : 0xF;
  uint32_t caps = 0;
  if (c == Method::kLocusAlongPath || c == Method::kLocusOverRange) {
    const GObj* traced = ParentObjectAt(plot, 0);
    StyleCapsOp op = traced ? GObjClassOf(traced->classIndex).StyleCaps : nullptr;
    caps = op ? op(traced) : 0;
    // Copies of a polygon lose these two abilities even though the polygon itself offers them.
    if (traced && GenusIsA(traced->genus, Genus::kPolygon)) caps &= ~(kStyleFillOpacityRule | kStyleLineWeight);
  } else if (c == Method::kTransformedPath) {
    const GObj* path = ParentObjectAt(plot, 1);
    StyleCapsOp op = path ? GObjClassOf(path->classIndex).StyleCaps : nullptr;
    caps = (op ? op(path) : 0) & ~(kStyleOpacityFromParent | kStyleFillOpacityRule);
  } else {
    return 0;
  }
  if (GenusIsA(plot->genus, Genus::kLocus)) {
    // For this genus the traced object's line and point abilities are dropped and chosen again by
    // how the locus draws: a point style for separate dots, line style and weight otherwise.
    caps &= ~(kStyleLineStyle | kStyleLineWeight | kStylePointStyle);
    caps |= g.drawAsPoints ? kStylePointStyle : kStyleLineStyle | kStyleLineWeight;
  }
  return caps;
}

uint32_t DerivePlotDrawLayer(const GObj* plot) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  // When the copies are themselves plots, the class alone does not settle the layer, so the traced
  // plot is asked.
  if (g.sampleClass == ObjClass::kPlot) {
    const GObj* traced = ParentObjectAt(plot, 0);
    return traced ? DrawLayerOf(traced) : DrawLayer::kPaths;
  }
  if (plot->constraintIndex == Method::kTransformedPicture) return DrawLayer::kOrdered;
  const uint32_t layer = GObjClassOf(static_cast<uint32_t>(g.sampleClass)).DrawLayer;
  // Point curves drawn as a line go with the paths, and separate dots go with the point images.
  // Changing the dots setting therefore calls for deriving the layer again.
  if (layer == DrawLayer::kPoints) return g.drawAsPoints ? DrawLayer::kPointImages : DrawLayer::kPaths;
  if (layer == DrawLayer::kPaths) return DrawLayer::kAngleMarkers;
  return layer;
}

namespace {

// The range a plot's parameter runs over, in radians or pixels where it drives an angle or a distance.
int PlotParameterRange(const GObj* object, double* lower, double* upper, uint32_t* measures) {
  const PlotGeometry& g = PlotGeometryOf(object);
  *lower = g.rangeStart;
  *upper = g.rangeEnd;
  *measures = g.angleDriven ? kRangeOfAngles : g.distanceDriven ? kRangeOfDistances : 0;
  return 1;
}

}  // namespace

GObjClass PlotClassOps() {
  // Starts from the drawing table, so the slots set below replace its entries and the rest keep
  // what it supplied.
  GObjClass ops = PlotDrawingOps();
  ops.ObjectSize = kPlotObjectSize;
  ops.InitData = InitPlotData;
  ops.FreeData = FreePlotData;
  ops.FlattenData = FlattenPlotData;
  ops.WriteExtraRecords = PlotWriteExtraRecords;
  ops.LabelFollowsObject = IsPointCurve;
  // The same test decides both whether the plot counts as a curve and whether its label follows
  // it, so a locus of points qualifies and a locus of, say, polygons does not.
  ops.IsCurve.predicate = IsPointCurve;
  ops.Opacity = PlotOpacity;
  ops.StyleCaps = PlotStyleCaps;
  ops.DefaultStyleSlot = PlotStyleSlot;
  ops.LabelAnchor = PlotLabelAnchor;
  ops.ObjectDrawLayer = PlotDrawLayerOf;
  ops.SampleCount = SampleCountOfPlot;
  ops.CopiesCarryColours = SamplesCarryColours;
  ops.PlotForm = PlotFormOf;
  ops.EndHandleAt = HitLocusEndpoint;
  ops.BeginEndHandleDrag = BeginPlotEndpointDrag;
  ops.ParameterRange = PlotParameterRange;
  ops.PathDomain = PathDomainOfObject;
  ops.PathPoint = PathPointOfObject;
  ops.PathDomainInRect = PathDomainInRectOfObject;
  ops.PathNearest = PathNearestOfObject;
  ops.PathRandomPoint = PathRandomPointOfObject;
  return ops;
}
