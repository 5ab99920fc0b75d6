#pragma once
// The marker tool: over a vertex or a straight object a drag marks an angle, a click on a path adds or moves
// its tick marks, a click on a tick mark changes it, a press on an angle marker steps its number of arcs,
// and a drag over empty space draws freehand ink. The tool works through the tracking-callback protocol of
// the pointer dispatch (interact/tools/tool_dispatch.h): its hover handler takes the pointer wherever it is.
#include <cstdint>
#include <memory>

#include "platform/time_stamp.h"

struct GObj;
struct MarkerStroke;
struct Sketch;

// The tool's press in progress: pending kinds 0 to 2 until the press turns into a click or a drag, the
// actions 4 to 9, and 10 while no press is tracked.
namespace MarkerKind {
enum : int32_t {
  kPendingAngle = 0,  // on a straight object where an angle stroke may start
  kPendingPath = 1,   // on a path
  kPendingTick = 2,   // on a tick mark
  kTickClick = 4,     // add or move the path's tick marks
  kTickChange = 5,    // change the tick mark
  kCycleArcs = 6,     // on an angle marker
  kAngleStroke = 7,
  kInk = 8,
  kTickDrag = 9,
  kIdle = 10,
};
}  // namespace MarkerKind

struct MarkerToolState {
  int32_t subState;
  MarkerStroke* stroke;
  GObj* pressed;        // the object under the press, or null
  uint32_t pressPoint;  // packed
  TimeStamp holdDeadline;
};
const MarkerToolState& CurrentMarkerToolState();

// A press held this long turns into a drag.
constexpr int32_t kMarkerHoldMilliseconds = 500;
// Hover kinds of the tool.
namespace MarkerHover {
enum : int32_t { kInk = 22, kInkDrawing = 23, kTickMarks = 24, kChangeTickMark = 25, kAngleMarker = 26 };
}  // namespace MarkerHover

// The object the tool acts on under the point: paths (areas only on their outlines), markers, points and
// straight objects; null over anything else or nothing.
GObj* PickMarkable(uint8_t flags, uint32_t point);
// The hover step of the tool: its tracking callback takes the pointer, over the object picked or nothing.
void MarkerToolHover(uint8_t flags, uint32_t point);
// The tool's hover handler (a HoverHandlerCall): always takes the pointer and sets the hover kind.
int MarkerHoverHandler(GObj* object, void* event);
// The tool's tracking callback (a TrackingCallback; the context is the object under the pointer).
int MarkerTrackingCallback(void* context, uint32_t* point, uint8_t flags, int code, Sketch* sketch, int32_t* hoverKind);
// Runs an action kind for the tracking code; non-zero to keep tracking.
int MarkerAction(int code, GObj* object, int32_t kind, uint32_t point, uint8_t flags, int32_t* hoverKind);

// Steps an angle marker's arcs 1, 2, 3, 4, 1; without Shift the count becomes the one of new markers.
void CycleMarkCount(GObj* marker, uint8_t flags);

// The ink phase of a tracking code: 2 a stroke begins, 3 a move, 0 and 4 it ends. Non-zero to keep tracking.
int InkStrokePhase(int code, uint8_t flags, int32_t* hoverKind);
// Ends the ink activity: the view turns the wet strokes into a picture.
void FinishInkStroke();

// Installs the tool's hover and the end of its ink strokes into the tool layer for the scope's lifetime.
class MarkerToolScope {
 public:
  MarkerToolScope();
  ~MarkerToolScope();
  MarkerToolScope(const MarkerToolScope&) = delete;
  MarkerToolScope& operator=(const MarkerToolScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
