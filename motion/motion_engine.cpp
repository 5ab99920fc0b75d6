/*
 * Runs the life cycle of motions in the current sketch, from allocation to release. MakeMotion
 * builds a record through its kind's row, StartMotion lets the kind accept it and links it at the
 * head of the sketch's list, StepMotions advances the list on a tick, and StopMotion takes a
 * record out. Stops can come from inside a walk, so StepMotions and the bulk stops raise
 * stopNesting, and Reap removes the marked records once it is back at zero. Collections share one
 * link field per record, so a new collection invalidates the previous one. The activity word and
 * the running count are shared by all sketches.
 */
#include "motion/motion_engine.h"

#include <cstdlib>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/traversal.h"
#include "motion/drag.h"

namespace {

// Both limits are multiples of BaseMotionSpeed: with a base of 1.98 a stored speed stays between
// 0.0000594 and 59400.
constexpr double kSpeedFloor = 0.00003;
constexpr double kSpeedCeiling = 30000.0;

// The motion kinds' rows; the kinds install theirs.
MotionKind gKinds[kMotionKindCount] = {};
const MotionKind kNoKind = {};

// Program-wide state the command layer reads.
uint32_t gActivityWord = 0;
// Counts linked records over all sketches, paused and held ones included; a record marked as
// stopped still counts until it is reaped.
int32_t gRunningMotions = 0;

constexpr MotionOwnerOps kNeutralOwners = {
    .EndToolTracking = [] {},
    .EndCaptionEditing = [] {},
    .CloseInfoBalloons = [] {},
    .EndInkStroke = [] {},
    .ButtonMotionStarted = [](GObj*) {},
    .ButtonActivityEnded = [](GObj*) {},
    .RefreshVisibleRect = [] {},
    .LocusMode = [](const GObj*) { return -1; },
};
constinit OperationRecord<MotionOwnerOps> gOwners{kNeutralOwners};
const OperationRecordListing kOwnersListed{gOwners};

// Categories 7 and 8 are refreshed only for the front sketch.
void MarkMotionCommandsDirty() {
  if (!CurrentIsActive()) return;
  InteractionServices().MarkCommandsDirty(kMotionCommandCategory);
  InteractionServices().MarkCommandsDirty(kMotionStateCommandCategory);
}

void CountMotionStarted() {
  if (gRunningMotions++ == 0) InteractionServices().MarkCommandsDirty(kMotionCommandCategory);
}

void CountMotionStopped() {
  if (gRunningMotions > 0) --gRunningMotions;
  if (gRunningMotions == 0) InteractionServices().MarkCommandsDirty(kMotionCommandCategory);
}

// Clears the owner before telling the button, so a nested stop followed by the reaping reports the
// end of a unit just once.
void EndOwnerUnit(MotionRecord* record) {
  if (!record->owner) return;
  GObj* owner = record->owner;
  record->owner = nullptr;
  MotionOwners().ButtonActivityEnded(owner);
}

// Walks over moved objects: calls visit(object, isValue) for each; visit returns false to stop.
template <typename Visit>
void ForEachMovedObject(MotionRecord* record, Visit visit) {
  auto enumerate = MotionKindOf(record->kind).EnumerateMovedObjects;
  if (!enumerate) return;
  for (int index = 0;; ++index) {
    GObj* object = nullptr;
    int isValue = 0;
    int more = enumerate(record, index, &object, &isValue);
    if (object && !visit(object, isValue)) return;
    if (!more) return;
  }
}

// Calls StopMotion again for the marked records; with the nesting at zero this takes the full path
// that runs OnStop, unlinks and frees. The next link is read first because the record is gone
// afterwards.
void Reap(Sketch* sketch) {
  if (!sketch->motion.pendingRemoval) return;
  sketch->motion.pendingRemoval = 0;
  for (MotionRecord* record = sketch->motion.head; record;) {
    MotionRecord* next = record->next;
    if (record->stopped) StopMotion(record);
    record = next;
  }
}

// Stops never free records while a walk of the list is in progress.
class StopNesting {
 public:
  explicit StopNesting(Sketch* sketch) : sketch_(sketch) { ++sketch_->motion.stopNesting; }
  ~StopNesting() {
    if (--sketch_->motion.stopNesting == 0) Reap(sketch_);
  }
  StopNesting(const StopNesting&) = delete;
  StopNesting& operator=(const StopNesting&) = delete;

 private:
  Sketch* sketch_;
};

void Unlink(Sketch* sketch, MotionRecord* record) {
  for (MotionRecord** link = &sketch->motion.head; *link; link = &(*link)->next) {
    if (*link == record) {
      *link = record->next;
      break;
    }
  }
  record->next = kMotionUnlinked;
}

// Depth-first over the object and its ancestors: ancestors that are only recomputed are entered once, moved
// ones contribute the motion that moves them.
void CollectDrivingMotions(Sketch* sketch, GObj* object, MotionRecord** result, int* remaining) {
  std::vector<GObj*> pending{object};
  // CollectMotions raised the counter just before, which makes the marks of earlier calls stale
  // without clearing them. The selected objects of one call share it, so common ancestors are
  // entered once.
  const uint32_t mark = sketch->motion.visitCounter;
  while (!pending.empty() && *remaining > 0) {
    GObj* o = pending.back();
    pending.pop_back();
    const int32_t state = o->motionState;
    if (state >= 1 && state <= 3) {
      if (o->visitMark == mark) continue;
      o->visitMark = mark;
      uint32_t count = 0;
      const uint32_t* parents = ListElements(o->parents, &count);
      for (uint32_t i = count; i-- > 0;) {
        if (GObj* parent = GObjOfHandle(parents[i])) pending.push_back(parent);
      }
    } else if (state >= 4 && state <= 8) {
      MotionRecord* record = FindMotionOfObject(o);
      // Any link other than kMotionUnlinked means the record is already in the result, as when one
      // motion moves two selected objects. The first record collected gets a null link, which
      // differs from kMotionUnlinked too.
      if (record && record->temporaryLink == kMotionUnlinked) {
        record->temporaryLink = *result;
        *result = record;
        --*remaining;
      }
    }
  }
}

// The motions of everything a traversal from the path moves are held as well (points on that path, and
// through them further paths), a few levels deep at most.
void HoldEntries(const TraversalEntry* entries, int depth) {
  for (const TraversalEntry* e = entries; e && e->object; ++e) {
    if (!(e->flags & kTraversalOwnData)) continue;
    HoldMotionsOfObject(e->object);
    if (depth >= 4 || !MethodHasTrait(e->object->constraintIndex, kMethodPointOnPath)) continue;
    GObj* path = ParentObjectAt(e->object, 0);
    if (!path) continue;
    // Cuts the chain so that the traversal starts from this path alone.
    path->chainLink = nullptr;
    TraversalEntry* tree = nullptr;
    TraversalPair* pairs = nullptr;
    if (!TraverseDependencies(kTraversalDragMode, path, &tree, &pairs)) continue;
    HoldEntries(tree, depth + 1);
    std::free(tree);
    std::free(pairs);
  }
}

}  // namespace

const MotionOwnerOps& MotionOwners() { return gOwners.Active(); }
MotionOwnerOps InstallMotionOwnerOps(const MotionOwnerOps& ops) { return gOwners.Install(ops); }
const MotionOwnerOps& InstalledMotionOwnerOps() { return gOwners.Given(); }

const MotionKind& MotionKindOf(uint32_t kind) { return kind < kMotionKindCount ? gKinds[kind] : kNoKind; }

MotionKind ReplaceMotionKindRow(uint32_t kind, const MotionKind& row) {
  if (kind >= kMotionKindCount) return kNoKind;
  MotionKind previous = gKinds[kind];
  gKinds[kind] = row;
  return previous;
}

uint32_t ActivityWord() { return gActivityWord; }
void SetActivityBits(uint32_t bits) { gActivityWord = (gActivityWord | bits) & 0xFFFF; }
void ClearActivityBits(uint32_t bits) { gActivityWord &= ~bits; }
int32_t RunningMotionCount() { return gRunningMotions; }
double BaseMotionSpeed() { return LivePreferences().motionSpeed; }

double ClampMotionSpeed(double speed) {
  const double base = BaseMotionSpeed();
  // Written as a negated comparison so that a speed that is not a number also ends at the floor.
  if (!(speed >= kSpeedFloor * base)) return kSpeedFloor * base;
  if (speed > kSpeedCeiling * base) return kSpeedCeiling * base;
  return speed;
}

MotionRecord* MakeMotion(GObj* target, GObj* other, int32_t mode, double speed, uint32_t kind) {
  auto* record = static_cast<MotionRecord*>(EngineAlloc(sizeof(MotionRecord), AllocZeroFill));
  if (!record) return nullptr;
  record->temporaryLink = kMotionUnlinked;
  record->next = kMotionUnlinked;
  record->kind = kind;
  // InitMotion reads the target from the record, so it has to be set first.
  record->target = target;
  if (auto init = MotionKindOf(kind).InitMotion) init(record, other, kind, mode, 1, speed);
  return record;
}

// The kind may refuse before anything is replaced, so a refused motion leaves the older ones
// running. The new record is linked after the older ones are stopped, so FindMotionOfObject cannot
// return the new record itself.
AlertCode StartMotion(GObj* owner, MotionRecord* record, int* replaced) {
  int replacedLocal = 0;
  int& anyNew = replaced ? *replaced : replacedLocal;
  anyNew = 0;
  if (!record) return kResultOutOfMemory;
  Sketch* sketch = CurrentSketch();
  if (!sketch) {
    std::free(record);
    return kResultFailed;
  }
  MarkMotionCommandsDirty();
  record->held = 0;
  record->owner = owner;
  record->needsSnapshot = 1;
  // Told before BeginMotion, so that the EndOwnerUnit of a refusal balances it.
  if (owner) MotionOwners().ButtonMotionStarted(owner);

  const MotionKind& kind = MotionKindOf(record->kind);
  if (AlertCode code = kind.BeginMotion ? kind.BeginMotion(record) : kResultOk; code != kResultOk) {
    EndOwnerUnit(record);
    // A refused record is freed without OnStop, so a kind must release what its BeginMotion
    // allocated before it returns a code.
    std::free(record);
    return code;
  }
  // A new motion replaces every older motion of the same objects and inherits whether they were recorded.
  ForEachMovedObject(record, [&](GObj* object, int) {
    if (MotionRecord* older = FindMotionOfObject(object)) {
      record->needsSnapshot = older->needsSnapshot;
      StopMotion(older);
    } else {
      anyNew = 1;
    }
    return true;
  });
  // The old states describe the list without this motion; clearing them makes the next
  // RefreshMotionStates run the pass again.
  ResetMotionStates();
  // The bit describes the front sketch and is set when its list goes from empty to one motion.
  if (CurrentIsActive() && !sketch->motion.head) SetActivityBits(kActivityMotionsRunning);
  record->next = sketch->motion.head;
  sketch->motion.head = record;
  // A motion started during a drag must not work against it: if it moves dragged objects it is
  // held at once, which needs the record in the list.
  if (DragRunsInCurrentSketch()) HoldDraggedMotions(CurrentDrag().entries);
  InstallSketchTick(sketch);
  CountMotionStarted();
  return kResultOk;
}

// While a walk is nested this marks the record and ends the owner's unit; the remaining steps wait
// for Reap. Otherwise the record is freed on return, so the caller must not use it again.
void StopMotion(MotionRecord* record) {
  Sketch* sketch = CurrentSketch();
  if (!record || !sketch) return;
  if (sketch->motion.stopNesting > 0) {
    record->stopped = 1;
    sketch->motion.pendingRemoval = 1;
    EndOwnerUnit(record);
    return;
  }
  if (auto onStop = MotionKindOf(record->kind).OnStop) onStop(record);
  MarkMotionCommandsDirty();
  CountMotionStopped();
  ResetMotionStates();
  Unlink(sketch, record);
  EndOwnerUnit(record);
  std::free(record);
  // An empty list also drops the pause, so the next motion started does not begin paused.
  if (!sketch->motion.head) {
    sketch->motion.paused = 0;
    if (CurrentIsActive()) {
      ClearActivityBits(kActivityMotionsRunning | kActivityPaused);
      InteractionServices().MarkCommandsDirty(kMotionStateCommandCategory);
    }
    InteractionServices().MarkCommandsDirty(kMotionCommandCategory);
  }
}

MotionRecord* CollectMotions(int selectedOnly) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  RefreshMotionStates();
  MotionRecord* result = nullptr;
  if (!selectedOnly) {
    for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
      // Putting each record before the previous one reverses the list: records C, B, A from newest
      // to oldest come out as A, B, C.
      record->temporaryLink = result;
      result = record;
    }
    return result;
  }
  int remaining = 0;
  for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
    record->temporaryLink = kMotionUnlinked;
    ++remaining;
  }
  ++sketch->motion.visitCounter;
  // remaining counts the motions not yet collected, so the walk ends early once all are found.
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked && remaining > 0; o = o->nextSelected) {
    CollectDrivingMotions(sketch, o, &result, &remaining);
  }
  return result;
}

void StopMotions(int flags) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->motion.head) return;
  // The collection is complete before a target is reselected, so changes to the selection do not
  // alter which motions stop. The nesting keeps the records allocated while temporaryLink is
  // followed.
  MotionRecord* collected = CollectMotions(flags & kStopSelectionMotions);
  StopNesting nesting(sketch);
  for (MotionRecord* record = collected; record && record != kMotionUnlinked; record = record->temporaryLink) {
    if (record->stopped) continue;
    if ((flags & kStopReselectTargets) && record->target && IsShownObject(record->target)) SelectGObj(record->target);
    StopMotion(record);
  }
}

int StepMotions() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  RefreshMotionStates();
  const int dragging = DragRunsInCurrentSketch();
  if (!dragging && !sketch->motion.head) return 0;
  int moved = 0;
  int stoppedAny = 0;
  ++sketch->motion.stopNesting;
  if (!sketch->motion.paused) {
    if (sketch->motion.head) MotionOwners().RefreshVisibleRect();
    // A running record first has its objects stamped and invalidated at their old place, then its
    // kind's Step moves them; a passed deadline skips Step and ends the motion. Held records stay
    // in the list unstepped.
    for (MotionRecord* record = sketch->motion.head; record;) {
      MotionRecord* next = record->next;
      if (!record->held && !record->stopped) {
        const bool deadlinePassed = record->hasDeadline && TimeStampReached(record->deadline);
        ForEachMovedObject(record, [](GObj* object, int) {
          // The raised stamp tells motions that depend on this object, such as one along a path,
          // to recompute their step.
          ++object->changeStamp;
          InvalidateObject(object);
          return true;
        });
        auto step = MotionKindOf(record->kind).Step;
        if (deadlinePassed || (step && !step(record))) {
          StopMotion(record);
          stoppedAny = 1;
        } else {
          moved = 1;
        }
      }
      record = next;
    }
  }
  if (dragging) {
    moved = 1;
    RunDragStep();
  }
  --sketch->motion.stopNesting;
  // Runs before Reap, because a real stop calls ResetMotionStates, which empties the chain that is
  // recomputed here.
  if (moved || sketch->motion.pendingRemoval) RecomputeMovedObjects();
  if (sketch->motion.stopNesting == 0) Reap(sketch);
  if (moved || stoppedAny) ++sketch->motion.frameCounter;
  // Paused motions want no ticks: the tick leaves the idle list until they go on.
  return moved ? 1 : 0;
}

void SetMotionSpeed(int selectedOnly, double speed, int relative) {
  // An absolute speed comes in multiples of three times the base: with a base of 1.98, 2 becomes
  // 11.88. A relative one is a plain factor and stays as it is.
  if (!relative) speed *= 3.0 * BaseMotionSpeed();
  for (MotionRecord* r = CollectMotions(selectedOnly); r && r != kMotionUnlinked; r = r->temporaryLink) {
    if (auto set = MotionKindOf(r->kind).SetSpeed) set(r, speed, relative);
  }
}

void ReverseMotions(int selectedOnly) {
  for (MotionRecord* r = CollectMotions(selectedOnly); r && r != kMotionUnlinked; r = r->temporaryLink) {
    if (auto reverse = MotionKindOf(r->kind).Reverse) reverse(r);
  }
}

void TogglePause() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  sketch->motion.paused = !sketch->motion.paused;
  // A paused StepMotions returns 0 when no drag runs and so gives up its tick, which has to be
  // installed again.
  if (!sketch->motion.paused && sketch->motion.head) InstallSketchTick(sketch);
  if (CurrentIsActive()) {
    if (sketch->motion.paused) {
      SetActivityBits(kActivityPaused);
    } else {
      ClearActivityBits(kActivityPaused);
    }
  }
  MarkMotionCommandsDirty();
}

void HoldMotionsOfObject(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return;
  for (MotionRecord* record = sketch->motion.head; record && !record->stopped; record = record->next) {
    ForEachMovedObject(record, [&](GObj* moved, int isValue) {
      // A motion that changes the object's value goes on, since the drag concerns its position.
      if (moved != object || isValue) return true;
      record->held = 1;
      if (auto hold = MotionKindOf(record->kind).HoldMotion) hold(record, 1);
      return false;
    });
  }
}

void HoldDraggedMotions(const TraversalEntry* entries) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->motion.head) return;
  HoldEntries(entries, 0);
}

void ReleaseHeldMotions() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
    if (!record->held || record->stopped) continue;
    record->held = 0;
    if (auto hold = MotionKindOf(record->kind).HoldMotion) hold(record, 0);
  }
}

MotionRecord* FindMotionOfObject(const GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return nullptr;
  for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
    // Stopped records are passed over, so an object whose motion just waits to be reaped counts as
    // free for a new one.
    if (record->stopped) continue;
    bool found = false;
    ForEachMovedObject(record, [&](GObj* moved, int) {
      found = moved == object;
      return !found;
    });
    if (found) return record;
  }
  return nullptr;
}

// Kind 5 follows the parameter flag, the other kinds the position flag. A motion that goes on but
// was started by this object loses its owner and runs on without one.
void DetachMotionsFromObject(GObj* object, int stopPositionMotions, int stopParameterMotions) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object || !sketch->motion.head) return;
  {
    StopNesting nesting(sketch);
    for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
      if (record->stopped) continue;
      const int stopIt = record->kind == 5 ? stopParameterMotions : stopPositionMotions;
      auto involves = MotionKindOf(record->kind).InvolvesObject;
      if (stopIt && involves && involves(record, object)) {
        StopMotion(record);
      } else if (record->owner == object) {
        EndOwnerUnit(record);
      }
    }
  }
  RefreshMotionStates();
  // An object with a state was taken up by that pass; the reset empties the recompute chain so
  // that it does not keep the object.
  if (object->motionState != 0) ResetMotionStates();
}

void StopMotionsOwnedBy(GObj* button) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !button) return;
  StopNesting nesting(sketch);
  for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
    if (!record->stopped && record->owner == button) StopMotion(record);
  }
}

void UpdateMotionActivityBits() {
  Sketch* sketch = CurrentSketch();
  const uint32_t before = gActivityWord;
  ClearActivityBits(kActivityMotionsRunning | kActivityPaused);
  if (sketch && sketch->motion.head) SetActivityBits(kActivityMotionsRunning);
  if (sketch && sketch->motion.paused) SetActivityBits(kActivityPaused);
  if (before != gActivityWord) {
    InteractionServices().MarkCommandsDirty(kMotionCommandCategory);
    InteractionServices().MarkCommandsDirty(kMotionStateCommandCategory);
  }
}

void StopActivity(uint32_t bit) {
  // The activity bits describe the front sketch, so the stops work on it even when another sketch
  // is current.
  CurrentSketchScope front(ActiveSketch());
  switch (bit) {
    case kActivityToolAction:
      MotionOwners().EndToolTracking();
      return;
    case kActivityMotionsRunning:
      StopMotions(0);
      return;
    case kActivityPaused:
      if (gActivityWord & kActivityMotionsRunning) TogglePause();
      return;
    case kActivityCaptionEditing:
      if (CurrentSketch() && CurrentSketch()->textEditor) MotionOwners().EndCaptionEditing();
      return;
    case kActivityInfoBalloon:
      MotionOwners().CloseInfoBalloons();
      return;
    case kActivityInkTracking:
      InteractionServices().CancelTrackingCallback(nullptr);
      MotionOwners().EndInkStroke();
      ClearActivityBits(kActivityInkTracking);
      return;
    default:
      return;
  }
}

void StopOtherActivities(uint32_t keepMask) {
  // Motions come before the pause: stopping the last one clears both bits, so nothing is left to
  // do for the pause. If keepMask holds the motions but not the pause, they are resumed instead.
  constexpr uint32_t kOrder[] = {kActivityToolAction,     kActivityMotionsRunning, kActivityPaused,
                                 kActivityCaptionEditing, kActivityInfoBalloon,    kActivityInkTracking};
  bool stopped = false;
  for (uint32_t bit : kOrder) {
    // Read anew each round because a stop can clear further bits.
    const uint32_t word = ActivityWord();
    if (word == 0) break;
    if ((word & bit) && !(keepMask & bit)) {
      StopActivity(bit);
      stopped = true;
    }
  }
  if (stopped && !ActiveSketch()) {
    CurrentSketchScope none(nullptr);
    RenderServices().FlushSketchViews(0);
  }
}
