#pragma once
// The construction tools (point, compass, segment, ray, line and the three polygon tools) and their
// tracking. A construction is entered given by given: every pointer move finds what the next click would
// give (an existing point, a point on a path, an intersection or a new free point), moves a provisional
// point there and recomputes the objects built from the givens so far as a preview; every click accepts the
// target as a given. When the last given is in, the provisional objects become real and the construction is
// recorded as one undo entry; when it fails or the user gives up, every provisional object goes again.
#include <cstdint>
#include <vector>

#include "foundation/list_heap.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "platform/operation_record.h"

struct GObj;

// Result codes of the tracking steps.
namespace TrackingResult {
enum : int { kContinue = 0, kOutOfMemory = 100, kRefused = 202, kComplete = 203 };
}  // namespace TrackingResult

// What is wanted next.
namespace TrackingSubState {
enum : int32_t { kPoint = 0, kFirstPoint = 1, kFurtherPoint = 2, kObject = 3 };
}  // namespace TrackingSubState

// What the next click would give.
namespace HoverTarget {
enum : int32_t { kFresh = 0, kExistingPoint = 1, kOnPath = 2, kIntersection = 3, kFreePoint = 4, kNothing = 5 };
}  // namespace HoverTarget

// Bits of an entry's flags.
constexpr uint16_t kEntryExisting = 0x01;  // an existing object was used
constexpr uint16_t kEntryShown = 0x02;     // a hidden object was shown for this construction
// Ends of the recompute chain.
constexpr uint16_t kChainEnd = 0xFFFF;

struct TrackedEntry {
  GObj* object;
  uint16_t flags;
  uint16_t next;
};

// The one tracking record. Entry 0 receives the result of a built-in tool; the vertices and edges are
// appended behind it and recomputed before it.
struct ToolTracking {
  Sketch* toolSketch;  // a custom tool's sketch; null for a built-in tool
  int32_t tool;        // the tool type tracking
  int32_t givenCount;
  int32_t entryEnd;
  std::vector<TrackedEntry> entries;
  ListOffset derivatives;
  int32_t appendedCount;
  int32_t firstAppended;  // -1 none
  int32_t vertexCount;
  int32_t chainHead;
  int32_t currentEntry;
  GenusIndex wantedGenus;
  int32_t clicksLeft;
  int32_t subState;
  int32_t hoverKind;
  GObj* hoverObject;
  GObj* hoverSecond;
  GObj* provisionalPoint;
  uint32_t pressPoint;  // packed; x -32768 before any press
  PointD anchor;        // the last given's position: the centre of direction snapping
  PointD hoverPosition;
  Rect16 dirty;
  uint32_t savedSeed;
  LabelCounterTable savedCounters;
  LabelCounter savedPointCounter;
  LabelCounterTable startCounters;  // the counters when the construction started, put back on cancel
  bool firstClick;
  bool directionSnap;
  bool recomputeProvisional;
  bool hoverHighlighted;
  int32_t pointLabelClass;  // the label class of points, -1 until a point was made
  bool ending;              // EndToolTracking is taking the construction down
};
const ToolTracking& CurrentToolTracking();

// The tracking steps; results as TrackingResult.
int BeginToolTracking();
int PrepareNextGiven();
int RecordGiven(GObj* object, int existing, int shown, int fresh);
int AddTrackedEntry(GObj* object, uint16_t status);
void RemoveProvisionalObjects(bool keepPointCounter = false);
void RecomputeProvisionalChain(Rect16* rect, int skipCurrent);
int FinishGivenOrConstruction();
// Ends the construction: commits the objects in one undo entry (or removes them all when cancelling),
// optionally puts the interaction state back to idle, and clears the record.
void EndToolTracking(int cancel, int resetState, int synchronise);
void SelectConstructionResults();
// The object matched or built for a tool object while its tool tracks; null otherwise.
GObj* TrackedObjectOf(int entry);
// The tool-action stop (activity bit 1): cancels a running construction.
void StopToolAction();

// The pointer side.
void ConstructionMove(uint8_t flags, uint32_t point);
void ConstructionPress(uint8_t flags, uint32_t point);
void TrackConstructionDrag(uint32_t point, int directionSnap);
int ConstructionClick(uint32_t point, int shiftExtend, int shiftSnap);
int AcceptGiven();
bool SetHoverTarget(int32_t kind, GObj* object, GObj* second, Rect16* refresh);
void SetHoverHighlight(bool on);
void MakePolygonEdges(const std::vector<GObj*>& vertices);
bool FinishPolygonByDoubleClick();
// The release of a press while a construction tracks (polygon tools take their vertices from presses only).
void ConstructionRelease(uint8_t flags, uint32_t point);
// Sets the construction double-click mark: set by a double click, and by a press that ended a construction so
// that the moves of the same press do not start another.
void SetConstructionDoubleClickMark(bool on);
// The pointer is outside the front document's sketch views while a construction tracks: the preview goes
// back to the last press; with the primary button down over a window that is no control bar, the
// construction is cancelled.
void WatchPointerOutsideViews(bool buttonDownOutsideControlBars);
// Forgets the restart point and the double-click mark (engine stop and tests).
void ResetConstructionPointerState();

// What the custom tools provide: their start, their next given and their results. Neutral: a custom tool
// does not track (Begin answers 0), and has no givens and no results.
struct CustomToolTrackingOps {
  // Sets the record up from the tool sketch; 1 when tracking runs.
  int (*Begin)(ToolTracking* tracking);
  // The next given of a custom tool: its entry and genus; 203 when every given has an object.
  int (*NextGiven)(ToolTracking* tracking, int32_t* entry, GenusIndex* genus);
  // Builds the steps that depend on the givens so far; the builder's result.
  int (*BuildSteps)(ToolTracking* tracking);
  // Selects the tool's results.
  void (*SelectResults)(ToolTracking* tracking);
  // The undo text of the tool's construction; null for the generic name.
  const char16_t* (*UndoText)(const ToolTracking* tracking);
};
const CustomToolTrackingOps& CustomToolTracking();
CustomToolTrackingOps InstallCustomToolTrackingOps(const CustomToolTrackingOps& ops);
using CustomToolTrackingOpsInstaller = OperationInstaller<CustomToolTrackingOps, InstallCustomToolTrackingOps>;
