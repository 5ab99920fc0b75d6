/*
 * Turns pointer presses into angle markers, tick marks or freehand ink, all through one shared
 * press state, gMarker. The hover step picks the object and hands the pointer to
 * MarkerTrackingCallback, whose press either starts a drag at once or enters a pending kind until
 * movement, time or the release settles what it was. MarkerAction enters each kind, and
 * EndMarkerTracking commits or drops what is held and returns the state to idle. Wet ink outlives
 * a single press: an activity bit keeps it open across strokes until another kind of action
 * finishes it.
 */
#include "interact/tools/marker_tool.h"

#include <cstdlib>

#include "foundation/host_services.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/ink_buffer.h"
#include "interact/tools/marker_stroke.h"
#include "interact/tools/picking.h"
#include "interact/tools/provisional_objects.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_handlers.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/tick_marks.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"

namespace {

// A press moves this many pixels on either axis before it is a drag.
constexpr int kDragDistance = 6;
// The command-refresh category of the document's modified state.
constexpr int kDocumentCommandCategory = 4;

// The stroke belongs to this state until FinishMarkerStroke or FreeMarkerStroke takes it, so the
// pointer has to be cleared whenever either is called.
MarkerToolState gMarker = {MarkerKind::kIdle, nullptr, nullptr, kNoPoint, 0};

// Both tables are indexed by the pending kinds 0 to 2. A press on a path (kPendingPath, 1) thus
// becomes kInk when dragged and kTickClick when clicked, while a press on a tick mark (2) becomes
// kTickDrag or kTickChange.
constexpr int32_t kDragKindOf[3] = {MarkerKind::kAngleStroke, MarkerKind::kInk, MarkerKind::kTickDrag};
constexpr int32_t kClickKindOf[3] = {MarkerKind::kTickClick, MarkerKind::kTickClick, MarkerKind::kTickChange};

// Guards the lookups in the two tables above; it relies on the pending kinds being consecutive.
bool IsPending(int32_t kind) { return kind >= MarkerKind::kPendingAngle && kind <= MarkerKind::kPendingTick; }

bool Is(const GObj* object, GenusIndex genus) { return object && GenusIsA(EffectiveGenus(object), genus); }

// Runs after the class's own hit test has passed. A point inside a polygon or interior but off its
// outline is turned down, so the pick goes on to what lies below, and a press with nothing there
// draws ink.
int MarkablePostFilter(GObj* object, const PickArguments* arguments, uint32_t) {
  if (Is(object, Genus::kMarker) || Is(object, Genus::kPoint) || Is(object, Genus::kStraight)) return 1;
  if (!PathInterfaceOfObject(object)) return 0;
  switch (object->classIndex) {
    case ObjClass::kPolygon:
    case ObjClass::kCircleInterior:
    case ObjClass::kArcInterior:
      return IsOnOutline(object, UnpackPoint(arguments->point)) ? 1 : 0;
    default:
      return 1;
  }
}

void FreeStroke() {
  FreeMarkerStroke(gMarker.stroke);
  gMarker.stroke = nullptr;
}

// The end of the tool's tracking, after a release or as a cancel: the angle stroke builds its marker or
// goes, the ink stroke ends, and a stroke begun on a press that never became a drag is freed as well.
void EndMarkerTracking(bool release) {
  // The stroke is detached before it is finished, because FinishMarkerStroke frees it in every
  // case and FreeStroke below would otherwise free it a second time.
  if (gMarker.subState == MarkerKind::kAngleStroke && release && gMarker.stroke) {
    ListOffset list = 0;
    MarkerStroke* stroke = gMarker.stroke;
    gMarker.stroke = nullptr;
    if (FinishMarkerStroke(stroke, &list, nullptr)) {
      CommitProvisionalObjects(&list);
    } else {
      // A failed finish has cut the list back to its starting length, which is empty here, so only
      // the list itself is left to free.
      ListHeapFree(&list);
    }
  } else if (gMarker.subState == MarkerKind::kInk) {
    int32_t kind = 0;
    InkStrokePhase(release ? TrackingCode::kRelease : TrackingCode::kEnd, 0, &kind);
  }
  // Still holds a stroke when an angle drag was cancelled or a pending angle press ended without
  // becoming a click or a drag; with none held this does nothing.
  FreeStroke();
  gMarker.subState = MarkerKind::kIdle;
  gMarker.pressed = nullptr;
}

// Each axis is compared by itself and has to exceed the limit: from x = 100, a move to 106 is
// still a click and 107 is a drag, and so a diagonal move of (6, 6) is not a drag.
bool Moved(uint32_t point, uint32_t from) {
  const Point16 p = UnpackPoint(point), q = UnpackPoint(from);
  return std::abs(p.x - q.x) > kDragDistance || std::abs(p.y - q.y) > kDragDistance;
}

}  // namespace

const MarkerToolState& CurrentMarkerToolState() { return gMarker; }

// Objects that the arrow cannot select count too, since selectability is ignored. Passing hit
// makes the pick fall back to labels and axis units, and those results are then turned into null.
GObj* PickMarkable(uint8_t, uint32_t point) {
  const PickFilter filter{nullptr, MarkablePostFilter, 0, Genus::kNone};
  uint8_t hit = 0;
  GObj* object = PickObjectAt(point, nullptr, 1, &hit, &filter);
  // A label or an axis's unit position alone is not the object's body.
  return object && !(hit & (kPickOnLabel | kPickOnAxisUnit)) ? object : nullptr;
}

void MarkerToolHover(uint8_t flags, uint32_t point) {
  GObj* object = PickMarkable(flags, point);
  if (BeginTrackingCallback(MarkerHoverHandler, flags, object)) ScheduleStatusPrompt(CurrentHoverKind());
}

int MarkerHoverHandler(GObj* object, void* event) {
  auto* e = static_cast<HoverEvent*>(event);
  int32_t kind = MarkerHover::kInk;
  if (object) {
    // The angle test comes before the tick mark tests, so a straight object that meets another one
    // shows the angle kind and one that meets none shows the tick mark kind.
    if (Is(object, Genus::kAngleMarker) || CanStartAngleStroke(e->point, object) != MarkerStrokeMode::kNone) {
      kind = MarkerHover::kAngleMarker;
    } else if (Is(object, Genus::kTickMark)) {
      kind = MarkerHover::kChangeTickMark;
    } else if (Is(object, Genus::kStraight) || Is(object, Genus::kPath)) {
      kind = MarkerHover::kTickMarks;
    }
  }
  e->hoverKind = kind;
  e->callback = MarkerTrackingCallback;
  return 1;
}

int MarkerTrackingCallback(void* context, uint32_t* point, uint8_t flags, int code, Sketch*, int32_t* hoverKind) {
  GObj* object = gMarker.pressed;
  switch (code) {
    case TrackingCode::kHover:
      // Tracking goes on while the same object is under the pointer; over empty space both sides
      // are null, which also counts as the same.
      return PickMarkable(flags, *point) == context ? 1 : 0;
    case TrackingCode::kPress: {
      // The press acts on what lies under it now: the object the hover found may have gone since (an undo
      // by key), and the tracking keeps the pressed object from here on.
      object = gMarker.pressed = PickMarkable(flags, *point);
      *hoverKind = MarkerHover::kInkDrawing;
      // Ink is the fallback: it stays the kind over nothing, and also over an object that none of
      // the branches below claims, such as a point where no angle can start.
      int32_t kind = MarkerKind::kInk;
      if (object) {
        const bool straight = Is(object, Genus::kStraight);
        MarkerStroke* stroke = nullptr;
        // A point starts its angle drag at once. On a straight object a click means tick marks and
        // a drag means an angle, so the stroke is begun now but the kind stays pending.
        if (BeginMarkerStroke(1, object, &stroke, *point)) {
          gMarker.stroke = stroke;
          kind = straight ? MarkerKind::kPendingAngle : MarkerKind::kAngleStroke;
          *hoverKind = straight ? MarkerHover::kTickMarks : MarkerHover::kAngleMarker;
        } else if (straight || Is(object, Genus::kPath)) {
          kind = MarkerKind::kPendingPath;
          *hoverKind = MarkerHover::kTickMarks;
        } else if (Is(object, Genus::kTickMark)) {
          kind = MarkerKind::kPendingTick;
          *hoverKind = MarkerHover::kChangeTickMark;
        } else if (Is(object, Genus::kAngleMarker)) {
          kind = MarkerKind::kCycleArcs;
          *hoverKind = MarkerHover::kAngleMarker;
        }
      }
      return MarkerAction(code, object, kind, *point, flags, hoverKind);
    }
    case TrackingCode::kPressedMove: {
      const int32_t pending = gMarker.subState;
      // Distance, hold time or, for a pending angle, a target found by the stroke turns the press
      // into a drag. The stroke is stepped last and only for kPendingAngle, the one pending kind
      // entered with a stroke in hand.
      if (IsPending(pending) && (Moved(*point, gMarker.pressPoint) || TimeStampReached(gMarker.holdDeadline) ||
                                 (pending == MarkerKind::kPendingAngle && StepMarkerStroke(*point, gMarker.stroke)))) {
        if (!MarkerAction(code, object, kDragKindOf[pending], *point, flags, hoverKind)) return 0;
      }
      // The kind is read again because the action above may have changed it; the move that started
      // a drag is then also its first step.
      switch (gMarker.subState) {
        case MarkerKind::kPendingAngle:
        case MarkerKind::kPendingPath:
        case MarkerKind::kPendingTick:
          return 1;
        case MarkerKind::kAngleStroke:
          StepMarkerStroke(*point, gMarker.stroke);
          return 1;
        case MarkerKind::kInk:
          return InkStrokePhase(code, flags, hoverKind);
        case MarkerKind::kTickDrag:
          HandleTickMarkDrag(kTickDragMoves, object, UnpackPoint(*point));
          return 1;
        default:
          EndMarkerTracking(false);
          return 0;
      }
    }
    case TrackingCode::kRelease:
      // A press still pending before its deadline is a click. The click action moves the kind off
      // the pending range and frees an unused stroke, so the call after it builds no marker.
      if (IsPending(gMarker.subState) && !TimeStampReached(gMarker.holdDeadline))
        MarkerAction(code, object, kClickKindOf[gMarker.subState], *point, flags, hoverKind);
      EndMarkerTracking(true);
      return 0;
    default:
      EndMarkerTracking(false);
      return 0;
  }
}

int MarkerAction(int code, GObj* object, int32_t kind, uint32_t point, uint8_t flags, int32_t* hoverKind) {
  // Ink drawn before stays wet only while more ink is drawn; the tracking callback in force is the tool's own.
  if (kind != MarkerKind::kPendingPath && kind != MarkerKind::kInk && kind != MarkerKind::kIdle &&
      (MotionServices().ActivityWord() & kActivityInkTracking)) {
    // A pending path press is exempt because its drag becomes ink, which may join the wet strokes.
    // If it turns out to be a click, kTickClick comes through here and finishes them.
    CommandLinks().FinishInkStroke();
    MotionServices().ClearActivityBits(kActivityInkTracking);
  }
  switch (kind) {
    case MarkerKind::kPendingAngle:
    case MarkerKind::kPendingPath:
    case MarkerKind::kPendingTick:
      GetTimeStamp(&gMarker.holdDeadline);
      AddMilliseconds(&gMarker.holdDeadline, kMarkerHoldMilliseconds);
      gMarker.pressPoint = point;
      gMarker.subState = kind;
      return 1;
    case MarkerKind::kTickClick:
      // The stroke begun at the press is not needed for a click; freeing it clears its highlight
      // and preview before the tick mark is made.
      if (gMarker.subState == MarkerKind::kPendingAngle) FreeStroke();
      gMarker.subState = kind;
      if (object) CreateTickMark(object, UnpackPoint(point), (flags & kEventExtend) ? kKeepSelection : 0);
      return 0;
    case MarkerKind::kTickChange:
      gMarker.subState = kind;
      CycleTickCount(object, flags);
      return 0;
    case MarkerKind::kCycleArcs:
      CycleMarkCount(object, flags);
      FreeStroke();
      // Returning 0 at the press ends the tracking, so the state is put back to idle here instead
      // of by a release.
      gMarker.subState = MarkerKind::kIdle;
      return 0;
    case MarkerKind::kAngleStroke:
      *hoverKind = MarkerHover::kAngleMarker;
      gMarker.subState = kind;
      return 1;
    case MarkerKind::kInk: {
      gMarker.subState = kind;
      // Ink entered from a pending press arrives with a move code, so the press phase is run first
      // to open the stroke and the move is passed on after it.
      int keep = InkStrokePhase(TrackingCode::kPress, flags, hoverKind);
      if (keep && code != TrackingCode::kPress) keep = InkStrokePhase(code, flags, hoverKind);
      if (!keep) EndMarkerTracking(false);
      return keep;
    }
    case MarkerKind::kTickDrag:
      gMarker.subState = kind;
      HandleTickMarkDrag(kTickDragBegins, object, UnpackPoint(point));
      return 1;
    default:
      EndMarkerTracking(code == TrackingCode::kRelease);
      return 0;
  }
}

void CycleMarkCount(GObj* marker, uint8_t flags) {
  if (!marker || marker->classIndex != ObjClass::kAngleMarker) return;
  AngleMarkerGeometry& g = AngleMarkerOf(marker);
  // A count outside 1 to kMaxMarkerArcs - 1, the maximum included, goes back to 1.
  const int32_t count = g.arcCount >= 1 && g.arcCount < kMaxMarkerArcs ? g.arcCount + 1 : 1;
  // Invalidated before the count changes, while the marker still has its old arcs; the dependents
  // are recomputed after the change.
  InvalidateObject(marker);
  g.arcCount = count;
  if (!(flags & kEventShift)) SetMarkerDefaults(count, MarkerDefaults().tickFlags);
  RecomputeDependents(marker);
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  SetDocumentModified(sketch->document, 1);
  if (sketch == ActiveSketch()) MarkCommandsDirty(kDocumentCommandCategory);
}

int InkStrokePhase(int code, uint8_t flags, int32_t* hoverKind) {
  switch (code) {
    case TrackingCode::kPress:
      *hoverKind = MarkerHover::kInkDrawing;
      // The bit is set while earlier strokes are still wet. The first stroke of a run clears the
      // selection, unless Extend is held, and begins the ink phase; later strokes just add to the
      // run.
      if (!(MotionServices().ActivityWord() & kActivityInkTracking)) {
        if (!(flags & kEventExtend)) DeselectAll();
        MotionServices().SetActivityBits(kActivityInkTracking);
        SetInkPhase(InkPhase::kBegin);
      }
      StartInkStroke();
      // The view adds the first point (the pointer's, when it has no stylus) as collecting starts.
      SetInkPhase(InkPhase::kCollectOn);
      return 1;
    case TrackingCode::kPressedMove:
      return 1;
    default:
      // The view adds a tap's dot as collecting stops; what its collector still queues follows.
      SetInkPhase(InkPhase::kCollectOff);
      // The queued points are drained before the stroke is drawn, so that its end is included. The
      // activity bit stays set, which lets the next stroke join this ink.
      Host().DrainInkPoints(0);
      Host().DrawWetInkStroke(1);
      return 0;
  }
}

void FinishInkStroke() { SetInkPhase(InkPhase::kFinish); }

// Each table starts as a copy of the one installed and replaces a single entry, so the other
// handlers and links keep working while the scope lives.
struct MarkerToolScope::Saved {
  static ToolHandlerOps Handlers() {
    ToolHandlerOps ops = InstalledToolHandlerOps();
    ops.MarkerHover = MarkerToolHover;
    return ops;
  }
  static CommandLinkOps Links() {
    CommandLinkOps ops = InstalledCommandLinkOps();
    ops.FinishInkStroke = FinishInkStroke;
    return ops;
  }
  ToolHandlerOpsInstaller handlers{Handlers()};
  CommandLinkOpsInstaller links{Links()};
};

MarkerToolScope::MarkerToolScope() : saved_(std::make_unique<Saved>()) {}
// A stroke still held when the tool layer goes is only taken off the overlay list: the objects it names may
// have gone before it.
MarkerToolScope::~MarkerToolScope() {
  if (MarkerStroke* stroke = gMarker.stroke) {
    RemoveOverlayHandler(&stroke->overlay);
    std::free(stroke);
  }
  // The members are destroyed after this body, so the state is already idle when the installers in
  // saved_ go.
  gMarker = {MarkerKind::kIdle, nullptr, nullptr, kNoPoint, 0};
}
