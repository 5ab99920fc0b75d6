#pragma once
// The corner handles of a selected picture: finding the handle under the pointer and dragging it, which
// scales the picture about the opposite corner (or its centre, for a picture centred on a point), turns it,
// or sizes a picture anchored at a point's corner. A drag writes one undo record that swaps the frame back.
#include <cstdint>

#include "model/affine_map.h"
#include "model/geometry_math.h"
#include "model/undo_log.h"

struct GObj;

// The undo record of a frame change: object handle, then the 48-byte frame (for a centred picture its scale
// and turn, for a picture at a point's corner its display size), then a spare word.
constexpr uint32_t kResizePictureRecordBytes = 56;
// A drag leaves a corner at least this far from its neighbours.
constexpr double kMinimumCornerDistance = 12;
// Steps of the aspect blend: the blend counter runs from 0 to this.
constexpr int32_t kAspectBlendSteps = 3;

// The first handle whose corner (rounded) lies within 4 pixels of the pick box (± pickHalf around the
// point); -1 when none.
int HitPictureHandle(int16_t x, int16_t y, int32_t pickHalf, const GObj* picture);

// The drag of one handle: the drag mode (0 scale, 1 turn, 2 scale evenly), the aspect blend counter, the
// state saved at the start and whether the undo record is written.
struct PictureHandleDragState {
  GObj* picture;
  int32_t handle;
  int32_t mode;
  int32_t blend;
  bool undoWritten;
  AffineMap savedFrame;
  double savedData[3];
  int16_t savedWidth, savedHeight;
  PointD offset;  // a picture at a point's corner: pointer minus the point minus the display size
};
// Starts the drag of the handle at the pointer; false when the picture has no such handle.
bool BeginPictureHandleDrag(GObj* picture, int32_t handle, int32_t mode, PointD mouse, PictureHandleDragState* drag);
// One track step to the pointer, Shift keeping the image's proportions (in steps of the blend) or turning the
// top edge to the nearest 15 degrees. Answers whether the blend counter moved to a non-zero value (more
// steps are due while the pointer rests). The first change writes the undo record.
bool TrackPictureHandleDrag(PictureHandleDragState* drag, PointD mouse, bool shift);
// Ends the drag: the picture's handle is no longer active.
void EndPictureHandleDrag(PictureHandleDragState* drag);

// Installs the frame-swap undo record for the scope's lifetime.
class PictureHandlesScope {
 public:
  PictureHandlesScope();
  ~PictureHandlesScope();
  PictureHandlesScope(const PictureHandlesScope&) = delete;
  PictureHandlesScope& operator=(const PictureHandlesScope&) = delete;

 private:
  UndoRecordOps saved_;
};
