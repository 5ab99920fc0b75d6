/*
 * Keeps a table with one row of operations per snapshot kind, and draws point, straight and
 * polygon copies held as compact records. Rows start with the defaults of MakeRow; registration
 * lays a kind's own operations over them, and callers fetch a row by kind or by object. The
 * drawing functions don't know how a container stores its records: they hand a callback and a walk
 * structure to the container's enumerate function, which calls back per record. CopyLayoutOf tells
 * the readers where geometry and colour lie. DrawWithStyleOf instead lends geometry and style to a
 * live object, which draws itself.
 */
#include "render/snapshot_kinds.h"

#include <QPointF>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/engine_memory.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "render/area_brushes.h"
#include "render/draw_port.h"
#include "render/object_opacity.h"
#include "render/pens.h"
#include "render/primitives.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"
#include "render/stroking.h"

namespace {

int AlwaysApplies(const FormatSettings*) { return 1; }
// Copies of plots, pictures, colour meshes and texts need the current document format.
int AppliesFromFormat5(const FormatSettings* settings) { return settings && settings->formatVersion > 4 ? 1 : 0; }

// The QuarterGenus given to rows that name no genus of their own in MakeRow.
constexpr uint32_t kNoQuarter = ToU32(Genus::kApproximateDerivative);

// Builds the starting row of a kind: common defaults first, then what the kind changes.
// BudgetWeight counts sixteenths of the sample limit, so points (16) get the full limit, polygons
// (4) a quarter and plots (1) a sixteenth. Operations left null here, such as the drawing of
// circles, stay null until RegisterSnapshotKind supplies them.
SnapshotKind MakeRow(uint32_t kind) {
  using namespace SnapshotKindIndex;
  SnapshotKind row{};
  row.AllocateSnapshot = AllocateSnapshotBlock;
  row.FreeSnapshot = FreeSnapshotBlock;
  row.QuarterGenus = kNoQuarter;
  row.Applies = AlwaysApplies;
  switch (kind) {
    case kPoints:
      row.DrawSnapshot = DrawPointSnapshots;
      row.DrawSnapshotSelected = DrawPointSnapshotsSelected;
      row.BudgetWeight = 16;
      break;
    case kStraights:
      row.DrawSnapshot = DrawStraightSnapshots;
      row.DrawSnapshotSelected = DrawStraightSnapshotsSelected;
      row.BudgetWeight = 8;
      break;
    case kCircles:
      row.BudgetWeight = 8;
      row.QuarterGenus = ToU32(Genus::kCircleInterior);
      break;
    case kPolygons:
      row.DrawSnapshot = DrawPolygonSnapshots;
      row.DrawSnapshotSelected = DrawPolygonSnapshotsSelected;
      row.BudgetWeight = 4;
      break;
    case kArcs:
      row.BudgetWeight = 8;
      row.QuarterGenus = ToU32(Genus::kArcInterior);
      break;
    case kPlots:
      row.AllocateSnapshot = AllocateZeroedSnapshotBlock;
      row.BudgetWeight = 1;
      row.Applies = AppliesFromFormat5;
      break;
    case kPictures:
      row.BudgetWeight = 1;
      row.Applies = AppliesFromFormat5;
      break;
    case kColourMeshes:
      row.BudgetWeight = 4;
      row.Applies = AppliesFromFormat5;
      break;
    case kTexts:
      row.AllocateSnapshot = AllocateZeroedSnapshotBlock;
      row.BudgetWeight = 1;
      row.QuarterGenus = ToU32(Genus::kText);
      row.Applies = AppliesFromFormat5;
      break;
    default:
      break;
  }
  return row;
}

struct SnapshotTable {
  SnapshotKind rows[kSnapshotKindCount];
  SnapshotTable() {
    for (uint32_t k = 0; k < kSnapshotKindCount; ++k) rows[k] = MakeRow(k);
  }
};

// The table is built on the first call, so a kind that registers during static initialisation in
// another source file still finds its default row to merge into.
SnapshotTable& Table() {
  static SnapshotTable table;
  return table;
}

template <typename T>
void Take(T& slot, T op) {
  if (op) slot = op;
}

// Used until a plot implementation is installed: answering 0 makes IsJoinedPlot report separate
// dots.
constexpr PlotSnapshotOps kNeutralPlotSnapshots = {
    .PlotLook = [](const GObj*, PlotSnapshotLook*) { return 0; },
};
// constinit makes the record ready before dynamic initialisers run, so installing into it doesn't
// depend on the order of source files.
constinit OperationRecord<PlotSnapshotOps> gPlotSnapshots{kNeutralPlotSnapshots};
const OperationRecordListing kPlotSnapshotsListed{gPlotSnapshots};

// Copies bytes instead of casting the pointer, because fields may be unaligned: a plot record with
// a colour word has its doubles starting at offset 4.
uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

double LoadDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool IsPlot(const GObj* object) { return object->classIndex == ObjClass::kPlot; }
bool IsHot(const GObj* object) { return (object->hotFlags & kHotFlagHot) != 0; }

// --- the generic drawing ---

struct CopyFrame {
  GObj* templateObject;
  int mode;
  DrawPort* port;
  SnapshotFillOp fill;
  const void* fillData;
  const GObjClass* row;
  // Null when there is no current sketch; the copies are then not drawn and just advance the
  // thinning.
  const Rect16* paintRect;
};

// Answers 1 on every path, so a copy refused by the fill doesn't end the walk. The fill must leave
// the template's bounds matching the new geometry, because the overlap test reads them right
// afterwards. A mode whose operation is null in the class row draws nothing.
int SnapshotPerCopy(void* context, const uint8_t* record) {
  auto* frame = static_cast<CopyFrame*>(context);
  GObj* t = frame->templateObject;
  if (!frame->fill(t, record, frame->fillData)) return 1;
  if (frame->paintRect && RectsOverlap(t->bounds, *frame->paintRect)) {
    const GObjClass& row = *frame->row;
    if (frame->mode == kSnapshotDraw && row.Draw)
      row.Draw(frame->port, t);
    else if (frame->mode == kSnapshotDrawSelected && row.DrawSelected)
      row.DrawSelected(frame->port, t);
    else if (frame->mode == kSnapshotDrawScaled && row.DrawScaled)
      row.DrawScaled(frame->port, t, nullptr);
  } else if (frame->port) {
    // Copies outside the paint rectangle still take their turn in the thinning, so skipping their
    // drawing doesn't shift the turn of the copies after them.
    ThinningPass(frame->port);
  }
  return 1;
}

// The eight style and state fields a copy takes from its container.
struct CopyStyle {
  int32_t hiddenState;
  uint8_t hotFlags;
  float fillOpacity;
  int32_t defined;
  int32_t lineWeight, lineStyle, pointStyle;
  uint32_t colour;
};

CopyStyle StyleOf(const GObj* o) {
  // The values are listed in the declaration order of CopyStyle; a field added or moved there must
  // be changed here and in SetStyle too.
  return {o->hiddenState, o->hotFlags,  o->fillOpacity, o->defined,
          o->lineWeight,  o->lineStyle, o->pointStyle,  o->colour};
}

void SetStyle(GObj* o, const CopyStyle& s) {
  o->hiddenState = s.hiddenState;
  o->hotFlags = s.hotFlags;
  o->fillOpacity = s.fillOpacity;
  o->defined = s.defined;
  o->lineWeight = s.lineWeight;
  o->lineStyle = s.lineStyle;
  o->pointStyle = s.pointStyle;
  o->colour = s.colour;
}

// --- point copies ---

struct PointWalk {
  const GObj* container;
  DrawPort* port;
  CurveRunBuilder* builder;
  bool joined;
  double radius;
  // Compared with index to recognise the final sample; if the walk ends sooner, haveLast stays
  // false and no marker is drawn at that end.
  int32_t lastIndex;  // the index of the last sample of a plot
  int32_t index;
  bool haveFirst, haveLast;
  CurveSample first, last;
};

// In a joined curve undefined samples (state 0) are passed on too, so the run builder sees the
// gaps; as separate dots they are skipped. The first and last samples are kept for the end markers
// whatever their state. With a single sample, index 0 equals lastIndex 0 and it serves as both
// ends.
int DrawPointCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<PointWalk*>(context);
  PointCopy copy = ReadPointCopy(walk->container, record);
  CurveRunBuilder& b = *walk->builder;
  CurveSample sample{copy.x, copy.y, copy.state, copy.colour};
  if (walk->joined) {
    CurveRunPoint(&b, sample);
  } else if (copy.state != 0) {
    FillDotAt(b.Opacity, walk->radius, b.Coloured ? copy.colour : b.Colour, QPointF(copy.x, copy.y), walk->port);
  }
  if (walk->index == 0 && !walk->haveFirst) walk->first = sample, walk->haveFirst = true;
  if (walk->index == walk->lastIndex && !walk->haveLast) walk->last = sample, walk->haveLast = true;
  ++walk->index;
  return 1;
}

// Draws separate dots or one joined curve, depending on IsJoinedPlot. The draw state opened here
// is closed on both paths, including when the builder can't be allocated and nothing is drawn.
void DrawPointCopies(DrawPort* port, const GObj* c, SnapshotEnumerateOp enumerate, const void* data,
                     bool selectedLook) {
  if (!port || !enumerate) return;
  PlotSnapshotLook look{};
  bool joined = IsJoinedPlot(c, &look) != 0;
  bool hot = IsHot(c);
  ObjectDrawState state;
  BeginObjectDrawState(port, &state, c);
  // Large (its point buffer): one per drawing, on the heap.
  std::unique_ptr<CurveRunBuilder> owned(new (std::nothrow) CurveRunBuilder{});
  if (CurveRunBuilder* builder = owned.get()) {
    CurveRunBuilder& b = *builder;
    b.Port = port;
    b.Colour = hot ? port->ContrastHighlightColour : c->colour;
    b.LineWeight = c->lineWeight;
    b.PointStyle = state.PointStyle;
    // Per-copy colours give way to a single colour when the container is selected or hot.
    b.Coloured = CopiesCarryColours(c) && !selectedLook && !hot ? 1 : 0;
    b.Opacity = ObjectOpacity(c->genus, c->hotFlags) * c->fillOpacity;
    // Selection and per-copy colours both override the container's own line style.
    b.Style = selectedLook || b.Coloured ? 2 : c->lineStyle;
    b.SelectedLook = selectedLook ? 1 : 0;
    b.Hot = hot ? 1 : 0;
    PointWalk walk{c,     port,  builder, joined, PointStyleOf(state.PointStyle).DotRadius, PlotSampleCount(c) - 1, 0,
                   false, false, {},      {}};
    enumerate(data, DrawPointCopy, &walk);
    // Points still held in the builder have to be drawn before it is destroyed, and before the end
    // markers, which then lie on top of the curve.
    if (joined) FlushCurveRun(builder);
    // State 1 is a plain end, so if both ends have it there is nothing to mark. One end with
    // another state is enough to go on, and DrawEndMarker is given the state of each end.
    bool ends = look.endStates[0] != 1 || look.endStates[1] != 1;
    if (!selectedLook && joined && !(c->hotFlags & kHotFlagTracing) && look.endsDraggable && ends) {
      if (walk.haveFirst)
        DrawEndMarker(walk.first, state, port, look.endStates[0], look.endDirections[0], b.Colour, b.Opacity);
      if (walk.haveLast)
        DrawEndMarker(walk.last, state, port, look.endStates[1], look.endDirections[1], b.Colour, b.Opacity);
    }
  }
  EndObjectDrawState(&state);
}

constexpr double kSelectionDotRadius = 4.5;

struct MarkWalk {
  const GObj* container;
  DrawPort* port;
  double step;
  // Rises by 1 per copy and falls by step per mark, so a fractional step spreads the marks without
  // rounding drift.
  double counter;
};

// Puts a selection dot on a defined copy once the counter has passed step. When a mark falls due
// on an undefined copy the counter isn't reduced, so the next defined copy takes the mark.
int MarkPointCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<MarkWalk*>(context);
  PointCopy copy = ReadPointCopy(walk->container, record);
  walk->counter += 1;
  if (walk->counter > walk->step && copy.state != 0) {
    walk->counter -= walk->step;
    FillDotAt(1.0f, kSelectionDotRadius, walk->port->SelectionColour, QPointF(copy.x, copy.y), walk->port);
  }
  return 1;
}

// --- straight copies ---

struct StraightWalk {
  const GObj* container;
  SnapshotStroke* stroke;
  int32_t orientation;
};

// Keeps the drawn ends and the defined flag; the screen ends of the record aren't used for
// stroking.
StraightCopy ToStraightCopy(const StraightRecord& r, uint32_t colour) {
  return {r.defined, colour, r.ax, r.ay, r.bx, r.by};
}

// Folds the copies into one orientation value, starting from the 0 set by DrawStraightSnapshots.
// The value 3 stops the walk, since the caller picks the GDI pen for 1 or 2 only.
int ScanStraightCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<StraightWalk*>(context);
  uint32_t colour = 0;
  walk->orientation = SnapshotOrientation(walk->orientation,
                                          ToStraightCopy(ReadStraightCopy(walk->container, record, &colour), colour));
  return walk->orientation == 3 ? 0 : 1;
}

// Undefined copies are passed on with their flag; nothing is filtered out here.
int StrokeStraightCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<StraightWalk*>(context);
  uint32_t colour = 0;
  StraightRecord r = ReadStraightCopy(walk->container, record, &colour);
  StrokeSnapshotSegment(walk->stroke, ToStraightCopy(r, colour));
  return 1;
}

// --- polygon copies ---

struct PolygonWalk {
  const GObj* container;
  SnapshotStroke* stroke;
  uint32_t vertices;
  CopyLayout layout;
  bool originSet;
  bool withPen;
  // Sized once to the vertex count and overwritten by each defined record, which saves an
  // allocation per copy.
  std::vector<Point16> points;
};

// Draws one polygon record: a 4-byte defined word followed by the vertices. The test for zero
// vertices also protects the use of points[0] below.
int FillPolygonCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<PolygonWalk*>(context);
  const uint8_t* body = record + walk->layout.recordOffset;
  if (!LoadU32(body) || walk->vertices == 0) return 1;
  DrawPort* port = walk->stroke->DrawState.Port;
  std::vector<Point16>& points = walk->points;
  std::memcpy(points.data(), body + 4, points.size() * sizeof(Point16));
  int n = static_cast<int>(points.size());
  // The first defined copy sets the rendering origin at its first vertex and the later copies
  // share it.
  if (!walk->originSet) {
    SetRenderingOriginForPort(port, points[0].x, points[0].y);
    walk->originSet = true;
  }
  SnapshotStroke& s = *walk->stroke;
  // The brush colour changes from copy to copy here, while the rest of the brush stays as
  // BeginSnapshotStroke left it.
  if (s.Coloured && walk->layout.colourOffset >= 0)
    s.Brush.setColor(ArgbToQColor(ColourWithAlpha(LoadU32(record + walk->layout.colourOffset), s.Opacity)));
  if (s.HasBrush) FillPolygonPoints(port, points.data(), n, s.Brush);
  if (walk->withPen && s.HasPen) DrawPolygonPoints(port, points.data(), n, s.Pen);
  return 1;
}

// The vertex count comes from the kind context, so without one nothing can be read and the
// function returns. Fill and outline are chosen once for the whole container; the outline pen is
// made just for a hot container that isn't drawn in the selected look.
void DrawPolygonCopies(DrawPort* port, const GObj* c, const void* kindContext, SnapshotEnumerateOp enumerate,
                       const void* data, bool selectedLook) {
  if (!port || !enumerate || !kindContext) return;
  uint16_t vertices;
  std::memcpy(&vertices, kindContext, sizeof vertices);
  QBrush brush;
  QPen pen;
  bool withPen = false;
  if (selectedLook) {
    AreaGObjSelectionBrush selection;
    MakeAreaSelectionBrush(port, &selection);
    brush = selection;
  } else {
    AreaGObjBrush area;
    MakeAreaBrush(&area, c);
    brush = area;
    if (IsHot(c)) {
      SelectionPen(port, &pen);
      withPen = true;
    }
  }
  SnapshotStroke stroke;
  BeginSnapshotStroke(port, &SnapshotKindOf(SnapshotKindIndex::kPolygons), withPen ? &pen : nullptr, &brush,
                      selectedLook ? 1 : 0, 0, &stroke, c);
  // A kind record takes 4 bytes for the defined word and 4 per vertex, so a triangle takes 16, or
  // 20 with a colour word. This size must agree with what the polygon filler writes.
  PolygonWalk walk{c, &stroke, vertices, CopyLayoutOf(c, 4u * vertices + 4u), false, withPen, {}};
  walk.points.resize(vertices);
  enumerate(data, FillPolygonCopy, &walk);
  EndSnapshotStroke(&stroke);
}

// --- copying a container's records ---

struct BlockCopy {
  uint8_t* block;
  // Capacity and count are in records, not bytes; multiply by stride for bytes.
  uint32_t capacity;
  uint32_t count;
  uint32_t stride;
  bool failed;
};

// Appends one record, growing the block from nothing to 64 records and then by doubling, so 100
// records end in a block for 128. When memory runs out it sets failed and stops the walk;
// copy->block still holds the earlier block, which CopySampleBuffer frees.
int AppendRecordCopy(void* context, const uint8_t* record) {
  auto* copy = static_cast<BlockCopy*>(context);
  if (copy->count == copy->capacity) {
    uint32_t grown = copy->capacity ? copy->capacity * 2 : 64;
    void* block = copy->block;
    bool resized = block ? EngineRealloc(0, &block, size_t(grown) * copy->stride) != 0
                         : (block = EngineAlloc(size_t(grown) * copy->stride, AllocNoReserve)) != nullptr;
    if (!resized) {
      copy->failed = true;
      return 0;
    }
    copy->block = static_cast<uint8_t*>(block);
    copy->capacity = grown;
  }
  std::memcpy(copy->block + size_t(copy->count) * copy->stride, record, copy->stride);
  ++copy->count;
  return 1;
}

}  // namespace

// The answer refers to the live table row, so a later registration shows through it. Operations
// may be null, and for a kind outside the table all of them are, so test one before calling it.
const SnapshotKind& SnapshotKindOf(uint32_t kind) {
  static const SnapshotKind kNoKind{};
  return kind < kSnapshotKindCount ? Table().rows[kind] : kNoKind;
}

// Unlike SnapshotKindOf, this answers null for an index outside the table, which is how a class
// without copies is recognised.
const SnapshotKind* SnapshotKindOfObject(const GObj* object) {
  if (!object) return nullptr;
  const uint32_t kind = GObjClassOf(object->classIndex).SnapshotKind;
  return kind < kSnapshotKindCount ? &Table().rows[kind] : nullptr;
}

// A null operation means keep what the row has, so a merge can't remove an operation;
// SnapshotKindRowInstaller can, because it replaces the whole row.
SnapshotKind MergeSnapshotKindOps(const SnapshotKind& row, const SnapshotKind& ops) {
  SnapshotKind merged = row;
  Take(merged.SnapshotSize, ops.SnapshotSize);
  Take(merged.AllocateSnapshot, ops.AllocateSnapshot);
  Take(merged.FreeSnapshot, ops.FreeSnapshot);
  Take(merged.GetSnapshotMaker, ops.GetSnapshotMaker);
  Take(merged.FinishHook, ops.FinishHook);
  Take(merged.DrawSnapshot, ops.DrawSnapshot);
  Take(merged.DrawSnapshotSelected, ops.DrawSnapshotSelected);
  Take(merged.DrawSnapshotScaled, ops.DrawSnapshotScaled);
  Take(merged.HitSnapshot, ops.HitSnapshot);
  Take(merged.SnapshotMeetsRect, ops.SnapshotMeetsRect);
  Take(merged.Applies, ops.Applies);
  return merged;
}

// Registering a kind twice adds up: the later non-null operations win and the others remain. A
// kind outside the table is ignored.
void RegisterSnapshotKind(uint32_t kind, const SnapshotKind& ops) {
  if (kind >= kSnapshotKindCount) return;
  Table().rows[kind] = MergeSnapshotKindOps(Table().rows[kind], ops);
}

// previous_ is a copy taken before the body overwrites the row. Installers for the same kind must
// end in reverse order, or an older row is put back over a newer one.
SnapshotKindRowInstaller::SnapshotKindRowInstaller(uint32_t kind, const SnapshotKind& row)
    : kind_(kind), previous_(SnapshotKindOf(kind)) {
  if (kind < kSnapshotKindCount) Table().rows[kind] = row;
}

// Puts the whole saved row back, which also drops operations registered for this kind in the
// meantime.
SnapshotKindRowInstaller::~SnapshotKindRowInstaller() {
  if (kind_ < kSnapshotKindCount) Table().rows[kind_] = previous_;
}

// Both words are cut to their low 16 bits. A kind outside the table gives weight 0 and genus 0.
SnapshotBudgetRow SnapshotBudgetRowOfKind(uint32_t kind) {
  const SnapshotKind& row = SnapshotKindOf(kind);
  return {static_cast<uint16_t>(row.BudgetWeight & 0xFFFF), static_cast<uint16_t>(row.QuarterGenus)};
}

// The product is formed in size_t, so on 64-bit builds it can't wrap as a 32-bit one would. Null
// means either an empty request or failed allocation; a caller that must tell them apart has to
// check the count.
void* AllocateSnapshotBlock(const GObj*, uint32_t recordSize, uint32_t count) {
  size_t bytes = size_t(recordSize) * count;
  return bytes ? EngineAlloc(bytes, AllocNoReserve) : nullptr;
}

void* AllocateZeroedSnapshotBlock(const GObj*, uint32_t recordSize, uint32_t count) {
  size_t bytes = size_t(recordSize) * count;
  return bytes ? EngineAlloc(bytes, AllocNoReserve | AllocZeroFill) : nullptr;
}

// Fits blocks from the two allocators above. A kind that installs an allocator not paired with
// std::free must install its own free operation as well.
void FreeSnapshotBlock(void* block, uint32_t, uint32_t) { std::free(block); }

// A null container counts as the locus form.
int SnapshotRequestOf(const GObj* container) {
  return container && container->classIndex == ObjClass::kIteratedImage ? kSnapshotImageForm : kSnapshotLocusForm;
}

// For a 32-byte kind record without colours the layout is {32, 0, -1}. With colours a plot gives
// {36, 4, 0}, the colour first, and other containers give {36, 0, 32}, the colour last. Writers
// and readers of records must both follow this.
CopyLayout CopyLayoutOf(const GObj* container, uint32_t kindRecordSize) {
  if (!CopiesCarryColours(container)) return {kindRecordSize, 0, -1};
  if (container->classIndex == ObjClass::kPlot) return {kindRecordSize + 4, 4, 0};
  return {kindRecordSize + 4, 0, static_cast<int32_t>(kindRecordSize)};
}

// An empty block answers 1, as a completed walk does.
int EnumerateSnapshotBlock(const void* data, SnapshotPerCopyOp perCopy, void* context) {
  const auto* walk = static_cast<const SnapshotBlockWalk*>(data);
  for (uint32_t i = 0; i < walk->count; ++i) {
    if (!perCopy(context, walk->block + size_t(i) * walk->stride)) return 0;
  }
  return 1;
}

// The outputs are cleared first, so a failed call leaves null and 0 in them. The walk's own answer
// is ignored; copy.failed tells whether memory ran out. On success the caller owns the block and
// releases it with std::free or FreeSnapshotBlock.
int CopySampleBuffer(const GObj* container, SnapshotEnumerateOp enumerate, const void* data, uint32_t stride,
                     uint8_t** block, uint32_t* count) {
  *block = nullptr;
  *count = 0;
  if (!container || !enumerate || stride == 0) return 0;
  if (container->classIndex != ObjClass::kPlot && container->classIndex != ObjClass::kIteratedImage) return 0;
  BlockCopy copy{nullptr, 0, 0, stride, false};
  enumerate(data, AppendRecordCopy, &copy);
  if (copy.failed || copy.count == 0) {
    // The block may be partly filled after a failure, or null after an empty walk; std::free
    // accepts both.
    std::free(copy.block);
    return 0;
  }
  *block = copy.block;
  *count = copy.count;
  return 1;
}

// The template is a live object, so its style is saved, replaced by the container's for the length
// of the walk, and put back. The fill changes its geometry, which isn't saved here.
void DrawWithStyleOf(const GObj* container, GObj* templateObject, int mode, DrawPort* port,
                     SnapshotEnumerateOp enumerate, const void* data, SnapshotFillOp fill, const void* fillData) {
  if (!container || !templateObject || !enumerate || !fill) return;
  CopyStyle saved = StyleOf(templateObject);
  SetStyle(templateObject, StyleOf(container));
  const Sketch* sketch = CurrentSketch();
  CopyFrame frame{templateObject,
                  mode,
                  port,
                  fill,
                  fillData,
                  &GObjClassOf(templateObject->classIndex),
                  sketch ? &sketch->paintRect : nullptr};
  enumerate(data, SnapshotPerCopy, &frame);
  SetStyle(templateObject, saved);
}

PlotSnapshotOps InstallPlotSnapshotOps(const PlotSnapshotOps& ops) { return gPlotSnapshots.Install(ops); }
const PlotSnapshotOps& PlotSnapshotServices() { return gPlotSnapshots.Active(); }

// Answers 0 for anything but a joined plot, yet fills the look in each case. For a container that
// isn't a plot drawAsPoints stays 0, so go by the answer and not by that field.
int IsJoinedPlot(const GObj* container, PlotSnapshotLook* look) {
  *look = PlotSnapshotLook{0, 1, 0, {1, 1}, {0, 0}};
  if (!container || !IsPlot(container)) return 0;
  if (!PlotSnapshotServices().PlotLook(container, look)) {
    *look = PlotSnapshotLook{1, 1, 0, {1, 1}, {0, 0}};
    // The look is written afresh before this, in case PlotLook changed part of it before answering
    // 0.
    return 0;
  }
  return look->drawAsPoints ? 0 : 1;
}

// Both forms start with x and y at offsets 0 and 8. The image form has its flag at 16, reduced
// here to 0 or 1; the locus form has the driving value at 16 and the sample state at 24. In a
// coloured plot these shift by 4, so the state lies at 28. Colour is 0 when the container keeps
// none.
PointCopy ReadPointCopy(const GObj* container, const uint8_t* record) {
  bool imageForm = SnapshotRequestOf(container) == kSnapshotImageForm;
  CopyLayout layout = CopyLayoutOf(container, imageForm ? kPointImageRecordSize : kPointLocusRecordSize);
  const uint8_t* body = record + layout.recordOffset;
  PointCopy copy{LoadDouble(body), LoadDouble(body + 8), 0, 0};
  if (imageForm)
    copy.state = LoadU32(body + 16) ? 1 : 0;
  else
    copy.state = LoadU32(body + 24);
  if (layout.colourOffset >= 0) copy.colour = LoadU32(record + layout.colourOffset);
  return copy;
}

// The colour pointer may be null if the caller doesn't need it; otherwise it receives 0 when the
// copies carry no colours.
StraightRecord ReadStraightCopy(const GObj* container, const uint8_t* record, uint32_t* colour) {
  CopyLayout layout = CopyLayoutOf(container, sizeof(StraightRecord));
  StraightRecord r;
  std::memcpy(&r, record + layout.recordOffset, sizeof r);
  if (colour) *colour = layout.colourOffset >= 0 ? LoadU32(record + layout.colourOffset) : 0;
  return r;
}

void DrawPointSnapshots(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                        const void* data) {
  DrawPointCopies(port, container, enumerate, data, false);
}

// Has three outcomes: a joined plot is redrawn as a curve in the selected look, a plot of separate
// dots gets a few spaced marks, and another container gets a mark on each defined copy.
void DrawPointSnapshotsSelected(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                                const void* data) {
  if (!port || !enumerate) return;
  PlotSnapshotLook look{};
  if (IsJoinedPlot(container, &look)) {
    DrawPointCopies(port, container, enumerate, data, true);
    return;
  }
  // With step 0 the counter passes the test at each copy, so all defined copies are marked unless
  // the plot branch below sets a wider step.
  MarkWalk walk{container, port, 0.0, 0.5};
  if (IsPlot(container)) {
    const Rect16& b = container->bounds;
    int width = b.right - b.left, height = b.bottom - b.top;
    int d = 10;
    // Divides a plot into 10, 5 or 2 parts according to its size. Bounds of 30 by 15 fail at 10,
    // since 40 exceeds both sides, and settle at 5, since 20 doesn't exceed 30. Bounds of 10 by 10
    // go on to 2, where the break ends the loop.
    while (4 * d > width && 4 * d > height) {
      d /= 2;
      if (d <= 2) break;
    }
    int32_t samples = PlotSampleCount(container);
    // A closed plot has a span from its last sample back to the first, so it has as many spans as
    // samples; an open one has one fewer. The look is valid here although IsJoinedPlot answered 0.
    int32_t spans = look.plotEnds == 0 ? samples : samples - 1;
    walk.step = double(spans) / d;
    // Starting above step makes the first sample due for a mark at once.
    walk.counter = walk.step + 0.5;
  }
  ObjectDrawState state;
  BeginObjectDrawState(port, &state, container);
  enumerate(data, MarkPointCopy, &walk);
  EndObjectDrawState(&state);
}

// May walk the records twice, once to judge their orientation and once to stroke them, so
// enumerate must be repeatable and give the same records each time. The scan is left out while a
// print layout is active or when GDI can't stroke this pen.
void DrawStraightSnapshots(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                           const void* data) {
  if (!port || !enumerate) return;
  QPen pen;
  ObjectPen(port, &pen, container);
  SnapshotStroke stroke;
  BeginSnapshotStroke(port, &SnapshotKindOf(SnapshotKindIndex::kStraights), &pen, nullptr, 0, 0, &stroke, container);
  StraightWalk walk{container, &stroke, 0};
  if (!PrintLayoutActive() && CanStrokeWithGdi(&stroke, nullptr, nullptr)) {
    enumerate(data, ScanStraightCopy, &walk);
    // The pen has to be selected before the second walk, which does the stroking.
    if (walk.orientation == 1 || walk.orientation == 2) SelectGdiPen(nullptr, &stroke);
  }
  enumerate(data, StrokeStraightCopy, &walk);
  EndSnapshotStroke(&stroke);
}

// Strokes the copies with a dashed selection pen in a single walk, without the orientation scan of
// the plain drawing.
void DrawStraightSnapshotsSelected(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                                   const void* data) {
  if (!port || !enumerate) return;
  QPen pen;
  MakeDashedPen(OpaqueSelection(port), &pen, 2, 1.0f);
  SnapshotStroke stroke;
  BeginSnapshotStroke(port, &SnapshotKindOf(SnapshotKindIndex::kStraights), &pen, nullptr, 1, 1, &stroke, container);
  StraightWalk walk{container, &stroke, 0};
  enumerate(data, StrokeStraightCopy, &walk);
  EndSnapshotStroke(&stroke);
}

void DrawPolygonSnapshots(DrawPort* port, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                          const void* data) {
  DrawPolygonCopies(port, container, kindContext, enumerate, data, false);
}

// Copies are filled with the selection brush, and a hot container gets no extra outline here.
void DrawPolygonSnapshotsSelected(DrawPort* port, const GObj* container, const void* kindContext,
                                  SnapshotEnumerateOp enumerate, const void* data) {
  DrawPolygonCopies(port, container, kindContext, enumerate, data, true);
}
