#include "model/sketch_services.h"

#include "model/gobj.h"

// Stand-ins: each answers as if the owning part held nothing yet.

void NotifyListeners(int, void*, void*) {}

void RemoveAllListeners(void**) {}

void FreeLabelTextRecord(LabelTextRecord*) {}

int IsLabelShown(const GObj*) { return 0; }

void UpdateLabelPlacement(GObj*) {}

void InvalidateLabel(GObj*) {}

void LoadLabelAlphabets(Sketch*) {}

void UnmarkGObj(GObj*, int) {}

void DetachMotionsFromObject(GObj*, int, int) {}

void StopButton(GObj*) {}

void UpdateToggleButtonsOf(GObj*) {}

void ReleaseSoundButtons() {}

void StopMotions(int) {}

void UpdateMotionActivityBits() {}

void StopOtherActivities(uint32_t) {}

void ClearActivityBits(uint32_t) {}

int AbortInteraction() { return 0; }

void CancelTrackingCallback(void*) {}

void EraseTracesCommand(int) {}

void MarkCommandsDirty(int) {}

void RaiseCommandRefresh(uint32_t) {}

void UpdateScriptViewTitle(Sketch*) {}

void FlushPendingStatusPrompt() {}

void CancelCustomTransformTask() {}

void FreeInfoBalloon(void*) {}

uint32_t DiscardUndoLog() { return 0; }

int RecordObjectsUndo(UndoLabel, GObj*, int) { return 0; }

// The first steps of a recompute: an object in a pending group is left alone, any other gets a new change
// stamp.
void RecomputeGObj(GObj* object, Rect16*, int) {
  if (object->pendingGroup != -1) return;
  ++object->changeStamp;
}

void FreeObjectCaches(GObj*) {}

const DocumentPreferences& ApplicationDefaultPreferences() {
  static const DocumentPreferences defaults{};
  return defaults;
}

int ApplicationDistanceUnit() { return 0; }

double DistanceUnitPixelLength(int) { return 100.0; }
