// The drawing of plots: the class's drawing slots hand the samples to the sample kind, the look the point
// drawing asks of a plot, and the plot snapshots (snapshot kind plots): whole copies of a plot's samples that
// traces and iterated images keep and draw through the live plot.
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "foundation/object_handles.h"
#include "kinds/graphs/plots.h"
#include "model/class_table.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/object_opacity.h"

namespace {

// --- the class's drawing ---

const SnapshotKind& SampleKindOf(const GObj* plot) { return SnapshotKindOf(PlotGeometryOf(plot).sampleKind); }

// The plot goes in twice, as the object to draw and as the data for ForEachPlotSample, so the
// sample kind decides how samples look while the plot decides which ones are walked. A sample kind
// without this slot draws nothing.
void DrawPlot(DrawPort* port, GObj* plot) {
  const SnapshotKind& kind = SampleKindOf(plot);
  if (kind.DrawSnapshot) kind.DrawSnapshot(port, plot, PlotGeometryOf(plot).snapshotContext, ForEachPlotSample, plot);
}

void DrawPlotSelected(DrawPort* port, GObj* plot) {
  const SnapshotKind& kind = SampleKindOf(plot);
  if (kind.DrawSnapshotSelected)
    kind.DrawSnapshotSelected(port, plot, PlotGeometryOf(plot).snapshotContext, ForEachPlotSample, plot);
}

// The scale record is ignored, so the null that PerPlotCopy passes for it makes no difference
// here.
void DrawPlotScaled(DrawPort* port, GObj* plot, const PrintScaleRecord*) {
  const SnapshotKind& kind = SampleKindOf(plot);
  if (kind.DrawSnapshotScaled)
    kind.DrawSnapshotScaled(port, plot, PlotGeometryOf(plot).snapshotContext, ForEachPlotSample, plot);
}

// A sample kind without a hit test can't be hit at all; unlike PlotMeetsRect, there is no fallback
// to the bounds.
int HitPlot(int16_t x, int16_t y, const GObj* plot) {
  const SnapshotKind& kind = SampleKindOf(plot);
  if (!kind.HitSnapshot) return 0;
  return kind.HitSnapshot({x, y}, plot, PlotGeometryOf(plot).snapshotContext, ForEachPlotSample, plot);
}

// A plot meets a rectangle where one of its samples does. Samples of a kind without a rectangle test stand
// together in the plot's bounds: the plot meets a rectangle its bounds overlap, as every other object does.
int PlotMeetsRect(const Rect16* rect, const GObj* plot) {
  const SnapshotKind& kind = SampleKindOf(plot);
  if (kind.SnapshotMeetsRect)
    return kind.SnapshotMeetsRect(rect, plot, PlotGeometryOf(plot).snapshotContext, ForEachPlotSample, plot);
  return BoundsOverlapHitTest(rect, plot);
}

// Reads the live geometry at the moment of the call, so the endsDraggable and drawAsPoints that
// WalkPlotCopies sets for a walk are what the point drawing sees during it.
int LookOfPlot(const GObj* plot, PlotSnapshotLook* look) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  look->drawAsPoints = g.drawAsPoints;
  look->plotEnds = g.plotEnds;
  look->endsDraggable = g.endsDraggable;
  look->endStates[0] = g.endStates[0];
  look->endStates[1] = g.endStates[1];
  look->endDirections[0] = g.endDirections[0];
  look->endDirections[1] = g.endDirections[1];
  return 1;
}

// --- plot snapshots ---

// A copy of a whole plot: its sample block (by handle), the block's size, the plot's bounds and exists flag.
struct PlotCopyRecord {
  // Owned by the record: the samples are freed together with the handle in ReleaseCopyBlock, so a
  // record must not be duplicated and released twice.
  ObjectHandle block;
  // Bytes in the block. FillPlotCopy reuses the block only when this equals the size now needed,
  // and PerPlotCopy skips a copy with fewer bytes than the walk expects.
  uint32_t size;
  Rect16 bounds;
  // 0 when the plot was undefined at the time of the copy, and also when no block could be had for
  // its samples.
  uint32_t exists;
};
static_assert(sizeof(PlotCopyRecord) == 20);
// The kind context: the block size a copy needs and the sample count.
struct PlotCopyContext {
  uint32_t size;
  uint32_t count;
};
static_assert(sizeof(PlotCopyContext) == 8);

// Returns a local copy, so a caller that changes it must write it back to the record, as
// FillPlotCopy does.
PlotCopyRecord LoadCopy(const uint8_t* record) {
  PlotCopyRecord r;
  std::memcpy(&r, record, sizeof r);
  return r;
}

// The block is looked up and freed while the handle still leads to it; releasing the handle first
// would lose the address. Clearing both fields leaves the record ready to take a new block.
void ReleaseCopyBlock(PlotCopyRecord* r) {
  if (void* block = HandleTarget(r->block)) std::free(block);
  ReleaseObjectHandle(r->block);
  r->block = kNoHandle;
  r->size = 0;
}

void PlotCopySize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = sizeof(PlotCopyContext);
  *recordSize = sizeof(PlotCopyRecord);
}

void FreePlotCopies(void* block, uint32_t recordSize, uint32_t count) {
  if (!block) return;
  auto* bytes = static_cast<uint8_t*>(block);
  // With records too short to be a PlotCopyRecord the loop doesn't run, and just the outer block
  // is freed.
  for (uint32_t i = 0; recordSize >= sizeof(PlotCopyRecord) && i < count; ++i) {
    PlotCopyRecord r = LoadCopy(bytes + size_t(i) * recordSize);
    ReleaseCopyBlock(&r);
  }
  std::free(block);
}

// Makes or refreshes one copy in place. The record's earlier contents are read first, because a
// block of the right size is filled again rather than replaced. For an undefined plot only the
// exists flag changes: the old block stays in the record for a later refresh or for
// FreePlotCopies.
uint8_t* FillPlotCopy(const GObj* plot, uint8_t* cursor, double, const void* kindContext) {
  PlotCopyContext context;
  std::memcpy(&context, kindContext, sizeof context);
  PlotCopyRecord r = LoadCopy(cursor);
  r.exists = plot->defined ? 1 : 0;
  const PlotGeometry& g = PlotGeometryOf(plot);
  if (r.exists) {
    r.bounds = plot->bounds;
    // With a stride of 40 and 500 samples the context asks for 20000 bytes: a record already
    // holding 20000 keeps its block, while a change to 600 samples (24000 bytes) releases it and
    // allocates another.
    if (!HandleTarget(r.block) || r.size != context.size) {
      ReleaseCopyBlock(&r);
      void* block = context.size ? EngineAlloc(context.size, AllocNoReserve) : nullptr;
      r.block = block ? NewObjectHandle(block) : kNoHandle;
      if (r.block) {
        r.size = context.size;
      } else {
        // Reached when the size is 0, the allocation failed or no handle could be made. In the
        // last case the block has no owner yet and must be freed here; otherwise the pointer is
        // null and free does nothing.
        std::free(block);
        r.exists = 0;
      }
    }
    if (r.exists && g.samples) std::memcpy(HandleTarget(r.block), g.samples, r.size);
  }
  // Written back on every path, since the handle may have been released or replaced above and the
  // record would otherwise keep the old one.
  std::memcpy(cursor, &r, sizeof r);
  return cursor + sizeof r;
}

// Measures the plot once; FillPlotCopy then copies that many bytes, so the context has to be made
// again whenever the plot's stride or sample count changes.
SnapshotFillerOp PlotCopyMaker(const GObj* plot, int, void* kindContext) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  const PlotCopyContext context{uint32_t{g.sampleStride} * static_cast<uint32_t>(g.sampleCount),
                                static_cast<uint32_t>(g.sampleCount)};
  std::memcpy(kindContext, &context, sizeof context);
  return FillPlotCopy;
}

// What drawing the copies changes of the live plot, put back afterwards.
struct PlotState {
  int32_t defined;
  int32_t sampleCount;
  // Must be put back after a walk: until then the plot points into a block that belongs to a copy
  // record.
  uint8_t* samples;
  Rect16 bounds;
  int32_t endsDraggable, drawAsPoints;
};

// The fields a plot drawn for another object exchanges with it.
void SwapLook(GObj* a, GObj* b) {
  // Being an exchange, a second call with the same two objects restores both. Between the calls
  // the other object carries the plot's look.
  std::swap(a->markBits, b->markBits);
  std::swap(a->hiddenState, b->hiddenState);
  std::swap(a->lineWeight, b->lineWeight);
  std::swap(a->lineStyle, b->lineStyle);
  std::swap(a->pointStyle, b->pointStyle);
  std::swap(a->colour, b->colour);
  std::swap(a->hotFlags, b->hotFlags);
  std::swap(a->layerOrderKey, b->layerOrderKey);
}

enum class CopyAction { kDraw, kDrawSelected, kDrawScaled, kHit, kMeetsRect };

struct CopyWalk {
  GObj* plot;
  DrawPort* port;
  CopyAction action;
  uint32_t count;
  uint32_t size;
  Point16 point;
  const Rect16* rect;  // for kMeetsRect
  bool hit;
};

// Handles one copy and returns 1 to go on, or 0 once a hit or rectangle test has succeeded. The
// samples and bounds it lends stay in the plot until the next copy replaces them or WalkPlotCopies
// restores the saved ones.
int PerPlotCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<CopyWalk*>(context);
  const PlotCopyRecord r = LoadCopy(record);
  auto* block = static_cast<uint8_t*>(HandleTarget(r.block));
  // The plot's sampleCount is fixed for the whole walk, so a shorter block would be read past its
  // end.
  if (!r.exists || !block || r.size < walk->size) return 1;
  GObj* plot = walk->plot;
  // Only drawing is limited to the sketch's paint rectangle; the two tests also consider copies
  // outside it.
  if (walk->action != CopyAction::kHit && walk->action != CopyAction::kMeetsRect) {
    const Sketch* sketch = CurrentSketch();
    if (!sketch || !RectsOverlap(r.bounds, sketch->paintRect)) {
      if (walk->port) ThinningPass(walk->port);
      return 1;
    }
  }
  PlotGeometryOf(plot).samples = block;
  plot->bounds = r.bounds;
  // Drawing goes back through the plot's class slots. With those of PlotDrawingOps, DrawPlot walks
  // the samples just lent to the plot, so copies need no drawing code of their own.
  const GObjClass& row = GObjClassOf(plot->classIndex);
  switch (walk->action) {
    case CopyAction::kDraw:
      if (row.Draw) row.Draw(walk->port, plot);
      break;
    case CopyAction::kDrawSelected:
      if (row.DrawSelected) row.DrawSelected(walk->port, plot);
      break;
    case CopyAction::kDrawScaled:
      if (row.DrawScaled) row.DrawScaled(walk->port, plot, nullptr);
      break;
    case CopyAction::kHit:
      walk->hit = row.HitTest && row.HitTest(walk->point.x, walk->point.y, plot);
      return walk->hit ? 0 : 1;
    case CopyAction::kMeetsRect:
      walk->hit = row.IntersectsRect && row.IntersectsRect(walk->rect, plot);
      return walk->hit ? 0 : 1;
  }
  return 1;
}

// Runs the action over the copies a container keeps of its first parent, a plot, lending each copy's
// samples and bounds to the plot.
int WalkPlotCopies(CopyAction action, DrawPort* port, Point16 point, const Rect16* rect, const GObj* container,
                   const void* kindContext, SnapshotEnumerateOp enumerate, const void* data) {
  GObj* plot = container ? ParentObjectAt(container, 0) : nullptr;
  if (!plot || plot->classIndex != ObjClass::kPlot || !enumerate || !kindContext) return 0;
  PlotCopyContext context;
  std::memcpy(&context, kindContext, sizeof context);
  PlotGeometry& g = PlotGeometryOf(plot);
  // Taken before the first change below. No return lies between here and the restoring lines, and
  // an added one would leave the plot altered.
  const PlotState saved{plot->defined, g.sampleCount, g.samples, plot->bounds, g.endsDraggable, g.drawAsPoints};
  // The container arrives as const but its look fields are exchanged with the plot's for the walk,
  // then exchanged back.
  GObj* drawer = const_cast<GObj*>(container);
  const bool forOther = drawer != plot;
  if (forOther) {
    SwapLook(plot, drawer);
    g.endsDraggable = 0;
    if (drawer->classIndex == ObjClass::kPlot) g.drawAsPoints = PlotGeometryOf(drawer).drawAsPoints;
  }
  // The live plot may be undefined now although its copies were taken while it existed.
  plot->defined = 1;
  g.sampleCount = static_cast<int32_t>(context.count);
  CopyWalk walk{plot, port, action, context.count, context.size, point, rect, false};
  // The walk lives on this stack frame and the plot is restored right after, so the enumeration
  // must finish before it returns.
  enumerate(data, PerPlotCopy, &walk);
  plot->defined = saved.defined;
  g.sampleCount = saved.sampleCount;
  g.samples = saved.samples;
  plot->bounds = saved.bounds;
  g.endsDraggable = saved.endsDraggable;
  g.drawAsPoints = saved.drawAsPoints;
  if (forOther) SwapLook(plot, drawer);
  return walk.hit ? 1 : 0;
}

void DrawPlotCopies(DrawPort* port, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                    const void* data) {
  WalkPlotCopies(CopyAction::kDraw, port, {}, nullptr, container, kindContext, enumerate, data);
}

void DrawPlotCopiesSelected(DrawPort* port, const GObj* container, const void* kindContext,
                            SnapshotEnumerateOp enumerate, const void* data) {
  WalkPlotCopies(CopyAction::kDrawSelected, port, {}, nullptr, container, kindContext, enumerate, data);
}

void DrawPlotCopiesScaled(DrawPort* port, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                          const void* data) {
  WalkPlotCopies(CopyAction::kDrawScaled, port, {}, nullptr, container, kindContext, enumerate, data);
}

int HitPlotCopies(Point16 point, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                  const void* data) {
  return WalkPlotCopies(CopyAction::kHit, nullptr, point, nullptr, container, kindContext, enumerate, data);
}

// A copy meets the rectangle where one of its samples does.
int PlotCopiesMeetRect(const Rect16* rect, const GObj* container, const void* kindContext,
                       SnapshotEnumerateOp enumerate, const void* data) {
  if (!rect) return 0;
  return WalkPlotCopies(CopyAction::kMeetsRect, nullptr, {}, rect, container, kindContext, enumerate, data);
}

}  // namespace

GObjClass PlotDrawingOps() {
  GObjClass ops{};
  ops.Draw = DrawPlot;
  ops.DrawSelected = DrawPlotSelected;
  ops.DrawScaled = DrawPlotScaled;
  ops.HitTest = HitPlot;
  ops.IntersectsRect = PlotMeetsRect;
  return ops;
}

SnapshotKind PlotSnapshotKindOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = PlotCopySize;
  // FillPlotCopy inspects a record before it first writes it, so fresh records must not hold
  // leftover bytes that could pass for a handle.
  ops.AllocateSnapshot = AllocateZeroedSnapshotBlock;
  ops.FreeSnapshot = FreePlotCopies;
  ops.GetSnapshotMaker = PlotCopyMaker;
  ops.DrawSnapshot = DrawPlotCopies;
  ops.DrawSnapshotSelected = DrawPlotCopiesSelected;
  ops.DrawSnapshotScaled = DrawPlotCopiesScaled;
  ops.HitSnapshot = HitPlotCopies;
  ops.SnapshotMeetsRect = PlotCopiesMeetRect;
  return ops;
}

PlotSnapshotOps PlotLookOps() { return PlotSnapshotOps{LookOfPlot}; }
