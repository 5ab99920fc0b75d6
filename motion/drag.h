#pragma once
// Dragging on the sketch tick. The tool layer decides once, through the dependency traversal, which objects
// move and how each follows the pointer, and hands that to BeginDrag, which snapshots the geometry of every
// moving object and records the undo entry. Pointer moves only store the pointer (SetDragPosition); the
// sketch tick runs the drag step, which maps every moving object from its snapshot by the transformation the
// pointer describes (translate, rotate about or dilate from a marked centre), and the recompute of what
// depends on them. There is one drag at a time in the program; it belongs to the front sketch.
#include <cstdint>

#include "model/geometry_math.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"

struct GObj;
struct TraversalEntry;
struct TraversalPair;
struct UndoLabel;

// Drag modes: by the arrow tool in use.
constexpr int kDragTranslate = 0;
constexpr int kDragRotate = 1;
constexpr int kDragDilate = 2;

// Packs a pointer position as the drag calls take it: x in the low, y in the high 16 bits (signed).
constexpr uint32_t PackDragPoint(int x, int y) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}

struct DragRecord {
  int32_t dragging;
  int32_t fullPassPending;  // the first motion-state pass of an undo snapshot has not yet seen the entries
  uint8_t* snapshot;        // the geometry block of every moving object, in entry order
  uint32_t snapshotSize;
  TraversalEntry* entries;     // owned by the drag
  TraversalPair* pairs;        // owned by the drag
  GObj** alignmentCandidates;  // null-terminated, or null
  GObj* single;                // the one text-like object dragged, or null
  PointD start;
  PointD current;
  PointD centre;
  GObj* axis;
  double axisScale;
  double axisOffset;
  // The axis's origin and unit when the drag began: the pointer is measured against them, not against the
  // unit the drag has stretched so far.
  PointD axisOrigin;
  double axisUnit;
  int32_t axisHorizontal;
  int32_t mode;
  int32_t constrain;  // Shift held
};

// The drag in progress (dragging 0 when none).
const DragRecord& CurrentDrag();
// 1 while a drag is in progress and the current sketch is the front sketch.
int DragRunsInCurrentSketch();

// The drag calls of the tool layer (entries and pairs handed over in every case).
int BeginDrag(GObj* single, GObj* axis, uint32_t packedPoint, TraversalEntry* entries, TraversalPair* pairs,
              const UndoLabel* label);
void SetDragPosition(uint32_t packedPoint, int constrain);
void EndDrag();
// One drag step and the alignment step; run by StepMotions.
void RunDragStep();

// Translates an object by (dx, dy) through its class's MapGeometry, as a drag translates it.
void TranslateObject(GObj* object, double dx, double dy);
// Translates every moving entry of a move tree by (dx, dy) as the drag step does (each entry's block taken
// from its driver's, through the transformation an image applies); 1 when a moved object's construction
// re-binds it after mapping.
int TranslateMovingEntries(TraversalEntry* entries, double dx, double dy);

// Records the undo entry of a drag or of motions just started: the moved objects with their geometry, the
// data words of re-bound objects, the values of animated objects and the selection chain (linked through
// chainLink). 0, or 100 when memory is short.
AlertCode SnapshotMotionUndo(const UndoLabel* label, GObj* selection);

// What the drag asks of the tool layer, the marks, coordinate systems, transformations and text.
struct DragServiceOps {
  // The drag mode of the arrow tool in use: kDragTranslate, kDragRotate or kDragDilate. Neutral: translate.
  int (*ArrowToolMode)();
  // 1 and the position of the marked centre of rotation (mode 1) or dilation (mode 2). Neutral: 0 (none).
  int (*TransformCentre)(int mode, PointD* centre);
  // 1 when the press lies on the axis, with the axis's scale and offset for the drag. Neutral: 0.
  int (*AxisPointAtScreen)(GObj* axis, double* scale, double* offset, int16_t x, int16_t y);
  // The axis's origin, unit length and orientation (1 horizontal) after refreshing its ticks; 0 when it does
  // not exist. Neutral: 0.
  int (*AxisFrame)(GObj* axis, PointD* origin, double* unitLength, int* horizontal);
  // 1 when the current sketch snaps dragged points to its grid (Snap Points on, a current coordinate system
  // in the grid state). Neutral: 0.
  int (*GridSnapActive)();
  // Moves a free point onto the nearest grid point of the current coordinate system. Neutral: nothing.
  void (*SnapDraggedPointToGrid)(GObj* point);
  // Passes a transformation block through the transformation the object applies. Neutral: the block stays.
  void (*ApplyTransformToPoint)(GObj* object, double* block, int mode);
  // The baselines by which the texts of two text objects line up: 1 with both, 0 when either has no text.
  // Neutral: 0.
  int (*TextObjectOrigin)(const GObj* a, const GObj* b, double* ya, double* yb);
};
const DragServiceOps& DragServices();
DragServiceOps InstallDragServiceOps(const DragServiceOps& ops);
const DragServiceOps& InstalledDragServiceOps();
using DragServiceOpsInstaller = OperationInstaller<DragServiceOps, InstallDragServiceOps>;
