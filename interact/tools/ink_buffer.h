#pragma once
// The ink point buffer: the points of the freehand stroke being drawn (with a stylus, or with the mouse under
// the marker tool), the stroke's bounds and the smooth curve through the points that drawing and bounds use.
// The sketch view feeds it (from pointer moves and from its ink collector's queue) and draws the wet stroke;
// the buffer lives on the user-interface thread only.
#include <cstdint>

#include "model/rect16.h"

// One point in sketch coordinates; mouse points carry pressure 0.5.
struct InkPoint {
  float x, y, pressure;
};

constexpr int32_t kInkBufferCapacity = 10000;
constexpr float kMousePressure = 0.5f;
// A non-empty stroke's bounds reach this far beyond its curve on every side.
constexpr int kInkBoundsMargin = 7;

// The one buffer: a fixed array, so that adding a point never allocates.
struct InkBuffer {
  InkPoint points[kInkBufferCapacity];
  int32_t count;
  Rect16 strokeBounds;   // what the stroke covers, kEmptyRect16 when nothing
  Rect16 drawnBounds;    // what was last drawn of it
  int32_t collecting;    // the stroke takes points from pointer moves
  int32_t strokePoints;  // points added since the stroke started
  int32_t inkMode;       // 1 while the marker-ink preference asks for brush strokes
  // The curve's bounds kept as points arrive, so that asking for them costs no walk over the stroke: the
  // corners of every segment but the last (a later point no longer changes them), taken in for keptPoints
  // points. A buffer whose count was changed behind AddInkPoint's back has them made afresh.
  Rect16 settledBounds;
  int32_t settledSegments;
  int32_t keptPoints;
};
InkBuffer& CurrentInkBuffer();

// Phases of inking (every one is also handed to the view's ink handler).
namespace InkPhase {
enum : int { kBegin = 0, kFinish = 1, kCollectOn = 2, kCollectOff = 3 };
}  // namespace InkPhase

// Appends a point, dropping the oldest when the buffer is full; the stroke's bounds grow to take the curve
// in, and the area they covered before and cover now is invalidated.
void AddInkPoint(InkPoint point);
// A new stroke: no points, empty stroke bounds.
void StartInkStroke();

// Walks the stroke's segments: each one the cubic curve from point i to point i + 1.
struct InkSegmentIterator {
  const InkBuffer* buffer;
  int32_t index;                                // -1 before the first segment
  float start[2], first[2], second[2], end[2];  // the curve's end and control points (x, y)
  float width;                                  // the mean pressure of the two points
  Rect16 bounds;                                // the segments' points so far, whole pixels
};
InkSegmentIterator BeginInkSegments(const InkBuffer& buffer);
// Steps to the next segment; false after the last.
bool NextInkSegment(InkSegmentIterator* iterator);

// The stroke's bounds: one point alone, else all its segments' end and control points, grown by the margin
// when not empty. Taken from the bounds kept as points arrive: only the last segment is looked at.
void GetInkBounds(const InkBuffer& buffer, Rect16* out);
// The same bounds from a walk over every segment of the stroke.
void WalkInkBounds(const InkBuffer& buffer, Rect16* out);

// Phase 0 empties both rectangles and takes the ink mode from the preferences; 2 starts collecting, 3 stops
// it; then the view's ink handler runs for the phase.
void SetInkPhase(int phase);
