#pragma once
// Snapshot kinds: how the copies of one object that a container keeps (the samples of a locus or plot, the
// images of an iteration, the traces of an object) are sized, made, drawn and hit. A container holds a block
// of compact records, each the geometry of one copy, and reaches them through the row of the table chosen by
// the class of the object copied (GObjClass::SnapshotKind). The drawing of point, straight and polygon copies
// and the generic drawing that lends a copy's geometry to the live object are here; each kind's record
// layout, filler, hit test and scaled drawing are installed by its kind (RegisterSnapshotKind).
#include <cstdint>

#include "model/rect16.h"
#include "model/service_ops.h"
#include "platform/operation_record.h"

struct DrawPort;
struct GObj;
struct FormatSettings;

constexpr uint32_t kSnapshotKindCount = 9;
// The kinds the drawing here and the budgets name.
namespace SnapshotKindIndex {
enum : uint32_t {
  kPoints = 0,
  kStraights = 1,
  kCircles = 2,
  kPolygons = 3,
  kArcs = 4,
  kPlots = 5,
  kPictures = 6,
  kColourMeshes = 7,
  kTexts = 8,
};
}  // namespace SnapshotKindIndex

// The most bytes of kind context a container keeps for its copies.
constexpr uint32_t kSnapshotContextBytes = 20;
// Requests of SnapshotSize and GetSnapshotMaker: the locus form and the iterated-image form.
constexpr int kSnapshotLocusForm = 0;
constexpr int kSnapshotImageForm = 1;

// Called for every record in order; answering 0 stops the walk.
using SnapshotPerCopyOp = int (*)(void* context, const uint8_t* record);
// The container's walk over its records: perCopy(context, record) for each; answers 0 when stopped.
using SnapshotEnumerateOp = int (*)(const void* data, SnapshotPerCopyOp perCopy, void* context);
// Writes one record of the live object at cursor (value: the driving value of a locus sample) and answers
// the address after it; null refuses the copy.
using SnapshotFillerOp = uint8_t* (*)(const GObj* object, uint8_t* cursor, double value, const void* kindContext);

using SnapshotSizeOp = void (*)(const GObj* object, int request, uint32_t* contextSize, uint32_t* recordSize);
using AllocateSnapshotOp = void* (*)(const GObj* object, uint32_t recordSize, uint32_t count);
using FreeSnapshotOp = void (*)(void* block, uint32_t recordSize, uint32_t count);
using GetSnapshotMakerOp = SnapshotFillerOp (*)(const GObj* object, int request, void* kindContext);
using SnapshotFinishOp = void (*)(const GObj* object, int request, void* makerContext, void* block, uint32_t count,
                                  int zero);
using DrawSnapshotOp = void (*)(DrawPort* port, const GObj* container, const void* kindContext,
                                SnapshotEnumerateOp enumerate, const void* data);
using HitSnapshotOp = int (*)(Point16 point, const GObj* container, const void* kindContext,
                              SnapshotEnumerateOp enumerate, const void* data);
using SnapshotMeetsRectOp = int (*)(const Rect16* rect, const GObj* container, const void* kindContext,
                                    SnapshotEnumerateOp enumerate, const void* data);
using SnapshotAppliesOp = int (*)(const FormatSettings* settings);

// One row of the table: thirteen words.
struct SnapshotKind {
  SnapshotSizeOp SnapshotSize;
  AllocateSnapshotOp AllocateSnapshot;
  FreeSnapshotOp FreeSnapshot;
  GetSnapshotMakerOp GetSnapshotMaker;
  SnapshotFinishOp FinishHook;  // empty in every row
  DrawSnapshotOp DrawSnapshot;
  DrawSnapshotOp DrawSnapshotSelected;
  DrawSnapshotOp DrawSnapshotScaled;
  HitSnapshotOp HitSnapshot;
  SnapshotMeetsRectOp SnapshotMeetsRect;  // empty: the container's bounds are tested instead
  uint32_t BudgetWeight;                  // low half: sixteenths of the locus sample limit
  uint32_t QuarterGenus;                  // loci of objects under this genus get a quarter of the count
  SnapshotAppliesOp Applies;
};

// The row of a kind; a kind outside the table gives a row without operations.
const SnapshotKind& SnapshotKindOf(uint32_t kind);
// The row of the class an object belongs to; null when its class keeps no copies.
const SnapshotKind* SnapshotKindOfObject(const GObj* object);
// Installs a kind's operations into its row: every non-null operation replaces the row's; the budget words
// stay as they are.
void RegisterSnapshotKind(uint32_t kind, const SnapshotKind& ops);
// The row RegisterSnapshotKind makes of a row and a kind's operations.
SnapshotKind MergeSnapshotKindOps(const SnapshotKind& row, const SnapshotKind& ops);
// Puts a whole row in place for the installer's lifetime, then the previous row back.
class SnapshotKindRowInstaller {
 public:
  SnapshotKindRowInstaller(uint32_t kind, const SnapshotKind& row);
  ~SnapshotKindRowInstaller();
  SnapshotKindRowInstaller(const SnapshotKindRowInstaller&) = delete;
  SnapshotKindRowInstaller& operator=(const SnapshotKindRowInstaller&) = delete;

 private:
  uint32_t kind_;
  SnapshotKind previous_;
};

// Words 10 and 11 of a kind, as the sketch model's locus budget reads them.
SnapshotBudgetRow SnapshotBudgetRowOfKind(uint32_t kind);

// The common allocate and free: count records of recordSize bytes (engine memory, never the reserve).
void* AllocateSnapshotBlock(const GObj* object, uint32_t recordSize, uint32_t count);
void* AllocateZeroedSnapshotBlock(const GObj* object, uint32_t recordSize, uint32_t count);
void FreeSnapshotBlock(void* block, uint32_t recordSize, uint32_t count);

// --- where a copy's fields lie in a container's record ---
// The form of the records a container keeps: the iterated-image form for iterated images, else the locus
// form.
int SnapshotRequestOf(const GObj* container);
// A record of a container is the kind's record and, when its copies carry colours, a 4-byte colour word:
// plots keep it before the record, iterated images after.
struct CopyLayout {
  uint32_t stride;        // bytes from one record to the next
  uint32_t recordOffset;  // of the kind's record inside it
  int32_t colourOffset;   // of the colour word, -1 when none
};
CopyLayout CopyLayoutOf(const GObj* container, uint32_t kindRecordSize);

// A walk over a plain block of count records, stride bytes apart (data: a SnapshotBlockWalk).
struct SnapshotBlockWalk {
  const uint8_t* block;
  uint32_t count;
  uint32_t stride;
};
int EnumerateSnapshotBlock(const void* data, SnapshotPerCopyOp perCopy, void* context);

// A new block (engine memory) holding the records a plot or iterated image walks, one stride apart, with
// their number in *count; 0 (nothing allocated) for other classes, an empty walk or when memory runs out.
int CopySampleBuffer(const GObj* container, SnapshotEnumerateOp enumerate, const void* data, uint32_t stride,
                     uint8_t** block, uint32_t* count);

// --- the generic drawing ---
// Writes a record's geometry into the template; 0 skips the copy.
using SnapshotFillOp = int (*)(GObj* templateObject, const uint8_t* record, const void* fillData);
constexpr int kSnapshotDraw = 0;
constexpr int kSnapshotDrawSelected = 1;
constexpr int kSnapshotDrawScaled = 2;
// Draws every copy through the template (the container's first parent) in the container's style, hot and
// selection state: the fill lends each record's geometry to the template, which draws itself when its
// bounds meet the current sketch's paint rectangle (copies outside only advance the selection thinning).
// The template's style and state are put back afterwards; its geometry is the caller's to restore.
void DrawWithStyleOf(const GObj* container, GObj* templateObject, int mode, DrawPort* port,
                     SnapshotEnumerateOp enumerate, const void* data, SnapshotFillOp fill, const void* fillData);

// --- point, straight and polygon copies ---
// What the drawing of point copies asks of a plot container beyond its sample count and colours.
struct PlotSnapshotLook {
  int32_t drawAsPoints;   // 1: separate dots, 0: a joined curve
  int32_t plotEnds;       // 0 closed
  int32_t endsDraggable;  // 1: the ends may show handles
  int32_t endStates[2];   // 2 a handle, 1 a plain end, 0 an end without handles
  double endDirections[2];
};
struct PlotSnapshotOps {
  // Fills the look of a plot (class kPlot); 0 when it has none. Neutral: 0 (its samples are separate dots).
  int (*PlotLook)(const GObj* plot, PlotSnapshotLook* look);
};
PlotSnapshotOps InstallPlotSnapshotOps(const PlotSnapshotOps& ops);
const PlotSnapshotOps& PlotSnapshotServices();
using PlotSnapshotOpsInstaller = OperationInstaller<PlotSnapshotOps, InstallPlotSnapshotOps>;
// 1 with the look filled when the container is a plot whose samples form a joined curve.
int IsJoinedPlot(const GObj* container, PlotSnapshotLook* look);

// A point copy as the drawing reads it.
struct PointCopy {
  double x, y;
  uint32_t state;   // 0 undefined; the locus form's sample state, 1 for a defined image-form copy
  uint32_t colour;  // when the copies carry colours
};
// Reads the copy at a container's record (kind 0 records: x, y, then the defined flag in the image form or
// the value and the sample state in the locus form).
PointCopy ReadPointCopy(const GObj* container, const uint8_t* record);
constexpr uint32_t kPointImageRecordSize = 24;
constexpr uint32_t kPointLocusRecordSize = 32;

// A straight copy (kind 1 records, 48 bytes): the drawn ends a and b, the screen ends and the defined flag.
struct StraightRecord {
  double ax, ay, bx, by;
  Point16 screenStart, screenEnd;
  int32_t defined;
  uint32_t unused;
};
static_assert(sizeof(StraightRecord) == 48);
StraightRecord ReadStraightCopy(const GObj* container, const uint8_t* record, uint32_t* colour);

void DrawPointSnapshots(DrawPort* port, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                        const void* data);
void DrawPointSnapshotsSelected(DrawPort* port, const GObj* container, const void* kindContext,
                                SnapshotEnumerateOp enumerate, const void* data);
void DrawStraightSnapshots(DrawPort* port, const GObj* container, const void* kindContext,
                           SnapshotEnumerateOp enumerate, const void* data);
void DrawStraightSnapshotsSelected(DrawPort* port, const GObj* container, const void* kindContext,
                                   SnapshotEnumerateOp enumerate, const void* data);
// Polygon copies: the kind context's first 16-bit word is the vertex count; a record is the defined word
// and the vertices as 16-bit points.
void DrawPolygonSnapshots(DrawPort* port, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                          const void* data);
void DrawPolygonSnapshotsSelected(DrawPort* port, const GObj* container, const void* kindContext,
                                  SnapshotEnumerateOp enumerate, const void* data);
