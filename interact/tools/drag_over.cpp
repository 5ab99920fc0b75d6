/*
 * Tracks one drag over a sketch inside the shared interaction record, which holds the sketch as
 * its context together with the highlighted target and the last tested point. Beginning a drag
 * resets that record, and the hit test then moves the highlight and installs the sketch's tick
 * whenever the target changes. The repeat function feeds the remembered point back through the
 * same hit test. Ending clears the highlight before the record is emptied.
 */
#include "interact/tools/drag_over.h"

#include "interact/tools/interaction_state.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"

namespace {

// Moves the highlight to the object (null: none), invalidating both.
void SetTarget(Sketch* sketch, GObj* object) {
  InteractionRecord& r = MutableInteraction();
  GObj* old = r.dragOver.target;
  // An unchanged target leaves here, so a pointer moving within one object causes no redraw and
  // installs no tick.
  if (old == object) return;
  CurrentSketchScope scope(sketch);
  if (old) {
    old->hotFlags &= static_cast<uint8_t>(~kHotFlagHot);
    InvalidateObject(old);
  }
  r.dragOver.target = object;
  if (object) {
    object->hotFlags |= kHotFlagHot;
    InvalidateObject(object);
  }
  if (sketch) InstallSketchTick(sketch);
}

// The front page of the sketch's document (the sketch itself outside a document).
Sketch* ShownPage(Sketch* sketch) {
  if (!sketch || !sketch->document) return sketch;
  Sketch* front = DocumentPage(sketch->document, FrontPageIndex(sketch->document));
  return front ? front : sketch;
}

bool Inside(const Sketch* sketch, uint32_t point) {
  const Point16 p = UnpackPoint(point);
  const Rect16& w = sketch->windowRect;
  // All four edges count as inside: with left 0 and right 100, x = 100 is accepted and x = 101 is
  // not.
  return p.x >= w.left && p.x <= w.right && p.y >= w.top && p.y <= w.bottom;
}

GObj* TargetAt(uint32_t point) {
  const PickFilter pictures = {nullptr, nullptr, 0, Genus::kPicture};
  if (GObj* picture = PickObjectAt(point, nullptr, 1, nullptr, &pictures)) return picture;
  // Points are picked in a second pass, so a point lying over a pickable picture does not become
  // the target.
  const PickFilter points = {nullptr, nullptr, 0, Genus::kPoint};
  return PickObjectAt(point, nullptr, 1, nullptr, &points);
}

}  // namespace

int BeginOleDragOver(Sketch* sketch) {
  switch (CurrentInteractionState()) {
    case InteractionState::kConstructionTracking:
      MotionServices().StopActivity(kActivityToolAction);
      break;
    case InteractionState::kTrackingHover:
      CancelTrackingCallback(nullptr);
      break;
    case InteractionState::kOleDragOver:
      EndOleDragOver();
      break;
    case InteractionState::kIdle:
      break;
    default:
      return 0;
  }
  InteractionRecord& r = MutableInteraction();
  StoreInteractionState(InteractionState::kOleDragOver);
  r.context = sketch;
  // Overwriting the target does not clear the hot flag on its object, so an earlier drag has to be
  // ended first, as the case above does.
  r.dragOver = {nullptr, kNoPoint, 0};
  return 1;
}

int HitTestOleDragOver(uint32_t point, int wantTarget, GObj** object) {
  if (object) *object = nullptr;
  if (CurrentInteractionState() != InteractionState::kOleDragOver) return 0;
  InteractionRecord& r = MutableInteraction();
  Sketch* sketch = static_cast<Sketch*>(r.context);
  if (!sketch) return 0;
  Sketch* shown = ShownPage(sketch);
  if (shown != sketch) {
    // The old page's highlight is removed while that page is still the context; after the switch
    // the object would be invalidated with the wrong sketch current.
    SetTarget(sketch, nullptr);
    r.context = sketch = shown;
  }
  // Stored before the bounds test, so that a repeat also works from a point outside the window,
  // for example after the window rectangle has changed.
  r.dragOver.point = point;
  r.dragOver.wantTarget = wantTarget;
  if (!Inside(sketch, point)) {
    SetTarget(sketch, nullptr);
    return 0;
  }
  GObj* target = nullptr;
  if (wantTarget) {
    CurrentSketchScope scope(sketch);
    target = TargetAt(point);
  }
  SetTarget(sketch, target);
  if (object) *object = target;
  return 1;
}

int RepeatOleDragOverHit() {
  if (CurrentInteractionState() != InteractionState::kOleDragOver) return 0;
  const InteractionRecord& r = CurrentInteraction();
  if (!r.context || r.context != CurrentSketch() || r.dragOver.point == kNoPoint) return 0;
  return HitTestOleDragOver(r.dragOver.point, r.dragOver.wantTarget, nullptr);
}

void EndOleDragOver() {
  if (CurrentInteractionState() != InteractionState::kOleDragOver) return;
  InteractionRecord& r = MutableInteraction();
  // This needs both the recorded target and the context, so it comes before either is reset.
  SetTarget(static_cast<Sketch*>(r.context), nullptr);
  r.dragOver = {nullptr, kNoPoint, 0};
  StoreInteractionState(InteractionState::kIdle);
  r.context = nullptr;
  SetHoverKind(0);
}

GObj* OleDragOverTarget() { return CurrentInteraction().dragOver.target; }
