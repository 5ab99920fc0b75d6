#pragma once
// The tool layer's pointer dispatch: the sketch view calls the four entries (press, move, release, double
// click) with the sketch already current and a packed sketch point; each entry dispatches on the interaction
// state first and on the selected tool second. Also the hover kind that selects the cursor and the status
// hint, the generic tracking-callback protocol through which objects take over the pointer, the end of an
// interaction, and the Select All entry of each tool.
#include <cstdint>

#include "foundation/list_heap.h"
#include "interact/tools/interaction_state.h"
#include "model/genera.h"
#include "model/rect16.h"
#include "platform/time_stamp.h"
#include "text/labels/label_placement.h"

struct EndHandleDrag;
struct GObj;
struct Sketch;

// Event flag bits handed with every pointer event.
constexpr uint8_t kEventShift = 0x23;  // Shift: 0x02 extends the selection, 0x01 with 0x02 snaps directions
constexpr uint8_t kEventExtend = 0x02;
constexpr uint8_t kEventContext = 0x04;  // the context (right) button
constexpr uint8_t kEventDoubleClickPress = 0x08;
constexpr uint8_t kEventAlt = 0x10;
constexpr uint8_t kEventRepeated = 0x40;  // a press repeated by the double-click entry
// The packed point that names no point.
constexpr uint32_t kNoPoint = 0x80018001u;

// Codes of the tracking-callback protocol.
namespace TrackingCode {
enum : int { kEnd = 0, kHover = 1, kPress = 2, kPressedMove = 3, kRelease = 4 };
}  // namespace TrackingCode

// A tracking callback: (context, the packed point, event flags, code, sketch, out hover kind); non-zero to
// keep tracking.
using TrackingCallback = int (*)(void* context, uint32_t* point, uint8_t flags, int code, Sketch* sketch,
                                 int32_t* hoverKind);

// What a class's hover handler (GObjClass::HoverHandler) is handed as its event, and fills when it takes
// over the pointer: the sketch, the hover kind and the callback.
struct HoverEvent {
  uint32_t point;
  uint8_t flags;
  Sketch* sketch;
  int32_t hoverKind;
  TrackingCallback callback;
};
using HoverHandlerCall = int (*)(GObj* object, void* event);

// The pointer's interaction record.
struct InteractionRecord {
  uint32_t lastPoint;
  uint32_t pressPoint;
  void* context;  // the tracking context, the pressed button or the dragged label's object
  TrackingCallback callback;
  TimeStamp holdDeadline;
  Rect16 rect;  // the marquee
  // The arrow tool's press: the pressed object, the selected object under the point, the extend flag and
  // the axis whose unit point was pressed.
  GObj* pressed;
  GObj* selectedUnder;
  int32_t extend;
  GObj* axis;
  ListOffset savedSelection;  // the selection before the marquee started
  int32_t doubleClickGuard;
  LabelDrag labelDrag;
  bool buttonDown;
  // The last move event processed; a move that repeats it on the same sketch changes nothing.
  struct {
    bool valid;
    Sketch* sketch;
    uint8_t flags;
    uint32_t point;
    uint32_t motionStep;
    int32_t tool;
  } moveMemo;
  Sketch* customTool;            // the selected custom tool
  EndHandleDrag* endHandleDrag;  // the plot or locus end being dragged
  // The refusal a press met (a RepeatMemo value) and the one the press before met, so that a refusal is
  // shown only when the same press is repeated.
  int32_t repeatMemo;
  int32_t previousRepeatMemo;
  // A drag from another program over a view: the highlighted target, the point last tested and whether a
  // target was wanted.
  struct {
    GObj* target;
    uint32_t point;
    int32_t wantTarget;
  } dragOver;
  InteractionState savedState;  // the state an Alt scroll interrupted
  Point16 scrollOrigin;         // the window origin at the Alt press
  // The press a double click refers to.
  struct {
    Sketch* sketch;
    uint32_t changeCounter;
    int32_t tool;
    GObj* object;
    GObj* second;
    int32_t label;
  } pressMemo;
};
const InteractionRecord& CurrentInteraction();
InteractionRecord& MutableInteraction();
// Forgets where the pointer was tracked: the next move works the hover out anew even where the pointer has
// not moved.
void ForgetPointerPosition();

// The hover kind: the pointer's current situation, which selects the cursor.
int32_t CurrentHoverKind();
void SetHoverKind(int32_t kind);

// The refusals a press remembers.
namespace RepeatMemo {
enum : int32_t { kNone = 0, kMergedText = 1, kFixedUnitAxis = 2, kMeasurementCaption = 3 };
}  // namespace RepeatMemo
// Notes that the press met the refusal; true when the press before met the same one, so that it is shown.
bool NoteRepeatedRefusal(int32_t refusal);

// Selects a tool: stops the running activities, ends a tracking callback, stores the type and sets the
// hover kind of the tool. 1.
int SelectTool(int32_t type);
// Selects a custom tool (a tool sketch) as tool type 16 and starts its tracking; its result.
int SelectCustomToolTool(Sketch* tool);
// The tool sketch of the custom tool in use (tool type 16), or null.
Sketch* CustomToolInUse();
// The drag mode of the arrow variant in use: 0 translate, 1 rotate, 2 dilate.
int GetArrowDragMode();

// The Select All entry of a tool type: the menu text (string group 1) and the genus it selects.
struct SelectAllEntry {
  int32_t text;
  GenusIndex genus;
};
SelectAllEntry SelectAllEntryOf(int32_t toolType);

// The pointer entries; the current sketch is the view's.
void ToolMouseDown(uint8_t flags, uint32_t point);
void ToolMouseMove(uint8_t flags, uint32_t point);
void ToolMouseUp(uint8_t flags, uint32_t point);
void ToolDoubleClick(uint8_t flags, uint32_t point);
// The pointer left the sketch's views with no button down: a hover tracking callback ends, and with the arrow
// the status line goes back to what it shows over empty paper; the next move is looked at afresh.
void ToolPointerLeft();

// Stores the interaction state, ending a hover tracking callback first.
void SetInteractionState(InteractionState state);
// Lets the object's hover handler take over the pointer; 1 when it did (state 5).
int BeginTrackingCallback(HoverHandlerCall handler, uint8_t flags, GObj* object);
// Ends the tracking callback in states 5 and 6 (only the given one when not null).
void CancelTrackingCallback(TrackingCallback callback);
// Ends the interaction in progress as a cancel; its result (0).
int AbortInteraction();
