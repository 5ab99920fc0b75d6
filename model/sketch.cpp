/*
 * Keeps the engine's two selections, the current and the active sketch, and creates, switches and
 * destroys sketches around them. A new sketch waits with its list heap in savedListHeap;
 * SetCurrentSketch puts that heap in force and stores the outgoing sketch's heap in turn. Work on
 * a sketch that may not be current runs inside a switch and restores the earlier sketch
 * afterwards. Destruction depends on its order: activity stops first, then undo log, objects,
 * listeners, heap and arrays go while the sketch is still current. Higher folders are reached only
 * through the service records, whose neutral operations may do nothing.
 */
#include "model/sketch.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/engine_memory.h"
#include "foundation/listener_list.h"
#include "model/bounds_index.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/undo_log.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The default distance of the transformation commands when the distance unit is pixels.
constexpr double kPixelUnitDistance = 100.0;
constexpr int32_t kTickIntervalMs = 33;
// Same value as kActivityInfoBalloon: the bit StopSketchActivity clears once the balloons are
// freed.
constexpr uint32_t kSketchActivityBit = 0x10;
// StopOtherActivities keeps these when a sketch becomes active.
constexpr uint32_t kActivitiesKeptOnActivate = 6;
constexpr int kLastCommandCategory = 16;

// These five change together. While a sketch is current, the list-heap global holds its heap and
// its savedListHeap may be out of date.
Sketch* gCurrentSketch = nullptr;
SketchDocument* gCurrentDocument = nullptr;
Sketch* gActiveSketch = nullptr;
SketchDocument* gActiveDocument = nullptr;
int gCurrentIsActive = 0;

void InitTransformationParameters(TransformationParameters* params) {
  *params = {};
  int32_t unit = LivePreferences().documentPreferences.distanceUnit;
  // Unit 0 is pixels and gives 100; another unit gives the pixel length of one such unit.
  double unitPixels = unit == 0 ? kPixelUnitDistance : DistanceUnitPixelLength(unit);
  params->distance[0] = params->distance[1] = unitPixels;
  params->angle[0] = params->angle[1] = kHalfPi;
  params->ratio[0] = 1.0;
  params->ratio[1] = 2.0;
}

void FreeBalloons(Sketch* sketch) {
  // Each call is expected to unlink the head, which moves the next balloon up. The neutral
  // FreeInfoBalloon unlinks nothing, so without the check below the loop would never end.
  while (void* balloon = sketch->balloons) {
    InteractionServices().FreeInfoBalloon(balloon);
    if (sketch->balloons == balloon) break;  // a balloon that would not leave ends the loop
  }
}

}  // namespace

Sketch* CurrentSketch() { return gCurrentSketch; }
SketchDocument* CurrentDocument() { return gCurrentDocument; }
Sketch* ActiveSketch() { return gActiveSketch; }
SketchDocument* ActiveDocument() { return gActiveDocument; }
int CurrentIsActive() { return gCurrentIsActive; }

void SetCurrentSketch(Sketch* sketch, Sketch** previous) {
  if (previous) *previous = gCurrentSketch;
  // Reselecting the current sketch must not touch the heap: its savedListHeap may be an address
  // the heap has since moved from. Selecting none again only clears the flag.
  if (sketch == gCurrentSketch) {
    if (!sketch) gCurrentIsActive = 0;
    return;
  }
  Sketch* leaving = gCurrentSketch;
  gCurrentSketch = sketch;
  gCurrentDocument = sketch ? sketch->document : nullptr;
  gCurrentIsActive = sketch && sketch == gActiveSketch ? 1 : 0;
  // A list allocation may have moved the leaving sketch's heap: the global base is its address now.
  ListHeap* leavingHeap = CurrentListHeap();
  SetCurrentListHeap(sketch ? sketch->savedListHeap : nullptr);
  if (leaving) leaving->savedListHeap = leavingHeap;
}

void ActivateCurrentSketch() {
  InteractionServices().FlushPendingStatusPrompt();
  // Tracking is cancelled with the outgoing sketch current, so this has to come before
  // gActiveSketch changes. The scope then brings the incoming sketch back.
  if (gActiveSketch && gActiveSketch != gCurrentSketch) {
    CurrentSketchScope active(gActiveSketch);
    InteractionServices().CancelTrackingCallback(nullptr);
  }
  MotionServices().UpdateMotionActivityBits();
  // The mask 6 is 2 + 4, motions running and paused; tool actions, caption editing, balloons and
  // ink tracking end here.
  MotionServices().StopOtherActivities(kActivitiesKeptOnActivate);
  gActiveSketch = gCurrentSketch;
  gActiveDocument = gCurrentSketch ? gCurrentSketch->document : nullptr;
  if (gActiveSketch && gActiveSketch->tick.task.active) {
    gActiveSketch->tick.task.interval = kTickIntervalMs;
    gActiveSketch->tick.task.deadline = 0;
  }
  // SetCurrentSketch worked this out against the former active sketch, so it is set anew.
  gCurrentIsActive = gCurrentSketch ? 1 : 0;
  for (int category = 1; category <= kLastCommandCategory; ++category)
    InteractionServices().MarkCommandsDirty(category);
  InteractionServices().CancelCustomTransformTask();
}

Sketch* NewSketch(SketchDocument* document) {
  // Zero fill leaves every list, ring, mark slot and counter not set below empty. The memory is
  // released with std::free, so no destructor runs.
  auto* sketch = static_cast<Sketch*>(EngineAlloc(sizeof(Sketch), AllocZeroFill));
  if (!sketch) return nullptr;
  ListHeap* heap = NewListHeap();
  if (!heap) {
    std::free(sketch);
    return nullptr;
  }
  sketch->document = document;
  sketch->savedListHeap = heap;
  sketch->preferences = LivePreferences().documentPreferences;
  sketch->dirtyRect = kWholeSketchRect16;
  sketch->traceRect = kEmptyRect16;
  sketch->lastPastePosition = kNoPastePosition;
  sketch->paintRect = kEmptyRect16;
  // A new page prints at its screen size and keeps a plot larger than the window to the window.
  sketch->printSettings = {100.0, 0, 1};
  InitTransformationParameters(&sketch->transformParams);
  sketch->tick.sketch = sketch;
  TextServices().LoadLabelAlphabets(sketch);
  return sketch;
}

void StopSketchActivity(Sketch* sketch) {
  if (!sketch) return;
  // Tested before the scope below, which makes the sketch current and would turn the test true for
  // any sketch.
  if (sketch == gCurrentSketch) {
    MotionServices().ReleaseSoundButtons();
    InteractionServices().AbortInteraction();
  }
  // StopMotions acts on the current sketch, so a background page has to be current while it is
  // stopped.
  CurrentSketchScope current(sketch);
  if (sketch->tick.task.active) {
    MotionServices().StopMotions(0);
    if (sketch == gActiveSketch) InteractionServices().EraseTracesCommand(0);
    RemoveIdleTask(&sketch->tick.task);
  }
  FreeBalloons(sketch);
  MotionServices().ClearActivityBits(kSketchActivityBit);
}

void DestroySketch(Sketch* sketch) {
  if (!sketch) return;
  bool wasActive = sketch == gActiveSketch;
  Sketch* previous = nullptr;
  // The objects' lists are offsets into the current heap, so the sketch must be current to be
  // taken apart. If it already was, previous stays null and no sketch is current at the end.
  if (sketch != gCurrentSketch) SetCurrentSketch(sketch, &previous);

  StopSketchActivity(sketch);
  DiscardUndoLog();
  // Last to first: children go before their parents.
  for (GObj* object = sketch->lastObject; object;) {
    // Read first, because the link goes with the object.
    GObj* before = object->previous;
    DestroyGObj(object, 0, 1);
    object = before;
  }
  sketch->firstObject = sketch->lastObject = nullptr;

  // Listeners hear of the end when the objects are gone but the sketch's own fields are still
  // there.
  NotifyListeners(1, sketch->listeners, sketch);
  RemoveAllListeners(&sketch->listeners);
  // Freed through the global, since savedListHeap may hold an older address.
  std::free(CurrentListHeap());
  SetCurrentListHeap(nullptr);
  sketch->savedListHeap = nullptr;
  std::free(sketch->pageName);
  std::free(sketch->toolObjects);
  std::free(sketch->toolGivens);
  std::free(sketch->toolComment);
  std::free(sketch->pendingPairs);
  std::free(sketch->pendingArrays[0]);
  std::free(sketch->pendingArrays[1]);
  std::free(sketch->recomputeOrder);
  DestroyBoundsIndex(sketch);

  gCurrentIsActive = 0;
  gCurrentSketch = nullptr;
  gCurrentDocument = nullptr;
  if (wasActive) {
    // The sketch is half gone: it must not be made current again while the activation looks back at it.
    gActiveSketch = nullptr;
    ActivateCurrentSketch();
  }
  // With no sketch current, this switch stores no heap into the sketch about to be freed. After an
  // active sketch is destroyed, previous becomes current but not active.
  SetCurrentSketch(previous, nullptr);
  std::free(sketch);
}

int SetSketchName(const char16_t* name, Sketch* sketch) {
  // The old name goes before the copy is made, so name must not point into the sketch's own
  // pageName.
  std::free(sketch->pageName);
  sketch->pageName = nullptr;
  int result = 0;
  if (name) {
    size_t length = std::char_traits<char16_t>::length(name);
    auto* copy = static_cast<char16_t*>(EngineAlloc((length + 1) * sizeof(char16_t), 0));
    if (copy) {
      std::memcpy(copy, name, (length + 1) * sizeof(char16_t));
      sketch->pageName = copy;
    } else {
      result = 100;
    }
  }
  InteractionServices().UpdateScriptViewTitle(sketch);
  return result;
}

GenusIndex EffectiveGenus(const GObj* object) {
  const Sketch* sketch = gCurrentSketch;
  // pendingGroup only tells whether a search is worthwhile: -1 or a value not below pendingCount
  // skips it. The entry itself is found by object pointer, and an object without one keeps its own
  // genus.
  if (sketch && object->pendingGroup != -1 && object->pendingGroup < sketch->pendingCount && sketch->pendingPairs) {
    for (int32_t i = 0; i < sketch->pendingCount; ++i) {
      if (sketch->pendingPairs[i].object == object) return sketch->pendingPairs[i].genus;
    }
  }
  return object->genus;
}

const DocumentPreferences* ActivePreferences() {
  if (!gCurrentSketch) return nullptr;
  // A positive count puts the application defaults ahead of the page's own copy.
  if (gCurrentSketch->pendingDefaults > 0) return &LivePreferences().documentPreferences;
  return &gCurrentSketch->preferences;
}

const DocumentPreferences& PreferencesInForce() {
  const DocumentPreferences* preferences = ActivePreferences();
  return preferences ? *preferences : LivePreferences().documentPreferences;
}

int HasVisibleObjects() {
  if (!gCurrentSketch) return 0;
  for (const GObj* object = gCurrentSketch->firstObject; object; object = object->next) {
    if (object->defined && object->hiddenState == kShown) return 1;
  }
  return 0;
}
